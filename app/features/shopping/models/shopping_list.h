#pragma once

#include "app/features/shopping/models/shopping_period.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// One shopping list, shoppingLists/{id}; personal, or a household's when
// `householdId` is set. Its items live below it.
class ShoppingList {
public:
    QString id;
    QString name;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::adhoc;
    QString status = QStringLiteral("active");
    std::optional<QString> groupName;
    std::optional<QString> householdId;
    std::optional<double> totalCost;
    qint64 itemCount = 0;
    qint64 tickedCount = 0;
    QDateTime createdAt;
    std::optional<QDateTime> archivedAt;

    bool isArchived() const { return status == QLatin1String("archived"); }

    // Never throws. Nothing for a document without a text `name`,
    // `shopName` or `createdBy`, or with an optional field of the wrong
    // kind; missing optional fields take their defaults (createdAt: now).
    static std::optional<ShoppingList> fromJson(const QString& id, const docstore::Map& data);

    friend bool operator==(const ShoppingList&, const ShoppingList&) = default;
};

// The key of users/{uid}/shopLayouts/{key}: lower-cased, every character
// outside a-z and 0-9 replaced by "_" ("Sainsbury's" -> sainsbury_s).
QString shopLayoutKey(const QString& shopName);

} // namespace orvello
