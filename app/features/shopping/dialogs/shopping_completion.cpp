#include "app/features/shopping/dialogs/shopping_list_actions.h"

namespace orvello {

QCoro::Task<> runCompleteShopping(ShoppingListDetailScreen*)
{
    co_return;
}

} // namespace orvello
