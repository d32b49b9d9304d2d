// The net-worth screen: its number formats, the figures of the bar, chart
// and tiles, the totals under filter, toggle and household view, the
// snapshots on leaving and from the header, the add dialog over a real
// local store, and what a person sees.
#include "app/features/net_worth/net_worth_feature.h"
#include "app/features/net_worth/screens/net_worth_add_item_dialog.h"
#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_screen.h"
#include "app/features/net_worth/screens/net_worth_screen_parts.h"
#include "app/features/net_worth/screens/net_worth_screen_state.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// An item with only what a case sets.
struct ItemShape {
    // The cases fill this with designated initialisers, which C++ accepts only in declaration
    // order; moving a field breaks the calls that name it out of turn.
    QString id {};
    QString owner {};
    NetWorthItemType type = NetWorthItemType::otherAsset;
    double value = 0;
    std::optional<QString> coOwner {};
    // The percentage belonging to owner, not to coOwner; a co-owner's part is 100 minus this.
    double ownerShare = 100;
    std::optional<QString> notes {};
    std::optional<AssetDetails> details {};
    std::optional<LoanDetails> loan {};
};

// Turns a shape into a full item. The id doubles as the name, which is why the list test finds
// "house" as tile text. Naming a co-owner also marks the share as accepted.
NetWorthItem itemOf(const ItemShape& shape)
{
    NetWorthItem item;
    item.id = shape.id;
    item.userId = shape.owner;
    item.name = shape.id;
    item.type = shape.type;
    item.currentValue = shape.value;
    item.coOwnerUid = shape.coOwner;
    if (shape.coOwner)
        item.coOwnerStatus = u"accepted"_s;
    item.ownerShare = shape.ownerShare;
    item.notes = shape.notes;
    item.assetDetails = shape.details;
    item.loanDetails = shape.loan;
    // Both dates are the present moment, so an item looks freshly updated unless a case moves
    // updatedAt back.
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.updatedAt = item.createdAt;
    return item;
}

} // namespace

// ---- Formats ----------------------------------------------------------------

TEST(NetWorthFormats, CompactForms)
{
    // The unit is chosen before rounding: 999.6 is below 1000, so it stays without K and rounds to
    // £1000. Likewise 999999 is still in thousands, and 999.999 rounds to £1000K rather than £1M.
    // Negative zero must not show a minus sign.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0, "£0"},
        {999, "£999"},
        {999.6, "£1000"},
        {950, "£950"},
        {1000, "£1K"},
        {1500, "£1.5K"},
        {1234, "£1.23K"},
        {999999, "£1000K"},
        {1000000, "£1M"},
        {2000000, "£2M"},
        {2350000, "£2.35M"},
        {-1500, "-£1.5K"},
        {-0.0, "£0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(netWorthFmtCompact(u"£"_s, c.amount), QString::fromUtf8(c.text)) << c.amount;
    }
}

TEST(NetWorthFormats, TrimZerosFullFormAndAge)
{
    // Zeros are removed only behind a decimal point, and the point goes too when nothing is left
    // after it; the zeros of "100" are part of the number and stay.
    EXPECT_EQ(netWorthTrimZeros(u"1.50"_s), u"1.5"_s);
    EXPECT_EQ(netWorthTrimZeros(u"2.00"_s), u"2"_s);
    EXPECT_EQ(netWorthTrimZeros(u"12.34"_s), u"12.34"_s);
    EXPECT_EQ(netWorthTrimZeros(u"100"_s), u"100"_s);

    EXPECT_EQ(netWorthCcyFull(u"£"_s, 200000), u"£200,000.00"_s);
    // The minus sign goes in front of the currency symbol, not between symbol and digits.
    EXPECT_EQ(netWorthCcyFull(u"£"_s, -1234.5), u"-£1,234.50"_s);

    using std::chrono::minutes;
    // Ages are cut down to whole units, never rounded up: 59 min 59 s is still 59m, 1439 minutes
    // are 23h, and 3 days 10 hours are 3d.
    const struct {
        std::chrono::seconds age;
        const char* text;
    } ages[] = {
        {minutes(0), "0m ago"},
        {minutes(59) + std::chrono::seconds(59), "59m ago"},
        {minutes(60), "1h ago"},
        {minutes(24 * 60 - 1), "23h ago"},
        {minutes(24 * 60), "1d ago"},
        {minutes(3 * 24 * 60 + 600), "3d ago"},
    };
    for (const auto& c : ages) {
        EXPECT_EQ(netWorthFmtAge(c.age), QString::fromUtf8(c.text)) << c.age.count();
    }
}

// ---- Display parts ------------------------------------------------------------

