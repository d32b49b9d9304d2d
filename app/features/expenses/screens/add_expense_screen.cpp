/*
 * Runs the add-expense form: a state object holds the values, the rate lookup, the receipt and the
 * save, and a widget shows them. The first show event starts the state, which loads the group's
 * members and defaults; the form is built once that load has finished. Edits go to the state,
 * whose change signal makes the widget copy the values back. The coroutines check after waiting
 * whether their object still exists, as the screen may close meanwhile. Saving validates, uploads
 * the receipt, then hands the expense, its splits and an activity entry to one write; success
 * closes the screen.
 */
#include "app/features/expenses/screens/add_expense_screen.h"

#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/group_activity.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/category_picker.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace orvello {

namespace {

// Used for group and live rates alike; amounts are formatted without it.
constexpr int kRateDecimals = 4;

// Decodes UTF-8 literals at run time; used for the help texts that contain a long dash.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// For removals that outlive the form that asked for them.
const ReceiptRepository& receiptStore()
{
    // A function static: the first call creates it and it lives until the program ends.
    static const ReceiptRepository repository;
    return repository;
}

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("edit_note"), QStringLiteral("Title & Amount"),
            QStringLiteral("Enter a description, the full amount, and the date of the expense. Attach a category to link "
                           "it to your budget tracker.")},
        {QStringLiteral("currency_exchange"), QStringLiteral("Currency"),
            QStringLiteral("If the expense was in a different currency, select it and enter the exchange rate. The "
                           "balance is calculated in the group's primary currency.")},
        {QStringLiteral("person"), QStringLiteral("Who Paid"),
            QStringLiteral("Select the group member who paid the bill. Their balance is adjusted to show they are owed "
                           "money.")},
        {QStringLiteral("call_split"), QStringLiteral("Split Mode"),
            text("Choose how to divide the bill — equally among everyone, equally except the payer, by custom "
                 "percentages, or by exact amounts per person. The preview updates instantly.")},
        {QStringLiteral("group"), QStringLiteral("Participants"),
            text("Tick each person who shares this expense. Unticked members are excluded from the split — useful for "
                 "one-off items not everyone benefited from.")},
        {QStringLiteral("receipt_long"), QStringLiteral("Receipt"),
            QStringLiteral("Tap the camera icon to photograph a receipt. The recognised total is offered as the amount, "
                           "and itemised line items can be assigned to individual participants.")},
        {QStringLiteral("calculate"), QStringLiteral("Rounding"),
            QStringLiteral("Choose who receives the rounding pence when the bill does not divide evenly. The default is "
                           "set on the group but can be changed per expense.")},
    };
}

// An exception_ptr cannot be read directly, so it is thrown again and caught by type. Anything not
// derived from std::exception gives the fixed text. The pointer must not be null, as rethrowing a
// null one is undefined.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Returns the member ids in stored order without blanks or repeats: "a", "", "b", "a" gives "a",
// "b". A missing field, or one that is not an array, gives an empty list.
QStringList membersOf(const docstore::Map& data)
{
    QStringList out;
    const auto it = data.find(QStringLiteral("members"));
    if (it == data.end() || !it->second.isArray())
        return out;
    for (const docstore::Value& v : it->second.toArray()) {
        const QString id = v.toString();
        if (!id.isEmpty() && !out.contains(id))
            out << id;
    }
    return out;
}

// The lookup's rate, or none once `timeout` has passed; a late answer is
// dropped.
QCoro::Task<std::optional<RateResult>> lookupWithin(AddExpenseScreenState::RateLookup lookup, QDateTime date,
    QString from, QString to, std::chrono::milliseconds timeout)
{
    // Copies of this handle share one result: the timer and the lookup both resolve it, and
    // whichever comes first decides.
    PendingResult<RateResult> pending;
    // Owned by this coroutine, so the timer goes with it as soon as an answer has been returned.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [pending]() mutable { pending.resolve(std::nullopt); });
    timer->start(timeout);
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame while captures would vanish with the temporary lambda. Running it
    // apart lets the wait below end at the timeout although the lookup is still busy.
    runInBackground(
        [](AddExpenseScreenState::RateLookup fn, QDateTime d, QString f, QString t,
            PendingResult<RateResult> out) -> QCoro::Task<> {
            std::optional<RateResult> rate;
            try {
                rate = co_await fn(d, f, t);
            } catch (const std::exception& e) {
                // A lookup that throws is logged and leaves the rate empty, so the caller sees the
                // same as after a timeout.
                log::logFailure(log::ledger(), u"AddExpenseScreenState.fetchRate", e);
            }
            out.resolve(rate);
        }(std::move(lookup), std::move(date), std::move(from), std::move(to), pending),
        QString());
    const std::optional<RateResult> rate = co_await pending.wait();
    co_return rate;
}

} // namespace

