#include "tests/platform/remote/remote_fixture.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"
#include "platform/docstore/remote/remote_engine.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace docstore;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

// A device signed in to the server, with its store over the networked
// engine and a cache folder of its own.
struct Client {
    RemoteDevice device;
    QTemporaryDir cacheDir;
    QString uid;
    std::shared_ptr<RemoteEngine> engine;
    std::unique_ptr<DocumentStore> store;

    Client(RemoteServer& server, const QString& email)
        : device(server.url())
    {
        await(device.auth->restoreSession());
        uid = signIn(email);
        open();
    }

    ~Client()
    {
        if (engine)
            close();
        // Requests still on their way (an unlisten, a read) are failed when
        // the connection goes, and resumed from the event loop: let them
        // finish before the test does.
        const std::weak_ptr<wire::ServerConnection> connection = device.connection;
        device.auth.reset();
        device.connection.reset();
        EXPECT_TRUE(connection.expired());
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
    }

    QString signIn(const QString& email)
    {
        try {
            return await(device.auth->createUserWithEmailAndPassword(email, kPassword)).uid;
        } catch (const platform::AuthError&) {
            return await(device.auth->signInWithEmailAndPassword(email, kPassword)).uid;
        }
    }

    void open()
    {
        engine = std::make_shared<RemoteEngine>(RemoteEngine::Options {device.connection, cacheDir.path()});
        engine->setAccount(uid);
        store = std::make_unique<DocumentStore>(engine);
    }

    // The app quits (or is killed: the engine keeps nothing in memory that
    // is not already in its files).
    void close()
    {
        const std::weak_ptr<RemoteEngine> gone = engine;
        store.reset();
        engine.reset();
        EXPECT_TRUE(gone.expired()) << "something still holds the store";
    }

    DocumentSnapshot get(const QString& path, Source source = Source::Default) { return await(store->doc(path).get(source)); }

    bool waitConnected() { return waitUntil([&] { return device.connection->isConnected(); }); }
};

Map named(const QString& name) { return Map {{QStringLiteral("name"), Value(name)}}; }

QCoro::Task<> renameInTransaction(Transaction& tx, DocumentReference ref)
{
    co_await tx.get(ref);
    tx.set(ref, named(QStringLiteral("in a transaction")));
}

} // namespace

TEST(RemoteEngine, OnlineWritesReadsQueriesAndCountsGoThroughTheServer)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    Client bob(server, QStringLiteral("bob@example.com"));

    await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("chess"))));
    await(ada.store->doc(QStringLiteral("groups/g2")).set(named(QStringLiteral("go"))));
    EXPECT_EQ(ada.engine->pendingCommits(), 0);
    const auto onServer = server.engine->getDocumentNow(QStringLiteral("groups/g1"));
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->data.at(QStringLiteral("name")).toString(), QStringLiteral("chess"));

    const DocumentSnapshot seen = bob.get(QStringLiteral("groups/g1"));
    EXPECT_EQ(seen.get("name").toString(), QStringLiteral("chess"));
    EXPECT_FALSE(seen.metadata().isFromCache);
    EXPECT_FALSE(seen.metadata().hasPendingWrites);
    // What was read is in the cache now, for a read that asks only it.
    EXPECT_EQ(bob.get(QStringLiteral("groups/g1"), Source::Cache).get("name").toString(), QStringLiteral("chess"));

    Query go = bob.store->collection(QStringLiteral("groups")).where(FieldPath("name"), Op::Equal, Value(QStringLiteral("go")));
    const QuerySnapshot found = await(go.get());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.docs()[0].reference().path(), QStringLiteral("groups/g2"));
    EXPECT_EQ(await(bob.store->collection(QStringLiteral("groups")).count()), 2);

    // A document deleted on the server leaves the cache with the next
    // answer to a query that matched it.
    await(ada.store->doc(QStringLiteral("groups/g2")).remove());
    EXPECT_TRUE(await(go.get()).empty());
    EXPECT_TRUE(await(go.get(Source::Cache)).empty());

    // Errors are the server's.
    EXPECT_EQ(errorCodeOf(ada.store->doc(QStringLiteral("groups/none")).update(named(QStringLiteral("x")))), QStringLiteral("not-found"));
    EXPECT_FALSE(ada.get(QStringLiteral("groups/none"), Source::Cache).exists());
}

