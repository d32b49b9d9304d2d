#include "app/features/cookbook/repositories/recipe_repository.h"

#include "tests/support/app_fixture.h"

#include <algorithm>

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

TEST_F(RecipeRepositoryTest, ADamagedRecipeKeepsItsPlaceInTheListWithDefaults)
{
    // A published recipe with a wrong-kind field must not empty everyone's
    // list of published recipes.
    put(u"recipes/broken"_s, Map {{u"ownerId"_s, bob_}, {u"title"_s, "Stew"}, {u"servings"_s, "four"},
                                 {u"access"_s, Map {{u"level"_s, "published"}}},
                                 {u"updatedAt"_s, docstore::Timestamp {1700000100, 0}}});
    std::vector<Recipe> delivered;
    QStringList errors;
    const docstore::ListenerRegistration registration = cookbook_.streamPublished(
        [&](const std::vector<Recipe>& recipes) { delivered = recipes; }, [&](const QString& e) { errors << e; });
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty(); }));
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].id, u"broken"_s);
    EXPECT_EQ(delivered[0].title, u"Stew"_s);
    EXPECT_EQ(delivered[0].servings, 4);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RecipeRepositoryTest, WithNobodySignedInTheUsersStreamsFailAtOnce)
{
    signOut();
    Received received;
    EXPECT_EQ(errorCodeOf([&] { (void)cookbook_.streamMyRecipes(received.onRecipes()); }), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf([&] { (void)cookbook_.streamSharedWithMe(received.onRecipes()); }), u"unauthenticated"_s);
}

