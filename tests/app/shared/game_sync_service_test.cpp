/*
 * Checks how GameSyncService copies game saves between the device's preferences and per-account
 * documents in the store. Pushes merge keys into a topic's document, pulls fill in what the device
 * lacks, and removals are noted in the preferences until the store has accepted them. The fixture
 * can swap the installed services for a set whose store refuses writes but shares the same data
 * file, account and preferences. Tests use this to make a removal fail, return to the working
 * store and see what the next push or pull does with it.
 */
#include "app/shared/services/game_sync_service.h"

#include "app/shared/utils/clock.h"
#include "tests/support/app_fixture.h"
#include "tests/support/pass_through_engine.h"

using namespace orvello;
using testing_support::await;

namespace {

const QString kSaves = QStringLiteral("sudoku_saves");

// A store that reads the fixture's data file but refuses every write, as a
// store that cannot reach its server for a commit would.
class RefusingWritesEngine final : public PassThroughEngine {
public:
    using PassThroughEngine::PassThroughEngine;
    // The co_return is never reached, but it makes this function a coroutine. The error therefore
    // surfaces when the commit is awaited, as a real store's failure would, and not at the call.
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation>, std::vector<docstore::ReadVersion>) override
    {
        throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        co_return docstore::Timestamp();
    }
};

class GameSyncServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Has a millisecond part, so a stamp cut down to whole seconds would not match the
        // expected 1773000000123.
        Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1773000000123));
    }
    void TearDown() override
    {
        // The fixed time outlives the fixture object, so it has to be undone for the tests that
        // follow.
        Clock::reset();
        AppFixture::TearDown();
    }

    QString topic(const QString& uid, const QString& docKey) const
    {
        return QStringLiteral("users/") + uid + QStringLiteral("/game_data/") + docKey;
    }
    // Reads the account's list of removals that are not yet written to the store. A missing list
    // and an empty one look the same here.
    QStringList pending(const QString& uid, const QString& docKey) const
    {
        return preferences_->getStringList(GameSyncService::pendingRemovalsKey(uid, docKey)).value_or(QStringList());
    }
    // The same account and preferences, over a store that refuses writes.
    void goOffline()
    {
        // Reads the same data file as the normal store, so saves pushed earlier stay visible while
        // each commit fails.
        offline_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore),
            std::make_shared<docstore::DocumentStore>(std::make_shared<RefusingWritesEngine>(filePath())));
        offline_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);
        // Sharing the preferences matters most: a removal noted while offline must still be found
        // after goOnline.
        offline_.add<platform::Preferences>(QString::fromLatin1(platform::plugins::kPreferences), preferences_);
        PlatformServices::install(&offline_);
    }
    // Tests that went offline call this before they end, so the fixture's own services are
    // installed again when it is torn down.
    void goOnline() { PlatformServices::install(&registry_); }

    // A member rather than a local of goOffline, because its address is handed to PlatformServices
    // and used after that function returns.
    platform::PluginRegistry offline_;
};

TEST_F(GameSyncServiceTest, SignedOutWritesAndReadsNothing)
{
    const QString uid = signUp(QStringLiteral("ann@example.com")).uid;
    // Gives the document one field, so a push that slipped through would raise the size to 2, and
    // a pull that slipped through would have something to copy.
    put(topic(uid, kSaves), {{QStringLiteral("sudoku_saved_game"), QStringLiteral("{}")}});
    signOut();
    await(GameSyncService::pushKey(kSaves, QStringLiteral("sudoku_saved_slots"), QStringLiteral("[]")));
    EXPECT_EQ(read(topic(uid, kSaves)).size(), 1u);
    EXPECT_FALSE(await(GameSyncService::pull(kSaves)));
    await(GameSyncService::pullAll());
    // No keys at all: neither the save nor any bookkeeping reached the device.
    EXPECT_TRUE(preferences_->keys().isEmpty());
}

