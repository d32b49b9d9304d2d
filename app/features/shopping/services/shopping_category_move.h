#pragma once

#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/shared/models/product_group.h"
#include "app/shared/services/product_group_repository.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// Filing the selected items under one product group: what moves, what
// leaves which group, and the screen's groups once it has moved.
struct ShoppingCategoryMove {
    // One item's move, as the household hand-on takes it.
    struct Move {
        QString name;
        std::optional<QString> oldGroupName;
        friend bool operator==(const Move&, const Move&) = default;
    };

    // In the order of the items read.
    QStringList names;
    // Per group the names leave, in the order the groups were first met.
    ProductGroupRepository::Removals removals;
    std::vector<Move> moves;

    // `itemNames` are the selected items' names in the order read. An item
    // whose group (the first in sortOrder holding its name, ignoring case)
    // is already the chosen one is skipped.
    static ShoppingCategoryMove plan(
        const QStringList& itemNames, const std::vector<ProductGroup>& groups, const QString& chosenGroupId);

    bool isEmpty() const { return names.isEmpty(); }

    // The groups as the move leaves them, without reading them: the chosen
    // group gains each name it does not hold (ignoring case), the others
    // lose theirs (ignoring case).
    std::vector<ProductGroup> applyTo(std::vector<ProductGroup> groups, const QString& chosenGroupId) const;
};

namespace shopping_bulk {

// "Set quantity for 3 items".
QString quantityTitle(int count);
// The quantity to store: the field's values when any is entered (a count or
// a size above 0, a unit that is not empty), else nothing, which clears.
std::optional<ShoppingItemQty> enteredQuantity(const ShoppingItemQty& reported);
// "3 items assigned to Dairy".
QString assignedText(int count, const QString& groupName);

} // namespace shopping_bulk

} // namespace orvello
