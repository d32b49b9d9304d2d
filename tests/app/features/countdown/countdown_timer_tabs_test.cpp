/*
 * Clicks through the timer and stopwatch tabs and checks both the widgets and the service behind
 * them. The tab gets a pointer to the fixture's service, so a click on a button changes the
 * service, and a direct tick on the service redraws the tab. Time is the fixed clock: a test moves
 * it first and then ticks, since the tick reads the clock.
 */
#include "app/features/countdown/screens/countdown_stopwatch_tab.h"
#include "app/features/countdown/screens/countdown_timer_tab.h"
#include "app/features/countdown/screens/countdown_timer_widgets.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "tests/support/test_support.h"
#include "tests/support/wheel_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace countdown_timer_tabs_test {

using namespace orvello;

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Counts the layout requests of a widget and everything inside it.
class LayoutRequests : public QObject {
public:
    // Watches only the widgets that exist at this moment; a child added later isn't counted, so
    // this is built once the tab is complete.
    explicit LayoutRequests(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        // False lets the event go on to its widget, so counting doesn't disturb the layout.
        return false;
    }
};

// A service of nobody's, silent and unsaved, on a fixed clock.
class CountdownTabsTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kStart); }
    void TearDown() override { Clock::reset(); }

    static void at(qint64 ms) { Clock::setFixed(kStart.addMSecs(ms)); }
    template <typename T>
    static T* child(QWidget* in, const char* name)
    {
        T* found = in->findChild<T*>(QString::fromLatin1(name));
        // EXPECT, since ASSERT can't be used in a function that returns a value. Callers therefore
        // assert the pointers before they use them.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // isVisible needs the ancestors shown too, so the tab itself has to be shown first. Null
    // counts as hidden.
    static bool shown(QWidget* w) { return w && w->isVisible(); }

    // A plain Backend{} instead of Backend::defaults(), so no account is needed. The alert state
    // still changes, though nothing sounds.
    CountdownTimerService service_{CountdownTimerService::Backend{}};
};

