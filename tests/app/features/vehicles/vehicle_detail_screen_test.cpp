// The vehicle detail screen: its colours and texts, the insurance editor's
// rules, the automatic refresh, and the look-up, insurance save and delete
// over a real local store, with what a person sees.
#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "app/features/vehicles/screens/vehicle_detail_screen.h"
#include "app/features/vehicles/screens/vehicle_detail_state.h"
#include "app/features/vehicles/services/dvla_service.h"
#include "app/features/vehicles/vehicles_feature.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/local/local_app_core.h"
#include "platform/functions/functions.h"
#include "platform/functions/local/local_functions.h"
#include "platform/functions/vehicle_registry_functions.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/local_http_server.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QCalendarWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace vehicle_detail_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Midday, not midnight, so a date stored at midnight is never a whole number of days away:
// midnight on 5 June is 3.5 days ahead. The expected colours and texts below are worked out from
// this moment, so moving it shifts them.
const QDateTime kDetailNow(QDate(2026, 6, 1), QTime(12, 0));

// Counts exact milliseconds rather than calendar days, so fractions work: 0.5 adds 43,200,000 ms
// and lands on midnight at the start of 2 June.
QDateTime inDays(double days) { return kDetailNow.addMSecs(qint64(days * 86'400'000)); }

// Local midnight, the form in which the tests expect date-only values such as expiry and due dates
// to be held.
QDateTime midnight(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// The data a vehicle holds before a look-up. Its make is VAUXHALL while lookupRecord() says FORD,
// so a test can tell from the make alone whether a look-up replaced the data or left it. Seen from
// kDetailNow the MOT is 18.5 days ahead and the tax about three months.
DvlaVehicleData registryData(const QString& vrn = u"AB12CDE"_s)
{
    DvlaVehicleData d;
    d.registrationNumber = vrn;
    d.make = u"VAUXHALL"_s;
    d.motStatus = u"Valid"_s;
    d.motExpiryDate = midnight(2026, 6, 20);
    d.taxStatus = u"Taxed"_s;
    d.taxDueDate = midnight(2026, 9, 1);
    return d;
}

// A look-up that answers `record` and counts its calls.
VehicleDetailBackend answering(QVariantMap record, int* calls = nullptr)
{
    VehicleDetailBackend backend;
    // The record is captured by value, so each call answers the same data. The counter is a bare
    // pointer and may be null; when given, it must outlive each state that holds this backend.
    // There is nothing to wait for inside, so the task is finished as soon as it is called.
    backend.lookup = [record, calls](QString) -> QCoro::Task<QVariantMap> {
        if (calls)
            ++*calls;
        co_return record;
    };
    return backend;
}

// A template so that the error is captured and thrown with its own type. Held as a base class it
// would be sliced, and the code under test could no longer tell a FunctionsError from another
// exception.
template <typename E>
VehicleDetailBackend failing(E error)
{
    VehicleDetailBackend backend;
    backend.lookup = [error](QString) -> QCoro::Task<QVariantMap> {
        throw error;
        // Never reached, but a co_return in the body is what makes this lambda a coroutine. The
        // exception is then kept in the task and raised where the task is awaited; without this
        // line it would leave the call itself.
        co_return QVariantMap();
    };
    return backend;
}

// Returns once the event loop has fired the zero-delay timers started
// before it (they fire in the order started), whatever the machine's load.
void runEarlierZeroTimers()
{
    // The context ends the timer should the wait give up.
    QObject context;
    bool ran = false;
    // Zero-delay timers fire in the order started, so this one, started last, cannot set the flag
    // before the earlier ones have had their turn.
    QTimer::singleShot(0, &context, [&ran] { ran = true; });
    EXPECT_TRUE(waitUntil([&ran] { return ran; }));
}

// A reply in its raw form: dates are text and the engine size is a 64-bit integer, so the look-up
// has to convert them. It carries no tax fields.
QVariantMap lookupRecord()
{
    return {
        {u"registrationNumber"_s, u"AB12CDE"_s},
        {u"make"_s, u"FORD"_s},
        {u"motStatus"_s, u"Valid"_s},
        {u"motExpiryDate"_s, u"2026-12-01"_s},
        {u"engineCapacity"_s, qint64(1598)},
        {u"markedForExport"_s, false},
    };
}

// Most functions tested with this fixture take the present moment as an argument; the fixed clock
// covers code that asks Clock itself. The clock is shared by the whole process, so TearDown must
// reset it or later tests would run on 1 June 2026.
class DetailClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kDetailNow); }
    void TearDown() override { Clock::reset(); }
};

using VehicleDetailColours = DetailClockTest;
using VehicleDetailTexts = DetailClockTest;
using VehicleDetailRefresh = DetailClockTest;

} // namespace

// The rows pin an order of decisions. A missing date is grey whatever the status. Next a telling
// status wins over the date: SORN is orange even 3 days ahead, and Untaxed is red even 200 days
// ahead. Only then does the distance count: up to 7 days or past is red, 8 to 30 amber, 31 and
// more green.
TEST_F(VehicleDetailColours, DatesFollowStatusThenSevenAndThirtyDayBands)
{
    using C = VehicleStatusColour;
    using K = VehicleDateKind;
    // Both sides of each limit are listed, 7 and 8 days, then 30 and 31, so a comparison that is
    // off by one fails. Insurance has no status, so only its date can decide.
    const struct {
        const char* name;
        K kind;
        std::optional<QString> status;
        std::optional<QDateTime> date;
        C colour;
    } cases[] = {
        {"no date", K::mot, u"Valid"_s, std::nullopt, C::grey},
        {"untaxed without a date", K::tax, u"Untaxed"_s, std::nullopt, C::grey},
        {"7 days", K::mot, u"Valid"_s, inDays(7), C::red},
        {"8 days", K::mot, u"Valid"_s, inDays(8), C::amber},
        {"30 days", K::tax, u"Taxed"_s, inDays(30), C::amber},
        {"31 days", K::tax, u"Taxed"_s, inDays(31), C::green},
        {"later today", K::mot, u"Valid"_s, inDays(0.5), C::red},
        {"yesterday", K::mot, u"Valid"_s, inDays(-1), C::red},
        {"long past", K::insurance, std::nullopt, inDays(-400), C::red},
        {"SORN 3 days", K::tax, u"SORN"_s, inDays(3), C::orange},
        {"SORN far ahead", K::tax, u"SORN"_s, inDays(200), C::orange},
        {"untaxed ahead", K::tax, u"Untaxed"_s, inDays(200), C::red},
        {"not taxed for road use", K::tax, u"Not Taxed for on Road Use"_s, inDays(200), C::red},
        {"MOT not valid a year ahead", K::mot, u"Not valid"_s, inDays(365), C::red},
        // Each status counts only for its own row.
        {"tax row reading not valid", K::tax, u"Not valid"_s, inDays(200), C::green},
        {"MOT row reading SORN", K::mot, u"SORN"_s, inDays(200), C::green},
        {"insurance 8 days", K::insurance, std::nullopt, inDays(8), C::amber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vehicleDetailDateColour(c.date, c.status, c.kind, kDetailNow), c.colour);
    }
}

