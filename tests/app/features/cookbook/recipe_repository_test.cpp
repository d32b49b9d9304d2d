#include "app/features/cookbook/repositories/recipe_repository.h"

#include "tests/support/app_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_repository_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

// What one stream has delivered so far.
struct Received {
    std::vector<QStringList> lists;
    QStringList errors;
    RecipeRepository::RecipesHandler onRecipes()
    {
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
        bob_ = signUp(u"bob@example.com"_s).uid;
        alice_ = signUp(u"alice@example.com"_s).uid;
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
    const docstore::ListenerRegistration d
        = RecipeRepository(u"cocktails"_s, u"cocktail_images"_s).streamMyRecipes(cocktails.onRecipes());
    ASSERT_TRUE(waitUntil([&] { return !mine.lists.empty() && !shared.lists.empty() && !published.lists.empty() && !cocktails.lists.empty(); }));
    EXPECT_EQ(mine.lists.back(), (QStringList {u"minePub"_s, u"mine"_s}));
    // Named as an editor only is not shared with her.
    EXPECT_EQ(shared.lists.back(), QStringList {u"forAlice"_s});
    EXPECT_EQ(published.lists.back(), (QStringList {u"minePub"_s, u"bobPub"_s}));
    EXPECT_EQ(cocktails.lists.back(), QStringList {u"mojito"_s});

    // A change comes as the whole list again, in the new order.
    recipe(u"recipes/mine"_s, alice_, "published", {}, {}, 90);
    ASSERT_TRUE(waitUntil([&] { return published.lists.back().size() == 3; }));
    EXPECT_EQ(published.lists.back(), (QStringList {u"mine"_s, u"minePub"_s, u"bobPub"_s}));
    EXPECT_EQ(mine.lists.back(), (QStringList {u"mine"_s, u"minePub"_s}));
}

TEST_F(RecipeRepositoryTest, AnUnreadableRecipeFailsThatDeliveryAndTheStreamGoesOn)
{
    Received mine;
    const docstore::ListenerRegistration registration = cookbook_.streamMyRecipes(mine.onRecipes(), mine.onError());
    ASSERT_TRUE(waitUntil([&] { return !mine.lists.empty(); }));

    put(u"recipes/broken"_s, Map {{u"ownerId"_s, alice_}, {u"servings"_s, "four"},
                                 {u"updatedAt"_s, docstore::Timestamp {1700000100, 0}}});
    ASSERT_TRUE(waitUntil([&] { return !mine.errors.isEmpty(); }));
    EXPECT_TRUE(mine.errors.front().contains(u"recipes/broken"_s));
    EXPECT_EQ(mine.lists.size(), 1u);

    put(u"recipes/broken"_s, Map {{u"ownerId"_s, alice_}, {u"servings"_s, qint64(2)},
                                 {u"updatedAt"_s, docstore::Timestamp {1700000100, 0}}});
    ASSERT_TRUE(waitUntil([&] { return mine.lists.size() == 2u; }));
    EXPECT_EQ(mine.lists.back(), (QStringList {u"broken"_s, u"minePub"_s, u"mine"_s}));
}

TEST_F(RecipeRepositoryTest, WithNobodySignedInTheUsersStreamsFailAtOnce)
{
    signOut();
    Received received;
    EXPECT_EQ(errorCodeOf([&] { (void)cookbook_.streamMyRecipes(received.onRecipes()); }), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf([&] { (void)cookbook_.streamSharedWithMe(received.onRecipes()); }), u"unauthenticated"_s);
}

} // namespace recipe_repository_test
