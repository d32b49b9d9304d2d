// Registrations are held by screens and workers whose teardown order the
// store does not control: each order of destruction must be safe, and these
// tests are meant to run under AddressSanitizer as well.
#include "tests/platform/docstore/store_fixture.h"

#include <qcoro/qcorotimer.h>

#include <QElapsedTimer>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace store_listener_lifetime_test {

using namespace docstore;
using testing_support::waitUntil;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A store of its own, so a test can destroy it before the registrations.
struct OwnStore {
    QTemporaryDir dir;
    std::shared_ptr<SqliteEngine> engine = std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("own.db")));
    std::unique_ptr<DocumentStore> store = std::make_unique<DocumentStore>(engine);
};

} // namespace

TEST(StoreListenerLifetime, RegistrationsMayOutliveTheirStore)
{
    auto own = std::make_unique<OwnStore>();
    int docCalls = 0, queryCalls = 0;
    const DocumentReference ref = own->store->doc("mail/m1");
    ListenerRegistration docReg = ref.listen([&](const DocumentSnapshot&) { ++docCalls; });
    ListenerRegistration queryReg = own->store->collection("mail").orderBy("n").limit(20).listen([&](const QuerySnapshot&) { ++queryCalls; });
    ASSERT_TRUE(waitUntil([&] { return docCalls == 1 && queryCalls == 1; }));

    // A delivery is queued to both, then the store goes away under them.
    testing_support::await(ref.set(Map {{"n", 1}}));
    own->store.reset();
    own->engine.reset();
    settle();
    EXPECT_TRUE(docReg.isActive());
    const int docSeen = docCalls, querySeen = queryCalls;
    own.reset(); // the data file's folder too
    settle();
    docReg.remove();
    settle();
    EXPECT_EQ(docCalls, docSeen);
    EXPECT_EQ(queryCalls, querySeen);
    // queryReg ends with the test, after everything else.
}

TEST(StoreListenerLifetime, AnOwnerDestroyedBeforeItsDeliveryRuns)
{
    // An owner keeps the store and its registration, declared so that the
    // registration ends after the store, the order that a worker with a
    // shared store can end up with.
    struct Owner {
        std::shared_ptr<OwnStore> data;
        ListenerRegistration listener;
        int calls = 0;
    };
    auto data = std::make_shared<OwnStore>();
    auto owner = std::make_unique<Owner>();
    owner->data = data;
    Owner* raw = owner.get();
    owner->listener = data->store->collection("mail").listen([raw](const QuerySnapshot&) { ++raw->calls; });
    ASSERT_TRUE(waitUntil([&] { return raw->calls == 1; }));
    testing_support::await(data->store->collection("mail").doc("a").set(Map {{"to", "x"}}));
    data.reset();
    owner.reset(); // with a delivery queued that would call into it
    settle();
}

