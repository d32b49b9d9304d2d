#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// One item of a user's inbox, users/{uid}/notifications/{id}. The sender's
// app writes it, the recipient's app reads it.
class AppNotification {
public:
    QString id;
    QString type;
    QString title;
    QString body;
    bool isRead = false;
    bool isArchived = false;
    bool isDeleted = false;
    std::optional<QDateTime> deletedAt;
    std::optional<QDateTime> archivedAt;
    std::optional<QDateTime> createdAt;
    docstore::Map data;
    // Who sent it, as the sender's app stamps it when it writes the notice;
    // empty for a notice without one. Read only: toJson leaves it out.
    QString senderUid;

    // The id is never written; an unset createdAt becomes the server time.
    docstore::Map toJson() const;

    // Never throws: missing keys, and keys that hold a value of the wrong
    // type, take their defaults.
    static AppNotification fromJson(const QString& id, const docstore::Map& map);
    // As fromJson, but none (with one log line under `context`, none when
    // it is empty) for a document holding a value of the wrong type, so
    // that lists skip it rather than show it with invented values.
    static std::optional<AppNotification> tryFromJson(const QString& id, const docstore::Map& map,
                                                      QStringView context);

    AppNotification copyWith(std::optional<bool> isRead = std::nullopt, std::optional<bool> isArchived = std::nullopt,
                             std::optional<bool> isDeleted = std::nullopt) const;

    friend bool operator==(const AppNotification&, const AppNotification&) = default;
};

} // namespace orvello