// Optional entries are taken over only when they are usable; otherwise the field keeps its
// default. An empty text counts as missing.
AddExpenseArgs AddExpenseArgs::fromParams(const QVariantMap& params)
{
    AddExpenseArgs args;
    args.groupId = params.value(QStringLiteral("groupId")).toString();
    args.type = GroupTypeX::fromFirestore(params.value(QStringLiteral("type")).toString());
    const QString name = params.value(QStringLiteral("groupName")).toString();
    if (!name.isEmpty())
        args.groupName = name;
    const QString title = params.value(QStringLiteral("initialTitle")).toString();
    if (!title.isEmpty())
        args.initialTitle = title;
    bool ok = false;
    const double amount = params.value(QStringLiteral("initialAmount")).toDouble(&ok);
    // A text such as "nan" or "inf" converts without an error, hence the extra check. The sign is
    // not looked at here: a zero or negative amount reaches the form and is refused by validate().
    if (ok && std::isfinite(amount))
        args.initialAmount = amount;
    args.currencies = params.value(QStringLiteral("currencies")).toStringList();
    const QVariantMap rates = params.value(QStringLiteral("exchangeRates")).toMap();
    for (auto it = rates.begin(); it != rates.end(); ++it) {
        bool rateOk = false;
        const double rate = it.value().toDouble(&rateOk);
        // One unusable rate is skipped without losing the others: USD 1.27 with EUR 0 keeps only
        // USD. fetchRate() writes these rates into the field without checking them again.
        if (rateOk && std::isfinite(rate) && rate > 0)
            args.exchangeRates[it.key()] = rate;
    }
    const QString base = params.value(QStringLiteral("baseCurrency")).toString();
    if (!base.isEmpty())
        args.baseCurrency = base;
    return args;
}

// ---- State ------------------------------------------------------------------

AddExpenseScreenState::AddExpenseScreenState(AddExpenseArgs args, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , split_(new ExpenseSplitEditorState({}, this))
    , lookup_(&ExchangeRateService::fetchRateForForm)
    , expenseDate_(Clock::now())
{
    // The list must hold at least one entry, because first() below needs it. When the base
    // currency is not among those offered, the first one is selected: base GBP with EUR and USD on
    // offer starts on EUR.
    if (args_.currencies.isEmpty())
        args_.currencies << args_.baseCurrency;
    selectedCurrency_ = args_.currencies.contains(args_.baseCurrency) ? args_.baseCurrency : args_.currencies.first();
    split_->setCurrencySymbol(currencySymbol());
    split_->setBaseCurrencySymbol(currencyFromCodeOrDefault(args_.baseCurrency).symbol);
    // Edits made in the split editor reach the widget through this state's own signal, so the
    // screen has a single one to follow.
    connect(split_, &ExpenseSplitEditorState::changed, this, &AddExpenseScreenState::changed);
}

AddExpenseScreenState::~AddExpenseScreenState()
{
    // A receipt stored by a save that then failed belongs to no expense. A
    // save still running decides for itself once it knows whether the
    // expense was written.
    if (!saved_ && !saving_ && !uploadedPath_.isEmpty())
        runInBackground(receiptStore().remove(uploadedPath_), QStringLiteral("AddExpenseScreenState.discardReceipt"));
}

// Takes effect with the next lookup; one already running keeps the function and the timeout it was
// started with.
void AddExpenseScreenState::setRateLookup(RateLookup lookup, std::chrono::milliseconds timeout)
{
    lookup_ = std::move(lookup);
    rateTimeout_ = timeout;
}

// Does its work once; later calls return at once. The rate lookup and the member load run side by
// side, and the title and amount handed over are set without waiting for either.
void AddExpenseScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    split_->setMode(SplitMode::equal);
    runInBackground(fetchRate(), QStringLiteral("AddExpenseScreenState.fetchRate"));
    if (args_.initialTitle)
        title_ = *args_.initialTitle;
    if (args_.initialAmount)
        setAmountText(expense_amounts::format(*args_.initialAmount, numberFormat_));
    runInBackground(loadMembers(), QStringLiteral("AddExpenseScreenState.loadGroupMembers"), log::ledger());
    emit changed();
}

