/*
 * Holds the data and the workflow behind a report detail page and draws nothing itself. start()
 * launches two one-off reads and a live item query; their results land in the members, and
 * changed() tells the view to query the getters again. User actions run as coroutines that ask
 * through prompts_, write through backend_ and, for status, title and notes, read the report again
 * so that the page shows the stored result. The page may close during a wait, so a coroutine tests
 * a QPointer to the state before it touches members again. Which status moves are allowed is
 * decided by the static menuEntries(), which changeStatus() consults too.
 */
#include "app/features/expense_claims/screens/expense_report_detail_state.h"

#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/features/expense_claims/services/expense_claim_pdf_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Built outside the coroutines, which may not hold a braced initializer.
BannerRequest expenseReportDetailBanner(const QString& text, bool error)
{
    BannerRequest request;
    request.text = text;
    request.error = error;
    return request;
}

// The two flags default to false, so a plain entry names just its value, text and icon. The value
// must match a string runMenu() compares with, or choosing the entry does nothing there.
ExpenseReportMenuEntry expenseReportDetailEntry(
    const QString& value, const QString& text, const QString& iconName, bool green = false, bool divider = false)
{
    ExpenseReportMenuEntry entry;
    entry.value = value;
    entry.text = text;
    entry.iconName = iconName;
    entry.green = green;
    entry.dividerBefore = divider;
    return entry;
}

} // namespace

// Wires the operations to the real services. Each repository lambda captures its own copy of repo,
// so the backend can be copied and outlive the caller's object; the PDF and share lambdas need no
// repository.
ExpenseReportDetailBackend defaultExpenseReportDetailBackend(ExpenseRepository repo)
{
    ExpenseReportDetailBackend backend;
    backend.getReport = [repo](QString reportId) { return repo.getReport(std::move(reportId)); };
    backend.getMileageRate = [repo] { return repo.getMileageRate(); };
    backend.streamItems = [repo](QString reportId, ExpenseRepository::ItemsHandler onItems,
                              ExpenseRepository::ErrorHandler onError) {
        return repo.streamItems(reportId, std::move(onItems), std::move(onError));
    };
    backend.updateReportStatus = [repo](QString reportId, ExpenseReportStatus status) {
        return repo.updateReportStatus(std::move(reportId), status);
    };
    backend.renameReport = [repo](QString reportId, QString title) {
        return repo.renameReport(std::move(reportId), std::move(title));
    };
    backend.updateReportNotes = [repo](QString reportId, std::optional<QString> notes) {
        return repo.updateReportNotes(std::move(reportId), std::move(notes));
    };
    backend.deleteItem = [repo](QString reportId, QString itemId) {
        return repo.deleteItem(std::move(reportId), std::move(itemId));
    };
    backend.generatePdf = [](std::vector<ExpenseCategory> categories, std::vector<claims::ExpenseItem> items,
                              ExpenseReport report, bool includeReceipts) {
        return ExpenseClaimPdfService::generate(
            std::move(categories), std::move(items), std::move(report), includeReceipts);
    };
    backend.sharePdf = [](QByteArray pdf, QString fileName) {
        return shareBytes(std::move(pdf), std::move(fileName), u"application/pdf"_s);
    };
    return backend;
}

ExpenseReportDetailState::ExpenseReportDetailState(QString reportId, std::vector<ExpenseCategory> categories,
    ExpenseReportDetailBackend backend, QObject* parent)
    : QObject(parent)
    , reportId_(std::move(reportId))
    , categories_(std::move(categories))
    , backend_(std::move(backend))
{
}

ExpenseReportDetailState::~ExpenseReportDetailState() = default;

// Nothing is read before this call, which leaves room to call setPrompts() first. The started_
// flag makes a second call a no-op, so the item query is not registered twice.
void ExpenseReportDetailState::start()
{
    if (started_)
        return;
    started_ = true;
    // The three loads do not wait for each other: items or the rate may arrive before the report,
    // and each result emits changed() by itself.
    runInBackground(readReport(), u"ExpenseReportDetailScreen.getReport"_s);
    runInBackground(readRate(), u"ExpenseReportDetailScreen.getMileageRate"_s);
    follow();
}

// Works from the failed phase alone, so a second tap while the new read runs finds failed_ already
// false and returns. Only the report is read again; the rate and the item query keep the state
// that start() gave them.
QCoro::Task<> ExpenseReportDetailState::retry()
{
    if (!failed_)
        co_return;
    failed_ = false;
    loading_ = true;
    // Emitted before the read so that the view swaps the failure notice for the spinner at once.
    emit changed();
    co_await readReport();
}

