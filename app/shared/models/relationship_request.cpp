/*
 * Builds a relationship request by combining the sender fields handled by the base class with the
 * one field this class adds.
 */
#include "app/shared/models/relationship_request.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

RelationshipRequest::RelationshipRequest(QString id, QString requesterId, QString requesterName,
    QString requesterContactId, Relationship relationship, std::optional<QString> requesterPhotoUrl)
    : UserRequest(std::move(id), std::move(requesterId), std::move(requesterName), std::move(requesterContactId),
        std::move(requesterPhotoUrl))
    , relationship(relationship)
{
}

RelationshipRequest RelationshipRequest::fromFirestore(const QString& id, const docstore::Map& data)
{
    RelationshipRequest r;
    // Fills the inherited part; the relationship is not part of it and is read separately below.
    r.readSender(id, data);
    // Passing an optional lets a missing relationship and an unknown name both end as `other`.
    r.relationship = relationshipFromFirestore(fields::optString(data, "relationship"));
    return r;
}

} // namespace orvello