TEST_F(VehicleDetailTexts, RenewalLinesSayWhatTheRegistryHolds)
{
    VehicleEntry vehicle;
    vehicle.vrn = u"AB12CDE"_s;
    // With no registry data at all the line invites a look-up. That differs from data that is
    // present but empty, which the next step covers.
    VehicleRenewalLine line = VehicleDetailState::renewalLine(vehicle, VehicleDateKind::mot, kDetailNow);
    EXPECT_EQ(line.text, u"Look up DVLA data to check"_s);
    EXPECT_TRUE(line.muted);
    EXPECT_FALSE(line.showsDot);

    // An empty record means the look-up happened but gave neither a status nor a date. The line is
    // then a muted dash, with no invitation to look up.
    vehicle.dvlaData = DvlaVehicleData {};
    line = VehicleDetailState::renewalLine(vehicle, VehicleDateKind::tax, kDetailNow);
    EXPECT_EQ(line.text, u"–"_s);
    EXPECT_TRUE(line.muted);
    EXPECT_FALSE(line.showsDot);

    // A date alone is enough for a live line: the dash stands in for the missing status and the
    // date follows it. 5 June at midnight is 3.5 days after kDetailNow, inside the 7-day band, so
    // the dot is red.
    vehicle.dvlaData->taxDueDate = midnight(2026, 6, 5);
    line = VehicleDetailState::renewalLine(vehicle, VehicleDateKind::tax, kDetailNow);
    EXPECT_EQ(line.text, u"– · 5 Jun 2026"_s);
    EXPECT_FALSE(line.muted);
    EXPECT_TRUE(line.showsDot);
    EXPECT_EQ(line.colour, VehicleStatusColour::red);

    // The opposite case, a status without a date: the text is the status alone with no separator,
    // and the dot still shows but is grey, because without a date there is no distance to judge.
    vehicle.dvlaData->motStatus = u"Valid"_s;
    line = VehicleDetailState::renewalLine(vehicle, VehicleDateKind::mot, kDetailNow);
    EXPECT_EQ(line.text, u"Valid"_s);
    EXPECT_TRUE(line.showsDot);
    EXPECT_EQ(line.colour, VehicleStatusColour::grey);
}