// Collects everything in local variables and changes the state only after the last wait, so no
// half-loaded mixture is ever shown. The group id and type name are copied first, since this
// object may be gone when a wait ends.
QCoro::Task<> AddExpenseScreenState::loadMembers()
{
    QPointer<AddExpenseScreenState> self(this);
    const QString groupId = args_.groupId;
    const QString typeName = GroupTypeX::name(args_.type);

    const GroupRepository groups;
    const std::optional<docstore::DocumentSnapshot> group = co_await groups.getGroup(groupId);
    if (!self)
        co_return;
    // A group that is missing gives an empty map, which leads to no members and to the default
    // categories instead of a failure.
    const docstore::Map data = group && group->exists() ? group->data() : docstore::Map();
    const QStringList memberIds = membersOf(data);

    // Read together: none depends on another.
    const UserRepository users;
    // QCoro tasks begin running when they are called, so all four reads are under way before the
    // first of them is awaited.
    QCoro::Task<std::vector<User>> usersTask = users.getUsersByIds(memberIds);
    QCoro::Task<QMap<QString, QString>> splitDefaultsTask = users.getSplitDefaults();
    QCoro::Task<QMap<QString, QStringList>> categoryDefaultsTask = users.getCategoryDefaults();
    QCoro::Task<QString> numberFormatTask = users.getNumberFormat();
    // No member is touched between these four waits, so one check of `self` after the last is
    // enough.
    std::vector<User> loaded = co_await std::move(usersTask);
    const QMap<QString, QString> splitDefaults = co_await std::move(splitDefaultsTask);
    const QMap<QString, QStringList> categoryDefaults = co_await std::move(categoryDefaultsTask);
    const QString numberFormat = co_await std::move(numberFormatTask);
    if (!self)
        co_return;

    std::optional<QStringList> offered;
    QStringList excluded;
    std::map<QString, MemberRate> rates;
    try {
        offered = GroupRepository::categoriesFromData(data);
        excluded = GroupRepository::splitExcludedFromData(data);
        rates = GroupRepository::memberRatesFromData(data);
    } catch (const std::exception& e) {
        // A damaged field gives its default; the form still opens.
        log::logFailure(log::ledger(), u"AddExpenseScreenState.loadGroupMembers", e);
    }
    // The group's own categories come first, then the user's defaults for this group type, then
    // the built-in ones. The test asks whether a list is set, so one that is set but empty is
    // kept.
    if (!offered && categoryDefaults.contains(typeName))
        offered = categoryDefaults.value(typeName);
    if (!offered)
        offered = builtInCategoryDefaultsFor(typeName);

    QHash<QString, double> spent;
    bool anyCap = false;
    for (const auto& [uid, rate] : rates)
        anyCap = anyCap || rate.type == MemberRateType::budgetCap;
    // The sums need the splits of the whole group, so that read is made only when at least one
    // member has a budget cap.
    if (anyCap) {
        const FirestoreExpenseSplitRepository splits;
        std::vector<ExpenseSplit> all;
        try {
            all = co_await splits.getSplitsForGroup(groupId);
        } catch (const std::exception& e) {
            // After a failed read the list stays empty, every capped member counts as having spent
            // 0, and the form still opens.
            log::logFailure(log::ledger(), u"AddExpenseScreenState.loadSpentAmounts", e);
        }
        if (!self)
            co_return;
        for (const auto& [uid, rate] : rates) {
            if (rate.type != MemberRateType::budgetCap)
                continue;
            // Shares of 12.50 and 7.50 give 20. A capped member without splits gets an entry of 0;
            // members with another kind of rate get none.
            double sum = 0;
            for (const ExpenseSplit& split : all) {
                if (split.userId == uid)
                    sum += split.shareAmount;
            }
            spent.insert(uid, sum);
        }
    }

    // Set before the amount is written again further down, which formats with it.
    numberFormat_ = numberFormat;
    split_->setNumberFormat(numberFormat);
    // A missing or unknown mode name leaves the equal split that start() has set.
    if (const std::optional<SplitMode> mode = splitModeFromName(splitDefaults.value(typeName)))
        split_->setMode(*mode);
    offeredCategories_ = offered;
    split_->setMemberRates(std::move(rates));
    split_->setSpentAmounts(std::move(spent));
    const QSet<QString> excludedSet(excluded.begin(), excluded.end());
    const QString me = signedInUserId();
    // The signed-in user pays by default when among the members, otherwise the first member
    // loaded. With no members the payer stays empty.
    QString payer;
    for (const User& user : loaded) {
        if (user.id == me)
            payer = me;
    }
    if (payer.isEmpty() && !loaded.empty())
        payer = loaded.front().id;
    // The list is moved away here, so the payer has to be worked out before this call.
    split_->setMembers(std::move(loaded), excludedSet);
    split_->setPayer(payer);
    // An amount handed over before the format was known is written again in
    // the user's own.
    if (args_.initialAmount && amountText_ == expense_amounts::format(*args_.initialAmount, QStringLiteral("ukUs")))
        setAmountText(expense_amounts::format(*args_.initialAmount, numberFormat_));
    // Must come before the signal: refresh() ignores changes until the state is loaded, and builds
    // the form on the first one after that.
    loaded_ = true;
    emit changed();
}

// Typing can only take an error away, and only once the title holds more than blanks. New errors
// come from validate(), so nobody is told off for a title not yet finished.
void AddExpenseScreenState::setTitle(QString text)
{
    title_ = std::move(text);
    if (!titleError_.isEmpty() && !title_.trimmed().isEmpty())
        titleError_.clear();
    emit changed();
}

// Sends no signal, because refresh() does not write the notes back into their field.
void AddExpenseScreenState::setNotes(QString text) { notes_ = std::move(text); }

void AddExpenseScreenState::setAmountText(QString text)
{
    // Copied here and moved below: this state keeps the text for the field, and the split editor
    // takes it as its total.
    amountText_ = text;
    amountError_.clear();
    split_->setTotalText(std::move(text));
    emit changed();
}

// The rate depends on the date, so another day starts a new lookup, while the time of day is kept.
// Picking the same day again does nothing and leaves a typed rate alone.
void AddExpenseScreenState::setExpenseDate(QDate date)
{
    if (!date.isValid() || date == expenseDate_.date())
        return;
    expenseDate_.setDate(date);
    emit changed();
    runInBackground(fetchRate(), QStringLiteral("AddExpenseScreenState.fetchRate"));
}

