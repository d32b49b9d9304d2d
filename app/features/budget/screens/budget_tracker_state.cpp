#include "app/features/budget/screens/budget_tracker_state.h"

#include "app/features/budget/screens/budget_formats.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/expense.h"
#include "app/shared/services/category_service.h"
#include "app/shared/services/exchange_rate_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"

#include <QHash>
#include <QSet>
#include <QPointer>

#include <cmath>
#include <deque>
#include <map>
#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Previous months a load keeps figures of: the history series, the
// averages' window and last month's rollover all come from these.
constexpr int kBudgetTrackerPreviousMonths = 6;

struct BudgetTrackerGroup {
    QString id;
    QString currency;
};

// What one load looks up more than once: the parent of each category id
// (the category table is searched row by row) and the rate of each currency
// on each day, asked of the rate service once.
struct BudgetTrackerLookups {
    QString userCurrency;
    QHash<QString, QString> parents;
    std::map<std::pair<QString, QString>, std::optional<double>> rates;
    bool unconverted = false;

    const QString& parentOf(const QString& categoryId)
    {
        auto found = parents.constFind(categoryId);
        if (found == parents.constEnd())
            found = parents.insert(categoryId, CategoryService::parentIdFor(categoryId));
        return *found;
    }

    // The amount in the user's currency when no rate need be asked: its own
    // currency, or the rate recorded against its group's currency when that
    // is the user's.
    std::optional<double> direct(const Expense& expense, const QString& groupCurrency) const
    {
        if (expense.currencyCode == userCurrency)
            return expense.totalAmount;
        const std::optional<double> recorded = expense.exchangeRate;
        if (groupCurrency == userCurrency && recorded && std::isfinite(*recorded) && *recorded > 0)
            return expense.totalAmount * *recorded;
        return std::nullopt;
    }

    double applied(double amount, const std::optional<double>& rate)
    {
        if (rate)
            return amount * *rate;
        // Better counted in the wrong unit than not at all; the screen says so.
        unconverted = true;
        return amount;
    }
};

QCoro::Task<std::optional<double>> budgetTrackerRate(BudgetTrackerLookups* lookups, QString from, QDateTime date)
{
    const std::pair<QString, QString> key(from, ExchangeRateService::dateKey(date.toLocalTime()));
    const auto known = lookups->rates.find(key);
    if (known != lookups->rates.end()) {
        const std::optional<double> rate = known->second;
        co_return rate;
    }
    const QString to = lookups->userCurrency;
    const std::optional<RateResult> answer = co_await ExchangeRateService::getRateForDate(date, from, to);
    std::optional<double> rate;
    if (answer && std::isfinite(answer->rate) && answer->rate > 0)
        rate = answer->rate;
    lookups->rates[key] = rate;
    co_return rate;
}

// The groups of the first answer of the user's group stream; the listener
// ends with it. A failing stream (nobody signed in among its causes) fails
// the load.
QCoro::Task<std::vector<BudgetTrackerGroup>> budgetTrackerGroups()
{
    const GroupRepository groups;
    PendingResult<docstore::QuerySnapshot> first;
    const auto failure = std::make_shared<std::optional<docstore::StoreError>>();
    docstore::ListenerRegistration listener = groups.streamMyGroups(
        [first](const docstore::QuerySnapshot& snapshot) mutable { first.resolve(snapshot); },
        [first, failure](const docstore::StoreError& error) mutable {
            *failure = error;
            first.resolve(std::nullopt);
        });
    const std::optional<docstore::QuerySnapshot> snapshot = co_await first.wait();
    listener.remove();
    if (!snapshot) {
        if (*failure)
            throw **failure;
        throw docstore::StoreError::unavailable(u"the groups could not be read"_s);
    }
    std::vector<BudgetTrackerGroup> found;
    for (const docstore::DocumentSnapshot& doc : snapshot->docs()) {
        const QString currency = GroupRepository::currenciesFromData(doc.data()).value(0);
        BudgetTrackerGroup group;
        group.id = doc.id();
        group.currency = currency.isEmpty() ? u"GBP"_s : currency;
        found.push_back(std::move(group));
    }
    co_return found;
}