// The details line joins company and policy, the terms line joins cost and expiry, and the
// separator appears only between two parts that are both set. One set field is enough to turn
// "Add" into "Edit". The terms line is muted whenever there is no expiry, even if it shows a cost.
TEST_F(VehicleDetailTexts, InsuranceLinesJoinWhatIsSetAndTheButtonNeedsARecord)
{
    const struct {
        const char* name;
        std::optional<QString> company;
        std::optional<QString> policy;
        std::optional<double> cost;
        std::optional<QDateTime> expiry;
        const char* details;
        const char* terms;
        bool termsMuted;
        bool notSet;
        const char* button;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", "", true, true, "Add"},
        {"company", u"Acme Insure"_s, std::nullopt, std::nullopt, std::nullopt, "Acme Insure", "", true, false, "Edit"},
        {"policy", std::nullopt, u"POL-1"_s, std::nullopt, std::nullopt, "POL-1", "", true, false, "Edit"},
        {"all", u"Acme Insure"_s, u"POL-1"_s, 450.5, midnight(2026, 6, 20), "Acme Insure · POL-1",
            "£450.50/yr · expires 20 Jun 2026", false, false, "Edit"},
        {"cost only", std::nullopt, std::nullopt, 300.0, std::nullopt, "", "£300.00/yr", true, false, "Edit"},
        {"expiry only", std::nullopt, std::nullopt, std::nullopt, midnight(2026, 9, 1), "", "expires 1 Sep 2026", false,
            false, "Edit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleEntry vehicle;
        // An id marks the vehicle as stored. The button needs one, because insurance is saved onto
        // an existing record; the vehicle after the loop has none.
        vehicle.id = u"v1"_s;
        vehicle.insuranceCompany = c.company;
        vehicle.insurancePolicyNumber = c.policy;
        vehicle.insuranceCost = c.cost;
        vehicle.insuranceExpiryDate = c.expiry;
        const VehicleInsuranceLines lines = VehicleDetailState::insuranceLines(vehicle, kDetailNow);
        // The expected texts are plain char literals holding characters such as £ and ·, which
        // take several bytes, so they must be decoded as UTF-8 before comparing.
        EXPECT_EQ(lines.detailsLine, QString::fromUtf8(c.details));
        EXPECT_EQ(lines.termsLine, QString::fromUtf8(c.terms));
        EXPECT_EQ(lines.termsMuted, c.termsMuted);
        EXPECT_EQ(lines.showsDot, c.expiry.has_value());
        EXPECT_EQ(lines.notSet, c.notSet);
        EXPECT_EQ(lines.buttonText, QString::fromUtf8(c.button));
        EXPECT_TRUE(lines.showsButton);
    }
    // Without an id the button is hidden, yet the expiry is still judged: 100 days ahead is beyond
    // the 30-day band, so green.
    VehicleEntry unstored;
    unstored.insuranceExpiryDate = inDays(100);
    const VehicleInsuranceLines lines = VehicleDetailState::insuranceLines(unstored, kDetailNow);
    EXPECT_FALSE(lines.showsButton);
    EXPECT_EQ(lines.colour, VehicleStatusColour::green);
}

// Text is rewritten only when it is exactly a year and a month from 1 to 12, with or without a
// leading zero. Anything else passes through untouched: a full date has a third part, 13 is no
// month and "xx" is no number. An empty text stays empty; only an absent value becomes a dash.
TEST_F(VehicleDetailTexts, MonthsShowAsMonthAndYearOnlyWhenTheyAreOne)
{
    const struct {
        std::optional<QString> stored;
        const char* shown;
    } cases[] = {
        {std::nullopt, "–"},
        {u"2019-03"_s, "Mar 2019"},
        {u"2019-3"_s, "Mar 2019"},
        {u"2019"_s, "2019"},
        {u"March 2019"_s, "March 2019"},
        {u"2019-03-04"_s, "2019-03-04"},
        {u"2019-xx"_s, "2019-xx"},
        {u"2019-13"_s, "2019-13"},
        {u""_s, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VehicleDetailState::formatYearMonth(c.stored), QString::fromUtf8(c.shown)) << c.shown;
}

TEST_F(VehicleDetailTexts, RegistryRowsComeInOrderAndSkipWhatIsAbsent)
{
    DvlaVehicleData d;
    d.registrationNumber = u"AB12CDE"_s;
    // Fields the card does not show.
    d.wheelplan = u"2 AXLE RIGID BODY"_s;
    // Neither this nor the wheelplan may add a row, so the result below still holds the
    // first-registration row alone.
    d.revenueWeight = 1800;
    using Rows = std::vector<VehicleInfoRow>;
    // With no month of first registration the row still shows, with a dash.
    EXPECT_EQ(VehicleDetailState::infoRows(d), (Rows {{u"First registered"_s, u"–"_s}}));

    d.make = u"VAUXHALL"_s;
    // An empty text counts as absent: the expected rows go from Make straight to Fuel type, with
    // no Colour row between them.
    d.colour = u""_s;
    d.fuelType = u"PETROL"_s;
    d.yearOfManufacture = 2019;
    d.engineCapacity = 1364;
    d.co2Emissions = 139;
    d.motStatus = u"Valid"_s;
    d.motExpiryDate = midnight(2026, 11, 30);
    // Only the status is set, so the road tax row reads "SORN" with no due date after it, whereas
    // the MOT row above has both parts and joins them.
    d.taxStatus = u"SORN"_s;
    d.euroStatus = u"EURO 6"_s;
    d.monthOfFirstRegistration = u"2019-03"_s;
    d.dateOfLastV5CIssued = midnight(2023, 1, 9);
    // False is a known answer, yet it adds no row; only true does, as the next step shows.
    d.markedForExport = false;
    const Rows expected {
        {u"Make"_s, u"VAUXHALL"_s},
        {u"Fuel type"_s, u"PETROL"_s},
        {u"Year of manufacture"_s, u"2019"_s},
        {u"Engine capacity"_s, u"1364 cc"_s},
        {u"CO₂ emissions"_s, u"139 g/km"_s},
        {u"MOT"_s, u"Valid · expires 30 Nov 2026"_s},
        {u"Road tax"_s, u"SORN"_s},
        {u"Euro standard"_s, u"EURO 6"_s},
        {u"First registered"_s, u"Mar 2019"_s},
        {u"Last V5C issued"_s, u"9 Jan 2023"_s},
    };
    EXPECT_EQ(VehicleDetailState::infoRows(d), expected);

    // The export row comes last, which is why back() finds it. Dropping the tax status while
    // setting a due date also checks that a date without a status is led by a dash.
    d.markedForExport = true;
    d.taxStatus.reset();
    d.taxDueDate = midnight(2026, 7, 1);
    const Rows marked = VehicleDetailState::infoRows(d);
    EXPECT_EQ(marked.back(), (VehicleInfoRow {u"Marked for export"_s, u"Yes ⚠️"_s}));
    EXPECT_EQ(VehicleDetailState::taxSummary(d), u"– · due 1 Jul 2026"_s);
    // With both status and date gone there is no summary at all rather than a dash, which is what
    // lets infoRows() leave the MOT row out.
    d.motStatus.reset();
    d.motExpiryDate.reset();
    EXPECT_FALSE(VehicleDetailState::motSummary(d));
}

TEST_F(VehicleDetailTexts, HeaderNamesTheMakeThenTheNickname)
{
    VehicleEntry vehicle;
    vehicle.id = u"v1"_s;
    vehicle.vrn = u"AB12CDE"_s;
    vehicle.customName = u"Runabout"_s;
    {
        // No registry data yet, so there is no make and the nickname moves up to the name line.
        // The delete question uses the nickname as well.
        VehicleDetailState state(vehicle, false, std::nullopt);
        EXPECT_EQ(state.title(), u"AB12CDE"_s);
        EXPECT_EQ(state.nameLine(), u"Runabout"_s);
        // Without a make the nickname is already the name line.
        EXPECT_FALSE(state.nicknameLine());
        EXPECT_FALSE(state.showsNetWorthBadge());
        EXPECT_TRUE(state.canDelete());
        EXPECT_EQ(state.deleteMessage(), u"Remove Runabout from your vehicles? This cannot be undone."_s);
    }
    vehicle.dvlaData = registryData();
    {
        // Once a make is known it takes the name line and the nickname drops to the second line.
        VehicleDetailState state(vehicle, false, std::nullopt);
        EXPECT_EQ(state.nameLine(), u"VAUXHALL"_s);
        EXPECT_EQ(state.nicknameLine(), u"Runabout"_s);
    }
    {
        // A net-worth vehicle's name is the item's: no second line.
        VehicleDetailState state(vehicle, true, u"car-1"_s);
        EXPECT_FALSE(state.nicknameLine());
        EXPECT_TRUE(state.showsNetWorthBadge());
        EXPECT_FALSE(state.canDelete());
    }
}

// 29 February 2024 has no match in 2025 and rolls forward to 1 March. QDate::addYears() would give
// 28 February instead, so it cannot simply replace this function.
TEST(VehicleInsuranceDraft, AYearLaterRollsAMissingDayOver)
{
    EXPECT_EQ(VehicleInsuranceDraft::oneYearLater(QDate(2024, 2, 29)), QDate(2025, 3, 1));
    EXPECT_EQ(VehicleInsuranceDraft::oneYearLater(QDate(2023, 2, 28)), QDate(2024, 2, 28));
    EXPECT_EQ(VehicleInsuranceDraft::oneYearLater(QDate(2025, 12, 31)), QDate(2026, 12, 31));
    const QDate today(2026, 6, 1);
    // The limits depend on the year alone: 2026 minus and plus 10, both on 1 January. The last
    // selectable day is therefore the first day of 2036, not its end.
    EXPECT_EQ(VehicleInsuranceDraft::firstSelectable(today), QDate(2016, 1, 1));
    EXPECT_EQ(VehicleInsuranceDraft::lastSelectable(today), QDate(2036, 1, 1));
}

// The draft is followed through one editing session, each step building on the dates left by the
// one before, so the order of the steps matters.
TEST(VehicleInsuranceDraft, AStartFillsAnEmptyExpiryOnlyAndPickersOpenWhereTheyShould)
{
    const QDate today(2026, 6, 1);
    VehicleInsuranceDraft draft;
    EXPECT_EQ(draft.startPickerDate(today), today);
    EXPECT_EQ(draft.expiryPickerDate(today), today);

    // With no expiry set, picking a start also sets the expiry one year on. The leap day shows
    // that the same roll-over rule applies: 29 February 2024 gives 1 March 2025.
    draft.pickStart(QDate(2024, 2, 29));
    EXPECT_EQ(draft.startDate, midnight(2024, 2, 29));
    EXPECT_EQ(draft.expiryDate, midnight(2025, 3, 1));
    EXPECT_EQ(draft.startPickerDate(today), QDate(2024, 2, 29));
    EXPECT_EQ(draft.expiryPickerDate(today), QDate(2025, 3, 1));

    // The expiry is already set, so a new start leaves it alone, even though here it ends up
    // before the start. A date the user chose must not be overwritten.
    draft.pickStart(QDate(2026, 5, 10));
    EXPECT_EQ(draft.expiryDate, midnight(2025, 3, 1));

    // Clearing the expiry leaves the field empty but the picker still opens at a useful place: a
    // year after the start, so 10 May 2026 gives 10 May 2027. With no start either it opens on
    // today, as checked at the top.
    draft.expiryDate.reset();
    EXPECT_EQ(draft.expiryPickerDate(today), QDate(2027, 5, 10));
    draft.pickExpiry(QDate(2027, 4, 30));
    EXPECT_EQ(draft.expiryDate, midnight(2027, 4, 30));
}

// Outer spaces are dropped and the format decides which mark groups and which is the decimal
// point. Text that is no finite number gives no cost: "inf" is refused, and so is "1e999", which
// is too large for a double.
TEST(VehicleInsuranceDraft, CostTextIsReadAndFilledInInTheUsersNumberFormat)
{
    const struct {
        const char* format;
        const char* text;
        std::optional<double> cost;
    } cases[] = {
        {"ukUs", "450", 450.0},
        {"ukUs", "  12.50 ", 12.5},
        {"ukUs", "1,234.50", 1234.5},
        {"european", "450,00", 450.0},
        {"european", "1.234,50", 1234.5},
        {"ukUs", "", std::nullopt},
        {"european", "   ", std::nullopt},
        {"ukUs", "abc", std::nullopt},
        {"european", "£450", std::nullopt},
        {"ukUs", "inf", std::nullopt},
        {"ukUs", "1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VehicleInsuranceDraft::parsedCost(QString::fromUtf8(c.text), QString::fromUtf8(c.format)), c.cost)
            << c.format << " " << c.text;
    }

    // Two decimals, no grouping, the format's separator: read back, the
    // pre-filled text is the stored amount.
    VehicleEntry stored;
    // The amount is above 1000 and has one decimal, so the text would give away a grouping mark or
    // a missing second decimal: 1450.5 must become "1450.50" or "1450,50".
    stored.insuranceCost = 1450.5;
    for (const QString& format : {u"ukUs"_s, u"european"_s}) {
        const QString text = VehicleInsuranceDraft::of(stored, format).costText;
        EXPECT_EQ(text, format == u"european"_s ? u"1450,50"_s : u"1450.50"_s);
        EXPECT_EQ(VehicleInsuranceDraft::parsedCost(text, format), 1450.5) << format.toStdString();
    }
    stored.insuranceCost.reset();
    EXPECT_TRUE(VehicleInsuranceDraft::of(stored, u"european"_s).costText.isEmpty());
}

TEST_F(VehicleDetailRefresh, DataOlderThan365WholeDaysIsLookedUpOnceShown)
{
    // One minute short of 366 days is still 365 whole days, so it does not count as stale. Age is
    // cut down to whole days, and 366 is the first stale value.
    const QDateTime almost = kDetailNow.addDays(-366).addSecs(60);
    EXPECT_FALSE(VehicleDetailState::isStale(kDetailNow.addDays(-365), kDetailNow));
    EXPECT_FALSE(VehicleDetailState::isStale(almost, kDetailNow));
    EXPECT_TRUE(VehicleDetailState::isStale(kDetailNow.addDays(-366), kDetailNow));
    EXPECT_TRUE(VehicleDetailState::isStale(std::nullopt, kDetailNow));

    // The same limit seen through start(): 365 days cause no look-up, 366 days or no stamp at all
    // cause one.
    const struct {
        const char* name;
        std::optional<QDateTime> fetchedAt;
        int calls;
    } cases[] = {
        {"365 days", kDetailNow.addDays(-365), 0},
        {"366 days", kDetailNow.addDays(-366), 1},
        {"never", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleEntry vehicle;
        vehicle.vrn = u"AB12CDE"_s;
        vehicle.dvlaFetchedAt = c.fetchedAt;
        // Declared before the state, so the counter is still alive for as long as the state can
        // call the backend that points to it.
        int calls = 0;
        VehicleDetailState state(vehicle, false, std::nullopt, VehicleRepository(), answering(lookupRecord(), &calls));
        state.start();
        // Not from within start(): after the first frame.
        EXPECT_EQ(calls, 0);
        runEarlierZeroTimers();
        EXPECT_EQ(calls, c.calls);
        // A second start() must add no look-up, so the count is compared with the same number as
        // before.
        state.start();
        runEarlierZeroTimers();
        EXPECT_EQ(calls, c.calls);
    }
}

// Over a real local store, signed in.
class VehicleDetailStore : public AppFixture {
protected:
    void SetUp() override
    {
        // The base comes first because signing up needs the app it prepares. The clock is fixed
        // before any vehicle is made, so records carry kDetailNow as their time.
        AppFixture::SetUp();
        Clock::setFixed(kDetailNow);
        me_ = signUp(s("me@example.com")).uid;
    }
    void TearDown() override
    {
        // A responder usually captures a test's local variables by reference, and these are gone
        // by now. It must be dropped, or a later dialog would call into them.
        setAppDialogResponder({});
        Clock::reset();
        AppFixture::TearDown();
    }

    // Reads the record back after adding it instead of building the copy by hand. The copy then
    // matches the store field by field, id and stamps included, and tests can compare whole
    // entries to show that nothing changed.
    VehicleEntry storedVehicle()
    {
        const QString id = await(repo_.addVehicle(u"Runabout"_s, registryData(), u"AB12CDE"_s));
        return VehicleEntry::fromFirestore(id, read(u"vehicles/"_s + id));
    }

    // A vehicle known to the net-worth list but not yet stored here: it has no id and no registry
    // data. The linked id matches the "car-1" which the tests hand to the state.
    VehicleEntry freshNetWorthVehicle()
    {
        VehicleEntry entry;
        entry.vrn = u"AB12CDE"_s;
        entry.customName = u"Family car"_s;
        entry.linkedNetWorthItemId = u"car-1"_s;
        entry.createdAt = kDetailNow;
        return entry;
    }

    // Counts the whole collection, whoever owns the records, so an unwanted second record shows up
    // as well.
    std::size_t vehicleCount() { return await(store().collection(s("vehicles")).get()).docs().size(); }

    // Prompts that record the banners and closing, and answer the editor
    // and the delete question as set.
    VehicleDetailPrompts recordingPrompts()
    {
        // The callbacks capture the fixture and read confirms_ and editorAnswer_ when they are
        // called, not when they are set. A test can therefore change an answer between two actions
        // without setting the prompts again.
        VehicleDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners_ << request.text; };
        prompts.closeScreen = [this] { ++closed_; };
        prompts.confirmDelete = [this](QString message) -> QCoro::Task<bool> {
            asked_ << message;
            co_return confirms_;
        };
        prompts.editInsurance = [this](VehicleInsuranceDraft draft) -> QCoro::Task<std::optional<VehicleInsuranceDraft>> {
            opened_.push_back(draft);
            co_return editorAnswer_;
        };
        return prompts;
    }

    QString me_;
    VehicleRepository repo_;
    QStringList banners_;
    QStringList asked_;
    int closed_ = 0;
    // Questions are declined unless a test says otherwise, so a deletion has to be confirmed on
    // purpose.
    bool confirms_ = false;
    std::vector<VehicleInsuranceDraft> opened_;
    // Left empty it stands for an editor closed without "Save".
    std::optional<VehicleInsuranceDraft> editorAnswer_;
};

TEST_F(VehicleDetailStore, AStandaloneLookUpStoresTheDataAndStampsTheCopy)
{
    VehicleEntry vehicle = storedVehicle();
    // Moves two days past the time the record was made, so the new stamp, 3 June, cannot be
    // mistaken for the old one, 1 June.
    Clock::setFixed(kDetailNow.addDays(2));
    VehicleDetailState state(vehicle, false, std::nullopt, repo_, answering(lookupRecord()));
    state.setPrompts(recordingPrompts());
    EXPECT_EQ(state.dvlaControl(), VehicleDvlaControl::refresh);
    await(state.lookUp());

    EXPECT_TRUE(banners_.isEmpty());
    EXPECT_FALSE(state.isBusy());
    ASSERT_TRUE(state.vehicle().dvlaData);
    EXPECT_EQ(state.vehicle().dvlaData->make, u"FORD"_s);
    EXPECT_EQ(state.vehicle().dvlaData->engineCapacity, 1598);
    EXPECT_EQ(state.vehicle().dvlaFetchedAt, kDetailNow.addDays(2));
    EXPECT_EQ(state.lastUpdatedText(), u"Last updated 3 Jun 2026"_s);
    // The store is read again because the copy in memory alone would not prove a save. The
    // nickname must survive, since a look-up replaces only the registry data.
    const VehicleEntry stored = VehicleEntry::fromFirestore(vehicle.id, read(u"vehicles/"_s + vehicle.id));
    EXPECT_EQ(stored.dvlaData, state.vehicle().dvlaData);
    EXPECT_EQ(stored.customName, u"Runabout"_s);
}

TEST_F(VehicleDetailStore, TheLookUpAsksTheStandInRegistryThroughTheServerFunction)
{
    // The app's own functions, with no registry address set up: the screen
    // says the look-up failed and why.
    VehicleDetailState unconfigured(storedVehicle(), false, std::nullopt, repo_);
    unconfigured.setPrompts(recordingPrompts());
    await(unconfigured.lookUp());
    EXPECT_EQ(banners_,
        QStringList {u"DVLA lookup failed: This service is not set up on this installation (lookupVehicle)."_s});
    // The vehicle keeps the data it had before the failed look-up.
    EXPECT_EQ(unconfigured.vehicle().dvlaData->make, u"VAUXHALL"_s);

    // The second half builds the whole path on local parts: the state calls DvlaService, which
    // calls the registered server function, which sends an HTTP request to the small server below.
    // Only the registry's answers are made up.
    QTemporaryDir settingsDir;
    auto core = std::make_shared<platform::LocalAppCore>(settingsDir.path(), settingsDir.path(), u"1"_s);
    platform::LocalFunctions functions(core, [] { return platform::CallContext {u"u1"_s, u"a@example.com"_s, true}; });
    testing_support::LocalHttpServer registry;
    platform::registerVehicleRegistryFunction(
        functions, core, std::make_shared<platform::QtHttpClient>(), platform::fixedVehicleRegistryKey(u"k-1"_s));
    core->overrideSetting(platform::vehicle_registry::urlSettingKey(), registry.address() + u"/vehicles"_s);
    // The answer depends on the registration found in the request body, so the test also proves
    // that the number travels the whole way. Any other registration gets a 404, which must reach
    // the user as "not found".
    registry.setHandler([](const testing_support::LocalHttpServer::Request& request) {
        if (QJsonDocument::fromJson(request.body).object().value(u"registrationNumber"_s).toString() == u"AB12CDE")
            return testing_support::LocalHttpServer::Reply::json(
                R"({"registrationNumber": "AB12CDE", "make": "FORD", "taxStatus": "SORN", "taxDueDate": "2026-06-04"})");
        return testing_support::LocalHttpServer::Reply::json(R"({"errors": [{"status": "404"}]})", 404);
    });
    VehicleDetailBackend backend;
    // Holds the functions object by reference, so that object has to outlive the states using this
    // backend. The lambda is no coroutine itself; it hands on the task it gets from DvlaService.
    backend.lookup = [&functions](QString registration) {
        return DvlaService::lookup(std::move(registration),
            [&functions](QVariantMap request) { return functions.call(DvlaService::kFunctionName, request); });
    };

    banners_.clear();
    VehicleDetailState known(storedVehicle(), false, std::nullopt, repo_, backend);
    known.setPrompts(recordingPrompts());
    await(known.lookUp());
    EXPECT_TRUE(banners_.isEmpty()) << banners_.join(u"|"_s).toStdString();
    EXPECT_EQ(known.vehicle().dvlaData->make, u"FORD"_s);
    // 4 June is 2.5 days ahead and would be red by its date, so orange shows that the SORN status
    // from the reply was used.
    EXPECT_EQ(known.taxLine().text, u"SORN · 4 Jun 2026"_s);
    EXPECT_EQ(known.taxLine().colour, VehicleStatusColour::orange);

    const QString otherId = await(repo_.addVehicle(std::nullopt, registryData(u"ZZ99ZZZ"_s), u"ZZ99ZZZ"_s));
    VehicleDetailState unknown(
        VehicleEntry::fromFirestore(otherId, read(u"vehicles/"_s + otherId)), false, std::nullopt, repo_, backend);
    unknown.setPrompts(recordingPrompts());
    await(unknown.lookUp());
    EXPECT_EQ(banners_, QStringList {u"Vehicle not found — check the registration"_s});
    EXPECT_EQ(unknown.vehicle().dvlaData->make, u"VAUXHALL"_s);
}

TEST_F(VehicleDetailStore, ANetWorthVehicleGetsItsRecordFromTheFirstLookUpOnly)
{
    {
        // A failed first look-up must not leave a record behind: the collection stays empty, the
        // vehicle has no id, and the insurance button stays hidden for want of a record to save
        // to.
        VehicleDetailState failed(freshNetWorthVehicle(), true, u"car-1"_s, repo_,
            failing(platform::FunctionsError(u"unavailable"_s, u"The registry is not set up."_s)));
        failed.setPrompts(recordingPrompts());
        EXPECT_FALSE(failed.insuranceLines().showsButton);
        await(failed.lookUp());
        EXPECT_EQ(banners_, (QStringList {u"DVLA lookup failed: The registry is not set up."_s}));
        EXPECT_EQ(vehicleCount(), 0u);
        EXPECT_TRUE(failed.vehicle().id.isEmpty());
        EXPECT_FALSE(failed.insuranceLines().showsButton);
    }

    VehicleDetailState state(freshNetWorthVehicle(), true, u"car-1"_s, repo_, answering(lookupRecord()));
    state.setPrompts(recordingPrompts());
    // Nothing was ever fetched for this vehicle, so start() alone sets off the look-up, and the
    // record is created from its result.
    state.start();
    // Waits for both signs, the new id and the end of the busy state, so the checks below do not
    // run in the middle of the save.
    ASSERT_TRUE(waitUntil([&] { return !state.vehicle().id.isEmpty() && !state.isBusy(); }));
    EXPECT_EQ(vehicleCount(), 1u);
    EXPECT_EQ(state.vehicle().linkedNetWorthItemId, u"car-1"_s);
    EXPECT_EQ(state.vehicle().uid, me_);
    EXPECT_EQ(state.vehicle().dvlaData->make, u"FORD"_s);
    const VehicleInsuranceLines insurance = state.insuranceLines();
    EXPECT_TRUE(insurance.showsButton);
    EXPECT_EQ(insurance.buttonText, u"Add"_s);

    // A second look-up updates the same record.
    await(state.lookUp());
    EXPECT_EQ(vehicleCount(), 1u);
}

// Three kinds of error give three wordings. The code "not-found" has a fixed text and its own
// message is dropped; any other FunctionsError shows its message after "DVLA lookup failed"; any
// other exception shows its what() after "Error".
TEST_F(VehicleDetailStore, AFailedLookUpSaysWhyAndChangesNothing)
{
    const VehicleEntry vehicle = storedVehicle();
    const struct {
        const char* name;
        VehicleDetailBackend backend;
        const char* banner;
    } cases[] = {
        {"not found", failing(platform::FunctionsError(u"not-found"_s, u"No such vehicle"_s)),
            "Vehicle not found — check the registration"},
        {"other callable", failing(platform::FunctionsError(u"deadline-exceeded"_s, u"The registry took too long."_s)),
            "DVLA lookup failed: The registry took too long."},
        {"other error", failing(std::runtime_error("socket closed")), "Error: socket closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        banners_.clear();
        VehicleDetailState state(vehicle, false, std::nullopt, repo_, c.backend);
        state.setPrompts(recordingPrompts());
        await(state.lookUp());
        EXPECT_EQ(banners_, QStringList {QString::fromUtf8(c.banner)});
        // Whole entries are compared, here and in the store below, so a changed stamp would be
        // caught as well as changed data.
        EXPECT_EQ(state.vehicle(), vehicle);
        EXPECT_FALSE(state.isBusy());
        EXPECT_EQ(VehicleEntry::fromFirestore(vehicle.id, read(u"vehicles/"_s + vehicle.id)), vehicle);
    }
}

TEST_F(VehicleDetailStore, WhileALookUpRunsTheCardIsBusyAndASecondOneIsIgnored)
{
    // Holds the look-up half-way until the test opens it, so the busy state can be checked without
    // relying on timing.
    testing_support::TestGate gate;
    int calls = 0;
    VehicleDetailBackend backend;
    backend.lookup = [&](QString) -> QCoro::Task<QVariantMap> {
        ++calls;
        co_await qCoro(&gate, &testing_support::TestGate::opened);
        co_return lookupRecord();
    };
    VehicleDetailState state(storedVehicle(), false, std::nullopt, repo_, backend);
    state.setPrompts(recordingPrompts());
    bool done = false;
    // The pointers are parameters, not captures. A coroutine keeps its parameters in its own
    // frame, but captures live in the lambda object, which is destroyed at the end of this
    // statement while the look-up is still waiting. The task runs up to the gate at once, so the
    // state is already busy on the next line.
    auto first = [](VehicleDetailState* s, bool* finished) -> QCoro::Task<> {
        co_await s->lookUp();
        *finished = true;
    }(&state, &done);
    EXPECT_TRUE(state.isBusy());
    EXPECT_EQ(state.dvlaControl(), VehicleDvlaControl::busy);
    EXPECT_FALSE(state.showsDvlaHint());
    // Returns although the gate is still shut, and the count stays at 1: the second request is
    // dropped, neither queued nor run later.
    await(state.lookUp());
    EXPECT_EQ(calls, 1);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(state.isBusy());
    EXPECT_EQ(state.dvlaControl(), VehicleDvlaControl::refresh);
}

TEST_F(VehicleDetailStore, SavingInsuranceStoresTheFiveValuesAndAnUnreadableCostRemovesIt)
{
    VehicleEntry vehicle = storedVehicle();
    // Mind the argument order: company, cost, vehicle id, expiry, policy number, start. The two
    // dates have the same type, so the compiler would not notice them swapped.
    await(repo_.updateInsuranceDetails(u"Old Insurer"_s, 300.0, vehicle.id, midnight(2026, 7, 1), u"OLD-1"_s,
        midnight(2025, 7, 1)));
    vehicle = VehicleEntry::fromFirestore(vehicle.id, read(u"vehicles/"_s + vehicle.id));
    VehicleDetailState state(vehicle, false, std::nullopt, repo_, answering(lookupRecord()));
    state.setPrompts(recordingPrompts());

    // Closed without "Save": nothing changes.
    await(state.editInsurance());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].company, u"Old Insurer"_s);
    EXPECT_EQ(opened_[0].costText, u"300.00"_s);
    EXPECT_EQ(state.vehicle(), vehicle);

    // Starts from the draft as it opened, so the expiry stays as it was while the other four
    // values change, each in a different way: trimmed, blank, unreadable and cleared.
    VehicleInsuranceDraft answer = opened_[0];
    answer.company = u"  New Insurer  "_s;
    answer.policyNumber = u"   "_s;
    answer.costText = u"about 400"_s;
    answer.startDate.reset();
    editorAnswer_ = answer;
    await(state.editInsurance());

    // Values that are gone must be missing from the document itself, so the test counts keys. The
    // unreadable cost does not fall back to the old 300; it is removed.
    const docstore::Map stored = read(u"vehicles/"_s + vehicle.id);
    EXPECT_EQ(stored.count(u"insuranceCost"_s), 0u);
    EXPECT_EQ(stored.count(u"insurancePolicyNumber"_s), 0u);
    EXPECT_EQ(stored.count(u"insuranceStartDate"_s), 0u);
    EXPECT_EQ(stored.at(u"insuranceCompany"_s).toString(), u"New Insurer"_s);
    const VehicleEntry copy = state.vehicle();
    EXPECT_EQ(copy.insuranceCompany, u"New Insurer"_s);
    EXPECT_FALSE(copy.insuranceCost);
    EXPECT_FALSE(copy.insurancePolicyNumber);
    EXPECT_FALSE(copy.insuranceStartDate);
    EXPECT_EQ(copy.insuranceExpiryDate, midnight(2026, 7, 1));
    // The copy on screen and the stored document must agree after a save, or the screen would show
    // something else when opened again.
    EXPECT_EQ(VehicleEntry::fromFirestore(vehicle.id, stored), copy);
}

TEST_F(VehicleDetailStore, UnderAEuropeanFormatAnUnchangedCostIsKeptAndACommaIsTheDecimal)
{
    await(UserRepository().saveNumberFormat(u"european"_s));
    VehicleEntry vehicle = storedVehicle();
    await(repo_.updateInsuranceDetails(u"Insurer"_s, 450.0, vehicle.id, std::nullopt, std::nullopt, std::nullopt));
    vehicle = VehicleEntry::fromFirestore(vehicle.id, read(u"vehicles/"_s + vehicle.id));
    VehicleDetailBackend backend = answering(lookupRecord());
    // answering() sets only the look-up, so the default reader is put in here to fetch the format
    // saved above.
    backend.getNumberFormat = defaultVehicleDetailBackend().getNumberFormat;
    VehicleDetailState state(vehicle, false, std::nullopt, repo_, backend);
    state.setPrompts(recordingPrompts());
    // Until the user's format has been read the state works with "ukUs"; start() begins the read
    // and the value arrives later, hence the wait.
    EXPECT_EQ(state.numberFormat(), u"ukUs"_s);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.numberFormat() == u"european"_s; }));

    // Saved as it opened.
    editorAnswer_ = VehicleInsuranceDraft::of(vehicle, u"european"_s);
    await(state.editInsurance());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].costText, u"450,00"_s);
    EXPECT_EQ(read(u"vehicles/"_s + vehicle.id).at(u"insuranceCost"_s).toDouble(), 450.0);
    EXPECT_EQ(state.vehicle().insuranceCost, 450.0);

    // The dot groups and the comma is the decimal mark here, so this text must be stored as
    // 1234.56.
    editorAnswer_->costText = u"1.234,56"_s;
    await(state.editInsurance());
    EXPECT_EQ(read(u"vehicles/"_s + vehicle.id).at(u"insuranceCost"_s).toDouble(), 1234.56);
    EXPECT_EQ(state.vehicle().insuranceCost, 1234.56);
}