TEST(RemoteEngine, AListenerOnAnotherDeviceHearsAWriteFromTheServer)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    Client bob(server, QStringLiteral("bob@example.com"));

    // A listener starts from what the server has, not from the empty cache.
    await(ada.store->doc(QStringLiteral("groups/g0")).set(named(QStringLiteral("bridge"))));
    std::vector<DocumentSnapshot> first;
    auto firstListener = bob.store->doc(QStringLiteral("groups/g0")).listen([&](const DocumentSnapshot& s) { first.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return !first.empty(); }));
    EXPECT_TRUE(first[0].exists());
    EXPECT_FALSE(first[0].metadata().isFromCache);
    // One the server will not listen for fails as it answered.
    std::optional<QString> refused;
    auto forbidden = bob.store->doc(QStringLiteral("users/") + ada.uid)
                         .listen([](const DocumentSnapshot&) { ADD_FAILURE() << "another user's record was shown"; },
                             [&](const StoreError& e) { refused = e.code(); });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    EXPECT_EQ(*refused, QStringLiteral("permission-denied"));

    std::vector<DocumentSnapshot> docSnaps;
    std::vector<QuerySnapshot> querySnaps;
    auto docListener = bob.store->doc(QStringLiteral("groups/g1")).listen([&](const DocumentSnapshot& s) { docSnaps.push_back(s); });
    auto queryListener = bob.store->collection(QStringLiteral("groups")).listen([&](const QuerySnapshot& s) { querySnaps.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return !docSnaps.empty() && !docSnaps.back().metadata().isFromCache; }));
    EXPECT_FALSE(docSnaps.back().exists());

    await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("chess"))));
    ASSERT_TRUE(waitUntil([&] { return !docSnaps.empty() && docSnaps.back().exists(); }));
    EXPECT_EQ(docSnaps.back().get("name").toString(), QStringLiteral("chess"));
    EXPECT_FALSE(docSnaps.back().metadata().isFromCache);
    ASSERT_TRUE(waitUntil([&] { return !querySnaps.empty() && querySnaps.back().size() == 2; }));
    EXPECT_FALSE(querySnaps.back().metadata().isFromCache);

    // Another device's delete reaches the query listener through the cache.
    await(ada.store->doc(QStringLiteral("groups/g1")).remove());
    ASSERT_TRUE(waitUntil([&] { return querySnaps.back().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !docSnaps.back().exists(); }));

    // Without the server the listeners go on from the cache and say so.
    await(ada.store->doc(QStringLiteral("groups/g3")).set(named(QStringLiteral("go"))));
    ASSERT_TRUE(waitUntil([&] { return querySnaps.back().size() == 2; }));
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return querySnaps.back().metadata().isFromCache && docSnaps.back().metadata().isFromCache; }));
    EXPECT_EQ(querySnaps.back().size(), 2);
    server.start();
    ASSERT_TRUE(waitUntil([&] { return !querySnaps.back().metadata().isFromCache; }));
    EXPECT_EQ(querySnaps.back().size(), 2);
}

