#pragma once

#include "app/features/menu_planner/screens/menu_planner_home_state.h"
#include "app/shared/help/help_section.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class Card;
class FloatingActionButton;

// The signed-in user's meal plans, latest first: one card per plan, opened
// with a click, duplicated or deleted from its menu (the Delete key on a
// focused card deletes too); a floating button makes a new plan.
class MenuPlannerHomeScreen : public QWidget {
    Q_OBJECT
public:
    // The repository's backend and the app's prompts when none are given.
    explicit MenuPlannerHomeScreen(QWidget* parent = nullptr);
    MenuPlannerHomeScreen(MenuPlannerHomeBackend backend, QWidget* parent = nullptr);
    ~MenuPlannerHomeScreen() override;

    MenuPlannerHomeState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    FloatingActionButton* addButton() const { return addButton_; }
    // Shown while there is no plan, the first delivery still awaited too.
    QWidget* emptyState() const { return empty_; }
    QPushButton* emptyCreateButton() const { return emptyCreate_; }
    // The cards in the list's order.
    std::vector<Card*> cards() const;

    // Tests and screenshots feed the state themselves: the screen then
    // never starts the live list.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    static std::vector<HelpSection> helpSections();

    void openCreateDialog();
    void openDuplicateDialog(const MealPlan& plan);
    void openDeleteDialog(const MealPlan& plan);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showPlans();

    MenuPlannerHomeState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* empty_ = nullptr;
    QPushButton* emptyCreate_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    FloatingActionButton* addButton_ = nullptr;
    // The plans the cards show, in their order.
    std::vector<MealPlan> shown_;
    bool startsOnShow_ = true;
    bool started_ = false;
    // One dates dialog at a time: a second press while one is open would
    // make a second plan.
    bool dialogOpen_ = false;
};

} // namespace orvello