TEST_F(VehicleDetailStore, AFormatArrivingWhileTheEditorIsOpenDoesNotRereadItsCost)
{
    VehicleEntry vehicle = storedVehicle();
    await(repo_.updateInsuranceDetails(std::nullopt, 450.0, vehicle.id, std::nullopt, std::nullopt, std::nullopt));
    vehicle = VehicleEntry::fromFirestore(vehicle.id, read(u"vehicles/"_s + vehicle.id));
    // Two gates fix the order of events: the editor opens under "ukUs", the format then changes to
    // "european", and only after that does the editor close.
    testing_support::TestGate formatRead;
    testing_support::TestGate editorClosed;
    VehicleDetailBackend backend = answering(lookupRecord());
    backend.getNumberFormat = [&formatRead]() -> QCoro::Task<QString> {
        co_await qCoro(&formatRead, &testing_support::TestGate::opened);
        co_return u"european"_s;
    };
    VehicleDetailState state(vehicle, false, std::nullopt, repo_, backend);
    VehicleDetailPrompts prompts = recordingPrompts();
    // Returns the draft untouched, but only once the second gate opens, as when a person leaves
    // the dialog open for a while and then saves.
    prompts.editInsurance = [&](VehicleInsuranceDraft draft) -> QCoro::Task<std::optional<VehicleInsuranceDraft>> {
        opened_.push_back(draft);
        co_await qCoro(&editorClosed, &testing_support::TestGate::opened);
        co_return draft;
    };
    state.setPrompts(prompts);
    state.start();

    bool done = false;
    auto editing = [](VehicleDetailState* s, bool* finished) -> QCoro::Task<> {
        co_await s->editInsurance();
        *finished = true;
    }(&state, &done);
    // No wait is needed: the coroutine above runs straight on until the editor's gate, so the
    // editor has already been opened.
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].costText, u"450.00"_s);
    formatRead.open();
    ASSERT_TRUE(waitUntil([&] { return state.numberFormat() == u"european"_s; }));
    editorClosed.open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The text "450.00" was written under "ukUs" and must be read that way. Under "european" its
    // dot would be a grouping mark and the amount would not come back as 450.
    EXPECT_EQ(read(u"vehicles/"_s + vehicle.id).at(u"insuranceCost"_s).toDouble(), 450.0);
    EXPECT_EQ(state.vehicle().insuranceCost, 450.0);
}

