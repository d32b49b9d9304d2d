#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// One idea list, ideaLists/{id}: shared by its `members`, possibly tied to
// a group. Its ideas live below it.
class IdeaList {
public:
    static constexpr qint64 kDefaultColorValue = 0xFF2196F3;

    QString id;
    QString name = QStringLiteral("Untitled");
    std::optional<QString> description;
    QString createdBy;
    QStringList members;
    // 32-bit ARGB.
    qint64 colorValue = kDefaultColorValue;
    qint64 sortOrder = 0;
    QDateTime createdAt;
    std::optional<QString> linkedGroupId;

    // Never throws: a missing key, or one holding a value of another kind,
    // takes its default (createdAt: now, so a list whose server time has
    // not come back yet sorts as the newest).
    static IdeaList fromJson(const QString& id, const docstore::Map& data);

    friend bool operator==(const IdeaList&, const IdeaList&) = default;
};

} // namespace orvello
