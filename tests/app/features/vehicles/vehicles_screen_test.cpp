// The vehicles screen: its pills and banner lines, which vehicles it lists
// and through which record, where a tile or a banner line leads, the live
// lists over a real local store, and what a person sees.
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "app/features/vehicles/screens/vehicles_screen.h"
#include "app/features/vehicles/screens/vehicles_screen_state.h"
#include "app/features/vehicles/vehicles_feature.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/screen_registry.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include "app/shared/widgets/floating_action_button.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace vehicles_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Midday is chosen on purpose: the pills measure from this instant, while the renewal alerts count
// from the midnight before it. An expiry three days back is therefore 2.5 days before today's
// midnight, and the two ways of counting can give different numbers in the tests below.
const QDateTime kVehiclesNow(QDate(2026, 6, 1), QTime(12, 0));

// Builds a vehicle with a fixed registration and only the registry facts passed in. The functions
// under test tell a vehicle without registry data apart from one whose data lacks a status, and
// this helper can make both.
VehicleEntry vehicleWith(std::optional<QString> motStatus, std::optional<QDateTime> motExpiry,
    std::optional<QString> taxStatus = std::nullopt, std::optional<QDateTime> taxDue = std::nullopt)
{
    VehicleEntry v;
    v.vrn = u"AB12CDE"_s;
    // With all four arguments empty, dvlaData stays unset, which is the "no registry data" case. A
    // single value is enough to create it: an expiry date without a status gives registry data
    // whose motStatus is missing. The test has to come before the moves below.
    if (motStatus || motExpiry || taxStatus || taxDue) {
        DvlaVehicleData d;
        d.registrationNumber = v.vrn;
        d.motStatus = std::move(motStatus);
        d.motExpiryDate = std::move(motExpiry);
        d.taxStatus = std::move(taxStatus);
        d.taxDueDate = std::move(taxDue);
        v.dvlaData = d;
    }
    return v;
}

// Takes fractions and negatives, converted to whole milliseconds. inDays(-1.5) is 129,600,000 ms
// before midday on 1 June, so it lands exactly on 31 May at 00:00; inDays(0.9) is a little over
// 21.5 hours ahead, which is still less than one whole day.
QDateTime inDays(double days)
{
    return kVehiclesNow.addMSecs(qint64(days * 86'400'000));
}

// An item can lack a registration in two ways, and the lists test needs both: with details set to
// false there are no asset details at all, while details without a vrn leave the details present
// and the registration unset. The name is derived from the id, so "car" becomes "Item car".
NetWorthItem vehicleItem(const QString& id, NetWorthItemType type, std::optional<QString> vrn, bool details = true)
{
    NetWorthItem item;
    item.id = id;
    item.userId = u"me"_s;
    item.name = u"Item "_s + id;
    item.type = type;
    if (details) {
        AssetDetails d;
        d.vrn = std::move(vrn);
        item.assetDetails = d;
    }
    item.createdAt = kVehiclesNow;
    return item;
}

// Without a linked item the record stands for a standalone vehicle; with one it belongs to that
// net worth item. Each record gets the same createdAt, so a test about which record is older must
// express the age through the order of the list it passes.
VehicleEntry record(const QString& id, const QString& vrn, std::optional<QString> linkedItem = std::nullopt)
{
    VehicleEntry v;
    v.id = id;
    v.uid = u"me"_s;
    v.vrn = vrn;
    v.linkedNetWorthItemId = std::move(linkedItem);
    v.createdAt = kVehiclesNow;
    return v;
}

// What the detail screen was opened with, for the state's opener hook.
struct OpenedDetail {
    VehicleEntry vehicle;
    bool isNetWorthLinked = false;
    std::optional<QString> netWorthItemId;
};

// The fixed time is set through static calls on Clock, so it outlives the test object. TearDown
// has to reset it, or later tests in the same binary would go on running at midday on 1 June 2026.
class VehiclesClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kVehiclesNow); }
    void TearDown() override { Clock::reset(); }
};

