/*
 * Lets the user change a stored expense, its shares and its receipt, or delete it.
 * EditExpenseState holds the edited values and does the writing; EditExpenseScreen builds the
 * widgets, passes user input to the state, and redraws from it in refresh() whenever the state
 * emits changed. Payer and shares live in the split editor state, which the constructor fills from
 * the stored splits. Saving writes the expense with its splits first, then the receipt, then an
 * activity entry. The writes work on copies and reach back to the object through a QPointer,
 * because the page can close while they run.
 */
#include "app/features/expenses/screens/edit_expense_screen.h"

#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/services/exchange_rate_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/category_picker.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QComboBox>
#include <QTimeZone>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <memory>

namespace orvello {

namespace {

// Plain text mode keeps characters such as "<" or "&" in a label from being read as markup.
QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

QString quoted(const QString& title) { return QLatin1Char('"') + title + QLatin1Char('"'); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

constexpr std::chrono::milliseconds kRateTimeout{10000};

// The live rate, or none once the time is up; a late answer is dropped.
QCoro::Task<std::optional<RateResult>> rateWithin(QDateTime date, QString from, QString to)
{
    // Two parties race to resolve this one result: the timer with nothing, and the background
    // fetch with whatever it got. Both hold copies of `pending`, so the fetch can still resolve it
    // after this coroutine has returned. The timer belongs to the coroutine's frame and is
    // destroyed on return, which cancels a timeout that has not fired yet.
    PendingResult<RateResult> pending;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [pending]() mutable { pending.resolve(std::nullopt); });
    timer->start(kRateTimeout);
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's own frame, while captures would live in the temporary lambda object and be
    // gone after the first suspension.
    runInBackground(
        [](QDateTime d, QString f, QString t, PendingResult<RateResult> out) -> QCoro::Task<> {
            std::optional<RateResult> rate;
            try {
                rate = co_await ExchangeRateService::fetchRateForForm(d, f, t);
            } catch (const std::exception& e) {
                log::logFailure(log::ledger(), u"EditExpenseState.fetchRate", e);
            }
            // Reached after a failed fetch too, with an empty rate, so the waiting caller goes on
            // at once and does not sit out the timeout.
            out.resolve(rate);
        }(std::move(date), std::move(from), std::move(to), pending),
        QString());
    const std::optional<RateResult> rate = co_await pending.wait();
    co_return rate;
}

} // namespace

// Guesses the split mode from the shares, since the constructor gets only amounts. A payer who is
// missing or owes under half a cent gives equalExceptPayer. Otherwise shares within 0.02 of the
// first count as equal, which absorbs rounding: 10.00 among three as 3.34, 3.33 and 3.33 differs
// by 0.01 and stays equal, while 5.00, 3.00 and 2.00 gives customAmount.
SplitMode EditExpenseState::inferMode(const QString& payer, const std::vector<std::pair<QString, double>>& shares)
{
    double payerShare = 0;
    for (const auto& [uid, amount] : shares) {
        if (uid == payer)
            payerShare = amount;
    }
    // This test has to come first: with an empty list payerShare stays 0 and the function returns
    // here, so shares.front() below is not reached without an element.
    if (payerShare < 0.005)
        return SplitMode::equalExceptPayer;
    for (const auto& [uid, amount] : shares) {
        if (std::abs(amount - shares.front().second) > 0.02)
            return SplitMode::customAmount;
    }
    return SplitMode::equal;
}

EditExpenseState::EditExpenseState(QString groupId, Expense expense, std::vector<User> members, QString baseCurrency,
    std::vector<ExpenseSplit> groupSplits, std::map<QString, MemberRate> memberRates, QString numberFormat,
    QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , expense_(std::move(expense))
    , members_(std::move(members))
    , baseCurrency_(std::move(baseCurrency))
{
    SplitEditorOptions options;
    options.participantsInTickOrder = true;
    options.inputsOnlyWhenTicked = true;
    options.offerSelectAll = false;
    options.offerReset = false;
    options.emailAsSecondLine = true;
    options.heading = QStringLiteral("Split between");
    split_ = new ExpenseSplitEditorState(options, this);
    split_->setNumberFormat(std::move(numberFormat));

    title_ = expense_.title;
    // Read back from the editor because numberFormat was moved into it above. The texts filled in
    // here and the parsing in save() then use the same format.
    const QString format = split_->numberFormat();
    totalText_ = expense_amounts::format(expense_.totalAmount, format);
    if (expense_.exchangeRate)
        rateText_ = expense_amounts::format(*expense_.exchangeRate, format, 4);
    notes_ = expense_.notes.value_or(QString());
    category_ = expense_.category;
    date_ = expense_.expenseDate;
    private_ = expense_.isPrivate;
    storedPath_ = expense_.receiptStoragePath;
    storedType_ = expense_.receiptContentType;

    // The expense's own shares, and what each capped member spent elsewhere:
    // this expense does not count against its own cap.
    std::vector<std::pair<QString, double>> own;
    // Sums the other expenses' shares for members with a budget cap; members without a rate or
    // with another rate type get no entry. A capped member with shares of 20 and 15 elsewhere and
    // 10 in this expense ends up with 35.
    QHash<QString, double> spent;
    for (const ExpenseSplit& s : groupSplits) {
        if (s.expenseItemId == expense_.id) {
            own.emplace_back(s.userId, s.shareAmount);
            continue;
        }
        const auto rate = memberRates.find(s.userId);
        if (rate != memberRates.end() && rate->second.type == MemberRateType::budgetCap)
            spent[s.userId] += s.shareAmount;
    }
    // One amount per member: if the expense has two rows for the same user, the later one replaces
    // the earlier. The total is summed from this map, so a replaced row does not count towards it.
    std::map<QString, double> stored;
    for (const auto& [uid, amount] : own)
        stored[uid] = amount;
    double storedTotal = 0;
    for (const auto& [uid, amount] : stored)
        storedTotal += amount;

    split_->setMembers(members_);
    // memberRates is moved away here, so the loop above that looks up the budget caps has to run
    // before this.
    split_->setMemberRates(std::move(memberRates));
    split_->setSpentAmounts(std::move(spent));
    split_->setPayer(expense_.paidBy);
    split_->setRoundingPolicy(expense_.roundingPolicy);
    split_->setCurrencySymbol(currencyFromCodeOrDefault(expense_.currencyCode).symbol);
    split_->setBaseCurrencySymbol(currencyFromCodeOrDefault(baseCurrency_).symbol);
    split_->setTotalText(totalText_);
    QSet<QString> known;
    for (const User& m : members_)
        known.insert(m.id);
    // Shares of users who are not in the member list get no text, but they remain in storedTotal.
    // With shares of 30, 60 and 10, the last from someone not listed, the other two show 30 and 60
    // percent of the whole expense.
    for (const auto& [uid, amount] : stored) {
        if (!known.contains(uid))
            continue;
        split_->setAmountText(uid, expense_amounts::format(amount, format));
        // With a total of zero there is no meaningful percentage, and the division would give NaN.
        if (storedTotal > 0)
            split_->setPercentText(uid, expense_amounts::format(amount / storedTotal * 100, format));
    }
    // Keeps the order in which the members first appear among the stored shares, each one once.
    QStringList participants;
    for (const auto& [uid, amount] : own) {
        if (!participants.contains(uid))
            participants << uid;
    }
    split_->setParticipants(participants);
    // Inferred from the last share of each member, as they are stored.
    std::vector<std::pair<QString, double>> last;
    for (const QString& uid : participants)
        last.emplace_back(uid, stored[uid]);
    split_->setMode(inferMode(expense_.paidBy, last));
    // Passes the split editor's changes on as this state's own, so a listener needs just one
    // signal for both.
    connect(split_, &ExpenseSplitEditorState::changed, this, &EditExpenseState::changed);
}

// The text is held twice: save() parses totalText_, while the split editor computes the shares
// from its own copy. Both have to be set together or the saved total and shares could disagree.
void EditExpenseState::setTotalText(QString text)
{
    totalText_ = std::move(text);
    split_->setTotalText(totalText_);
}

// A typed rate no longer comes from the lookup, so the source tag is dropped along with the old
// text.
void EditExpenseState::setRateText(QString text)
{
    rateText_ = std::move(text);
    rateTag_.clear();
    emit changed();
}

// The payer is kept in the split editor alone; save() reads it back from there.
void EditExpenseState::setPayer(QString payer)
{
    split_->setPayer(std::move(payer));
}

void EditExpenseState::setExpenseDate(const QDate& day)
{
    // Choosing the same day again stops here, because the fetch below could replace a rate the
    // user typed.
    if (!day.isValid() || day == date_.date())
        return;
    // Just the day changes. An expense stored at 18:30 keeps 18:30 and its time zone on the new
    // date.
    date_ = QDateTime(day, date_.time(), date_.timeZone());
    emit changed();
    runInBackground(fetchRate(), QStringLiteral("EditExpenseState.fetchRate"));
}

// Looks up the rate for the current date and puts it into the rate text. It runs after a date
// change and on the rate row's refresh button. rateWithin() limits the wait, so the running mark
// is cleared after ten seconds at the latest, with or without a rate.
QCoro::Task<> EditExpenseState::fetchRate()
{
    if (!isForeign())
        co_return;
    QPointer<EditExpenseState> self(this);
    rateRunning_ = true;
    rateTag_.clear();
    emit changed();
    const std::optional<RateResult> rate = co_await rateWithin(date_, expense_.currencyCode, baseCurrency_);
    // The state may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    rateRunning_ = false;
    // Nothing found keeps what the input held.
    if (rate) {
        rateText_ = expense_amounts::format(rate->rate, split_->numberFormat(), 4);
        rateTag_ = QStringLiteral("BoE");
    }
    emit changed();
}

// The outer optional says whether there is a stored receipt to show, the inner one holds its
// content type. A receipt stored without a type therefore gives a filled outer value with an empty
// inner one, which is different from no receipt.
std::optional<std::optional<QString>> EditExpenseState::storedReceiptShown() const
{
    if (!storedPath_ || storedPath_->isEmpty() || receiptRemoved_)
        return std::nullopt;
    return storedType_;
}

void EditExpenseState::takeReceipt(const ReceiptChoice& choice)
{
    // A choice with neither receipt nor error changes nothing and shows nothing.
    if (!choice.receipt) {
        if (!choice.error.isEmpty())
            emit banner(choice.error);
        return;
    }
    picked_ = choice.receipt;
    // A new pick cancels an earlier removal. Without this save() would take the removal path in
    // replaceReceipt() and not upload the picked file.
    receiptRemoved_ = false;
    emit changed();
}

// Works on what is currently shown: a freshly picked file is dropped first, after which the stored
// receipt shows again if there is one. Without a pick the stored receipt is marked as removed.
// Nothing is deleted from storage until save().
void EditExpenseState::removeReceipt()
{
    if (picked_)
        picked_.reset();
    else
        receiptRemoved_ = true;
    emit changed();
}

bool EditExpenseState::canSave() const { return split_->currentSplitResult().isValid && !saving_; }

// True when the path is the one this group and expense would use for an upload. For any other path
// save() clears just the reference and deleteExpense() leaves the object alone. If no path can be
// built, the answer is false and the object stays.
bool EditExpenseState::ownsReceiptObject(const QString& path) const
{
    try {
        return path == ReceiptRepository::objectPath(groupId_, expense_.id);
    } catch (const std::exception&) {
        return false;
    }
}

// Validates, writes the expense with its splits, then handles the receipt and the activity entry.
// The result is true once the expense itself is written; a receipt step that fails is logged and
// does not change that. On false the page stays open with the user's input.
QCoro::Task<bool> EditExpenseState::save()
{
    if (saving_)
        co_return false;
    const double total = expense_amounts::read(totalText_, split_->numberFormat());
    // Written as a negation so that NaN is refused together with zero and negative totals.
    if (!(total > 0))
        co_return false;
    // Checked before the split result so that the user gets this specific message and not a
    // general split error.
    if (split_->involvedUserIds().isEmpty()) {
        emit banner(QStringLiteral("At least one member must be included"));
        co_return false;
    }
    const SplitResult result = split_->currentSplitResult();
    if (!result.isValid) {
        emit banner(result.error.value_or(QStringLiteral("Split error")));
        co_return false;
    }

    Expense updated = expense_;
    updated.title = title_;
    updated.totalAmount = total;
    updated.paidBy = split_->payer();
    updated.expenseDate = date_;
    // The rate is rebuilt from the text instead of being carried over. It remains unset for an
    // expense in the base currency, for an empty input, and for a text that does not read as more
    // than zero.
    updated.exchangeRate.reset();
    if (isForeign() && !rateText_.trimmed().isEmpty()) {
        const double rate = expense_amounts::read(rateText_.trimmed(), split_->numberFormat());
        if (rate > 0)
            updated.exchangeRate = rate;
    }
    updated.category = category_;
    updated.isPrivate = private_;
    // Notes made up of spaces alone are stored as no notes.
    const QString notes = notes_.trimmed();
    updated.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    // The receipt fields change only through the receipt step.
    updated.receiptStoragePath.reset();
    updated.receiptContentType.reset();
    std::vector<ExpenseSplit> splits;
    for (const auto& [uid, amount] : result.shares)
        splits.emplace_back(QString(), expense_.id, uid, amount);

    QPointer<EditExpenseState> self(this);
    // Set before the first suspension, so a second click during the write is turned away at the
    // top of save().
    saving_ = true;
    emit changed();
    // The page may close while this runs: its writes go on with copies.
    const QString groupId = groupId_;
    const QString expenseId = expense_.id;
    const QString description = QStringLiteral("Edited ") + quoted(title_);
    // With nobody signed in, the activity is attributed to the payer the expense was stored with.
    const QString actor = signedInUserId().isEmpty() ? expense_.paidBy : signedInUserId();
    const bool removeStored = receiptRemoved_ && storedPath_ && !storedPath_->isEmpty();
    const std::optional<QString> storedPath = storedPath_;
    const bool owned = storedPath_ && ownsReceiptObject(*storedPath_);
    const std::optional<ReceiptFile> picked = picked_;
    const FirestoreExpenseRepository expenses;
    try {
        // One batch: the old shares are read first, and when they cannot be
        // read nothing is written, so old and new shares never add up.
        co_await expenses.updateExpenseWithSplits(groupId, updated, splits);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"EditExpenseState.save", e);
        if (self) {
            saving_ = false;
            emit banner(QStringLiteral("Error saving: ") + errorText(e));
            emit changed();
        }
        co_return false;
    }
    // A removal and a picked file do not occur together, because takeReceipt() clears the removal
    // mark and removeReceipt() sets it just when nothing is picked.
    const std::optional<QString> removePath = removeStored ? storedPath : std::nullopt;
    co_await replaceReceipt(groupId, expenseId, removePath, owned, picked);

    const ActivityRepository activity(groupId);
    GroupActivity entry(QString(), ActivityType::expenseEdited, actor, description, Clock::now(), expenseId, std::nullopt,
        updated.isPrivate);
    // Not awaited, so the page can close without waiting for the activity entry. The repository
    // and entry go in as parameters and live in the coroutine's own frame.
    runInBackground(
        [](ActivityRepository repo, GroupActivity edited) -> QCoro::Task<> {
            static_cast<void>(co_await repo.addActivity(std::move(edited)));
        }(activity, std::move(entry)),
        QString());
    if (self) {
        saving_ = false;
        emit changed();
    }
    co_return true;
}

// Either removes the stored receipt, uploads the picked one, or does nothing when both are empty.
// It takes everything by value and reads no member, since the state may be gone by the time it
// resumes.
QCoro::Task<> EditExpenseState::replaceReceipt(QString groupId, QString expenseId, std::optional<QString> removePath,
    bool ownsObject, std::optional<ReceiptFile> picked)
{
    const FirestoreExpenseRepository expenses;
    const ReceiptRepository receipts;
    // A failure here keeps the receipt as it was stored; the save stands.
    try {
        if (removePath) {
            const QString path = *removePath;
            // The object goes before the reference, so if its removal throws, the expense still
            // points to it. An object this expense does not own is left in place and just the
            // reference is cleared.
            if (ownsObject)
                co_await receipts.remove(path);
            co_await expenses.clearReceipt(groupId, expenseId);
        } else if (picked) {
            const ReceiptFile file = *picked;
            // The expense gets the new path after the upload has returned, so a failed upload
            // leaves the old reference untouched.
            const QString path = co_await receipts.upload(file.bytes, file.contentType, expenseId, groupId);
            co_await expenses.patchReceipt(groupId, expenseId, path, file.contentType);
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"EditExpenseState.replaceReceipt", e);
    }
}

// Deletes the expense with its children, then its own receipt object, then records the activity. A
// failure of the first step resets the flag, shows a banner and returns false, which keeps the
// page open.
QCoro::Task<bool> EditExpenseState::deleteExpense()
{
    if (deleting_)
        co_return false;
    QPointer<EditExpenseState> self(this);
    deleting_ = true;
    emit changed();
    emit banner(QStringLiteral("Deleting expense..."));
    const QString groupId = groupId_;
    // The activity entry uses the title and privacy the expense was stored with, not unsaved edits
    // from the form.
    const Expense stored = expense_;
    const std::optional<QString> receiptPath
        = storedPath_ && !storedPath_->isEmpty() && ownsReceiptObject(*storedPath_) ? storedPath_ : std::nullopt;
    const QString actor = signedInUserId().isEmpty() ? expense_.paidBy : signedInUserId();
    const FirestoreExpenseRepository expenses;
    try {
        co_await expenses.deleteExpenseWithChildren(groupId, stored.id);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"EditExpenseState.deleteExpense", e);
        if (self) {
            deleting_ = false;
            emit banner(QStringLiteral("Error deleting: ") + errorText(e));
            emit changed();
        }
        co_return false;
    }
    // Only after the records are gone: a failed delete keeps its receipt.
    if (receiptPath) {
        const ReceiptRepository receipts;
        const QString path = *receiptPath;
        co_await receipts.remove(path);
    }
    const ActivityRepository activity(groupId);
    // The entry carries no expense id, unlike the one written by save(), as there is no record
    // left to refer to.
    GroupActivity entry(QString(), ActivityType::expenseDeleted, actor, QStringLiteral("Deleted ") + quoted(stored.title),
        Clock::now(), std::nullopt, std::nullopt, stored.isPrivate);
    try {
        // Awaited here, unlike in save(). A failure is logged and the deletion still counts as
        // done.
        static_cast<void>(co_await activity.addActivity(std::move(entry)));
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"EditExpenseState.deleteExpense", e);
    }
    if (self) {
        deleting_ = false;
        emit changed();
    }
    co_return true;
}

