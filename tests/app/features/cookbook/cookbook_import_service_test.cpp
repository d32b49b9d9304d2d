/*
 * Checks a fixed table of recipe facts and the run that applies it to the signed-in user's stored
 * recipes. The table tests read the rows directly and need no store. The fixture tests seed
 * documents through recipe(), await applyRecipeMetadata(), then compare the returned counts and
 * the documents read back. The counts are per table row, not per recipe, so updated and skipped
 * add up to 67 however many recipes were seeded. The seeded cuisine is one the table may not hold,
 * which is how a test tells a written recipe from an untouched one.
 */
#include "app/features/cookbook/services/cookbook_import_service.h"

#include "tests/app/features/cookbook/cookbook_refusing_store.h"
#include "tests/support/app_fixture.h"

#include <algorithm>
#include <set>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace cookbook_import_service_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::textList;

namespace {

// Matches the title exactly, case included, and gives null when no row has it, so callers check
// before dereferencing. The pointer leads into the table itself and is usable only while that
// table lives.
const RecipeMetadataRow* metadataRowTitled(const QString& title)
{
    for (const RecipeMetadataRow& row : CookbookImportService::recipeMetadataTable()) {
        if (row.title == title)
            return &row;
    }
    return nullptr;
}

// Alice is signed in; Bob owns one recipe of a known title.
class RecipeMetadataUpdate : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(u"bob@example.com"_s).uid;
        // Alice signs up last, which leaves her as the current user; swapping the two sign-ups
        // would run the tests as Bob.
        alice_ = signUp(u"alice@example.com"_s).uid;
    }

    // A recipe last updated `updatedSeconds` after a fixed moment, holding
    // facts the table will replace and others it must leave alone.
    void recipe(const QString& path, const QString& owner, const QString& title, qint64 updatedSeconds,
        QStringList dietaryFlags = {u"Vegan"_s})
    {
        // French is outside the table's cuisines and 5 minutes is below its lowest value of 30, so
        // either one still being there proves the recipe was not written. Notes and version are
        // there to show that fields outside the table survive.
        put(path, Map {{u"ownerId"_s, owner}, {u"title"_s, title}, {u"cuisineType"_s, "French"},
                      {u"cookMinutes"_s, qint64(5)}, {u"dietaryFlags"_s, textList(dietaryFlags)},
                      {u"notes"_s, "mine"}, {u"version"_s, qint64(3)},
                      {u"updatedAt"_s, docstore::Timestamp {1700000000 + updatedSeconds, 0}}});
    }

    QString alice_;
    QString bob_;
};

} // namespace

TEST(RecipeMetadataTable, HoldsSixtySevenDistinctTitlesWithinItsKnownValues)
{
    const std::vector<RecipeMetadataRow>& table = CookbookImportService::recipeMetadataTable();
    ASSERT_EQ(table.size(), 67u);
    EXPECT_EQ(table.front().title, u"Spaghetti Bolognese"_s);
    EXPECT_EQ(table.back().title, u"Classic Omelette"_s);
    const std::set<QString> cuisines {u"Italian"_s, u"Indian"_s, u"British"_s, u"Asian"_s, u"Mexican"_s,
        u"International"_s, u"Greek"_s};
    std::set<QString> titles;
    for (const RecipeMetadataRow& row : table) {
        SCOPED_TRACE(row.title.toStdString());
        // Lower-cased because recipes are matched without regard to case: two rows differing only
        // in case would compete for the same recipe. The set then comes out smaller than the table
        // and the size check at the end fails.
        titles.insert(row.title.toLower());
        EXPECT_EQ(row.title, row.title.trimmed());
        EXPECT_TRUE(cuisines.count(row.cuisineType));
        // Allows the tens from 30 to 100, both ends included: 70 passes, while 75 and 110 do not.
        EXPECT_TRUE(row.cookMinutes >= 30 && row.cookMinutes <= 100 && row.cookMinutes % 10 == 0);
        EXPECT_TRUE(row.dietaryFlags.isEmpty() || row.dietaryFlags == QStringList {u"Vegetarian"_s});
    }
    EXPECT_EQ(titles.size(), table.size());
}

