/*
 * Checks what the menu planner repository leaves in the document store: meal plans, and the meals
 * kept in a collection under each plan. A test signs in through the fixture, drives the
 * repository, then reads the raw documents back and parses them, so a wrong field or date shows up
 * even where the call itself succeeds. Some starting states are written straight to the store,
 * because they are too large or too irregular to build through the repository. Hooks and counters
 * on the storage engine show how work is split into reads and commits, and let a query fail
 * partway. Those counters also see the seeding writes, so they are reset after seeding and just
 * before the call under test.
 */
#include "app/features/menu_planner/repositories/menu_planner_repository.h"

#include "tests/support/app_fixture.h"

#include <QHash>
#include <QSet>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace menu_planner_repository_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

// Midnight in the process's local time zone. The same date is therefore a different instant once
// TZ changes, which the clock change test depends on.
QDateTime repoDay(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0)); }

// Gives documents written by hand a date of the store's own timestamp type.
docstore::Value repoAt(const QDateTime& local) { return docstore::Timestamp::fromDateTime(local); }

class MenuPlannerRepo : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        uid_ = signUp(u"cook@example.com"_s).uid;
    }

    // Reads with no limit, so neither the chunk counter nor the failing hook, which both look for
    // a limit, reacts to it. The path names the collection directly, so it also finds meals whose
    // plan document is gone.
    std::vector<docstore::DocumentSnapshot> mealsOf(const QString& planId)
    {
        return await(store().collection(u"meal_plans/"_s + planId + u"/meals"_s).get()).docs();
    }
    // The query asks for no order, so callers match meals by their text instead of by position.
    std::vector<PlannedMeal> plannedIn(const QString& planId)
    {
        std::vector<PlannedMeal> out;
        for (const docstore::DocumentSnapshot& doc : mealsOf(planId))
            out.push_back(PlannedMeal::fromJson(doc.id(), doc.data()));
        return out;
    }
    // `count` meals straight into the store, a few commits rather than one
    // repository call each.
    void putMeals(const QString& planId, int count, const QDateTime& day)
    {
        // At most 500 writes go into one commit: 1000 meals make two commits of 500, 450 make a
        // single one, and 0 make none.
        for (int from = 0; from < count; from += 500) {
            docstore::WriteBatch batch = store().batch();
            for (int i = from; i < std::min(count, from + 500); ++i) {
                PlannedMeal meal;
                meal.date = day;
                meal.customText = u"Meal %1"_s.arg(i);
                meal.sortOrder = i;
                // The index is padded to four digits, as in m0007, so each meal has its own id,
                // and its text "Meal 7" is just as unique. Tests can then tell a lost meal from
                // one written twice.
                batch.set(store().doc(u"meal_plans/%1/meals/m%2"_s.arg(planId).arg(i, 4, 10, QLatin1Char('0'))), meal.toJson());
            }
            await(batch.commit());
        }
    }
    // Counts the reads of a plan's meals in steps, through the storage's hook.
    void countChunkReads()
    {
        // Only meal queries that carry a limit are counted, which leaves out the plain reads the
        // tests make themselves. The hook stays installed until a test clears it.
        engine_->failQueryIf = [this](const docstore::QueryDefinition& q) {
            if (q.collectionPath.endsWith(u"/meals"_s) && q.limit)
                ++chunkReads_;
            // False lets the query go ahead; the hook is here to count, not to fail anything.
            return false;
        };
    }

    MenuPlannerRepository repo_;
    QString uid_;
    int chunkReads_ = 0;
};

} // namespace