TEST_F(VehicleDetailStore, AnInsuranceSaveRefusedLeavesTheCopyAndSaysNothing)
{
    // The vehicle belongs to the first user; the save below is tried while another one is signed
    // in.
    const VehicleEntry mine = storedVehicle();
    signOut();
    static_cast<void>(signUp(s("other@example.com")));
    VehicleDetailState state(mine, false, std::nullopt, repo_, answering(lookupRecord()));
    state.setPrompts(recordingPrompts());
    VehicleInsuranceDraft draft;
    draft.company = u"Mallory Mutual"_s;
    // The refusal must not come out of the awaited call, and the copy may change only after a
    // successful write, so it still equals the original.
    await(state.saveInsurance(draft));
    EXPECT_EQ(state.vehicle(), mine);
    EXPECT_TRUE(banners_.isEmpty());
    EXPECT_FALSE(read(u"vehicles/"_s + mine.id).count(u"insuranceCompany"_s));
}

TEST_F(VehicleDetailStore, DeletingAsksThenRemovesTheRecordAndCloses)
{
    const VehicleEntry vehicle = storedVehicle();
    VehicleDetailState state(vehicle, false, std::nullopt, repo_, answering(lookupRecord()));
    state.setPrompts(recordingPrompts());

    // The answer is still the default "no", so the question is asked but the record stays and the
    // screen is not closed. The question names the make, because registry data is present.
    await(state.deleteVehicle());
    EXPECT_EQ(asked_, (QStringList {u"Remove VAUXHALL from your vehicles? This cannot be undone."_s}));
    EXPECT_EQ(vehicleCount(), 1u);
    EXPECT_EQ(closed_, 0);

    confirms_ = true;
    await(state.deleteVehicle());
    EXPECT_EQ(vehicleCount(), 0u);
    EXPECT_EQ(closed_, 1);

    // A net-worth vehicle is removed from the net-worth screen, never here.
    const QString linkedId = await(repo_.addVehicle(std::nullopt, registryData(), u"CD34EFG"_s));
    VehicleEntry linked = VehicleEntry::fromFirestore(linkedId, read(u"vehicles/"_s + linkedId));
    // The flag passed here is what makes it a net-worth vehicle. Deleting then does nothing at
    // all: the count of questions stays at 2, so the user is not even asked.
    VehicleDetailState netWorth(linked, true, u"car-1"_s, repo_, answering(lookupRecord()));
    netWorth.setPrompts(recordingPrompts());
    await(netWorth.deleteVehicle());
    EXPECT_EQ(vehicleCount(), 1u);
    EXPECT_EQ(asked_.size(), 2);
}