// Ends in one of three phases: a report gives shown, an empty answer gives notFound, and an
// exception during loading gives failed. Exceptions stop here, so neither start() nor retry() sees
// them.
QCoro::Task<> ExpenseReportDetailState::readReport()
{
    // Becomes null when the state is destroyed, which can happen while the read is suspended.
    // After the co_await it has to be tested before any member is used.
    const QPointer<ExpenseReportDetailState> self(this);
    // Copies: the read goes on should the screen close meanwhile.
    const auto getReport = backend_.getReport;
    const QString id = reportId_;
    std::optional<ExpenseReport> read;
    try {
        QCoro::Task<std::optional<ExpenseReport>> reading = getReport(id);
        read = co_await std::move(reading);
    } catch (...) {
        if (!self)
            co_return;
        log::logFailure(log::ui(), u"ExpenseReportDetailScreen.getReport"_s, std::current_exception());
        // A first read that fails would leave the spinner for ever: the
        // screen says so and offers the read again.
        if (loading_) {
            loading_ = false;
            failed_ = true;
            emit changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    report_ = std::move(read);
    loading_ = false;
    failed_ = false;
    emit changed();
}

// Until this answers, mileageRate_ keeps the repository's default. There is no catch, so a failure
// passes to runInBackground() and the default stays in place.
QCoro::Task<> ExpenseReportDetailState::readRate()
{
    const QPointer<ExpenseReportDetailState> self(this);
    const auto getMileageRate = backend_.getMileageRate;
    QCoro::Task<double> reading = getMileageRate();
    const double rate = co_await std::move(reading);
    if (!self)
        co_return;
    mileageRate_ = rate;
    emit changed();
}

// Each delivery replaces the whole list rather than merging into it, so totals and category sums,
// which are computed on demand from items_, follow without further work.
void ExpenseReportDetailState::follow()
{
    const QPointer<ExpenseReportDetailState> self(this);
    // The registration is kept in a member so that it lasts as long as the state. The handlers
    // hold a QPointer or nothing at all, never a bare this, since a delivery could come after
    // destruction.
    itemsListener_ = backend_.streamItems(
        reportId_,
        [self](const std::vector<claims::ExpenseItem>& items) {
            if (!self)
                return;
            self->items_ = items;
            emit self->changed();
        },
        // The list keeps what it showed.
        [](const std::exception_ptr& error) {
            log::logFailure(log::ui(), u"ExpenseReportDetailScreen.streamItems"_s, error);
        });
}

// Leaves loading_ and failed_ alone, so the page stays visible during the read. If the report has
// gone in the meantime, report_ becomes empty and phase() turns to notFound. A failure passes up
// to the action that awaited it and the old report_ stays.
QCoro::Task<> ExpenseReportDetailState::reread()
{
    const QPointer<ExpenseReportDetailState> self(this);
    const auto getReport = backend_.getReport;
    QCoro::Task<std::optional<ExpenseReport>> reading = getReport(reportId_);
    std::optional<ExpenseReport> read = co_await std::move(reading);
    if (!self)
        co_return;
    report_ = std::move(read);
    emit changed();
}

// With no showBanner set the message is dropped, so actions can report without testing the prompt
// themselves.
void ExpenseReportDetailState::banner(const QString& text, bool error)
{
    if (prompts_.showBanner)
        prompts_.showBanner(expenseReportDetailBanner(text, error));
}

// The order of the tests matters: report_ is empty during loading and after a failure as well, so
// testing it first would claim that the report does not exist.
ExpenseReportDetailPhase ExpenseReportDetailState::phase() const
{
    if (loading_)
        return ExpenseReportDetailPhase::loading;
    if (failed_)
        return ExpenseReportDetailPhase::failed;
    if (!report_)
        return ExpenseReportDetailPhase::notFound;
    return ExpenseReportDetailPhase::shown;
}

// False while there is no report, so nothing can be edited before the first read has answered.
bool ExpenseReportDetailState::isEditable() const
{
    return report_ && report_->status == ExpenseReportStatus::draft;
}

QString ExpenseReportDetailState::title() const { return report_ ? report_->title : u"Expense Report"_s; }

double ExpenseReportDetailState::total() const { return claimTotal(items_); }

// Items of 5 for "a", 12 for "b" and 3 for "a" give (a, 8), (b, 12): the third finds the existing
// entry and adds to it. The linear search over a vector keeps the order of first appearance, which
// a map sorted by id would lose.
std::vector<std::pair<QString, double>> ExpenseReportDetailState::categoryTotals() const
{
    std::vector<std::pair<QString, double>> totals;
    for (const claims::ExpenseItem& item : items_) {
        const auto at = std::find_if(
            totals.begin(), totals.end(), [&item](const auto& entry) { return entry.first == item.categoryId; });
        if (at == totals.end())
            totals.emplace_back(item.categoryId, item.amount);
        else
            at->second += item.amount;
    }
    return totals;
}

std::vector<ExpenseCategory> ExpenseReportDetailState::activeCategories() const
{
    std::vector<ExpenseCategory> active;
    std::copy_if(categories_.begin(), categories_.end(), std::back_inserter(active),
        [](const ExpenseCategory& category) { return category.isActive; });
    return active;
}

QString ExpenseReportDetailState::categoryName(const QString& id) const { return expenseCategoryName(categories_, id); }

QString ExpenseReportDetailState::itemTitle(const claims::ExpenseItem& item) const
{
    return item.description.isEmpty() ? categoryName(item.categoryId) : item.description;
}

// Mileage is printed with one decimal whatever its value, so 7 reads "7.0 mi". The part is left
// out when the item has no mileage, but a stored 0 still shows as "0.0 mi".
QString ExpenseReportDetailState::itemSubtitle(const claims::ExpenseItem& item) const
{
    QString line = categoryName(item.categoryId) + u" · "_s + claimDate(item.date);
    if (item.mileage)
        line += u" · "_s + QString::number(*item.mileage, 'f', 1) + u" mi"_s;
    return line;
}

// Decides whether exportPdf() has to ask about receipts; one item with a receipt is enough.
bool ExpenseReportDetailState::anyReceipts() const
{
    return std::any_of(
        items_.begin(), items_.end(), [](const claims::ExpenseItem& item) { return !item.receiptUrls.isEmpty(); });
}

ExpenseReportStatusBanner ExpenseReportDetailState::statusBanner() const
{
    return report_ ? statusBanner(*report_) : ExpenseReportStatusBanner{};
}

std::vector<ExpenseReportMenuEntry> ExpenseReportDetailState::menuEntries() const
{
    return report_ ? menuEntries(report_->status) : std::vector<ExpenseReportMenuEntry>{};
}

// A draft gets "submit", a submitted report "paid" and "draft", a paid one just "draft"; the four
// general entries follow for every status. That makes five, six and five entries. changeStatus()
// treats this list as its rule, so adding or removing a status entry here also changes which moves
// it accepts.
std::vector<ExpenseReportMenuEntry> ExpenseReportDetailState::menuEntries(ExpenseReportStatus status)
{
    std::vector<ExpenseReportMenuEntry> entries;
    if (status == ExpenseReportStatus::draft)
        entries.push_back(expenseReportDetailEntry(u"submit"_s, u"Mark as Submitted"_s, u"send"_s));
    if (status == ExpenseReportStatus::submitted)
        entries.push_back(expenseReportDetailEntry(u"paid"_s, u"Mark as Paid"_s, u"check_circle"_s, true));
    if (status != ExpenseReportStatus::draft)
        entries.push_back(expenseReportDetailEntry(u"draft"_s, u"Revert to Draft"_s, u"undo"_s));
    entries.push_back(expenseReportDetailEntry(u"rename"_s, u"Rename report"_s, u"edit"_s));
    entries.push_back(expenseReportDetailEntry(u"notes"_s, u"Submission notes"_s, u"notes"_s));
    entries.push_back(expenseReportDetailEntry(u"exportPdf"_s, u"Export PDF"_s, u"picture_as_pdf"_s, false, true));
    entries.push_back(expenseReportDetailEntry(u"emailReport"_s, u"Email report"_s, u"email"_s));
    return entries;
}

// Draft leaves the switch and takes the last return, which also gives the function a value for a
// status outside the listed cases.
QColor ExpenseReportDetailState::statusColour(ExpenseReportStatus status)
{
    switch (status) {
    case ExpenseReportStatus::submitted:
        return QColor(0x21, 0x96, 0xF3);
    case ExpenseReportStatus::paid:
        return QColor(0x4C, 0xAF, 0x50);
    case ExpenseReportStatus::draft:
        break;
    }
    return QColor(0xFF, 0x98, 0x00);
}

// The dates are optional, so a submitted or paid report without one falls back to the bare word.
// The switch has no default: a status not listed here would get a colour but no text and no icon.
ExpenseReportStatusBanner ExpenseReportDetailState::statusBanner(const ExpenseReport& report)
{
    ExpenseReportStatusBanner banner;
    banner.colour = statusColour(report.status);
    switch (report.status) {
    case ExpenseReportStatus::draft:
        banner.iconName = u"edit"_s;
        banner.text = u"Draft — add expenses and submit when ready"_s;
        break;
    case ExpenseReportStatus::submitted:
        banner.iconName = u"send"_s;
        banner.text = report.submittedAt ? u"Submitted "_s + claimDate(*report.submittedAt) : u"Submitted"_s;
        break;
    case ExpenseReportStatus::paid:
        banner.iconName = u"check_circle"_s;
        banner.text = report.paidAt ? u"Paid "_s + claimDate(*report.paidAt) : u"Paid"_s;
        break;
    }
    return banner;
}

QString ExpenseReportDetailState::statusQuestion(ExpenseReportStatus target)
{
    return u"Change this report status to \"%1\"?"_s.arg(expenseReportStatusLabel(target));
}

QString ExpenseReportDetailState::deleteMessage(const QString& itemTitle)
{
    return u"Delete \"%1\"?"_s.arg(itemTitle);
}

// The value is taken by copy because the coroutine outlives the call that started it. Each action
// is awaited, so an exception from one reaches whoever runs the menu. "emailReport" matches no
// branch and ends here without effect.
QCoro::Task<> ExpenseReportDetailState::runMenu(QString value)
{
    if (value == u"submit"_s)
        co_await changeStatus(ExpenseReportStatus::submitted);
    else if (value == u"paid"_s)
        co_await changeStatus(ExpenseReportStatus::paid);
    else if (value == u"draft"_s)
        co_await changeStatus(ExpenseReportStatus::draft);
    else if (value == u"rename"_s)
        co_await rename();
    else if (value == u"notes"_s)
        co_await editNotes();
    else if (value == u"exportPdf"_s)
        co_await exportPdf();
}

// Looks up the move in the menu, asks, writes, then reads the report again. The new status is not
// set locally; report_ changes once reread() has an answer.
QCoro::Task<> ExpenseReportDetailState::changeStatus(ExpenseReportStatus target)
{
    if (!report_ || !prompts_.confirmStatus)
        co_return;
    // The entry the menu offers for the target names the dialog.
    QString title;
    // For a paid report and the target submitted, the list holds "draft" but no "submit", so title
    // stays empty and the move is refused. Asking for the current status fails in the same way.
    for (const ExpenseReportMenuEntry& entry : menuEntries(report_->status)) {
        if ((target == ExpenseReportStatus::submitted && entry.value == u"submit"_s)
            || (target == ExpenseReportStatus::paid && entry.value == u"paid"_s)
            || (target == ExpenseReportStatus::draft && entry.value == u"draft"_s))
            title = entry.text;
    }
    // Only the moves the menu offers: never draft to paid, nor paid to
    // submitted.
    if (title.isEmpty())
        co_return;
    const QPointer<ExpenseReportDetailState> self(this);
    // The prompt is copied into the coroutine frame, so the function being awaited stays alive
    // even if setPrompts() replaces it or the state goes away while the dialog is open.
    const auto confirm = prompts_.confirmStatus;
    QCoro::Task<bool> asking = confirm(title, statusQuestion(target));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    const auto update = backend_.updateReportStatus;
    QCoro::Task<> writing = update(reportId_, target);
    co_await std::move(writing);
    if (!self)
        co_return;
    co_await self->reread();
}

// A dismissed dialog gives none and ends the action. An answer of only spaces trims to empty and
// ends it too, so a report keeps its title rather than losing it; "  Trip  " is saved as "Trip".
QCoro::Task<> ExpenseReportDetailState::rename()
{
    if (!report_ || !prompts_.rename)
        co_return;
    const QPointer<ExpenseReportDetailState> self(this);
    const auto ask = prompts_.rename;
    QCoro::Task<std::optional<QString>> asking = ask(report_->title);
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self || !typed)
        co_return;
    const QString title = typed->trimmed();
    if (title.isEmpty())
        co_return;
    const auto renameReport = backend_.renameReport;
    QCoro::Task<> writing = renameReport(reportId_, title);
    co_await std::move(writing);
    if (!self)
        co_return;
    co_await self->reread();
}

// Unlike rename(), a blank answer is a valid one here: it is passed on as none, which is distinct
// from dismissing the dialog, where nothing is written.
QCoro::Task<> ExpenseReportDetailState::editNotes()
{
    if (!report_ || !prompts_.editNotes)
        co_return;
    const QPointer<ExpenseReportDetailState> self(this);
    const auto ask = prompts_.editNotes;
    // The dialog takes a plain string, so absent notes open as an empty field.
    QCoro::Task<std::optional<QString>> asking = ask(report_->notes.value_or(QString()));
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self || !typed)
        co_return;
    const QString trimmed = typed->trimmed();
    std::optional<QString> notes;
    if (!trimmed.isEmpty())
        notes = trimmed;
    const auto updateNotes = backend_.updateReportNotes;
    QCoro::Task<> writing = updateNotes(reportId_, notes);
    co_await std::move(writing);
    if (!self)
        co_return;
    co_await self->reread();
}

