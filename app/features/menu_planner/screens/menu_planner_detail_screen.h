#pragma once

#include "app/features/menu_planner/screens/menu_planner_detail_state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QGridLayout;
class QMenu;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class AppHeader;

// One plan day by day with its four slots; meals are placed, changed and
// removed through menus, and the header edits the plan, makes a shopping
// list of it and exports it.
class MenuPlannerDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit MenuPlannerDetailScreen(MealPlan plan, QWidget* parent = nullptr);
    // Tests hand in the backend and answer the prompts themselves.
    MenuPlannerDetailScreen(MealPlan plan, MenuPlannerDetailBackend backend, QWidget* parent = nullptr);
    ~MenuPlannerDetailScreen() override;

    MenuPlannerDetailState* state() const { return state_; }
    // The view's own prompts over the app's dialogs; tests replace some.
    MenuPlannerDetailPrompts defaultPrompts();

    // The menus a tile and an "Add" button open; null when there is none.
    QMenu* mealMenu(const PlannedMeal& meal, QWidget* parent);
    QMenu* assignMenu(const QDateTime& day, MealType slot, QWidget* parent);

    // The generate dialog, built but not shown.
    AppDialog* makeGenerateDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void rebuildHeader();
    void rebuildDays();
    QWidget* daySection(const QDateTime& day, QWidget* parent);
    QWidget* outsideSection(QWidget* parent);
    QWidget* slotRow(const QString& label, const std::vector<PlannedMeal>& meals,
        std::optional<std::pair<QDateTime, MealType>> addTo, QWidget* parent);
    QWidget* mealTile(const PlannedMeal& meal, QWidget* parent);
    void popup(QMenu* menu, const QPoint& globalPos);

    MenuPlannerDetailState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QWidget* daysHolder_ = nullptr;
    QGridLayout* days_ = nullptr;
    int columns_ = 1;
};

} // namespace orvello