TEST(RemoteEngine, OfflineReadsComeFromTheCacheAndWritesWaitInTheQueue)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    Client bob(server, QStringLiteral("bob@example.com"));
    await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("chess"))));
    ASSERT_TRUE(ada.get(QStringLiteral("groups/g1")).exists());

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !ada.device.connection->isConnected(); }));
    const DocumentSnapshot cached = ada.get(QStringLiteral("groups/g1"));
    EXPECT_EQ(cached.get("name").toString(), QStringLiteral("chess"));
    EXPECT_TRUE(cached.metadata().isFromCache);
    EXPECT_EQ(errorCodeOf(ada.store->doc(QStringLiteral("groups/g1")).get(Source::Server)), QStringLiteral("unavailable"));
    EXPECT_EQ(errorCodeOf(ada.store->collection(QStringLiteral("groups")).count()), QStringLiteral("unavailable"));
    auto rename = [ref = ada.store->doc(QStringLiteral("groups/g1"))](Transaction& tx) { return renameInTransaction(tx, ref); };
    EXPECT_EQ(errorCodeOf(ada.store->runTransaction<void>(rename)), QStringLiteral("unavailable"));

    // The write finishes once queued, and shows at once.
    await(ada.store->doc(QStringLiteral("groups/g1")).update(named(QStringLiteral("checkers"))));
    await(ada.store->doc(QStringLiteral("groups/g2")).set(named(QStringLiteral("go"))));
    EXPECT_EQ(ada.engine->pendingCommits(), 2);
    const DocumentSnapshot mine = ada.get(QStringLiteral("groups/g1"));
    EXPECT_EQ(mine.get("name").toString(), QStringLiteral("checkers"));
    EXPECT_TRUE(mine.metadata().hasPendingWrites);
    const QuerySnapshot all = await(ada.store->collection(QStringLiteral("groups")).get());
    EXPECT_EQ(all.size(), 2);
    EXPECT_TRUE(all.metadata().hasPendingWrites);
    EXPECT_TRUE(all.metadata().isFromCache);

    QSignalSpy sent(ada.engine.get(), &RemoteEngine::pendingWritesSent);
    server.start();
    ASSERT_TRUE(waitUntil([&] { return sent.count() > 0; }));
    EXPECT_EQ(ada.engine->pendingCommits(), 0);
    const DocumentSnapshot after = ada.get(QStringLiteral("groups/g1"), Source::Cache);
    EXPECT_EQ(after.get("name").toString(), QStringLiteral("checkers"));
    EXPECT_FALSE(after.metadata().hasPendingWrites);
    ASSERT_TRUE(bob.waitConnected());
    EXPECT_EQ(bob.get(QStringLiteral("groups/g2")).get("name").toString(), QStringLiteral("go"));
    EXPECT_EQ(bob.get(QStringLiteral("groups/g1")).get("name").toString(), QStringLiteral("checkers"));

    // Online again, transactions run.
    ASSERT_TRUE(ada.waitConnected());
    await(ada.store->runTransaction<void>(rename));
    EXPECT_EQ(ada.get(QStringLiteral("groups/g1"), Source::Cache).get("name").toString(), QStringLiteral("in a transaction"));
}

// What the app shows of the server: lost while stopped, a write made
// meanwhile counted as waiting, and once the server is back the count goes
// to 0 with the write applied there once.
TEST(RemoteEngine, ItsServerSyncTellsWhenTheServerIsLostAndCountsTheWritesWaitingForIt)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    const QString counter = QStringLiteral("counters/c");
    await(ada.store->doc(counter).set(Map {{QStringLiteral("n"), Value(0)}}));
    ServerSync* sync = serverSyncOf(*ada.engine);
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->isReachable());
    EXPECT_EQ(sync->waitingWrites(), 0);
    QSignalSpy waiting(sync, &ServerSync::waitingWritesChanged);
    waiting.clear();

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !sync->isReachable(); }));
    await(ada.store->doc(counter).update(Map {{QStringLiteral("n"), FieldValue::increment(1)}}));
    EXPECT_EQ(sync->waitingWrites(), 1);
    ASSERT_FALSE(waiting.isEmpty());
    EXPECT_EQ(waiting.last().at(0).toInt(), 1);

    server.start();
    ASSERT_TRUE(waitUntil([&] { return sync->isReachable() && sync->waitingWrites() == 0; }, 10000));
    EXPECT_EQ(waiting.last().at(0).toInt(), 0);
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.engine->getDocumentNow(counter)->data.at(QStringLiteral("n")).toInteger(), 1);
}

TEST(RemoteEngine, AnEngineWithoutAServerHasNoServerSync)
{
    QTemporaryDir dir;
    SqliteEngine local(dir.filePath(QStringLiteral("local.db")));
    EXPECT_EQ(serverSyncOf(local), nullptr);
}