TEST_F(MenuPlannerRepo, APlanIsCreatedAsTheSignedInUsersAndUpdatedInPlace)
{
    // No owner is passed in: the repository has to take it from the signed-in user, which the
    // ownerId check below confirms.
    const QString id = await(repo_.createPlan(u"Week 10"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
    const Map stored = read(u"meal_plans/"_s + id);
    EXPECT_EQ(stored.at(u"ownerId"_s).toString(), uid_);
    EXPECT_TRUE(stored.at(u"householdId"_s).isNull());
    EXPECT_TRUE(stored.at(u"createdAt"_s).isTimestamp());
    EXPECT_TRUE(stored.at(u"updatedAt"_s).isTimestamp());
    MealPlan plan = MealPlan::fromJson(id, stored);
    EXPECT_EQ(plan.name, u"Week 10"_s);
    EXPECT_EQ(plan.startDate, repoDay(2025, 3, 3));
    EXPECT_EQ(plan.endDate, repoDay(2025, 3, 9));

    // A time of day the caller carries along does not make another day.
    await(repo_.updatePlan(id, u"Spring week"_s, repoDay(2025, 3, 10).addSecs(15 * 3600), repoDay(2025, 3, 16)));
    plan = MealPlan::fromJson(id, read(u"meal_plans/"_s + id));
    EXPECT_EQ(plan.name, u"Spring week"_s);
    EXPECT_EQ(plan.startDate, repoDay(2025, 3, 10));
    EXPECT_EQ(plan.endDate, repoDay(2025, 3, 16));
    // The update is given no owner, so this shows that it leaves the fields it does not set alone.
    EXPECT_EQ(plan.ownerId, uid_);
}

TEST_F(MenuPlannerRepo, WritesAreRefusedWithoutAUserAPlanOrAUsableId)
{
    // Updating an absent plan must fail and not create it, as a plain set would; the next check
    // looks for such a leftover document.
    EXPECT_EQ(errorCodeOf(repo_.updatePlan(u"gone"_s, u"x"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9))), u"not-found"_s);
    EXPECT_FALSE(exists(u"meal_plans/gone"_s));
    EXPECT_EQ(errorCodeOf(repo_.updateMeal(u"gone"_s, u"m1"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  u"Soup"_s)),
        u"not-found"_s);
    // An empty id, one with a slash and one with a dot are refused as arguments. The plan "p" does
    // not exist either, yet the bad meal id is what gets reported.
    for (const QString& bad : {u""_s, u"a/b"_s, u"x.y"_s}) {
        EXPECT_EQ(errorCodeOf(repo_.assignMeal(bad, repoDay(2025, 3, 3), MealType::lunch)), u"invalid-argument"_s) << bad.toStdString();
        EXPECT_EQ(errorCodeOf(repo_.removeMeal(u"p"_s, bad)), u"invalid-argument"_s) << bad.toStdString();
        EXPECT_EQ(errorCodeOf(repo_.deletePlan(bad)), u"invalid-argument"_s) << bad.toStdString();
    }
    // Signing out comes last, since the calls above are expected to fail for reasons other than a
    // missing user.
    signOut();
    EXPECT_EQ(errorCodeOf(repo_.createPlan(u"x"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9))), u"unauthenticated"_s);
    // Covers the whole test: none of the refused calls, signed in or not, left a plan behind.
    EXPECT_TRUE(await(store().collection(u"meal_plans"_s).get()).empty());
}

