/*
 * Exercises the recipe repository against the fixture's document store: live streams, single
 * reads, creation and patches. Each test starts from the same six seeded documents with Alice
 * signed in, and their differing owners, access maps and update times decide which recipes a call
 * returns and in what order. Streams deliver later and repeatedly, so their results gather in a
 * Received that the tests poll with waitUntil; one-time calls are awaited instead. Calls that need
 * a user are also tried after signing out.
 */
#include "app/features/cookbook/repositories/recipe_repository.h"

#include "tests/support/app_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_repository_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Timestamp;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

// What one stream has delivered so far.
struct Received {
    // One entry per delivery, holding the recipe ids in the order received, so the number of
    // entries also tells how often the stream has delivered.
    std::vector<QStringList> lists;
    QStringList errors;
    RecipeRepository::RecipesHandler onRecipes()
    {
        // The handler keeps a pointer to this object, which must therefore outlive the stream. The
        // tests declare it before the registration, so it is destroyed after it.
        return [this](const std::vector<Recipe>& recipes) {
            QStringList ids;
            for (const Recipe& r : recipes)
                ids << r.id;
            lists.push_back(ids);
        };
    }
    RecipeRepository::ErrorHandler onError()
    {
        return [this](const QString& error) { errors << error; };
    }
};

// Alice is signed in. In the cook book: her own private "mine" and
// published "minePub"; Bob's "forAlice" naming her as a viewer, "aliceEdits"
// naming her only as an editor, and his published "bobPub". A cocktail of
// Alice's sits in the other book.
class RecipeRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Bob comes first, so that Alice, signed up last, is the user who stays signed in.
        bob_ = signUp(u"bob@example.com"_s).uid;
        alice_ = signUp(u"alice@example.com"_s).uid;
        // The last argument sets the update time in seconds after a common start. The values do
        // not follow the order of insertion, so a list in the right order must have been sorted by
        // time.
        recipe(u"recipes/mine"_s, alice_, "private", {}, {}, 10);
        recipe(u"recipes/minePub"_s, alice_, "published", {}, {}, 40);
        recipe(u"recipes/forAlice"_s, bob_, "specific", {alice_}, {}, 30);
        recipe(u"recipes/aliceEdits"_s, bob_, "specific", {}, {alice_}, 50);
        recipe(u"recipes/bobPub"_s, bob_, "published", {}, {}, 20);
        recipe(u"cocktails/mojito"_s, alice_, "published", {}, {}, 60);
    }

    void recipe(const QString& path, const QString& owner, const char* level, const QStringList& viewers,
        const QStringList& editors, qint64 updatedSeconds)
    {
        const Map access {{u"level"_s, level}, {u"viewerUids"_s, testing_support::textList(viewers)},
            {u"editorUids"_s, testing_support::textList(editors)}};
        // The path serves as the title. No version is written, which the patch test relies on when
        // it checks that none appears.
        put(path, Map {{u"ownerId"_s, owner}, {u"title"_s, path}, {u"access"_s, access},
                      {u"updatedAt"_s, docstore::Timestamp {1700000000 + updatedSeconds, 0}}});
    }

    const RecipeRepository cookbook_ {u"recipes"_s, u"recipe_images"_s};
    QString alice_;
    QString bob_;
};

} // namespace

TEST_F(RecipeRepositoryTest, EachStreamSelectsItsRecipesNewestFirst)
{
    Received mine, shared, published, cocktails;
    const docstore::ListenerRegistration a = cookbook_.streamMyRecipes(mine.onRecipes());
    const docstore::ListenerRegistration b = cookbook_.streamSharedWithMe(shared.onRecipes());
    const docstore::ListenerRegistration c = cookbook_.streamPublished(published.onRecipes());
    // The same class bound to another collection: the mojito has the latest time of all, yet must
    // not show up in the cook book's streams.
    const docstore::ListenerRegistration d
        = RecipeRepository(u"cocktails"_s, u"cocktail_images"_s).streamMyRecipes(cocktails.onRecipes());
    // Waits for all four streams, because back() on a list without a delivery would be undefined.
    ASSERT_TRUE(waitUntil([&] { return !mine.lists.empty() && !shared.lists.empty() && !published.lists.empty() && !cocktails.lists.empty(); }));
    EXPECT_EQ(mine.lists.back(), (QStringList {u"minePub"_s, u"mine"_s}));
    // Named as an editor only is not shared with her.
    EXPECT_EQ(shared.lists.back(), QStringList {u"forAlice"_s});
    // Published recipes come from everybody, the user's own included: hers at 40 stands before
    // Bob's at 20.
    EXPECT_EQ(published.lists.back(), (QStringList {u"minePub"_s, u"bobPub"_s}));
    EXPECT_EQ(cocktails.lists.back(), QStringList {u"mojito"_s});

    // A change comes as the whole list again, in the new order.
    recipe(u"recipes/mine"_s, alice_, "published", {}, {}, 90);
    // The recipe has just been published with the time 90, so it joins this list as its third
    // entry and leads it, ahead of 40 and 20.
    ASSERT_TRUE(waitUntil([&] { return published.lists.back().size() == 3; }));
    EXPECT_EQ(published.lists.back(), (QStringList {u"mine"_s, u"minePub"_s, u"bobPub"_s}));
    EXPECT_EQ(mine.lists.back(), (QStringList {u"mine"_s, u"minePub"_s}));
}

