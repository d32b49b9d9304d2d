/*
 * Keeps the list of meal plans current and runs the create, duplicate and delete flows as
 * coroutines, reaching storage through one set of functions and dialogs, banners and navigation
 * through another. start() subscribes, each delivery goes through applyPlans(), and plansChanged()
 * tells the view to read the list again. The flows write to storage without editing the list, so a
 * change shows up only with the next delivery. setPrompts() has to come before a flow, which
 * otherwise ends without asking anything. Since the state may be destroyed while a flow waits, the
 * flows check a QPointer to it after waiting.
 */
#include "app/features/menu_planner/screens/menu_planner_home_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

MenuPlannerHomeBackend menuPlannerHomeBackend(MenuPlannerRepository repository)
{
    MenuPlannerHomeBackend backend;
    // Each function holds its own copy of the repository, so the backend stays usable after the
    // parameter is gone.
    backend.streamMyPlans = [repository](MenuPlannerRepository::PlansHandler onPlans,
                                MenuPlannerRepository::ErrorHandler onError) {
        return repository.streamMyPlans(std::move(onPlans), std::move(onError));
    };
    backend.createPlan = [repository](QString name, QDateTime start, QDateTime end) {
        return repository.createPlan(std::move(name), std::move(start), std::move(end));
    };
    backend.duplicatePlan = [repository](QString sourceId, QString name, QDateTime start, QDateTime end) {
        return repository.duplicatePlan(std::move(sourceId), std::move(name), std::move(start), std::move(end));
    };
    backend.deletePlan = [repository](QString planId) { return repository.deletePlan(std::move(planId)); };
    return backend;
}

MenuPlannerHomePrompts defaultMenuPlannerHomePrompts(QWidget* dialogParent)
{
    MenuPlannerHomePrompts prompts;
    const QPointer<QWidget> parent(dialogParent);
    prompts.datesDialog = [parent](MenuPlanDatesDialogOptions options) -> QCoro::Task<bool> {
        // Looked up when the dialog opens, not when the prompts are made, so it is the window the
        // widget sits in by then, or null once the widget is destroyed.
        options.parent = parent ? parent->window() : nullptr;
        co_return co_await showMenuPlanDatesDialog(std::move(options));
    };
    prompts.confirmDelete = [parent](QString title, QString message) -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = std::move(title);
        options.message = std::move(message);
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        options.parent = parent ? parent->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    prompts.openPlan = [](MealPlan plan) {
        // The plan goes in as an argument, not a capture: a by-value parameter lives in the
        // coroutine's frame, while a capture would die with this temporary lambda as soon as the
        // call returns.
        runInBackground(
            [](MealPlan p) -> QCoro::Task<> {
                QVariantMap params;
                params.insert(u"plan"_s, QVariant::fromValue(p));
                static_cast<void>(co_await ScreenRegistry::instance().push(screens::kMenuPlannerDetail, params));
            }(std::move(plan)),
            u"MenuPlannerHomeScreen.openPlan"_s);
    };
    return prompts;
}

// The prompts start empty; the flows test the one they need before calling it.
MenuPlannerHomeState::MenuPlannerHomeState(MenuPlannerHomeBackend backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
}

MenuPlannerHomeState::~MenuPlannerHomeState() = default;

void MenuPlannerHomeState::start()
{
    if (started_ || !backend_.streamMyPlans)
        return;
    // Set before subscribing, so a subscription that throws is not tried again by a later call.
    started_ = true;
    const QPointer<MenuPlannerHomeState> self(this);
    try {
        listener_ = backend_.streamMyPlans(
            [self](const std::vector<MealPlan>& plans) {
                // A delivery that arrives after the state is destroyed is dropped.
                if (self)
                    self->applyPlans(plans);
            },
            // Not shown: the list stays as it was last delivered.
            [](const QString& error) { log::logFailure(log::recipes(), u"MenuPlannerHomeState.streamMyPlans", error); });
    } catch (...) {
        log::logFailure(log::recipes(), u"MenuPlannerHomeState.start", std::current_exception());
    }
}

void MenuPlannerHomeState::applyPlans(std::vector<MealPlan> plans)
{
    // Replaced before the signal, so a slot that calls plans() already sees the new list.
    plans_ = std::move(plans);
    emit plansChanged();
}

QDateTime MenuPlannerHomeState::mondayOf(const QDateTime& date)
{
    // On the calendar, not in seconds: a week across a clock change has an
    // hour more or less, and its Monday is still a midnight.
    const QDate day = date.toLocalTime().date();
    if (!day.isValid())
        return {};
    // Qt numbers the days from Monday as 1 to Sunday as 7: a Wednesday moves by 1 - 3 = -2 days, a
    // Sunday by 1 - 7 = -6, and a Monday stays where it is.
    return day.addDays(1 - day.dayOfWeek()).startOfDay();
}

QString MenuPlannerHomeState::defaultName(const QDateTime& date) { return u"Week of "_s + MealPlan::shortDay(date); }

QString MenuPlannerHomeState::deleteMessage(const MealPlan& plan)
{
    return u"Delete \""_s + plan.name + u"\"? This cannot be undone."_s;
}

MenuPlanDatesDialogOptions MenuPlannerHomeState::createDialogOptions()
{
    MenuPlanDatesDialogOptions options;
    options.title = u"New meal plan"_s;
    options.confirmText = u"Create"_s;
    options.start = mondayOf(Clock::now());
    // Six days after Monday is Sunday, and the end is the start of that last day, not of the day
    // after it. Counted in calendar days for the same reason as in mondayOf().
    options.end = options.start.date().addDays(6).startOfDay();
    options.name = defaultName(options.start);
    return options;
}