TEST(RemoteEngine, ARefusedWriteFailsAndTheCacheForgetsIt)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    Client bob(server, QStringLiteral("bob@example.com"));
    const QString bobs = QStringLiteral("users/") + bob.uid;
    await(bob.store->doc(bobs).set(named(QStringLiteral("bob"))));
    await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("chess"))));

    // Online: the caller hears the refusal, and the cache is as before.
    WriteBatch batch = ada.store->batch();
    batch.set(ada.store->doc(QStringLiteral("groups/g1")), named(QStringLiteral("mine")));
    batch.set(ada.store->doc(bobs), named(QStringLiteral("not yours")));
    EXPECT_EQ(errorCodeOf(batch.commit()), QStringLiteral("permission-denied"));
    EXPECT_EQ(ada.engine->pendingCommits(), 0);
    EXPECT_EQ(ada.get(QStringLiteral("groups/g1"), Source::Cache).get("name").toString(), QStringLiteral("chess"));
    EXPECT_FALSE(ada.get(bobs, Source::Cache).exists());

    // Queued offline, refused later: dropped from the cache once the server
    // says no, while the write queued after it goes through.
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !ada.device.connection->isConnected(); }));
    await(ada.store->doc(bobs).set(named(QStringLiteral("not yours"))));
    await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("mine"))));
    EXPECT_TRUE(ada.get(bobs, Source::Cache).exists());
    QSignalSpy sent(ada.engine.get(), &RemoteEngine::pendingWritesSent);
    server.start();
    ASSERT_TRUE(waitUntil([&] { return sent.count() > 0; }));
    EXPECT_FALSE(ada.get(bobs, Source::Cache).exists());
    EXPECT_EQ(ada.get(QStringLiteral("groups/g1"), Source::Cache).get("name").toString(), QStringLiteral("mine"));
    EXPECT_EQ(server.engine->getDocumentNow(bobs)->data.at(QStringLiteral("name")).toString(), QStringLiteral("bob"));
}

TEST(RemoteEngine, ADocumentLeftForAnotherIsNotKeptNorAskedForAgain)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    Client bob(server, QStringLiteral("bob@example.com"));
    const QString notice = QStringLiteral("inboxes/") + bob.uid + QStringLiteral("/items/n1");
    int refusedReads = 0;
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    static int* counter = nullptr;
    counter = &refusedReads;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QStringLiteral("RemoteEngine.refresh")))
            ++*counter;
    });

    // Online, offline and sent on reconnecting: the write lands, the writer
    // keeps no copy it could never read, and no refused read is logged.
    await(ada.store->doc(notice).set(named(QStringLiteral("hello"))));
    EXPECT_FALSE(ada.get(notice, Source::Cache).exists());
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !ada.device.connection->isConnected(); }));
    const QString second = QStringLiteral("inboxes/") + bob.uid + QStringLiteral("/items/n2");
    await(ada.store->doc(second).set(named(QStringLiteral("again"))));
    QSignalSpy sent(ada.engine.get(), &RemoteEngine::pendingWritesSent);
    server.start();
    ASSERT_TRUE(waitUntil([&] { return sent.count() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return !ada.get(second, Source::Cache).exists(); }));
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    qInstallMessageHandler(previous);

    EXPECT_EQ(refusedReads, 0);
    EXPECT_EQ(ada.engine->pendingCommits(), 0);
    EXPECT_EQ(bob.get(notice).get("name").toString(), QStringLiteral("hello"));
    EXPECT_EQ(bob.get(second).get("name").toString(), QStringLiteral("again"));
}

