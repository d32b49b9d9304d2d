// A household's budget on a real server on 127.0.0.1 with its own rules:
// Ada and Bob share the limits and planned amounts, each pays their own
// expenses in a group they share, and each sees the shared limits against
// what they themselves paid, with their months kept on their own profiles.
// Cy, outside the household, is refused its plan.

#include "app/features/budget/screens/budget_tracker_state.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/utils/clock.h"
#include "platform/core/service_error.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace budget_household_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The code of a refusal; empty when the call went through.
template <typename T>
QString budgetServerRefusalOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return e.code().isEmpty() ? e.message() : e.code();
    }
    return {};
}

// Mid-March, so that February is the month just ended.
const QDateTime kBudgetServerNow(QDate(2026, 3, 15), QTime(12, 0));
QDateTime budgetServerDay(int month, int day) { return QDateTime(QDate(2026, month, day), QTime(10, 0)); }

class BudgetHouseholdServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        Clock::setFixed(kBudgetServerNow);
        home_ = shareAHousehold(u"Home"_s);

        Map group {{u"name"_s, Value(u"Flat"_s)}, {u"type"_s, Value(u"household"_s)}, {u"createdBy"_s, Value(ada())}};
        group[u"members"_s] = docstore::Array {Value(ada())};
        group[u"admins"_s] = docstore::Array {Value(ada())};
        group[u"currencies"_s] = docstore::Array {Value(u"GBP"_s)};
        await(adaStore().doc(u"groups/flat"_s).set(group));
        await(adaStore().doc(u"groups/flat"_s).update(
            Map {{u"members"_s, docstore::FieldValue::arrayUnion(docstore::Array {Value(bob())})}}));

        // Each pays their own share of the month and of the one before.
        onAdasComputer([&] {
            pays(ada(), u"Groceries"_s, 40, budgetServerDay(3, 2), u"FOOD_GROCERIES"_s);
            pays(ada(), u"Big shop"_s, 100, budgetServerDay(2, 10), u"FOOD_GROCERIES"_s);
        });
        pays(bob(), u"Lunch"_s, 25, budgetServerDay(3, 4), u"FOOD_DINING"_s);
        pays(bob(), u"Bus pass"_s, 12, budgetServerDay(3, 5), u"TRANSPORT_PUBLIC"_s);
        pays(bob(), u"Train"_s, 30, budgetServerDay(2, 20), u"TRANSPORT_PUBLIC"_s);
    }

    void TearDown() override
    {
        Clock::reset();
        TwoPeopleOnAServer::TearDown();
    }

    void pays(const QString& payer, const QString& title, double amount, const QDateTime& date, const QString& category)
    {
        const Expense expense(QString(), u"flat"_s, title, amount, payer, date, RoundingPolicy::payer, u"GBP"_s,
            std::nullopt, category);
        await(expenses_.addExpense(u"flat"_s, expense));
    }

    Map onServer(const QString& path) { return onServer(bobStore(), path); }
    // A user's own documents are theirs alone to read.
    static Map onServer(docstore::DocumentStore& asSomeone, const QString& path)
    {
        return await(asSomeone.doc(path).get(docstore::Source::Server)).data();
    }
    std::vector<docstore::DocumentSnapshot> docsOnServer(const QString& path)
    {
        return await(bobStore().collection(path).get(docstore::Source::Server)).docs();
    }
    static Map amounts(const Map& doc, const char* field)
    {
        const auto it = doc.find(QString::fromLatin1(field));
        return it == doc.end() ? Map {} : it->second.toMap();
    }

    const FirestoreExpenseRepository expenses_ {};
    QString home_;
};

} // namespace