// The months of a stored spending cache. A cache kept in another currency
// (or in one it does not name), or whose months are not a map, is no cache:
// its amounts cannot be added to this load's. A month that is not a map of
// numbers is left out, so the load recomputes and rewrites it like a month
// the cache lacks; a broken cache must not keep every plain load failing.
QMap<QString, BudgetAmounts> budgetTrackerCachedMonths(const std::optional<docstore::Map>& cache, const QString& currency)
{
    QMap<QString, BudgetAmounts> months;
    if (!cache)
        return months;
    const auto storedCurrency = cache->find(u"currency"_s);
    if (storedCurrency == cache->end() || !storedCurrency->second.isString()
        || storedCurrency->second.toString() != currency)
        return months;
    const auto stored = cache->find(u"months"_s);
    if (stored == cache->end() || stored->second.isNull())
        return months;
    if (!stored->second.isMap()) {
        qCWarning(log::ui()).noquote() << u"BudgetTrackerState.load: spendingCache.months is not a map; recomputing"_s;
        return months;
    }
    QStringList unreadable;
    for (const auto& [key, month] : stored->second.toMap()) {
        if (month.isNull())
            continue;
        if (!month.isMap()) {
            unreadable.append(key);
            continue;
        }
        BudgetAmounts amounts;
        bool readable = true;
        for (const auto& [category, amount] : month.toMap()) {
            if (!amount.isNumber() || !std::isfinite(amount.toDouble())) {
                readable = false;
                break;
            }
            amounts.insert(category, amount.toDouble());
        }
        if (readable)
            months.insert(key, amounts);
        else
            unreadable.append(key);
    }
    if (!unreadable.isEmpty())
        qCWarning(log::ui()).noquote() << u"BudgetTrackerState.load: spendingCache months not a map of numbers, recomputing:"_s
                                       << unreadable.join(u", "_s);
    return months;
}

docstore::Map budgetTrackerAmountsMap(const BudgetAmounts& amounts)
{
    docstore::Map map;
    for (auto it = amounts.constBegin(); it != amounts.constEnd(); ++it)
        map[it.key()] = it.value();
    return map;
}

docstore::Map budgetTrackerCacheDocument(const QMap<QString, BudgetAmounts>& months, const QString& currency)
{
    docstore::Map stored;
    for (auto it = months.constBegin(); it != months.constEnd(); ++it)
        stored[it.key()] = budgetTrackerAmountsMap(it.value());
    docstore::Map cache;
    cache[u"months"_s] = std::move(stored);
    cache[u"currency"_s] = currency;
    return cache;
}

// The writes a load starts without waiting own their values: the state may
// be gone before they finish. They are of the user the load read for, and
// the repository writes to whoever is signed in, so after a change of
// account they are dropped.
bool budgetTrackerStillSignedIn(const QString& uid, QStringView where)
{
    if (signedInUserId() == uid)
        return true;
    qCInfo(log::ui()).noquote() << where.toString() + u": the account changed during the load; not written"_s;
    return false;
}

QCoro::Task<> budgetTrackerSaveCache(QString uid, docstore::Map cache)
{
    if (!budgetTrackerStillSignedIn(uid, u"BudgetTrackerState.saveSpendingCache"))
        co_return;
    const UserRepository users;
    co_await users.saveSpendingCache(std::move(cache));
}

QCoro::Task<> budgetTrackerSaveHistoryMonth(QString uid, QString monthKey, docstore::Map fields)
{
    if (!budgetTrackerStillSignedIn(uid, u"BudgetTrackerState.saveBudgetHistoryMonth"))
        co_return;
    const UserRepository users;
    co_await users.saveBudgetHistoryMonth(std::move(monthKey), std::move(fields));
}

QCoro::Task<> budgetTrackerSavePlan(std::optional<QString> householdId, BudgetAmounts limits, BudgetAmounts planned)
{
    if (householdId) {
        const HouseholdRepository households;
        co_await households.saveBudgetPlan(*householdId, std::move(limits), std::move(planned));
    } else {
        const UserRepository users;
        co_await users.saveBudgetLimits(std::move(limits), std::move(planned));
    }
}

