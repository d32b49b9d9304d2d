/*
 * Declares the in-memory form of an activity entry, which fromFirestore builds from a stored
 * document and toFirestore turns back into one. An entry records who acted, the kind of action and
 * a description, and may refer to an expense or a payment by id.
 */
#pragma once

#include "app/shared/models/activity_type.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// One entry of a group's audit trail.
class GroupActivity {
public:
    GroupActivity() = default;
    GroupActivity(QString id, ActivityType type, QString actorId, QString description, QDateTime timestamp,
        std::optional<QString> expenseId = std::nullopt, std::optional<QString> paymentId = std::nullopt,
        bool isPrivate = false)
        : id(std::move(id))
        , type(type)
        , actorId(std::move(actorId))
        , description(std::move(description))
        , timestamp(std::move(timestamp))
        , expenseId(std::move(expenseId))
        , paymentId(std::move(paymentId))
        , isPrivate(isPrivate)
    {
    }

    QString id;
    // The same value that reading falls back to for an unknown type.
    ActivityType type = ActivityType::expenseAdded;
    QString actorId;
    QString description;
    // Invalid in a default-built entry until it is assigned.
    QDateTime timestamp;
    // Nothing in this class ties either id to the type or keeps both from being set.
    std::optional<QString> expenseId;
    std::optional<QString> paymentId;
    bool isPrivate = false;

    static GroupActivity fromFirestore(const QString& id, const docstore::Map& data);
    // `timestamp` is always written as the server time, whatever it holds.
    docstore::Map toFirestore() const;
};

} // namespace orvello