TEST(RemoteEngine, AQueueLeftByACrashIsSentOnceAfterTheRestart)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    await(ada.store->doc(QStringLiteral("counters/c")).set(Map {{QStringLiteral("n"), Value(0)}}));
    ASSERT_TRUE(ada.get(QStringLiteral("counters/c")).exists());

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !ada.device.connection->isConnected(); }));
    for (int i = 0; i < 5; ++i)
        await(ada.store->collection(QStringLiteral("notes")).doc(QStringLiteral("n%1").arg(i)).set(named(QString::number(i))));
    await(ada.store->doc(QStringLiteral("counters/c")).update(Map {{QStringLiteral("n"), FieldValue::increment(1)}}));
    await(ada.store->doc(QStringLiteral("counters/c")).update(
        Map {{QStringLiteral("n"), FieldValue::increment(1)}, {QStringLiteral("at"), FieldValue::serverTimestamp()}}));
    const QString queueFile = ada.engine->cacheFilePath().chopped(3) + QStringLiteral(".queue.db");
    ada.close();
    // What the queue held before anything was sent, to bring back later as
    // a crash after the server applied the commits but before the queue
    // heard of it would leave it.
    const QString kept = ada.cacheDir.filePath(QStringLiteral("kept.queue.db"));
    ASSERT_TRUE(QFile::copy(queueFile, kept));

    // A crash between queueing the writes and applying them to the cache:
    // the cache never got them.
    const QString cacheFile = queueFile.chopped(9) + QStringLiteral(".db");
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(cacheFile + suffix);
    ada.open();
    EXPECT_EQ(ada.engine->pendingCommits(), 7);
    EXPECT_TRUE(ada.get(QStringLiteral("notes/n3"), Source::Cache).exists());
    {
        // (Snapshots hold the store: let go of them before the next close.)
        const DocumentSnapshot counter = ada.get(QStringLiteral("counters/c"));
        EXPECT_TRUE(counter.metadata().hasPendingWrites);
        EXPECT_EQ(counter.get("n").toInteger(), 2);
    }
    QSignalSpy sent(ada.engine.get(), &RemoteEngine::pendingWritesSent);
    server.start();
    ASSERT_TRUE(waitUntil([&] { return sent.count() > 0; }));
    EXPECT_EQ(server.engine->getDocumentNow(QStringLiteral("counters/c"))->data.at(QStringLiteral("n")).toInteger(), 2);

    {
        // The server's time replaces this computer's guess once acknowledged.
        const auto onServer = server.engine->getDocumentNow(QStringLiteral("counters/c"));
        const DocumentSnapshot resolved = ada.get(QStringLiteral("counters/c"), Source::Cache);
        EXPECT_FALSE(resolved.metadata().hasPendingWrites);
        EXPECT_EQ(resolved.get("at").asTimestamp(), onServer->data.at(QStringLiteral("at")).asTimestamp());
    }

    ada.close();
    QFile::remove(queueFile);
    ASSERT_TRUE(QFile::copy(kept, queueFile));
    ada.open();
    EXPECT_EQ(ada.engine->pendingCommits(), 7);
    QSignalSpy resent(ada.engine.get(), &RemoteEngine::pendingWritesSent);
    ASSERT_TRUE(waitUntil([&] { return resent.count() > 0; }));
    EXPECT_EQ(server.engine->getDocumentNow(QStringLiteral("counters/c"))->data.at(QStringLiteral("n")).toInteger(), 2);
    QueryDefinition notes;
    notes.collectionPath = QStringLiteral("notes");
    EXPECT_EQ(server.engine->runQueryNow(notes).size(), 5u);
    EXPECT_EQ(ada.get(QStringLiteral("counters/c"), Source::Cache).get("n").toInteger(), 2);
}