TEST_F(BudgetHouseholdServerTest, MembersShareTheLimitsAndEachSeesTheirOwnSpendAndMonths)
{
    // Bob sets the household's limits from his tracker.
    {
        BudgetTrackerState bobs;
        await(bobs.load());
        ASSERT_FALSE(bobs.loadFailed());
        EXPECT_EQ(bobs.figures().householdId, std::optional<QString>(home_));
        bobs.saveCategory(u"FOOD"_s, 200.0, 250.0);
        bobs.saveCategory(u"TRANSPORT"_s, 50.0, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return amounts(onServer(u"households/"_s + home_), "budgetLimits").size() == 2; }, 10000));
    }
    const Map household = onServer(u"households/"_s + home_);
    EXPECT_EQ(amounts(household, "budgetLimits"), (Map {{u"FOOD"_s, Value(200.0)}, {u"TRANSPORT"_s, Value(50.0)}}));
    EXPECT_EQ(amounts(household, "plannedSpend"), (Map {{u"FOOD"_s, Value(250.0)}}));
    // The limits are the household's, not Bob's own.
    EXPECT_FALSE(onServer(u"users/"_s + bob()).count(u"budgetLimits"_s));

    BudgetTrackerState bobs;
    await(bobs.load());
    ASSERT_FALSE(bobs.loadFailed());
    EXPECT_EQ(bobs.figures().limits, (BudgetAmounts {{u"FOOD"_s, 200.0}, {u"TRANSPORT"_s, 50.0}}));
    EXPECT_EQ(bobs.figures().planned, (BudgetAmounts {{u"FOOD"_s, 250.0}}));
    EXPECT_EQ(bobs.figures().spent, (BudgetAmounts {{u"FOOD"_s, 25.0}, {u"TRANSPORT"_s, 12.0}}));
    ASSERT_EQ(bobs.figures().historySeries.size(), 6u);
    EXPECT_EQ(bobs.figures().historySeries.back().spent, (BudgetAmounts {{u"TRANSPORT"_s, 30.0}}));

    BudgetFigures adas;
    onAdasComputer([&] {
        BudgetTrackerState state;
        await(state.load());
        ASSERT_FALSE(state.loadFailed());
        adas = state.figures();
    });
    EXPECT_EQ(adas.limits, bobs.figures().limits);
    EXPECT_EQ(adas.planned, bobs.figures().planned);
    EXPECT_EQ(adas.spent, (BudgetAmounts {{u"FOOD"_s, 40.0}}));
    ASSERT_EQ(adas.historySeries.size(), 6u);
    EXPECT_EQ(adas.historySeries.back().spent, (BudgetAmounts {{u"FOOD"_s, 100.0}}));

    // Each closed February with their own payments on their own profile;
    // the household holds no months of anyone's.
    const auto february = [&](docstore::DocumentStore& as, const QString& uid) {
        return onServer(as, u"users/%1/budgetHistory/2026-02"_s.arg(uid));
    };
    ASSERT_TRUE(waitUntil([&] { return !february(bobStore(), bob()).empty() && !february(adaStore(), ada()).empty(); }, 10000));
    EXPECT_EQ(amounts(february(bobStore(), bob()), "perCategory"), (Map {{u"TRANSPORT"_s, Value(30.0)}}));
    EXPECT_EQ(amounts(february(adaStore(), ada()), "perCategory"), (Map {{u"FOOD"_s, Value(100.0)}}));
    EXPECT_EQ(amounts(february(adaStore(), ada()), "budgetLimits"), amounts(household, "budgetLimits"));
    ASSERT_TRUE(waitUntil([&] { return onServer(adaStore(), u"users/"_s + ada()).count(u"spendingCache"_s) > 0; }, 10000));
    EXPECT_TRUE(onServer(u"users/"_s + bob()).count(u"spendingCache"_s));
    EXPECT_FALSE(onServer(u"households/"_s + home_).count(u"spendingCache"_s));
    EXPECT_TRUE(docsOnServer(u"households/%1/budgetHistory"_s.arg(home_)).empty());
}

TEST_F(BudgetHouseholdServerTest, AnOutsiderIsRefusedThePlanAndACategoryClearedByOneStaysClearedForTheOther)
{
    const HouseholdRepository households;
    await(households.saveBudgetPlan(home_, {{u"FOOD"_s, 200.0}, {u"TRANSPORT"_s, 50.0}}, {{u"TRANSPORT"_s, 60.0}}));

    std::unique_ptr<Computer> cy = anotherComputer(u"cy@example.com"_s);
    on(*cy, [&] {
        EXPECT_EQ(budgetServerRefusalOf(households.getBudgetPlan(home_)), u"permission-denied"_s);
        EXPECT_EQ(budgetServerRefusalOf(households.saveBudgetPlan(home_, {{u"FOOD"_s, 1.0}}, {})), u"permission-denied"_s);
        // Straight at the server, past the app's own check.
        const docstore::DocumentReference doc = cy->store->doc(u"households/"_s + home_);
        EXPECT_EQ(budgetServerRefusalOf(doc.update(Map {{u"budgetLimits"_s, Value(Map {})}})), u"permission-denied"_s);
    });
    cy.reset();

    // Ada clears transport through the household's plan.
    onAdasComputer([&] {
        await(households.saveBudgetPlan(home_, {{u"FOOD"_s, 200.0}}, {}));
    });
    EXPECT_EQ(await(households.getBudgetPlan(home_)), (HouseholdRepository::BudgetPlan {{{u"FOOD"_s, 200.0}}, {}}));

    BudgetTrackerState bobs;
    await(bobs.load());
    ASSERT_FALSE(bobs.loadFailed());
    EXPECT_EQ(bobs.figures().limits, (BudgetAmounts {{u"FOOD"_s, 200.0}}));
    EXPECT_TRUE(bobs.figures().planned.isEmpty());
    EXPECT_FALSE(bobs.hasStoredSetting(u"TRANSPORT"_s));
    // His spend in the cleared category is still his, just without a limit.
    EXPECT_EQ(bobs.figures().spent.value(u"TRANSPORT"_s), 12.0);
    // His six months closed on his own profile before the server goes.
    EXPECT_TRUE(waitUntil([&] { return docsOnServer(u"users/%1/budgetHistory"_s.arg(bob())).size() == 6; }, 10000));
}

} // namespace budget_household_server_test