template <typename T>
bool budgetTrackerHoldsOver(const std::optional<T>& value, const std::optional<quint64>& storedBeforeLoad, quint64 generation)
{
    return value && (!storedBeforeLoad || generation <= *storedBeforeLoad);
}

int budgetTrackerMonthIndex(const QDate& date) { return date.year() * 12 + date.month() - 1; }

// Offers one recurring expense to this month's list: one entry per title,
// category and recurrence, the one due latest winning.
void budgetTrackerOfferRecurring(std::vector<BudgetRecurringPayment>& payments, QHash<QString, std::size_t>& byKey,
    const Expense& expense, double amount)
{
    BudgetRecurringPayment offered;
    offered.amount = amount;
    offered.categoryId = expense.category;
    offered.nextDue = expense.nextDueDate;
    offered.recurrence = expense.recurrence;
    offered.title = expense.title;
    const QString key = expense.title + u'_' + expense.category + u'_' + recurrenceRuleName(expense.recurrence);
    const auto known = byKey.constFind(key);
    if (known == byKey.constEnd()) {
        byKey.insert(key, payments.size());
        payments.push_back(std::move(offered));
        return;
    }
    BudgetRecurringPayment& existing = payments[*known];
    if (offered.nextDue && (!existing.nextDue || *existing.nextDue < *offered.nextDue))
        existing = std::move(offered);
}