void AddExpenseScreenState::setCategoryId(QString id)
{
    categoryId_ = std::move(id);
    emit changed();
}

void AddExpenseScreenState::setPayer(QString id) { split_->setPayer(std::move(id)); }

void AddExpenseScreenState::setRoundingPolicy(RoundingPolicy policy) { split_->setRoundingPolicy(policy); }

void AddExpenseScreenState::setRecurrence(RecurrenceRule rule)
{
    recurrence_ = rule;
    emit changed();
}

void AddExpenseScreenState::setPrivate(bool on)
{
    private_ = on;
    emit changed();
}

QString AddExpenseScreenState::currencySymbol() const { return currencyFromCodeOrDefault(selectedCurrency_).symbol; }

// A code that is not on offer is ignored. The old rate belongs to another pair of currencies, so
// its text, marks and error are cleared before the new lookup starts; otherwise it would stand
// beside the new currency until an answer came.
void AddExpenseScreenState::chooseCurrency(QString code)
{
    if (!args_.currencies.contains(code))
        return;
    selectedCurrency_ = std::move(code);
    split_->setCurrencySymbol(currencySymbol());
    rateText_.clear();
    rateFromLive_ = false;
    rateFromGroup_ = false;
    rateError_.clear();
    emit rateTextRewritten();
    emit changed();
    runInBackground(fetchRate(), QStringLiteral("AddExpenseScreenState.fetchRate"));
}

// A typed rate is the user's own, so both origin marks are dropped and rateTag() returns nothing.
void AddExpenseScreenState::setRateText(QString text)
{
    rateText_ = std::move(text);
    rateFromLive_ = false;
    rateFromGroup_ = false;
    rateError_.clear();
    emit changed();
}

// The marks exclude each other: fetchRate() clears one whenever it sets the other, and typing
// clears both. The order of the tests therefore does not matter.
QString AddExpenseScreenState::rateTag() const
{
    if (rateFromLive_)
        return QStringLiteral("BoE");
    if (rateFromGroup_)
        return QStringLiteral("Group");
    return {};
}

void AddExpenseScreenState::setRunning(bool running)
{
    rateRunning_ = running;
    emit changed();
}

// Fills the rate field from the group's stored rates if they have the currency, otherwise from the
// lookup. `forceLiveRate` skips the stored ones, which is what the refresh button asks for. With
// equal currencies there is nothing to convert and it returns at once.
QCoro::Task<> AddExpenseScreenState::fetchRate(bool forceLiveRate)
{
    QPointer<AddExpenseScreenState> self(this);
    const QString from = selectedCurrency_;
    const QString to = args_.baseCurrency;
    if (from == to)
        co_return;
    if (!forceLiveRate) {
        const auto it = args_.exchangeRates.find(from);
        if (it != args_.exchangeRates.end()) {
            // Counting up here as well makes a live lookup that is still running drop its answer,
            // which would otherwise replace the group's rate.
            ++lookupGeneration_;
            rateText_ = expense_amounts::format(it->second, numberFormat_, kRateDecimals);
            rateFromGroup_ = true;
            rateFromLive_ = false;
            rateRunning_ = false;
            emit rateTextRewritten();
            emit changed();
            co_return;
        }
    }
    // Only the newest lookup may write: a slow answer for an earlier
    // currency or date must not overwrite a later one.
    const int generation = ++lookupGeneration_;
    rateFromLive_ = false;
    rateFromGroup_ = false;
    setRunning(true);
    const std::optional<RateResult> rate = co_await lookupWithin(lookup_, expenseDate_, from, to, rateTimeout_);
    // `self` is tested first, because the counter cannot be read once the state is gone. A higher
    // count means a newer call owns the text and the running mark: with lookups 4 and 5 under way,
    // the answer to 4 is dropped.
    if (!self || generation != lookupGeneration_)
        co_return;
    if (rate) {
        rateText_ = expense_amounts::format(rate->rate, numberFormat_, kRateDecimals);
        rateFromLive_ = true;
    } else {
        // Without an answer in time the field is emptied. validate() accepts that, and the expense
        // is then stored without a rate.
        rateText_.clear();
        rateFromLive_ = false;
    }
    rateError_.clear();
    rateRunning_ = false;
    emit rateTextRewritten();
    emit changed();
}

void AddExpenseScreenState::takeReceipt(const ReceiptChoice& choice)
{
    // The running save has already taken its receipt.
    if (saving_)
        return;
    // A choice without a receipt carries either a message to show or nothing at all. In both cases
    // a receipt chosen earlier stays.
    if (!choice.receipt) {
        if (!choice.error.isEmpty())
            emit banner(choice.error);
        return;
    }
    receipt_ = choice.receipt;
    emit changed();
}

