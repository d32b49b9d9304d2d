#pragma once

#include "app/features/shopping/screens/shopping_home_state.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"
#include "app/shared/widgets/empty_state_guide.h"

#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class DraggableFab;
class FloatingActionButton;

// The shopping lists' entry: Active, Templates and Archived tabs; without a
// household id the user's own documents, with one that household's.
class ShoppingHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingHomeScreen(std::optional<QString> householdId = std::nullopt, QWidget* parent = nullptr);
    ~ShoppingHomeScreen() override;

    const std::optional<QString>& householdId() const { return householdId_; }

    ShoppingHomeState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    // Null while the welcome shows.
    QTabBar* tabBar() const { return tabBar_; }
    QToolButton* productGroupsButton() const { return productGroupsButton_; }
    // Null on the Archived tab and while the welcome shows.
    FloatingActionButton* addButton() const;
    // The welcome, or null while the tabs show.
    EmptyStateGuide* welcomeGuide() const { return welcome_; }
    // A tab's page: a spinner, its empty view or its cards.
    QWidget* tabPage(ShoppingHomeTab tab) const;
    QWidget* tabContent(ShoppingHomeTab tab) const;

    // Tests and screenshots feed the state themselves: the screen then
    // never starts its queries.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    static std::vector<HelpSection> helpSections();
    static EmptyStateGuideOptions guideOptions();
    static FavouriteConfig favourite();

    // The floating buttons: "New shopping list" and "New template".
    void openCreateListDialog();
    void openCreateTemplateDialog();
    void openCopyDialog(ShoppingTemplate source);
    void runListAction(const ShoppingList& list, ShoppingCardAction action);
    void runTemplateAction(const ShoppingTemplate& item, ShoppingCardAction action);
    void runArchivedAction(const ShoppingList& list, ShoppingCardAction action);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void rebuildHeader();
    void updateChrome();
    void updateTab(ShoppingHomeTab tab);
    void placeFab();
    QCoro::Task<> createList();
    QCoro::Task<> createTemplate();
    QCoro::Task<> copyTemplate(ShoppingTemplate source);

    std::optional<QString> householdId_;
    ShoppingHomeState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    int headerKind_ = -1;
    QPointer<QTabBar> tabBar_;
    QPointer<QToolButton> productGroupsButton_;
    QWidget* body_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* welcomePage_ = nullptr;
    EmptyStateGuide* welcome_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    std::array<QStackedWidget*, 3> tabPages_{};
    std::array<QWidget*, 3> tabContents_{};
    FloatingActionButton* listFab_ = nullptr;
    FloatingActionButton* templateFab_ = nullptr;
    DraggableFab* listDrag_ = nullptr;
    DraggableFab* templateDrag_ = nullptr;
    bool started_ = false;
    bool startsOnShow_ = true;
    bool dialogOpen_ = false;
};

} // namespace orvello
