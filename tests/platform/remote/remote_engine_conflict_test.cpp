#include "tests/platform/remote/remote_fixture.h"
#include "tests/server/interleaving_engine.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/remote/remote_engine.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace remote_engine_conflict_test {

using namespace docstore;
using testing_support::await;
using testing_support::waitUntil;

// The server judges a commit on the documents as it read them and writes it
// only while they are still so. A queued write whose documents another
// writer keeps changing at that moment is answered "aborted" (after the
// server's own second try): the device keeps it and sends it again.
TEST(RemoteEngineConflict, AQueuedWriteTheServerCouldNotDecideOnGoesAgainAndArrives)
{
    QTemporaryDir dir;
    auto stored = std::make_shared<SqliteEngine>(dir.filePath(QStringLiteral("store.db")));
    auto served = std::make_shared<testing_server::InterleavingEngine>(stored);
    orvello::server::OrvelloServer::Config config;
    config.options.dataDirectory = dir.path();
    config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    config.options.listenPort = 0;
    config.minimalPasswordHashing = true;
    config.engine = served;
    config.policy = openAccess();
    orvello::server::OrvelloServer server(config);
    server.start();

    {
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    const QString uid = await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword)).uid;
    QTemporaryDir cache;
    auto engine = std::make_shared<RemoteEngine>(RemoteEngine::Options {device.connection, cache.path()});
    engine->setAccount(uid);
    DocumentStore store(engine);
    const auto note = store.doc(QStringLiteral("notes/n"));
    await(note.set(Map {{QStringLiteral("text"), Value(QStringLiteral("first"))}}));

    // Both of the server's tries of the next commit find the note changed.
    WriteOperation other;
    other.kind = WriteOperation::Kind::Merge;
    other.path = note.path();
    other.data = Map {{QStringLiteral("by"), Value(QStringLiteral("another writer"))}};
    served->interleave(other, 2);
    await(note.set(Map {{QStringLiteral("text"), Value(QStringLiteral("second"))}}));

    EXPECT_TRUE(waitUntil([&] { return engine->pendingCommits() == 0; }));
    const auto onServer = stored->getDocumentNow(note.path());
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->data, (Map {{QStringLiteral("text"), Value(QStringLiteral("second"))}}));
    EXPECT_EQ(await(note.get(Source::Server)).get("text").toString(), QStringLiteral("second"));

    }
    // Requests still on their way are failed with the connection and
    // resumed from the event loop.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

} // namespace remote_engine_conflict_test
