#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// One idea of a list, ideaLists/{listId}/ideas/{id}.
class Idea {
public:
    QString id;
    QString idea;
    std::optional<QString> context;
    std::optional<QString> tag;
    QString addedByName = QStringLiteral("Unknown");
    QDateTime createdAt;
    QStringList thumbsUp;
    QStringList thumbsDown;
    std::optional<QString> convertedToTaskListId;

    bool isConverted() const { return convertedToTaskListId.has_value(); }

    // Never throws: a missing key, or one holding a value of another kind,
    // takes its default (createdAt: now, so an idea whose server time has
    // not come back yet sorts as the newest).
    static Idea fromJson(const QString& id, const docstore::Map& data);

    friend bool operator==(const Idea&, const Idea&) = default;
};

} // namespace orvello