using VehiclePills = VehiclesClockTest;
using VehiclesScreenLists = VehiclesClockTest;

} // namespace

// The status is judged first and picks the label; the days matter only for a valid MOT. Days are
// cut towards zero, so -0.9 counts as 0 and stays amber while -1 is red. The step from amber to
// green lies between 30 and 31 days, and a valid MOT without a date keeps its tick but turns grey.
TEST_F(VehiclePills, MotLabelAndColourFollowStatusThenDays)
{
    using C = VehicleStatusColour;
    const struct {
        std::optional<QString> status;
        std::optional<QDateTime> expiry;
        const char* label;
        C colour;
    } cases[] = {
        {std::nullopt, std::nullopt, "MOT –", C::grey},
        {u"Valid"_s, inDays(31), "MOT ✓", C::green},
        {u"Valid"_s, inDays(30), "MOT ✓", C::amber},
        {u"Valid"_s, inDays(8), "MOT ✓", C::amber},
        {u"Valid"_s, inDays(7), "MOT ✓", C::amber},
        // Under 24 hours either side counts as 0 days: still amber.
        {u"Valid"_s, inDays(0.9), "MOT ✓", C::amber},
        {u"Valid"_s, inDays(-0.9), "MOT ✓", C::amber},
        {u"Valid"_s, inDays(-1), "MOT ✓", C::red},
        {u"Valid"_s, std::nullopt, "MOT ✓", C::grey},
        {u"Not valid"_s, inDays(200), "MOT ✗", C::red},
        {u"Not valid"_s, std::nullopt, "MOT ✗", C::red},
        {u"No details held by DVLA"_s, inDays(200), "MOT –", C::grey},
        {std::nullopt, inDays(200), "MOT –", C::grey},
    };
    for (const auto& c : cases) {
        const VehicleEntry v = vehicleWith(c.status, c.expiry);
        // The label and status name the failing row. Without the trace, a failure would only point
        // at the shared lines in the loop.
        SCOPED_TRACE((c.label + (u" "_s + c.status.value_or(u"-"_s))).toStdString());
        // The labels are narrow literals holding multi-byte characters such as the tick, so they
        // have to be decoded as UTF-8 to compare equal.
        EXPECT_EQ(vehicleMotPillLabel(v), QString::fromUtf8(c.label));
        EXPECT_EQ(vehicleMotPillColour(v, kVehiclesNow), c.colour);
    }
    // With no registry data at all both pills are the grey dashes.
    const VehicleEntry bare = vehicleWith(std::nullopt, std::nullopt);
    EXPECT_EQ(vehicleTaxPillLabel(bare), u"Tax –"_s);
    EXPECT_EQ(vehicleTaxPillColour(bare, kVehiclesNow), C::grey);
}