TEST(RemoteEngine, EachAccountHasACacheOfItsOwn)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("chess"))));
    ASSERT_TRUE(ada.get(QStringLiteral("groups/g1")).exists());
    const QString adaFile = ada.engine->cacheFilePath();
    EXPECT_TRUE(adaFile.startsWith(ada.cacheDir.path()));
    EXPECT_TRUE(adaFile.endsWith(ada.uid + QStringLiteral(".db")));
    EXPECT_EQ(QFile(adaFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // A write left queued when its account signs out waits in that
    // account's file, and goes out only once that account is back.
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !ada.device.connection->isConnected(); }));
    await(ada.store->doc(QStringLiteral("groups/queued")).set(named(QStringLiteral("ada's"))));
    EXPECT_EQ(ada.engine->pendingCommits(), 1);
    await(ada.device.auth->signOut());
    ada.engine->setAccount(QString());
    EXPECT_TRUE(ada.engine->cacheFilePath().isEmpty());
    EXPECT_EQ(ada.engine->pendingCommits(), 0);
    server.start();
    ASSERT_TRUE(ada.waitConnected());
    EXPECT_EQ(errorCodeOf(ada.store->doc(QStringLiteral("groups/g1")).get()), QStringLiteral("unauthenticated"));
    EXPECT_EQ(errorCodeOf(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("x")))), QStringLiteral("unauthenticated"));

    const QString bob = ada.signIn(QStringLiteral("bob@example.com"));
    ada.engine->setAccount(bob);
    EXPECT_NE(ada.engine->cacheFilePath(), adaFile);
    EXPECT_FALSE(ada.get(QStringLiteral("groups/g1"), Source::Cache).exists());
    EXPECT_EQ(ada.engine->pendingCommits(), 0);
    EXPECT_FALSE(ada.get(QStringLiteral("groups/queued")).exists());

    await(ada.device.auth->signOut());
    ada.signIn(QStringLiteral("ada@example.com"));
    QSignalSpy sent(ada.engine.get(), &RemoteEngine::pendingWritesSent);
    ada.engine->setAccount(ada.uid);
    EXPECT_EQ(ada.engine->cacheFilePath(), adaFile);
    EXPECT_TRUE(ada.get(QStringLiteral("groups/g1"), Source::Cache).exists());
    ASSERT_TRUE(waitUntil([&] { return sent.count() > 0; }));
    EXPECT_TRUE(server.engine->getDocumentNow(QStringLiteral("groups/queued")));

    // The connection signed out under the account (its session ended
    // before the sign-out reached the engine): the write waits until the
    // same user is signed in again.
    await(ada.device.auth->signOut());
    await(ada.store->doc(QStringLiteral("groups/later")).set(named(QStringLiteral("after"))));
    EXPECT_EQ(ada.engine->pendingCommits(), 1);
    EXPECT_TRUE(ada.get(QStringLiteral("groups/later"), Source::Cache).exists());
    ada.signIn(QStringLiteral("ada@example.com"));
    ada.engine->setAccount(ada.uid);
    ASSERT_TRUE(waitUntil([&] { return ada.engine->pendingCommits() == 0; }));
    EXPECT_TRUE(server.engine->getDocumentNow(QStringLiteral("groups/later")));
}

// The connection's session passes to another account before the engine
// hears of the switch (a sign-in answered while the first account's queue
// goes out): none of the first account's commits is sent under the new
// session, where the server would refuse it a write to the first user's
// documents and the queue would drop the write. They wait in that
// account's file and all arrive once it is signed in again.
TEST(RemoteEngine, AQueueIsNeverSentUnderAnotherAccountsSession)
{
    RemoteServer server;
    Client bob(server, QStringLiteral("bob@example.com"));
    Client ada(server, QStringLiteral("ada@example.com"));
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !ada.device.connection->isConnected(); }));
    constexpr int kCommits = 40;
    const QString notes = QStringLiteral("users/%1/notes").arg(ada.uid);
    for (int i = 0; i < kCommits; ++i)
        await(ada.store->collection(notes).doc(QStringLiteral("n%1").arg(i)).set(named(QString::number(i))));
    ASSERT_EQ(ada.engine->pendingCommits(), kCommits);

    // The connection comes back as bob while the engine still holds ada's
    // queue, and would send it at once.
    ada.device.connection->setSessionToken(bob.device.connection->sessionToken());
    server.start();
    ASSERT_TRUE(ada.waitConnected());
    EXPECT_EQ(ada.device.connection->sessionUser(), bob.uid);
    // A write made now waits with them.
    await(ada.store->collection(notes).doc(QStringLiteral("online")).set(named(QStringLiteral("x"))));
    EXPECT_EQ(ada.engine->pendingCommits(), kCommits + 1);
    ada.engine->setAccount(bob.uid);
    EXPECT_EQ(ada.engine->pendingCommits(), 0) << "bob's queue is his own";

    ada.signIn(QStringLiteral("ada@example.com"));
    ada.engine->setAccount(ada.uid);
    ASSERT_TRUE(waitUntil([&] { return ada.engine->pendingCommits() == 0; }));
    QueryDefinition written;
    written.collectionPath = notes;
    EXPECT_EQ(server.engine->runQueryNow(written).size(), size_t(kCommits + 1)) << "every one of ada's writes arrived";
}