TEST_F(RecipeRepositoryTest, AnUnreadableRecipeFailsThatDeliveryAndTheStreamGoesOn)
{
    Received mine;
    const docstore::ListenerRegistration registration = cookbook_.streamMyRecipes(mine.onRecipes(), mine.onError());
    // The first good list has to arrive before the broken recipe is written; only then does a
    // count of one further down prove that the failure delivered nothing.
    ASSERT_TRUE(waitUntil([&] { return !mine.lists.empty(); }));

    // Recipe::fromJson alone reads such a text as the default of 4 servings with a warning.
    // Through the stream the same value becomes an error.
    put(u"recipes/broken"_s, Map {{u"ownerId"_s, alice_}, {u"servings"_s, "four"},
                                 {u"updatedAt"_s, docstore::Timestamp {1700000100, 0}}});
    ASSERT_TRUE(waitUntil([&] { return !mine.errors.isEmpty(); }));
    // The error names the document, so the bad recipe can be found among the others.
    EXPECT_TRUE(mine.errors.front().contains(u"recipes/broken"_s));
    EXPECT_EQ(mine.lists.size(), 1u);

    put(u"recipes/broken"_s, Map {{u"ownerId"_s, alice_}, {u"servings"_s, qint64(2)},
                                 {u"updatedAt"_s, docstore::Timestamp {1700000100, 0}}});
    // Repairing the document is enough to get the next list, with no new subscription. Its time of
    // 100 puts it before 40 and 10.
    ASSERT_TRUE(waitUntil([&] { return mine.lists.size() == 2u; }));
    EXPECT_EQ(mine.lists.back(), (QStringList {u"broken"_s, u"minePub"_s, u"mine"_s}));
}

TEST_F(RecipeRepositoryTest, WithNobodySignedInTheUsersStreamsFailAtOnce)
{
    signOut();
    Received received;
    // The call itself fails, before there is a stream, so the code is caught around the call and
    // no error handler is passed.
    EXPECT_EQ(errorCodeOf([&] { (void)cookbook_.streamMyRecipes(received.onRecipes()); }), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf([&] { (void)cookbook_.streamSharedWithMe(received.onRecipes()); }), u"unauthenticated"_s);
}

TEST_F(RecipeRepositoryTest, ACreatedRecipeIsStampedByTheServerAndReadsBack)
{
    Recipe recipe;
    recipe.ownerId = alice_;
    recipe.title = u"Pea soup"_s;
    recipe.servings = 2;
    // The recipe has no id of its own; the new one is the result of the call.
    const QString id = await(cookbook_.createRecipe(recipe));
    ASSERT_FALSE(id.isEmpty());

    const Map stored = read(u"recipes/"_s + id);
    // Recipe::toJson writes no times, so both come from the repository's own write.
    EXPECT_TRUE(stored.at(u"createdAt"_s).isTimestamp());
    EXPECT_TRUE(stored.at(u"updatedAt"_s).isTimestamp());
    EXPECT_FALSE(stored.contains(u"id"_s));

    const std::optional<Recipe> back = await(cookbook_.getRecipe(id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->title, u"Pea soup"_s);
    EXPECT_EQ(back->servings, 2);
    EXPECT_TRUE(back->updatedAt);

    // A missing recipe is an empty result and not an error, unlike a patch to one.
    EXPECT_FALSE(await(cookbook_.getRecipe(u"nothingHere"_s)));
}

TEST_F(RecipeRepositoryTest, GetMyRecipesGivesOnlyTheUsersOwnNewestFirst)
{
    const std::vector<Recipe> mine = await(cookbook_.getMyRecipes());
    QStringList ids;
    for (const Recipe& r : mine)
        ids << r.id;
    // The one-time read selects and sorts like the stream: 40 before 10, and nothing of Bob's,
    // even what he shares with her.
    EXPECT_EQ(ids, (QStringList {u"minePub"_s, u"mine"_s}));

    signOut();
    EXPECT_EQ(errorCodeOf(cookbook_.getMyRecipes()), u"unauthenticated"_s);
}

TEST_F(RecipeRepositoryTest, APatchChangesOnlyTheNamedFieldsAndStampsTheTime)
{
    // Read before the patch, as the seeded time is what the new stamp is compared with.
    const Timestamp before = read(u"recipes/mine"_s).at(u"updatedAt"_s).asTimestamp().value();
    // The dotted key reaches into the nested map and sets one entry. Giving a whole "access" map
    // instead would replace the level and the lists with it.
    await(cookbook_.patchRecipe(u"mine"_s,
        Map {{u"access.householdId"_s, "h1"}, {u"dietaryFlags"_s, testing_support::textList({u"Vegan"_s})}}));

    const Map stored = read(u"recipes/mine"_s);
    const Map& access = stored.at(u"access"_s).toMap();
    EXPECT_EQ(access.at(u"householdId"_s).toString(), u"h1"_s);
    // The rest of the map stays as it was.
    EXPECT_EQ(access.at(u"level"_s).toString(), u"private"_s);
    EXPECT_EQ(stored.at(u"title"_s).toString(), u"recipes/mine"_s);
    // The seeded document had no version, and a patch adds no fields beyond the named ones and the
    // update time.
    EXPECT_FALSE(stored.contains(u"version"_s));
    EXPECT_NE(stored.at(u"updatedAt"_s).asTimestamp().value(), before);

    // A patch needs an existing document and does not create one.
    EXPECT_EQ(errorCodeOf(cookbook_.patchRecipe(u"nothingHere"_s, Map {{u"title"_s, "x"}})), u"not-found"_s);
}

} // namespace recipe_repository_test