// Shares the day limits of the MOT pill but differs in its statuses: SORN ignores the date
// altogether, and an unknown status shows a cross in grey, where the MOT pill shows a dash. A date
// without a status does not count, so due in 5 days with no status is still the grey dash.
TEST_F(VehiclePills, TaxLabelAndColourFollowStatusThenDays)
{
    using C = VehicleStatusColour;
    const struct {
        std::optional<QString> status;
        std::optional<QDateTime> due;
        const char* label;
        C colour;
    } cases[] = {
        {std::nullopt, inDays(5), "Tax –", C::grey},
        {u"Taxed"_s, inDays(31), "Tax ✓", C::green},
        {u"Taxed"_s, inDays(30), "Tax ✓", C::amber},
        {u"Taxed"_s, inDays(8), "Tax ✓", C::amber},
        {u"Taxed"_s, inDays(7), "Tax ✓", C::amber},
        {u"Taxed"_s, inDays(-2), "Tax ✓", C::red},
        {u"Taxed"_s, std::nullopt, "Tax ✓", C::grey},
        // Off the road is orange whatever the date.
        {u"SORN"_s, inDays(7), "SORN", C::orange},
        {u"SORN"_s, inDays(-40), "SORN", C::orange},
        {u"Untaxed"_s, inDays(100), "Tax ✗", C::red},
        {u"Not Taxed for on Road Use"_s, std::nullopt, "Tax ✗", C::red},
        {u"Something new"_s, inDays(100), "Tax ✗", C::grey},
    };
    for (const auto& c : cases) {
        // The MOT values stay empty, so the row with a due date and no tax status still gets
        // registry data, through the date alone.
        const VehicleEntry v = vehicleWith(std::nullopt, std::nullopt, c.status, c.due);
        SCOPED_TRACE((c.label + (u" "_s + c.status.value_or(u"-"_s))).toStdString());
        EXPECT_EQ(vehicleTaxPillLabel(v), QString::fromUtf8(c.label));
        EXPECT_EQ(vehicleTaxPillColour(v, kVehiclesNow), c.colour);
    }
}