TEST_F(VehicleDetailStore, TheScreenShowsItsCardsAndSavesTheEditorsFields)
{
    registerVehiclesFeature();
    VehicleEntry vehicle = storedVehicle();
    {
        // Builds the screen as the app does, by name with a parameter map, to check that the
        // vehicle and the flag arrive. The rest of the test uses a screen made directly, so that
        // it can be given its own backend.
        QVariantMap params {{u"vehicle"_s, QVariant::fromValue(vehicle)}, {u"isNetWorthLinked"_s, false}};
        std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kVehicleDetail, params));
        auto* screen = dynamic_cast<VehicleDetailScreen*>(built.get());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->state()->vehicle(), vehicle);
        EXPECT_FALSE(screen->state()->isNetWorthLinked());
    }

    VehicleDetailScreen screen(vehicle, false, std::nullopt, repo_, answering(lookupRecord()));
    screen.resize(1000, 800);
    screen.show();
    const auto labelTexts = [&] {
        QStringList texts;
        for (const QLabel* label : screen.findChildren<QLabel*>()) {
            // Visibility is asked relative to the screen, so a label counts only if neither it nor
            // a parent below the screen is hidden. Labels without an object name are left out.
            if (label->isVisibleTo(&screen) && !label->objectName().isEmpty())
                texts << label->text();
        }
        return texts;
    };
    const QStringList texts = labelTexts();
    for (const char* shown : {"AB12CDE", "VAUXHALL", "Runabout", "Renewal Status", "Valid · 20 Jun 2026",
             "Taxed · 1 Sep 2026", "Not set", "DVLA Data", "Last updated 1 Jun 2026", "First registered"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_FALSE(texts.contains(u"Registered in My Net Worth"_s));
    ASSERT_NE(screen.menuButton(), nullptr);
    ASSERT_NE(screen.refreshButton(), nullptr);
    // The two controls exclude each other: a vehicle with registry data offers a refresh, one
    // without offers the look-up button.
    EXPECT_EQ(screen.lookUpButton(), nullptr);
    ASSERT_NE(screen.insuranceButton(), nullptr);
    EXPECT_EQ(screen.insuranceButton()->text(), u"Add"_s);

    // Stands in for the person at each dialog the app opens. Dialogs other than the insurance
    // editor are dismissed, so an unexpected one cannot block the test.
    setAppDialogResponder([](AppDialog& dialog) {
        if (dialog.objectName() != u"vehicleInsuranceDialog"_s) {
            dialog.dismiss();
            return;
        }
        EXPECT_EQ(dialog.title(), u"Insurance Details"_s);
        dialog.findChild<QLineEdit*>(u"vehicleInsuranceCompany"_s)->setText(u" Acme Insure "_s);
        dialog.findChild<QLineEdit*>(u"vehicleInsurancePolicy"_s)->setText(u"POL-9"_s);
        dialog.findChild<QLineEdit*>(u"vehicleInsuranceCost"_s)->setText(u"412.5"_s);
        dialog.findChild<QPushButton*>(u"saveButton"_s)->click();
    });
    screen.insuranceButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.state()->vehicle().insuranceCompany.has_value(); }));
    // The vehicle can change before the cards have been redrawn, so pending events are run before
    // the labels and the button are read again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(labelTexts().contains(u"Acme Insure · POL-9"_s));
    EXPECT_TRUE(labelTexts().contains(u"£412.50/yr"_s));
    EXPECT_EQ(screen.insuranceButton()->text(), u"Edit"_s);
    const VehicleEntry stored = VehicleEntry::fromFirestore(vehicle.id, read(u"vehicles/"_s + vehicle.id));
    EXPECT_EQ(stored.insuranceCost, 412.5);
    EXPECT_EQ(stored.insurancePolicyNumber, u"POL-9"_s);

    // The dialog's clear button empties a set date before "Save".
    await(repo_.updateInsuranceDetails(std::nullopt, std::nullopt, vehicle.id, midnight(2026, 9, 1), std::nullopt,
        midnight(2025, 9, 1)));
    vehicle = VehicleEntry::fromFirestore(vehicle.id, read(u"vehicles/"_s + vehicle.id));
    // A new screen is needed because the first one still holds its own copy from before the dates
    // were written to the store.
    VehicleDetailScreen dated(vehicle, false, std::nullopt, repo_, answering(lookupRecord()));
    dated.show();
    setAppDialogResponder([](AppDialog& dialog) {
        auto* start = dialog.findChild<QWidget*>(u"vehicleInsuranceStart"_s);
        EXPECT_TRUE(start->findChild<QLabel*>(u"vehicleInsuranceDateValue"_s)->text() == u"1 Sep 2025"_s);
        // The row's button clears the date when one is set, and the label falls back to its
        // prompt. Nothing is stored until "Save" is clicked.
        start->findChild<QToolButton*>(u"vehicleInsuranceDateButton"_s)->click();
        EXPECT_TRUE(start->findChild<QLabel*>(u"vehicleInsuranceDateValue"_s)->text() == u"Tap to select"_s);
        dialog.findChild<QPushButton*>(u"saveButton"_s)->click();
    });
    dated.insuranceButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dated.state()->vehicle().insuranceStartDate.has_value(); }));
    EXPECT_EQ(dated.state()->vehicle().insuranceExpiryDate, midnight(2026, 9, 1));
    EXPECT_FALSE(read(u"vehicles/"_s + vehicle.id).count(u"insuranceStartDate"_s));

    // Picking a start with the expiry cleared fills the expiry a year on;
    // the picker offers ten years either way.
    QDate first;
    QDate last;
    QDate opensAt;
    // This responder is entered twice, one call inside the other: clicking the start row in the
    // insurance dialog opens the date picker, which comes back here under its own object name. The
    // variables outside carry what the picker showed to the checks below.
    setAppDialogResponder([&](AppDialog& dialog) {
        if (dialog.objectName() == u"datePickerDialog"_s) {
            auto* calendar = dialog.findChild<QCalendarWidget*>();
            first = calendar->minimumDate();
            last = calendar->maximumDate();
            opensAt = calendar->selectedDate();
            // A leap day again, so that the expiry filled in on the dialog has to roll over to 1
            // March 2029.
            dialog.finishWith(QDate(2028, 2, 29));
            return;
        }
        auto* expiry = dialog.findChild<QWidget*>(u"vehicleInsuranceExpiry"_s);
        // The expiry must be cleared before the start is picked. It still holds 1 September 2026,
        // and a set expiry would be kept.
        expiry->findChild<QToolButton*>(u"vehicleInsuranceDateButton"_s)->click();
        auto* start = dialog.findChild<QWidget*>(u"vehicleInsuranceStart"_s);
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(expiry->findChild<QLabel*>(u"vehicleInsuranceDateValue"_s)->text(), u"1 Mar 2029"_s);
        dialog.findChild<QPushButton*>(u"saveButton"_s)->click();
    });
    dated.insuranceButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dated.state()->vehicle().insuranceStartDate.has_value(); }));
    EXPECT_EQ(first, QDate(2016, 1, 1));
    EXPECT_EQ(last, QDate(2036, 1, 1));
    // The start was removed by the save before, so the picker falls back to today, which is the
    // fixed clock's 1 June.
    EXPECT_EQ(opensAt, QDate(2026, 6, 1));
    EXPECT_EQ(dated.state()->vehicle().insuranceStartDate, midnight(2028, 2, 29));
    EXPECT_EQ(dated.state()->vehicle().insuranceExpiryDate, midnight(2029, 3, 1));
}

