/*
 * Checks how the desktop's reachability and transport medium turn into connection types, and when
 * a change is signalled. The mapping is tested as a table through typesFor; the other tests go
 * through an object, either with whatever backend the machine offers or with states fed in by
 * applyState. Results that depend on the machine are compared with hasBackend or a second object,
 * so they hold with or without a backend.
 */
#include "platform/connectivity/local/network_information_connectivity.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using platform::ConnectionType;
using platform::NetworkInformationConnectivity;
using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

TEST(Connectivity, MapsTheDesktopsNetworkStateToConnectionTypes)
{
    // Reachability is weighed first: Disconnected gives None even with WiFi named as the medium.
    // Site and Local count as connected, and a connected state with an unknown medium gives Other,
    // not Unknown.
    const struct {
        R reachability;
        M medium;
        ConnectionType expected;
    } cases[] = {
        {R::Disconnected, M::WiFi, ConnectionType::None},
        {R::Unknown, M::Unknown, ConnectionType::Unknown},
        {R::Online, M::WiFi, ConnectionType::Wifi},
        {R::Online, M::Ethernet, ConnectionType::Ethernet},
        {R::Site, M::Cellular, ConnectionType::Mobile},
        {R::Local, M::Bluetooth, ConnectionType::Bluetooth},
        {R::Online, M::Unknown, ConnectionType::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkInformationConnectivity::typesFor(c.reachability, c.medium),
                  QList<ConnectionType>{c.expected})
            << int(c.reachability) << " " << int(c.medium);
}

TEST(Connectivity, AnswersWithoutABackendAndNeverEmpty)
{
    NetworkInformationConnectivity connectivity;
    const auto types = testing_support::await(connectivity.checkConnectivity());
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types, connectivity.currentConnectionTypes());
    if (!connectivity.hasBackend()) {
        EXPECT_EQ(types, QList<ConnectionType>{ConnectionType::Unknown});
    }
}

// The program's own connectivity waits for its first frame to load the
// backend; until then it answers as one without a backend does.
TEST(Connectivity, WatchingLaterAnswersUnknownUntilWatchLoadsTheBackend)
{
    NetworkInformationConnectivity later(NetworkInformationConnectivity::WatchLater{});
    EXPECT_FALSE(later.hasBackend());
    EXPECT_EQ(testing_support::await(later.checkConnectivity()), QList<ConnectionType>{ConnectionType::Unknown});

    later.watch();
    later.watch();
    // Built without WatchLater, this one shows what the machine offers, so the comparison holds
    // whether or not a backend exists.
    NetworkInformationConnectivity now;
    EXPECT_EQ(later.hasBackend(), now.hasBackend());
    EXPECT_EQ(testing_support::await(later.checkConnectivity()), testing_support::await(now.checkConnectivity()));
}

TEST(Connectivity, SignalsOnlyChanges)
{
    NetworkInformationConnectivity connectivity;
    // Set before the spy is attached, so the starting state adds no signal to the count.
    connectivity.applyState(R::Online, M::WiFi);
    QSignalSpy spy(&connectivity, &platform::Connectivity::connectionTypesChanged);

    connectivity.applyState(R::Online, M::WiFi);
    EXPECT_EQ(spy.count(), 0);
    connectivity.applyState(R::Online, M::Cellular);
    connectivity.applyState(R::Disconnected, M::Unknown);
    // Still None whatever the medium, so this call is silent: of the four calls from Cellular on,
    // three signal.
    connectivity.applyState(R::Disconnected, M::WiFi);
    connectivity.applyState(R::Online, M::Ethernet);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).value<QList<ConnectionType>>(), QList<ConnectionType>{ConnectionType::Mobile});
    EXPECT_EQ(spy.at(1).at(0).value<QList<ConnectionType>>(), QList<ConnectionType>{ConnectionType::None});
    EXPECT_EQ(spy.at(2).at(0).value<QList<ConnectionType>>(), QList<ConnectionType>{ConnectionType::Ethernet});
}

} // namespace