// Needs no fixed clock, because the number of days is passed in ready counted. Zero takes the
// present tense and the plural, 1 and -1 take the singular, and a negative count is printed
// without its sign: -7 reads "expired 7 days ago".
TEST(VehicleAlertLines, CountTextAndTenseFollowTheSign)
{
    const struct {
        RenewalType type;
        int days;
        const char* line;
    } cases[] = {
        {RenewalType::mot, 0, "AB12CDE · MOT expires in 0 days"},
        {RenewalType::tax, 1, "AB12CDE · Road Tax expires in 1 day"},
        {RenewalType::insurance, 30, "AB12CDE · Insurance expires in 30 days"},
        {RenewalType::mot, -1, "AB12CDE · MOT expired 1 day ago"},
        {RenewalType::tax, -7, "AB12CDE · Road Tax expired 7 days ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vehicleAlertLine({u"AB12CDE"_s, c.type, c.days}), QString::fromUtf8(c.line));
}

TEST_F(VehiclesScreenLists, OnlyRegisteredCarsAndCampervansAreListedWithTheirNormalisedRegistration)
{
    VehiclesScreenState state;
    EXPECT_TRUE(state.isEmpty());
    // Hands the list to the state directly, without starting its streams. "bare" has no asset
    // details and "novrn" has details without a registration, so both drop out; the house has a
    // registration and is left out for its type.
    state.applyItems({
        vehicleItem(u"car"_s, NetWorthItemType::car, u"ab12 cde"_s),
        vehicleItem(u"bare"_s, NetWorthItemType::car, std::nullopt, false),
        vehicleItem(u"novrn"_s, NetWorthItemType::car, std::nullopt),
        vehicleItem(u"house"_s, NetWorthItemType::primaryResidence, u"XY99ZZZ"_s),
        vehicleItem(u"van"_s, NetWorthItemType::campervan, u""_s),
    });
    ASSERT_EQ(state.netWorthVehicles().size(), 2u);
    EXPECT_EQ(state.netWorthVehicles()[0].id, u"car"_s);
    EXPECT_EQ(state.netWorthVehicles()[1].id, u"van"_s);
    // With no stored record for the item, the entry is made up from the item alone: its name, its
    // id as the link and its registration, turned from "ab12 cde" into "AB12CDE". The id stays
    // empty, which marks that nothing is stored yet.
    const VehicleEntry shown = state.syntheticEntry(state.netWorthVehicles()[0]);
    EXPECT_EQ(shown.vrn, u"AB12CDE"_s);
    EXPECT_EQ(shown.customName, u"Item car"_s);
    EXPECT_EQ(shown.linkedNetWorthItemId, u"car"_s);
    EXPECT_TRUE(shown.id.isEmpty());
    // The heading separates two sections, so net worth vehicles on their own do not call for it.
    // The next test adds a standalone vehicle and expects it to appear.
    EXPECT_FALSE(state.showsStandaloneHeading());
}

// Two records claim the same item. They carry equal creation times, so the one later in the
// newest-first list has to win, and its insurance and registry data feed both the tile and the
// alerts.
TEST_F(VehiclesScreenLists, LinkedRecordsFeedTheNetWorthTilesAndTheOldestWins)
{
    VehiclesScreenState state;
    state.applyItems({vehicleItem(u"car"_s, NetWorthItemType::car, u"ab12 cde"_s)});
    VehicleEntry newer = record(u"newer"_s, u"AB12CDE"_s, u"car"_s);
    newer.insuranceCompany = u"Newer Insurer"_s;
    VehicleEntry older = record(u"older"_s, u"AB12CDE"_s, u"car"_s);
    older.insuranceCompany = u"Older Insurer"_s;
    // Worked through: three days before midday on 1 June is midday on 29 May, 2.5 days before
    // today's midnight, and cutting towards zero gives the -2 expected below. The MOT date five
    // days ahead is 5.5 days from midnight and gives 5.
    older.insuranceExpiryDate = inDays(-3);
    older.dvlaData = vehicleWith(u"Valid"_s, inDays(5)).dvlaData;
    older.customName = u"stored nickname"_s;
    // A record naming an item that is not listed shows nowhere.
    VehicleEntry orphan = record(u"orphan"_s, u"ZZ11ZZZ"_s, u"gone"_s);
    // Close enough to raise an alert if orphans were counted, so the exact list expected at the
    // end also proves that this record is skipped.
    orphan.insuranceExpiryDate = inDays(1);
    VehicleEntry own = record(u"own"_s, u"CD34EFG"_s);
    own.insuranceExpiryDate = inDays(31);
    // Newest first, as the stream gives them.
    state.applyVehicles({newer, orphan, own, older});

    ASSERT_EQ(state.standaloneVehicles().size(), 1u);
    EXPECT_EQ(state.standaloneVehicles()[0].id, u"own"_s);
    EXPECT_TRUE(state.showsStandaloneHeading());
    const VehicleEntry shown = state.syntheticEntry(state.netWorthVehicles()[0]);
    EXPECT_EQ(shown.id, u"older"_s);
    EXPECT_EQ(shown.insuranceCompany, u"Older Insurer"_s);
    // The item's name replaces the nickname stored in the record, so the tile reads the same
    // before and after a record is linked.
    EXPECT_EQ(shown.customName, u"Item car"_s);
    // The lapsed insurance first, then the MOT, counted from today's
    // midnight; nothing from the orphan, nothing 31 days ahead.
    const std::vector<RenewalAlert> expected {
        {u"AB12CDE"_s, RenewalType::insurance, -2},
        {u"AB12CDE"_s, RenewalType::mot, 5},
    };
    EXPECT_EQ(state.alerts(), expected);
}

// The standalone record and the net worth car share the registration AB12CDE, so the alert matches
// both and the order of the search decides. Opening the standalone one means no link flag and no
// item id.
TEST_F(VehiclesScreenLists, ABannerLineOpensTheStandaloneVehicleBeforeTheNetWorthOne)
{
    VehiclesScreenState state;
    std::vector<OpenedDetail> opened;
    // Takes the place of the detail screen. It is a coroutine that finishes at once, so awaiting
    // the state's open call returns as soon as the arguments have been recorded.
    state.setDetailOpener([&](VehicleEntry v, bool linked, std::optional<QString> itemId) -> QCoro::Task<> {
        opened.push_back({std::move(v), linked, std::move(itemId)});
        co_return;
    });
    state.applyItems({vehicleItem(u"car"_s, NetWorthItemType::car, u"ab12cde"_s),
        vehicleItem(u"van"_s, NetWorthItemType::campervan, u"xy 99 zzz"_s)});
    state.applyVehicles({record(u"own"_s, u"AB12CDE"_s)});

    await(state.openFromAlert({u"AB12CDE"_s, RenewalType::mot, 3}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].vehicle.id, u"own"_s);
    EXPECT_FALSE(opened[0].isNetWorthLinked);
    EXPECT_FALSE(opened[0].netWorthItemId);

    // Nothing matches: nothing opens.
    await(state.openFromAlert({u"NOPE"_s, RenewalType::tax, 3}));
    EXPECT_EQ(opened.size(), 1u);
}

// Over a real local store, signed in.
class VehiclesScreenStore : public AppFixture {
protected:
    // The base fixture goes first because signing up relies on what it prepares; TearDown undoes
    // the steps in the opposite order.
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kVehiclesNow);
        me_ = signUp(s("me@example.com")).uid;
    }
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }

    // Stores the car in two writes, first the item and then its registration. The screen state
    // lists a car only once it has a registration, so a test waiting for it to appear is waiting
    // for the second write to arrive.
    QString addCar(const QString& name, const QString& vrn)
    {
        const QString id = await(netWorth_.createItem(name, std::nullopt, NetWorthItemType::car, 9000));
        AssetDetails d;
        d.vrn = vrn;
        await(netWorth_.updateAssetDetails(d, id));
        return id;
    }

    QString me_;
    NetWorthRepository netWorth_;
    VehicleRepository vehicles_;
};

