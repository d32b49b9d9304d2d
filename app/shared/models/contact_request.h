#pragma once

#include "app/shared/models/user_request.h"

namespace orvello {

// A pending request from another user to become a linked contact, as the
// target's list delivers it from users/{target}/contactRequests. The list
// holds pending requests only, so the record keeps no status or times.
class ContactRequest : public UserRequest {
public:
    ContactRequest() = default;
    ContactRequest(QString id, QString requesterId, QString requesterName, QString requesterEmail,
        QString requesterContactId, std::optional<QString> requesterPhotoUrl = std::nullopt);

    QString requesterEmail;

    // Absent texts read as empty; never throws.
    static ContactRequest fromFirestore(const QString& id, const docstore::Map& data);

    friend bool operator==(const ContactRequest&, const ContactRequest&) = default;
};

} // namespace orvello