EditExpenseScreen::EditExpenseScreen(QString groupId, Expense expense, std::vector<User> members, QString baseCurrency,
    std::vector<ExpenseSplit> groupSplits, std::map<QString, MemberRate> memberRates, QString numberFormat,
    QWidget* parent)
    : QWidget(parent)
    , state_(new EditExpenseState(std::move(groupId), std::move(expense), std::move(members), std::move(baseCurrency),
          std::move(groupSplits), std::move(memberRates), std::move(numberFormat), this))
{
    setObjectName(QStringLiteral("editExpenseScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    delete_ = new QToolButton(actions);
    delete_->setObjectName(QStringLiteral("deleteExpenseButton"));
    delete_->setIcon(icon(QStringLiteral("delete"), Qt::white));
    delete_->setAutoRaise(true);
    actionRow->addWidget(delete_);
    // Shares its place in the header with the delete button; refresh() shows one or the other
    // depending on whether a delete is running.
    deleting_ = new Spinner(actions, 20);
    deleting_->setColor(Qt::white);
    actionRow->addWidget(deleting_);
    connect(delete_, &QToolButton::clicked, this, [this] { runInBackground(deleteAndClose(), QStringLiteral("EditExpenseScreen.delete")); });

    AppHeaderOptions options;
    options.title = QStringLiteral("Edit expense");
    options.actions = {actions};
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);
    const Expense& e = state_->expense();
    const Currency currency = currencyFromCodeOrDefault(e.currencyCode);

    column->addWidget(fieldLabel(QStringLiteral("Title"), form));
    title_ = new QLineEdit(state_->title(), form);
    title_->setObjectName(QStringLiteral("titleInput"));
    // textEdited fires for typing but not for setText(), so filling a field from code does not
    // come back as a user edit.
    connect(title_, &QLineEdit::textEdited, state_, &EditExpenseState::setTitle);
    column->addWidget(title_);

    column->addWidget(fieldLabel(QStringLiteral("Date"), form));
    date_ = new QPushButton(icon(QStringLiteral("calendar_today")), QString(), form);
    date_->setObjectName(QStringLiteral("dateButton"));
    setButtonVariant(date_, ButtonVariant::outlined);
    connect(date_, &QPushButton::clicked, this, [this] { runInBackground(pickDate(), QStringLiteral("EditExpenseScreen.pickDate")); });
    column->addWidget(date_);

    column->addWidget(fieldLabel(QStringLiteral("Total (") + currency.symbol + QLatin1Char(')'), form));
    total_ = new QLineEdit(state_->totalText(), form);
    total_->setObjectName(QStringLiteral("totalInput"));
    connect(total_, &QLineEdit::textEdited, state_, &EditExpenseState::setTotalText);
    column->addWidget(total_);

    // Without members there is nobody to choose, so both the payer box and the split editor
    // further down are left out.
    if (!state_->members().empty()) {
        column->addWidget(fieldLabel(QStringLiteral("Paid by"), form));
        payer_ = new QComboBox(form);
        payer_->setObjectName(QStringLiteral("payerBox"));
        for (const User& m : state_->members())
            payer_->addItem(m.displayLabel(), m.id);
        // findData() gives -1 for a payer who is not in the list. The box then shows no selection
        // and the stored payer stays until the user picks someone.
        payer_->setCurrentIndex(payer_->findData(state_->payer()));
        // activated fires on a user's choice and not on setCurrentIndex(), so the preselection
        // above does not call setPayer().
        connect(payer_, &QComboBox::activated, this, [this](int index) { state_->setPayer(payer_->itemData(index).toString()); });
        column->addWidget(payer_);
    }

    // The rate row exists for foreign expenses alone, which is why refresh() tests rate_ before
    // using it.
    if (state_->isForeign()) {
        rate_ = new ExchangeRateRow(QStringLiteral("Fetch BoE rate"), form);
        rate_->setCodes(e.currencyCode, state_->baseCurrency());
        rate_->input()->setText(state_->rateText());
        connect(rate_->input(), &QLineEdit::textEdited, state_, &EditExpenseState::setRateText);
        connect(rate_, &ExchangeRateRow::refreshRequested, this,
            [this] { runInBackground(state_->fetchRate(), QStringLiteral("EditExpenseState.fetchRate")); });
        column->addWidget(rate_);
    }

    category_ = new CategoryPicker(state_->category(), std::nullopt, form);
    connect(category_, &CategoryPicker::categoryChanged, this, [this](const QString& id) {
        state_->setCategory(id);
        category_->setSelectedId(id);
    });
    column->addWidget(category_);

    column->addWidget(fieldLabel(QStringLiteral("Notes (optional)"), form));
    notes_ = new QTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesInput"));
    // Pasted text loses its formatting right away, matching the plain text that is stored.
    notes_->setAcceptRichText(false);
    notes_->setPlainText(state_->notes());
    notes_->setFixedHeight(72);
    // Connected after the field is filled, because textChanged, unlike textEdited, also fires when
    // code sets the text.
    connect(notes_, &QTextEdit::textChanged, this, [this] { state_->setNotes(notes_->toPlainText()); });
    column->addWidget(notes_);

    if (!state_->members().empty()) {
        editor_ = new ExpenseSplitEditor(&state_->split(), form);
        column->addWidget(editor_);
    }

    column->addWidget(fieldLabel(QStringLiteral("Receipt"), form));
    receipt_ = new ReceiptSection(form);
    connect(receipt_, &ReceiptSection::pickRequested, this, [this] { runInBackground(pickReceipt(), QStringLiteral("EditExpenseScreen.pickReceipt")); });
    connect(receipt_, &ReceiptSection::removeRequested, state_, &EditExpenseState::removeReceipt);
    column->addWidget(receipt_);

    private_ = new PrivateExpenseSwitch(form);
    private_->setOn(state_->isPrivate());
    connect(private_, &PrivateExpenseSwitch::toggled, state_, &EditExpenseState::setPrivate);
    column->addWidget(private_);

    save_ = new SaveButton(QStringLiteral("Save changes"), form);
    connect(save_, &SaveButton::clicked, this, [this] { runInBackground(saveAndClose(), QStringLiteral("EditExpenseScreen.save")); });
    column->addWidget(save_);
    column->addStretch(1);
    scroll->setWidget(boundedColumn(form, PageWidth::Form));
    layout->addWidget(scroll, 1);

    connect(state_, &EditExpenseState::changed, this, &EditExpenseScreen::refresh);
    connect(state_, &EditExpenseState::banner, this, [](const QString& text) { BannerQueue::instance().show(text); });
    // Sets the date, receipt, rate and button states for the first time, as the state has not
    // emitted changed since the connection was made.
    refresh();
}

// Copies the state into the widgets and runs on every changed signal, so it must not alter the
// state itself. Title, total and notes are left out because they flow one way, from the field to
// the state.
void EditExpenseScreen::refresh()
{
    date_->setText(expenseDateText(state_->expenseDate()));
    if (rate_) {
        // Written just when the text differs: setText() moves the cursor to the end, which would
        // disturb typing in the middle of a rate, as each keystroke leads back here through
        // changed.
        if (rate_->input()->text() != state_->rateText())
            rate_->input()->setText(state_->rateText());
        rate_->setTag(state_->rateTag());
        rate_->setRunning(state_->isRateRunning());
    }
    receipt_->show(state_->pickedReceipt(), state_->storedReceiptShown());
    save_->setSaving(state_->isSaving());
    save_->setAllowed(state_->canSave());
    delete_->setVisible(!state_->isDeleting());
    deleting_->setVisible(state_->isDeleting());
}

QCoro::Task<> EditExpenseScreen::pickDate()
{
    QPointer<EditExpenseScreen> self(this);
    DatePickerOptions options;
    options.initial = state_->expenseDate().date();
    // Limits the choice to days from the start of 2000 to 1 January 2100.
    options.first = QDate(2000, 1, 1);
    options.last = QDate(2100, 1, 1);
    options.parent = this;
    const std::optional<QDate> chosen = co_await showAppDatePicker(options);
    // Both cases end quietly: the page closed while the picker was open, or no date was chosen.
    if (!self || !chosen)
        co_return;
    state_->setExpenseDate(*chosen);
}

QCoro::Task<> EditExpenseScreen::pickReceipt()
{
    QPointer<EditExpenseScreen> self(this);
    const std::optional<ReceiptChoice> choice = co_await askForReceipt(this);
    // An empty choice is ignored here, while one that carries an error goes on to takeReceipt(),
    // which shows it as a banner.
    if (self && choice)
        state_->takeReceipt(*choice);
}

QCoro::Task<> EditExpenseScreen::saveAndClose()
{
    QPointer<EditExpenseScreen> self(this);
    const bool saved = co_await state_->save();
    // The page closes with true after a successful save. After a refusal or a failure it stays
    // open so the user can correct the input or try again.
    if (self && saved)
        Navigator::instance().close(this, QVariant(true));
}

QCoro::Task<> EditExpenseScreen::deleteAndClose()
{
    QPointer<EditExpenseScreen> self(this);
    const bool deleted = co_await state_->deleteExpense();
    // Closes with the same true result as a save, so the result alone does not tell the two apart.
    if (self && deleted)
        Navigator::instance().close(this, QVariant(true));
}

} // namespace orvello
