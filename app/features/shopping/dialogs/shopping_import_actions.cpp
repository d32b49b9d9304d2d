#include "app/features/shopping/dialogs/shopping_list_actions.h"

namespace orvello {

QCoro::Task<> runShoppingImportAction(ShoppingListDetailScreen*, ShoppingImportAction)
{
    co_return;
}

QCoro::Task<> runTemplateImportAction(ShoppingTemplateDetailScreen*, ShoppingImportAction)
{
    co_return;
}

} // namespace orvello
