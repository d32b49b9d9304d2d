#pragma once

#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/models/product_group.h"
#include "app/shared/services/product_group_repository.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// One name suggestion of the list screen: from a template item (pin) or
// from the product groups (history).
struct ShoppingSuggestion {
    bool isTemplate = false;
    QString name;
    friend bool operator==(const ShoppingSuggestion&, const ShoppingSuggestion&) = default;
};

// What the item dialogs read from, and hand back to, their screen (the
// list screen, or the template screen with `containerId` its template).
// `screen` going away (the screen closed) stops every later step that
// would touch it.
struct ShoppingItemDialogContext {
    QPointer<QWidget> screen;
    ShoppingRepository repository;
    ProductGroupRepository productGroups;
    QString containerId; // the list's or the template's id
    std::optional<QString> householdId; // lists only
    QStringList householdMembers;       // lists only
    std::vector<ProductGroup> groups;   // ascending sortOrder
    QStringList groupItemNames;         // getMyAllItems
    QStringList templateNames;          // lists only
    // Hands a fresh copy of the groups to the screen (only while it is open).
    std::function<void(std::vector<ProductGroup>)> replaceGroups;
};

// The first group, in the given order, holding the name (lower-cased, not
// trimmed); nothing when none does.
std::optional<ProductGroup> findShoppingGroup(const std::vector<ProductGroup>& groups, const QString& name);
// Up to six: template names first, then group names, each lower-cased form
// once; none for an empty query.
std::vector<ShoppingSuggestion> buildShoppingSuggestions(
    const QString& query, const QStringList& templateNames, const QStringList& groupItemNames);
// The template screen's and the edit dialogs' form: the first six group
// names containing the query, duplicates kept.
QStringList buildGroupNameSuggestions(const QString& query, const QStringList& groupItemNames);

// "Choose category": the chosen group, or nothing when dismissed.
QCoro::Task<std::optional<ProductGroup>> pickShoppingCategory(
    QWidget* parent, std::vector<ProductGroup> groups, std::optional<ProductGroup> current);

// Lists.
QCoro::Task<> showAddListItemDialog(ShoppingItemDialogContext context);
QCoro::Task<> showEditListItemDialog(ShoppingItemDialogContext context, ShoppingListItem item);
QCoro::Task<> showDeleteListItemDialog(ShoppingItemDialogContext context, ShoppingListItem item);
// Hands one item's category change to the household's members; nothing for
// a personal list or an empty member list. Failures are not shown.
QCoro::Task<> syncShoppingCategoryToHousehold(const ShoppingItemDialogContext& context,
    std::optional<QString> addToGroupName, QString itemName, std::optional<QString> removeFromGroupName);

// Templates.
QCoro::Task<> showAddTemplateItemDialog(ShoppingItemDialogContext context);
QCoro::Task<> showEditTemplateItemDialog(ShoppingItemDialogContext context, ShoppingTemplateItem item);
QCoro::Task<> showDeleteTemplateItemDialog(ShoppingItemDialogContext context, ShoppingTemplateItem item);

} // namespace orvello
