/*
 * Works out what changes when items are put into another product group, and applies that to a copy
 * of the groups. plan() only reads and records the names to add, the removals per group and each
 * item's former group; applyTo() then carries the record out for the same chosen group. Names are
 * compared in lower case throughout. The shopping_bulk helpers word the bulk texts and decide
 * whether a quantity was entered.
 */
#include "app/features/shopping/services/shopping_category_move.h"

#include <QSet>

#include <algorithm>

namespace orvello {

namespace {

// The first group, in the order given, holding the name ignoring case.
const ProductGroup* groupHolding(const std::vector<ProductGroup>& groups, const QString& name)
{
    const QString lower = name.toLower();
    for (const ProductGroup& group : groups)
        for (const QString& item : group.items)
            if (item.toLower() == lower)
                return &group;
    return nullptr;
}

} // namespace

// With Milk in Dairy, Soap in Home and Home chosen, Soap is skipped, names is [Milk], removals
// holds Dairy with [Milk], and moves records Milk as coming from Dairy. An item in no group is
// added without a removal.
ShoppingCategoryMove ShoppingCategoryMove::plan(
    const QStringList& itemNames, const std::vector<ProductGroup>& groups, const QString& chosenGroupId)
{
    ShoppingCategoryMove move;
    for (const QString& name : itemNames) {
        const ProductGroup* current = groupHolding(groups, name);
        if (current && current->id == chosenGroupId)
            continue;
        move.names << name;
        if (current) {
            auto entry = std::find_if(move.removals.begin(), move.removals.end(),
                [current](const auto& removal) { return removal.first == current->id; });
            if (entry == move.removals.end()) {
                move.removals.emplace_back(current->id, QStringList());
                // emplace_back may reallocate, so the iterator is taken afresh.
                entry = move.removals.end() - 1;
            }
            entry->second << name;
        }
        move.moves.push_back({name, current ? std::optional<QString>(current->name) : std::nullopt});
    }
    return move;
}

std::vector<ProductGroup> ShoppingCategoryMove::applyTo(std::vector<ProductGroup> groups, const QString& chosenGroupId) const
{
    for (ProductGroup& group : groups) {
        if (group.id == chosenGroupId) {
            for (const QString& name : names) {
                const QString lower = name.toLower();
                // Checked against the growing list, so "Milk" and "milk" in one plan add a single
                // entry.
                const bool held = std::any_of(
                    group.items.begin(), group.items.end(), [&lower](const QString& item) { return item.toLower() == lower; });
                if (!held)
                    group.items << name;
            }
            continue;
        }
        for (const auto& [groupId, leaving] : removals) {
            if (groupId != group.id)
                continue;
            QSet<QString> gone;
            for (const QString& name : leaving)
                gone.insert(name.toLower());
            group.items.removeIf([&gone](const QString& item) { return gone.contains(item.toLower()); });
        }
    }
    return groups;
}

namespace shopping_bulk {

QString quantityTitle(int count)
{
    return QStringLiteral("Set quantity for ") + QString::number(count) + QStringLiteral(" item")
        + (count == 1 ? QString() : QStringLiteral("s"));
}

std::optional<ShoppingItemQty> enteredQuantity(const ShoppingItemQty& reported)
{
    // One filled field is enough: a unit alone counts, while count 0, size 0 and an empty unit
    // give no value.
    const bool entered = (reported.itemCount && *reported.itemCount > 0) || (reported.size && *reported.size > 0)
        || (reported.sizeUnit && !reported.sizeUnit->isEmpty());
    if (!entered)
        return std::nullopt;
    return reported;
}

QString assignedText(int count, const QString& groupName)
{
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" assigned to ") + groupName;
}

} // namespace shopping_bulk

} // namespace orvello