TEST(RecipeMetadataTable, FishAndSausageDishesAreNotVegetarian)
{
    struct Expected {
        const char* title;
        const char* cuisine;
        int minutes;
        QStringList flags;
    };
    const std::vector<Expected> rows {
        {"Salmon & Roasted Vegetable Traybake", "British", 70, {}},
        {"Grilled Salmon with Lemon", "International", 50, {}},
        {"Baked Salmon with Herbs", "International", 30, {}},
        {"Sausage and Mash", "International", 30, {}},
        // Their neighbours keep theirs.
        {"Roasted Vegetable Traybake", "British", 30, {u"Vegetarian"_s}},
        {"Classic British Pancakes", "British", 70, {u"Vegetarian"_s}},
        {"Vegetable Lasagna", "International", 40, {u"Vegetarian"_s}},
    };
    for (const Expected& expected : rows) {
        SCOPED_TRACE(expected.title);
        const RecipeMetadataRow* row = metadataRowTitled(QString::fromUtf8(expected.title));
        // Stops the test here on a missing title, since the next lines dereference the row.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->cuisineType, QString::fromUtf8(expected.cuisine));
        EXPECT_EQ(row->cookMinutes, expected.minutes);
        EXPECT_EQ(row->dietaryFlags, expected.flags);
    }
}

TEST_F(RecipeMetadataUpdate, AUserWithoutRecipesHasEveryRowSkipped)
{
    recipe(u"recipes/bobs"_s, bob_, u"Roast Beef"_s, 10);
    const RecipeMetadataCounts counts = await(CookbookImportService::applyRecipeMetadata());
    // Bob's recipe does not count for Alice, so each of the 67 rows finds nothing to write and is
    // counted as skipped.
    EXPECT_EQ(counts.skipped, 67);
    EXPECT_EQ(counts.updated, 0);
    EXPECT_EQ(read(u"recipes/bobs"_s).at(u"cuisineType"_s).toString(), u"French"_s);
}

TEST_F(RecipeMetadataUpdate, ReplacesTheThreeFactsOfTheUsersMatchingRecipesOnly)
{
    // Surrounding blanks, the tab and the lower case must not keep this title from matching the
    // row Spaghetti Bolognese.
    recipe(u"recipes/bolognese"_s, alice_, u"  spaghetti bolognese \t"_s, 10);
    recipe(u"recipes/olderPie"_s, alice_, u"Fish Pie"_s, 20);
    recipe(u"recipes/newerPie"_s, alice_, u"FISH PIE"_s, 30);
    recipe(u"recipes/salmon"_s, alice_, u"Baked Salmon with Herbs"_s, 40, {u"Vegetarian"_s});
    recipe(u"recipes/omelette"_s, alice_, u"Classic Omelette"_s, 50, {});
    recipe(u"recipes/unknown"_s, alice_, u"Toast"_s, 60);
    recipe(u"recipes/bobs"_s, bob_, u"Roast Beef"_s, 70);
    recipe(u"cocktails/pie"_s, alice_, u"Fish Pie"_s, 80);

    const RecipeMetadataCounts counts = await(CookbookImportService::applyRecipeMetadata());
    EXPECT_EQ(counts.updated, 4);
    // Four rows find a recipe: bolognese, fish pie, salmon and omelette, and 67 - 4 = 63 do not.
    // The second pie and the toast add to neither count, because rows are counted and not recipes.
    EXPECT_EQ(counts.skipped, 63);

    struct Outcome {
        const char* path;
        const char* cuisine;
        qint64 minutes;
        QStringList flags;
    };
    const std::vector<Outcome> outcomes {
        {"recipes/bolognese", "Italian", 100, {}},
        {"recipes/olderPie", "British", 50, {}},
        {"recipes/salmon", "International", 30, {}},
        {"recipes/omelette", "International", 40, {u"Vegetarian"_s}},
        // Of two of one title, the more recently updated is left; so are
        // titles the table does not know, other people's and the cocktails.
        {"recipes/newerPie", "French", 5, {u"Vegan"_s}},
        {"recipes/unknown", "French", 5, {u"Vegan"_s}},
        {"recipes/bobs", "French", 5, {u"Vegan"_s}},
        {"cocktails/pie", "French", 5, {u"Vegan"_s}},
    };
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.path);
        const Map stored = read(QString::fromUtf8(outcome.path));
        EXPECT_EQ(stored.at(u"cuisineType"_s).toString(), QString::fromUtf8(outcome.cuisine));
        EXPECT_EQ(stored.at(u"cookMinutes"_s).toInteger(), outcome.minutes);
        EXPECT_EQ(strings(stored.at(u"dietaryFlags"_s)), outcome.flags);
        EXPECT_EQ(stored.at(u"notes"_s).toString(), u"mine"_s);
        EXPECT_EQ(stored.at(u"version"_s).toInteger(), 3) << "no new version for a metadata fix";
        // The run also files no earlier copy of the recipe, so its versions collection stays
        // empty.
        EXPECT_FALSE(testing_support::await(store().collection(QString::fromUtf8(outcome.path) + u"/versions"_s).get())
                         .docs()
                         .size());
    }
    const auto updatedAt = [&](const char* path) { return read(QString::fromUtf8(path)).at(u"updatedAt"_s); };
    // The written pie gets a new update time in place of its seeded 1700000000 + 20, while the one
    // left alone keeps its 1700000000 + 30.
    EXPECT_NE(updatedAt("recipes/olderPie"), Value(docstore::Timestamp {1700000020, 0}));
    EXPECT_EQ(updatedAt("recipes/newerPie"), Value(docstore::Timestamp {1700000030, 0}));

    // Once more: the same counts, and the facts written stay as they are.
    const RecipeMetadataCounts again = await(CookbookImportService::applyRecipeMetadata());
    // The first run changed the update time of one pie, so which of the two is the older may
    // differ now. The row still writes one recipe, so the counts hold; the facts are compared on
    // the bolognese, which has no twin.
    EXPECT_EQ(again.updated, counts.updated);
    EXPECT_EQ(again.skipped, counts.skipped);
    const Map bolognese = read(u"recipes/bolognese"_s);
    EXPECT_EQ(bolognese.at(u"cuisineType"_s).toString(), u"Italian"_s);
    EXPECT_EQ(bolognese.at(u"cookMinutes"_s).toInteger(), 100);
    // The title is matched in trimmed form but stored as the user typed it, blanks included.
    EXPECT_EQ(bolognese.at(u"title"_s).toString(), u"  spaghetti bolognese \t"_s);
}