void AddExpenseScreenState::removeReceipt()
{
    // The object may be what the expense being written points at.
    if (saving_)
        return;
    receipt_.reset();
    // A file left by a save that failed after its upload is deleted together with the choice. Path
    // and file are cleared as a pair, so the next save uploads again even if the same image is
    // picked.
    if (!uploadedPath_.isEmpty()) {
        runInBackground(receiptStore().remove(uploadedPath_), QStringLiteral("AddExpenseScreenState.discardReceipt"));
        uploadedPath_.clear();
        uploaded_.reset();
    }
    emit changed();
}

// Checks all three fields before answering, so that every problem shows at once. Sends no signal
// itself; save() does so when the answer is false.
bool AddExpenseScreenState::validate()
{
    titleError_.clear();
    amountError_.clear();
    rateError_.clear();
    if (title_.trimmed().isEmpty())
        titleError_ = QStringLiteral("Please enter a title");
    const std::optional<double> amount = parseAmountInput(amountText_, numberFormat_);
    if (!amount || !std::isfinite(*amount) || *amount <= 0)
        amountError_ = QStringLiteral("Please enter an amount above 0");
    // An empty rate is allowed and means none. A hidden row is not checked, so text left in it
    // cannot block the save with an error nobody sees.
    if (showsRateRow() && !rateText_.trimmed().isEmpty()) {
        const std::optional<double> rate = parseAmountInput(rateText_, numberFormat_);
        if (!rate || !std::isfinite(*rate) || *rate <= 0)
            rateError_ = QStringLiteral("Please enter an exchange rate above 0, or leave it empty");
    }
    return titleError_.isEmpty() && amountError_.isEmpty() && rateError_.isEmpty();
}

// Returns true only when the expense has been written. The checks and the copying of values happen
// without a wait; after that come the upload and the write. A call during a running save or after
// a successful one returns false without a message, so a double click cannot store the expense
// twice.
QCoro::Task<bool> AddExpenseScreenState::save()
{
    if (saving_ || saved_)
        co_return false;
    QPointer<AddExpenseScreenState> self(this);
    if (!validate()) {
        emit changed();
        co_return false;
    }
    const SplitResult result = split_->currentSplitResult();
    if (!result.isValid) {
        emit banner(result.error.value_or(QStringLiteral("Invalid split")));
        co_return false;
    }

    // Can be dereferenced unchecked: validate() has just accepted the same text in the same
    // format, and nothing has waited in between.
    const double amount = *parseAmountInput(amountText_, numberFormat_);
    std::optional<double> rate;
    if (showsRateRow() && !rateText_.trimmed().isEmpty())
        rate = parseAmountInput(rateText_, numberFormat_);
    const QString notes = notes_.trimmed();
    // The id is left empty, as the write further down gets it as an argument of its own. The
    // receipt's path and type are filled in after the upload.
    Expense expense(QString(), args_.groupId, title_.trimmed(), amount, split_->payer(), expenseDate_,
        split_->roundingPolicy(), selectedCurrency_, rate, categoryId_, recurrence_,
        nextDate(recurrence_, expenseDate_), private_, std::nullopt, std::nullopt,
        notes.isEmpty() ? std::nullopt : std::optional<QString>(notes));

    const QString groupId = args_.groupId;
    try {
        // The id is made on the first try and kept after a failure, so a second try uploads and
        // writes under the same id instead of starting another expense.
        if (expenseId_.isEmpty())
            expenseId_ = FirestoreExpenseRepository::newExpenseId(groupId);
    } catch (const std::exception& e) {
        emit banner(QStringLiteral("Error saving: ") + QString::fromUtf8(e.what()));
        emit changed();
        co_return false;
    }
    const QString expenseId = expenseId_;

    // Each split refers to the expense by its id, so the id has to exist before this loop.
    std::vector<ExpenseSplit> splits;
    splits.reserve(result.shares.size());
    for (const auto& [member, share] : result.shares)
        splits.emplace_back(QString(), expenseId, member, share);
    const QString me = signedInUserId();
    // Gives a text such as "Dinner" · £24.50, with the title in quotes. The amount has two
    // decimals and a decimal point whatever the user's number format. The entry is private when
    // the expense is, and names the payer when the signed-in user's id is empty.
    GroupActivity activity(QString(), ActivityType::expenseAdded, me.isEmpty() ? split_->payer() : me,
        u'"' + expense.title + QStringLiteral("\" · ") + currencySymbol() + QString::number(amount, 'f', 2),
        Clock::now(), expenseId, std::nullopt, private_);

    // From here on the save works on these copies: the screen may be closed
    // while it waits, and the expense it started is still written.
    const std::optional<ReceiptFile> receipt = receipt_;
    // After a try that uploaded the receipt but failed to write the expense, the same receipt is
    // not sent again; a different one, or one never uploaded, is.
    const bool needsUpload = receipt && receipt != uploaded_;
    QString receiptPath = needsUpload ? QString() : uploadedPath_;
    // Set before the first wait. It turns away a second save, holds off changes to the receipt,
    // and tells the destructor to leave the uploaded file to this coroutine.
    saving_ = true;
    emit changed();

    // The receipt goes first: an expense is stored only once its receipt
    // is, so a failed upload leaves nothing behind.
    if (needsUpload) {
        const ReceiptFile file = *receipt;
        std::exception_ptr failure;
        try {
            const ReceiptRepository receipts;
            receiptPath = co_await receipts.upload(file.bytes, file.contentType, expenseId, groupId);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            log::logFailure(log::ledger(), u"AddExpenseScreenState.uploadReceipt", failure);
            // Logging works without the state, but the flag and the signals need it, so they are
            // skipped once the form has closed.
            if (self) {
                saving_ = false;
                emit banner(QStringLiteral("Could not upload the receipt: ") + errorText(failure));
                emit changed();
            }
            co_return false;
        }
        if (self) {
            // Remembered before the expense is written: if that write fails, the next try can skip
            // the upload, and removeReceipt() or the destructor knows which file to delete.
            uploaded_ = file;
            uploadedPath_ = receiptPath;
        }
    }
    if (receipt) {
        expense.receiptStoragePath = receiptPath;
        expense.receiptContentType = receipt->contentType;
    }

    std::exception_ptr failure;
    try {
        const FirestoreExpenseRepository expenses;
        co_await expenses.addExpenseWithSplitsAndActivity(groupId, expenseId, expense, splits, activity);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        log::logFailure(log::ledger(), u"AddExpenseScreenState.saveExpense", failure);
    if (!self) {
        // Nobody is left to try again, and no expense points at the object.
        if (failure && !receiptPath.isEmpty())
            runInBackground(receiptStore().remove(receiptPath), QStringLiteral("AddExpenseScreenState.discardReceipt"));
        // With the state gone no member may be read and no signal sent, but the result still tells
        // whether the expense was written.
        co_return !failure;
    }
    saving_ = false;
    if (failure) {
        emit banner(QStringLiteral("Error saving: ") + errorText(failure));
        emit changed();
        co_return false;
    }
    // Set before the signals: the handler of saved() closes the screen, and the destructor must by
    // then know that the receipt belongs to a stored expense and has to stay.
    saved_ = true;
    emit changed();
    emit saved();
    co_return true;
}

// ---- View -------------------------------------------------------------------

namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::titleSmall);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelMedium);
    setTextTone(label, TextTone::muted);
    return label;
}

