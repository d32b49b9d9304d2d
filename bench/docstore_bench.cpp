// The document store against hand-written SQLite doing the same work. Each
// benchmark times the store in its loop and the hand-written form in the same
// run, and reports the ratio as the counter "ratio" (the store's time over
// SQLite's).
#include "bench/bench_await.h"
#include "bench/bench_support.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>

using namespace docstore;

namespace {

using bench_support::await;
using bench_support::awaitVoid;

// The large collection most benchmarks query, and how many documents
// BM_BatchedWrites writes.
const int kLarge = bench_support::scaled(100000, 1000);
const int kWrites = bench_support::scaled(10000, 1000);

Map makeDoc(int i, int n)
{
    return Map {{"owner", QStringLiteral("o%1").arg(i % 10)}, {"date", qint64((qint64(i) * 7919) % n)},
        {"title", QStringLiteral("Item number %1").arg(i)}, {"amount", double(i) / 3}};
}

QString docId(int i) { return QStringLiteral("d%1").arg(i, 6, 10, QLatin1Char('0')); }

// The hand-written side: one table with the fields a query needs as
// columns, an index on them and the document as a blob.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS docs (path TEXT PRIMARY KEY, owner TEXT, date INTEGER, data BLOB)");
        exec("CREATE INDEX IF NOT EXISTS docs_owner_date ON docs (owner, date)");
    }
    ~RawDb() { sqlite3_close(db); }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    }
    void insertBatch(int from, int to, int n)
    {
        sqlite3_stmt* s = prepare("INSERT OR REPLACE INTO docs (path, owner, date, data) VALUES (?1, ?2, ?3, ?4)");
        exec("BEGIN");
        for (int i = from; i < to; ++i) {
            const QByteArray path = ("items/" + docId(i)).toUtf8();
            const QByteArray owner = QStringLiteral("o%1").arg(i % 10).toUtf8();
            const QByteArray data = QStringLiteral("{\"title\":\"Item number %1\",\"amount\":%2}").arg(i).arg(double(i) / 3).toUtf8();
            sqlite3_bind_text(s, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, owner.constData(), int(owner.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 3, (qint64(i) * 7919) % n);
            sqlite3_bind_blob(s, 4, data.constData(), int(data.size()), SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        exec("COMMIT");
        sqlite3_finalize(s);
    }
    // Runs `sql` (one parameter: an owner) `runs` times, reading every row;
    // nanoseconds a run.
    double ownerQueryNs(const char* sql, int runs);
};

// A store and a raw database side by side in one folder.
struct StorePair {
    QTemporaryDir dir;
    std::shared_ptr<SqliteEngine> engine;
    std::unique_ptr<DocumentStore> store;
    std::unique_ptr<RawDb> raw;

    StorePair()
        : engine(std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("store.db"))))
        , store(std::make_unique<DocumentStore>(engine))
        , raw(std::make_unique<RawDb>(dir.filePath(QStringLiteral("raw.db"))))
    {
    }

    CollectionReference items() const { return store->collection(QStringLiteral("items")); }

    // Documents 0 .. n-1 in batches of 500 into the store.
    void fillStore(int n)
    {
        auto collection = items();
        for (int start = 0; start < n; start += 500) {
            auto batch = store->batch();
            for (int i = start; i < std::min(n, start + 500); ++i)
                batch.set(collection.doc(docId(i)), makeDoc(i, n));
            awaitVoid(batch.commit());
        }
    }
    // The same documents into the raw database.
    void fillRaw(int n)
    {
        for (int start = 0; start < n; start += 500)
            raw->insertBatch(start, std::min(n, start + 500), n);
    }

    // How many documents the store decodes for the task `start` returns
    // (tasks start running when made, so the count is reset first).
    template <typename F>
    double documentsReadBy(F&& start)
    {
        engine->resetDocumentsRead();
        await(start());
        return double(engine->documentsRead());
    }
};

// One filled pair per collection size, shared by the benchmarks.
struct Fixture : StorePair {
    int size = 0;

    explicit Fixture(int n)
        : size(n)
    {
        fillStore(n);
        fillRaw(n);
    }

    static Fixture& of(int n)
    {
        static std::map<int, std::unique_ptr<Fixture>> cache;
        auto& f = cache[n];
        if (!f)
            f = std::make_unique<Fixture>(n);
        return *f;
    }
};

using Clock = std::chrono::steady_clock;

template <typename F>
double nanosPerRun(int runs, F&& f)
{
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i)
        f(i);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / runs;
}

