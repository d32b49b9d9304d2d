#include "app/features/vehicles/models/renewal_alert.h"
#include "app/shared/utils/clock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace renewal_alert_test {

using namespace orvello;
using testing_support::s;

namespace {

QDateTime renewalAt(int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

VehicleEntry renewalVehicle(const char* vrn, std::optional<QDateTime> mot, std::optional<QDateTime> tax,
    std::optional<QDateTime> insurance)
{
    VehicleEntry v;
    v.vrn = s(vrn);
    if (mot || tax) {
        DvlaVehicleData d;
        d.registrationNumber = v.vrn;
        d.motExpiryDate = mot;
        d.taxDueDate = tax;
        v.dvlaData = d;
    }
    v.insuranceExpiryDate = insurance;
    return v;
}

class RenewalAlertTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::reset(); }
};

} // namespace

// Today is 1 June; the time of day of "now" does not move today's midnight.
TEST_F(RenewalAlertTest, ADateGivesAnAlertUpToThirtyWholeDaysAheadAndAnyTimeAfter)
{
    struct Case {
        const char* what;
        QDateTime date;
        std::optional<int> days;
    };
    const std::vector<Case> cases = {
        {"30 days ahead", renewalAt(7, 1), 30},
        {"31 days ahead", renewalAt(7, 2), std::nullopt},
        {"late on the 30th day", renewalAt(7, 1, 23, 59), 30},
        {"today", renewalAt(6, 1), 0},
        {"earlier today", renewalAt(6, 1, 8, 0), 0},
        {"less than a day before midnight", renewalAt(5, 31, 0, 1), 0},
        {"a day before midnight", renewalAt(5, 31), -1},
        {"a week ago", renewalAt(5, 25), -7},
        {"years ago", QDateTime(QDate(2019, 6, 1), QTime(0, 0)), -2557},
    };
    for (const QDateTime& now : {renewalAt(6, 1, 0, 0), renewalAt(6, 1, 23, 30)}) {
        Clock::setFixed(now);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + now.toString(Qt::ISODate).toStdString());
            const std::vector<RenewalAlert> alerts
                = buildRenewalAlerts({renewalVehicle("AB12CDE", std::nullopt, c.date, std::nullopt)});
            if (!c.days) {
                EXPECT_TRUE(alerts.empty());
                continue;
            }
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], (RenewalAlert {s("AB12CDE"), RenewalType::tax, *c.days}));
        }
    }
}

TEST_F(RenewalAlertTest, AlertsComeMostOverdueFirstThenSoonestDue)
{
    Clock::setFixed(renewalAt(6, 1, 10, 0));
    const std::vector<VehicleEntry> vehicles = {
        // The MOT in 5 days, the tax too far off to count.
        renewalVehicle("MOT5", renewalAt(6, 6), renewalAt(9, 1), std::nullopt),
        // No registry data: only the insurance, which ran out 3 days ago.
        renewalVehicle("INS3", std::nullopt, std::nullopt, renewalAt(5, 29)),
        // All three due within the month, two on the same day.
        renewalVehicle("ALL", renewalAt(6, 6), renewalAt(6, 2), renewalAt(6, 6)),
    };
    const std::vector<RenewalAlert> expected = {
        {s("INS3"), RenewalType::insurance, -3},
        {s("ALL"), RenewalType::tax, 1},
        {s("MOT5"), RenewalType::mot, 5},
        {s("ALL"), RenewalType::mot, 5},
        {s("ALL"), RenewalType::insurance, 5},
    };
    EXPECT_EQ(buildRenewalAlerts(vehicles), expected);
    EXPECT_TRUE(buildRenewalAlerts({}).empty());
    EXPECT_TRUE(buildRenewalAlerts({renewalVehicle("NONE", std::nullopt, std::nullopt, std::nullopt)}).empty());
}


// Across the spring clock change a day has 23 hours: a date 30 days ahead
// is still 30 days ahead, not 29.
TEST_F(RenewalAlertTest, DaysAreCountedOnTheCalendarAcrossAClockChange)
{
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/London");
    tzset();
    Clock::setFixed(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
    const std::vector<RenewalAlert> alerts = buildRenewalAlerts(
        {renewalVehicle("AB12CDE", std::nullopt, QDateTime(QDate(2026, 4, 19), QTime(0, 0)), std::nullopt)});
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].daysUntil, 30);
}

} // namespace renewal_alert_test