// One whole load. It reads and writes through the repositories only, never
// through the state, so that it may run on after the screen has closed;
// a failure that stops it is thrown.
QCoro::Task<BudgetFigures> budgetTrackerLoadFigures(bool forceRefresh)
{
    BudgetFigures figures;
    const QString uid = requireSignedInUser(u"BudgetTrackerState.load");
    const UserRepository users;

    const QString currencyCode = co_await users.getDefaultCurrency();
    const Currency currency = currencyFromCodeOrDefault(currencyCode);
    figures.currencyCode = currency.code;
    figures.currencySymbol = currency.symbol;
    figures.numberFormat = co_await users.getNumberFormat();
    const UserRepository::BudgetSettings settings = co_await users.getBudgetSettings();
    figures.alertThreshold = settings.alertThreshold;
    figures.rolloverEnabled = settings.rolloverEnabled;
    const std::optional<QString> householdId = co_await users.getHouseholdId();
    figures.householdId = householdId;

    if (householdId) {
        const HouseholdRepository households;
        const QString id = *householdId;
        const std::optional<HouseholdRepository::BudgetPlan> plan = co_await households.getBudgetPlan(id);
        if (plan) {
            figures.limits = plan->limits;
            figures.planned = plan->planned;
        }
    } else {
        const UserRepository::BudgetLimits stored = co_await users.getBudgetLimits();
        figures.limits = stored.limits;
        figures.planned = stored.planned;
    }

    const std::vector<BudgetTrackerGroup> groups = co_await budgetTrackerGroups();

    const QDateTime now = Clock::now().toLocalTime();
    const QDate today = now.date();
    const QDate monthStartDate(today.year(), today.month(), 1);
    const QDateTime monthStart(monthStartDate, QTime(0, 0));
    const QDateTime nextMonthStart(monthStartDate.addMonths(1), QTime(0, 0));
    figures.monthStart = monthStartDate;
    figures.dayOfMonth = today.day();
    figures.daysInMonth = today.daysInMonth();

    std::vector<QDate> previous; // newest first
    for (int back = 1; back <= kBudgetTrackerPreviousMonths; ++back)
        previous.push_back(monthStartDate.addMonths(-back));

    // A forced refresh recomputes every month, so it does not read the cache.
    QMap<QString, BudgetAmounts> cache;
    if (!forceRefresh) {
        const std::optional<docstore::Map> stored = co_await users.getSpendingCache();
        cache = budgetTrackerCachedMonths(stored, figures.currencyCode);
    }

    std::vector<QDate> toCompute;
    for (const QDate& month : previous)
        if (!cache.contains(budgetMonthKey(month)))
            toCompute.push_back(month);

    BudgetTrackerLookups lookups;
    lookups.userCurrency = figures.currencyCode;
    const FirestoreExpenseRepository expenses;

    if (!toCompute.empty()) {
        // Months are computed oldest to newest in one query per group.
        QHash<int, BudgetAmounts> computed;
        // Months holding an amount counted in its own currency: wrong
        // totals, not to be kept as if closed, so the next load tries again.
        QSet<QString> unconvertedMonths;
        for (const QDate& month : toCompute)
            computed.insert(budgetTrackerMonthIndex(month), BudgetAmounts());
        const QDateTime rangeStart(toCompute.back(), QTime(0, 0));
        for (const BudgetTrackerGroup& group : groups) {
            const QString groupId = group.id;
            const std::optional<QDateTime> from = rangeStart;
            const std::optional<QDateTime> to = monthStart;
            const std::vector<Expense> found = co_await expenses.getExpenses(groupId, from, to);
            for (const Expense& expense : found) {
                if (expense.paidBy != uid)
                    continue;
                const QDate day = expense.expenseDate.toLocalTime().date();
                const auto month = computed.find(budgetTrackerMonthIndex(day));
                if (month == computed.end())
                    continue;
                std::optional<double> amount = lookups.direct(expense, group.currency);
                if (!amount) {
                    const std::optional<double> rate
                        = co_await budgetTrackerRate(&lookups, expense.currencyCode, expense.expenseDate);
                    if (!rate)
                        unconvertedMonths.insert(budgetMonthKey(day));
                    amount = lookups.applied(expense.totalAmount, rate);
                }
                (*month)[lookups.parentOf(expense.category)] += *amount;
            }
        }
        for (const QDate& month : toCompute)
            cache.insert(budgetMonthKey(month), computed.value(budgetTrackerMonthIndex(month)));
        // After a forced refresh the cache started empty and now holds
        // exactly the six previous months (less those left unconverted).
        QMap<QString, BudgetAmounts> toCache = cache;
        for (const QString& key : std::as_const(unconvertedMonths))
            toCache.remove(key);
        runInBackground(budgetTrackerSaveCache(uid, budgetTrackerCacheDocument(toCache, figures.currencyCode)),
            u"BudgetTrackerState.saveSpendingCache"_s);
        for (const QDate& month : toCompute) {
            const QString key = budgetMonthKey(month);
            docstore::Map fields = budget::historyDocumentFields(key, cache.value(key), figures.limits);
            runInBackground(budgetTrackerSaveHistoryMonth(uid, key, std::move(fields)),
                u"BudgetTrackerState.saveBudgetHistoryMonth"_s);
        }
    }

    std::vector<BudgetAmounts> previousSpending; // newest first
    for (const QDate& month : previous)
        previousSpending.push_back(cache.value(budgetMonthKey(month)));

    QHash<QString, std::size_t> recurringByKey;
    for (const BudgetTrackerGroup& group : groups) {
        const QString groupId = group.id;
        const std::optional<QDateTime> from = monthStart;
        const std::optional<QDateTime> to = nextMonthStart;
        const std::vector<Expense> found = co_await expenses.getExpenses(groupId, from, to);
        for (const Expense& expense : found) {
            if (expense.paidBy != uid)
                continue;
            std::optional<double> amount = lookups.direct(expense, group.currency);
            if (!amount) {
                const std::optional<double> rate = co_await budgetTrackerRate(&lookups, expense.currencyCode, expense.expenseDate);
                amount = lookups.applied(expense.totalAmount, rate);
            }
            const QString parent = lookups.parentOf(expense.category);
            figures.spent[parent] += *amount;
            if (expense.recurrence == RecurrenceRule::none)
                continue;
            if (expense.nextDueDate && *expense.nextDueDate >= now && *expense.nextDueDate < nextMonthStart)
                figures.upcoming[parent] += *amount;
            budgetTrackerOfferRecurring(figures.recurringPayments, recurringByKey, expense, *amount);
        }
    }
    budget::sortRecurringPayments(figures.recurringPayments);

    for (auto month = previous.rbegin(); month != previous.rend(); ++month)
        figures.historySeries.push_back(BudgetMonth {*month, cache.value(budgetMonthKey(*month))});
    figures.threeMonthAverage = budget::threeMonthAverage(previousSpending);
    if (figures.rolloverEnabled)
        figures.rollover = budget::rolloverFrom(figures.limits, previousSpending.front());
    figures.projection = budget::projectionOf(figures.spent, figures.dayOfMonth, figures.daysInMonth);
    figures.forecast = budget::computeForecast(figures.spent, figures.upcoming, figures.planned);
    figures.someAmountsUnconverted = lookups.unconverted;
    co_return figures;
}

} // namespace