TEST(NetWorthParts, AssetDebtSplit)
{
    // The share is assets over the sum of both, so 3000 and 1000 give 75%. Negative assets are
    // held at 0%, and two zeros give an even split instead of a division by zero. For 1 and 7 the
    // exact shares are 12.5 and 87.5, and both round up.
    const struct {
        double assets;
        double debts;
        const char* assetText;
        const char* debtText;
    } cases[] = {
        {3000, 1000, "75% assets", "25% debts"},
        {-10, 20, "0% assets", "100% debts"},
        {0, 0, "50% assets", "50% debts"},
        // Each rounded on its own: the two may add up to 101.
        {1, 7, "13% assets", "88% debts"},
    };
    for (const auto& c : cases) {
        const double share = netWorthAssetShare(c.assets, c.debts);
        EXPECT_EQ(netWorthAssetShareText(share), QString::fromUtf8(c.assetText)) << c.assets << " " << c.debts;
        EXPECT_EQ(netWorthDebtShareText(share), QString::fromUtf8(c.debtText)) << c.assets << " " << c.debts;
    }
}

TEST(NetWorthParts, ChartLabelsAndLine)
{
    // Builds a stored timestamp from an ISO text in UTC. The noon times keep the month in the
    // label the same when it is shown in another time zone.
    const auto at = [](const char* iso) {
        return Value(docstore::Timestamp::fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)));
    };
    // Two equal values ten months apart: the middle label then shows one amount instead of a
    // range.
    const std::vector<Map> flat {{{u"netWorth"_s, Value(5000.0)}, {u"recordedAt"_s, at("2026-01-15T12:00:00Z")}},
        {{u"netWorth"_s, Value(5000.0)}, {u"recordedAt"_s, at("2026-11-15T12:00:00Z")}}};
    const NetWorthChartLabels flatLabels = netWorthChartLabels(flat, u"£"_s);
    EXPECT_EQ(flatLabels.left, u"Jan 26"_s);
    EXPECT_EQ(flatLabels.middle, u"£5K"_s);
    EXPECT_EQ(flatLabels.right, u"Nov 26"_s);
    // With equal values the range is zero, so the line must not be scaled by it; the points rest
    // on the lower edge, y = 85 of 100.
    for (const QPointF& p : netWorthSparklinePoints({5000, 5000}, 200, 100)) {
        EXPECT_DOUBLE_EQ(p.y(), 85);
    }

    // A snapshot without netWorth counts as 0; one snapshot has no right date.
    const std::vector<Map> missing {{{u"recordedAt"_s, at("2026-03-01T12:00:00Z")}},
        {{u"netWorth"_s, Value(qint64(1500))}}};
    // The value is missing, not stored as 0, and must still take part in the range label below as
    // £0.
    EXPECT_EQ(netWorthSnapshotValue(missing[0]), 0);
    EXPECT_EQ(netWorthChartLabels(missing, u"£"_s).middle, u"£0 – £1.5K"_s);
    EXPECT_TRUE(netWorthChartLabels({missing[0]}, u"£"_s).right.isEmpty());

    // The lowest value sits at y = 85 and the highest at y = 10, as y grows downwards. Three
    // points are spread evenly over the width of 200, at x = 0, 100 and 200.
    const std::vector<QPointF> line = netWorthSparklinePoints({0, 1000, 500}, 200, 100);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_DOUBLE_EQ(line[0].y(), 85);
    EXPECT_DOUBLE_EQ(line[1].y(), 10);
    EXPECT_DOUBLE_EQ(line[1].x(), 100);
    EXPECT_DOUBLE_EQ(line[2].x(), 200);
    // A single value makes no line, so callers get no points at all and must cope with an empty
    // result.
    EXPECT_TRUE(netWorthSparklinePoints({42}, 200, 100).empty());
}

