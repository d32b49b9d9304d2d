#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QWidget;

namespace orvello {

class AppDialog;

// The recipes whose title, in lower case, holds the search text in lower
// case, in the order given. The text is taken as typed, blanks included;
// an empty one keeps all. The pointers are into `recipes`.
std::vector<const Recipe*> menuRecipePickerMatches(const std::vector<Recipe>& recipes, const QString& search);

// "Choose recipe": a search field over a list at most 360 px high; a click
// on a row closes it with that recipe (a Recipe in the dialog's value),
// "Cancel" with nothing.
AppDialog* makeMenuRecipePicker(std::vector<Recipe> recipes, QWidget* parent);
QCoro::Task<std::optional<Recipe>> showMenuRecipePicker(std::vector<Recipe> recipes, QWidget* parent);

} // namespace orvello
