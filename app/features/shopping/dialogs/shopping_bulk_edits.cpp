#include "app/features/shopping/dialogs/shopping_list_actions.h"

namespace orvello {

QCoro::Task<> runBulkCategory(ShoppingListDetailScreen*)
{
    co_return;
}

QCoro::Task<> runBulkQuantity(ShoppingListDetailScreen*)
{
    co_return;
}

QCoro::Task<> runSyncAllCategories(ShoppingListDetailScreen*)
{
    co_return;
}

QCoro::Task<> runTemplateBulkCategory(ShoppingTemplateDetailScreen*)
{
    co_return;
}

QCoro::Task<> runTemplateBulkQuantity(ShoppingTemplateDetailScreen*)
{
    co_return;
}

} // namespace orvello