TEST(NetWorthParts, TileShareSubtitleAndAnnotation)
{
    // A house owned 70 to 30: the percentage depends on who looks at it, while the annotation
    // quotes the full value of the item.
    const NetWorthItem house = itemOf({.id = u"h"_s, .owner = u"me"_s, .type = NetWorthItemType::primaryResidence,
        .value = 200000, .coOwner = u"you"_s, .ownerShare = 70});
    EXPECT_EQ(netWorthSharePercent(house, u"me"_s), 70);
    EXPECT_EQ(netWorthSharePercent(house, u"you"_s), 30);
    EXPECT_EQ(netWorthAnnotation(house, u"£"_s).text, u"of £200,000.00"_s);

    // The loan is left at its defaults: having one is enough for the "Auto" annotation. The
    // mortgage is also shared half and half, so the loan takes precedence over the "of ..." text.
    LoanDetails loan;
    const NetWorthItem mortgage = itemOf({.id = u"m"_s, .owner = u"me"_s, .type = NetWorthItemType::mortgagePrimary,
        .value = 150000, .coOwner = u"you"_s, .ownerShare = 50, .loan = loan});
    EXPECT_EQ(netWorthAnnotation(mortgage, u"£"_s).kind, NetWorthAnnotation::Kind::autoLoan);
    EXPECT_EQ(netWorthAnnotation(mortgage, u"£"_s).text, u"Auto"_s);

    // Negative growth stands for an asset losing value; it has to be flagged separately, since the
    // text "Est." is the same either way.
    AssetDetails growth;
    growth.expectedGrowthPercent = -10;
    NetWorthItem car = itemOf({.id = u"c"_s, .owner = u"me"_s, .type = NetWorthItemType::car, .value = 9000,
        .notes = u"Family car"_s, .details = growth});
    car.assetDetails->vrn = u"ab12 cde"_s;
    // Moved 400 days back, so that more than a year of the yearly growth rate lies between the
    // last update and now.
    car.updatedAt = QDateTime::currentDateTimeUtc().addDays(-400);
    const NetWorthAnnotation estimate = netWorthAnnotation(car, u"£"_s);
    EXPECT_EQ(estimate.kind, NetWorthAnnotation::Kind::estimate);
    EXPECT_EQ(estimate.text, u"Est."_s);
    EXPECT_TRUE(estimate.negativeGrowth);
    // The extra text quotes the stored 9000 in full, so the last confirmed figure remains visible
    // beside an estimate.
    EXPECT_EQ(estimate.extra, u"conf. £9,000.00"_s);
    // Notes and registration are joined, with the registration shown in capitals although it was
    // stored in lower case.
    EXPECT_EQ(netWorthSubtitle(car).text, u"Family car  ·  AB12 CDE"_s);

    AssetDetails provider;
    provider.provider = u"Nationwide"_s;
    const NetWorthItem savings
        = itemOf({.id = u"s"_s, .owner = u"me"_s, .type = NetWorthItemType::cash, .value = 1, .details = provider});
    // Without notes or a registration the provider fills the subtitle, and it is marked as muted.
    EXPECT_EQ(netWorthSubtitle(savings).text, u"Nationwide"_s);
    EXPECT_TRUE(netWorthSubtitle(savings).muted);
    // Asset details alone do not make an estimate; this item has a provider but no growth figure.
    EXPECT_EQ(netWorthAnnotation(savings, u"£"_s).kind, NetWorthAnnotation::Kind::none);
    EXPECT_TRUE(netWorthSubtitle(itemOf({.id = u"x"_s})).text.isEmpty());
}

// ---- State over a signed-in user ---------------------------------------------

class NetWorthScreenStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(u"me@example.com"_s).uid;
        // The user's document must exist with its email before a state publishes totals into it or
        // reads settings from it.
        put(u"users/%1"_s.arg(me_), {{u"email"_s, Value(u"me@example.com"_s)}});
    }

    // Reads the stored snapshots directly, so the tests check what was saved and not what the
    // state remembers.
    std::vector<Map> snapshotsOf(const QString& uid)
    {
        std::vector<Map> out;
        const docstore::QuerySnapshot all = await(store().collection(u"users/%1/netWorthSnapshots"_s.arg(uid)).get());
        for (const docstore::DocumentSnapshot& d : all.docs())
            out.push_back(d.data());
        return out;
    }

    QString me_;
};

TEST_F(NetWorthScreenStateTest, TotalsCountTheUsersShareWhateverTheFilter)
{
    NetWorthScreenState state;
    // The user's shares are 60% of 200000 = 120000 for the house, 10000 for the ISA, and 100 - 75
    // = 25% of 40000 = 10000 for the van. The card is a debt of 2000.
    state.applyItems({
        itemOf({.id = u"house"_s, .owner = me_, .type = NetWorthItemType::primaryResidence, .value = 200000,
            .coOwner = u"partner"_s, .ownerShare = 60}),
        itemOf({.id = u"isa"_s, .owner = me_, .type = NetWorthItemType::isa, .value = 10000}),
        itemOf({.id = u"card"_s, .owner = me_, .type = NetWorthItemType::creditCard, .value = 2000}),
        // Invited to somebody else's car: the co-owner's 25 %, pending already counts.
        itemOf({.id = u"van"_s, .owner = u"friend"_s, .type = NetWorthItemType::campervan, .value = 40000,
            .coOwner = me_, .ownerShare = 75}),
    });
    EXPECT_DOUBLE_EQ(state.totalFor(NetWorthKind::asset), 120000 + 10000 + 10000);
    EXPECT_DOUBLE_EQ(state.totalFor(NetWorthKind::debt), 2000);
    EXPECT_TRUE(state.hasSharedItems());

    // Own means not shared with anyone: the house drops out though the user owns most of it. What
    // remains is 10000 - 2000 = 8000.
    state.setItemFilter(NetWorthItemFilter::own);
    EXPECT_DOUBLE_EQ(state.displayFor(NetWorthKind::asset), 10000);
    EXPECT_DOUBLE_EQ(state.displayNetWorth(), 8000);
    // totalFor ignores the filter, which only the display figures follow.
    EXPECT_DOUBLE_EQ(state.totalFor(NetWorthKind::asset), 140000);
    state.setItemFilter(NetWorthItemFilter::shared);
    // Shared leaves the house and the van, 120000 + 10000. The card has no co-owner, so the debt
    // figure is 0.
    EXPECT_DOUBLE_EQ(state.displayFor(NetWorthKind::asset), 130000);
    EXPECT_DOUBLE_EQ(state.displayFor(NetWorthKind::debt), 0);

    // Published over all items at the user's share.
    EXPECT_TRUE(waitUntil([&] {
        // The totals are written in the background, so the document is read anew on each try. The
        // contains check comes first because the field does not exist until then.
        const Map user = read(u"users/%1"_s.arg(me_));
        return user.contains(u"nwAssets"_s) && user.at(u"nwAssets"_s).toDouble() == 140000
            && user.at(u"nwDebts"_s).toDouble() == 2000 && user.at(u"nwPotential"_s).toDouble() == 0;
    }));
}