TEST_F(GameSyncServiceTest, PushMergesOneKeyAndStampsTheDocument)
{
    const QString uid = signUp(QStringLiteral("ann@example.com")).uid;
    docstore::Map both;
    both[QStringLiteral("battleships_local_game")] = QStringLiteral("{\"turn\":3}");
    both[QStringLiteral("battleships_local_game_ships")] = QStringLiteral("[1,2]");
    await(GameSyncService::push(QStringLiteral("battleships_save"), both));
    // Sends one of the two keys again. Replacing the document would lose the ships, so finding
    // both the new turn and the old ships proves a merge.
    await(GameSyncService::pushKey(QStringLiteral("battleships_save"), QStringLiteral("battleships_local_game"), QStringLiteral("{\"turn\":4}")));

    const docstore::Map doc = read(topic(uid, QStringLiteral("battleships_save")));
    EXPECT_EQ(doc.at(QStringLiteral("battleships_local_game")).toString(), QStringLiteral("{\"turn\":4}"));
    EXPECT_EQ(doc.at(QStringLiteral("battleships_local_game_ships")).toString(), QStringLiteral("[1,2]"));
    // The stamp comes from the app's clock in milliseconds and is stored as an integer beside the
    // saves.
    EXPECT_EQ(doc.at(QStringLiteral("_ts")).toInteger(), 1773000000123);
    // The pull hands back the document as stored, stamp included. A topic that was never pushed
    // gives nothing rather than an error.
    EXPECT_EQ(await(GameSyncService::pull(QStringLiteral("battleships_save"))), doc);
    EXPECT_FALSE(await(GameSyncService::pull(QStringLiteral("connect4_save"))));
    // An unreadable store counts as no document.
    setReadsFail(true);
    EXPECT_FALSE(await(GameSyncService::pull(QStringLiteral("battleships_save"))));
}