QLabel* errorLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::error);
    label->hide();
    return label;
}

// An empty text hides the line, and a hidden label takes no room in the column.
void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

// Puts up only the header and a spinner. The signals are connected here, before start() can run,
// so no change of the state is missed.
AddExpenseScreen::AddExpenseScreen(AddExpenseArgs args, QWidget* parent)
    : QWidget(parent)
    , state_(new AddExpenseScreenState(std::move(args), this))
{
    setObjectName(QStringLiteral("addExpenseScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = QStringLiteral("Add expense");
    options.subtitle = state_->args().groupName;
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    pages_ = new QStackedWidget(this);
    auto* loading = new QWidget(pages_);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(loading), 0, Qt::AlignCenter);
    pages_->addWidget(loading);
    layout->addWidget(pages_, 1);

    connect(state_, &AddExpenseScreenState::changed, this, &AddExpenseScreen::refresh);
    connect(state_, &AddExpenseScreenState::rateTextRewritten, this, [this] {
        // Compared first, because setText() moves the cursor to the end even when the text is the
        // same.
        if (rateRow_ && rateRow_->input()->text() != state_->rateText())
            rateRow_->input()->setText(state_->rateText());
    });
    connect(state_, &AddExpenseScreenState::banner, this, [](const QString& text) { BannerQueue::instance().show(text); });
    // Passes true as the screen's result; only a successful save gets here.
    connect(state_, &AddExpenseScreenState::saved, this, [this] { Navigator::instance().close(this, QVariant(true)); });
}

void AddExpenseScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startNow();
}

void AddExpenseScreen::startNow()
{
    // A widget gets a show event each time it is shown again, so the flag lets only the first one
    // start the loading.
    if (started_)
        return;
    started_ = true;
    state_->start();
}