// The item is a copy because its id is needed after the dialog closes, and by then a delivery from
// the live query may have replaced items_. No member is touched after the deletion, so the state
// is not tested again.
QCoro::Task<> ExpenseReportDetailState::deleteItem(claims::ExpenseItem item)
{
    if (!isEditable() || !prompts_.confirmDeleteItem)
        co_return;
    const QPointer<ExpenseReportDetailState> self(this);
    const auto confirm = prompts_.confirmDeleteItem;
    QCoro::Task<bool> asking = confirm(deleteMessage(itemTitle(item)));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    // The list follows through the live query.
    const auto deleteItem = backend_.deleteItem;
    QCoro::Task<> deleting = deleteItem(reportId_, item.id);
    co_await std::move(deleting);
}

// Goes through up to three waits: the receipts question, building the PDF and sharing it. Closing
// the page during either of the first two ends the export before anything is shared.
QCoro::Task<> ExpenseReportDetailState::exportPdf()
{
    if (!report_)
        co_return;
    if (items_.empty()) {
        banner(u"No expenses to export"_s);
        co_return;
    }
    const QPointer<ExpenseReportDetailState> self(this);
    bool includeReceipts = false;
    // Without receipts the question is skipped and the flag stays false. The answer has three
    // cases: none abandons the export, while false goes on and leaves the receipts out.
    if (anyReceipts()) {
        if (!prompts_.askIncludeReceipts)
            co_return;
        const auto ask = prompts_.askIncludeReceipts;
        QCoro::Task<std::optional<bool>> asking = ask();
        const std::optional<bool> choice = co_await std::move(asking);
        if (!self || !choice)
            co_return;
        includeReceipts = *choice;
    }
    // Copied after the question, so the file name and the PDF describe the same report even if
    // report_ is replaced while the PDF is being made.
    const ExpenseReport report = *report_;
    const QString fileName = ExpenseClaimPdfService::fileName(report);
    try {
        const auto generate = backend_.generatePdf;
        const auto share = backend_.sharePdf;
        // The backend function takes the categories, items and report by value, so live updates
        // during the work do not reach the document.
        QCoro::Task<QByteArray> making = generate(categories_, items_, report, includeReceipts);
        const QByteArray pdf = co_await std::move(making);
        if (!self)
            co_return;
        QCoro::Task<bool> sharing = share(pdf, fileName);
        // The result only says whether the person went through with the save. Cancelling is no
        // error, so it brings up no banner.
        static_cast<void>(co_await std::move(sharing));
    } catch (...) {
        log::logFailure(log::ui(), u"ExpenseReportDetailScreen.exportPdf"_s, std::current_exception());
        // The failure is logged in either case, but the banner needs the state, which may be gone
        // by now.
        if (self)
            self->banner(QString::fromLatin1(kPdfFailedText), true);
    }
}