TEST_F(CountdownTabsTest, TheTimerTabGoesFromSpinnersToTheRingToTimesUp)
{
    CountdownTimerTab tab(&service_);
    tab.resize(1280, 800);
    tab.show();
    auto* setup = child<QWidget>(&tab, "timerSetup");
    auto* hours = child<CountdownSpinner>(&tab, "timerHours");
    auto* seconds = child<CountdownSpinner>(&tab, "timerSeconds");
    auto* start = child<QPushButton>(&tab, "timerStart");
    auto* playPause = child<QPushButton>(&tab, "timerPlayPause");
    auto* reset = child<QPushButton>(&tab, "timerReset");
    auto* finished = child<QWidget>(&tab, "timerFinished");
    ASSERT_TRUE(setup && hours && seconds && start && playPause && reset && finished);

    EXPECT_TRUE(shown(setup));
    EXPECT_FALSE(shown(tab.ring()));
    EXPECT_FALSE(shown(reset)) << "no controls before a timer is set";
    EXPECT_FALSE(start->isEnabled()) << "0:00:00 cannot start";
    // At the lower bound a step down has no effect.
    hours->downButton()->click();
    EXPECT_EQ(service_.setH(), 0);
    // Eleven, so that a single tick crosses from the primary colour at 11 s to the red at 10 s.
    for (int i = 0; i < 11; ++i)
        seconds->upButton()->click();
    EXPECT_EQ(seconds->value(), 11);
    EXPECT_TRUE(start->isEnabled());

    start->click();
    EXPECT_TRUE(service_.timerRunning());
    EXPECT_FALSE(shown(setup));
    ASSERT_TRUE(shown(tab.ring()));
    EXPECT_EQ(tab.ring()->text(), "00:11");
    EXPECT_DOUBLE_EQ(tab.ring()->fraction(), 1.0);
    EXPECT_EQ(tab.ring()->ringColor(), AppThemes::current().colors.primary) << "11 s left";
    EXPECT_EQ(playPause->toolTip(), "Pause");

    at(1000);
    service_.timerTick();
    EXPECT_EQ(tab.ring()->text(), "00:10");
    EXPECT_DOUBLE_EQ(tab.ring()->fraction(), 10.0 / 11.0);
    EXPECT_EQ(tab.ring()->ringColor(), countdownRed()) << "10 s left";

    playPause->click();
    EXPECT_FALSE(service_.timerRunning());
    EXPECT_EQ(playPause->toolTip(), "Resume");
    EXPECT_TRUE(shown(tab.ring())) << "a paused timer keeps its ring";
    playPause->click();
    EXPECT_TRUE(service_.timerRunning());

    // The clock stood still between pause and resume, so the ten seconds left end at 11'000. This
    // tick is one second past that and finishes the timer.
    at(12'000);
    service_.timerTick();
    ASSERT_TRUE(service_.timerFinished());
    EXPECT_TRUE(shown(finished));
    EXPECT_EQ(child<QLabel>(&tab, "timerTimesUp")->text(), "Time's up!");
    EXPECT_FALSE(shown(tab.ring()));
    EXPECT_FALSE(shown(playPause)) << "a finished timer offers only the reset";
    EXPECT_TRUE(shown(reset));

    reset->click();
    EXPECT_TRUE(shown(setup));
    EXPECT_EQ(seconds->value(), 0);
    EXPECT_TRUE(service_.alerting()) << "the alarm waits for its dismissal";
}

TEST_F(CountdownTabsTest, TheWheelChangesASpinnerOnlyWhileItHasTheFocusAndThePointer)
{
    CountdownTimerTab tab(&service_);
    // Short enough for the page to scroll.
    tab.resize(720, 200);
    tab.show();
    auto* minutes = child<CountdownSpinner>(&tab, "timerMinutes");
    ASSERT_NE(minutes, nullptr);
    QScrollArea* scroll = tab.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Until the layout has given the page something to scroll, the first wheel turn would have
    // nothing to move.
    ASSERT_TRUE(testing_support::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));

    const QPoint middle = minutes->rect().center();
    testing_support::turnWheelAt(minutes, middle, -1);
    EXPECT_EQ(service_.setM(), 0);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the page scrolled instead";

    // Back to the top, so both wheel turns start from the same position.
    scroll->verticalScrollBar()->setValue(0);
    minutes->setFocus();
    // The focus is only there once the window is active, which can take the event loop a moment.
    ASSERT_TRUE(testing_support::waitUntil([&] { return minutes->hasFocus(); }));
    testing_support::turnWheelAt(minutes, middle, 2);
    EXPECT_EQ(service_.setM(), 2);
}

TEST_F(CountdownTabsTest, TheStopwatchTabRunsAndItsTicksRepaintOnlyTheTime)
{
    CountdownStopwatchTab tab(&service_);
    tab.resize(1280, 800);
    tab.show();
    auto* playPause = child<QPushButton>(&tab, "stopwatchPlayPause");
    auto* reset = child<QPushButton>(&tab, "stopwatchReset");
    ASSERT_TRUE(playPause && reset);
    EXPECT_EQ(tab.readout()->text(), "00:00.00");
    EXPECT_EQ(playPause->toolTip(), "Start");

    playPause->click();
    EXPECT_TRUE(service_.swRunning());
    EXPECT_EQ(playPause->toolTip(), "Pause");
    // The click may itself cause a layout; this lets such requests pass before the counting
    // begins.
    testing_support::waitUntil([] { return false; }, 20);

    const QSize size = tab.readout()->size();
    LayoutRequests layouts(&tab);
    // Past the hour the text grows by "HH:"; the readout was made for it.
    for (qint64 ms : {50, 100, 59'990, 3'723'456}) {
        // The last step goes from 59.99 s to over an hour, so the text changes in length and not
        // just in its digits.
        at(ms);
        service_.stopwatchTick();
        // Layout requests are posted, not delivered at once; without this the count could miss
        // them.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(tab.readout()->text(), "01:02:03.45");
    EXPECT_EQ(tab.readout()->size(), size);
    EXPECT_EQ(layouts.count, 0);

    // The clock still stands at the last value of the loop, so the pause banks exactly that.
    playPause->click();
    EXPECT_FALSE(service_.swRunning());
    EXPECT_EQ(service_.swBaseElapsedMs(), 3'723'456);
    EXPECT_EQ(playPause->toolTip(), "Start");
    reset->click();
    EXPECT_EQ(tab.readout()->text(), "00:00.00");
}

} // namespace

} // namespace countdown_timer_tabs_test