TEST_F(NetWorthScreenStateTest, PotentialEntersTheHeadlineOnlyWhenIncluded)
{
    NetWorthScreenState state;
    state.applyItems({
        itemOf({.id = u"a"_s, .owner = me_, .type = NetWorthItemType::cash, .value = 10000}),
        itemOf({.id = u"d"_s, .owner = me_, .type = NetWorthItemType::personalLoan, .value = 2000}),
        itemOf({.id = u"p"_s, .owner = me_, .type = NetWorthItemType::personalGuarantee, .value = 5000}),
    });
    // 10000 - 2000 = 8000; the guarantee of 5000 is left out until the toggle brings the figure
    // down to 3000.
    EXPECT_EQ(netWorthFmtCompact(u"£"_s, state.displayNetWorth()), u"£8K"_s);
    EXPECT_EQ(state.summaryCaption(), u"Net Worth"_s);
    state.toggleIncludePotential();
    EXPECT_EQ(netWorthFmtCompact(u"£"_s, state.displayNetWorth()), u"£3K"_s);
    EXPECT_EQ(state.summaryCaption(), u"Net Worth (inc. potential liabilities)"_s);

    // A header snapshot still leaves potential out.
    await(state.saveSnapshot());
    const std::vector<Map> snaps = snapshotsOf(me_);
    ASSERT_EQ(snaps.size(), 1u);
    // The toggle is still on at this point, so the headline says £3K while the stored snapshot
    // must say 8000.
    EXPECT_EQ(snaps[0].at(u"totalAssets"_s).toDouble(), 10000);
    EXPECT_EQ(snaps[0].at(u"totalDebts"_s).toDouble(), 2000);
    EXPECT_EQ(snaps[0].at(u"netWorth"_s).toDouble(), 8000);
    EXPECT_TRUE(state.snapshotTaken());
    // The state was never started, so the new snapshot has to reach its own list through
    // saveSnapshot itself.
    EXPECT_EQ(state.snapshots().size(), 1u);
}

TEST_F(NetWorthScreenStateTest, GroupsFollowTheFirstItemOfTheirType)
{
    NetWorthScreenState state;
    state.applyItems({
        itemOf({.id = u"isa1"_s, .owner = me_, .type = NetWorthItemType::isa, .value = 1}),
        itemOf({.id = u"home"_s, .owner = me_, .type = NetWorthItemType::primaryResidence, .value = 1}),
        itemOf({.id = u"isa2"_s, .owner = me_, .type = NetWorthItemType::isa, .value = 1}),
        itemOf({.id = u"card"_s, .owner = me_, .type = NetWorthItemType::creditCard, .value = 1}),
    });
    // The ISA group comes first because isa1 is the first asset. isa2 joins it although the house
    // stands between them, and the house follows as the second group.
    const std::vector<NetWorthItemGroup> assets = state.grouped(NetWorthKind::asset);
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[0].label, u"ISA"_s);
    ASSERT_EQ(assets[0].items.size(), 2u);
    EXPECT_EQ(assets[0].items[1].id, u"isa2"_s);
    EXPECT_EQ(assets[1].label, u"Primary Residence"_s);
    EXPECT_EQ(state.grouped(NetWorthKind::debt).size(), 1u);
    // A kind without items gives an empty list, not a group with nothing in it.
    EXPECT_TRUE(state.grouped(NetWorthKind::potential).empty());
}

