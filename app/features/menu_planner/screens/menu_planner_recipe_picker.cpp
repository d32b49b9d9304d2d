#include "app/features/menu_planner/screens/menu_planner_recipe_picker.h"

#include "app/features/cookbook/screens/recipe_tap_frame.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMenuRecipePickerListHeight = 360;

QWidget* menuRecipePickerRow(const Recipe& recipe, const QPointer<AppDialog>& dialog, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* tile = new RecipeTapFrame(parent);
    tile->setObjectName(u"recipePickerRow"_s);
    tile->setProperty("recipeId", recipe.id);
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
    if (recipe.cuisineType && !recipe.cuisineType->isEmpty()) {
        auto* cuisine = new QLabel(*recipe.cuisineType, tile);
        cuisine->setObjectName(u"recipePickerCuisine"_s);
        setTextStyle(cuisine, TextRole::bodySmall);
        setTextTone(cuisine, TextTone::muted);
        texts->addWidget(cuisine);
    }
    row->addLayout(texts, 1);
    if (recipe.servings > 0) {
        auto* servings = new QLabel(QString::number(recipe.servings) + u" srv"_s, tile);
        servings->setObjectName(u"recipePickerServings"_s);
        setTextStyle(servings, TextRole::labelMedium);
        setTextTone(servings, TextTone::muted);
        row->addWidget(servings);
    }
    const Recipe chosen = recipe;
    tile->onClick = [dialog, chosen] {
        if (dialog)
            dialog->finishWith(QVariant::fromValue(chosen));
    };
    return tile;
}

} // namespace

std::vector<Recipe> menuRecipePickerMatches(const std::vector<Recipe>& recipes, const QString& search)
{
    const QString needle = search.toLower();
    std::vector<Recipe> result;
    for (const Recipe& recipe : recipes) {
        if (recipe.title.toLower().contains(needle))
            result.push_back(recipe);
    }
    return result;
}

AppDialog* makeMenuRecipePicker(std::vector<Recipe> recipes, QWidget* parent)
{
    auto* dialog = new AppDialog(u"Choose recipe"_s, defaultDialogParent(parent));
    dialog->setObjectName(u"menuRecipePicker"_s);
    auto* body = new QWidget(dialog);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* search = new QLineEdit(body);
    search->setObjectName(u"recipePickerSearch"_s);
    search->setPlaceholderText(u"Search recipes\u2026"_s);
    search->setAccessibleName(u"Search recipes"_s);
    search->addAction(icon(u"search"_s), QLineEdit::LeadingPosition);
    search->setClearButtonEnabled(true);
    layout->addWidget(search);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(u"recipePickerList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kMenuRecipePickerListHeight);
    scroll->setMinimumWidth(380);
    layout->addWidget(scroll);

    const auto all = std::make_shared<const std::vector<Recipe>>(std::move(recipes));
    const QPointer<AppDialog> guard(dialog);
    const auto fill = [guard, scroll, all](const QString& text) {
        if (!guard)
            return;
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const std::vector<Recipe> matches = menuRecipePickerMatches(*all, text);
        if (matches.empty()) {
            auto* none = new QLabel(u"No recipes found"_s, list);
            none->setObjectName(u"recipePickerEmpty"_s);
            none->setAlignment(Qt::AlignCenter);
            setTextStyle(none, TextRole::bodyMedium);
            setTextTone(none, TextTone::muted);
            none->setContentsMargins(4, 16, 4, 16);
            rows->addWidget(none);
        }
        for (const Recipe& recipe : matches)
            rows->addWidget(menuRecipePickerRow(recipe, guard, list));
        rows->addStretch(1);
        scroll->setWidget(list);
    };
    fill(QString());
    QObject::connect(search, &QLineEdit::textChanged, dialog, fill);
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    search->setFocus();
    return dialog;
}

QCoro::Task<std::optional<Recipe>> showMenuRecipePicker(std::vector<Recipe> recipes, QWidget* parent)
{
    AppDialog* dialog = makeMenuRecipePicker(std::move(recipes), parent);
    std::optional<Recipe> chosen = co_await showAppDialog<Recipe>(dialog);
    co_return chosen;
}

} // namespace orvello
