#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// One to-do list, todoLists/{id}. Its tasks live below it; the owner is
// `createdBy`, and everyone in `members` shares it.
class TodoList {
public:
    static constexpr qint64 kDefaultColorValue = 0xFF2196F3;

    QString id;
    QString name;
    std::optional<QString> description;
    QString createdBy;
    std::optional<QString> householdId;
    // 32-bit ARGB.
    qint64 colorValue = kDefaultColorValue;
    qint64 sortOrder = 0;
    QDateTime createdAt;
    QStringList members;
    std::optional<QString> linkedGroupId;
    bool isTemplate = false;

    // Never throws. A list without a text `name` or `createdBy` cannot be
    // shown or owned, so it gives nothing; every other key that is missing,
    // or holds a value of another kind, takes its default (members: the
    // creator alone; createdAt: now).
    static std::optional<TodoList> fromJson(const QString& id, const docstore::Map& data);

    friend bool operator==(const TodoList&, const TodoList&) = default;
};

} // namespace orvello
