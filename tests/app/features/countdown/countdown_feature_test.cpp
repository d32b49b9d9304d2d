// The countdown feature as the app registers it: the app-wide timer reaches
// the header of every page only through the shared activity value the
// feature keeps up to date.

#include "app/features/countdown/countdown_feature.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/shared/services/countdown_activity.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_header.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace countdown_feature_test {

using namespace orvello;
using testing_support::waitUntil;

namespace {

const QDateTime kFeatureStart = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// The service is the process's own: whatever an earlier test left on it is
// cleared before and after, and its ticks are called by hand on a fixed
// clock.
class CountdownFeatureTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kFeatureStart);
        registerCountdownFeature();
        // A service made just now hears who is signed in from the event
        // loop, and clears itself then.
        waitUntil([] { return false; }, 20);
        clearService();
    }
    void TearDown() override
    {
        clearService();
        Clock::reset();
        AppFixture::TearDown();
    }

    static CountdownTimerService& timer() { return CountdownTimerService::instance(); }
    static void clearService()
    {
        timer().dismissAlert();
        timer().timerReset();
        timer().swReset();
    }
    // Moves the clock to `ms` after the start.
    static void at(qint64 ms) { Clock::setFixed(kFeatureStart.addMSecs(ms)); }
};

} // namespace

TEST_F(CountdownFeatureTest, EveryHeaderFollowsTheAppTimerUntilItRunsOut)
{
    AppHeaderOptions withSubtitle;
    withSubtitle.subtitle = QStringLiteral("Your lists");
    AppHeader first(withSubtitle);
    AppHeader second(AppHeaderOptions{});
    ASSERT_EQ(first.secondLineLabel()->text(), "Your lists");
    ASSERT_EQ(second.secondLineLabel()->text(), "Manage your tasks");

    timer().updateSetM(5);
    timer().timerStart();
    EXPECT_EQ(first.secondLineLabel()->text(), "⏱  Timer: 05:00");
    EXPECT_EQ(second.secondLineLabel()->text(), "⏱  Timer: 05:00");

    at(1'005);
    timer().timerTick();
    EXPECT_EQ(first.secondLineLabel()->text(), "⏱  Timer: 04:59");
    EXPECT_EQ(second.secondLineLabel()->text(), "⏱  Timer: 04:59");

    timer().timerPause();
    EXPECT_EQ(second.secondLineLabel()->text(), "⏱  Timer: 04:59 (paused)");
    timer().timerStart();
    EXPECT_EQ(second.secondLineLabel()->text(), "⏱  Timer: 04:59");

    // The zero second over: the timer rings, and the headers have their
    // subtitles back.
    at(1'005 + 299'000 + 1'000);
    timer().timerTick();
    ASSERT_TRUE(timer().timerFinished());
    EXPECT_TRUE(CountdownActivity::instance().snapshot().timerFinished);
    EXPECT_FALSE(CountdownActivity::instance().hasActivity());
    EXPECT_EQ(first.secondLineLabel()->text(), "Your lists");
    EXPECT_EQ(second.secondLineLabel()->text(), "Manage your tasks");
}

} // namespace countdown_feature_test
