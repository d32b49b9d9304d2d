#include "app/shared/services/connectivity_monitor.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"
#include "platform/docstore/remote/remote_engine.h"
#include "tests/platform/remote/remote_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace connectivity_monitor_server_test {

namespace {

using docstore::Map;
using docstore::Value;
using orvello::NetworkStatusService;
using testing_support::await;
using testing_support::waitUntil;

// A desktop that always has a network: what goes offline is the server.
class WiredConnectivity : public platform::Connectivity {
public:
    QCoro::Task<QList<platform::ConnectionType>> checkConnectivity() override { co_return currentConnectionTypes(); }
    QList<platform::ConnectionType> currentConnectionTypes() const override { return {platform::ConnectionType::Ethernet}; }
};

} // namespace

// A person's computer over a real server on 127.0.0.1: the app's monitor
// says offline while the server is stopped, counts the write made meanwhile,
// and once the server is back both clear with the write applied there once.
TEST(NetworkStatusServiceWithAServer, IsOfflineWhileTheServerIsStoppedAndCountsTheWriteUntilItIsSent)
{
    RemoteServer server;
    RemoteDevice device(server.url());
    await(device.auth->restoreSession());
    const QString uid = await(device.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), kPassword)).uid;
    QTemporaryDir cache;
    auto engine = std::make_shared<docstore::RemoteEngine>(docstore::RemoteEngine::Options {device.connection, cache.path()});
    engine->setAccount(uid);
    auto owned = std::make_unique<docstore::DocumentStore>(engine);
    docstore::DocumentStore& store = *owned;
    const QString path = QStringLiteral("counters/") + uid;
    await(store.doc(path).set(Map {{QStringLiteral("n"), Value(0)}}));

    NetworkStatusService monitor(std::make_shared<WiredConnectivity>());
    monitor.followServer(docstore::serverSyncOf(store.engine()));
    EXPECT_TRUE(monitor.isOnline());
    EXPECT_EQ(monitor.waitingChanges(), 0);
    QSignalSpy online(&monitor, &NetworkStatusService::onlineChanged);

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !monitor.isOnline(); }));
    await(store.doc(path).update(Map {{QStringLiteral("n"), docstore::FieldValue::increment(1)}}));
    EXPECT_EQ(monitor.waitingChanges(), 1);
    EXPECT_FALSE(monitor.isOnline()) << "a write made offline does not bring the server back";

    server.start();
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(waitUntil([&] { return monitor.isOnline() && monitor.waitingChanges() == 0; }, 2000))
        << "not cleared " << back.elapsed() << " ms after the server's return";
    ASSERT_TRUE(waitUntil([&] { return monitor.isOnline() && monitor.waitingChanges() == 0; }));
    EXPECT_EQ(online.count(), 2);
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.engine->getDocumentNow(path)->data.at(QStringLiteral("n")).toInteger(), 1);

    monitor.followServer(nullptr);
    // Requests still on their way are failed when the connection goes and
    // resumed from the event loop: let them finish before the test does.
    owned.reset();
    engine.reset();
    device.auth.reset();
    device.connection.reset();
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

} // namespace connectivity_monitor_server_test
