/*
 * Checks how a meal plan is read from and written to a document map, how its date range is
 * labelled, and how a user's plans are streamed from the store. The fixture fixes the clock, so
 * dates that are filled in by default can be compared exactly. The store tests write documents
 * with put() and get them back through read() or the repository's listener. Streaming depends on
 * who is signed in, so the order of the sign-ups matters there.
 */
#include "app/features/menu_planner/models/meal_plan.h"
#include "app/features/menu_planner/repositories/menu_planner_repository.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace meal_plans_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::waitUntil;

namespace {

// Midnight in local time, the form in which the tests expect a plan's dates to come back.
QDateTime localDay(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0)); }

Value at(const QDateTime& local) { return docstore::Timestamp::fromDateTime(local); }

class MealPlans : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(now_);
    }
    void TearDown() override
    {
        // Undoes SetUp() in reverse. The clock is set through static calls, so a time left fixed
        // would carry over into later tests of the same binary.
        Clock::reset();
        AppFixture::TearDown();
    }
};

} // namespace

TEST_F(MealPlans, APlanReadsWithItsDefaultsWhateverIsMissingOrMisshapen)
{
    const MealPlan bare = MealPlan::fromJson(u"p"_s, Map {});
    EXPECT_EQ(bare.id, u"p"_s);
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.ownerId, QString());
    EXPECT_EQ(bare.startDate, now_);
    EXPECT_EQ(bare.endDate, now_);
    EXPECT_EQ(bare.createdAt, now_);
    EXPECT_FALSE(bare.householdId);

    // Each field is judged on its own: the number given as a name becomes an empty string and the
    // text "Monday" falls back to now, while the valid end date beside them is kept. A null
    // household reads the same as a missing one.
    const MealPlan odd = MealPlan::fromJson(u"p"_s,
        Map {{u"name"_s, qint64(7)}, {u"startDate"_s, "Monday"}, {u"endDate"_s, at(localDay(2025, 3, 9))},
            {u"householdId"_s, nullptr}});
    EXPECT_EQ(odd.name, QString());
    EXPECT_EQ(odd.startDate, now_);
    EXPECT_EQ(odd.endDate, localDay(2025, 3, 9));
    EXPECT_FALSE(odd.householdId);
}

TEST_F(MealPlans, TheDateRangeLabelIsTwoShortDaysWithoutYears)
{
    const struct {
        QDateTime start, end;
        const char* label;
    } cases[] = {
        {localDay(2025, 3, 3), localDay(2025, 3, 9), "3 Mar \u2013 9 Mar"},
        {localDay(2025, 2, 28), localDay(2025, 3, 6), "28 Feb \u2013 6 Mar"},
        {localDay(2024, 12, 30), localDay(2025, 1, 5), "30 Dec \u2013 5 Jan"},
    };
    for (const auto& c : cases) {
        MealPlan plan;
        plan.startDate = c.start;
        plan.endDate = c.end;
        // The label holds an en dash, which takes three bytes in UTF-8; read as Latin-1 it would
        // turn into three characters.
        EXPECT_EQ(plan.dateRangeLabel(), QString::fromUtf8(c.label));
    }
}

TEST_F(MealPlans, WhatIsWrittenReadsBackWithTheSameDays)
{
    MealPlan plan;
    plan.ownerId = u"alice"_s;
    plan.name = u"Week 10"_s;
    plan.startDate = localDay(2025, 3, 3);
    plan.endDate = localDay(2025, 3, 9);
    // The plan goes through the store and not straight from toJson() to fromJson(), so the stored
    // form of the values is tested as well.
    put(u"meal_plans/p1"_s, plan.toJson());
    const Map stored = read(u"meal_plans/p1"_s);
    // A plan without a household is written with an explicit null, so the key is present in the
    // document.
    EXPECT_TRUE(stored.at(u"householdId"_s).isNull());
    EXPECT_TRUE(stored.at(u"createdAt"_s).isTimestamp());
    const MealPlan back = MealPlan::fromJson(u"p1"_s, stored);
    EXPECT_EQ(back.name, u"Week 10"_s);
    EXPECT_EQ(back.startDate, plan.startDate);
    EXPECT_EQ(back.endDate, plan.endDate);
}

TEST_F(MealPlans, MyPlansStreamLatestStartFirstAndNoOneElses)
{
    const QString bob = signUp(u"bob@example.com"_s).uid;
    // Alice signs up last and is therefore the current user, whose plans the stream delivers.
    const QString alice = signUp(u"alice@example.com"_s).uid;
    // The id doubles as the name, and a plan covers seven days: a start on 3 March gives an end on
    // 9 March.
    const auto plan = [&](const char* id, const QString& owner, QDateTime start) {
        put(u"meal_plans/"_s + QLatin1String(id),
            Map {{u"ownerId"_s, owner}, {u"name"_s, id}, {u"startDate"_s, at(start)}, {u"endDate"_s, at(start.addDays(6))}});
    };
    plan("march", alice, localDay(2025, 3, 3));
    plan("may", alice, localDay(2025, 5, 5));
    plan("bobs", bob, localDay(2025, 4, 7));

    std::vector<QStringList> received;
    // Each call brings the whole ordered list and not a change to it, so the last entry in
    // `received` is the current state.
    const docstore::ListenerRegistration registration = MenuPlannerRepository().streamMyPlans([&](const std::vector<MealPlan>& plans) {
        QStringList ids;
        for (const MealPlan& p : plans)
            ids << p.id;
        received.push_back(ids);
    });
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back(), (QStringList {u"may"_s, u"march"_s}));

    // Starts between the two existing plans, so it has to be sorted into the middle and not
    // appended. Bob's plan of 7 April would land between "may" and "april" if it slipped in.
    plan("april", alice, localDay(2025, 4, 1));
    ASSERT_TRUE(waitUntil([&] { return received.back().size() == 3; }));
    EXPECT_EQ(received.back(), (QStringList {u"may"_s, u"april"_s, u"march"_s}));

    signOut();
    // With nobody signed in the call itself fails, so the empty callback is never needed.
    EXPECT_EQ(testing_support::errorCodeOf([] { (void)MenuPlannerRepository().streamMyPlans({}); }), u"unauthenticated"_s);
}

} // namespace meal_plans_test
