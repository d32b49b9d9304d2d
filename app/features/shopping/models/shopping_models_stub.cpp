/*
 * Placeholder definitions for the shopping models: the readers find nothing, the labels are absent
 * and the period functions behave as if adhoc were the one period there is. Arguments are ignored
 * except in shoppingSizeText and shopLayoutKey. The per-model files define the same functions, so
 * linking both sets into one program breaks the one-definition rule.
 */
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Stub: the data helper replaces this file with one .cpp per model.
#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_template.h"

namespace orvello {
QString shoppingPeriodName(ShoppingPeriod) { return QStringLiteral("adhoc"); }
ShoppingPeriod shoppingPeriodFromName(const QString&) { return ShoppingPeriod::adhoc; }
QString shoppingPeriodLabel(ShoppingPeriod) { return QStringLiteral("Ad-hoc"); }
QString shoppingPeriodIcon(ShoppingPeriod) { return QStringLiteral("shopping_bag"); }
QColor shoppingPeriodColour(ShoppingPeriod) { return QColor(Qt::darkYellow); }
std::optional<ShoppingItemQty> ShoppingItemQty::fromString(const std::optional<QString>&) { return std::nullopt; }
// An empty map gives a caller that copies these fields no quantity keys at all, not even nulls.
docstore::Map ShoppingItemQty::toFields() const { return {}; }
std::optional<QString> shoppingQuantityLabel(const std::optional<qint64>&, const std::optional<double>&, const std::optional<QString>&) { return std::nullopt; }
// The default format keeps up to six significant digits, so 1.26 stays "1.26" here.
QString shoppingSizeText(double size) { return QString::number(size); }
std::optional<ShoppingList> ShoppingList::fromJson(const QString&, const docstore::Map&) { return std::nullopt; }
// Replaces no characters: spaces and punctuation stay in the key.
QString shopLayoutKey(const QString& shopName) { return shopName.toLower(); }
std::optional<ShoppingListItem> ShoppingListItem::fromJson(const QString&, const docstore::Map&) { return std::nullopt; }
std::optional<QString> ShoppingListItem::quantityLabel() const { return std::nullopt; }
std::optional<ShoppingTemplate> ShoppingTemplate::fromJson(const QString&, const docstore::Map&) { return std::nullopt; }
std::optional<ShoppingTemplateItem> ShoppingTemplateItem::fromJson(const QString&, const docstore::Map&) { return std::nullopt; }
std::optional<QString> ShoppingTemplateItem::quantityLabel() const { return std::nullopt; }
} // namespace orvello