struct BudgetTrackerState::PlanQueue {
    struct Plan {
        std::optional<QString> householdId;
        BudgetAmounts limits;
        BudgetAmounts planned;
    };
    std::deque<Plan> pending;
    bool writing = false;
};

BudgetTrackerState::BudgetTrackerState(QObject* parent)
    : QObject(parent)
    , planQueue_(std::make_shared<PlanQueue>())
{
}

BudgetTrackerState::~BudgetTrackerState() = default;

void BudgetTrackerState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(load(), u"BudgetTrackerState.load"_s);
}

QCoro::Task<> BudgetTrackerState::load(bool forceRefresh)
{
    const QPointer<BudgetTrackerState> self(this);
    const quint64 generation = ++loadGeneration_;
    loading_ = true;
    loadFailed_ = false;
    emit changed();
    std::optional<BudgetFigures> loaded;
    try {
        loaded = co_await budgetTrackerLoadFigures(forceRefresh);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"BudgetTrackerState.load", e);
    }
    // A newer load is running or has published: this one's figures are
    // older than what the screen has or will have.
    if (!self || generation != loadGeneration_)
        co_return;
    loading_ = false;
    if (loaded) {
        figures_ = std::move(*loaded);
        applyLocalSettings(generation);
    } else
        loadFailed_ = true;
    emit changed();
}

void BudgetTrackerState::saveCategory(const QString& categoryId, std::optional<double> limit, std::optional<double> planned)
{
    if (limit && *limit > 0)
        figures_.limits.insert(categoryId, *limit);
    else
        figures_.limits.remove(categoryId);
    if (planned && *planned > 0)
        figures_.planned.insert(categoryId, *planned);
    else
        figures_.planned.remove(categoryId);
    figures_.forecast = budget::computeForecast(figures_.spent, figures_.upcoming, figures_.planned);
    emit changed();
    persistBudget();
}

void BudgetTrackerState::clearCategory(const QString& categoryId)
{
    figures_.limits.remove(categoryId);
    figures_.planned.remove(categoryId);
    figures_.forecast = budget::computeForecast(figures_.spent, figures_.upcoming, figures_.planned);
    emit changed();
    persistBudget();
}

bool BudgetTrackerState::hasStoredSetting(const QString& categoryId) const
{
    return figures_.limits.contains(categoryId) || figures_.planned.contains(categoryId);
}

void BudgetTrackerState::setAlertThreshold(double threshold)
{
    figures_.alertThreshold = threshold;
    emit changed();
    runInBackground(storeThreshold(threshold), u"BudgetTrackerState.saveBudgetSettings"_s);
}