TEST_F(RecipeRepositoryTest, ACreatedRecipeIsStampedByTheServerAndReadsBack)
{
    Recipe recipe;
    recipe.ownerId = alice_;
    recipe.title = u"Pea soup"_s;
    recipe.servings = 2;
    const QString id = await(cookbook_.createRecipe(recipe));
    ASSERT_FALSE(id.isEmpty());

    const Map stored = read(u"recipes/"_s + id);
    EXPECT_TRUE(stored.at(u"createdAt"_s).isTimestamp());
    EXPECT_TRUE(stored.at(u"updatedAt"_s).isTimestamp());
    EXPECT_FALSE(stored.contains(u"id"_s));

    const std::optional<Recipe> back = await(cookbook_.getRecipe(id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->title, u"Pea soup"_s);
    EXPECT_EQ(back->servings, 2);
    EXPECT_TRUE(back->updatedAt);

    EXPECT_FALSE(await(cookbook_.getRecipe(u"nothingHere"_s)));
}

TEST_F(RecipeRepositoryTest, GetMyRecipesGivesOnlyTheUsersOwnNewestFirst)
{
    const std::vector<Recipe> mine = await(cookbook_.getMyRecipes());
    QStringList ids;
    for (const Recipe& r : mine)
        ids << r.id;
    EXPECT_EQ(ids, (QStringList {u"minePub"_s, u"mine"_s}));

    signOut();
    EXPECT_EQ(errorCodeOf(cookbook_.getMyRecipes()), u"unauthenticated"_s);
}

TEST_F(RecipeRepositoryTest, APatchChangesOnlyTheNamedFieldsAndStampsTheTime)
{
    const Timestamp before = read(u"recipes/mine"_s).at(u"updatedAt"_s).asTimestamp().value();
    await(cookbook_.patchRecipe(u"mine"_s,
        Map {{u"access.householdId"_s, "h1"}, {u"dietaryFlags"_s, testing_support::textList({u"Vegan"_s})}}));

    const Map stored = read(u"recipes/mine"_s);
    const Map& access = stored.at(u"access"_s).toMap();
    EXPECT_EQ(access.at(u"householdId"_s).toString(), u"h1"_s);
    // The rest of the map stays as it was.
    EXPECT_EQ(access.at(u"level"_s).toString(), u"private"_s);
    EXPECT_EQ(stored.at(u"title"_s).toString(), u"recipes/mine"_s);
    EXPECT_FALSE(stored.contains(u"version"_s));
    EXPECT_NE(stored.at(u"updatedAt"_s).asTimestamp().value(), before);

    EXPECT_EQ(errorCodeOf(cookbook_.patchRecipe(u"nothingHere"_s, Map {{u"title"_s, "x"}})), u"not-found"_s);
}

// ---- Saving, versions and deleting ----

namespace {

std::vector<Map> recipeVersionsAt(docstore::DocumentStore& store, const QString& path)
{
    std::vector<Map> out;
    const docstore::QuerySnapshot versions = await(store.collection(path + u"/versions"_s).get());
    for (const docstore::DocumentSnapshot& d : versions.docs())
        out.push_back(d.data());
    std::sort(out.begin(), out.end(), [](const Map& a, const Map& b) {
        return a.at(u"versionNumber"_s).toInteger() < b.at(u"versionNumber"_s).toInteger();
    });
    return out;
}

} // namespace

TEST_F(RecipeRepositoryTest, ASaveRecordsTheStoredCopyAndRaisesItsVersion)
{
    put(u"recipes/soup"_s, Map {{u"ownerId"_s, alice_}, {u"title"_s, "Soup v3"}, {u"version"_s, qint64(3)},
                                {u"createdAt"_s, docstore::Timestamp {1700000000, 0}}});
    Recipe edited = await(cookbook_.getRecipe(u"soup"_s)).value();
    edited.title = u"Soup v4"_s;
    // A copy that thinks it is older still gives the next number.
    edited.version = 1;
    await(cookbook_.updateRecipe(edited));

    const Map stored = read(u"recipes/soup"_s);
    EXPECT_EQ(stored.at(u"title"_s).toString(), u"Soup v4"_s);
    EXPECT_EQ(stored.at(u"version"_s).toInteger(), 4);
    EXPECT_TRUE(stored.at(u"createdAt"_s).isTimestamp());
    const std::vector<Map> versions = recipeVersionsAt(store(), u"recipes/soup"_s);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].at(u"versionNumber"_s).toInteger(), 3);
    EXPECT_EQ(versions[0].at(u"snapshot"_s).toMap().at(u"title"_s).toString(), u"Soup v3"_s);
    EXPECT_FALSE(versions[0].at(u"snapshot"_s).toMap().contains(u"createdAt"_s));
    EXPECT_EQ(versions[0].at(u"changedByUid"_s).toString(), alice_);
    EXPECT_TRUE(versions[0].at(u"changedByName"_s).isNull());
    EXPECT_TRUE(versions[0].at(u"note"_s).isNull());

    Recipe missing = edited;
    missing.id = u"nothingHere"_s;
    EXPECT_EQ(errorCodeOf(cookbook_.updateRecipe(missing)), u"not-found"_s);
    EXPECT_FALSE(exists(u"recipes/nothingHere"_s));
}

TEST_F(RecipeRepositoryTest, TwoSavesAtOnceGetTwoVersionNumbers)
{
    const Recipe first = await(cookbook_.getRecipe(u"mine"_s)).value();
    Recipe a = first;
    a.title = u"A"_s;
    Recipe b = first;
    b.title = u"B"_s;
    std::optional<QCoro::Task<>> one(cookbook_.updateRecipe(a));
    std::optional<QCoro::Task<>> two(cookbook_.updateRecipe(b));
    await(std::move(*one));
    await(std::move(*two));

    const std::vector<Map> versions = recipeVersionsAt(store(), u"recipes/mine"_s);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].at(u"versionNumber"_s).toInteger(), 1);
    EXPECT_EQ(versions[1].at(u"versionNumber"_s).toInteger(), 2);
    EXPECT_EQ(read(u"recipes/mine"_s).at(u"version"_s).toInteger(), 3);
}