TEST_P(StoreTest, CallbacksMayEndRegistrationsTheirOwnAndOthers)
{
    auto coll = store().collection("c");
    const DocumentReference ref = coll.doc("x");
    run(ref.set(Map {{"v", 0}}));

    // Each listener, on its second snapshot, ends a registration in its own
    // way. All of them are due on the same commit. They count changes of
    // the data, which every store reports alike.
    std::unique_ptr<ListenerRegistration> ownHeap, victimHeap, victimMoved;
    ListenerRegistration ownRemoved, ownMovedAway, victimRemoved;
    std::map<QString, int> calls;
    auto counter = [&](const QString& name) {
        return onDataChange<QuerySnapshot>([&calls, name](const QuerySnapshot&) { ++calls[name]; });
    };
    auto onSecond = [&](const QString& name, std::function<void()> action) {
        return onDataChange<QuerySnapshot>([&calls, name, action](const QuerySnapshot&) {
            if (++calls[name] == 2)
                action();
        });
    };
    ownHeap = std::make_unique<ListenerRegistration>(coll.listen(onSecond("ownHeap", [&] { ownHeap.reset(); })));
    ownRemoved = coll.listen(onSecond("ownRemoved", [&] { ownRemoved.remove(); }));
    ownMovedAway = coll.listen(onSecond("ownMovedAway", [&] { ListenerRegistration gone = std::move(ownMovedAway); }));
    victimHeap = std::make_unique<ListenerRegistration>(coll.listen(counter("victimHeap")));
    victimRemoved = coll.listen(counter("victimRemoved"));
    victimMoved = std::make_unique<ListenerRegistration>(coll.listen(counter("victimMoved")));
    ListenerRegistration killer = coll.listen(onSecond("killer", [&] {
        victimHeap.reset();
        victimRemoved.remove();
        ListenerRegistration taken = std::move(*victimMoved);
        victimMoved.reset();
    }));
    // A document listener that ends itself by reassignment.
    ListenerRegistration docSelf;
    int docCalls = 0;
    docSelf = ref.listen(onDataChange<DocumentSnapshot>([&](const DocumentSnapshot&) {
        if (++docCalls == 2)
            docSelf = ListenerRegistration();
    }));
    ASSERT_TRUE(waitUntil([&] {
        for (const char* n : {"ownHeap", "ownRemoved", "ownMovedAway", "victimHeap", "victimRemoved", "victimMoved", "killer"}) {
            if (calls[n] < 1)
                return false;
        }
        return docCalls == 1;
    }));

    run(ref.set(Map {{"v", 1}}));
    ASSERT_TRUE(waitUntil([&] { return calls["killer"] == 2 && docCalls == 2; }));
    settle();
    for (int round = 2; round <= 3; ++round) {
        run(ref.set(Map {{"v", round}}));
        ASSERT_TRUE(waitUntil([&] { return calls["killer"] == round + 1; }));
        settle();
    }
    EXPECT_EQ(calls["ownHeap"], 2);
    EXPECT_EQ(calls["ownRemoved"], 2);
    EXPECT_EQ(calls["ownMovedAway"], 2);
    EXPECT_LE(calls["victimHeap"], 2) << "stopped by the killer's second snapshot at the latest";
    EXPECT_LE(calls["victimRemoved"], 2);
    EXPECT_LE(calls["victimMoved"], 2);
    EXPECT_EQ(calls["killer"], 4);
    EXPECT_EQ(docCalls, 2);
    EXPECT_FALSE(ownHeap);
    EXPECT_FALSE(ownRemoved.isActive());
    EXPECT_FALSE(ownMovedAway.isActive());
    EXPECT_FALSE(docSelf.isActive());
}

TEST(StoreListenerLifetime, ACallbackMayDestroyTheStore)
{
    auto own = std::make_unique<OwnStore>();
    int calls = 0;
    ListenerRegistration reg = own->store->collection("c").listen([&](const QuerySnapshot& s) {
        ++calls;
        if (!s.empty())
            own.reset();
    });
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    testing_support::await(own->store->doc("c/x").set(Map {{"v", 1}}));
    ASSERT_TRUE(waitUntil([&] { return !own; }));
    settle();
    EXPECT_EQ(calls, 2);
}

TEST_P(StoreTest, MovedRegistrationsStopExactlyOnce)
{
    const DocumentReference ref = store().doc("m/x");
    int a = 0, b = 0, witness = 0;
    ListenerRegistration first = ref.listen(onDataChange<DocumentSnapshot>([&](const DocumentSnapshot&) { ++a; }));
    ListenerRegistration second = ref.listen(onDataChange<DocumentSnapshot>([&](const DocumentSnapshot&) { ++b; }));
    // Tells when a change has reached every listener still registered.
    ListenerRegistration witnessReg = ref.listen(onDataChange<DocumentSnapshot>([&](const DocumentSnapshot&) { ++witness; }));
    ASSERT_TRUE(waitUntil([&] { return a == 1 && b == 1 && witness == 1; }));

    ListenerRegistration moved(std::move(first));
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(moved.isActive());
    first.remove(); // nothing left to stop
    first = std::move(first);
    EXPECT_FALSE(first.isActive());

    moved = std::move(moved); // a self-move keeps it
    EXPECT_TRUE(moved.isActive());
    run(ref.set(Map {{"v", 1}}));
    ASSERT_TRUE(waitUntil([&] { return a == 2 && b == 2; }));

    moved = std::move(second); // stops the first listener, takes the second
    EXPECT_FALSE(second.isActive());
    run(ref.set(Map {{"v", 2}}));
    ASSERT_TRUE(waitUntil([&] { return b == 3; }));
    settle();
    EXPECT_EQ(a, 2);

    {
        auto heap = std::make_unique<ListenerRegistration>(std::move(moved));
        std::vector<ListenerRegistration> held;
        held.push_back(std::move(*heap));
        held.emplace_back(); // the vector moves the first as it grows
        heap.reset();
        run(ref.set(Map {{"v", 3}}));
        ASSERT_TRUE(waitUntil([&] { return b == 4; }));
    }
    run(ref.set(Map {{"v", 4}}));
    ASSERT_TRUE(waitUntil([&] { return witness == 5; }));
    settle();
    EXPECT_EQ(b, 4);
    moved.remove();
    second.remove();
}

