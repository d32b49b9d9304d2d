/*
 * Offers a list of recipes to choose from by giving the shared search dialog a title filter and a
 * builder for its rows. The recipes move into one read-only vector that the filter keeps alive,
 * and the filter returns pointers into it. A click on a row finishes the dialog with a copy of its
 * recipe, which showMenuRecipePicker() awaits and returns.
 */
#include "app/features/menu_planner/screens/menu_planner_recipe_picker.h"

#include "app/features/cookbook/screens/recipe_search_dialog.h"
#include "app/features/cookbook/screens/recipe_tap_frame.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMenuRecipePickerListHeight = 360;

QWidget* menuRecipePickerRow(const Recipe& recipe, AppDialog* dialog, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* tile = new RecipeTapFrame(parent);
    tile->setObjectName(u"recipePickerRow"_s);
    tile->setProperty("recipeId", recipe.id);
    // Limits the style below to the row itself: QLabel derives from QFrame, so a plain QFrame rule
    // would reach the labels inside too. Set before the style sheet, since a later change would
    // not restyle the row by itself.
    tile->setProperty("menuPickerRow", true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setFocusPolicy(Qt::StrongFocus);
    tile->setStyleSheet(u"QFrame[menuPickerRow=\"true\"] { border-radius: 8px; }"
                        u" QFrame[menuPickerRow=\"true\"]:hover, QFrame[menuPickerRow=\"true\"]:focus { background: %1; }"_s
                            .arg(cssColor(colors.surfaceContainerHigh)));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(recipe.title, tile);
    title->setObjectName(u"recipePickerTitle"_s);
    setTextStyle(title, TextRole::bodyLarge);
    texts->addWidget(title);
    // A missing or empty cuisine adds no label, so the row has no blank second line.
    if (recipe.cuisineType && !recipe.cuisineType->isEmpty()) {
        auto* cuisine = new QLabel(*recipe.cuisineType, tile);
        cuisine->setObjectName(u"recipePickerCuisine"_s);
        setTextStyle(cuisine, TextRole::bodySmall);
        setTextTone(cuisine, TextTone::muted);
        texts->addWidget(cuisine);
    }
    // The texts take all the spare width, which pushes the servings to the right edge.
    row->addLayout(texts, 1);
    if (recipe.servings > 0) {
        auto* servings = new QLabel(QString::number(recipe.servings) + u" srv"_s, tile);
        servings->setObjectName(u"recipePickerServings"_s);
        setTextStyle(servings, TextRole::labelMedium);
        setTextTone(servings, TextTone::muted);
        row->addWidget(servings);
    }
    // The click handler may outlive the dialog, so it holds a guarded pointer, and its own copy of
    // the recipe in place of the reference passed in.
    const QPointer<AppDialog> guard(dialog);
    const Recipe chosen = recipe;
    tile->onClick = [guard, chosen] {
        if (guard)
            guard->finishWith(QVariant::fromValue(chosen));
    };
    return tile;
}

} // namespace

std::vector<const Recipe*> menuRecipePickerMatches(const std::vector<Recipe>& recipes, const QString& search)
{
    const QString needle = search.toLower();
    std::vector<const Recipe*> result;
    for (const Recipe& recipe : recipes) {
        // Matches anywhere in the title: "PIE" finds "Apple pie".
        if (recipe.title.toLower().contains(needle))
            result.push_back(&recipe);
    }
    return result;
}

AppDialog* makeMenuRecipePicker(std::vector<Recipe> recipes, QWidget* parent)
{
    // Copies of the filter share this one vector, so the pointers it returns stay valid while a
    // copy exists; being const, the vector cannot reallocate under them.
    const auto all = std::make_shared<const std::vector<Recipe>>(std::move(recipes));
    RecipeSearchDialogOptions options;
    options.title = u"Choose recipe"_s;
    options.objectName = u"menuRecipePicker"_s;
    options.searchHint = u"Search recipes\u2026"_s;
    options.searchObjectName = u"recipePickerSearch"_s;
    options.listObjectName = u"recipePickerList"_s;
    options.emptyText = u"No recipes found"_s;
    options.emptyObjectName = u"recipePickerEmpty"_s;
    options.listMaxHeight = kMenuRecipePickerListHeight;
    options.listMinWidth = 380;
    options.filter = [all](const QString& search) { return menuRecipePickerMatches(*all, search); };
    options.row = [](const Recipe& recipe, AppDialog* dialog, QWidget* rowParent) {
        return menuRecipePickerRow(recipe, dialog, rowParent);
    };
    options.parent = parent;
    return makeRecipeSearchDialog(std::move(options));
}

QCoro::Task<std::optional<Recipe>> showMenuRecipePicker(std::vector<Recipe> recipes, QWidget* parent)
{
    AppDialog* dialog = makeMenuRecipePicker(std::move(recipes), parent);
    // Recipe is the type the rows wrap in their QVariant, so it is the one asked for here.
    std::optional<Recipe> chosen = co_await showAppDialog<Recipe>(dialog);
    co_return chosen;
}

} // namespace orvello
