/*
 * Checks that batches and transactions write all of their changes or none, and that a transaction
 * runs again when a document it read has changed in the meantime. The small coroutines serve as
 * transaction bodies: they read, compute and queue writes, and some count their attempts or let a
 * second connection write between the read and the commit. The tests then read the documents back
 * to see what was really stored. Further cases fix how results leave a body and which callables
 * may be passed as one.
 */
#include "tests/platform/docstore/store_fixture.h"

using namespace docstore;

namespace {

// One attempt at a read-modify-write. The body may run several times, so attempts is kept by the
// caller, and interfere, if set, runs after the read and before the write, the point at which an
// outside change makes the value just read stale.
QCoro::Task<qint64> incrementCounter(Transaction& tx, DocumentReference ref, int* attempts, std::function<void()> interfere)
{
    ++*attempts;
    const DocumentSnapshot snap = co_await tx.get(ref);
    const qint64 next = snap.get("n").toInteger() + 1;
    if (interfere)
        interfere();
    Map data;
    data.insert({QStringLiteral("n"), Value(next)});
    tx.set(ref, data);
    co_return next;
}

// Writes before it reads, the order a transaction refuses.
QCoro::Task<> readAfterWrite(Transaction& tx, DocumentReference ref)
{
    Map data;
    data.insert({QStringLiteral("n"), Value(1)});
    tx.set(ref, data);
    co_await tx.get(ref);
}

QCoro::Task<> readThenTouch(Transaction& tx, DocumentReference ref)
{
    co_await tx.get(ref);
    Map data;
    data.insert({QStringLiteral("touched"), Value(true)});
    // Merging keeps the other fields of the document; a plain set() would replace it and lose
    // them.
    tx.set(ref, data, SetOptions::merge());
}

} // namespace

TEST_P(StoreTest, BatchesAreAllOrNothing)
{
    auto coll = store().collection("b");
    run(coll.doc("keep").set(Map {{"v", 1}}));
    auto failing = store().batch();
    // The third step fails because its document does not exist. The two steps before it are valid,
    // so the checks below show that they were not kept either.
    failing.set(coll.doc("new"), Map {{"v", 1}}).update(coll.doc("keep"), Map {{"v", 2}}).update(coll.doc("missing"), Map {{"v", 3}});
    EXPECT_EQ(errorOf(failing.commit()), QStringLiteral("not-found"));
    EXPECT_FALSE(run(coll.doc("new").get()).exists());
    EXPECT_EQ(run(coll.doc("keep").get()).get("v").toInteger(), 1);

    auto ok = store().batch();
    // Steps in a batch build on each other in order: the update finds the document set just before
    // it and raises 1 to 2.
    ok.set(coll.doc("new"), Map {{"v", 1}}).update(coll.doc("new"), Map {{"v", FieldValue::increment(1)}}).remove(coll.doc("keep"));
    run(ok.commit());
    EXPECT_EQ(run(coll.doc("new").get()).get("v").toInteger(), 2);
    EXPECT_FALSE(run(coll.doc("keep").get()).exists());

    auto full = store().batch();
    for (int i = 0; i < 500; ++i)
        full.set(coll.doc(QString::number(i)), Map {{"i", i}});
    run(full.commit());
    // 500 numbered documents plus "new"; "keep" was removed by the batch before.
    EXPECT_EQ(run(coll.count()), 501);
    // One step over the limit of 500. Its ids carry an x, so any document written by mistake would
    // raise the count instead of replacing an existing one.
    auto tooBig = store().batch();
    for (int i = 0; i < 501; ++i)
        tooBig.set(coll.doc(QStringLiteral("x%1").arg(i)), Map {{"i", i}});
    EXPECT_EQ(errorOf(tooBig.commit()), QStringLiteral("invalid-argument"));
    EXPECT_EQ(run(coll.count()), 501);
}

