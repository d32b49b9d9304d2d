// A menu plan on a real server on 127.0.0.1, with its own rules: Bob (the
// app under test) keeps his plan and its meals through the repository; Ada,
// with an account of her own, is refused reading and writing either,
// straight at the server and through her own repository.

#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "platform/core/service_error.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace menu_planner_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The code of a refusal; empty when the call went through.
template <typename T>
QString menuPlannerServerRefusalOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return e.code().isEmpty() ? e.message() : e.code();
    }
    return {};
}

QDateTime menuPlannerServerDay(int day) { return QDateTime(QDate(2025, 3, day), QTime(0, 0)); }

class MenuPlannerServerTest : public TwoPeopleOnAServer {
protected:
    Map onServer(const QString& path) { return await(bobStore().doc(path).get(docstore::Source::Server)).data(); }
    std::vector<docstore::DocumentSnapshot> mealsOnServer(const QString& plan)
    {
        return await(bobStore().collection(u"meal_plans/"_s + plan + u"/meals"_s).get(docstore::Source::Server)).docs();
    }

    MenuPlannerRepository repo;
};

} // namespace

TEST_F(MenuPlannerServerTest, TheOwnerKeepsTheirPlanAndItsMealsAndAnotherAccountIsRefusedBoth)
{
    const QString plan = await(repo.createPlan(u"Week 10"_s, menuPlannerServerDay(3), menuPlannerServerDay(9)));
    const QString meal
        = await(repo.assignMeal(plan, menuPlannerServerDay(5), MealType::dinner, u"r1"_s, u"Chilli"_s, 4));
    await(repo.updateMeal(plan, meal, u"r1"_s, u"Chilli"_s, 4, 6));
    await(repo.updatePlan(plan, u"Spring week"_s, menuPlannerServerDay(3), menuPlannerServerDay(9)));
    const QString copy = await(repo.duplicatePlan(plan, u"Next week"_s, menuPlannerServerDay(10), menuPlannerServerDay(16)));
    ASSERT_EQ(mealsOnServer(copy).size(), 1u);

    std::vector<MealPlan> mine;
    const docstore::ListenerRegistration live = repo.streamMyPlans([&](const std::vector<MealPlan>& plans) { mine = plans; });
    ASSERT_TRUE(waitUntil([&] { return mine.size() == 2; }, 10000));
    EXPECT_EQ(mine[0].name, u"Next week"_s);

    const QString planPath = u"meal_plans/"_s + plan;
    const QString mealPath = planPath + u"/meals/"_s + meal;
    const Map planBefore = onServer(planPath);
    const Map mealBefore = onServer(mealPath);
    EXPECT_EQ(planBefore.at(u"name"_s).toString(), u"Spring week"_s);
    EXPECT_EQ(mealBefore.at(u"servings"_s).toInteger(), 6);

    // Straight at the server.
    const docstore::DocumentReference planDoc = adaStore().doc(planPath);
    const docstore::DocumentReference mealDoc = adaStore().doc(mealPath);
    EXPECT_EQ(menuPlannerServerRefusalOf(planDoc.get(docstore::Source::Server)), u"permission-denied"_s);
    EXPECT_EQ(menuPlannerServerRefusalOf(mealDoc.get(docstore::Source::Server)), u"permission-denied"_s);
    const docstore::Query bobsPlans = adaStore().collection(u"meal_plans"_s).where(u"ownerId"_s, docstore::Op::Equal, bob());
    EXPECT_EQ(menuPlannerServerRefusalOf(bobsPlans.get(docstore::Source::Server)), u"permission-denied"_s);
    const docstore::CollectionReference bobsMeals = adaStore().collection(planPath + u"/meals"_s);
    EXPECT_EQ(menuPlannerServerRefusalOf(bobsMeals.get(docstore::Source::Server)), u"permission-denied"_s);
    Map forged = planBefore;
    forged[u"name"_s] = u"Ada's"_s;
    EXPECT_EQ(menuPlannerServerRefusalOf(planDoc.update(forged)), u"permission-denied"_s);
    forged[u"ownerId"_s] = ada();
    EXPECT_EQ(menuPlannerServerRefusalOf(planDoc.set(forged)), u"permission-denied"_s);
    EXPECT_EQ(menuPlannerServerRefusalOf(mealDoc.update(Map {{u"customText"_s, u"Ada's"_s}})), u"permission-denied"_s);
    EXPECT_EQ(menuPlannerServerRefusalOf(adaStore().doc(planPath + u"/meals/planted"_s).set(mealBefore)), u"permission-denied"_s);
    EXPECT_EQ(menuPlannerServerRefusalOf(mealDoc.remove()), u"permission-denied"_s);
    EXPECT_EQ(menuPlannerServerRefusalOf(planDoc.remove()), u"permission-denied"_s);

    // Through her own repository.
    onAdasComputer([&] {
        EXPECT_EQ(menuPlannerServerRefusalOf(repo.assignMeal(plan, menuPlannerServerDay(6), MealType::lunch)),
            u"permission-denied"_s);
        EXPECT_EQ(menuPlannerServerRefusalOf(repo.updateMeal(plan, meal)), u"permission-denied"_s);
        EXPECT_EQ(menuPlannerServerRefusalOf(repo.removeMeal(plan, meal)), u"permission-denied"_s);
        EXPECT_EQ(menuPlannerServerRefusalOf(repo.updatePlan(plan, u"Mine"_s, menuPlannerServerDay(3), menuPlannerServerDay(9))),
            u"permission-denied"_s);
        EXPECT_EQ(menuPlannerServerRefusalOf(repo.duplicatePlan(plan, u"Mine"_s, menuPlannerServerDay(10), menuPlannerServerDay(16))),
            u"permission-denied"_s);
        EXPECT_EQ(menuPlannerServerRefusalOf(repo.deletePlan(plan)), u"permission-denied"_s);
    });
    EXPECT_EQ(onServer(planPath), planBefore);
    EXPECT_EQ(onServer(mealPath), mealBefore);
    EXPECT_EQ(mealsOnServer(plan).size(), 1u);

    // Nobody may look below a plan that is gone, so a meal is seen to go
    // while its plan is there; the copy then goes with its meal.
    await(repo.removeMeal(plan, meal));
    EXPECT_TRUE(mealsOnServer(plan).empty());
    await(repo.deletePlan(copy));
    EXPECT_TRUE(onServer(u"meal_plans/"_s + copy).empty());
    ASSERT_TRUE(waitUntil([&] { return mine.size() == 1 && mine[0].id == plan; }, 10000));
}

} // namespace menu_planner_server_test
