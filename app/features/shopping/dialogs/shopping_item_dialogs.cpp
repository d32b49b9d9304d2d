#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "app/features/shopping/dialogs/shopping_item_dialogs.h"

// Stub: the item-dialogs helper replaces this file.
namespace orvello {
std::optional<ProductGroup> findShoppingGroup(const std::vector<ProductGroup>&, const QString&) { return std::nullopt; }
std::vector<ShoppingSuggestion> buildShoppingSuggestions(const QString&, const QStringList&, const QStringList&) { return {}; }
QStringList buildGroupNameSuggestions(const QString&, const QStringList&) { return {}; }
QCoro::Task<std::optional<ProductGroup>> pickShoppingCategory(QWidget*, std::vector<ProductGroup>, std::optional<ProductGroup>) { co_return std::nullopt; }
QCoro::Task<> showAddListItemDialog(ShoppingItemDialogContext) { co_return; }
QCoro::Task<> showEditListItemDialog(ShoppingItemDialogContext, ShoppingListItem) { co_return; }
QCoro::Task<> showDeleteListItemDialog(ShoppingItemDialogContext, ShoppingListItem) { co_return; }
QCoro::Task<> syncShoppingCategoryToHousehold(const ShoppingItemDialogContext&, std::optional<QString>, QString, std::optional<QString>) { co_return; }
QCoro::Task<> showAddTemplateItemDialog(ShoppingItemDialogContext) { co_return; }
QCoro::Task<> showEditTemplateItemDialog(ShoppingItemDialogContext, ShoppingTemplateItem) { co_return; }
QCoro::Task<> showDeleteTemplateItemDialog(ShoppingItemDialogContext, ShoppingTemplateItem) { co_return; }
} // namespace orvello
