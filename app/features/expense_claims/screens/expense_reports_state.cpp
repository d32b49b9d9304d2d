/*
 * Keeps the expense reports and categories in memory and runs the create, open, delete and
 * category flows around them. Data comes in one way: start() registers a listener and reads the
 * categories, the apply methods store what arrives, and a signal then tells the view to read
 * again. Creating and deleting never touch the stored list, because the live query brings the
 * result back. The flows are coroutines that can outlive the state while a dialog or the store is
 * awaited, so they hold a QPointer to it and test that before using members again. They call out
 * through the backend and the prompts, and an empty function there ends the flow quietly.
 */
#include "app/features/expense_claims/screens/expense_reports_state.h"

#include "app/features/expense_claims/screens/expense_categories_screen.h"
#include "app/features/expense_claims/screens/expense_categories_state.h"
#include "app/features/expense_claims/screens/expense_report_create_dialog.h"
#include "app/features/expense_claims/screens/expense_report_detail_screen.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <map>

namespace orvello {

using namespace Qt::StringLiterals;

// Each lambda captures the repository by value, so the returned backend stays usable after this
// function's parameter is gone.
ExpenseReportsBackend expenseReportsBackend(ExpenseRepository repository)
{
    ExpenseReportsBackend backend;
    backend.streamMyReports = [repository](
                                  ExpenseRepository::ReportsHandler onReports, ExpenseRepository::ErrorHandler onError) {
        return repository.streamMyReports(std::move(onReports), std::move(onError));
    };
    backend.getCategories = [repository] { return repository.getCategories(); };
    backend.createReport = [repository](QString title, int year, int month) {
        return repository.createReport(std::move(title), year, month);
    };
    backend.deleteReport = [repository](QString reportId) { return repository.deleteReport(std::move(reportId)); };
    return backend;
}

ExpenseReportsPrompts defaultExpenseReportsPrompts(QWidget* dialogParent)
{
    ExpenseReportsPrompts prompts;
    // The prompts may be called long after this function returns. The QPointer turns null if the
    // widget is destroyed meanwhile, and the dialogs are then opened with a null parent. window()
    // is looked up at each call, so the current top-level window is used.
    const QPointer<QWidget> parent(dialogParent);
    prompts.createDialog = [parent]() -> QCoro::Task<std::optional<NewExpenseReportChoice>> {
        co_return co_await showExpenseReportCreateDialog(parent ? parent->window() : nullptr);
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
    // Returns as soon as the push has been started, unlike openCategories below, whose task lasts
    // until the push resolves so that manageCategories() can reload afterwards.
    prompts.openReport = [](QString reportId, std::vector<ExpenseCategory> categories) {
        runInBackground(pushPage(new ExpenseReportDetailScreen(std::move(reportId), std::move(categories))),
            u"ExpenseReportsScreen.openReport"_s);
    };
    prompts.openCategories = []() -> QCoro::Task<> {
        static_cast<void>(co_await Navigator::instance().push(new ExpenseCategoriesScreen()));
    };
    return prompts;
}

// Nothing is read until start(), and the prompts stay empty until setPrompts(), so a flow run
// before that does nothing.
ExpenseReportsState::ExpenseReportsState(ExpenseReportsBackend backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
}

// The listener ends with the state.
ExpenseReportsState::~ExpenseReportsState() = default;

void ExpenseReportsState::start()
{
    if (started_)
        return;
    // Set before the work, so a later call does not retry a load or a registration that failed.
    started_ = true;
    runInBackground(loadCategories(), u"ExpenseReportsState.loadCategories"_s);
    if (!backend_.streamMyReports)
        return;
    const QPointer<ExpenseReportsState> self(this);
    // Catches a throw from the registration itself; errors of the running query go to the second
    // handler. Either way the failure is logged and start() returns normally.
    try {
        listener_ = backend_.streamMyReports(
            [self](const std::vector<ExpenseReport>& reports) {
                if (self)
                    self->applyReports(reports);
            },
            // Not shown: the list keeps what it was last given.
            [](const std::exception_ptr& error) {
                log::logFailure(log::ui(), u"ExpenseReportsState.streamMyReports", error);
            });
    } catch (...) {
        log::logFailure(log::ui(), u"ExpenseReportsState.start", std::current_exception());
    }
}

void ExpenseReportsState::setStatusFilter(std::optional<ExpenseReportStatus> status)
{
    if (statusFilter_ == status)
        return;
    // An empty value means no filter. The stored reports are left alone, so the view has to ask
    // filtered() or groupedByYear() again after the signal.
    statusFilter_ = status;
    emit filterChanged();
}

std::vector<ExpenseReport> ExpenseReportsState::filtered() const
{
    if (!statusFilter_)
        return reports_;
    std::vector<ExpenseReport> out;
    std::copy_if(reports_.begin(), reports_.end(), std::back_inserter(out),
        [status = *statusFilter_](const ExpenseReport& r) { return r.status == status; });
    return out;
}

std::vector<ExpenseReportYear> ExpenseReportsState::groupedByYear() const
{
    // std::greater sorts the years downwards, and push_back keeps the filtered order within a
    // year. Reports A (2024), B (2025) and C (2024) become 2025 with B, then 2024 with A and C.
    std::map<int, std::vector<ExpenseReport>, std::greater<>> byYear;
    for (const ExpenseReport& report : filtered())
        byYear[report.year].push_back(report);
    std::vector<ExpenseReportYear> out;
    out.reserve(byYear.size());
    // The reference is not const so that each year's vector can be moved out of the map, which is
    // discarded afterwards.
    for (auto& [year, reports] : byYear)
        out.push_back({year, std::move(reports)});
    return out;
}

void ExpenseReportsState::applyReports(std::vector<ExpenseReport> reports)
{
    // Replaces the whole list and comes before the signal, so slots already see the new reports.
    // An empty list brings the guide back.
    reports_ = std::move(reports);
    emit reportsChanged();
}

void ExpenseReportsState::applyCategories(std::vector<ExpenseCategory> categories)
{
    categories_ = std::move(categories);
    emit categoriesChanged();
}

QCoro::Task<> ExpenseReportsState::loadCategories()
{
    if (!backend_.getCategories)
        co_return;
    const QPointer<ExpenseReportsState> self(this);
    // A local copy lives in the coroutine's frame, so the function and its captures survive the
    // wait even if the state is destroyed.
    const auto read = backend_.getCategories;
    std::vector<ExpenseCategory> categories;
    try {
        categories = co_await read();
    } catch (...) {
        // The list stays as it was (empty after a failed first load); the
        // detail screen then gets what there is.
        log::logFailure(log::ui(), u"ExpenseReportsState.loadCategories", std::current_exception());
        co_return;
    }
    if (self)
        self->applyCategories(std::move(categories));
}

QCoro::Task<> ExpenseReportsState::manageCategories()
{
    if (!prompts_.openCategories)
        co_return;
    const QPointer<ExpenseReportsState> self(this);
    const auto open = prompts_.openCategories;
    co_await open();
    // The screen's last changes may still be on their way to the store.
    co_await ExpenseCategoriesState::whenWritten();
    if (self)
        co_await self->loadCategories();
}

QCoro::Task<> ExpenseReportsState::createReport()
{
    if (!prompts_.createDialog)
        co_return;
    const QPointer<ExpenseReportsState> self(this);
    // The dialog prompt can be a coroutine lambda, whose captures live in the function object and
    // not in its own frame. This copy keeps them alive until the answer comes, even if
    // setPrompts() replaces the original.
    const auto ask = prompts_.createDialog;
    const std::optional<NewExpenseReportChoice> choice = co_await ask();
    // self must be tested first: backend_ belongs to the state, which may have gone while the
    // dialog was open.
    if (!self || !choice || !backend_.createReport)
        co_return;
    // A title of only spaces counts as none: with month 4 and year 2025 it becomes "April 2025
    // Expenses".
    QString title = choice->title.trimmed();
    if (title.isEmpty())
        title = defaultTitle(choice->month, choice->year);
    const auto create = backend_.createReport;
    QString id;
    try {
        // The backend takes year before month, while defaultTitle() takes month before year. Both
        // are int, so a swap would still compile.
        id = co_await create(title, choice->year, choice->month);
    } catch (...) {
        log::logFailure(log::ui(), u"ExpenseReportsState.createReport", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // The new card itself arrives through the live query.
    if (self->prompts_.openReport)
        self->prompts_.openReport(id, self->categories_);
}

// Takes the report by value because its id is needed after the dialog wait, when a caller's
// reference might no longer be valid.
QCoro::Task<> ExpenseReportsState::confirmDelete(ExpenseReport report)
{
    if (!prompts_.confirmDelete)
        co_return;
    const QPointer<ExpenseReportsState> self(this);
    const auto confirm = prompts_.confirmDelete;
    const std::optional<bool> answer = co_await confirm(u"Delete report"_s, deleteMessage(report));
    // An empty answer also differs from true, so dismissing the dialog ends the flow just as
    // "Cancel" does.
    if (!self || answer != true || !backend_.deleteReport)
        co_return;
    const auto remove = backend_.deleteReport;
    try {
        // Nothing follows: the card goes when the live query drops it.
        co_await remove(report.id);
    } catch (...) {
        log::logFailure(log::ui(), u"ExpenseReportsState.deleteReport", std::current_exception());
    }
}

// Passes the categories as they are now; the prompt receives its own copy, so a later reload does
// not reach a page already opened.
void ExpenseReportsState::openReport(const ExpenseReport& report)
{
    if (prompts_.openReport)
        prompts_.openReport(report.id, categories_);
}

// Months out of range are clamped, so 0 gives January and 13 gives December, not an empty name.
QString ExpenseReportsState::monthName(int month)
{
    // English whatever the machine's language, as the claim's dates are.
    return QLocale(QLocale::English, QLocale::UnitedKingdom).standaloneMonthName(std::clamp(month, 1, 12));
}

QString ExpenseReportsState::defaultTitle(int month, int year)
{
    // The year is padded to at least four digits: 987 becomes "0987", while 2025 is unchanged.
    return monthName(month) + u' ' + QString::number(year).rightJustified(4, u'0') + u" Expenses"_s;
}

QString ExpenseReportsState::deleteMessage(const ExpenseReport& report)
{
    return u"Delete \""_s + report.title + u"\"? All expense items will be removed. This cannot be undone."_s;
}

// Fixed text that reads nothing from the state, so a change to the statuses or the filter has to
// be carried over here by hand.
std::vector<HelpSection> ExpenseReportsState::helpSections()
{
    return {
        {u"add_circle_outline"_s, u"Creating a Report"_s,
            u"Tap + to create a new expense report. Choose the month, year and give it a title (e.g. "
            u"\"April Business Trip\")."_s},
        {u"label_outline"_s, u"Report Status"_s,
            u"Reports move through three statuses: Draft → Submitted → Paid. Change the status from the ⋮ menu on "
            u"the report card or inside the report."_s},
        {u"filter_list"_s, u"Filtering by Status"_s,
            u"Use the All / Draft / Submitted / Paid tabs at the top to filter the report list by status."_s},
        {u"calendar_today"_s, u"Monthly Organisation"_s,
            u"Reports are grouped by year. The most recent year is expanded by default."_s},
        {u"tune"_s, u"Expense Categories"_s,
            u"Tap the categories icon in the header to configure which expense types are available and to set the "
            u"mileage reimbursement rate."_s},
    };
}

FavouriteConfig ExpenseReportsState::favourite() { return favourites::expenseReports(); }

} // namespace orvello