TEST_F(NetWorthScreenStateTest, SnapshotOnLeavingOncePerVisitUnlessTakenFromTheHeader)
{
    put(u"netWorthItems/i1"_s, {{u"userId"_s, Value(me_)}, {u"name"_s, Value(u"Savings"_s)},
                                  {u"type"_s, Value(u"cash"_s)}, {u"currentValue"_s, Value(1000.0)},
                                  {u"createdAt"_s, Value(docstore::Timestamp::fromDateTime(now_))}});
    // One call is one visit with a fresh state, because the once-per-visit rule is kept by the
    // state. The ASSERT inside ends only this lambda, not the whole test.
    const auto visit = [&](bool headerSnapshot) {
        NetWorthScreenState state;
        state.start();
        // Leaving before the items have arrived would record nothing, so the visit waits for the
        // live list first.
        ASSERT_TRUE(waitUntil([&] { return !state.items().empty(); }));
        if (headerSnapshot) {
            await(state.saveSnapshot());
        }
        // Closing starts the save on leaving without handing back a task, so the stored snapshots
        // are polled for afterwards.
        state.close();
    };
    visit(false);
    visit(false);
    EXPECT_TRUE(waitUntil([&] { return snapshotsOf(me_).size() == 2; }));
    // The header snapshot already counts for this visit, and closing must not add a second: 2 + 1
    // = 3.
    visit(true);
    EXPECT_TRUE(waitUntil([&] { return snapshotsOf(me_).size() == 3; }));
    // The wait above ends as soon as there are three. This pause gives an unwanted fourth the time
    // to turn up before the count is checked again.
    QTest::qWait(200);
    EXPECT_EQ(snapshotsOf(me_).size(), 3u);
}

TEST_F(NetWorthScreenStateTest, NoItemsRecordNothingAndPublishZeros)
{
    NetWorthScreenState state;
    state.start();
    // Zeros are published too; waiting for the key tells a written 0 apart from a total that was
    // never published.
    EXPECT_TRUE(waitUntil([&] { return read(u"users/%1"_s.arg(me_)).contains(u"nwAssets"_s); }));
    EXPECT_EQ(read(u"users/%1"_s.arg(me_)).at(u"nwAssets"_s).toDouble(), 0);
    // Even an explicit request records nothing while there are no items, and neither does the
    // close that follows.
    await(state.saveSnapshot());
    state.close();
    // Nothing can be waited for when no write is expected, so a fixed pause gives a late one the
    // chance to show.
    QTest::qWait(200);
    EXPECT_TRUE(snapshotsOf(me_).empty());
}

TEST_F(NetWorthScreenStateTest, HouseholdAddsThePartnersPublishedTotals)
{
    const QString partner = signUp(u"sam@example.com"_s).uid;
    // The partner's totals come from these published fields of the user document; no items are
    // stored for the partner at all.
    put(u"users/%1"_s.arg(partner), {{u"email"_s, Value(u"sam@example.com"_s)}, {u"nwAssets"_s, Value(50000.0)},
                                        {u"nwDebts"_s, Value(10000.0)}, {u"nwPotential"_s, Value(0.0)}});
    const QString friendUid = signUp(u"kim@example.com"_s).uid;
    put(u"users/%1"_s.arg(friendUid), {{u"email"_s, Value(u"kim@example.com"_s)}});
    // Signing up the others has changed the signed-in user, and the contacts and the state below
    // belong to me_.
    signIn(u"me@example.com"_s);
    // A spouse with totals, a partner who published none, and a friend who is no partner.
    put(u"users/%1/contacts/c1"_s.arg(me_), {{u"displayName"_s, Value(u"Sam"_s)}, {u"linkedUid"_s, Value(partner)},
                                               {u"relationship"_s, Value(u"spouse"_s)}});
    put(u"users/%1/contacts/c2"_s.arg(me_), {{u"displayName"_s, Value(u"Kim"_s)}, {u"linkedUid"_s, Value(friendUid)},
                                               {u"relationship"_s, Value(u"partner"_s)}});
    put(u"users/%1/contacts/c3"_s.arg(me_), {{u"displayName"_s, Value(u"Alex"_s)}, {u"linkedUid"_s, Value(u"x"_s)},
                                               {u"relationship"_s, Value(u"friend"_s)}});

    NetWorthScreenState state;
    await(state.loadPartners());
    // In the contact list's order: family first, then by name.
    ASSERT_EQ(state.partners().size(), 2u);
    state.applyItems({
        itemOf({.id = u"a"_s, .owner = me_, .type = NetWorthItemType::cash, .value = 20000}),
        itemOf({.id = u"d"_s, .owner = me_, .type = NetWorthItemType::creditCard, .value = 5000}),
    });
    // Switching to the household view can load the partners' totals again, so the figures are read
    // only after loadingPartners has turned false.
    state.setViewMode(NetWorthViewMode::household);
    ASSERT_TRUE(waitUntil([&] { return !state.loadingPartners(); }));
    EXPECT_EQ(state.summaryCaption(), u"Household Net Worth"_s);
    // The user's 20000 - 5000 = 15000 and Sam's 50000 - 10000 = 40000 make 55000. Kim has
    // published nothing and adds nothing.
    EXPECT_EQ(netWorthFmtCompact(u"£"_s, state.displayNetWorth()), u"£55K"_s);
    EXPECT_EQ(netWorthFmtCompact(u"£"_s, state.displayFor(NetWorthKind::asset)), u"£70K"_s);
    EXPECT_EQ(netWorthFmtCompact(u"£"_s, state.displayFor(NetWorthKind::debt)), u"£15K"_s);

    // totalFor still returns the user's own figures in household view, which is what the "You" row
    // needs; the partners are passed separately.
    NetWorthHouseholdBreakdown breakdown;
    breakdown.setFigures(
        state.totalFor(NetWorthKind::asset), state.totalFor(NetWorthKind::debt), state.partnerSummaries(), u"£"_s);
    // Kim comes before Sam although Sam's contact was stored first. Missing totals are spelled
    // out, so they cannot be mistaken for a net worth of £0.
    EXPECT_EQ(breakdown.rowTexts(), (QStringList {u"You|£15K"_s, u"Kim|No data synced yet"_s, u"Sam|£40K"_s}));

    state.setViewMode(NetWorthViewMode::individual);
    EXPECT_EQ(netWorthFmtCompact(u"£"_s, state.displayNetWorth()), u"£15K"_s);
}