double RawDb::ownerQueryNs(const char* sql, int runs)
{
    sqlite3_stmt* s = prepare(sql);
    const double ns = nanosPerRun(runs, [&](int k) {
        const QByteArray owner = QStringLiteral("o%1").arg(k % 10).toUtf8();
        sqlite3_bind_text(s, 1, owner.constData(), int(owner.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_bytes(s, sqlite3_column_count(s) - 1));
        sqlite3_reset(s);
    });
    sqlite3_finalize(s);
    return ns;
}

void report(benchmark::State& state, double storeNs, double rawNs)
{
    state.counters["store_us"] = storeNs / 1000;
    state.counters["sqlite_us"] = rawNs / 1000;
    state.counters["ratio"] = rawNs > 0 ? storeNs / rawNs : 0;
}

void BM_PointRead(benchmark::State& state)
{
    Fixture& f = Fixture::of(bench_support::scaled(10000, 1000));
    auto items = f.items();
    int i = 0;
    for (auto _ : state) {
        auto snap = await(items.doc(docId(i++ % f.size)).get());
        benchmark::DoNotOptimize(snap);
    }
    const int runs = bench_support::scaled(20000, 50);
    const double storeNs = nanosPerRun(runs, [&](int k) { benchmark::DoNotOptimize(await(items.doc(docId(k % f.size)).get())); });
    sqlite3_stmt* s = f.raw->prepare("SELECT data FROM docs WHERE path = ?1");
    const double rawNs = nanosPerRun(runs, [&](int k) {
        const QByteArray path = ("items/" + docId(k % f.size)).toUtf8();
        sqlite3_bind_text(s, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW) {
            QByteArray data(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
            benchmark::DoNotOptimize(data);
        }
        sqlite3_reset(s);
    });
    sqlite3_finalize(s);
    report(state, storeNs, rawNs);
}
BENCHMARK(BM_PointRead)->Unit(benchmark::kMicrosecond);

// where(owner == x).orderBy(date).limit(20); the hand-written side uses an
// index on (owner, date).
void BM_EqualityOrderLimit(benchmark::State& state)
{
    Fixture& f = Fixture::of(int(state.range(0)));
    auto items = f.items();
    auto query = [&](int k) { return items.where("owner", Op::Equal, QStringLiteral("o%1").arg(k % 10)).orderBy("date").limit(20); };
    // The first query of the shape starts its index; this measures the
    // queries after it (BM_FirstQueryOfANewShape measures that first one).
    await(query(0).get());
    f.engine->finishIndexBuilds();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(await(query(i++).get()));
    const int runs = bench_support::scaled(300, 20);
    const double storeNs = nanosPerRun(runs, [&](int k) { benchmark::DoNotOptimize(await(query(k).get())); });
    const double rawNs = f.raw->ownerQueryNs("SELECT path, data FROM docs WHERE owner = ?1 ORDER BY date LIMIT 20", runs);
    report(state, storeNs, rawNs);
    state.counters["docs_read"] = f.documentsReadBy([&] { return query(3).get(); });
}
BENCHMARK(BM_EqualityOrderLimit)->ArgsProduct({bench_support::sizes({1000, kLarge})})->Unit(benchmark::kMicrosecond);

// where(owner == x).limit(20), answered from the owner index in id order.
void BM_EqualityLimit(benchmark::State& state)
{
    Fixture& f = Fixture::of(int(state.range(0)));
    auto items = f.items();
    auto query = [&](int k) { return items.where("owner", Op::Equal, QStringLiteral("o%1").arg(k % 10)).limit(20); };
    await(query(0).get());
    f.engine->finishIndexBuilds();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(await(query(i++).get()));
    const int runs = bench_support::scaled(300, 20);
    const double storeNs = nanosPerRun(runs, [&](int k) { benchmark::DoNotOptimize(await(query(k).get())); });
    f.raw->exec("CREATE INDEX IF NOT EXISTS docs_owner_path ON docs (owner, path)");
    const double rawNs = f.raw->ownerQueryNs("SELECT path, data FROM docs WHERE owner = ?1 ORDER BY path LIMIT 20", runs);
    report(state, storeNs, rawNs);
}
BENCHMARK(BM_EqualityLimit)->ArgsProduct({bench_support::sizes({1000, kLarge})})->Unit(benchmark::kMicrosecond);

// where(owner == x).count(): the hand-written side counts over its index.
void BM_EqualityCount(benchmark::State& state)
{
    Fixture& f = Fixture::of(int(state.range(0)));
    auto items = f.items();
    auto query = [&](int k) { return items.where("owner", Op::Equal, QStringLiteral("o%1").arg(k % 10)); };
    await(query(0).count());
    f.engine->finishIndexBuilds();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(await(query(i++).count()));
    const int runs = bench_support::scaled(100, 20);
    const double storeNs = nanosPerRun(runs, [&](int k) { benchmark::DoNotOptimize(await(query(k).count())); });
    const double rawNs = f.raw->ownerQueryNs("SELECT COUNT(*) FROM docs WHERE owner = ?1", runs);
    report(state, storeNs, rawNs);
    state.counters["docs_read"] = f.documentsReadBy([&] { return query(3).count(); });
}
BENCHMARK(BM_EqualityCount)->ArgsProduct({bench_support::sizes({1000, kLarge})})->Unit(benchmark::kMicrosecond);

// A collection-group count of 100 documents beside the 100,000 of the
// fixture's collection: it should cost what the group holds, not the file.
void BM_CollectionGroupCount(benchmark::State& state)
{
    Fixture& f = Fixture::of(kLarge);
    auto notes = f.store->collection(QStringLiteral("items/d000001/notes"));
    if (await(f.store->collectionGroup(QStringLiteral("notes")).count()) == 0) {
        auto batch = f.store->batch();
        for (int i = 0; i < 100; ++i)
            batch.set(notes.doc(docId(i)), Map {{"n", i}});
        awaitVoid(batch.commit());
    }
    const auto group = f.store->collectionGroup(QStringLiteral("notes"));
    for (auto _ : state)
        benchmark::DoNotOptimize(await(group.count()));
    state.counters["docs_read"] = f.documentsReadBy([&] { return group.count(); });
}
BENCHMARK(BM_CollectionGroupCount)->Unit(benchmark::kMicrosecond);

// A write that changes a limit-20 query's result, until its listener has the
// new snapshot; "ratio" compares with the same write alone.
void BM_WriteToListenerDelivery(benchmark::State& state)
{
    Fixture& f = Fixture::of(kLarge);
    auto items = f.items();
    int delivered = 0;
    auto reg = items.orderBy("date").limit(20).listen([&](const QuerySnapshot&) { ++delivered; });
    while (delivered == 0)
        QCoreApplication::processEvents();
    f.engine->finishIndexBuilds();
    const auto top = items.doc(docId(0)); // date 0: always first
    qint64 n = 0;
    auto writeAndWait = [&] {
        const int before = delivered;
        awaitVoid(top.update(Map {{"title", QStringLiteral("v%1").arg(++n)}}));
        while (delivered == before)
            QCoreApplication::processEvents();
    };
    for (auto _ : state)
        writeAndWait();
    const int runs = bench_support::scaled(200, 20);
    const double withListener = nanosPerRun(runs, [&](int) { writeAndWait(); });
    reg.remove();
    const double writeAlone = nanosPerRun(runs, [&](int) { awaitVoid(top.update(Map {{"title", QStringLiteral("w%1").arg(++n)}})); });
    QCoreApplication::processEvents();
    state.counters["store_us"] = withListener / 1000;
    state.counters["write_alone_us"] = writeAlone / 1000;
    state.counters["ratio"] = withListener / writeAlone;
}
BENCHMARK(BM_WriteToListenerDelivery)->Unit(benchmark::kMicrosecond);

// 10,000 writes in batches of 500 into a collection that keeps the index
// of BM_EqualityOrderLimit's query, as the hand-written side keeps its
// (owner, date) index.
void BM_BatchedWrites(benchmark::State& state)
{
    double storeNs = 0, rawNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        StorePair empty;
        await(empty.items().where("owner", Op::Equal, QStringLiteral("o1")).orderBy("date").limit(20).get());
        empty.engine->finishIndexBuilds();
        auto start = Clock::now();
        empty.fillStore(kWrites);
        storeNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        start = Clock::now();
        empty.fillRaw(kWrites);
        rawNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        ++rounds;
    }
    report(state, storeNs / rounds, rawNs / rounds);
}
BENCHMARK(BM_BatchedWrites)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(3));

// The first equality query ordered by another field on 100,000 documents,
// before its index exists: it must not wait for the index ("build_ms" is
// the time the index then takes, between other work).
void BM_FirstQueryOfANewShape(benchmark::State& state)
{
    Fixture& f = Fixture::of(kLarge);
    const QString fields[] = {QStringLiteral("amount"), QStringLiteral("title")};
    int shape = 0;
    double buildNs = 0;
    for (auto _ : state) {
        const auto query = f.items().where("owner", Op::Equal, QStringLiteral("o4")).orderBy(fields[shape++ % 2]).limit(20);
        benchmark::DoNotOptimize(await(query.get()));
        state.PauseTiming();
        const auto start = Clock::now();
        f.engine->finishIndexBuilds();
        buildNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["build_ms"] = buildNs / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_FirstQueryOfANewShape)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(2));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