namespace {

// Holds reads back until the test opens it; shared with the reads, so it
// outlives an engine dropped while they wait.
struct ReadGate {
    bool open = false;
    QCoro::Task<> wait()
    {
        while (!open) {
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await std::move(turn);
        }
    }
};

// An engine whose reads finish on a later turn of the event loop, as a
// networked one's would, and only once the test lets them: a delivery is
// then running while the test acts, however slow the machine.
class SlowEngine final : public StorageEngine {
public:
    SlowEngine(std::shared_ptr<StorageEngine> inner, std::shared_ptr<ReadGate> gate)
        : inner_(std::move(inner))
        , gate_(std::move(gate))
    {
    }
    int readsStarted = 0;

    QCoro::Task<std::optional<StoredDocument>> getDocument(QString path) override
    {
        ++readsStarted;
        auto inner = inner_;
        auto gate = gate_;
        auto pause = gate->wait();
        co_await std::move(pause);
        auto read = inner->getDocument(path);
        co_return co_await std::move(read);
    }
    QCoro::Task<std::vector<StoredDocument>> runQuery(QueryDefinition query) override
    {
        ++readsStarted;
        auto inner = inner_;
        auto gate = gate_;
        auto pause = gate->wait();
        co_await std::move(pause);
        auto read = inner->runQuery(query);
        co_return co_await std::move(read);
    }
    QCoro::Task<qint64> count(QueryDefinition query) override { return inner_->count(std::move(query)); }
    QCoro::Task<Timestamp> commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected) override
    {
        return inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<StorageEngine> inner_;
    std::shared_ptr<ReadGate> gate_;
};

} // namespace

TEST(StoreListenerLifetime, EndingEverythingWhileADeliveryIsRunning)
{
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        QTemporaryDir dir;
        auto gate = std::make_shared<ReadGate>();
        auto slow = std::make_shared<SlowEngine>(std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("slow.db"))), gate);
        auto store = std::make_unique<DocumentStore>(slow);
        int calls = 0;
        auto query = std::make_unique<ListenerRegistration>(store->collection("c").listen([&](const QuerySnapshot&) { ++calls; }));
        auto doc = std::make_unique<ListenerRegistration>(store->doc("c/x").listen([&](const DocumentSnapshot&) { ++calls; }));
        ASSERT_TRUE(waitUntil([&] { return slow->readsStarted == 2; }));
        // Both reads are under way; end things in a different order each time.
        if (variant == 0) {
            query.reset();
            doc.reset();
            store.reset();
        } else if (variant == 1) {
            store.reset();
            query.reset();
            doc.reset();
        } else {
            store.reset();
            slow.reset();
        }
        gate->open = true;
        if (variant == 2) {
            EXPECT_TRUE(waitUntil([&] { return calls == 2; }));
        } else {
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 50)
                QCoreApplication::processEvents();
        }
        EXPECT_EQ(calls, variant == 2 ? 2 : 0);
        query.reset();
        doc.reset();
        settle();
    }
}

} // namespace store_listener_lifetime_test
