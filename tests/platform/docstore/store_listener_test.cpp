/*
 * Checks which snapshots document and query listeners deliver, when deliveries stop and how a
 * failed read is reported. Callbacks record snapshots or count calls, while the test body commits
 * writes and turns the Qt event loop until the expected state appears. Where nothing more should
 * come, settle runs the loop a little longer before the counts are compared. Most cases are
 * parameterised through StoreTest, but the damaged-row case uses SqliteStoreTest because it edits
 * the database file directly.
 */
#include "tests/platform/docstore/store_fixture.h"


#include <sqlite3.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace store_listener_test {

using namespace docstore;
using testing_support::waitUntil;

namespace {

// Lets queued deliveries run.
void settle()
{
    // A handler run in one pass may queue work for a later one, hence several passes. No
    // particular event is awaited, so this suits checks that nothing more arrives, while waitUntil
    // is for things that must arrive.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST_P(StoreTest, DocumentListenerDeliversEachChangeOnce)
{
    const DocumentReference ref = store().doc("people/u1");
    run(ref.set(Map {{"n", 1}}));
    // Declared before the registration, so it is destroyed after it and the callback's reference
    // stays valid for as long as the listener can run.
    std::vector<DocumentSnapshot> seen;
    auto reg = ref.listen([&](const DocumentSnapshot& s) { seen.push_back(s); });
    EXPECT_TRUE(seen.empty()) << "the first snapshot arrives asynchronously";
    ASSERT_TRUE(waitUntil([&] { return settled(seen); }));
    ASSERT_EQ(dataChanges(seen).size(), 1u);
    EXPECT_EQ(seen[0].get("n").toInteger(), 1);

    run(ref.set(Map {{"n", 2}}));
    ASSERT_TRUE(waitUntil([&] { return dataChanges(seen).size() == 2 && settled(seen); }));
    EXPECT_EQ(seen.back().get("n").toInteger(), 2);

    run(ref.set(Map {{"n", 2}})); // commits, changes nothing
    // A sibling in the same collection must not wake this listener either. Both writes are judged
    // together by the count staying at 2.
    run(store().doc("people/u2").set(Map {{"n", 9}}));
    ASSERT_TRUE(waitUntil([&] { return settled(seen); }));
    settle();
    EXPECT_EQ(dataChanges(seen).size(), 2u);

    run(ref.set(Map {{"n", 2.0}})); // same number, another type: a change
    ASSERT_TRUE(waitUntil([&] { return dataChanges(seen).size() == 3 && settled(seen); }));
    // The number itself is unchanged, so the type is what shows that the new value arrived.
    EXPECT_TRUE(seen.back().get("n").isDouble());

    // Removal is a change like the others: the listener gets a fourth snapshot whose document does
    // not exist, after those for 1, 2 and 2.0.
    run(ref.remove());
    ASSERT_TRUE(waitUntil([&] { return dataChanges(seen).size() == 4 && settled(seen); }));
    EXPECT_FALSE(seen.back().exists());
    settle();
    EXPECT_EQ(dataChanges(seen).size(), 4u);
    EXPECT_TRUE(noRepeats(seen));
}

TEST_P(StoreTest, RemovingARegistrationStopsEvenQueuedSnapshots)
{
    const DocumentReference ref = store().doc("a/1");
    int docCalls = 0, queryCalls = 0;
    auto docReg = ref.listen([&](const DocumentSnapshot&) { ++docCalls; });
    // Held on the heap so that reset() ends it through its destructor, while docReg ends through
    // remove(). Both ways must drop what is already queued.
    auto queryReg = std::make_unique<ListenerRegistration>(store().collection("a").listen([&](const QuerySnapshot&) { ++queryCalls; }));
    ASSERT_TRUE(waitUntil([&] { return docCalls == 1 && queryCalls == 1; }));

    // The write queues a delivery to both as it starts (a store with a cache
    // shows it at once), and more may come before it finishes.
    auto write = ref.set(Map {{"x", 1}});
    // The write has been started but not yet awaited, so the registrations end before the test
    // turns the event loop again. Awaiting the write first would let the queued snapshots through
    // and defeat the check.
    docReg.remove();
    queryReg.reset();
    run(std::move(write));
    settle();
    EXPECT_EQ(docCalls, 1);
    EXPECT_EQ(queryCalls, 1);
    EXPECT_FALSE(docReg.isActive());

    // Removing from inside the callback stops the rest as well.
    ListenerRegistration self;
    int selfCalls = 0;
    // Because the first snapshot arrives asynchronously, self already holds the new registration
    // when the callback calls remove() on it.
    self = ref.listen([&](const DocumentSnapshot&) {
        ++selfCalls;
        self.remove();
    });
    ASSERT_TRUE(waitUntil([&] { return selfCalls == 1; }));
    run(ref.set(Map {{"x", 2}}));
    settle();
    EXPECT_EQ(selfCalls, 1);
}

TEST_P(StoreTest, QueryListenerReportsChangesWithIndexes)
{
    auto tasks = store().collection("tasks");
    run(tasks.doc("a").set(Map {{"p", 1}, {"open", true}}));
    run(tasks.doc("b").set(Map {{"p", 2}, {"open", true}}));
    std::vector<QuerySnapshot> seen;
    // The limit makes a window of two, so a write can change the result by pushing another
    // document out as well as by altering one inside it.
    auto reg = tasks.where("open", Op::Equal, true).orderBy("p").limit(2).listen([&](const QuerySnapshot& s) { seen.push_back(s); });
    // Each step waits until the server has taken its write, so that the
    // next one is compared with a snapshot of settled documents.
    const auto changesSeen = [&](size_t n) { return waitUntil([&] { return dataChanges(seen).size() == n && settled(seen); }); };
    ASSERT_TRUE(changesSeen(1));
    ASSERT_EQ(seen[0].docChanges().size(), 2u);
    EXPECT_EQ(seen[0].docChanges()[0].type, DocumentChange::Type::Added);

    run(tasks.doc("c").set(Map {{"p", 0}, {"open", true}})); // pushes b out of the first two
    ASSERT_TRUE(changesSeen(2));
    {
        // The result goes from [a, b] to [c, a]. The removal comes first with its old index 1,
        // then c is added at 0, and a counts as modified because its position shifted, though its
        // fields did not change.
        const auto ch = dataChanges(seen)[1].docChanges();
        ASSERT_EQ(ch.size(), 3u);
        EXPECT_EQ(ch[0].type, DocumentChange::Type::Removed);
        EXPECT_EQ(ch[0].document.id(), QStringLiteral("b"));
        EXPECT_EQ(ch[0].oldIndex, 1);
        EXPECT_EQ(ch[1].type, DocumentChange::Type::Added);
        EXPECT_EQ(ch[1].document.id(), QStringLiteral("c"));
        EXPECT_EQ(ch[1].newIndex, 0);
        EXPECT_EQ(ch[2].type, DocumentChange::Type::Modified); // a moved from 0 to 1
        EXPECT_EQ(ch[2].oldIndex, 0);
        EXPECT_EQ(ch[2].newIndex, 1);
    }

    // With p at 5, b sorts after c (0) and a (1) and stays beyond the limit of two.
    run(tasks.doc("b").update(Map {{"p", 5}})); // outside the result: nothing to deliver
    run(store().collection("other").doc("x").set(Map {{"open", true}}));
    settle();
    EXPECT_EQ(dataChanges(seen).size(), 2u);
    ASSERT_TRUE(changesSeen(2));

    // Nothing is pending at this point, so the old size is the index of the first snapshot that
    // the next write causes.
    const size_t before = seen.size();
    run(tasks.doc("a").update(Map {{"note", "x"}}));
    ASSERT_TRUE(changesSeen(3));
    ASSERT_EQ(seen[before].docChanges().size(), 1u);
    EXPECT_EQ(seen[before].docChanges()[0].type, DocumentChange::Type::Modified);
    // The order is still c, a, so the updated document is at index 1.
    EXPECT_EQ(seen[before].docs()[1].get("note").toString(), QStringLiteral("x"));
    EXPECT_TRUE(noRepeats(seen));
}

TEST_P(StoreTest, AnotherConnectionsCommitsReachListeners)
{
    auto second = openSecond();
    std::vector<QuerySnapshot> seen;
    std::vector<DocumentSnapshot> docSeen;
    auto reg = store().collection("shared").listen([&](const QuerySnapshot& s) { seen.push_back(s); });
    auto docReg = store().doc("shared/x").listen([&](const DocumentSnapshot& s) { docSeen.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1 && docSeen.size() == 1; }));
    for (int round = 0; round < 3; ++round) {
        run(second->doc("shared/x").set(Map {{"round", round}}));
        // One initial snapshot plus one for each round gives round + 2, so 2 after round 0. The
        // raw sizes are compared, so a surplus snapshot would keep a later round's equality from
        // holding.
        ASSERT_TRUE(waitUntil([&] { return seen.size() == size_t(round) + 2 && docSeen.size() == size_t(round) + 2; }));
        EXPECT_EQ(docSeen.back().get("round").toInteger(), round);
    }
}

TEST_F(SqliteStoreTest, AMalformedStoredRowFailsOnlyItsOwnReads)
{
    run(store().doc("rows/good").set(Map {{"n", 1}}));
    run(store().doc("rows/bad").set(Map {{"n", 2}}));
    std::optional<StoreError> listenerError;
    int snapshots = 0;
    auto reg = store().doc("rows/bad").listen([&](const DocumentSnapshot&) { ++snapshots; }, [&](const StoreError& e) { listenerError = e; });
    ASSERT_TRUE(waitUntil([&] { return snapshots == 1; }));

    // Damage the stored bytes behind the store's back.
    sqlite3* db = nullptr;
    // A plain SQLite connection bypasses the engine, so the store gets no notice of the damage
    // through its own write path.
    ASSERT_EQ(sqlite3_open(filePath().toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE documents SET data = x'01ff05' WHERE id = 'bad'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    EXPECT_EQ(errorOf(store().doc("rows/bad").get()), QStringLiteral("data-loss"));
    EXPECT_EQ(run(store().doc("rows/good").get()).get("n").toInteger(), 1);
    // The query covers both rows, and one unreadable row fails it as a whole rather than being
    // left out of the result.
    EXPECT_EQ(errorOf(store().collection("rows").get()), QStringLiteral("data-loss"));
    // A partial update of the damaged document fails too, unlike the full set at the end of the
    // test.
    EXPECT_EQ(errorOf(store().doc("rows/bad").update(Map {{"n", 5}})), QStringLiteral("data-loss"));
    auto failing = store().doc("rows/bad").listen([&](const DocumentSnapshot&) { ++snapshots; }, [&](const StoreError& e) { listenerError = e; });
    // Both listeners on the damaged document write to listenerError, so this ends at the first
    // report from either. The snapshot count must stay at the 1 seen before the damage.
    ASSERT_TRUE(waitUntil([&] { return listenerError.has_value(); }));
    EXPECT_EQ(listenerError->code(), QStringLiteral("data-loss"));
    EXPECT_EQ(snapshots, 1);
    run(store().doc("rows/good").set(Map {{"n", 3}}));
    EXPECT_EQ(run(store().doc("rows/good").get()).get("n").toInteger(), 3);
    // Rewriting the damaged document replaces it.
    run(store().doc("rows/bad").set(Map {{"n", 4}}));
    EXPECT_EQ(run(store().doc("rows/bad").get()).get("n").toInteger(), 4);
}

} // namespace store_listener_test