TEST_F(VehicleDetailStore, TheMenuDeletesAfterTheRedConfirmation)
{
    const VehicleEntry vehicle = storedVehicle();
    VehicleDetailScreen screen(vehicle, false, std::nullopt, repo_, answering(lookupRecord()));
    // Showing the screen normally also starts its state; switched off here so that the dialogs are
    // the only thing going on.
    screen.setStartsOnShow(false);
    screen.show();
    ASSERT_NE(screen.deleteAction(), nullptr);
    QStringList seen;
    bool confirm = false;
    // Captures the flag by reference, so the same responder first cancels and later confirms.
    setAppDialogResponder([&](AppDialog& dialog) {
        seen << dialog.title() << dialog.messageLabel()->text();
        dialog.findChild<QPushButton*>(confirm ? u"confirmButton"_s : u"cancelButton"_s)->click();
    });
    screen.deleteAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList {u"Delete vehicle"_s, u"Remove VAUXHALL from your vehicles? This cannot be undone."_s}));
    // Gives the code after the dialog a chance to run. Without it the count could be read before a
    // wrongly started deletion had done anything.
    runEarlierZeroTimers();
    EXPECT_EQ(vehicleCount(), 1u);

    confirm = true;
    screen.deleteAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return vehicleCount() == 0; }));
}

