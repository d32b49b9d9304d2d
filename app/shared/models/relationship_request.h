#pragma once

#include "app/shared/models/relationship.h"
#include "app/shared/models/user_request.h"

namespace orvello {

// A pending request from a linked contact to record a relationship between
// the two users, from users/{target}/relationshipRequests.
class RelationshipRequest : public UserRequest {
public:
    RelationshipRequest() = default;
    RelationshipRequest(QString id, QString requesterId, QString requesterName, QString requesterContactId,
        Relationship relationship, std::optional<QString> requesterPhotoUrl = std::nullopt);

    Relationship relationship = Relationship::other;

    // Absent texts read as empty and an absent or unknown relationship as
    // `other`; never throws.
    static RelationshipRequest fromFirestore(const QString& id, const docstore::Map& data);

    friend bool operator==(const RelationshipRequest&, const RelationshipRequest&) = default;
};

} // namespace orvello