TEST_F(NetWorthScreenStateTest, AddDialogReadsTheAmountAndKeepsFailuresOpen)
{
    NetWorthScreenState state;
    const struct {
        // An empty or unreadable amount is stored as 0 and does not block saving; the comma in
        // "1,234.50" is a thousands separator here.
        const char* typed;
        double stored;
    } cases[] = {{"", 0}, {"1,234.50", 1234.5}, {"abc", 0}};
    int n = 0;
    for (const auto& c : cases) {
        // A fresh dialog for each case, so no text or error is left over from the one before.
        NetWorthAddItemDialog dialog(NetWorthKind::asset, &state);
        EXPECT_EQ(dialog.title(), u"Add Asset"_s);
        EXPECT_EQ(dialog.typeField()->count(), 12);
        EXPECT_EQ(dialog.typeField()->currentText(), u"Other Asset"_s);
        // A name of spaces counts as missing. The refused submit leaves the dialog usable, and the
        // same one is submitted again with a real name.
        dialog.nameField()->setText(u"   "_s);
        await(dialog.submit());
        EXPECT_FALSE(dialog.nameError()->isHidden());
        const QString name = u"Item %1"_s.arg(++n);
        dialog.nameField()->setText(u"  "_s + name + u" "_s);
        dialog.amountField()->setText(QString::fromUtf8(c.typed));
        dialog.notesField()->setPlainText(u"  "_s);
        await(dialog.submit());
        // The search uses the name without the surrounding spaces, so finding exactly one document
        // also proves that the name was trimmed.
        const docstore::QuerySnapshot found = await(
            store().collection(u"netWorthItems"_s).where(u"name"_s, docstore::Op::Equal, Value(name)).get());
        ASSERT_EQ(found.docs().size(), 1u) << c.typed;
        EXPECT_EQ(found.docs()[0].data().at(u"currentValue"_s).toDouble(), c.stored) << c.typed;
        // Notes of only spaces are stored as null, the same form as having no notes.
        EXPECT_TRUE(found.docs()[0].data().at(u"notes"_s).isNull());
    }

    // Under "european" the comma is the decimal point.
    put(u"users/%1"_s.arg(me_), {{u"email"_s, Value(u"me@example.com"_s)}, {u"numberFormat"_s, Value(u"european"_s)}});
    // Until the state is started it does not follow the user document, and the number format would
    // stay at its default.
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.numberFormat() == u"european"_s; }));
    NetWorthAddItemDialog european(NetWorthKind::potential, &state);
    EXPECT_EQ(european.typeField()->count(), 5);
    european.nameField()->setText(u"Guarantee"_s);
    // Here the dot groups thousands and the comma starts the decimals, so this must be stored as
    // 1234.5.
    european.amountField()->setText(u"1.234,50"_s);
    await(european.submit());
    const docstore::QuerySnapshot guarantee = await(
        store().collection(u"netWorthItems"_s).where(u"name"_s, docstore::Op::Equal, Value(u"Guarantee"_s)).get());
    ASSERT_EQ(guarantee.docs().size(), 1u);
    EXPECT_EQ(guarantee.docs()[0].data().at(u"currentValue"_s).toDouble(), 1234.5);
    // The type was not touched, so the preselected type for potential liabilities is what gets
    // saved.
    EXPECT_EQ(guarantee.docs()[0].data().at(u"type"_s).toString(), u"otherPotential"_s);

    // A refused save keeps the dialog open with what was typed.
    signOut();
    NetWorthAddItemDialog refused(NetWorthKind::debt, &state);
    EXPECT_EQ(NetWorthAddItemDialog::amountLabelFor(NetWorthKind::debt), u"Outstanding balance (£)"_s);
    EXPECT_EQ(refused.typeField()->currentText(), u"Other Debt"_s);
    refused.nameField()->setText(u"Loan"_s);
    // Submit has to deal with the refusal itself: an exception leaving it would be thrown again by
    // await and fail the test.
    await(refused.submit());
    EXPECT_FALSE(refused.isSaving());
    // The button must be usable again after the failure, or the person could not retry with the
    // text that was kept.
    EXPECT_TRUE(refused.addItemButton()->isEnabled());
    EXPECT_EQ(refused.nameField()->text(), u"Loan"_s);
}

