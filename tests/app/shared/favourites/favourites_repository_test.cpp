/*
 * Checks how UserRepository keeps a signed-in user's favourites as an ordered list in one field of
 * that user's document. Tests either save through the repository and inspect the raw stored value,
 * or plant raw values and see what one-off reads, streams and the star make of them. The fixture
 * signs a user up first, because the document path is built from the uid. One test swaps in an
 * engine that slips a second write between a read and its commit, to show that neither change is
 * lost.
 */
#include "app/shared/services/user_repository.h"

#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"
#include "tests/support/pass_through_engine.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace favourites_repository_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Ids joined with ",", so a failure prints them.
std::string idsOf(const std::vector<FavouriteItem>& items)
{
    QStringList ids;
    for (const FavouriteItem& i : items)
        ids << i.id;
    return ids.join(u',').toStdString();
}

// The stored entries' ids; "?" for an entry without one.
std::string storedIds(const Value& favourites)
{
    QStringList ids;
    // Tests for a map before looking up the id, so a budget entry followed by the number 7 gives
    // "budget,?" and a junk entry still shows its position.
    for (const Value& e : favourites.toArray())
        ids << (e.isMap() && e.toMap().count("id") ? e.toMap().at("id").toString() : QStringLiteral("?"));
    return ids.join(u',').toStdString();
}

// A store whose next read of one document first lets `hook` run to the
// end, then answers with what it read before: another screen's write lands
// between a transaction's read and its commit.
class InterleavingEngine final : public PassThroughEngine {
public:
    using PassThroughEngine::PassThroughEngine;
    QString hookPath;
    std::function<QCoro::Task<>()> hook;
    // Counts reads of hookPath, including those the hook itself makes, so a test can tell that a
    // transaction started over.
    int reads = 0;

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        if (path == hookPath)
            ++reads;
        // Read before the hook runs, so that the answer is already out of date once the hook has
        // saved.
        std::optional<docstore::StoredDocument> before = co_await PassThroughEngine::getDocument(path);
        if (path == hookPath && hook) {
            // The hook is emptied before it runs because it reads the same path through this
            // engine and would otherwise call itself without end. The local copy also keeps the
            // callable, and what a lambda coroutine captured, alive while the task is suspended.
            const std::function<QCoro::Task<>()> run = std::exchange(hook, {});
            co_await run();
        }
        co_return before;
    }
};

class FavouritesRepository : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        uid_ = signUp("ann@example.com").uid;
    }

    // Uses the uid kept from SetUp, so it still names the user's document after a sign-out.
    QString userPath() const { return "users/" + uid_; }
    void storeFavourites(Value favourites) { put(userPath(), mapOf({{"favourites", favourites}})); }
    Value storedFavourites() { return read(userPath())["favourites"]; }

    static Value entry(const FavouriteConfig& config) { return config.toItem().toJson(); }
    // Builds an entry that is still a map with an id but that the repository cannot turn into an
    // item. It therefore shows up in storedIds and is missing from idsOf.
    static Value withoutLabel(const FavouriteConfig& config)
    {
        Map m = config.toItem().toJson();
        m.erase("label");
        return m;
    }

    UserRepository repo_;
    QString uid_;
};

TEST_F(FavouritesRepository, SavedListReadsBackInOrder)
{
    EXPECT_TRUE(await(repo_.getFavourites()).empty()) << "no document yet";
    const std::vector<FavouriteItem> items = {favourites::countdown().toItem(),
        favourites::groupDetail("g1", "Flat", "home", false).toItem(), favourites::budget().toItem()};
    await(repo_.saveFavourites(items));
    // Compares whole items, not just ids, so the group's details must survive the round trip too.
    EXPECT_EQ(await(repo_.getFavourites()), items);
    EXPECT_TRUE(read(userPath())["updatedAt"].isTimestamp());

    await(repo_.saveFavourites({}));
    // A missing document also reads as empty, so the raw field has to be checked as well to tell
    // the two apart.
    EXPECT_TRUE(await(repo_.getFavourites()).empty());
    EXPECT_TRUE(storedFavourites().isArray()) << "an empty list is written, not removed";
}

TEST_F(FavouritesRepository, SignedOutReadsNothingAndWritesNothing)
{
    storeFavourites(Array{entry(favourites::budget())});
    signOut();
    EXPECT_TRUE(await(repo_.getFavourites()).empty());
    await(repo_.saveFavourites({favourites::countdown().toItem()}));
    EXPECT_EQ(storedIds(storedFavourites()), "budget");
    // The star reports the missing sign-in as an error, while the save above returns quietly.
    EXPECT_EQ(testing_support::errorCodeOf(repo_.setFavourite(favourites::todo(), true)), "unauthenticated");

    int lists = 0;
    // Starts with an item in it, so that finding it empty later proves the callback delivered an
    // empty list.
    std::vector<FavouriteItem> last{favourites::todo().toItem()};
    docstore::ListenerRegistration reg = repo_.streamFavourites([&](const std::vector<FavouriteItem>& items) {
        ++lists;
        last = items;
    });
    // No events are processed before these checks: the single empty list must arrive during the
    // streamFavourites call itself.
    EXPECT_FALSE(reg.isActive());
    EXPECT_EQ(lists, 1);
    EXPECT_TRUE(last.empty());
}

