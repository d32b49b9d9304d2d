#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/screens/cookbook_recipe_detail_state.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class FloatingActionButton;
class RecipeDetailIngredientTile;

// One recipe of either book: where it is scaled, ticked, edited, shared,
// recorded as cooked, published, deleted and cooked step by step.
class CookbookRecipeDetailScreen : public QWidget {
    Q_OBJECT
public:
    // No repository is the cook book's.
    CookbookRecipeDetailScreen(Recipe recipe, std::optional<RecipeRepository> repo = std::nullopt,
        bool isCocktail = false, QWidget* parent = nullptr);
    ~CookbookRecipeDetailScreen() override;

    CookbookRecipeDetailState& state() { return *state_; }

    // The ⋮ menu as it opens now; the caller owns it.
    QMenu* buildMenu(QWidget* parent);

    // The parts a test (or the screenshots) reach.
    AppHeader* header() const { return header_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* shareButton() const { return share_; }
    QToolButton* menuButton() const { return menu_; }
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* servingsLabel() const { return servings_; }
    FloatingActionButton* startButton() const { return start_; }
    // The tile of an ingredient, null when it has none.
    QWidget* ingredientTile(const QString& ingredientId) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void rebuildHeader();
    void rebuildBody();
    void refreshScaler();
    void refreshTick(const QString& ingredientId);
    void placeStartButton();
    QWidget* buildMetaBar(QWidget* parent);
    QWidget* buildScaler(QWidget* parent);
    QWidget* buildInfo(QWidget* parent);
    QWidget* buildIngredients(QWidget* parent);
    QWidget* buildNutrition(QWidget* parent);
    QWidget* buildMethod(QWidget* parent);
    void runMenuAction(RecipeDetailAction action);

    CookbookRecipeDetailState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* share_ = nullptr;
    QToolButton* menu_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    // The cover, kept while its address and icon stay, so that a change of
    // sharing or a recorded cooking does not fetch and decode it again.
    QWidget* cover_ = nullptr;
    std::optional<QString> coverAddress_;
    QString coverIcon_;
    // What rebuildBody makes, in the page's column below the cover.
    QWidget* sections_ = nullptr;
    QToolButton* minus_ = nullptr;
    QToolButton* plus_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* servings_ = nullptr;
    FloatingActionButton* start_ = nullptr;
    QHash<QString, RecipeDetailIngredientTile*> tiles_;
};

} // namespace orvello
