#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// What every request from one user to another says about its sender. The
// sender writes it into users/{target}/<requests>, so the target reads these
// fields back from documents it did not write.
class UserRequest {
public:
    QString id;
    QString requesterId;
    QString requesterName;
    // The contact that stands for the target in the sender's own book.
    QString requesterContactId;
    std::optional<QString> requesterPhotoUrl;

    friend bool operator==(const UserRequest&, const UserRequest&) = default;

protected:
    UserRequest() = default;
    UserRequest(QString id, QString requesterId, QString requesterName, QString requesterContactId,
        std::optional<QString> requesterPhotoUrl);

    // The sender's fields of a stored request; absent texts read as empty.
    void readSender(const QString& id, const docstore::Map& data);
};

} // namespace orvello