// The server pushes a watched document's new version, maybe before it
// answers the commit: the cache must end on the server's version, not on
// the local guess applied over it once more.
TEST(RemoteEngine, WatchedWritesSettleOnTheServersVersion)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    const QString path = QStringLiteral("counters/c");
    await(ada.store->doc(path).set(Map {{QStringLiteral("n"), Value(0)}}));
    std::vector<DocumentSnapshot> snaps;
    auto listener = ada.store->doc(path).listen([&](const DocumentSnapshot& s) { snaps.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return !snaps.empty(); }));

    for (int i = 0; i < 3; ++i)
        await(ada.store->doc(path).update(Map {{QStringLiteral("n"), FieldValue::increment(1)}, {QStringLiteral("at"), FieldValue::serverTimestamp()}}));
    const auto onServer = server.engine->getDocumentNow(path);
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->data.at(QStringLiteral("n")).toInteger(), 3);
    ASSERT_TRUE(waitUntil([&] {
        const DocumentSnapshot& last = snaps.back();
        return !last.metadata().hasPendingWrites && last.get("at").asTimestamp() == onServer->data.at(QStringLiteral("at")).asTimestamp();
    }));
    EXPECT_EQ(snaps.back().get("n").toInteger(), 3);
    EXPECT_EQ(ada.get(path, Source::Cache).get("n").toInteger(), 3);
}

// A cache or queue file that cannot be read is left as it is (it may be
// all there is of writes never sent), and the account goes on through the
// server alone.
TEST(RemoteEngine, UnreadableFilesAreLeftAloneAndTheAccountWorksThroughTheServer)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    const QString cacheFile = ada.engine->cacheFilePath();
    const QString queueFile = cacheFile.chopped(3) + QStringLiteral(".queue.db");
    ada.close();
    const QByteArray garbage(4096, '\x5a');
    for (const QString& damaged : {cacheFile, queueFile}) {
        SCOPED_TRACE(damaged.toStdString());
        for (const QString& file : {cacheFile, queueFile})
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(file + suffix);
        {
            QFile f(damaged);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        ada.open();
        EXPECT_TRUE(ada.engine->cacheFilePath().isEmpty());
        await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("chess"))));
        EXPECT_EQ(ada.get(QStringLiteral("groups/g1")).get("name").toString(), QStringLiteral("chess"));
        ada.close();
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), garbage);
    }
}

// The server leaves out of a query's pushes what no longer matches it: the
// listener drops it, and the cache learns what the document is now rather
// than forgetting it or keeping the old version.
TEST(RemoteEngine, ADocumentThatStopsMatchingLeavesTheListenerAndStaysCached)
{
    RemoteServer server;
    Client ada(server, QStringLiteral("ada@example.com"));
    Client bob(server, QStringLiteral("bob@example.com"));
    await(ada.store->doc(QStringLiteral("groups/g1")).set(named(QStringLiteral("chess"))));
    await(ada.store->doc(QStringLiteral("groups/g2")).set(named(QStringLiteral("chess"))));

    std::vector<QuerySnapshot> snaps;
    auto listener = bob.store->collection(QStringLiteral("groups"))
                        .where(FieldPath("name"), Op::Equal, Value(QStringLiteral("chess")))
                        .listen([&](const QuerySnapshot& s) { snaps.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return !snaps.empty() && snaps.back().size() == 2; }));

    await(ada.store->doc(QStringLiteral("groups/g1")).update(named(QStringLiteral("go"))));
    ASSERT_TRUE(waitUntil([&] { return snaps.back().size() == 1; }));
    EXPECT_EQ(snaps.back().docs()[0].reference().path(), QStringLiteral("groups/g2"));
    ASSERT_TRUE(waitUntil([&] { return bob.get(QStringLiteral("groups/g1"), Source::Cache).get("name").toString() == QStringLiteral("go"); }));
    EXPECT_EQ(snaps.back().size(), 1);
}
