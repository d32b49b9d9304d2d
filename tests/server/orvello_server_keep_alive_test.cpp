/*
 * Connects one client directly and one through a proxy that is then frozen, and checks that the
 * server drops the frozen one and still answers the other.
 */
#include "tests/server/freezable_proxy.h"
#include "tests/server/server_fixture.h"

#include <QSignalSpy>

namespace ops = wire::ops;

TEST(OrvelloServerKeepAlive, AConnectionThatStopsAnsweringIsDroppedWhileAnIdleOneStays)
{
    ServerFixture f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::milliseconds(200));
    FreezableProxy proxy(f.server->port());
    TestClient idle(f.url());
    TestClient hung(proxy.url());
    ASSERT_TRUE(idle.opened());
    ASSERT_TRUE(hung.opened());
    const QCborMap hello {{QLatin1String("version"), 1}};
    ASSERT_FALSE(hung.call(ops::kHello, hello).isError());
    ASSERT_EQ(f.server->connectionCount(), 2);

    // The spy is in place before the freeze, so the close cannot come unrecorded; the wait below
    // relies on its count.
    QSignalSpy closed(f.server.get(), &orvello::server::OrvelloServer::connectionClosed);
    proxy.freeze();
    ASSERT_TRUE(testing_support::waitUntil([&] { return closed.count() == 1; }));
    // Both were silent for as long; only the one that answered no ping went.
    EXPECT_EQ(f.server->connectionCount(), 1);
    EXPECT_FALSE(idle.closed());
    EXPECT_FALSE(idle.call(ops::kHello, hello).isError());
}