TEST_F(VehiclesScreenStore, TheListsFollowBothLiveStreamsUntilClosed)
{
    VehiclesScreenState state;
    state.start();
    const QString carId = addCar(u"Family car"_s, u"ab12 cde"_s);
    ASSERT_TRUE(waitUntil([&] { return state.netWorthVehicles().size() == 1; }));
    EXPECT_EQ(state.netWorthVehicles()[0].id, carId);

    DvlaVehicleData data;
    data.registrationNumber = u"CD34EFG"_s;
    data.taxStatus = u"Taxed"_s;
    data.taxDueDate = inDays(-2);
    static_cast<void>(await(vehicles_.addVehicle(u"Runabout"_s, data, u"cd34 efg"_s)));
    ASSERT_TRUE(waitUntil([&] { return state.standaloneVehicles().size() == 1; }));
    EXPECT_EQ(state.standaloneVehicles()[0].vrn, u"CD34EFG"_s);
    const std::vector<RenewalAlert> expected {{u"CD34EFG"_s, RenewalType::tax, -2}};
    EXPECT_EQ(state.alerts(), expected);

    state.close();
    static_cast<void>(await(vehicles_.addVehicle(std::nullopt, data, u"XY99ZZZ"_s)));
    // An update that must not arrive cannot be waited for by a condition. The event loop gets 100
    // ms in which a stream still open could deliver the second vehicle; without the pause the size
    // check would pass before anything had a chance to arrive.
    QTest::qWait(100);
    EXPECT_EQ(state.standaloneVehicles().size(), 1u);
}

