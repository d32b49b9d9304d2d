#pragma once

#include "app/features/cookbook/screens/recipe_book_home_state.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QAction;
class QMenu;

namespace orvello {

class AppDialog;
class AppHeader;
class FloatingActionButton;
class InspirationTab;
class RecipeCardDelegate;
class RecipeCardModel;

// One book's home: its recipes in tabs (the cocktail book adds its
// inspiration page), searched and filtered, with the menu, the new-recipe
// button and the ways into a recipe. The two books are the subclasses
// below.
class RecipeBookHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecipeBookHomeScreen(RecipeBook book, QWidget* parent = nullptr);
    ~RecipeBookHomeScreen() override;

    RecipeBookHomeState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const { return tabBar_; }
    QToolButton* menuButton() const { return menuButton_; }
    QLineEdit* searchField() const { return search_; }
    QAction* clearSearchAction() const { return clearSearch_; }
    QToolButton* filterButton() const { return filterButton_; }
    QWidget* filterDot() const { return filterDot_; }
    QWidget* searchRow() const { return searchRow_; }
    QWidget* filterPanel() const { return filterPanel_; }
    QPushButton* clearFiltersButton() const { return clearFilters_; }
    // In the chooser order of the book.
    const std::vector<QComboBox*>& choosers() const { return choosers_; }
    QListView* listView() const { return list_; }
    RecipeCardModel* cardModel() const { return model_; }
    RecipeCardDelegate* cardDelegate() const { return delegate_; }
    QLabel* emptyLabel() const { return emptyText_; }
    bool showsEmptyText() const;
    FloatingActionButton* newButton() const { return fab_; }
    // Null until the inspiration tab was first shown.
    InspirationTab* inspirationTab() const { return inspiration_; }

    // Tests and screenshots feed the state themselves: the screen then
    // starts no streams when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    // The menu as the button opens it; the caller owns it.
    QMenu* buildMenu();
    void runMenuEntry(const QString& value);
    void openRecipe(const Recipe& recipe);
    void shareRecipe(const Recipe& recipe);
    void createRecipe();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildSearchRow();
    QWidget* buildFilterPanel();
    void updateLists();
    void updateTabTexts();
    void updateFilters();
    void updateTab();
    void placeButton();
    void openSyncProgress();
    void closeSyncProgress();
    QVariantMap recipeParams(const Recipe* recipe) const;

    RecipeBookHomeState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAction* clearSearch_ = nullptr;
    QToolButton* filterButton_ = nullptr;
    QLabel* filterDot_ = nullptr;
    QWidget* filterPanel_ = nullptr;
    QPushButton* clearFilters_ = nullptr;
    std::vector<QComboBox*> choosers_;
    QStackedWidget* pages_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QWidget* inspirationPage_ = nullptr;
    InspirationTab* inspiration_ = nullptr;
    RecipeCardModel* model_ = nullptr;
    RecipeCardDelegate* delegate_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    QPointer<AppDialog> syncDialog_;
    bool started_ = false;
    bool startsOnShow_ = true;
    bool applyingFilters_ = false;
};

// "My Cook Book".
class CookbookHomeScreen : public RecipeBookHomeScreen {
    Q_OBJECT
public:
    explicit CookbookHomeScreen(QWidget* parent = nullptr);
};

// "Cocktail Book", with its inspiration tab.
class CocktailBookHomeScreen : public RecipeBookHomeScreen {
    Q_OBJECT
public:
    explicit CocktailBookHomeScreen(QWidget* parent = nullptr);
};

} // namespace orvello