TEST_F(RecipeMetadataUpdate, NothingIsWrittenWhenNobodyIsSignedInOrTheRecipesCannotBeRead)
{
    recipe(u"recipes/pie"_s, alice_, u"Fish Pie"_s, 10);
    // Taken after seeding, so the comparison at the end covers just the two failed runs.
    const int commits = engine_->commits;

    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(CookbookImportService::applyRecipeMetadata()), u"unavailable"_s);
    setReadsFail(false);

    signOut();
    // Caught by hand to check both the type and the message; an exception of another type leaves
    // the test body and fails it.
    try {
        (void)await(CookbookImportService::applyRecipeMetadata());
        ADD_FAILURE() << "ran without a signed-in user";
    } catch (const NoUserLoggedInError& error) {
        EXPECT_STREQ(error.what(), "Not signed in");
    }
    EXPECT_EQ(engine_->commits, commits);
    EXPECT_EQ(read(u"recipes/pie"_s).at(u"cuisineType"_s).toString(), u"French"_s);
}

TEST_F(RecipeMetadataUpdate, AFailedWriteSkipsItsRowAndTheOthersAreStillTried)
{
    recipe(u"recipes/bolognese"_s, alice_, u"Spaghetti Bolognese"_s, 10);
    recipe(u"recipes/pie"_s, alice_, u"Fish Pie"_s, 20);
    recipe(u"recipes/omelette"_s, alice_, u"Classic Omelette"_s, 30);
    // Installed once the recipes are in place, so seeding is not affected. The predicate sees the
    // whole list of writes in a commit and refuses it if the pie is among them. The other two
    // recipes can therefore only succeed if they are not committed together with the pie.
    useCookbookRefusingStore(registry_, filePath(), [](const std::vector<docstore::WriteOperation>& writes) {
        return std::any_of(writes.begin(), writes.end(),
            [](const docstore::WriteOperation& w) { return w.path == u"recipes/pie"_s; });
    });

    const RecipeMetadataCounts counts = await(CookbookImportService::applyRecipeMetadata());
    EXPECT_EQ(counts.updated, 2);
    // 64 rows have no recipe, and the refused pie makes 65.
    EXPECT_EQ(counts.skipped, 65);
    EXPECT_EQ(read(u"recipes/pie"_s).at(u"cuisineType"_s).toString(), u"French"_s);
    EXPECT_EQ(read(u"recipes/bolognese"_s).at(u"cuisineType"_s).toString(), u"Italian"_s);
    EXPECT_EQ(read(u"recipes/omelette"_s).at(u"cuisineType"_s).toString(), u"International"_s);
}

} // namespace cookbook_import_service_test