// Called once, by refresh(), after the state has loaded. The members, the offered categories and
// the currencies are read here and not again, so they must be complete by now. Values that can
// change later are set by refresh() right afterwards.
void AddExpenseScreen::buildForm()
{
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);

    column->addWidget(fieldLabel(QStringLiteral("Expense title"), form_));
    title_ = new QLineEdit(state_->title(), form_);
    title_->setObjectName(QStringLiteral("titleInput"));
    title_->setPlaceholderText(QStringLiteral("Expense title"));
    column->addWidget(title_);
    titleError_ = errorLine(form_);
    column->addWidget(titleError_);
    // textEdited reports typing but not setText(), so values written by refresh() do not come back
    // as edits. For the rate field this matters most: setRateText() would wipe the mark of a rate
    // just looked up.
    connect(title_, &QLineEdit::textEdited, state_, &AddExpenseScreenState::setTitle);

    column->addWidget(fieldLabel(QStringLiteral("Date"), form_));
    date_ = new QPushButton(icon(QStringLiteral("calendar_today")), QString(), form_);
    date_->setObjectName(QStringLiteral("dateButton"));
    setButtonVariant(date_, ButtonVariant::outlined);
    column->addWidget(date_, 0, Qt::AlignLeft);
    connect(date_, &QPushButton::clicked, this, [this] { runInBackground(pickDate(), QStringLiteral("AddExpenseScreen.pickDate")); });

    category_ = new CategoryPicker(state_->categoryId(), state_->offeredCategoryIds(), form_);
    column->addWidget(category_);
    // The chosen id is set on the picker here, as refresh() does not touch the category.
    connect(category_, &CategoryPicker::categoryChanged, this, [this](const QString& id) {
        state_->setCategoryId(id);
        category_->setSelectedId(id);
    });

    column->addWidget(fieldLabel(QStringLiteral("Notes (optional)"), form_));
    notes_ = new QTextEdit(form_);
    notes_->setObjectName(QStringLiteral("notesInput"));
    notes_->setAcceptRichText(false);
    // Three lines of text plus 16 pixels: a line spacing of 18 gives a height of 70.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(notes_);
    // QTextEdit has no signal for typing alone. That does no harm here, since no other code writes
    // into this field.
    connect(notes_, &QTextEdit::textChanged, this, [this] { state_->setNotes(notes_->toPlainText()); });

    currency_ = new CurrencySelector(state_->args().currencies, state_->selectedCurrency(), form_);
    column->addWidget(currency_);
    connect(currency_, &CurrencySelector::currencyChosen, state_, &AddExpenseScreenState::chooseCurrency);

    rateRow_ = new ExchangeRateRow(QStringLiteral("Fetch live BoE rate"), form_);
    rateRow_->input()->setText(state_->rateText());
    column->addWidget(rateRow_);
    rateError_ = errorLine(form_);
    column->addWidget(rateError_);
    connect(rateRow_->input(), &QLineEdit::textEdited, state_, &AddExpenseScreenState::setRateText);
    // Asks for a live rate even when the group has a stored one, which would otherwise win every
    // time.
    connect(rateRow_, &ExchangeRateRow::refreshRequested, this, [this] {
        runInBackground(state_->fetchRate(true), QStringLiteral("AddExpenseScreenState.fetchRate"));
    });

    // Left empty, because refresh() writes the text with the symbol of the selected currency, as
    // in "Amount (€)".
    amountLabel_ = fieldLabel(QString(), form_);
    column->addWidget(amountLabel_);
    amount_ = new QLineEdit(state_->amountText(), form_);
    amount_->setObjectName(QStringLiteral("amountInput"));
    // Only a hint for on-screen keyboards. It does not limit what can be typed or pasted, so the
    // state still has to parse and check the text.
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(amount_);
    amountError_ = errorLine(form_);
    column->addWidget(amountError_);
    connect(amount_, &QLineEdit::textEdited, state_, &AddExpenseScreenState::setAmountText);

    column->addWidget(heading(QStringLiteral("Paid by"), form_));
    payer_ = new QComboBox(form_);
    payer_->setObjectName(QStringLiteral("payerBox"));
    for (const User& member : state_->members()) {
        // Members without a display name appear under their e-mail address. The id travels as item
        // data, so two members with the same name stay distinct.
        const QString label = member.displayName && !member.displayName->isEmpty() ? *member.displayName : member.email;
        payer_->addItem(label, member.id);
    }
    column->addWidget(payer_);
    // activated is sent for the user's choice only, not for setCurrentIndex(), so refresh() can
    // set the row without calling back into the state. The other two boxes rely on this as well.
    connect(payer_, &QComboBox::activated, this, [this](int index) { state_->setPayer(payer_->itemData(index).toString()); });

    splitEditor_ = new ExpenseSplitEditor(state_->split(), form_);
    column->addWidget(splitEditor_);

    column->addWidget(heading(QStringLiteral("Rounding"), form_));
    rounding_ = new QComboBox(form_);
    rounding_->setObjectName(QStringLiteral("roundingBox"));
    // The rule's value is kept as item data, so the rows can be reordered or reworded without
    // changing what is stored in the state.
    rounding_->addItem(QStringLiteral("Payer absorbs rounding"), int(RoundingPolicy::payer));
    rounding_->addItem(QStringLiteral("First participant"), int(RoundingPolicy::firstUser));
    column->addWidget(rounding_);
    connect(rounding_, &QComboBox::activated, this, [this](int index) {
        state_->setRoundingPolicy(static_cast<RoundingPolicy>(rounding_->itemData(index).toInt()));
    });

    column->addWidget(heading(QStringLiteral("Repeats"), form_));
    recurrence_ = new QComboBox(form_);
    recurrence_->setObjectName(QStringLiteral("recurrenceBox"));
    recurrence_->addItem(QStringLiteral("Does not repeat"), int(RecurrenceRule::none));
    recurrence_->addItem(QStringLiteral("Weekly"), int(RecurrenceRule::weekly));
    recurrence_->addItem(QStringLiteral("Monthly"), int(RecurrenceRule::monthly));
    recurrence_->addItem(QStringLiteral("Yearly"), int(RecurrenceRule::yearly));
    column->addWidget(recurrence_);
    connect(recurrence_, &QComboBox::activated, this, [this](int index) {
        state_->setRecurrence(static_cast<RecurrenceRule>(recurrence_->itemData(index).toInt()));
    });

    column->addWidget(heading(QStringLiteral("Receipt"), form_));
    receipt_ = new ReceiptSection(form_);
    column->addWidget(receipt_);
    connect(receipt_, &ReceiptSection::pickRequested, this, [this] { runInBackground(pickReceipt(), QStringLiteral("AddExpenseScreen.pickReceipt")); });
    connect(receipt_, &ReceiptSection::removeRequested, state_, &AddExpenseScreenState::removeReceipt);

    private_ = new PrivateExpenseSwitch(form_);
    column->addWidget(private_);
    connect(private_, &PrivateExpenseSwitch::toggled, state_, &AddExpenseScreenState::setPrivate);

    save_ = new SaveButton(QStringLiteral("Save"), form_);
    column->addWidget(save_);
    connect(save_, &SaveButton::clicked, this, [this] { runInBackground(saveAndClose(), QStringLiteral("AddExpenseScreen.save")); });
    column->addStretch(1);

    scroll->setWidget(boundedColumn(form_, PageWidth::Form));
    pages_->addWidget(scroll);
    pages_->setCurrentWidget(scroll);
}

