// The tracker's load over a real local store: which payments count and in
// which month and currency, the cache and the closed months it writes, the
// household's shared limits, the loads that fail or overlap, and the edits.
#include "app/features/budget/screens/budget_tracker_state.h"

#include "app/shared/models/expense.h"
#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/exchange_rate_service.h"
#include "app/shared/utils/clock.h"
#include "platform/connectivity/connectivity.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace budget_tracker_state_test {

namespace {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::textList;
using testing_support::waitUntil;

// Mid-January: the six months before it run back into the year before.
const QDateTime kNow(QDate(2027, 1, 15), QTime(12, 0));

// The hour defaults to mid-morning; tests pass 0 or 23 to place a payment on the first or last
// hour of a month, where the month's boundaries decide which side it falls.
QDateTime on(int year, int month, int day, int hour = 10) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

// A machine without a network: rates come from the store's cached days only.
class OfflineConnectivity final : public platform::Connectivity {
public:
    QCoro::Task<QList<platform::ConnectionType>> checkConnectivity() override
    {
        co_return QList<platform::ConnectionType> {platform::ConnectionType::None};
    }
    QList<platform::ConnectionType> currentConnectionTypes() const override
    {
        return {platform::ConnectionType::None};
    }
};

// Builds amounts in the shape the store holds, category id to number, for limits, planned spend,
// cached months and rates. An empty list gives an empty map, which is how a month without spending
// is cached.
Map amountsMap(std::initializer_list<std::pair<const char*, double>> entries)
{
    Map out;
    for (const auto& [id, amount] : entries)
        out[s(id)] = amount;
    return out;
}

// The same pairs as amountsMap, but in the type the figures use, so a whole result can be compared
// at once. Comparing whole maps also catches a category that should not be there.
BudgetAmounts amounts(std::initializer_list<std::pair<const char*, double>> entries)
{
    BudgetAmounts out;
    for (const auto& [id, amount] : entries)
        out.insert(s(id), amount);
    return out;
}

// Turns a month of the series into the text key, such as 2026-12, that also names the cached month
// and the closed month's document.
QString keyOfMonth(const BudgetMonth& m) { return budgetMonthKey(m.month); }

// Each test starts with one signed-in user, no network and the clock stopped at kNow, then writes
// documents, runs a load and compares the figures and what was stored. Signing up another user
// changes who is signed in, so tests with two accounts must sign back in before loading for the
// first.
class BudgetTrackerStateTest : public AppFixture {
protected:
    // The base fixture goes first because signUp needs the store and the accounts it sets up. The
    // clock is fixed before the sign-up, so nothing here depends on the real date.
    void SetUp() override
    {
        AppFixture::SetUp();
        ExchangeRateService::useNetworkStatusForTesting(&network_);
        Clock::setFixed(kNow);
        me_ = signUp(u"me@example.com"_s).uid;
    }
    // The clock and the network status are global to the process, so both are put back here. The
    // service must let go of network_ before the fixture, which owns it, is destroyed.
    void TearDown() override
    {
        Clock::reset();
        ExchangeRateService::useNetworkStatusForTesting(nullptr);
        AppFixture::TearDown();
    }

    // The currency matters to conversion: a rate recorded on an expense is a rate into its group's
    // currency, so it helps only when that currency is also the user's own.
    void addGroup(const QString& id, const QStringList& members, const QString& currency = u"GBP"_s)
    {
        Map group;
        group[u"name"_s] = id;
        group[u"members"_s] = textList(members);
        group[u"currencies"_s] = textList({currency});
        put(u"groups/"_s + id, group);
    }

    // The defaults describe a plain one-off grocery payment in pounds without a recorded rate.
    // Only id, by, amount and date need setting; a recurring payment adds recurrence and, if it
    // has one, nextDue.
    struct Paid {
        QString id;
        QString by;
        double amount = 0;
        QDateTime date;
        QString category = u"FOOD_GROCERIES"_s;
        QString currency = u"GBP"_s;
        std::optional<double> rate;
        RecurrenceRule recurrence = RecurrenceRule::none;
        std::optional<QDateTime> nextDue;
        QString title = u"Shop"_s;
    };
    // The document is produced by the Expense model's own toFirestore, so the load reads the same
    // shape the app writes rather than one made up by the test.
    void addExpense(const QString& groupId, const Paid& p)
    {
        const Expense e(p.id, groupId, p.title, p.amount, p.by, p.date, RoundingPolicy::payer, p.currency, p.rate,
            p.category, p.recurrence, p.nextDue);
        put(u"groups/"_s + groupId + u"/expenses/"_s + p.id, e.toFirestore());
    }
    // Paid by me, in pounds, for groceries.
    void addMine(const QString& groupId, const QString& id, double amount, const QDateTime& date,
        const QString& category = u"FOOD_GROCERIES"_s)
    {
        Paid p;
        p.id = id;
        p.by = me_;
        p.amount = amount;
        p.date = date;
        p.category = category;
        addExpense(groupId, p);
    }

    // Merging leaves the other fields of the document alone, so limits, a household id and a cache
    // can be added in separate steps. The write is awaited, so a load started afterwards finds it.
    void mergeInto(const QString& path, Map fields)
    {
        await(store().doc(path).set(std::move(fields), docstore::SetOptions::merge()));
    }
    // Writes the personal limits and planned amounts together. Leaving out planned still writes
    // that field, as an empty map.
    void setMyLimits(Map limits, Map planned = {})
    {
        Map fields;
        fields[u"budgetLimits"_s] = std::move(limits);
        fields[u"budgetPlanned"_s] = std::move(planned);
        mergeInto(u"users/"_s + me_, std::move(fields));
    }

    // One load by a fresh state, as when the tracker opens.
    BudgetFigures loaded(bool forceRefresh = false)
    {
        // The state is gone when this returns, and the figures are handed back as a copy. Its
        // cache and history writes may still be under way, so a test that looks at the store must
        // wait for them. The checks are not fatal: a failed load is reported and its figures are
        // still returned.
        BudgetTrackerState state;
        await(state.load(forceRefresh));
        EXPECT_FALSE(state.loading());
        EXPECT_FALSE(state.loadFailed());
        return state.figures();
    }

    // The closed months of `uid` by month key.
    std::map<QString, Map> history(const QString& uid)
    {
        // The map is sorted by key, and year-month keys sort by date, so the oldest closed month
        // comes first.
        std::map<QString, Map> months;
        const docstore::QuerySnapshot snapshot
            = await(store().collection(u"users/"_s + uid + u"/budgetHistory"_s).get());
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            months[doc.id()] = doc.data();
        return months;
    }
    // A user without a cache gives an empty map, so callers can poll with count() before the first
    // write has landed. Using at() on such a result would throw.
    Map cacheOf(const QString& uid)
    {
        const Map user = read(u"users/"_s + uid);
        const auto cache = user.find(u"spendingCache"_s);
        return cache == user.end() ? Map() : cache->second.toMap();
    }
    // The load's writes are not waited for; these wait for them.
    void waitForCacheMonths(const QString& uid, std::size_t months)
    {
        // Only the number of months is compared. If the cache already holds that many, this
        // returns at once and proves nothing about a newer write; a test that rewrites existing
        // months has to wait for their contents instead.
        EXPECT_TRUE(waitUntil([&] {
            const Map cache = cacheOf(uid);
            return cache.count(u"months"_s) && cache.at(u"months"_s).toMap().size() == months;
        }));
    }
    // Counts documents too, so it shows that the months were closed for the first time, not that
    // they were closed again with new totals.
    void waitForHistory(const QString& uid, std::size_t months)
    {
        EXPECT_TRUE(waitUntil([&] { return history(uid).size() == months; }));
    }

