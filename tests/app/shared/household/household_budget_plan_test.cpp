#include "app/shared/services/store_access.h"
#include "tests/app/shared/household/household_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_budget_plan_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

using Plan = HouseholdRepository::BudgetPlan;
using Amounts = QMap<QString, double>;

// Olga owns "Home" with Mia; Nora has an account and no household.
class HouseholdBudgetPlanTest : public HouseholdFixture {
protected:
    void SetUp() override
    {
        HouseholdFixture::SetUp();
        olga_ = account(s("olga@example.com"), s("Olga"));
        mia_ = account(s("mia@example.com"), s("Mia"));
        nora_ = account(s("nora@example.com"), s("Nora"));
        Map extra;
        extra[s("spendingCache")] = Map{{s("months"), Value(Map{})}};
        home_ = household(s("Home"), {olga_, mia_}, std::move(extra));
    }

    QString olga_;
    QString mia_;
    QString nora_;
    QString home_;
};

} // namespace

TEST_F(HouseholdBudgetPlanTest, AMemberReadsOnlyTheThirteenCategoriesAsNumbers)
{
    Map limits;
    limits[s("HOUSING")] = qint64(900); // a whole number from another client
    limits[s("FOOD")] = 250.5;
    limits[s("food")] = 10.0; // a legacy lower-case key is not a category
    limits[s("GROCERIES")] = 40.0; // a child row is not a parent
    limits[s("PETS")] = s("lots"); // the wrong type is skipped, not fatal
    Map planned;
    planned[s("TRAVEL")] = 300.0;
    planned[s("OTHER")] = 0.0;
    await(store().doc(s("households/") + home_).update(Map{{s("budgetLimits"), Value(limits)}, {s("plannedSpend"), Value(planned)}}));

    actAs(mia_);
    const std::optional<Plan> plan = await(repo.getBudgetPlan(home_));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->limits, (Amounts{{s("HOUSING"), 900.0}, {s("FOOD"), 250.5}}));
    EXPECT_EQ(plan->planned, (Amounts{{s("TRAVEL"), 300.0}, {s("OTHER"), 0.0}}));

    // Maps that are missing or not maps read as empty ones.
    await(store().doc(s("households/") + home_).update(Map{{s("budgetLimits"), Value(s("none"))}, {s("plannedSpend"), docstore::FieldValue::deleteField()}}));
    EXPECT_EQ(await(repo.getBudgetPlan(home_)), Plan{});
}

TEST_F(HouseholdBudgetPlanTest, SavingReplacesBothMapsWholeAndLeavesTheRestOfTheHousehold)
{
    actAs(olga_);
    await(repo.saveBudgetPlan(home_, {{s("HOUSING"), 900.0}, {s("FOOD"), 250.0}}, {{s("FOOD"), 300.0}, {s("TRAVEL"), 80.0}}));
    actAs(mia_);
    EXPECT_EQ(await(repo.getBudgetPlan(home_)),
        (Plan{{{s("HOUSING"), 900.0}, {s("FOOD"), 250.0}}, {{s("FOOD"), 300.0}, {s("TRAVEL"), 80.0}}}));

    // Mia clears food: it is gone from both maps, not merged back.
    await(repo.saveBudgetPlan(home_, {{s("HOUSING"), 950.0}}, {{s("TRAVEL"), 80.0}}));
    const Map doc = home(home_);
    EXPECT_EQ(doc.at(s("budgetLimits")).toMap(), (Map{{s("HOUSING"), Value(950.0)}}));
    EXPECT_EQ(doc.at(s("plannedSpend")).toMap(), (Map{{s("TRAVEL"), Value(80.0)}}));
    EXPECT_EQ(text(doc, "name"), s("Home"));
    EXPECT_EQ(field(doc, "members"), (QStringList{olga_, mia_}));
    EXPECT_TRUE(doc.at(s("spendingCache")).isMap());
    actAs(olga_);
    EXPECT_EQ(await(repo.getBudgetPlan(home_)), (Plan{{{s("HOUSING"), 950.0}}, {{s("TRAVEL"), 80.0}}}));

    await(repo.saveBudgetPlan(home_, {}, {}));
    EXPECT_EQ(await(repo.getBudgetPlan(home_)), Plan{});
}

TEST_F(HouseholdBudgetPlanTest, RefusalsAndFailuresReachTheCallerAndChangeNothing)
{
    await(store().doc(s("households/") + home_).update(Map{{s("budgetLimits"), Value(Map{{s("FOOD"), Value(100.0)}})}}));
    const Map before = home(home_);
    const Amounts limits{{s("FOOD"), 1.0}};

    // No one signed in.
    EXPECT_THROW(await(repo.getBudgetPlan(home_)), NoUserLoggedInError);
    EXPECT_THROW(await(repo.saveBudgetPlan(home_, limits, {})), NoUserLoggedInError);

    // An outsider is refused, not shown an empty plan.
    actAs(nora_);
    EXPECT_EQ(errorCodeOf(repo.getBudgetPlan(home_)), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(repo.saveBudgetPlan(home_, limits, {})), s("permission-denied"));

    // A household that is gone reads as none and an edit does not bring it
    // back without members.
    actAs(mia_);
    EXPECT_EQ(await(repo.getBudgetPlan(s("gone"))), std::nullopt);
    EXPECT_EQ(errorCodeOf(repo.saveBudgetPlan(s("gone"), limits, {})), s("not-found"));
    EXPECT_FALSE(exists(s("households/gone")));

    // A malformed id is an error, never a path into another collection.
    EXPECT_FALSE(errorCodeOf(repo.getBudgetPlan(s("a/b"))).isEmpty());
    EXPECT_FALSE(errorCodeOf(repo.saveBudgetPlan(s(""), limits, {})).isEmpty());

    engine2_->refusedPrefixes.insert(s("households/"));
    EXPECT_EQ(errorCodeOf(repo.saveBudgetPlan(home_, limits, {})), s("permission-denied"));
    engine2_->refusedPrefixes.clear();
    engine2_->failReads = true;
    EXPECT_EQ(errorCodeOf(repo.getBudgetPlan(home_)), s("unavailable"));
    EXPECT_EQ(errorCodeOf(repo.saveBudgetPlan(home_, limits, {})), s("unavailable"));
    engine2_->failReads = false;

    EXPECT_EQ(home(home_), before);
}

} // namespace household_budget_plan_test
