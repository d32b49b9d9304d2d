// The household hub on Bob's computer, open while Ada changes the household
// on hers, both on one orvello-server: the bill split she turns on and the
// bill she adds show on his open hub, and his tile editor is left alone.
#include "app/app_live_counts.h"
#include "app/features/household/household_hub_cards.h"
#include "app/features/household/household_hub_state.h"
#include "app/shared/models/expense.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/changed_elsewhere.h"

#include "tests/support/two_people_on_a_server.h"

#include <QElapsedTimer>
#include <QWidget>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_hub_server_test {

namespace {

using docstore::Map;
using docstore::Value;
using orvello::HouseholdHubState;
using testing_support::await;
using testing_support::waitUntil;

// What another computer has this long to show a change.
constexpr int kFollowMs = 2000;

class HouseholdHubOnAServer : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        orvello::registerAppLiveCounts();
        household_ = shareAHousehold(QStringLiteral("Flat 3"));
    }

    QString household_;

    // The household's bill-split group as Ada's hub makes it, before
    // Bob's hub opens; linking it is left to the test.
    QString makeBillsGroup()
    {
        QString id;
        onAdasComputer([&] {
            orvello::GroupRepository groups;
            id = await(groups.createGroup(QStringLiteral("Flat 3 Bills"), orvello::GroupType::home));
            await(groups.addMember(id, bob()));
        });
        return id;
    }
    // A bill paid by Ada, as the add-expense screen writes it, from her computer.
    void addBill(const QString& groupId, const QString& title, double amount)
    {
        const orvello::Expense bill(QString(), groupId, title, amount, ada(), QDateTime::currentDateTime());
        await(adaStore().collection(QStringLiteral("groups/") + groupId + QStringLiteral("/expenses")).doc()
                  .set(bill.toFirestore()));
    }
};

} // namespace

TEST_F(HouseholdHubOnAServer, TheBillSplitAdaTurnsOnAndTheBillSheAddsReachBobsOpenHub)
{
    const QString group = makeBillsGroup();
    HouseholdHubState hub;
    hub.start();
    ASSERT_TRUE(waitUntil([&] { return !hub.loading() && hub.showsHub(); }));
    ASSERT_FALSE(hub.household()->billSplitGroupId);

    QElapsedTimer since;
    since.start();
    await(adaStore().doc(QStringLiteral("households/") + household_)
              .update(Map {{QStringLiteral("billSplitGroupId"), Value(group)}}));
    EXPECT_TRUE(waitUntil([&] { return hub.household() && hub.household()->billSplitGroupId == group; }, kFollowMs))
        << "the bill split had not reached Bob's hub after " << since.elapsed() << " ms";
    EXPECT_FALSE(hub.loading()) << "a change from elsewhere reloads without the spinner";

    // The card's count, as the hub's bill-split card opens it.
    orvello::HubLiveCounts bills(QStringLiteral("bill_split"), group);
    bills.start();
    ASSERT_TRUE(waitUntil([&] { return bills.counts() == std::vector<int> {0}; }));
    since.restart();
    addBill(group, QStringLiteral("Electricity"), 84);
    EXPECT_TRUE(waitUntil([&] { return bills.counts() == std::vector<int> {1}; }, kFollowMs))
        << "the bill had not reached Bob's card after " << since.elapsed() << " ms";
}

TEST_F(HouseholdHubOnAServer, TheTileEditorIsNotReplacedButToldOfTheChange)
{
    QWidget host;
    host.resize(600, 800);
    orvello::BannerQueue::instance().clear();
    orvello::BannerQueue::instance().attach(&host);
    QStringList banners;
    const auto shown = QObject::connect(&orvello::BannerQueue::instance(), &orvello::BannerQueue::shown,
        [&](const QString& text) { banners << text; });

    HouseholdHubState hub;
    hub.start();
    ASSERT_TRUE(waitUntil([&] { return !hub.loading() && hub.showsHub(); }));
    hub.startEditing();
    const QString games = QStringLiteral("games");
    hub.toggleHidden(games);
    ASSERT_TRUE(hub.editHidden().contains(games));

    await(adaStore().doc(QStringLiteral("households/") + household_)
              .update(Map {{QStringLiteral("name"), Value(QStringLiteral("The Flat"))}}));
    EXPECT_TRUE(waitUntil([&] { return banners.contains(orvello::kChangedElsewhereText); }, kFollowMs));
    EXPECT_TRUE(hub.editing());
    EXPECT_TRUE(hub.editHidden().contains(games)) << "the person's unsaved choice stays";
    EXPECT_EQ(hub.household()->name, u"Flat 3");

    // Leaving the editor shows what changed meanwhile.
    hub.cancelEditing();
    EXPECT_TRUE(waitUntil([&] { return hub.household()->name == u"The Flat"; }, kFollowMs));

    QObject::disconnect(shown);
    orvello::BannerQueue::instance().clear();
    orvello::BannerQueue::instance().attach(nullptr);
}

} // namespace household_hub_server_test