    // A cached day of rates against the pound, as the rate service keeps it.
    void cacheRates(const QDate& day, Map rates)
    {
        // A day is complete only with the three the second source adds.
        for (const char* code : {"AED", "MDL", "UAH"})
            rates[s(code)] = 4.0;
        // Rates are units of the currency for one pound, so an amount is divided by its rate: 100
        // euros at 1.25 are 80 pounds. The fetch and expiry times are set around kNow, which keeps
        // the day valid while the clock stands there.
        Map doc;
        doc[u"rates"_s] = std::move(rates);
        doc[u"noData"_s] = false;
        doc[u"fetchedAt"_s] = docstore::Timestamp::fromDateTime(kNow.addDays(-1));
        doc[u"expiresAt"_s] = docstore::Timestamp::fromDateTime(kNow.addDays(30));
        // The key comes from the rate service itself, so the day is stored under the name the
        // service looks up. Noon keeps the time well inside the calendar day.
        put(u"exchangeRates/"_s + ExchangeRateService::dateKey(QDateTime(day, QTime(12, 0))), doc);
    }

    // Declared before network_, which is built from it: members are initialised in the order of
    // declaration.
    std::shared_ptr<OfflineConnectivity> connectivity_ = std::make_shared<OfflineConnectivity>();
    NetworkStatusService network_ {connectivity_};
    QString me_;
};

// The smallest load: no groups, limits or cache. It still has to close six months and cache six,
// because a month without spending is a result worth keeping, not a gap.
TEST_F(BudgetTrackerStateTest, AUserWithNoGroupsClosesSixEmptyMonthsOnTheFirstLoad)
{
    BudgetTrackerState state;
    // A fresh state reports loading before load() has been called, so a tracker that has just
    // opened does not pass for one with no spending.
    EXPECT_TRUE(state.loading());
    await(state.load());
    EXPECT_FALSE(state.loading());
    const BudgetFigures& f = state.figures();
    EXPECT_TRUE(f.spent.isEmpty());
    EXPECT_TRUE(f.forecast.isEmpty());
    EXPECT_TRUE(f.threeMonthAverage.isEmpty());
    EXPECT_EQ(f.currencySymbol, u"£"_s);
    EXPECT_EQ(f.monthStart, QDate(2027, 1, 1));
    EXPECT_EQ(state.monthTitle(), u"January 2027"_s);
    QStringList series;
    // The series runs from the oldest month to the newest and stops before the current one: on 15
    // January 2027 it is July to December 2026.
    for (const BudgetMonth& m : f.historySeries)
        series << keyOfMonth(m);
    EXPECT_EQ(series, (QStringList {u"2026-07"_s, u"2026-08"_s, u"2026-09"_s, u"2026-10"_s, u"2026-11"_s, u"2026-12"_s}));

    waitForCacheMonths(me_, 6);
    const Map cache = cacheOf(me_);
    EXPECT_EQ(cache.at(u"currency"_s).toString(), u"GBP"_s);
    // An empty month is stored as an empty map rather than null. The difference matters to later
    // loads: an empty map is a known month with no spending, while null counts as missing and is
    // computed again.
    for (const auto& [key, month] : cache.at(u"months"_s).toMap())
        EXPECT_TRUE(month.isMap() && month.toMap().empty()) << key.toStdString();
    waitForHistory(me_, 6);
    // A closed month carries its own key in its month field and a closing time, even when nothing
    // was spent in it.
    for (const auto& [key, doc] : history(me_)) {
        EXPECT_EQ(doc.at(u"month"_s).toString(), key);
        EXPECT_DOUBLE_EQ(doc.at(u"totalSpend"_s).toDouble(), 0.0);
        EXPECT_TRUE(doc.at(u"closedAt"_s).isTimestamp());
    }
}

TEST_F(BudgetTrackerStateTest, PreviousMonthsAreClosedAcrossTheYearEndWithOnlyWhatIPaid)
{
    // signUp leaves the new account signed in, so the first user has to sign in again before
    // anything is loaded.
    const QString other = signUp(u"other@example.com"_s).uid;
    signIn(u"me@example.com"_s);
    addGroup(u"flat"_s, {me_, other});
    addGroup(u"trip"_s, {me_});
    setMyLimits(amountsMap({{"FOOD", 100}, {"TRANSPORT", 50}}));
    addMine(u"flat"_s, u"dec"_s, 40, on(2026, 12, 5));
    // An hour before the year ends, in a second group: December must include its last day, and
    // payments from different groups add up in one month.
    addMine(u"trip"_s, u"dec-taxi"_s, 30, on(2026, 12, 31, 23), u"TRANSPORT_TAXI"_s);
    // November supplies the second month of the food average. Each category is divided by the
    // months in which it had spending, not by three: food is (40 + 30) / 2 = 35, while transport
    // and the unknown category stay at 30 and 12.5 because each occurs in one month.
    addMine(u"flat"_s, u"nov"_s, 30, on(2026, 11, 10));
    // Midnight on the 1st belongs to the month it opens, so this counts in October. A category id
    // the app does not know goes under OTHER instead of being lost.
    addMine(u"flat"_s, u"oct-unknown"_s, 12.5, on(2026, 10, 1, 0), u"NO_SUCH_CATEGORY"_s);
    addMine(u"flat"_s, u"june"_s, 500, on(2026, 6, 30, 23)); // seven months back
    Paid theirs;
    theirs.id = u"theirs"_s;
    theirs.by = other;
    theirs.amount = 100;
    theirs.date = on(2026, 12, 6);
    // Paid by the other member in a group we share. It must add nothing to my December, which
    // would otherwise show 140 for food.
    addExpense(u"flat"_s, theirs);

    const BudgetFigures f = loaded();
    ASSERT_EQ(f.historySeries.size(), 6u);
    EXPECT_EQ(keyOfMonth(f.historySeries.front()), u"2026-07"_s);
    // Index 5 is December, 4 is November and 3 is October. The amounts are held under the category
    // group, so FOOD_GROCERIES is counted as FOOD.
    EXPECT_EQ(f.historySeries[5].spent, amounts({{"FOOD", 40}, {"TRANSPORT", 30}}));
    EXPECT_EQ(f.historySeries[4].spent, amounts({{"FOOD", 30}}));
    EXPECT_EQ(f.historySeries[3].spent, amounts({{"OTHER", 12.5}}));
    EXPECT_TRUE(f.historySeries[0].spent.isEmpty());
    // December and November spent on food; October did not.
    EXPECT_EQ(f.threeMonthAverage, amounts({{"FOOD", 35}, {"TRANSPORT", 30}, {"OTHER", 12.5}}));
    // What last month left of each limit carries over: 100 - 40 = 60 for food and 50 - 30 = 20 for
    // transport. The effective limit adds that to the month's own, so food has 100 + 60 = 160 to
    // spend.
    EXPECT_EQ(f.rollover, amounts({{"FOOD", 60}, {"TRANSPORT", 20}}));
    EXPECT_DOUBLE_EQ(f.effectiveLimit(u"FOOD"_s), 160.0);

    waitForHistory(me_, 6);
    // The closed month keeps totals over its categories, 40 + 30 = 70 spent against 100 + 50 = 150
    // allowed, as well as the amounts and limits behind them.
    const Map december = history(me_).at(u"2026-12"_s);
    EXPECT_DOUBLE_EQ(december.at(u"totalSpend"_s).toDouble(), 70.0);
    EXPECT_DOUBLE_EQ(december.at(u"totalBudget"_s).toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(december.at(u"perCategory"_s).toMap().at(u"TRANSPORT"_s).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(december.at(u"budgetLimits"_s).toMap().at(u"FOOD"_s).toDouble(), 100.0);
    // June lies outside the six months, so its payment neither shows in the series nor creates a
    // closed month.
    EXPECT_FALSE(history(me_).count(u"2026-06"_s));
}

TEST_F(BudgetTrackerStateTest, RolloverIsLeftOutWhenSwitchedOff)
{
    setMyLimits(amountsMap({{"FOOD", 100}}));
    // Nothing was spent in December, so with the switch on the whole 100 would carry over and the
    // effective limit would be 200. Switched off, it stays at 100.
    mergeInto(u"users/"_s + me_, Map {{u"budgetRolloverEnabled"_s, false}, {u"budgetAlertThreshold"_s, 0.85}});
    const BudgetFigures f = loaded();
    EXPECT_FALSE(f.rolloverEnabled);
    EXPECT_DOUBLE_EQ(f.alertThreshold, 0.85);
    EXPECT_TRUE(f.rollover.isEmpty());
    EXPECT_DOUBLE_EQ(f.effectiveLimit(u"FOOD"_s), 100.0);
}

// Loads the same months three times, first without a cache, then with a full one, then forced, and
// changes the store in between. Which of the changes show up tells where each load took its months
// from.
TEST_F(BudgetTrackerStateTest, AWarmCacheIsUsedUntilAForcedRefreshRewritesTheSixMonths)
{
    addGroup(u"flat"_s, {me_});
    setMyLimits(amountsMap({{"FOOD", 100}}));
    addMine(u"flat"_s, u"dec"_s, 40, on(2026, 12, 5));
    loaded();
    // Both writes of the first load must land before the cache is edited by hand, or a late one
    // could overwrite the edit.
    waitForHistory(me_, 6);
    waitForCacheMonths(me_, 6);

    // An old month from long ago stays in the cache until a forced refresh.
    Map cache = cacheOf(me_);
    Map months = cache.at(u"months"_s).toMap();
    // This makes seven cached months, so the count falls back to six only when a load has
    // rewritten the cache without the old one.
    months[u"2025-01"_s] = amountsMap({{"FOOD", 1}});
    cache[u"months"_s] = months;
    mergeInto(u"users/"_s + me_, Map {{u"spendingCache"_s, cache}});
    addMine(u"flat"_s, u"dec-late"_s, 25, on(2026, 12, 20));
    setMyLimits(amountsMap({{"FOOD", 300}, {"PETS", 20}}));

    // The December payment added after the month was cached is not seen: the plain load takes the
    // cached 40 without adding up the expenses again.
    EXPECT_EQ(loaded().historySeries.back().spent, amounts({{"FOOD", 40}}));

    // Forcing the refresh goes back to the expenses: 40 + 25 = 65.
    const BudgetFigures refreshed = loaded(true);
    EXPECT_EQ(refreshed.historySeries.back().spent, amounts({{"FOOD", 65}}));
    // Six closed months are there already, so waiting for their number would return at once.
    // December's new total shows that the refresh's own write has landed.
    EXPECT_TRUE(waitUntil([&] {
        const Map d = history(me_).at(u"2026-12"_s);
        return d.at(u"totalSpend"_s).toDouble() == 65.0;
    }));
    waitForCacheMonths(me_, 6);
    EXPECT_FALSE(cacheOf(me_).at(u"months"_s).toMap().count(u"2025-01"_s));
    // The refresh closes the months again with the limits as they are now, 300 + 20 = 320,
    // including those without any spending.
    for (const auto& [key, doc] : history(me_)) {
        EXPECT_DOUBLE_EQ(doc.at(u"totalBudget"_s).toDouble(), 320.0) << key.toStdString();
        EXPECT_DOUBLE_EQ(doc.at(u"budgetLimits"_s).toMap().at(u"PETS"_s).toDouble(), 20.0) << key.toStdString();
    }
}

TEST_F(BudgetTrackerStateTest, ACacheOfAnotherCurrencyOrABrokenMonthIsRecomputed)
{
    addGroup(u"flat"_s, {me_});
    addMine(u"flat"_s, u"dec"_s, 40, on(2026, 12, 5));
    // A merge creates the document if it has to, so the update() calls below have one to change.
    mergeInto(u"users/"_s + me_, Map {{u"email"_s, u"me@example.com"_s}});
    // Uses update() rather than a merge so that the whole cache field is replaced. With nullopt
    // the new cache really has no currency, instead of keeping the one written before.
    const auto cacheWith = [&](std::optional<QString> currency, Value december) {
        Map months;
        months[u"2026-12"_s] = std::move(december);
        Map cache;
        cache[u"months"_s] = months;
        if (currency)
            cache[u"currency"_s] = *currency;
        await(store().doc(u"users/"_s + me_).update(Map {{u"spendingCache"_s, cache}}));
    };
    // The load rewrites the cache without waiting; the next step must not
    // race that write.
    const auto rewritten = [&](double december) {
        // Waits for the complete result: pounds as the currency, all six months and the expected
        // December. Looking at December alone could be satisfied by the cache the test has just
        // written itself.
        EXPECT_TRUE(waitUntil([&] {
            const Map cache = cacheOf(me_);
            if (!cache.count(u"months"_s) || cache.at(u"currency"_s) != Value(u"GBP"_s))
                return false;
            const Map months = cache.at(u"months"_s).toMap();
            return months.size() == 6 && months.at(u"2026-12"_s).toMap() == amountsMap({{"FOOD", december}});
        }));
    };
    // The expenses add up to 40, so 999 can only come from the cache and 40 only from a
    // recomputation.
    const Value stale = amountsMap({{"FOOD", 999}});

    // A cache that holds December alone is still used for December. The five months it lacks are
    // computed, and the stored cache then has all six with 999 kept.
    cacheWith(u"GBP"_s, stale);
    EXPECT_EQ(loaded().historySeries.back().spent, amounts({{"FOOD", 999}}));
    rewritten(999);
    // Amounts cached in euros mean nothing in pounds, so another currency, or none recorded,
    // discards every cached month.
    cacheWith(u"EUR"_s, stale);
    EXPECT_EQ(loaded().historySeries.back().spent, amounts({{"FOOD", 40}}));
    rewritten(40);
    cacheWith(std::nullopt, stale);
    EXPECT_EQ(loaded().historySeries.back().spent, amounts({{"FOOD", 40}}));
    rewritten(40);
    // A month deleted by hand is computed again.
    cacheWith(u"GBP"_s, Value());
    EXPECT_EQ(loaded().historySeries.back().spent, amounts({{"FOOD", 40}}));
    rewritten(40);

    // A month that cannot be read counts as missing: a plain load
    // recomputes it and stores a clean cache, keeping the readable months.
    const Value broken[] = {Value(u"lots"_s), Value(Map {{u"FOOD"_s, u"40"_s}})};
    for (const Value& december : broken) {
        Map months;
        months[u"2026-12"_s] = december;
        // There is no November expense in the store, so a 7 in the result proves that the readable
        // month was taken from the cache while December beside it was recomputed.
        months[u"2026-11"_s] = amountsMap({{"FOOD", 7}});
        await(store().doc(u"users/"_s + me_).update(
            Map {{u"spendingCache"_s, Map {{u"months"_s, months}, {u"currency"_s, u"GBP"_s}}}}));
        const BudgetFigures f = loaded();
        EXPECT_EQ(f.historySeries.back().spent, amounts({{"FOOD", 40}}));
        EXPECT_EQ(f.historySeries[4].spent, amounts({{"FOOD", 7}})) << "a readable month is still used";
        rewritten(40);
        EXPECT_EQ(cacheOf(me_).at(u"months"_s).toMap().at(u"2026-11"_s).toMap(), amountsMap({{"FOOD", 7}}));
    }
    // Months that are not a map: no cache at all.
    await(store().doc(u"users/"_s + me_).update(
        Map {{u"spendingCache"_s, Map {{u"months"_s, u"lots"_s}, {u"currency"_s, u"GBP"_s}}}}));
    EXPECT_EQ(loaded().historySeries.back().spent, amounts({{"FOOD", 40}}));
    rewritten(40);
}

// Three views of the same payments are told apart here: spent counts what is dated this month,
// upcoming counts what falls due later this month, and the recurring list shows each repeating
// payment once.
TEST_F(BudgetTrackerStateTest, ThisMonthCountsSpendingUpcomingAndRecurringPayments)
{
    addGroup(u"flat"_s, {me_});
    addGroup(u"club"_s, {me_});
    // All of these are dated 2 January, so each counts as spent this month whatever its next due
    // date is. Only the due date and the recurrence decide the other two views.
    const auto recurring = [&](const char* id, const char* title, double amount, const QString& category,
                               RecurrenceRule rule, std::optional<QDateTime> nextDue, const QString& group) {
        Paid p;
        p.id = s(id);
        p.by = me_;
        p.title = s(title);
        p.amount = amount;
        p.date = on(2027, 1, 2);
        p.category = category;
        p.recurrence = rule;
        p.nextDue = nextDue;
        addExpense(group, p);
    };
    const QString films = u"ENT_MOVIES"_s;
    recurring("rent", "Rent", 900, u"HOUSING_RENT"_s, RecurrenceRule::monthly, on(2027, 1, 28), u"flat"_s);
    // The same title, category and recurrence in another group: one entry,
    // the one due latest.
    recurring("rent-old", "Rent", 850, u"HOUSING_RENT"_s, RecurrenceRule::monthly, on(2027, 1, 20), u"club"_s);
    recurring("gym", "Gym", 30, u"SUB_FITNESS"_s, RecurrenceRule::monthly, on(2027, 1, 10), u"club"_s);
    // The same title and category as the gym above but another recurrence, which makes it an entry
    // of its own.
    recurring("gym-weekly", "Gym", 5, u"SUB_FITNESS"_s, RecurrenceRule::weekly, on(2027, 2, 3), u"club"_s);
    // Without a due date a payment cannot be upcoming, and in the list it comes after those that
    // have one.
    recurring("stream", "Films", 9.99, films, RecurrenceRule::monthly, std::nullopt, u"club"_s);
    recurring("allot", "Allotment", 15, u"OTHER_MISC"_s, RecurrenceRule::yearly, std::nullopt, u"flat"_s);
    addMine(u"flat"_s, u"food"_s, 60, on(2027, 1, 3));
    // Dated next month: it belongs to February only.
    addMine(u"flat"_s, u"future"_s, 1000, on(2027, 2, 1, 0));

    const BudgetFigures f = loaded();
    // Both rents count as spent, 900 + 850 = 1750; joining them into one entry affects the
    // recurring list only. Food is 60, without the 1000 dated midnight on 1 February, and the two
    // gym payments make 30 + 5 = 35.
    EXPECT_DOUBLE_EQ(f.spent.value(u"HOUSING"_s), 1750.0);
    EXPECT_DOUBLE_EQ(f.spent.value(u"FOOD"_s), 60.0);
    EXPECT_DOUBLE_EQ(f.spent.value(u"SUBSCRIPTIONS"_s), 35.0);
    // Due later this month: both rents; the gym was due before today and the
    // weekly one is due next month.
    EXPECT_EQ(f.upcoming, amounts({{"HOUSING", 1750}}));
    // Entries are ordered by due date, 10 January, 28 January, 3 February, and those without a
    // date follow by title, Allotment before Films.
    QStringList entries;
    for (const BudgetRecurringPayment& p : f.recurringPayments)
        entries << p.title + u' ' + recurrenceRuleName(p.recurrence) + u' ' + QString::number(p.amount);
    EXPECT_EQ(entries,
        (QStringList {u"Gym monthly 30"_s, u"Rent monthly 900"_s, u"Gym weekly 5"_s, u"Allotment yearly 15"_s,
            u"Films monthly 9.99"_s}));
    // A recurring entry keeps the full category id of its expense, not the category group under
    // which spending is added up.
    EXPECT_EQ(f.recurringPayments[4].categoryId, films);

    // Next month the future expense is counted once, in February.
    Clock::setFixed(QDateTime(QDate(2027, 3, 10), QTime(12, 0)));
    // In March the series runs from September to February, so index 5 is February and index 4 is
    // January. January shows food at 60, which confirms that the future payment was not counted
    // twice.
    const BudgetFigures march = loaded();
    EXPECT_EQ(keyOfMonth(march.historySeries.back()), u"2027-02"_s);
    EXPECT_DOUBLE_EQ(march.historySeries.back().spent.value(u"FOOD"_s), 1000.0);
    EXPECT_DOUBLE_EQ(march.historySeries[4].spent.value(u"FOOD"_s), 60.0);
}

// The same payments are loaded on five days of January. The projection falls as the days pass,
// while the forecast changes only when the phone bill's due time goes by.
TEST_F(BudgetTrackerStateTest, ProjectionAndForecastFollowTheDayOfTheMonth)
{
    addGroup(u"flat"_s, {me_});
    addMine(u"flat"_s, u"food"_s, 40, on(2027, 1, 1, 8));
    Paid phone;
    phone.id = u"phone"_s;
    phone.by = me_;
    phone.amount = 10;
    phone.date = on(2027, 1, 1, 8);
    phone.category = u"UTIL_MOBILE"_s;
    phone.recurrence = RecurrenceRule::monthly;
    // Due on the last day at 10:00, so utilities are forecast at 10 spent + 10 still to come = 20
    // until then, and at 10 afterwards.
    phone.nextDue = on(2027, 1, 31, 10);
    addExpense(u"flat"_s, phone);
    // A planned amount for a category with no spending gives that category a forecast of 200, but
    // no projection, since there is nothing to project from.
    setMyLimits(amountsMap({}), amountsMap({{"TRAVEL", 200}}));
    // The projection spreads what was spent so far over the whole month and rounds to pence: 40 /
    // 1 * 31 = 1240, 40 / 3 * 31 = 413.33, 40 / 15 * 31 = 82.67, and on day 31 the 40 itself.
    const struct {
        int day;
        double foodProjection;
        double utilitiesForecast;
    } cases[] = {
        {1, 1240, 20},
        {2, 620, 20},
        {3, 413.33, 20},
        {15, 82.67, 20},
        // Noon on the last day: the phone bill's 10:00 has passed.
        {31, 40, 10},
    };
    for (const auto& c : cases) {
        Clock::setFixed(QDateTime(QDate(2027, 1, c.day), QTime(12, 0)));
        const BudgetFigures f = loaded();
        EXPECT_EQ(f.dayOfMonth, c.day);
        EXPECT_EQ(f.daysInMonth, 31);
        EXPECT_DOUBLE_EQ(f.projection.value(u"FOOD"_s), c.foodProjection) << "day " << c.day;
        EXPECT_DOUBLE_EQ(f.forecast.value(u"UTILITIES"_s), c.utilitiesForecast) << "day " << c.day;
        EXPECT_DOUBLE_EQ(f.forecast.value(u"FOOD"_s), 40.0) << "day " << c.day;
        EXPECT_DOUBLE_EQ(f.forecast.value(u"TRAVEL"_s), 200.0) << "day " << c.day;
        EXPECT_FALSE(f.projection.contains(u"TRAVEL"_s));
    }
}

// Each payment goes to a different category group, apart from the two that share a day's rate, so
// each way of converting can be read from one figure.
TEST_F(BudgetTrackerStateTest, AmountsInOtherCurrenciesAreConvertedIntoMine)
{
    addGroup(u"home"_s, {me_}, u"GBP"_s);
    addGroup(u"paris"_s, {me_}, u"EUR"_s);
    // Thursday 7 January and Wednesday 2 December: weekdays with rates.
    cacheRates(QDate(2027, 1, 7), amountsMap({{"EUR", 1.25}, {"USD", 1.6}}));
    cacheRates(QDate(2026, 12, 2), amountsMap({{"EUR", 1.1}}));
    const auto spend = [&](const char* id, const QString& group, double amount, const char* currency,
                           std::optional<double> rate, const QDateTime& date, const char* category) {
        Paid p;
        p.id = s(id);
        p.by = me_;
        p.amount = amount;
        p.currency = s(currency);
        p.rate = rate;
        p.date = date;
        p.category = s(category);
        addExpense(group, p);
    };
    // The rate recorded against a group kept in pounds.
    spend("recorded", u"home"_s, 100, "EUR", 0.9, on(2027, 1, 7), "FOOD_DINING");
    // A euro group records no rate for euros: the day's rate.
    spend("by-date", u"paris"_s, 100, "EUR", std::nullopt, on(2027, 1, 7), "TRAVEL_HOTELS");
    // Later on the same day and in the same category, so it uses the same day's rate: 100 / 1.25 +
    // 50 / 1.25 = 120.
    spend("by-date-2", u"paris"_s, 50, "EUR", std::nullopt, on(2027, 1, 7, 18), "TRAVEL_HOTELS");
    // A rate recorded against euros says nothing about pounds.
    spend("dollars", u"paris"_s, 16, "USD", 0.85, on(2027, 1, 7), "SHOP_CLOTHING");
    // A past month is converted with the rate of the payment's own day: 110 / 1.1 = 100. January's
    // 1.25 would give 88.
    spend("december", u"paris"_s, 110, "EUR", std::nullopt, on(2026, 12, 2), "TRAVEL_HOTELS");
    // Already in pounds, so it needs no rate although its group is kept in euros.
    spend("pounds", u"paris"_s, 20, "GBP", std::nullopt, on(2027, 1, 7), "PET_FOOD");

    BudgetFigures f = loaded();
    // 100 euros at the recorded 0.9 make 90; the day's rate would have given 80.
    EXPECT_DOUBLE_EQ(f.spent.value(u"FOOD"_s), 90.0);
    EXPECT_DOUBLE_EQ(f.spent.value(u"TRAVEL"_s), 120.0);
    // 16 / 1.6 = 10 by the day's dollar rate. Using the recorded 0.85 would have given 13.6, which
    // is an amount in euros.
    EXPECT_DOUBLE_EQ(f.spent.value(u"SHOPPING"_s), 10.0);
    EXPECT_DOUBLE_EQ(f.spent.value(u"PETS"_s), 20.0);
    EXPECT_DOUBLE_EQ(f.historySeries.back().spent.value(u"TRAVEL"_s), 100.0);
    EXPECT_FALSE(f.someAmountsUnconverted);

    // No rate at all for the day: counted as stored, and said so.
    spend("lira", u"paris"_s, 300, "TRY", std::nullopt, on(2027, 1, 12), "OTHER_MISC");
    // The 300 is added unchanged and the flag is raised, so the figures can be shown with a
    // warning instead of leaving the payment out.
    f = loaded();
    EXPECT_DOUBLE_EQ(f.spent.value(u"OTHER"_s), 300.0);
    EXPECT_TRUE(f.someAmountsUnconverted);
}

// A month containing an unconverted amount must not be cached, because a cached month is not
// computed again and the wrong sum would stay even after the rate became available.
TEST_F(BudgetTrackerStateTest, AMonthLeftUnconvertedIsNotCachedAndIsConvertedOnceARateIsThere)
{
    addGroup(u"paris"_s, {me_}, u"EUR"_s);
    // In pounds inside a euro group, so November needs no rate and can be cached while December
    // cannot.
    addMine(u"paris"_s, u"nov"_s, 20, on(2026, 11, 4));
    Paid p;
    p.id = u"december"_s;
    p.by = me_;
    p.amount = 110;
    p.currency = u"EUR"_s;
    p.date = on(2026, 12, 2);
    p.category = u"TRAVEL_HOTELS"_s;
    addExpense(u"paris"_s, p);

    BudgetFigures f = loaded();
    EXPECT_DOUBLE_EQ(f.historySeries.back().spent.value(u"TRAVEL"_s), 110.0);
    EXPECT_TRUE(f.someAmountsUnconverted);
    // All six months are closed, December with its provisional total, but only five are cached.
    // The missing one is what makes the next load try again.
    waitForHistory(me_, 6);
    waitForCacheMonths(me_, 5);
    EXPECT_FALSE(cacheOf(me_).at(u"months"_s).toMap().count(u"2026-12"_s));

    // The next load finds the month missing and tries its rate again.
    cacheRates(QDate(2026, 12, 2), amountsMap({{"EUR", 1.1}}));
    // A plain load is enough: it takes November from the cache and recomputes only the month that
    // is missing, now 110 / 1.1 = 100.
    f = loaded();
    EXPECT_DOUBLE_EQ(f.historySeries.back().spent.value(u"TRAVEL"_s), 100.0);
    EXPECT_DOUBLE_EQ(f.historySeries[4].spent.value(u"FOOD"_s), 20.0);
    EXPECT_FALSE(f.someAmountsUnconverted);
    waitForCacheMonths(me_, 6);
    EXPECT_EQ(cacheOf(me_).at(u"months"_s).toMap().at(u"2026-12"_s).toMap(), amountsMap({{"TRAVEL", 100}}));
    // December's closed month exists already, so the test waits for its total to change from 110
    // to 100 rather than for a number of documents.
    EXPECT_TRUE(waitUntil([&] { return history(me_).at(u"2026-12"_s).at(u"totalSpend"_s).toDouble() == 100.0; }));
}

// A household shares limits and planned amounts, while spending, cache and closed months remain
// each member's own. Both members load in turn, and the results are compared with each other and
// with the household document.
TEST_F(BudgetTrackerStateTest, HouseholdMembersSeeTheirOwnSpendAgainstTheSharedLimits)
{
    // The partner stays signed in after this, so the first load further down is the partner's.
    const QString partner = signUp(u"partner@example.com"_s).uid;
    Map household;
    household[u"name"_s] = u"Home"_s;
    household[u"members"_s] = textList({me_, partner});
    // ROCKETS is not a category the app knows, so it must not appear among the limits that are
    // loaded.
    household[u"budgetLimits"_s] = amountsMap({{"FOOD", 200}, {"ROCKETS", 5}});
    household[u"plannedSpend"_s] = amountsMap({{"FOOD", 150}});
    put(u"households/home"_s, household);
    // Both members also have a personal limit for pets. Seeing it in the figures would mean that
    // personal and shared limits were mixed.
    for (const QString& uid : {me_, partner})
        mergeInto(u"users/"_s + uid, Map {{u"householdId"_s, u"home"_s}, {u"budgetLimits"_s, amountsMap({{"PETS", 9}})}});
    addGroup(u"shared"_s, {me_, partner});
    addMine(u"shared"_s, u"mine"_s, 50, on(2027, 1, 4));
    addMine(u"shared"_s, u"mine-dec"_s, 20, on(2026, 12, 4));
    Paid theirs;
    theirs.id = u"theirs"_s;
    theirs.by = partner;
    theirs.amount = 70;
    theirs.date = on(2027, 1, 5);
    addExpense(u"shared"_s, theirs);

    const BudgetFigures partners = loaded();
    EXPECT_EQ(partners.householdId, std::optional<QString>(u"home"_s));
    EXPECT_EQ(partners.limits, amounts({{"FOOD", 200}}));
    EXPECT_EQ(partners.planned, amounts({{"FOOD", 150}}));
    EXPECT_EQ(partners.spent, amounts({{"FOOD", 70}}));
    EXPECT_TRUE(partners.historySeries.back().spent.isEmpty());
    waitForHistory(partner, 6);

    signIn(u"me@example.com"_s);
    const BudgetFigures mine = loaded();
    EXPECT_EQ(mine.limits, amounts({{"FOOD", 200}}));
    EXPECT_EQ(mine.spent, amounts({{"FOOD", 50}}));
    // The partner closed December first; my December is still my own.
    EXPECT_EQ(mine.historySeries.back().spent, amounts({{"FOOD", 20}}));
    // The partner's load closed the same months under the partner's own account, so December holds
    // 20 for me and 0 for the partner.
    waitForHistory(me_, 6);
    EXPECT_DOUBLE_EQ(history(me_).at(u"2026-12"_s).at(u"totalSpend"_s).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(history(partner).at(u"2026-12"_s).at(u"totalSpend"_s).toDouble(), 0.0);
    // Spending differs between members, so the cache must not be put on the shared document, where
    // one member's months would be read as the other's.
    EXPECT_FALSE(read(u"households/home"_s).count(u"spendingCache"_s));

    // A cleared category leaves the shared maps, so it stays cleared.
    {
        // The state goes out of scope right after the edit, so the write has to finish without it.
        BudgetTrackerState state;
        await(state.load());
        state.clearCategory(u"FOOD"_s);
        EXPECT_TRUE(state.figures().limits.isEmpty());
    }
    // The map becomes completely empty, which means the unknown ROCKETS entry is gone as well: an
    // edit stores the limits as the figures hold them and does not patch the old map.
    EXPECT_TRUE(waitUntil([&] { return read(u"households/home"_s).at(u"budgetLimits"_s).toMap().empty(); }));
    EXPECT_TRUE(read(u"households/home"_s).at(u"plannedSpend"_s).toMap().empty());
    EXPECT_TRUE(loaded().limits.isEmpty());
    // The member's personal limits were never touched.
    EXPECT_EQ(read(u"users/"_s + me_).at(u"budgetLimits"_s).toMap().size(), 1u);
}

// Two cases that must not be confused: a household document that does not exist is read as one
// without limits, while one whose members do not include the user makes the load fail.
TEST_F(BudgetTrackerStateTest, AHouseholdThatIsMissingHasNoLimitsAndOneIAmNotInStopsTheLoad)
{
    mergeInto(u"users/"_s + me_, Map {{u"householdId"_s, u"gone"_s}});
    setMyLimits(amountsMap({{"FOOD", 100}}));
    // The personal limit of 100 does not step in for the missing household's; being in a household
    // decides where limits are read from.
    EXPECT_TRUE(loaded().limits.isEmpty());

    Map household;
    household[u"members"_s] = textList({u"somebody-else"_s});
    household[u"budgetLimits"_s] = amountsMap({{"FOOD", 200}});
    put(u"households/gone"_s, household);
    BudgetTrackerState state;
    await(state.load());
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.loadFailed());
    EXPECT_TRUE(state.figures().limits.isEmpty());
}

// Each query of the load is made to fail in turn, and then settings of the wrong type are stored.
// A failed query ends the load with empty figures, whereas an unusable setting only falls back to
// its default.
TEST_F(BudgetTrackerStateTest, AFailingReadStopsTheLoadOrLeavesItsPartEmpty)
{
    addGroup(u"flat"_s, {me_});
    addMine(u"flat"_s, u"dec"_s, 40, on(2026, 12, 5));
    addMine(u"flat"_s, u"jan"_s, 25, on(2027, 1, 5));
    const docstore::Value monthStart = docstore::Timestamp::fromDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    // Tells the two expense queries apart by their use of the first instant of this month: the
    // months to close end before it, and the current month starts at it.
    const auto bounded = [monthStart](const docstore::QueryDefinition& q, docstore::Op op) {
        for (const docstore::Filter& f : q.filters)
            if (f.op == op && f.value == monthStart)
                return true;
        return false;
    };
    const struct {
        const char* name;
        std::function<bool(const docstore::QueryDefinition&)> fails;
    } steps[] = {
        {"the groups", [](const docstore::QueryDefinition& q) { return q.collectionPath == u"groups"_s; }},
        {"the months to close",
            [bounded](const docstore::QueryDefinition& q) { return bounded(q, docstore::Op::Less); }},
        {"this month",
            [bounded](const docstore::QueryDefinition& q) { return bounded(q, docstore::Op::GreaterOrEqual); }},
    };
    for (const auto& step : steps) {
        engine_->failQueryIf = step.fails;
        BudgetTrackerState state;
        int changes = 0;
        QObject::connect(&state, &BudgetTrackerState::changed, [&] { ++changes; });
        // Forced, because the retry of the previous step may have left a full cache, with which a
        // plain load would not need the months to close and the failure would not be met.
        await(state.load(true));
        EXPECT_FALSE(state.loading()) << step.name;
        EXPECT_TRUE(state.loadFailed()) << step.name;
        EXPECT_TRUE(state.figures().spent.isEmpty()) << step.name;
        // One signal when the load starts and one when it ends, also when it ends in failure.
        EXPECT_EQ(changes, 2) << step.name;
        // A retry once the store answers again.
        engine_->failQueryIf = nullptr;
        // The same state is used for the retry, so a successful load must clear the failure left
        // by the one before.
        await(state.load());
        EXPECT_FALSE(state.loadFailed()) << step.name;
        EXPECT_EQ(state.figures().spent, amounts({{"FOOD", 25}})) << step.name;
    }

    // The user document's settings read with the wrong shapes take their
    // neutral values and the load goes on.
    mergeInto(u"users/"_s + me_,
        Map {{u"budgetLimits"_s, u"lots"_s}, {u"budgetAlertThreshold"_s, u"high"_s}, {u"defaultCurrency"_s, 7},
            {u"spendingCache"_s, u"none"_s}});
    // Text in place of limits gives none, the threshold falls back to 0.8 and the currency to
    // pounds. The unreadable cache is passed over, so December is added up from the expenses.
    const BudgetFigures f = loaded();
    EXPECT_TRUE(f.limits.isEmpty());
    EXPECT_DOUBLE_EQ(f.alertThreshold, 0.8);
    EXPECT_EQ(f.currencySymbol, u"£"_s);
    EXPECT_EQ(f.historySeries.back().spent, amounts({{"FOOD", 40}}));

    // Nothing readable at all: the groups cannot be listed.
    setReadsFail(true);
    BudgetTrackerState state;
    await(state.load());
    EXPECT_TRUE(state.loadFailed());
    setReadsFail(false);
    // Reads work again here, but nobody is signed in, and the load has to report failure for that
    // reason too.
    signOut();
    await(state.load());
    EXPECT_TRUE(state.loadFailed());
}

// Two loads of one state overlap and finish in the opposite order of their start. What counts is
// which one started last, not which one finished last.
TEST_F(BudgetTrackerStateTest, TheNewestLoadIsTheOneShown)
{
    addGroup(u"a"_s, {me_});
    addMine(u"a"_s, u"dec"_s, 40, on(2026, 12, 5));
    Map months;
    months[u"2026-12"_s] = amountsMap({{"FOOD", 999}});
    // Fills in the other five months as empty, so the cache is complete and the plain load takes
    // December's 999 from it. The refresh would show 40.
    for (int m = 7; m <= 11; ++m)
        months[u"2026-"_s + QString::number(m).rightJustified(2, u'0')] = Map();
    mergeInto(u"users/"_s + me_, Map {{u"spendingCache"_s, Map {{u"months"_s, months}, {u"currency"_s, u"GBP"_s}}}});

    // The refresh is held at its first read while the plain load started
    // after it runs to its end; the refresh's figures, older, come last.
    BudgetTrackerState state;
    std::vector<int> finished;
    // Notes the order in which the loads end. The coroutine uses the lambda's captures after it
    // has been suspended, so the lambda and what it refers to must outlive both tasks; both are
    // awaited before the test ends.
    const auto run = [&](int n, bool force) -> QCoro::Task<> {
        co_await state.load(force);
        finished.push_back(n);
    };
    holdReads();
    // The task starts running at once and stops at the held read, so the refresh is under way
    // before the gate is lifted for others.
    QCoro::Task<> older = run(1, true);
    // Later reads go through; the one already held waits for the gate.
    engine_->holdReads = false;
    await(run(2, false));
    EXPECT_EQ(state.figures().historySeries.back().spent, amounts({{"FOOD", 999}}));
    engine_->readsReleased.open();
    await(std::move(older));
    // Makes sure the overlap really happened; without it the check of the figures would pass for
    // loads that ran one after the other.
    ASSERT_EQ(finished, (std::vector<int> {2, 1}));
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.figures().historySeries.back().spent, amounts({{"FOOD", 999}}));
    // The dropped load's writes still happened.
    EXPECT_TRUE(waitUntil([&] {
        // The document may not exist yet while polling, so its presence is checked first. The
        // refresh's own total of 40 is awaited, because the plain load can close December too,
        // with 999.
        const Map d = history(me_).count(u"2026-12"_s) ? history(me_).at(u"2026-12"_s) : Map();
        return d.count(u"totalSpend"_s) && d.at(u"totalSpend"_s).toDouble() == 40.0;
    }));
}

// Destroying the state while its reads are held must not crash or signal, yet the months are still
// closed and stored.
TEST_F(BudgetTrackerStateTest, ATrackerClosedDuringItsLoadDropsTheFiguresButNotTheWrites)
{
    addGroup(u"flat"_s, {me_});
    addMine(u"flat"_s, u"dec"_s, 40, on(2026, 12, 5));
    auto state = std::make_unique<BudgetTrackerState>();
    int changes = 0;
    QObject::connect(state.get(), &BudgetTrackerState::changed, [&] { ++changes; });
    holdReads();
    state->start();
    // The second start while the first is still running begins no other load, so there is one
    // signal, not two.
    state->start();
    EXPECT_EQ(changes, 1);
    state.reset();
    releaseReads();
    waitForHistory(me_, 6);
    EXPECT_DOUBLE_EQ(history(me_).at(u"2026-12"_s).at(u"totalSpend"_s).toDouble(), 40.0);
    // Still one: the end of the load has no state left to report to. The counter belongs to the
    // test, so it can be checked after the state is gone.
    EXPECT_EQ(changes, 1);
}

// The account changes while the load waits for its reads. The months it then works out belong to
// the first user and must not be written under the second.
TEST_F(BudgetTrackerStateTest, ALoadWritesNothingToAnAccountSignedInDuringIt)
{
    addGroup(u"flat"_s, {me_});
    addMine(u"flat"_s, u"dec"_s, 40, on(2026, 12, 5));
    BudgetTrackerState state;
    holdReads();
    QCoro::Task<> running = state.load();
    signOut();
    const QString other = signUp(u"other@example.com"_s).uid;
    releaseReads();
    await(std::move(running));
    // A write issued late would have landed by the time a new load's own
    // writes have.
    signOut();
    signIn(u"me@example.com"_s);
    loaded();
    waitForHistory(me_, 6);
    waitForCacheMonths(me_, 6);
    // Both places a load writes to are checked, the closed months and the cache on the user
    // document.
    EXPECT_TRUE(history(other).empty());
    EXPECT_TRUE(cacheOf(other).empty());
}

// An edit changes the figures and signals before anything is stored, then writes the complete
// maps. The figures are therefore checked directly and the store by waiting.
TEST_F(BudgetTrackerStateTest, EditsShowAtOnceAndAreStoredWhole)
{
    addGroup(u"flat"_s, {me_});
    addMine(u"flat"_s, u"jan"_s, 30, on(2027, 1, 5));
    setMyLimits(amountsMap({{"FOOD", 100}, {"PETS", 20}}), amountsMap({{"PETS", 25}}));
    BudgetTrackerState state;
    await(state.load());
    int changes = 0;
    QObject::connect(&state, &BudgetTrackerState::changed, [&] { ++changes; });

    // The two amounts are the limit and the planned spend. With 30 spent and 200 planned, the
    // forecast becomes 200 as soon as the edit is made.
    state.saveCategory(u"FOOD"_s, 120, 200);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(state.figures().limits.value(u"FOOD"_s), 120.0);
    EXPECT_DOUBLE_EQ(state.figures().forecast.value(u"FOOD"_s), 200.0);
    EXPECT_TRUE(state.hasStoredSetting(u"PETS"_s));
    EXPECT_FALSE(state.hasStoredSetting(u"TRAVEL"_s));

    // Zero, a negative amount and no amount (text that did not parse) all
    // remove the setting.
    const std::optional<double> removals[] = {0.0, -5.0, std::nullopt};
    for (const std::optional<double>& removal : removals) {
        // Sets the category first so that every kind of removal has something to remove. Nothing
        // was spent on travel, so its forecast disappears together with the planned amount.
        state.saveCategory(u"TRAVEL"_s, 50, 60);
        state.saveCategory(u"TRAVEL"_s, removal, removal);
        EXPECT_FALSE(state.hasStoredSetting(u"TRAVEL"_s));
        EXPECT_FALSE(state.figures().forecast.contains(u"TRAVEL"_s));
    }
    state.clearCategory(u"PETS"_s);
    EXPECT_FALSE(state.hasStoredSetting(u"PETS"_s));
    EXPECT_FALSE(state.figures().forecast.contains(u"PETS"_s));

    // PETS was in both maps at the start. Its absence shows that the stored maps were replaced,
    // since merging the new map into the old would have kept it.
    EXPECT_TRUE(waitUntil([&] {
        const Map user = read(u"users/"_s + me_);
        return user.at(u"budgetLimits"_s).toMap() == amountsMap({{"FOOD", 120}})
            && user.at(u"budgetPlanned"_s).toMap() == amountsMap({{"FOOD", 200}});
    }));

    state.setAlertThreshold(0.7);
    EXPECT_DOUBLE_EQ(state.figures().alertThreshold, 0.7);
    EXPECT_TRUE(waitUntil([&] {
        const Map user = read(u"users/"_s + me_);
        const auto threshold = user.find(u"budgetAlertThreshold"_s);
        return threshold != user.end() && threshold->second.toDouble() == 0.7;
    }));

    // The limit was 100 when last month's remainder was worked out and nothing was spent in
    // December, so 100 carries over. Raising the limit to 120 afterwards does not change that.
    EXPECT_DOUBLE_EQ(state.figures().rollover.value(u"FOOD"_s), 100.0);
    // The task ends after the setting is stored and the figures are loaded again, so both can be
    // checked at once without polling.
    await(state.setRolloverEnabled(false));
    EXPECT_FALSE(read(u"users/"_s + me_).at(u"budgetRolloverEnabled"_s).toBool());
    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.figures().rolloverEnabled);
    EXPECT_TRUE(state.figures().rollover.isEmpty());
    EXPECT_DOUBLE_EQ(state.figures().limits.value(u"FOOD"_s), 120.0);
}

// Commits are held to show that edits go to the store one at a time and in order. Each writes
// whole maps, so an earlier one landing last would undo the later ones.
TEST_F(BudgetTrackerStateTest, EditsAreStoredOneAfterAnotherAndOutliveTheState)
{
    setMyLimits(amountsMap({{"FOOD", 100}}));
    auto state = std::make_unique<BudgetTrackerState>();
    await(state->load());
    // The load's own writes must be finished before commits are counted, or they would be taken
    // for edits.
    waitForHistory(me_, 6);
    waitForCacheMonths(me_, 6);

    holdCommits();
    const int before = engine_->commits;
    state->saveCategory(u"FOOD"_s, 120, std::nullopt);
    state->saveCategory(u"PETS"_s, 30, 10);
    state->clearCategory(u"FOOD"_s);
    // The commit is counted when it reaches the engine, although it is still held there.
    EXPECT_TRUE(waitUntil([&] { return engine_->commits == before + 1; }));
    // The second write waits for the first, even with the state gone.
    state.reset();
    // Gives a second write a short time to appear; none may while the first is held.
    EXPECT_FALSE(waitUntil([&] { return engine_->commits > before + 1; }, 100));
    releaseCommits();
    // All three edits are committed although the state is gone. The last one wins: food is
    // cleared, and pets keeps its limit of 30 and planned 10.
    EXPECT_TRUE(waitUntil([&] { return engine_->commits == before + 3; }));
    EXPECT_TRUE(waitUntil([&] {
        const Map user = read(u"users/"_s + me_);
        return user.at(u"budgetLimits"_s).toMap() == amountsMap({{"PETS", 30}})
            && user.at(u"budgetPlanned"_s).toMap() == amountsMap({{"PETS", 10}});
    }));
}

// A load that started before a setting was changed reads the old value. The choice made in the
// meantime has to win over what that load brings back.
TEST_F(BudgetTrackerStateTest, SettingsChosenDuringALoadHoldOverItsFigures)
{
    addGroup(u"flat"_s, {me_});
    addMine(u"flat"_s, u"dec"_s, 40, on(2026, 12, 5));
    setMyLimits(amountsMap({{"FOOD", 100}}));
    BudgetTrackerState state;
    await(state.load());
    // 100 - 40 = 60 carried over from December, the amount that disappears and returns as the
    // switch is turned.
    EXPECT_DOUBLE_EQ(state.figures().rollover.value(u"FOOD"_s), 60.0);

    // The load reads the old settings while the new ones are not yet stored.
    holdReads();
    holdCommits();
    // Started before the settings change, and released while commits are still held, so what it
    // reads is certain to be the old threshold and the old switch.
    QCoro::Task<> running = state.load();
    state.setAlertThreshold(0.7);
    QCoro::Task<> switching = state.setRolloverEnabled(false);
    releaseReads();
    // The load can finish although commits are held, because it does not wait for its own writes.
    await(std::move(running));
    EXPECT_DOUBLE_EQ(state.figures().alertThreshold, 0.7);
    EXPECT_FALSE(state.figures().rolloverEnabled);
    EXPECT_TRUE(state.figures().rollover.isEmpty());

    // Once stored, the reload after the switch reads them back.
    releaseCommits();
    await(std::move(switching));
    EXPECT_DOUBLE_EQ(state.figures().alertThreshold, 0.7);
    EXPECT_FALSE(state.figures().rolloverEnabled);
    EXPECT_TRUE(state.figures().rollover.isEmpty());

    // Switched back on, last month's rollover is there at once.
    holdCommits();
    switching = state.setRolloverEnabled(true);
    // Checked before the commit is released: the remainder is available from the figures already
    // loaded, so the switch needs neither the store nor a reload to show it.
    EXPECT_DOUBLE_EQ(state.figures().rollover.value(u"FOOD"_s), 60.0);
    releaseCommits();
    await(std::move(switching));
    EXPECT_TRUE(state.figures().rolloverEnabled);
    EXPECT_DOUBLE_EQ(state.figures().rollover.value(u"FOOD"_s), 60.0);
}

TEST_F(BudgetTrackerStateTest, TheHelpAndTheThresholdChoicesAreFixed)
{
    // The help needs no state and no load. The size check is fatal because the lines after it
    // index into the list.
    const std::vector<HelpSection> help = BudgetTrackerState::helpSections();
    ASSERT_EQ(help.size(), 5u);
    EXPECT_EQ(help[0].title, u"Setting a Budget"_s);
    EXPECT_EQ(help[1].body,
        u"Categories are shared with the Expense Claims feature. Add or customise them via App Settings → Expense Categories."_s);
    EXPECT_EQ(help[3].body,
        u"Tap \"View Trends\" to see a chart of your spending per category over recent months, helping identify patterns."_s);
    EXPECT_EQ(help[4].title, u"Editing a Budget"_s);
    // The default threshold of 0.8 is one of the choices, so a user who has not set one still sees
    // a matching entry. Exact comparison is fine here, as the same literals give the same doubles.
    EXPECT_EQ(BudgetTrackerState::alertThresholdChoices(), (std::vector<double> {0.7, 0.75, 0.8, 0.85, 0.9}));
}

} // namespace

} // namespace budget_tracker_state_test
