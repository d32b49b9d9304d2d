#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/screens/cookbook_recipe_edit_state.h"
#include "app/shared/help/help_section.h"

#include <QPixmap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace orvello {

class AppHeader;
class Chip;
class IngredientsTab;
class Spinner;
class StepsTab;

// Where a recipe of either book is written or changed; nothing is stored
// until Save.
class CookbookRecipeEditScreen : public QWidget {
    Q_OBJECT
public:
    // No recipe, or one whose id is "", writes a new one; no repository is
    // the cookbook's. The cocktail flag switches the texts and fields.
    CookbookRecipeEditScreen(std::optional<Recipe> recipe = std::nullopt,
        std::optional<RecipeRepository> repo = std::nullopt, bool isCocktail = false, QWidget* parent = nullptr);
    ~CookbookRecipeEditScreen() override;

    // Pushes the editor on the app's navigator; the saved recipe when a save succeeded, none otherwise.
    static QCoro::Task<std::optional<Recipe>> open(
        std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail);

    // The same in both books.
    static std::vector<HelpSection> helpSections();

    CookbookRecipeEditState* state() const { return state_; }

    // What Save does: the state's save, then the screen closes with the
    // saved recipe.
    void save();
    // What a click on the cover area does.
    void pickCover();

    // The parts a test (or the screenshots) reach.
    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }
    QToolButton* saveButton() const { return saveButton_; }
    Spinner* savingSpinner() const { return savingSpinner_; }
    QAbstractButton* coverArea() const { return cover_; }
    QLineEdit* titleField() const { return title_; }
    QLabel* titleErrorLabel() const { return titleError_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QLineEdit* servingsField() const { return servings_; }
    QLineEdit* prepField() const { return prep_; }
    // Null in the cocktail book.
    QLineEdit* cookField() const { return cook_; }
    QComboBox* cuisineBox() const { return cuisine_; }
    QComboBox* difficultyBox() const { return difficulty_; }
    QLineEdit* sourceField() const { return source_; }
    QPlainTextEdit* notesField() const { return notes_; }
    // The chip of `label` in the tag, dietary or allergen group; null when
    // there is none.
    Chip* tagChip(const QString& label) const;
    Chip* dietaryChip(const QString& label) const;
    Chip* allergenChip(const QString& label) const;
    IngredientsTab* ingredientsTab() const { return ingredients_; }
    StepsTab* stepsTab() const { return steps_; }

signals:
    // A save succeeded; the screen closes after this.
    void saved(const orvello::Recipe& recipe);

private:
    void build();
    QWidget* buildOverview();
    QWidget* buildSettings();
    void showTab(int tab);
    void refreshChips();
    void refreshCover();
    void refreshSaving(bool saving);
    void refreshTitleError();
    QCoro::Task<> runSave();
    QCoro::Task<> runPickCover();
    QCoro::Task<> loadCover(QString address);

    CookbookRecipeEditState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QToolButton* saveButton_ = nullptr;
    Spinner* savingSpinner_ = nullptr;
    QAbstractButton* cover_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* titleError_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* servings_ = nullptr;
    QLineEdit* prep_ = nullptr;
    QLineEdit* cook_ = nullptr;
    QComboBox* cuisine_ = nullptr;
    QComboBox* difficulty_ = nullptr;
    QLineEdit* source_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    std::map<QString, Chip*> tagChips_;
    std::map<QString, Chip*> dietaryChips_;
    std::map<QString, Chip*> allergenChips_;
    IngredientsTab* ingredients_ = nullptr;
    StepsTab* steps_ = nullptr;
    // The stored cover, once read; a picked picture shows instead.
    QPixmap storedCover_;
};

} // namespace orvello
