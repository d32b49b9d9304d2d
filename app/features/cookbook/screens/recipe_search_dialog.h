#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace orvello {

class AppDialog;

// A dialog that lists recipes under a search field, refilled as the person
// types, with "Cancel" below; choosing a row is the row's business (it
// finishes the dialog with what its caller expects).
struct RecipeSearchDialogOptions {
    QString title;
    QString objectName;
    QString searchHint;
    QString searchObjectName;
    QString listObjectName;
    // Shown in place of the rows when the filter keeps none.
    QString emptyText;
    QString emptyObjectName;
    int listMaxHeight = 360;
    int listMinWidth = 360;
    // The recipes to list for the search text, in their order. The pointers
    // need only last until the rows are built.
    std::function<std::vector<const Recipe*>(const QString& search)> filter;
    std::function<QWidget*(const Recipe& recipe, AppDialog* dialog, QWidget* parent)> row;
    QWidget* parent = nullptr;
};

// Built, not shown; the search field has the focus.
AppDialog* makeRecipeSearchDialog(RecipeSearchDialogOptions options);

} // namespace orvello