// Follows one vehicle through two openings. The first hands over an entry built from the item, and
// the opener then stores a linked record as the detail screen would; the stream brings that record
// back, and the second opening hands over the stored record.
TEST_F(VehiclesScreenStore, ANetWorthVehicleOpensFreshAndPicksUpTheRecordTheDetailStored)
{
    VehiclesScreenState state;
    state.start();
    const QString carId = addCar(u"Family car"_s, u"ab12 cde"_s);
    ASSERT_TRUE(waitUntil([&] { return state.netWorthVehicles().size() == 1; }));

    std::vector<OpenedDetail> opened;
    const VehicleRepository repository = vehicles_;
    // The repository is captured as a copy, while the list of openings is captured by reference.
    // The arguments are copied into that list and not moved, because the registration and item id
    // are still needed for the write below.
    state.setDetailOpener([&, repository](VehicleEntry v, bool linked, std::optional<QString> itemId) -> QCoro::Task<> {
        opened.push_back({v, linked, itemId});
        // The detail screen's first look-up stores the linked record.
        DvlaVehicleData data;
        data.registrationNumber = v.vrn;
        data.motStatus = u"Valid"_s;
        data.motExpiryDate = inDays(10);
        co_await repository.upsertForNetWorthItem(data, *itemId, v.vrn);
    });
    await(state.openNetWorth(state.netWorthVehicles()[0]));

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].vehicle.id.isEmpty());
    EXPECT_EQ(opened[0].vehicle.vrn, u"AB12CDE"_s);
    EXPECT_EQ(opened[0].vehicle.customName, u"Family car"_s);
    EXPECT_FALSE(opened[0].vehicle.dvlaData);
    EXPECT_TRUE(opened[0].isNetWorthLinked);
    EXPECT_EQ(opened[0].netWorthItemId, carId);
    // The linked records are keyed by net worth item id, not by the record's own id. The wait is
    // needed because the record reaches this map asynchronously.
    ASSERT_TRUE(waitUntil([&] { return state.linkedRecords().contains(carId); }));
    EXPECT_EQ(vehicleMotPillLabel(state.syntheticEntry(state.netWorthVehicles()[0])), u"MOT ✓"_s);
    const std::vector<RenewalAlert> expected {{u"AB12CDE"_s, RenewalType::mot, 10}};
    EXPECT_EQ(state.alerts(), expected);

    // The second time the stored record itself is handed over.
    await(state.openNetWorth(state.netWorthVehicles()[0]));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[1].vehicle.id.isEmpty());
    // The stored record has no nickname of its own. The item's name seen in the first opening
    // belonged to the made-up entry, so its absence here shows that the record was passed on as it
    // is.
    EXPECT_FALSE(opened[1].vehicle.customName);
}

TEST_F(VehiclesScreenStore, ANetWorthVehicleOpensWithTheStoredRecordReadBeforeTheStreamHasIt)
{
    DvlaVehicleData data;
    data.registrationNumber = u"AB12CDE"_s;
    data.make = u"FORD"_s;
    await(vehicles_.upsertForNetWorthItem(data, u"car"_s, u"AB12CDE"_s));
    const std::optional<VehicleEntry> stored = await(vehicles_.findByNetWorthItemId(u"car"_s));
    ASSERT_TRUE(stored);
    await(vehicles_.updateInsuranceDetails(
        u"Harbour Mutual"_s, std::nullopt, stored->id, inDays(20), std::nullopt, std::nullopt));
    // Read a second time because the insurance update came after the first read. The comparisons
    // below cover the whole entry, so the earlier copy would not match.
    const VehicleEntry linked = *await(vehicles_.findByNetWorthItemId(u"car"_s));

    // Not started: no stream has delivered the record.
    VehiclesScreenState state;
    std::vector<OpenedDetail> opened;
    state.setDetailOpener([&](VehicleEntry v, bool isLinked, std::optional<QString> itemId) -> QCoro::Task<> {
        opened.push_back({std::move(v), isLinked, std::move(itemId)});
        co_return;
    });
    state.applyItems({vehicleItem(u"car"_s, NetWorthItemType::car, u"ab12 cde"_s)});
    EXPECT_FALSE(state.linkedRecords().contains(u"car"_s));
    // The state knows only the item at this point, so an entry equal to the stored record can come
    // only from a read that the open call makes itself.
    await(state.openNetWorth(state.netWorthVehicles()[0]));

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].vehicle, linked);
    EXPECT_TRUE(opened[0].isNetWorthLinked);
    EXPECT_EQ(opened[0].netWorthItemId, u"car"_s);
    // Read again once the detail screen has closed.
    EXPECT_EQ(state.linkedRecords().value(u"car"_s), linked);
    const std::vector<RenewalAlert> expected {{u"AB12CDE"_s, RenewalType::insurance, 20}};
    EXPECT_EQ(state.alerts(), expected);
}

