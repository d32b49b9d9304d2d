#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace orvello {

class AppDialog;
class RecipeShareDialogState;

// Where a recipe's owner decides who sees it: the level, the household and
// the viewers and editors picked from the contact book. Every change is
// written at once; there is no save button.
class RecipeShareDialog {
public:
    using AccessChanged = std::function<void(const RecipeAccess&)>;

    // Shows the dialog over `parent` (the navigator's window when null) and
    // resolves when it closes. `onAccess` is told the new access after each
    // successful change.
    static QCoro::Task<> open(Recipe recipe, RecipeRepository repo, bool canPublish, AccessChanged onAccess,
        QWidget* parent = nullptr);

    // The dialog open() shows, with its reads started but not yet shown;
    // it deletes itself, and its state with it, once closed.
    static AppDialog* build(Recipe recipe, RecipeRepository repo, bool canPublish, AccessChanged onAccess,
        QWidget* parent = nullptr);
    // The state behind a dialog that build() made.
    static RecipeShareDialogState* stateOf(const AppDialog* dialog);
};

} // namespace orvello