TEST_F(FavouritesRepository, EntriesThatAreNotMapsOrCannotBeReadAreSkippedAndTheRestKept)
{
    // One damaged entry must not empty the list: the next save would then
    // wipe every favourite the user has.
    storeFavourites(Array{entry(favourites::budget()), Value(42), withoutLabel(favourites::todo()),
        Value(nullptr), entry(favourites::countdown())});
    EXPECT_EQ(idsOf(await(repo_.getFavourites())), "budget,countdown");

    // The stream has to apply the same filter as the one-off read: of the five stored entries, the
    // first and the last come through.
    std::vector<std::vector<FavouriteItem>> lists;
    docstore::ListenerRegistration reg
        = repo_.streamFavourites([&](const std::vector<FavouriteItem>& items) { lists.push_back(items); });
    ASSERT_TRUE(waitUntil([&] { return !lists.empty(); }));
    EXPECT_EQ(idsOf(lists.back()), "budget,countdown");
}

TEST_F(FavouritesRepository, AMissingOrBrokenFieldReadsEmptyAndANonListIsAStreamError)
{
    put(userPath(), mapOf({{"displayName", "Ann"}}));
    EXPECT_TRUE(await(repo_.getFavourites()).empty());
    storeFavourites(Value(nullptr));
    EXPECT_TRUE(await(repo_.getFavourites()).empty());
    storeFavourites(Value("budget"));
    EXPECT_TRUE(await(repo_.getFavourites()).empty());

    // Here the two ways of reading differ. A string in the field reads as an empty list above, but
    // the stream hands it to the error callback and delivers no list.
    int lists = 0;
    QStringList errors;
    docstore::ListenerRegistration reg = repo_.streamFavourites(
        [&](const std::vector<FavouriteItem>&) { ++lists; }, [&](const QString& e) { errors << e; });
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(lists, 0);

    // The point is that await does not throw; the caller gets an empty list instead.
    setReadsFail(true);
    EXPECT_TRUE(await(repo_.getFavourites()).empty()) << "a failed read is not passed on";
}

TEST_F(FavouritesRepository, TheStreamFollowsEverySave)
{
    // Declared before the registration so that it is destroyed after it, since the callback holds
    // a reference to it.
    std::vector<std::vector<FavouriteItem>> lists;
    docstore::ListenerRegistration reg
        = repo_.streamFavourites([&](const std::vector<FavouriteItem>& items) { lists.push_back(items); });
    ASSERT_TRUE(waitUntil([&] { return !lists.empty(); }));
    EXPECT_TRUE(lists.back().empty()) << "no document yet";

    await(repo_.setFavourite(favourites::budget(), true));
    // The predicate may call back() because the wait above made sure that one list has arrived.
    ASSERT_TRUE(waitUntil([&] { return idsOf(lists.back()) == "budget"; }));
    await(repo_.setFavourite(favourites::countdown(), true));
    ASSERT_TRUE(waitUntil([&] { return idsOf(lists.back()) == "budget,countdown"; }));

    reg.remove();
    const size_t seen = lists.size();
    await(repo_.setFavourite(favourites::budget(), false));
    // Gives a delivery that is already queued the chance to run; without this an unchanged count
    // would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(lists.size(), seen) << "nothing after the registration ends";
}

TEST_F(FavouritesRepository, TheStarAppendsAndDropsEveryEntryWithItsIdKeepingWhatItCannotRead)
{
    const Value unreadable = withoutLabel(favourites::shopping());
    // The ids start as "budget,shopping,?,budget,budget", where the last budget entry has no
    // label. Starring countdown adds one entry at the end. Unstarring budget then drops three
    // entries, the unlabelled one included, because matching goes by id and not by whether the
    // entry can be read.
    storeFavourites(Array{entry(favourites::budget()), unreadable, Value(7), entry(favourites::budget()),
        withoutLabel(favourites::budget())});

    await(repo_.setFavourite(favourites::countdown(), true));
    EXPECT_EQ(storedIds(storedFavourites()), "budget,shopping,?,budget,budget,countdown");

    await(repo_.setFavourite(favourites::budget(), false));
    const Value after = storedFavourites();
    EXPECT_EQ(storedIds(after), "shopping,?,countdown");
    EXPECT_EQ(after.toArray()[0], unreadable) << "carried over exactly as stored";
    EXPECT_EQ(after.toArray()[2].toMap(), favourites::countdown().toItem().toJson());

    // A field that is not a list is refused rather than replaced, so the star cannot destroy a
    // value it does not understand.
    storeFavourites(Value("not a list"));
    EXPECT_EQ(testing_support::errorCodeOf(repo_.setFavourite(favourites::todo(), true)), "failed-precondition");
    EXPECT_EQ(storedFavourites(), Value("not a list")) << "left as it was";
}

TEST_F(FavouritesRepository, TwoInterleavedStarsOfDifferentScreensBothSurvive)
{
    storeFavourites(Array{entry(favourites::todo())});
    // Opened on the fixture's own data file, so the fixture's helpers see what this store writes.
    // The repository already exists at this point, so the test needs it to look the store up when
    // called.
    auto engine = std::make_shared<InterleavingEngine>(filePath());
    auto store = std::make_shared<docstore::DocumentStore>(engine);
    registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store);

    // The budget screen's star reads the list; before it writes, the
    // countdown screen's star reads and saves; then the budget star saves.
    engine->hookPath = userPath();
    engine->hook = [this]() -> QCoro::Task<> { co_await repo_.setFavourite(favourites::countdown(), true); };
    await(repo_.setFavourite(favourites::budget(), true));

    EXPECT_FALSE(engine->hook) << "the second star ran in between";
    // One read by the budget star, one by the countdown star inside the hook, and one more by the
    // budget star after its first read went stale.
    EXPECT_GE(engine->reads, 3) << "the first star read again after the second one's save";
    EXPECT_EQ(storedIds(storedFavourites()), "todo,countdown,budget");
}

} // namespace

} // namespace favourites_repository_test
