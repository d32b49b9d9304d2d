/*
 * Declares the two records behind reusable shopping lists: the template itself and the items
 * stored below it. Each is read by a static fromJson that gives nothing for an unreadable
 * document, and compared member by member.
 */
#pragma once

#include "app/features/shopping/models/shopping_period.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// A reusable set of items, shoppingTemplates/{id}.
class ShoppingTemplate {
public:
    QString id;
    QString name;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::adhoc;
    // Unset for a personal template.
    std::optional<QString> householdId;
    QDateTime createdAt;

    // As ShoppingList::fromJson.
    static std::optional<ShoppingTemplate> fromJson(const QString& id, const docstore::Map& data);

    friend bool operator==(const ShoppingTemplate&, const ShoppingTemplate&) = default;
};

// One item of a template: a list item without `ticked`.
class ShoppingTemplateItem {
public:
    QString id;
    QString name;
    std::optional<qint64> itemCount;
    std::optional<double> size;
    std::optional<QString> sizeUnit;
    std::optional<QString> notes;
    std::optional<QString> barcode;
    // Position among the template's items, lowest first; 0 when the document has none.
    qint64 sortOrder = 0;
    std::optional<QString> imageUrl;

    // Fails as ShoppingListItem::fromJson does, and falls back to the older quantity text in the
    // same way.
    static std::optional<ShoppingTemplateItem> fromJson(const QString& id, const docstore::Map& data);
    std::optional<QString> quantityLabel() const;

    friend bool operator==(const ShoppingTemplateItem&, const ShoppingTemplateItem&) = default;
};

} // namespace orvello