// Each row is an icon name, a heading and a body, in the order shown here. An ordinary function
// may return a braced list, unlike the coroutines above.
std::vector<HelpSection> ExpenseReportDetailState::helpSections()
{
    return {
        {u"add"_s, u"Adding an Expense"_s,
            u"Tap + to add an individual line item. Choose a category, enter the date, a description and the amount."_s},
        {u"directions_car"_s, u"Mileage Expenses"_s,
            u"Select the Car Mileage category to enter miles driven. The reimbursement amount is calculated automatically using the HMRC rate (configurable in Expense Categories)."_s},
        {u"camera_alt"_s, u"Attaching Receipts"_s,
            u"Tap the camera icon on any line item to photograph a receipt. Multiple receipts can be attached per item and are viewable in the report."_s},
        {u"summarize"_s, u"Summary Card"_s,
            u"The summary at the top of the report shows the total per category and the overall grand total."_s},
        {u"send"_s, u"Submitting a Report"_s,
            u"Tap the ⋮ menu to change the report status to Submitted when you're ready to send it to your accounts department."_s},
        {u"picture_as_pdf"_s, u"Export PDF"_s,
            u"Tap ⋮ → Export PDF to generate a formatted A4 PDF of the report. If receipts are attached you will be asked whether to include them as an appendix."_s},
        {u"email"_s, u"Email Report"_s,
            u"Tap ⋮ → Email report to send a formatted HTML copy directly to your accounts or approvals team. The recipient address is saved for next time."_s},
    };
}

} // namespace orvello
