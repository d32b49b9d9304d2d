/*
 * Drives a BannerQueue attached to a test window and checks which banner is on screen and how many
 * wait. show() puts the first banner up at once and queues the later ones, and a banner ends by
 * its duration, its action, its close button, dismiss() or clear(). Ends triggered by a click or a
 * call are checked without waiting, because the next banner must already be current when that call
 * returns. Only the ends that depend on a duration, and the deletion of a removed banner, are
 * waited for.
 */
#include "app/shared/widgets/banner_queue.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvello;
using namespace std::chrono_literals;
using testing_support::deletedSoon;
using testing_support::waitUntil;

namespace {

class BannerQueueTest : public ::testing::Test, protected testing_support::HostWindowTest {
protected:
    // The base is constructed before queue_ and destroyed after it, so the window outlives the
    // queue attached to it.
    BannerQueueTest()
        : HostWindowTest(QSize(800, 600))
    {
        queue_.attach(&window_);
    }

    BannerQueue queue_;
};

TEST_F(BannerQueueTest, ShowsBannersOneAfterAnotherForTheirDurations)
{
    QStringList shown;
    // Connected before the first show(), because that banner appears during the call and its
    // signal would otherwise be missed.
    QObject::connect(&queue_, &BannerQueue::shown, [&shown](const QString& text) { shown << text; });
    queue_.show(QStringLiteral("Password reset email sent — check your inbox."), 60ms);
    queue_.show(QStringLiteral("Saved"), 60ms);

    ASSERT_NE(queue_.current(), nullptr);
    EXPECT_EQ(queue_.current()->text(), QStringLiteral("Password reset email sent — check your inbox."));
    EXPECT_TRUE(queue_.current()->isVisible());
    // The banner on screen is not counted: two were requested, one is up, so one waits.
    EXPECT_EQ(queue_.waitingCount(), 1);
    // At the bottom of the window, inside it.
    const QRect g = queue_.current()->geometry();
    EXPECT_TRUE(window_.rect().contains(g));
    EXPECT_GT(g.top(), window_.height() / 2);

    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }, 2000));
    EXPECT_EQ(queue_.current()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(queue_.waitingCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return queue_.current() == nullptr; }, 2000));
    // Comparing the whole list also proves the order and that neither banner was announced twice.
    EXPECT_EQ(shown, (QStringList{"Password reset email sent — check your inbox.", "Saved"}));
}

TEST_F(BannerQueueTest, ActionClosesItsBannerThenRuns)
{
    int undone = 0;
    // Set inside the action, because checking after the click could not tell whether the banner
    // closed before or after the callback ran. Either an empty queue or the next banner's text
    // counts as gone.
    bool bannerGoneWhenRun = false;
    queue_.show(QStringLiteral("Item deleted"), 10s,
                BannerAction{QStringLiteral("Undo"), [&] {
                                 ++undone;
                                 bannerGoneWhenRun = queue_.current() == nullptr ||
                                                     queue_.current()->text() != QStringLiteral("Item deleted");
                             }});
    // With ten seconds each, no duration can run out during the test, so only the click can bring
    // this banner up.
    queue_.show(QStringLiteral("Next"), 10s);
    Banner* banner = queue_.current();
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->actionButton(), nullptr);
    EXPECT_EQ(banner->actionButton()->text(), QStringLiteral("Undo"));
    QTest::mouseClick(banner->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(bannerGoneWhenRun);
    ASSERT_NE(queue_.current(), nullptr);
    EXPECT_EQ(queue_.current()->text(), QStringLiteral("Next"));
    EXPECT_EQ(queue_.current()->actionButton(), nullptr);
}

