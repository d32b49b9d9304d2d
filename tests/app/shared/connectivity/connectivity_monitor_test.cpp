#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/utils/pending_result.h"
#include "platform/core/service_error.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace connectivity_monitor_test {

namespace {

using orvello::NetworkStatusService;
using platform::ConnectionType;
using Types = QList<ConnectionType>;

// The desktop's connectivity facility, answering the first check when the
// test says so.
class FakeConnectivity : public platform::Connectivity {
public:
    QCoro::Task<Types> checkConnectivity() override
    {
        ++checks;
        orvello::PendingResult<Types> pending = answer_;
        const std::optional<Types> types = co_await pending.wait();
        if (!types)
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("no answer"));
        co_return *types;
    }
    Types currentConnectionTypes() const override { return current_; }

    void answerFirstCheck(std::optional<Types> types) { answer_.resolve(std::move(types)); }
    void change(const Types& types)
    {
        current_ = types;
        emit connectionTypesChanged(types);
    }

    int checks = 0;

private:
    orvello::PendingResult<Types> answer_;
    Types current_{ConnectionType::Unknown};
};

struct Monitor {
    std::shared_ptr<FakeConnectivity> facility = std::make_shared<FakeConnectivity>();
    NetworkStatusService service{facility};
    QSignalSpy spy{&service, &NetworkStatusService::onlineChanged};

    // A first check left unanswered would keep its coroutine waiting past
    // the test.
    ~Monitor()
    {
        facility->answerFirstCheck(std::nullopt);
        settle();
    }

    // Lets queued resumptions run.
    void settle() { testing_support::waitUntil([] { return false; }, 20); }
};

TEST(NetworkStatusServiceTest, OnlineUntilTheFirstCheckAnswersAndOfflineWhenItFindsNoConnection)
{
    Monitor m;
    EXPECT_EQ(m.facility->checks, 1);
    EXPECT_TRUE(m.service.isOnline());
    m.facility->answerFirstCheck(Types{ConnectionType::None});
    ASSERT_TRUE(testing_support::waitUntil([&] { return !m.service.isOnline(); }));
    ASSERT_EQ(m.spy.count(), 1);
    EXPECT_FALSE(m.spy.at(0).at(0).toBool());
}

TEST(NetworkStatusServiceTest, AFirstCheckThatFindsAConnectionOrFailsTellsNobody)
{
    for (const std::optional<Types>& answer : {std::optional<Types>(Types{ConnectionType::Wifi}), std::optional<Types>()}) {
        Monitor m;
        m.facility->answerFirstCheck(answer);
        m.settle();
        EXPECT_TRUE(m.service.isOnline());
        EXPECT_EQ(m.spy.count(), 0);
    }
}

TEST(NetworkStatusServiceTest, OnlyAChangeOfTheAnswerNotifies)
{
    Monitor m;
    m.facility->answerFirstCheck(Types{ConnectionType::Wifi});
    m.settle();

    m.facility->change({ConnectionType::Mobile});
    EXPECT_EQ(m.spy.count(), 0) << "Wi-Fi to mobile data is still online";
    m.facility->change({ConnectionType::None});
    m.facility->change({});
    EXPECT_EQ(m.spy.count(), 1) << "losing every connection notifies once";
    EXPECT_FALSE(m.service.isOnline());
    m.facility->change({ConnectionType::Ethernet, ConnectionType::Vpn});
    EXPECT_EQ(m.spy.count(), 2);
    EXPECT_TRUE(m.service.isOnline());
}

TEST(NetworkStatusServiceTest, AnyTypeOtherThanNoneCountsAsOnline)
{
    const struct {
        Types types;
        bool online;
    } cases[] = {
        {{}, false},
        {{ConnectionType::None}, false},
        {{ConnectionType::None, ConnectionType::None}, false},
        {{ConnectionType::None, ConnectionType::Wifi}, true},
        {{ConnectionType::Unknown}, true},
        {{ConnectionType::Bluetooth}, true},
    };
    for (const auto& c : cases) {
        Monitor m;
        // From offline, so that both answers are a change.
        m.facility->change({ConnectionType::None});
        m.facility->change(c.types);
        EXPECT_EQ(m.service.isOnline(), c.online) << "types: " << c.types.size();
    }
}

TEST(NetworkStatusServiceTest, AFirstCheckAnsweredAfterAChangeDoesNotOverrideIt)
{
    Monitor m;
    m.facility->change({ConnectionType::None});
    m.facility->answerFirstCheck(Types{ConnectionType::Wifi});
    m.settle();
    EXPECT_FALSE(m.service.isOnline());
    EXPECT_EQ(m.spy.count(), 1);
}

// The server the store keeps its data with: the answer is offline while it
// cannot be reached, whatever the desktop says, and online only when both
// agree; only changes of the combined answer notify.
TEST(NetworkStatusServiceTest, AnUnreachableServerIsOfflineAsMuchAsNoNetwork)
{
    Monitor m;
    m.facility->answerFirstCheck(Types{ConnectionType::Wifi});
    m.settle();
    docstore::ServerSync sync;
    m.service.followServer(&sync);
    EXPECT_TRUE(m.service.isOnline());
    EXPECT_EQ(m.spy.count(), 0);

    const struct {
        bool hasNetwork;
        bool reachable;
        bool online;
        int notices;
    } steps[] = {
        {true, false, false, 1},  // the server stopped
        {false, false, false, 1}, // the network went as well: still offline, no new notice
        {false, true, false, 1},  // a stale "reachable" without a network is not online
        {true, true, true, 2},    // both back
    };
    for (const auto& step : steps) {
        m.facility->change({step.hasNetwork ? ConnectionType::Wifi : ConnectionType::None});
        sync.setReachable(step.reachable);
        EXPECT_EQ(m.service.isOnline(), step.online) << "network " << step.hasNetwork << ", server " << step.reachable;
        EXPECT_EQ(m.spy.count(), step.notices) << "network " << step.hasNetwork << ", server " << step.reachable;
    }
}

TEST(NetworkStatusServiceTest, CountsTheChangesWaitingForTheServerUntilItGoes)
{
    Monitor m;
    QSignalSpy waiting{&m.service, &NetworkStatusService::waitingChangesChanged};
    EXPECT_EQ(m.service.waitingChanges(), 0) << "no server: nothing ever waits";

    auto sync = std::make_unique<docstore::ServerSync>();
    sync->setReachable(false);
    sync->setWaitingWrites(2);
    // A server already lost when followed is told at once.
    m.service.followServer(sync.get());
    EXPECT_FALSE(m.service.isOnline());
    EXPECT_EQ(m.service.waitingChanges(), 2);
    sync->setWaitingWrites(3);
    EXPECT_EQ(m.service.waitingChanges(), 3);
    ASSERT_EQ(waiting.count(), 2);
    EXPECT_EQ(waiting.last().at(0).toInt(), 3);

    // The store goes at the program's end: nothing is left to show.
    sync.reset();
    EXPECT_TRUE(m.service.isOnline());
    EXPECT_EQ(m.service.waitingChanges(), 0);
    EXPECT_EQ(waiting.last().at(0).toInt(), 0);
}

TEST(NetworkStatusServiceTest, WithoutAConnectivityFacilityTheAnswerStaysOnline)
{
    NetworkStatusService service(nullptr);
    EXPECT_TRUE(service.isOnline());
}

} // namespace

} // namespace connectivity_monitor_test