// ---- What a person sees --------------------------------------------------------

TEST_F(NetWorthScreenStateTest, ScreenShowsEmptyTextsAndTiles)
{
    NetWorthScreen screen;
    // Must come before show: otherwise the screen would start its live list, which could replace
    // the items applied by hand below.
    screen.setStartsOnShow(false);
    screen.resize(1280, 800);
    screen.show();
    EXPECT_EQ(screen.headlineLabel()->text(), u"£0"_s);
    // isHidden is used throughout because it tells whether the widget itself was hidden,
    // regardless of the state of its parents.
    EXPECT_TRUE(screen.potentialChip()->isHidden());
    EXPECT_TRUE(screen.bar()->isHidden());
    EXPECT_TRUE(screen.viewSwitch()->isHidden());
    EXPECT_TRUE(screen.filterSwitch()->isHidden());
    EXPECT_TRUE(screen.chartCard()->isHidden());
    EXPECT_EQ(screen.emptyLabel(NetWorthKind::asset)->text(), u"No assets yet"_s);
    EXPECT_FALSE(screen.emptyLabel(NetWorthKind::debt)->isHidden());
    EXPECT_EQ(screen.emptyLabel(NetWorthKind::potential)->text(), u"No potential liabilities recorded"_s);

    // Fills the screen through its state, without the store. The house counts at 60% of 200000,
    // hence £120K, and being shared it also brings up the filter switch.
    screen.state()->applyItems({
        itemOf({.id = u"house"_s, .owner = me_, .type = NetWorthItemType::primaryResidence, .value = 200000,
            .coOwner = u"partner"_s, .ownerShare = 60}),
        itemOf({.id = u"guarantee"_s, .owner = me_, .type = NetWorthItemType::personalGuarantee, .value = 5000}),
    });
    EXPECT_EQ(screen.headlineLabel()->text(), u"£120K"_s);
    // While potential is left out the chip offers to include it; after the click further down the
    // wording changes.
    EXPECT_EQ(screen.potentialChip()->text(), u"Include £5K potential"_s);
    EXPECT_FALSE(screen.filterSwitch()->isHidden());
    EXPECT_FALSE(screen.bar()->isHidden());
    EXPECT_TRUE(screen.emptyLabel(NetWorthKind::asset)->isHidden());
    EXPECT_FALSE(screen.emptyLabel(NetWorthKind::debt)->isHidden());
    const NetWorthItemListModel* assets = screen.list(NetWorthKind::asset)->model();
    // The single house takes two rows: the heading of its group at row 0 and its tile at row 1.
    ASSERT_EQ(assets->rowCount(), 2);
    EXPECT_EQ(assets->data(assets->index(0)).toString(), u"Primary Residence"_s);
    EXPECT_EQ(assets->data(assets->index(1)).toString(), u"house"_s);

    // What is in force shows from the start: the chosen button is filled.
    EXPECT_EQ(screen.filterButton(NetWorthItemFilter::all)->property("variant").toString(), u""_s);
    EXPECT_EQ(screen.filterButton(NetWorthItemFilter::own)->property("variant").toString(), u"outlined"_s);

    screen.potentialChip()->click();
    // 120000 - 5000 = 115000, now that the guarantee counts against the headline.
    EXPECT_EQ(screen.headlineLabel()->text(), u"£115K"_s);
    EXPECT_EQ(screen.potentialChip()->text(), u"Excluding £5K potential"_s);
    screen.filterButton(NetWorthItemFilter::own)->click();
    // The only asset is shared, so the own filter empties the section: its empty text returns and
    // the pill falls to £0.
    EXPECT_FALSE(screen.emptyLabel(NetWorthKind::asset)->isHidden());
    EXPECT_EQ(screen.pill(NetWorthKind::asset)->amountText(), u"£0"_s);
    EXPECT_EQ(screen.filterButton(NetWorthItemFilter::own)->property("variant").toString(), u""_s);
    EXPECT_EQ(screen.filterButton(NetWorthItemFilter::all)->property("variant").toString(), u"outlined"_s);
}