MenuPlanDatesDialogOptions MenuPlannerHomeState::duplicateDialogOptions(const MealPlan& plan)
{
    MenuPlanDatesDialogOptions options;
    options.title = u"Duplicate plan"_s;
    options.confirmText = u"Duplicate"_s;
    // Takes the Monday of the week holding the day after the plan's last one: a plan that ends on
    // a Sunday gives the Monday right after it.
    options.start = mondayOf(plan.endDate.toLocalTime().date().addDays(1).startOfDay());
    options.end = options.start.date().addDays(6).startOfDay();
    options.name = defaultName(options.start);
    options.closeBeforeAction = true;
    return options;
}

namespace {

    // The plan a write just made, before the live list has it.
    MealPlan menuPlannerHomeNewPlan(QString id, QString name, QDateTime start, QDateTime end)
    {
        MealPlan plan;
        plan.id = std::move(id);
        plan.name = std::move(name);
        plan.startDate = std::move(start);
        plan.endDate = std::move(end);
        plan.createdAt = Clock::now();
        return plan;
    }

} // namespace

QCoro::Task<> MenuPlannerHomeState::createPlan()
{
    if (!prompts_.datesDialog)
        co_return;
    const QPointer<MenuPlannerHomeState> self(this);
    // The dialog answers only with a bool, so the new plan comes out through this shared slot,
    // which stays empty unless the write succeeds. It is shared because the callback moves away
    // with the options.
    auto created = std::make_shared<std::optional<MealPlan>>();
    MenuPlanDatesDialogOptions options = createDialogOptions();
    options.onConfirm = [self, created](QString name, QDateTime start, QDateTime end) -> QCoro::Task<bool> {
        if (!self || !self->backend_.createPlan)
            co_return false;
        // A local copy, so the function outlives the state if that is destroyed during the write.
        const auto create = self->backend_.createPlan;
        try {
            const QString id = co_await create(name, start, end);
            *created = menuPlannerHomeNewPlan(id, name, start, end);
            co_return true;
        } catch (...) {
            const QString error = log::shownText(std::current_exception());
            if (self)
                self->banner(u"Error creating plan: "_s + error);
            co_return false;
        }
    };
    // Copied because a lambda coroutine reads its captures from the lambda object, not from its
    // own frame: if the state went away with the dialog open, prompts_ and those captures would go
    // too.
    const auto ask = prompts_.datesDialog;
    const bool done = co_await ask(std::move(options));
    // The plan opens only here, once the dialog has returned, and not from the callback, where the
    // dialog is still waiting for its result.
    if (!self || !done || !*created)
        co_return;
    openPlan(**created);
}

// Takes the plan by value, which keeps it in the coroutine's frame even if the caller's list is
// replaced meanwhile. Unlike createPlan(), the callback itself shows the banner and opens the
// copy, as no dialog is in the way by then.
QCoro::Task<> MenuPlannerHomeState::duplicatePlan(MealPlan plan)
{
    if (!prompts_.datesDialog)
        co_return;
    const QPointer<MenuPlannerHomeState> self(this);
    MenuPlanDatesDialogOptions options = duplicateDialogOptions(plan);
    // The dialog has closed by the time this runs, and runs it only for a
    // name that is not blank.
    options.onConfirm = [self, sourceId = plan.id](
                            QString name, QDateTime start, QDateTime end) -> QCoro::Task<bool> {
        if (!self || !self->backend_.duplicatePlan)
            co_return false;
        const auto duplicate = self->backend_.duplicatePlan;
        QString id;
        try {
            id = co_await duplicate(sourceId, name, start, end);
        } catch (...) {
            const QString error = log::shownText(std::current_exception());
            if (self)
                self->banner(u"Error duplicating plan: "_s + error);
            co_return false;
        }
        // The copy has been made even though nobody is left to announce or open it, so this still
        // counts as success.
        if (!self)
            co_return true;
        self->banner(u"Plan duplicated with all meals"_s);
        self->openPlan(menuPlannerHomeNewPlan(id, name, start, end));
        co_return true;
    };
    const auto ask = prompts_.datesDialog;
    static_cast<void>(co_await ask(std::move(options)));
}

QCoro::Task<> MenuPlannerHomeState::confirmDelete(MealPlan plan)
{
    if (!prompts_.confirmDelete)
        co_return;
    const QPointer<MenuPlannerHomeState> self(this);
    const auto confirm = prompts_.confirmDelete;
    const std::optional<bool> answer = co_await confirm(u"Delete plan"_s, deleteMessage(plan));
    // An empty optional also differs from true, so dismissing the dialog stops here just as
    // "Cancel" does.
    if (!self || answer != true || !backend_.deletePlan)
        co_return;
    const auto remove = backend_.deletePlan;
    try {
        // Nothing on success: the card goes when the live list drops it.
        co_await remove(plan.id);
    } catch (...) {
        const QString error = log::shownText(std::current_exception());
        if (self)
            self->banner(u"Error deleting plan: "_s + error);
    }
}

void MenuPlannerHomeState::openPlan(const MealPlan& plan)
{
    if (prompts_.openPlan)
        prompts_.openPlan(plan);
}

void MenuPlannerHomeState::banner(QString text)
{
    if (!prompts_.showBanner)
        return;
    BannerRequest request;
    request.text = std::move(text);
    request.duration = std::chrono::milliseconds(2000);
    prompts_.showBanner(std::move(request));
}

} // namespace orvello
