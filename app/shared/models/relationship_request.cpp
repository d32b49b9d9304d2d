#include "app/shared/models/relationship_request.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

RelationshipRequest::RelationshipRequest(QString id, QString requesterId, QString requesterName,
    QString requesterContactId, Relationship relationship, std::optional<QString> requesterPhotoUrl)
    : id(std::move(id))
    , requesterId(std::move(requesterId))
    , requesterName(std::move(requesterName))
    , requesterContactId(std::move(requesterContactId))
    , requesterPhotoUrl(std::move(requesterPhotoUrl))
    , relationship(relationship)
{
}

RelationshipRequest RelationshipRequest::fromFirestore(const QString& id, const docstore::Map& data)
{
    RelationshipRequest r;
    r.id = id;
    r.requesterId = fields::string(data, "requesterId");
    r.requesterName = fields::string(data, "requesterName");
    r.requesterContactId = fields::string(data, "requesterContactId");
    r.requesterPhotoUrl = fields::optString(data, "requesterPhotoUrl");
    r.relationship = relationshipFromFirestore(fields::optString(data, "relationship"));
    return r;
}

} // namespace orvello