// A new user adds a house, a savings account and a credit card through the
// sections' "Add" buttons; each reaches the screen through the live list and
// the headline, pills and published totals follow.
TEST_F(NetWorthScreenStateTest, ItemsAddedThroughTheScreenArriveLive)
{
    // What the person enters in one dialog; kind decides which section's dialog is opened.
    struct Entry {
        NetWorthKind kind;
        const char* name;
        NetWorthItemType type;
        const char* amount;
    };
    const Entry entries[] = {
        {NetWorthKind::asset, "our house", NetWorthItemType::primaryResidence, "350,000"},
        {NetWorthKind::asset, "Savings", NetWorthItemType::cash, "12,500.50"},
        {NetWorthKind::debt, "Credit card", NetWorthItemType::creditCard, "1,200"},
    };
    std::size_t next = 0;
    // Answers each dialog the screen opens with the next entry, so the order of entries must match
    // the order of the addItem calls below.
    setAppDialogResponder([&](AppDialog& dialog) {
        auto* add = qobject_cast<NetWorthAddItemDialog*>(&dialog);
        ASSERT_NE(add, nullptr);
        const Entry& e = entries[next++];
        EXPECT_EQ(add->title(), NetWorthAddItemDialog::titleFor(e.kind));
        // Typed key by key because the capitalising happens on typing; the amount further down can
        // simply be set.
        QTest::keyClicks(add->nameField(), QString::fromUtf8(e.name));
        // The combo box keeps the enum value as item data, so the type is chosen by value and not
        // by its position or label.
        add->typeField()->setCurrentIndex(add->typeField()->findData(int(e.type)));
        add->amountField()->setText(QString::fromUtf8(e.amount));
        add->addItemButton()->click();
    });
    NetWorthScreen screen;
    screen.resize(1280, 800);
    // Unlike the empty-screen test, the screen is left to start on show, since the items have to
    // arrive through the live list.
    screen.show();
    for (const Entry& e : entries) {
        // Awaited one at a time, so that two dialogs are never open together and the responder
        // stays in step with the loop.
        await(screen.addItem(e.kind));
    }
    // The responder refers to local variables of this test and has to be removed before they go
    // out of scope.
    setAppDialogResponder({});
    ASSERT_TRUE(waitUntil([&] { return screen.state()->items().size() == 3; }));
    // Each word's first letter capitalised as it is typed.
    EXPECT_EQ(screen.state()->items()[0].name, u"Our House"_s);
    // 350000 + 12500.50 - 1200 = 361300.50, which is 361.30 thousand and loses its last zero.
    EXPECT_EQ(screen.headlineLabel()->text(), u"£361.3K"_s);
    EXPECT_EQ(screen.pill(NetWorthKind::debt)->amountText(), u"£1.2K"_s);
    EXPECT_TRUE(screen.emptyLabel(NetWorthKind::debt)->isHidden());
    EXPECT_FALSE(screen.emptyLabel(NetWorthKind::potential)->isHidden());
    EXPECT_TRUE(waitUntil([&] {
        const Map user = read(u"users/%1"_s.arg(me_));
        // The published figure keeps the exact sum of the assets, 350000 + 12500.50, without the
        // rounding of the headline.
        return user.contains(u"nwAssets"_s) && user.at(u"nwAssets"_s).toDouble() == 362500.5;
    }));
}

TEST_F(NetWorthScreenStateTest, FavouriteRouteBuildsTheScreenAndATileOpensItsItem)
{
    // The registry can build the screen by its route only after the feature has registered it.
    registerNetWorthFeature();
    // build hands back a plain pointer that the caller must delete, so it is wrapped at once.
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kNetWorth));
    EXPECT_NE(qobject_cast<NetWorthScreen*>(built.get()), nullptr);
    built.reset();

    QStackedWidget stack;
    stack.resize(1280, 800);
    // A root page has to lie at the bottom for popUntilRoot to have something to return to.
    stack.addWidget(new QLabel(u"root"_s));
    Navigator::instance().attach(&stack);
    stack.show();
    auto* screen = new NetWorthScreen;
    screen->setStartsOnShow(false);
    // Started without awaiting, so the test can go on to fill and click the page while the push is
    // still under way.
    runInBackground(pushPage(screen), QString());
    screen->state()->applyItems({itemOf({.id = u"Savings"_s, .owner = me_, .type = NetWorthItemType::cash, .value = 10})});
    // Lets the pending layout run; before that the view may have no valid rectangle for the tile.
    QCoreApplication::processEvents();
    QListView* view = screen->list(NetWorthKind::asset)->view();
    // Row 0 is the group heading, so the tile of the only item is row 1.
    const QRect tile = view->visualRect(view->model()->index(1, 0));
    ASSERT_TRUE(tile.isValid());
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile.center());
    EXPECT_TRUE(waitUntil([] { return qobject_cast<NetWorthItemDetailScreen*>(Navigator::instance().top()) != nullptr; }));
    Navigator::instance().popUntilRoot();
    QCoreApplication::processEvents();
    // The navigator outlives this test, while the stack is a local variable; detaching keeps it
    // from holding a pointer to a destroyed widget.
    Navigator::instance().attach(nullptr);
}

} // namespace net_worth_screen_test