TEST_F(RecipeRepositoryTest, AStaleEditorsCopyKeepsWhoSeesTheRecipe)
{
    // Alice edits Bob's recipe with a copy read before Bob shared it with Cy.
    Recipe stale = await(cookbook_.getRecipe(u"aliceEdits"_s)).value();
    stale.title = u"Better"_s;
    signIn(u"bob@example.com"_s);
    await(cookbook_.addViewer(u"aliceEdits"_s, u"cy"_s));
    signIn(u"alice@example.com"_s);
    await(cookbook_.updateRecipe(stale));

    const Recipe now = await(cookbook_.getRecipe(u"aliceEdits"_s)).value();
    EXPECT_EQ(now.title, u"Better"_s);
    EXPECT_EQ(now.ownerId, bob_);
    EXPECT_EQ(now.access.viewerUids, QStringList {u"cy"_s});
    EXPECT_EQ(now.access.editorUids, QStringList {alice_});

    // Her copy naming nobody, at another level, changes nothing of that either.
    stale.access = RecipeAccess {};
    stale.access.level = AccessLevel::published;
    await(cookbook_.updateRecipe(stale));
    const Recipe after = await(cookbook_.getRecipe(u"aliceEdits"_s)).value();
    EXPECT_EQ(after.access.level, AccessLevel::specific);
    EXPECT_EQ(after.access.viewerUids, QStringList {u"cy"_s});
}

TEST_F(RecipeRepositoryTest, DeletingTakesTheVersionsAndTheCover)
{
    const QString id = await(cookbook_.createRecipe(await(cookbook_.getRecipe(u"mine"_s)).value()));
    const QString cover = await(cookbook_.uploadCoverImage(id, QByteArray("jpeg bytes")));
    const QString again = await(cookbook_.uploadCoverImage(id, QByteArray("jpeg bytes 2")));
    EXPECT_TRUE(cover.contains(u"&_cb="_s));
    EXPECT_NE(cover, again);
    const QString coverObject = u"recipe_images/"_s + alice_ + u'/' + id + u"/cover.jpg"_s;
    EXPECT_EQ(storage_->pathFromDownloadUrl(again.section(u"&_cb="_s, 0, 0)), coverObject);
    EXPECT_EQ(await(storage_->getData(coverObject)), QByteArray("jpeg bytes 2"));
    await(cookbook_.patchRecipe(id, Map {{u"coverImageUrl"_s, again}}));
    for (int i = 0; i < 2; ++i) {
        Recipe r = await(cookbook_.getRecipe(id)).value();
        await(cookbook_.updateRecipe(r));
    }
    ASSERT_EQ(recipeVersionsAt(store(), u"recipes/"_s + id).size(), 2u);

    await(cookbook_.deleteRecipe(id));
    EXPECT_FALSE(exists(u"recipes/"_s + id));
    EXPECT_TRUE(recipeVersionsAt(store(), u"recipes/"_s + id).empty());
    EXPECT_EQ(errorCodeOf(storage_->getData(coverObject)), u"object-not-found"_s);
}

TEST_F(RecipeRepositoryTest, DeletingMoreVersionsThanOneBatchHoldsTakesThemAll)
{
    for (const int count : {499, 500, 1001}) {
        SCOPED_TRACE(count);
        const QString path = u"recipes/many%1"_s.arg(count);
        put(path, Map {{u"ownerId"_s, alice_}, {u"title"_s, "Many"}});
        for (int done = 0; done < count;) {
            docstore::WriteBatch batch = store().batch();
            for (int i = 0; i < 500 && done < count; ++i, ++done)
                batch.set(store().doc(path + u"/versions/v%1"_s.arg(done)), Map {{u"versionNumber"_s, qint64(done)}});
            await(batch.commit());
        }
        await(cookbook_.deleteRecipe(path.section(u'/', 1)));
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(await(store().collection(path + u"/versions"_s).get()).size(), 0);
    }
}

