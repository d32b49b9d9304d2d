#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// A pending request from another user to become a linked contact, as the
// target's list delivers it from users/{target}/contactRequests. The list
// holds pending requests only, so the record keeps no status or times.
class ContactRequest {
public:
    ContactRequest() = default;
    ContactRequest(QString id, QString requesterId, QString requesterName, QString requesterEmail,
        QString requesterContactId, std::optional<QString> requesterPhotoUrl = std::nullopt);

    QString id;
    QString requesterId;
    QString requesterName;
    QString requesterEmail;
    // The contact that stands for the target in the sender's own book.
    QString requesterContactId;
    std::optional<QString> requesterPhotoUrl;

    // Absent texts read as empty; never throws.
    static ContactRequest fromFirestore(const QString& id, const docstore::Map& data);

    friend bool operator==(const ContactRequest&, const ContactRequest&) = default;
};

} // namespace orvello