TEST_F(GameSyncServiceTest, PullAllFillsInOnlyWhatTheDeviceLacks)
{
    const QString uid = signUp(QStringLiteral("ann@example.com")).uid;
    // Covers one field per stored type. Text, integers, booleans and, further down, lists of text
    // have a matching preference type and are copied; the fraction and the map are not.
    put(topic(uid, QStringLiteral("sudoku_stats")),
        {{QStringLiteral("_ts"), qint64(5)}, {QStringLiteral("sudoku_stats_9_easy"), QStringLiteral("{\"won\":2}")},
            {QStringLiteral("sudoku_champ_level"), qint64(7)}, {QStringLiteral("sudoku_sound"), true},
            {QStringLiteral("sudoku_rating"), 1.5}, {QStringLiteral("sudoku_map"), docstore::Map{}},
            {QStringLiteral("sudoku_local"), QStringLiteral("from the store")}});
    put(topic(uid, QStringLiteral("word_search_saves")),
        {{QStringLiteral("ws_saved_games_list"), docstore::Array{QStringLiteral("a"), QStringLiteral("b")}}});
    // A document beside the known topics, which pullAll has to leave alone.
    put(topic(uid, QStringLiteral("not_a_topic")), {{QStringLiteral("stray"), QStringLiteral("x")}});
    // Held locally with another type: the local value stays.
    await(preferences_->setInt(QStringLiteral("sudoku_local"), 1));

    await(GameSyncService::pullAll());
    EXPECT_EQ(preferences_->getString(QStringLiteral("sudoku_stats_9_easy")), QStringLiteral("{\"won\":2}"));
    EXPECT_EQ(preferences_->getInt(QStringLiteral("sudoku_champ_level")), 7);
    EXPECT_EQ(preferences_->getBool(QStringLiteral("sudoku_sound")), true);
    EXPECT_EQ(preferences_->getStringList(QStringLiteral("ws_saved_games_list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The store holds text under this key, but the device already has the integer 1. What counts
    // is that the key is present, not that the types agree.
    EXPECT_EQ(preferences_->getInt(QStringLiteral("sudoku_local")), 1);
    // In turn: the sync's own stamp, a fraction, a map, and a field from an unknown topic.
    for (const char* absent : {"_ts", "sudoku_rating", "sudoku_map", "stray"})
        EXPECT_FALSE(preferences_->containsKey(QString::fromLatin1(absent))) << absent;
}

TEST_F(GameSyncServiceTest, ARemovedSaveDoesNotComeBack)
{
    const QString uid = signUp(QStringLiteral("ann@example.com")).uid;
    docstore::Map saves;
    saves[QStringLiteral("sudoku_saved_game")] = QStringLiteral("{\"cells\":\"...\"}");
    saves[QStringLiteral("sudoku_saved_slots")] = QStringLiteral("[0]");
    // Push writes to the store and not to the preferences, so whatever turns up there later must
    // have come from pullAll.
    await(GameSyncService::push(kSaves, saves));

    // The game deletes its save locally and tells the sync.
    await(GameSyncService::remove(kSaves, {QStringLiteral("sudoku_saved_game")}));
    // The removal deletes one field and leaves its neighbour; deleting the document would lose the
    // saved slots too.
    const docstore::Map doc = read(topic(uid, kSaves));
    EXPECT_FALSE(doc.count(QStringLiteral("sudoku_saved_game")));
    EXPECT_TRUE(doc.count(QStringLiteral("sudoku_saved_slots")));
    // The store accepted the write, so there is nothing left to retry.
    EXPECT_TRUE(pending(uid, kSaves).isEmpty());
    await(GameSyncService::pullAll());
    EXPECT_FALSE(preferences_->containsKey(QStringLiteral("sudoku_saved_game")));
    EXPECT_EQ(preferences_->getString(QStringLiteral("sudoku_saved_slots")), QStringLiteral("[0]"));
}

TEST_F(GameSyncServiceTest, ARemovalWhoseWriteFailedHoldsUntilItIsWritten)
{
    const QString uid = signUp(QStringLiteral("ann@example.com")).uid;
    await(GameSyncService::pushKey(QStringLiteral("connect4_save"), QStringLiteral("connect4_ai_game"), QStringLiteral("{\"moves\":[3]}")));

    goOffline();
    // The refused write does not reach the caller as an error. The key goes on the pending list
    // instead, which is what stops the next pull from restoring the save.
    await(GameSyncService::remove(QStringLiteral("connect4_save"), {QStringLiteral("connect4_ai_game")}));
    EXPECT_EQ(pending(uid, QStringLiteral("connect4_save")), QStringList{QStringLiteral("connect4_ai_game")});
    // Still refused: the stored save is read but not restored.
    await(GameSyncService::pullAll());
    EXPECT_FALSE(preferences_->containsKey(QStringLiteral("connect4_ai_game")));
    // The stored copy is still there, so its absence on the device is due to the pending list
    // alone.
    EXPECT_TRUE(read(topic(uid, QStringLiteral("connect4_save"))).count(QStringLiteral("connect4_ai_game")));

    goOnline();
    // With writes working again, the pull first has a removal to finish: the field leaves the
    // store, the save is not restored, and the list is emptied.
    await(GameSyncService::pullAll());
    EXPECT_FALSE(preferences_->containsKey(QStringLiteral("connect4_ai_game")));
    EXPECT_FALSE(read(topic(uid, QStringLiteral("connect4_save"))).count(QStringLiteral("connect4_ai_game")));
    EXPECT_TRUE(pending(uid, QStringLiteral("connect4_save")).isEmpty());
}

TEST_F(GameSyncServiceTest, SavingAgainCancelsAPendingRemoval)
{
    const QString uid = signUp(QStringLiteral("ann@example.com")).uid;
    goOffline();
    await(GameSyncService::remove(QStringLiteral("connect4_save"), {QStringLiteral("connect4_ai_game")}));
    goOnline();
    // A new game is saved before the next pull: the old removal must not
    // delete it.
    await(GameSyncService::pushKey(QStringLiteral("connect4_save"), QStringLiteral("connect4_ai_game"), QStringLiteral("{\"moves\":[]}")));
    EXPECT_TRUE(pending(uid, QStringLiteral("connect4_save")).isEmpty());
    await(GameSyncService::pullAll());
    EXPECT_EQ(read(topic(uid, QStringLiteral("connect4_save"))).at(QStringLiteral("connect4_ai_game")).toString(),
        QStringLiteral("{\"moves\":[]}"));
}

// The device's saves are shared, but a removal is the account's that made
// it: another account signing in keeps its copy, and the removal reaches the
// first account's copy once it is back.
TEST_F(GameSyncServiceTest, ARemovalIsTheAccountsThatMadeIt)
{
    const QString save = QStringLiteral("connect4_ai_game");
    const QString ann = signUp(QStringLiteral("ann@example.com")).uid;
    await(GameSyncService::pushKey(QStringLiteral("connect4_save"), save, QStringLiteral("{\"moves\":[3]}")));
    // Leaves ann with a pending removal while her stored copy remains, which is the state that the
    // rest of the test depends on.
    goOffline();
    await(GameSyncService::remove(QStringLiteral("connect4_save"), {save}));
    goOnline();
    signOut();

    const QString bob = signUp(QStringLiteral("bob@example.com")).uid;
    // Bob's copy differs from ann's, [5] against [3], so the checks can tell whose save reached
    // the device.
    put(topic(bob, QStringLiteral("connect4_save")), {{save, QStringLiteral("{\"moves\":[5]}")}});
    await(GameSyncService::pullAll());
    EXPECT_EQ(read(topic(bob, QStringLiteral("connect4_save"))).at(save).toString(), QStringLiteral("{\"moves\":[5]}"));
    EXPECT_EQ(preferences_->getString(save), QStringLiteral("{\"moves\":[5]}"));
    // Ann's removal must also wait while bob is signed in: his pull neither carries it out nor
    // forgets it.
    EXPECT_TRUE(read(topic(ann, QStringLiteral("connect4_save"))).count(save));
    // Signed out, a removal is nobody's.
    signOut();
    await(GameSyncService::remove(QStringLiteral("connect4_save"), {save}));
    // With no uid to file it under, the removal is not noted at all. Otherwise it could later be
    // applied to the wrong account.
    EXPECT_TRUE(pending(QString(), QStringLiteral("connect4_save")).isEmpty());

    // Her list was kept under her uid across both sign-outs, so this pull can now finish the
    // removal.
    signIn(QStringLiteral("ann@example.com"));
    await(GameSyncService::pullAll());
    EXPECT_FALSE(read(topic(ann, QStringLiteral("connect4_save"))).count(save));
    EXPECT_TRUE(pending(ann, QStringLiteral("connect4_save")).isEmpty());
    // Bob's copy of the same key survives to the end, so the late removal touched ann's document
    // alone.
    EXPECT_TRUE(read(topic(bob, QStringLiteral("connect4_save"))).count(save));
}

// A list kept by an earlier version for the whole device names no account:
// it deletes nothing and is dropped.
TEST_F(GameSyncServiceTest, ARemovalListOfNoAccountIsDropped)
{
    const QString uid = signUp(QStringLiteral("ann@example.com")).uid;
    // The save named in the old list, so that a pull which obeyed that list would visibly delete
    // it.
    put(topic(uid, kSaves), {{QStringLiteral("sudoku_saved_game"), QStringLiteral("{}")}});
    // This key ends with the topic and has no uid in it, unlike the lists that pendingRemovalsKey
    // names.
    await(preferences_->setStringList(QStringLiteral("gameSync_removed_") + kSaves, {QStringLiteral("sudoku_saved_game")}));
    await(GameSyncService::pullAll());
    EXPECT_TRUE(read(topic(uid, kSaves)).count(QStringLiteral("sudoku_saved_game")));
    EXPECT_FALSE(preferences_->containsKey(QStringLiteral("gameSync_removed_") + kSaves));
}

} // namespace