// Copies the state into the widgets after each change signal. Changes before the load has finished
// are ignored; the first one after it builds the form. This runs on every keystroke, so it has to
// stay cheap and must not disturb the field being typed in.
void AddExpenseScreen::refresh()
{
    if (!state_->isLoaded())
        return;
    if (!form_)
        buildForm();
    // Equal while the user types here, so the cursor stays put; the text is replaced only when the
    // title was set from elsewhere.
    if (title_->text() != state_->title())
        title_->setText(state_->title());
    showError(titleError_, state_->titleError());
    date_->setText(expenseDateText(state_->expenseDate()));
    currency_->setSelected(state_->selectedCurrency());
    rateRow_->setVisible(state_->showsRateRow());
    rateRow_->setCodes(state_->selectedCurrency(), state_->args().baseCurrency);
    rateRow_->setTag(state_->rateTag());
    rateRow_->setRunning(state_->isRateLookupRunning());
    if (rateRow_->input()->text() != state_->rateText())
        rateRow_->input()->setText(state_->rateText());
    showError(rateError_, state_->rateError());
    amountLabel_->setText(QStringLiteral("Amount (") + state_->currencySymbol() + u')');
    if (amount_->text() != state_->amountText())
        amount_->setText(state_->amountText());
    showError(amountError_, state_->amountError());
    // findData() gives -1 for a payer who is not in the list, which leaves the box without a
    // selection.
    payer_->setCurrentIndex(payer_->findData(state_->payer()));
    rounding_->setCurrentIndex(rounding_->findData(int(state_->roundingPolicy())));
    recurrence_->setCurrentIndex(recurrence_->findData(int(state_->recurrence())));
    // Decoding the preview on every keystroke would make typing lag.
    if (state_->receipt() != shownReceipt_) {
        shownReceipt_ = state_->receipt();
        receipt_->show(shownReceipt_, std::nullopt);
    }
    private_->setOn(state_->isPrivate());
    // Leaving or changing the receipt waits for the save to end.
    receipt_->setEnabled(!state_->isSaving());
    header_->backButton()->setEnabled(!state_->isSaving());
    save_->setSaving(state_->isSaving());
    // The button stays allowed during a save, whatever canSave() answers then.
    save_->setAllowed(state_->canSave() || state_->isSaving());
}

QCoro::Task<> AddExpenseScreen::pickDate()
{
    QPointer<AddExpenseScreen> self(this);
    DatePickerOptions options;
    options.initial = state_->expenseDate().date();
    options.first = QDate(2000, 1, 1);
    // Today is the last day on offer, so an expense cannot be dated ahead from this picker.
    options.last = Clock::now().date();
    options.parent = this;
    const std::optional<QDate> chosen = co_await showAppDatePicker(options);
    // Either the form was closed while the picker was open or no date was chosen; the date stays
    // as it was.
    if (!self || !chosen)
        co_return;
    state_->setExpenseDate(*chosen);
}

QCoro::Task<> AddExpenseScreen::pickReceipt()
{
    QPointer<AddExpenseScreen> self(this);
    const std::optional<ReceiptChoice> choice = co_await askForReceipt(this);
    // No answer changes nothing. An answer that holds only an error still goes to the state, which
    // shows its message.
    if (self && choice)
        state_->takeReceipt(*choice);
}

QCoro::Task<> AddExpenseScreen::saveAndClose()
{
    QPointer<AddExpenseScreen> self(this);
    // The result is not needed here: the state reports failures itself, and a success closes the
    // screen through saved(). The screen may therefore be gone when this wait ends, so anything
    // added below has to come after the check of `self`.
    const bool saved = co_await state_->save();
    static_cast<void>(saved);
    if (!self)
        co_return;
}

} // namespace orvello
