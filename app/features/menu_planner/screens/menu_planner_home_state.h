#pragma once

#include "app/features/menu_planner/models/meal_plan.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/features/menu_planner/widgets/menu_plan_dates_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The writes and the live list the home uses; tests put failing ones in.
struct MenuPlannerHomeBackend {
    std::function<docstore::ListenerRegistration(
        MenuPlannerRepository::PlansHandler onPlans, MenuPlannerRepository::ErrorHandler onError)>
        streamMyPlans;
    std::function<QCoro::Task<QString>(QString name, QDateTime start, QDateTime end)> createPlan;
    std::function<QCoro::Task<QString>(QString sourceId, QString name, QDateTime start, QDateTime end)>
        duplicatePlan;
    std::function<QCoro::Task<>(QString planId)> deletePlan;
};

// The repository's operations, on a copy of `repository`.
MenuPlannerHomeBackend menuPlannerHomeBackend(MenuPlannerRepository repository = MenuPlannerRepository());

// Everything the home asks of the person and of the navigator. The view
// fills it with the app's dialogs, banners and screens; tests answer
// directly.
struct MenuPlannerHomePrompts {
    // The name-and-dates dialog; true when its action ran to success.
    std::function<QCoro::Task<bool>(MenuPlanDatesDialogOptions options)> datesDialog;
    // true for "Delete", false for "Cancel", empty when dismissed.
    std::function<QCoro::Task<std::optional<bool>>(QString title, QString message)> confirmDelete;
    std::function<void(BannerRequest request)> showBanner;
    // Opens the plan's detail screen; nothing waits for it to close.
    std::function<void(MealPlan plan)> openPlan;
};

// The app's prompts: the dates dialog, the confirmation dialog, the banner
// queue and the detail screen through the screen registry.
MenuPlannerHomePrompts defaultMenuPlannerHomePrompts(QWidget* dialogParent);

// The menu planner's home without widgets: the user's plans as the live
// list has them, and the create, duplicate and delete flows.
class MenuPlannerHomeState : public QObject {
    Q_OBJECT
public:
    explicit MenuPlannerHomeState(
        MenuPlannerHomeBackend backend = menuPlannerHomeBackend(), QObject* parent = nullptr);
    ~MenuPlannerHomeState() override;

    void setPrompts(MenuPlannerHomePrompts prompts) { prompts_ = std::move(prompts); }
    // Follows the user's plans. Called once; a failure to subscribe (nobody
    // signed in) is logged and leaves the list empty.
    void start();

    // Latest start first, as the live list delivers them; empty until it has.
    const std::vector<MealPlan>& plans() const { return plans_; }
    // What the live list delivers; tests and screenshots call it directly.
    void applyPlans(std::vector<MealPlan> plans);

    // The Monday of the week (Monday to Sunday) holding `date`, at local
    // midnight.
    static QDateTime mondayOf(const QDateTime& date);
    // "Week of 3 Mar".
    static QString defaultName(const QDateTime& date);
    // `Delete "Name"? This cannot be undone.`
    static QString deleteMessage(const MealPlan& plan);

    // What each dialog opens with: this week for a new plan, the week after
    // the plan's last day for a copy. The actions are not set.
    static MenuPlanDatesDialogOptions createDialogOptions();
    static MenuPlanDatesDialogOptions duplicateDialogOptions(const MealPlan& plan);

    // The flows of the add button, the card menu and the Delete key. Each
    // reports a failure through a banner.
    QCoro::Task<> createPlan();
    QCoro::Task<> duplicatePlan(MealPlan plan);
    QCoro::Task<> confirmDelete(MealPlan plan);
    void openPlan(const MealPlan& plan);

signals:
    void plansChanged();

private:
    void banner(QString text);

    MenuPlannerHomeBackend backend_;
    MenuPlannerHomePrompts prompts_;
    std::vector<MealPlan> plans_;
    docstore::ListenerRegistration listener_;
    bool started_ = false;
};

} // namespace orvello