TEST_F(RecipeRepositoryTest, TheSharingWritesKeepEditorsAndViewersApart)
{
    await(cookbook_.addViewer(u"mine"_s, u"cy"_s));
    await(cookbook_.addViewer(u"mine"_s, u"dee"_s));
    await(cookbook_.addEditor(u"mine"_s, u"cy"_s));
    Recipe r = await(cookbook_.getRecipe(u"mine"_s)).value();
    EXPECT_EQ(r.access.viewerUids, QStringList {u"dee"_s});
    EXPECT_EQ(r.access.editorUids, QStringList {u"cy"_s});
    await(cookbook_.removeEditor(u"mine"_s, u"cy"_s));
    await(cookbook_.removeViewer(u"mine"_s, u"dee"_s));
    r = await(cookbook_.getRecipe(u"mine"_s)).value();
    EXPECT_TRUE(r.access.viewerUids.isEmpty());
    EXPECT_TRUE(r.access.editorUids.isEmpty());
    EXPECT_EQ(r.version, 1);

    RecipeAccess household;
    household.level = AccessLevel::household;
    household.householdId = u"h1"_s;
    await(cookbook_.updateAccess(u"mine"_s, household));
    EXPECT_EQ(read(u"recipes/mine"_s).at(u"access"_s).toMap().at(u"householdId"_s).toString(), u"h1"_s);

    await(cookbook_.recordCooked(u"mine"_s));
    await(cookbook_.recordCooked(u"mine"_s));
    EXPECT_EQ(await(cookbook_.getRecipe(u"mine"_s))->cookedCount, 2);
}

TEST_F(RecipeRepositoryTest, HouseholdRecipesAreOtherPeoplesAtTheHouseholdLevel)
{
    put(u"households/h1"_s, Map {{u"name"_s, "Home"}, {u"members"_s, testing_support::textList({alice_, bob_})}});
    put(u"households/h2"_s, Map {{u"members"_s, testing_support::textList({alice_})}});
    EXPECT_EQ(await(cookbook_.getHouseholdMembers(u"h1"_s)), (QStringList {alice_, bob_}));
    EXPECT_TRUE(await(cookbook_.getHouseholdMembers(u"none"_s)).isEmpty());
    std::vector<std::pair<QString, QString>> households = await(cookbook_.getMyHouseholds());
    std::sort(households.begin(), households.end());
    EXPECT_EQ(households, (std::vector<std::pair<QString, QString>> {{u"h1"_s, u"Home"_s}, {u"h2"_s, u"Household"_s}}));

    const auto shared = [&](const char* path, const QString& owner, const char* level, const char* household) {
        put(QString::fromLatin1(path), Map {{u"ownerId"_s, owner},
            {u"access"_s, Map {{u"level"_s, level}, {u"householdId"_s, household}}}});
    };
    shared("recipes/bobsHome", bob_, "household", "h1");
    shared("recipes/bobsSpecific", bob_, "specific", "h1");
    shared("recipes/alicesHome", alice_, "household", "h1");
    shared("recipes/bobsOther", bob_, "household", "h31");

    QStringList thirtyFive;
    for (int i = 0; i < 35; ++i)
        thirtyFive << u"h%1"_s.arg(i);
    thirtyFive.replace(0, u"h1"_s);
    thirtyFive.replace(1, u"x"_s);
    Received many, none;
    const docstore::ListenerRegistration a = cookbook_.streamSharedWithHousehold(thirtyFive, many.onRecipes());
    const docstore::ListenerRegistration b = cookbook_.streamSharedWithHousehold({}, none.onRecipes());
    ASSERT_TRUE(waitUntil([&] { return !many.lists.empty(); }));
    // h31 is past the thirtieth id.
    EXPECT_EQ(many.lists.back(), QStringList {u"bobsHome"_s});
    ASSERT_EQ(none.lists.size(), 1u);
    EXPECT_TRUE(none.lists[0].isEmpty());

    Received editable;
    const docstore::ListenerRegistration c = cookbook_.streamEditableByMe(editable.onRecipes());
    ASSERT_TRUE(waitUntil([&] { return !editable.lists.empty(); }));
    EXPECT_EQ(editable.lists.back(), QStringList {u"aliceEdits"_s});
}

} // namespace recipe_repository_test