TEST_F(MenuPlannerRepo, AMealGoesAfterTheOnesAlreadyInItsDayAndSlot)
{
    const QString plan = await(repo_.createPlan(u"Week"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
    const QDateTime wednesday = repoDay(2025, 3, 5);
    await(repo_.assignMeal(plan, wednesday, MealType::lunch, u"r1"_s, u"Soup"_s, 2));
    await(repo_.assignMeal(plan, wednesday, MealType::lunch, std::nullopt, std::nullopt, std::nullopt, u"Bread"_s));
    // Another slot and another day start their own count.
    await(repo_.assignMeal(plan, wednesday, MealType::dinner, std::nullopt, std::nullopt, std::nullopt, u"Pasta"_s));
    await(repo_.assignMeal(plan, repoDay(2025, 3, 6), MealType::lunch, std::nullopt, std::nullopt, std::nullopt, u"Salad"_s));
    // Noon on Wednesday still counts as Wednesday: the meal queues behind Soup (0) and Bread (1),
    // gets place 2, and is stored at midnight.
    const QString third = await(repo_.assignMeal(plan, wednesday.addSecs(12 * 3600), MealType::lunch, u"r2"_s, u"Pie"_s, 6));

    const Map stored = read(u"meal_plans/%1/meals/%2"_s.arg(plan, third));
    // Unset choices are written as explicit nulls and not left out, so a meal has nine fields
    // whichever choices were made.
    EXPECT_EQ(stored.size(), 9u);
    EXPECT_TRUE(stored.at(u"servings"_s).isNull());
    EXPECT_TRUE(stored.at(u"customText"_s).isNull());
    const PlannedMeal meal = PlannedMeal::fromJson(third, stored);
    EXPECT_EQ(meal.sortOrder, 2);
    EXPECT_EQ(meal.date, wednesday);
    EXPECT_EQ(meal.mealType, MealType::lunch);
    EXPECT_EQ(meal.recipeId, u"r2"_s);
    EXPECT_EQ(meal.recipeTitle, u"Pie"_s);
    EXPECT_EQ(meal.recipeServings, 6);
    // Pasta and Salad restart at 0 because the slot or the day differs. A text missing from the
    // table looks up as -1, which no valid place equals, so a stray meal fails too.
    const QHash<QString, int> expected {{u"Soup"_s, 0}, {u"Bread"_s, 1}, {u"Pasta"_s, 0}, {u"Salad"_s, 0}, {u"Pie"_s, 2}};
    for (const PlannedMeal& m : plannedIn(plan))
        EXPECT_EQ(m.sortOrder, expected.value(m.displayText(), -1)) << m.displayText().toStdString();
}

TEST_F(MenuPlannerRepo, UpdatingAMealReplacesAllFiveChoicesTogether)
{
    const QString plan = await(repo_.createPlan(u"Week"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
    const QString id = await(repo_.assignMeal(plan, repoDay(2025, 3, 4), MealType::dinner, u"r1"_s, u"Chilli"_s, 4));
    // Reads the document afresh on each call, so every check sees the state after the latest
    // update.
    const auto meal = [&] { return PlannedMeal::fromJson(id, read(u"meal_plans/%1/meals/%2"_s.arg(plan, id))); };

    // The 4 is what the recipe serves, the 6 what is planned for this meal; they are separate
    // fields.
    await(repo_.updateMeal(plan, id, u"r1"_s, u"Chilli"_s, 4, 6));
    EXPECT_EQ(meal().servings, 6);

    // An empty optional clears the stored value; it does not mean "leave as it is". Turning the
    // recipe into a note must drop its title and both servings.
    await(repo_.updateMeal(plan, id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, u"Eat out"_s));
    PlannedMeal note = meal();
    EXPECT_FALSE(note.isRecipeMeal());
    EXPECT_FALSE(note.recipeTitle);
    EXPECT_FALSE(note.recipeServings);
    EXPECT_FALSE(note.servings);
    EXPECT_EQ(note.displayText(), u"Eat out"_s);
    // The day, the slot and the place stay.
    EXPECT_EQ(note.date, repoDay(2025, 3, 4));
    EXPECT_EQ(note.mealType, MealType::dinner);

    // Servings and text are left to their defaults here, which clears the note's text again.
    await(repo_.updateMeal(plan, id, u"r2"_s, u"Tacos"_s, 2));
    const PlannedMeal recipe = meal();
    EXPECT_EQ(recipe.recipeId, u"r2"_s);
    EXPECT_FALSE(recipe.servings);
    EXPECT_FALSE(recipe.customText);

    await(repo_.removeMeal(plan, id));
    EXPECT_TRUE(mealsOf(plan).empty());
}

TEST_F(MenuPlannerRepo, TheMealsStreamEarliestDayFirst)
{
    const QString plan = await(repo_.createPlan(u"Week"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
    // Friday is added before Monday, so the order in which meals were added cannot pass for the
    // order by day.
    await(repo_.assignMeal(plan, repoDay(2025, 3, 7), MealType::dinner, std::nullopt, std::nullopt, std::nullopt, u"Fri"_s));
    await(repo_.assignMeal(plan, repoDay(2025, 3, 3), MealType::dinner, std::nullopt, std::nullopt, std::nullopt, u"Mon"_s));
    QStringList seen;
    // Each call brings the full list, hence the clear before filling. The callback writes to seen
    // by reference; seen is declared first and so is destroyed after the registration.
    const docstore::ListenerRegistration live = repo_.streamMeals(plan, [&](const std::vector<PlannedMeal>& meals) {
        seen.clear();
        for (const PlannedMeal& m : meals)
            seen << m.displayText();
    });
    // Snapshots arrive asynchronously, so the test waits for the expected number of meals before
    // comparing their order.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList {u"Mon"_s, u"Fri"_s}));
    await(repo_.assignMeal(plan, repoDay(2025, 3, 5), MealType::dinner, std::nullopt, std::nullopt, std::nullopt, u"Wed"_s));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (QStringList {u"Mon"_s, u"Wed"_s, u"Fri"_s}));
}

TEST_F(MenuPlannerRepo, AMealStoredWithoutADayIsStreamedAndCopied)
{
    const QString plan = await(repo_.createPlan(u"Week"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
    await(repo_.assignMeal(plan, repoDay(2025, 3, 3), MealType::dinner, std::nullopt, std::nullopt, std::nullopt, u"Mon"_s));
    // Written by hand because assigning a meal takes a date. The document has no date field at
    // all, and must neither vanish from the stream nor be skipped by the copy.
    put(u"meal_plans/"_s + plan + u"/meals/undated"_s, Map {{u"mealType"_s, u"lunch"_s}, {u"customText"_s, u"Undated"_s}});
    QStringList seen;
    const docstore::ListenerRegistration live = repo_.streamMeals(plan, [&](const std::vector<PlannedMeal>& meals) {
        seen.clear();
        for (const PlannedMeal& m : meals)
            seen << m.displayText();
    });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_TRUE(seen.contains(u"Undated"_s));
    const QString copy = await(repo_.duplicatePlan(plan, u"Copy"_s, repoDay(2025, 3, 10), repoDay(2025, 3, 16)));
    EXPECT_EQ(plannedIn(copy).size(), 2u);
}

TEST_F(MenuPlannerRepo, DeletingAPlanTakesItsMealsInStepsOf400ThenThePlan)
{
    // A read that returns fewer than 400 meals ends the loop. With 400 the first page is full, so
    // a second read is needed to find nothing left, and it adds no empty commit. With 1000 the
    // pages are 400, 400 and 200. The closing commit of 1 is the plan itself.
    const struct {
        int meals;
        int reads;
        std::vector<int> commits;
    } cases[] = {
        {0, 1, {1}},
        {3, 1, {3, 1}},
        {400, 2, {400, 1}},
        {1000, 3, {400, 400, 200, 1}},
    };
    for (const auto& c : cases) {
        const QString plan = await(repo_.createPlan(u"Week"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
        putMeals(plan, c.meals, repoDay(2025, 3, 4));
        chunkReads_ = 0;
        countChunkReads();
        // Cleared after seeding, since putMeals commits through the same engine.
        engine_->commitSizes.clear();
        await(repo_.deletePlan(plan));
        engine_->failQueryIf = {};
        EXPECT_EQ(chunkReads_, c.reads) << c.meals;
        EXPECT_EQ(engine_->commitSizes, c.commits) << c.meals;
        EXPECT_FALSE(exists(u"meal_plans/"_s + plan));
        // Checked apart from the plan, because meals can outlive their plan document in this
        // store.
        EXPECT_TRUE(mealsOf(plan).empty());
    }
}

TEST_F(MenuPlannerRepo, AFailedDeleteKeepsThePlanAndDeletingAgainFinishes)
{
    const QString plan = await(repo_.createPlan(u"Week"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
    putMeals(plan, 450, repoDay(2025, 3, 4));
    int reads = 0;
    // Fails the second limited read. Of 450 meals the first 400 are already deleted by then, which
    // leaves the 50 counted below. The plan goes last, so it is still there to be deleted again.
    engine_->failQueryIf = [&](const docstore::QueryDefinition& q) { return q.limit && ++reads == 2; };
    EXPECT_EQ(errorCodeOf(repo_.deletePlan(plan)), u"unavailable"_s);
    // The hook refers to a local variable, so it must be removed before the test returns.
    engine_->failQueryIf = {};
    EXPECT_TRUE(exists(u"meal_plans/"_s + plan));
    EXPECT_EQ(mealsOf(plan).size(), 50u);
    await(repo_.deletePlan(plan));
    EXPECT_FALSE(exists(u"meal_plans/"_s + plan));
    EXPECT_TRUE(mealsOf(plan).empty());
}

TEST_F(MenuPlannerRepo, ADuplicateMovesEveryMealByTheDaysBetweenTheStarts)
{
    const QString source = await(repo_.createPlan(u"Week 10"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
    const QString wed = await(repo_.assignMeal(source, repoDay(2025, 3, 5), MealType::lunch, u"r1"_s, u"Chilli"_s, 4));
    // A newly assigned meal has no servings of its own, so an update sets them. Using 6 against
    // the recipe's 4 shows up a copy that mixes the two fields.
    await(repo_.updateMeal(source, wed, u"r1"_s, u"Chilli"_s, 4, 6));
    await(repo_.assignMeal(source, repoDay(2025, 3, 5), MealType::lunch, std::nullopt, std::nullopt, std::nullopt, u"Bread"_s));
    await(repo_.assignMeal(source, repoDay(2025, 3, 9), MealType::snack, std::nullopt, std::nullopt, std::nullopt, u"Cake"_s));
    const std::vector<PlannedMeal> before = plannedIn(source);

    // The shift is the number of days between the two start dates. From 3 to 10 March it is 7, so
    // the 5th becomes the 12th; to 24 February it is -7, so Sunday the 9th becomes 2 March; to 29
    // December it is 301, which takes the 9th to 4 January.
    const struct {
        QDateTime start, end;
        QDate wednesday, sunday;
    } cases[] = {
        // Next week.
        {repoDay(2025, 3, 10), repoDay(2025, 3, 16), QDate(2025, 3, 12), QDate(2025, 3, 16)},
        // Earlier, and a shorter plan: Sunday's meal lies past its end and is copied all the same.
        {repoDay(2025, 2, 24), repoDay(2025, 2, 27), QDate(2025, 2, 26), QDate(2025, 3, 2)},
        // Across the end of a year.
        {repoDay(2025, 12, 29), repoDay(2026, 1, 4), QDate(2025, 12, 31), QDate(2026, 1, 4)},
    };
    for (const auto& c : cases) {
        const QString copy = await(repo_.duplicatePlan(source, u"Copy"_s, c.start, c.end));
        const MealPlan plan = MealPlan::fromJson(copy, read(u"meal_plans/"_s + copy));
        EXPECT_EQ(plan.ownerId, uid_);
        EXPECT_EQ(plan.name, u"Copy"_s);
        EXPECT_EQ(plan.startDate, c.start);
        EXPECT_EQ(plan.endDate, c.end);
        const std::vector<PlannedMeal> copies = plannedIn(copy);
        ASSERT_EQ(copies.size(), before.size());
        for (const PlannedMeal& m : copies) {
            // Copies get new ids, so the original is found by its text, which is unique among
            // these three meals.
            const auto original = std::find_if(before.begin(), before.end(),
                [&](const PlannedMeal& b) { return b.displayText() == m.displayText(); });
            ASSERT_NE(original, before.end());
            EXPECT_NE(m.id, original->id);
            EXPECT_EQ(m.date, (m.displayText() == u"Cake"_s ? c.sunday : c.wednesday).startOfDay()) << m.displayText().toStdString();
            EXPECT_EQ(m.mealType, original->mealType);
            EXPECT_EQ(m.recipeId, original->recipeId);
            EXPECT_EQ(m.recipeServings, original->recipeServings);
            EXPECT_EQ(m.servings, original->servings);
            EXPECT_EQ(m.customText, original->customText);
            EXPECT_EQ(m.sortOrder, original->sortOrder);
        }
    }
    // The source is untouched.
    EXPECT_EQ(plannedIn(source).size(), before.size());
    EXPECT_EQ(MealPlan::fromJson(source, read(u"meal_plans/"_s + source)).startDate, repoDay(2025, 3, 3));
}

// The week of the spring clock change has 167 hours: meals move by days on
// the calendar, so each still lands on its day's midnight.
TEST_F(MenuPlannerRepo, ADuplicateAcrossAClockChangeKeepsMealsAtMidnight)
{
    // A null value means TZ was not set at all, as opposed to set but empty, and decides below
    // whether it is unset or put back.
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/London");
    // Makes the C library take up the changed variable; it is called again after TZ is restored.
    tzset();
    const QString source = await(repo_.createPlan(u"Before"_s, repoDay(2025, 3, 24), repoDay(2025, 3, 30)));
    await(repo_.assignMeal(source, repoDay(2025, 3, 28), MealType::dinner, std::nullopt, std::nullopt, std::nullopt, u"Fri"_s));
    await(repo_.assignMeal(source, repoDay(2025, 3, 30), MealType::dinner, std::nullopt, std::nullopt, std::nullopt, u"Sun"_s));
    // Clocks in London go forward on 30 March 2025. Adding 7 times 24 hours would put Friday's
    // meal at 01:00 on 4 April, and cutting the 167 hours between the starts down to whole days
    // would give 6, not 7.
    const QString copy = await(repo_.duplicatePlan(source, u"After"_s, repoDay(2025, 3, 31), repoDay(2025, 4, 6)));
    QHash<QString, QDateTime> days;
    for (const PlannedMeal& m : plannedIn(copy))
        days.insert(m.displayText(), m.date);
    // The expected midnights are built while London time is still in force, since repoDay uses the
    // local zone.
    const QDateTime friday = repoDay(2025, 4, 4);
    const QDateTime sunday = repoDay(2025, 4, 6);
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
    EXPECT_EQ(days.value(u"Fri"_s), friday);
    EXPECT_EQ(days.value(u"Sun"_s), sunday);
}

TEST_F(MenuPlannerRepo, ADuplicateIsOneCommitWhileItFitsAndCommitsOf500PastThat)
{
    // The plan document takes one place in the first commit. So 499 meals fill it exactly to 500,
    // while 600 meals make 601 writes, split into 500 and 101.
    const struct {
        int meals;
        std::vector<int> commits;
    } cases[] = {
        {0, {1}},
        {499, {500}},
        {600, {500, 101}},
    };
    for (const auto& c : cases) {
        const QString source = await(repo_.createPlan(u"Big"_s, repoDay(2025, 3, 3), repoDay(2025, 3, 9)));
        putMeals(source, c.meals, repoDay(2025, 3, 4));
        engine_->commitSizes.clear();
        const QString copy = await(repo_.duplicatePlan(source, u"Big copy"_s, repoDay(2025, 3, 10), repoDay(2025, 3, 16)));
        EXPECT_EQ(engine_->commitSizes, c.commits) << c.meals;
        EXPECT_TRUE(exists(u"meal_plans/"_s + copy));
        const std::vector<PlannedMeal> copies = plannedIn(copy);
        EXPECT_EQ(int(copies.size()), c.meals);
        QSet<QString> texts;
        for (const PlannedMeal& m : copies) {
            texts.insert(m.displayText());
            EXPECT_EQ(m.date, repoDay(2025, 3, 11));
        }
        // Counting distinct texts as well as documents shows that no meal was copied twice in
        // place of another where the commits divide.
        EXPECT_EQ(int(texts.size()), c.meals);
    }
}

TEST_F(MenuPlannerRepo, AMissingOrSomeoneElsesSourceIsNotFoundAndNothingIsWritten)
{
    // Three kinds of source follow: "theirs" belongs to another user, "gone" has meals but no plan
    // document, and "never" has nothing at all.
    put(u"meal_plans/theirs"_s, Map {{u"ownerId"_s, u"someone-else"_s}, {u"name"_s, u"Theirs"_s}, {u"startDate"_s, repoAt(repoDay(2025, 3, 3))}});
    put(u"meal_plans/theirs/meals/m1"_s, Map {{u"date"_s, repoAt(repoDay(2025, 3, 4))}, {u"customText"_s, u"Soup"_s}});
    put(u"meal_plans/gone/meals/m1"_s, Map {{u"date"_s, repoAt(repoDay(2025, 3, 4))}, {u"customText"_s, u"Soup"_s}});
    for (const QString& source : {u"gone"_s, u"theirs"_s, u"never"_s}) {
        engine_->commits = 0;
        // The exception is caught by hand because the message matters as well as the code: both
        // are the same for all three sources, so the caller cannot tell someone else's plan from a
        // missing one.
        try {
            await(repo_.duplicatePlan(source, u"Copy"_s, repoDay(2025, 3, 10), repoDay(2025, 3, 16)));
            ADD_FAILURE() << "copied " << source.toStdString();
        } catch (const docstore::StoreError& e) {
            EXPECT_EQ(e.code(), u"not-found"_s);
            EXPECT_EQ(e.message(), u"Source plan not found"_s);
        }
        EXPECT_EQ(engine_->commits, 0) << source.toStdString();
    }
    // The one plan is "theirs". Meals stored under "gone" do not make it a plan document, and no
    // copy was added.
    EXPECT_EQ(await(store().collection(u"meal_plans"_s).get()).size(), 1);
}

} // namespace menu_planner_repository_test