TEST_F(BannerQueueTest, APersistingBannerStaysUntilClosedAndABusyOneTurnsItsSpinner)
{
    BannerRequest offer;
    offer.text = QStringLiteral("Shopping complete! Add £42.50 to Flat 3?");
    offer.duration = 30ms;
    // The empty callback is never run here; the action only gives the banner a button.
    offer.action = BannerAction{QStringLiteral("Add expense"), {}};
    offer.persist = true;
    queue_.show(offer);
    BannerRequest saving;
    saving.text = QStringLiteral("Saving…");
    saving.busy = true;
    queue_.show(saving);

    // A QPointer turns null if the banner is deleted during the wait below, where a raw pointer
    // would dangle.
    QPointer<Banner> banner = queue_.current();
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->closeButton(), nullptr);
    // Four times the 30 ms duration, so a banner that obeyed its duration would have ended and
    // "Saving…" would be current.
    QTest::qWait(120);
    EXPECT_EQ(queue_.current(), banner.data()) << "its duration does not end it";
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);

    ASSERT_NE(queue_.current(), nullptr);
    EXPECT_EQ(queue_.current()->text(), QStringLiteral("Saving…"));
    EXPECT_TRUE(queue_.current()->isBusy());
    // This request does not set persist, and it gets no close button, unlike the offer before it.
    EXPECT_EQ(queue_.current()->closeButton(), nullptr);
    auto* spinner = queue_.current()->findChild<QWidget*>(QStringLiteral("bannerSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
}

TEST_F(BannerQueueTest, DismissEndsOnlyTheBannerWithItsText)
{
    queue_.show(QStringLiteral("List moved to household"), 10s);
    queue_.show(QStringLiteral("Saving…"), 10s);
    queue_.show(QStringLiteral("Next"), 10s);
    // Still waiting: dropped, and the banner on screen stays.
    queue_.dismiss(QStringLiteral("Saving…"));
    ASSERT_NE(queue_.current(), nullptr);
    EXPECT_EQ(queue_.current()->text(), QStringLiteral("List moved to household"));
    // Two were waiting behind the first; dropping "Saving…" leaves just "Next".
    EXPECT_EQ(queue_.waitingCount(), 1);
    // A text that matches neither the current nor a waiting banner changes nothing.
    queue_.dismiss(QStringLiteral("Not shown at all"));
    EXPECT_EQ(queue_.current()->text(), QStringLiteral("List moved to household"));
    // On screen: closed, and the next follows.
    queue_.dismiss(QStringLiteral("List moved to household"));
    ASSERT_NE(queue_.current(), nullptr);
    EXPECT_EQ(queue_.current()->text(), QStringLiteral("Next"));
}

TEST_F(BannerQueueTest, ClearDropsTheWaitingBanners)
{
    queue_.show(QStringLiteral("one"), 10s);
    queue_.show(QStringLiteral("two"), 10s);
    queue_.show(QStringLiteral("three"), 10s);
    // Taken before clear(), since current() is null afterwards and the old banner's deletion could
    // no longer be followed.
    QPointer<Banner> first = queue_.current();
    queue_.clear();
    EXPECT_EQ(queue_.current(), nullptr);
    EXPECT_EQ(queue_.waitingCount(), 0);
    EXPECT_TRUE(deletedSoon(first));
}

TEST_F(BannerQueueTest, FollowsTheWindowWhenItIsResized)
{
    queue_.show(QStringLiteral("A fairly long message that should wrap on a narrow window, one line or more"), 10s);
    window_.resize(360, 500);
    // Lets pending resize and layout events run before the geometry is read.
    QCoreApplication::processEvents();
    const QRect g = queue_.current()->geometry();
    EXPECT_EQ(g.left(), 16);
    // QRect::right() is inclusive, hence the extra 1: a 16 pixel margin in a 360 pixel window puts
    // the edge at 343, which with left at 16 makes the banner 328 wide. The bottom edge works the
    // same way: 500 - 16 - 1 = 483.
    EXPECT_EQ(g.right(), 360 - 16 - 1);
    EXPECT_EQ(g.bottom(), 500 - 16 - 1);
}

TEST(BannerQueueWithoutWindow, DropsBannersItCannotShow)
{
    BannerQueue queue;
    queue.attach(nullptr);
    queue.show(QStringLiteral("nowhere"));
    EXPECT_EQ(queue.current(), nullptr);
    // The banner is not kept for a later attach(); without a window it never enters the queue.
    EXPECT_EQ(queue.waitingCount(), 0);
}

} // namespace
