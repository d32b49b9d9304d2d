#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// A household, households/{id}: a few users who share lists, budgets and
// some group features. Read only: createHousehold writes its document
// directly.
class Household {
public:
    QString id;
    QString name = QStringLiteral("My Household");
    QString createdBy;
    QStringList members;
    QStringList pendingMemberUids;
    QStringList invitedEmails;
    QMap<QString, double> budgetLimits;
    QMap<QString, double> plannedSpend;
    std::optional<QString> billSplitGroupId;
    std::optional<QString> locationGroupId;
    QDateTime createdAt;

    // Never throws. A missing field takes its default (createdAt: now); a
    // field of another type takes the default too, is named in
    // `wrongFields` when that is given, and otherwise costs one log line.
    static Household fromJson(const QString& id, const docstore::Map& data, QStringList* wrongFields = nullptr);

    friend bool operator==(const Household&, const Household&) = default;
};

} // namespace orvello
