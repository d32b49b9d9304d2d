#include "app/features/cookbook/screens/recipe_share_dialog.h"

namespace orvello {

// TODO(share dialog): stub until the dialog lands.
QCoro::Task<> RecipeShareDialog::open(Recipe, RecipeRepository, bool, AccessChanged, QWidget*)
{
    co_return;
}

} // namespace orvello