QCoro::Task<> BudgetTrackerState::storeThreshold(double threshold)
{
    const QPointer<BudgetTrackerState> self(this);
    const quint64 edit = ++threshold_.edit;
    threshold_.value = threshold;
    threshold_.storedBeforeLoad.reset();
    std::exception_ptr failure;
    try {
        const UserRepository users;
        co_await users.saveBudgetSettings(threshold, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // Stored or not, a load started from now on reads what is in force.
    if (self && edit == threshold_.edit)
        threshold_.storedBeforeLoad = loadGeneration_;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> BudgetTrackerState::setRolloverEnabled(bool enabled)
{
    const QPointer<BudgetTrackerState> self(this);
    const quint64 edit = ++rolloverSetting_.edit;
    rolloverSetting_.value = enabled;
    rolloverSetting_.storedBeforeLoad.reset();
    figures_.rolloverEnabled = enabled;
    applyLocalSettings(loadGeneration_);
    emit changed();
    bool stored = true;
    try {
        const UserRepository users;
        co_await users.saveBudgetSettings(std::nullopt, enabled);
    } catch (const std::exception& e) {
        // Not stored: the switch stays as the person set it until a load
        // reads the stored value back.
        log::logFailure(log::ui(), u"BudgetTrackerState.setRolloverEnabled", e);
        stored = false;
    }
    if (!self)
        co_return;
    if (edit == rolloverSetting_.edit)
        rolloverSetting_.storedBeforeLoad = loadGeneration_;
    if (stored)
        co_await load();
}

void BudgetTrackerState::applyLocalSettings(quint64 generation)
{
    if (budgetTrackerHoldsOver(threshold_.value, threshold_.storedBeforeLoad, generation))
        figures_.alertThreshold = *threshold_.value;
    else
        threshold_.value.reset();
    if (!budgetTrackerHoldsOver(rolloverSetting_.value, rolloverSetting_.storedBeforeLoad, generation)) {
        rolloverSetting_.value.reset();
        return;
    }
    figures_.rolloverEnabled = *rolloverSetting_.value;
    // The figures may have been computed under the other setting; last
    // month is the newest of the history series.
    if (figures_.rolloverEnabled && !figures_.historySeries.empty())
        figures_.rollover = budget::rolloverFrom(figures_.limits, figures_.historySeries.back().spent);
    else
        figures_.rollover.clear();
}

QString BudgetTrackerState::monthTitle() const
{
    const QDate month = figures_.monthStart.isValid() ? figures_.monthStart : Clock::now().toLocalTime().date();
    return budgetMonthTitle(month);
}

void BudgetTrackerState::setFiguresForTesting(BudgetFigures figures)
{
    figures_ = std::move(figures);
    loading_ = false;
    loadFailed_ = false;
    emit changed();
}

const std::vector<double>& BudgetTrackerState::alertThresholdChoices()
{
    static const std::vector<double> choices {0.7, 0.75, 0.8, 0.85, 0.9};
    return choices;
}

std::vector<HelpSection> BudgetTrackerState::helpSections()
{
    return {
        {u"add_circle_outline"_s, u"Setting a Budget"_s,
            u"Select a month using the arrows, then tap + to add a budget for a spending category. Enter the monthly limit for that category."_s},
        {u"category"_s, u"Spending Categories"_s,
            u"Categories are shared with the Expense Claims feature. Add or customise them via App Settings → Expense Categories."_s},
        {u"bar_chart"_s, u"Tracking Progress"_s,
            u"Each category shows a colour-coded progress bar: green when under budget, amber when over 75%, and red when the limit is exceeded."_s},
        {u"show_chart"_s, u"Spending Trends"_s,
            u"Tap \"View Trends\" to see a chart of your spending per category over recent months, helping identify patterns."_s},
        {u"edit"_s, u"Editing a Budget"_s,
            u"Tap the edit icon on a budget card to update the monthly limit. Tap delete to remove that category's budget for the month."_s},
    };
}

// Each write stores the maps whole, and a household's save reads before it
// updates: two in flight at once could land the older maps last.
void BudgetTrackerState::persistBudget()
{
    planQueue_->pending.push_back(PlanQueue::Plan {figures_.householdId, figures_.limits, figures_.planned});
    if (planQueue_->writing)
        return;
    planQueue_->writing = true;
    runInBackground(writePlans(planQueue_), u"BudgetTrackerState.persistBudget"_s);
}

// Owns the queue rather than the state, so that edits made just before the
// screen closed are still stored.
QCoro::Task<> BudgetTrackerState::writePlans(std::shared_ptr<PlanQueue> queue)
{
    while (!queue->pending.empty()) {
        PlanQueue::Plan next = std::move(queue->pending.front());
        queue->pending.pop_front();
        try {
            co_await budgetTrackerSavePlan(std::move(next.householdId), std::move(next.limits), std::move(next.planned));
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"BudgetTrackerState.persistBudget", e);
        }
    }
    queue->writing = false;
}

} // namespace orvello