TEST_F(VehicleDetailStore, ANetWorthVehicleShowsItsBadgeAndNoMenu)
{
    VehicleDetailScreen screen(freshNetWorthVehicle(), true, u"car-1"_s, repo_,
        failing(platform::FunctionsError(u"not-found"_s, u"none"_s)));
    // This vehicle was never looked up, so starting would set off a look-up at once. Switched off,
    // the screen stays in the state before the first look-up, which is what this test describes.
    screen.setStartsOnShow(false);
    screen.show();
    EXPECT_EQ(screen.menuButton(), nullptr);
    EXPECT_EQ(screen.deleteAction(), nullptr);
    // There is no stored record yet to save insurance to, so the button is not created at all.
    EXPECT_EQ(screen.insuranceButton(), nullptr);
    ASSERT_NE(screen.lookUpButton(), nullptr);
    EXPECT_EQ(screen.lookUpButton()->text(), u"Look up DVLA data"_s);
    QStringList texts;
    for (const QLabel* label : screen.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&screen))
            texts << label->text();
    }
    EXPECT_TRUE(texts.contains(u"Registered in My Net Worth"_s));
    EXPECT_TRUE(texts.contains(u"Family car"_s));
    EXPECT_TRUE(texts.contains(u"Look up the DVLA database to get MOT, tax status, make, and more."_s));
    // Exactly two, one for the MOT row and one for the tax row; the insurance row does not depend
    // on registry data.
    EXPECT_EQ(texts.count(u"Look up DVLA data to check"_s), 2);
}

} // namespace vehicle_detail_screen_test