TEST_P(StoreTest, TransactionsRetryWhenAnotherConnectionWritesFirst)
{
    auto second = openSecond();
    const DocumentReference ref = store().doc("counters/c");
    run(ref.set(Map {{"n", 10}}));

    struct Case {
        const char* name;
        int interferences; // how many attempts another writer spoils
        int expectedAttempts;
        QString error;
    } cases[] = {
        {"no conflict", 0, 1, {}},
        {"one conflict", 1, 2, {}},
        {"conflicts on every attempt", 99, DocumentStore::kMaxTransactionAttempts, QStringLiteral("aborted")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        int spoiled = 0;
        // The counter carries over from case to case, so each one measures from its own start: 10
        // becomes 11, then 11 + 100 + 1 = 112.
        const qint64 before = run(ref.get()).get("n").toInteger();
        auto interfere = [&] {
            // The second connection commits its write before the attempt goes on, so the conflict
            // does not depend on timing. With interferences at 1, the first attempt is spoiled and
            // the second goes through.
            if (spoiled++ < c.interferences)
                testing_support::await(second->doc("counters/c").update(Map {{"n", FieldValue::increment(100)}}));
        };
        const QString error = errorOf(store().runTransaction<qint64>(
            [&](Transaction& tx) { return incrementCounter(tx, ref, &attempts, interfere); }));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(attempts, c.expectedAttempts);
        const qint64 after = run(ref.get()).get("n").toInteger();
        // Writes from outside stay even when the transaction gives up, and there is at most one
        // per attempt, hence the smaller of the two numbers. The transaction's own 1 is added only
        // if it succeeded.
        const qint64 outside = 100 * std::min(c.interferences, c.expectedAttempts);
        EXPECT_EQ(after, before + outside + (c.error.isEmpty() ? 1 : 0));
    }
}

// A malformed write fails the whole transaction, the writes queued before
// it included, and is not retried.
TEST_P(StoreTest, AMalformedWriteFailsItsTransactionWithNothingWritten)
{
    const DocumentReference first = store().doc("t/first");
    const DocumentReference second = store().doc("t/second");
    run(second.set(Map {{"n", 1}}));
    const Map fine {{"n", 1}};
    const Map malformed {{"a~b", 2}};
    int attempts = 0;
    const auto body = [&](Transaction& tx) -> QCoro::Task<> {
        ++attempts;
        co_await tx.get(second);
        tx.set(first, fine);
        // Queued after a valid write, so the test shows that a bad field name discards the earlier
        // write too.
        tx.update(second, malformed);
    };
    EXPECT_EQ(errorOf(store().runTransaction<void>(body)), QStringLiteral("invalid-argument"));
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(run(first.get()).exists());
    EXPECT_EQ(Value(run(second.get()).data()), Value(Map {{"n", 1}}));
}

TEST_P(StoreTest, TransactionsReadBeforeTheyWrite)
{
    const DocumentReference ref = store().doc("t/x");
    EXPECT_EQ(errorOf(store().runTransaction<void>([&](Transaction& tx) { return readAfterWrite(tx, ref); })),
        QStringLiteral("invalid-argument"));
    EXPECT_FALSE(run(ref.get()).exists());

    // A document read as missing and created meanwhile is a conflict too.
    auto second = openSecond();
    int attempts = 0;
    // Limits the interference to the first attempt. The second reads 41 and returns 42.
    bool created = false;
    const qint64 n = run(store().runTransaction<qint64>([&](Transaction& tx) {
        return incrementCounter(tx, ref, &attempts, [&] {
            if (!created) {
                created = true;
                testing_support::await(second->doc("t/x").set(Map {{"n", 41}}));
            }
        });
    }));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(n, 42);
}

namespace {

// F is deduced as for a forwarding reference: a plain type stands for a temporary and an lvalue
// reference for a named callable, which is how the static_asserts below tell them apart.
template <typename F>
concept TransactionAccepts = requires(const DocumentStore& store, F&& body) { store.runTransaction(std::forward<F>(body)); };

struct Probe {
    std::shared_ptr<int> owner = std::make_shared<int>(0);
};

// Awaits a transaction from inside a coroutine, the way repositories do,
// with a body that owns a capture.
QCoro::Task<QString> renameInCoroutine(const DocumentStore& store, DocumentReference ref, std::shared_ptr<int> probe)
{
    // The captures of a lambda coroutine live in the closure, not in the coroutine's own frame. As
    // a named local, body stays alive while the transaction is suspended or runs it again.
    const auto body = [ref, probe](Transaction& tx) -> QCoro::Task<QString> {
        const DocumentSnapshot snap = co_await tx.get(ref);
        const QString next = snap.get("name").toString() + QStringLiteral("!");
        Map data;
        data.insert({QStringLiteral("name"), Value(next)});
        tx.set(ref, data);
        co_return next;
    };
    const QString name = co_await store.runTransaction(body);
    co_return name;
}

} // namespace

TEST_P(StoreTest, TransactionsTakeTheirResultFromTheBody)
{
    const DocumentReference ref = store().doc("t/named");
    run(ref.set(Map {{"name", "Ada"}}));
    Probe probe;
    EXPECT_EQ(run(renameInCoroutine(store(), ref, probe.owner)), QStringLiteral("Ada!"));
    EXPECT_EQ(run(renameInCoroutine(store(), ref, probe.owner)), QStringLiteral("Ada!!"));
    // Just the Probe itself still owns the pointer; a leaked closure or frame would keep the count
    // above 1.
    EXPECT_EQ(probe.owner.use_count(), 1) << "the body's captures are released exactly once";

    // Void bodies and an explicitly named result still work.
    const auto touch = [ref](Transaction& tx) { return readThenTouch(tx, ref); };
    // The result type is deduced from the body here, without a template argument.
    run(store().runTransaction(touch));
    EXPECT_EQ(run(ref.get()).get("touched").toBool(), true);
    const std::function<QCoro::Task<bool>(Transaction&)> named = [](Transaction&) -> QCoro::Task<bool> { co_return true; };
    EXPECT_TRUE(run(store().runTransaction<bool>(named)));

    // A temporary that owns captures is refused at compile time; named
    // callables and reference-only captures are accepted.
    auto owning = [ref](Transaction&) -> QCoro::Task<bool> { co_return ref.isValid(); };
    int counter = 0;
    auto borrowing = [&counter](Transaction&) -> QCoro::Task<bool> { co_return counter == 0; };
    static_assert(!TransactionAccepts<decltype(owning)>);
    static_assert(TransactionAccepts<decltype(owning)&>);
    static_assert(TransactionAccepts<const decltype(owning)&>);
    static_assert(TransactionAccepts<decltype(borrowing)>);
    static_assert(!TransactionAccepts<std::function<QCoro::Task<bool>(Transaction&)>>);
    static_assert(TransactionAccepts<const std::function<QCoro::Task<bool>(Transaction&)>&>);
    EXPECT_TRUE(run(store().runTransaction(owning)));
}