// The read of the linked record comes before the opening, and its failure stops the opening even
// though the stream's copy is already in the state. The error does not reach the caller either, or
// the await would throw and fail the test.
TEST_F(VehiclesScreenStore, AFailedReadOfTheLinkedRecordOpensNothing)
{
    VehiclesScreenState state;
    int opened = 0;
    state.setDetailOpener([&](VehicleEntry, bool, std::optional<QString>) -> QCoro::Task<> {
        ++opened;
        co_return;
    });
    // Even with the record in hand from the stream.
    state.applyItems({vehicleItem(u"car"_s, NetWorthItemType::car, u"AB12CDE"_s)});
    state.applyVehicles({record(u"linked"_s, u"AB12CDE"_s, u"car"_s)});
    setReadsFail(true);
    await(state.openNetWorth(state.netWorthVehicles()[0]));
    setReadsFail(false);
    EXPECT_EQ(opened, 0);
}

TEST_F(VehiclesScreenStore, TheScreenShowsTheEmptyStateThenSectionsAndTheBanner)
{
    registerVehiclesFeature();
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kVehicles));
    ASSERT_NE(dynamic_cast<VehiclesScreen*>(built.get()), nullptr);

    VehiclesScreen screen;
    // Keeps showing the screen from starting its live streams, so the lists applied by hand below
    // are the only data it displays.
    screen.setStartsOnShow(false);
    screen.resize(1000, 700);
    screen.show();
    EXPECT_TRUE(screen.emptyState()->isVisible());
    EXPECT_FALSE(screen.alertBanner()->isVisible());
    // Collects the texts afresh on each call, since applying a list may replace labels.
    // findChildren also returns hidden ones, so the visibility test keeps the empty state's text
    // out once vehicles are shown.
    const auto labelTexts = [&] {
        QStringList texts;
        for (const QLabel* label : screen.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&screen))
                texts << label->text();
        }
        return texts;
    };
    EXPECT_TRUE(labelTexts().contains(u"No vehicles yet"_s));
    const auto headings = [&] {
        QStringList texts;
        for (const QLabel* label : screen.findChildren<QLabel*>(u"vehiclesSectionHeader"_s)) {
            if (label->isVisibleTo(&screen))
                texts << label->text();
        }
        return texts;
    };
    EXPECT_TRUE(headings().isEmpty());
    EXPECT_EQ(screen.addButton()->toolTip(), u"Add vehicle"_s);

    VehicleEntry own = record(u"own"_s, u"CD34EFG"_s);
    own.insuranceExpiryDate = inDays(-1.5); // yesterday at midnight
    screen.state()->applyVehicles({own});
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.emptyState()->isVisible());
    EXPECT_TRUE(screen.alertBanner()->isVisible());
    QStringList texts = labelTexts();
    EXPECT_TRUE(texts.contains(u"Renewal reminders"_s));
    EXPECT_TRUE(texts.contains(u"CD34EFG · Insurance expired 1 day ago"_s));
    // Only standalone vehicles: no heading at all.
    EXPECT_TRUE(headings().isEmpty());
    EXPECT_TRUE(texts.contains(u"Tax –"_s));

    screen.state()->applyItems({vehicleItem(u"car"_s, NetWorthItemType::car, u"ab12 cde"_s)});
    QCoreApplication::processEvents();
    texts = labelTexts();
    // Both kinds of vehicle are present now, so both headings appear, and the comparison also
    // fixes their order with the net worth section first.
    EXPECT_EQ(headings(), (QStringList {u"From My Net Worth"_s, u"My Vehicles"_s}));
    EXPECT_TRUE(texts.contains(u"Item car"_s));
    EXPECT_TRUE(texts.contains(u"AB12CDE"_s));
}

} // namespace vehicles_screen_test
