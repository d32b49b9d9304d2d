/*
 * Exercises page navigation over a real QStackedWidget: pages are pushed above a home page, and
 * the coroutine that pushed one gets an optional value when that page goes. Each test starts the
 * push without blocking, changes the stack, then lets the event loop run until the outcome is
 * marked done. A value means the page was closed with a result. An empty outcome stands for every
 * other end tried here: a pop without a value, a deleted page, a lost stack or an unknown route.
 */
#include "app/shared/utils/navigator.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace navigator_test {

using namespace orvello;
using testing_support::await;
using testing_support::deletedSoon;
using testing_support::waitUntil;

namespace {

// Lets a push run in the background, so the test can go on to close the page that the push is
// waiting for. The task is move-only and is handed over; the caller reads done and value from the
// Outcome later.
std::shared_ptr<testing_support::Outcome<QVariant>> start(QCoro::Task<std::optional<QVariant>> task)
{
    return testing_support::startAwaiting<QVariant>(std::move(task));
}

// The stack owns home_ and the pushed pages as their parent widget, so only stack_ is deleted by
// hand. A test that destroys either one itself must reset the pointer here.
class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest()
    {
        stack_ = new QStackedWidget;
        home_ = new QLabel(QStringLiteral("home"));
        stack_->addWidget(home_);
        // home_ is already in the stack at this point, which makes it the root that pops never
        // remove.
        navigator_.attach(stack_);
    }
    // The body runs before the members are destroyed, so navigator_ is still alive while its stack
    // goes away.
    ~NavigatorTest() override { delete stack_; }

    Navigator navigator_;
    QStackedWidget* stack_ = nullptr;
    QLabel* home_ = nullptr;
};

TEST_F(NavigatorTest, PushShowsThePageAndPopHandsItsResultToThePusher)
{
    auto* page = new QLabel(QStringLiteral("details"));
    // Turns null when the label is destroyed, whereas the plain page pointer would dangle after
    // the pop.
    QPointer<QLabel> guard(page);
    auto result = start(navigator_.push(page));
    EXPECT_EQ(navigator_.top(), page);
    EXPECT_EQ(stack_->currentWidget(), page);
    EXPECT_TRUE(navigator_.canPop());

    EXPECT_TRUE(navigator_.pop(QVariant(42)));
    EXPECT_EQ(stack_->currentWidget(), home_);
    // The stack has switched by the time pop returns, but the waiting coroutine may need the event
    // loop to get its value.
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    ASSERT_TRUE(result->value.has_value());
    EXPECT_EQ(result->value->toInt(), 42);
    EXPECT_TRUE(deletedSoon(guard)) << "a popped page is deleted";
}

TEST_F(NavigatorTest, RootCannotBePopped)
{
    EXPECT_FALSE(navigator_.canPop());
    EXPECT_FALSE(navigator_.pop(QVariant(1)));
    EXPECT_EQ(navigator_.top(), home_);
}

TEST_F(NavigatorTest, PagesPopInReverseOrderAndPopUntilRootClosesAllWithNothing)
{
    auto first = start(navigator_.push(new QLabel(QStringLiteral("one"))));
    auto* second = new QLabel(QStringLiteral("two"));
    auto secondResult = start(navigator_.push(second));
    auto third = start(navigator_.push(new QLabel(QStringLiteral("three"))));
    EXPECT_EQ(navigator_.pushedCount(), 3);

    navigator_.pop();
    // Only page three has gone; popUntilRoot below has to close the remaining two.
    EXPECT_EQ(navigator_.top(), second);
    navigator_.popUntilRoot();
    EXPECT_EQ(navigator_.top(), home_);
    EXPECT_EQ(stack_->currentWidget(), home_);
    ASSERT_TRUE(waitUntil([&] { return first->done && secondResult->done && third->done; }));
    EXPECT_FALSE(first->value.has_value());
    EXPECT_FALSE(secondResult->value.has_value());
    EXPECT_FALSE(third->value.has_value());
}

TEST_F(NavigatorTest, APageClosesItselfFromAnyChildWidget)
{
    auto* page = new QWidget;
    auto* button = new QLabel(QStringLiteral("inside"), page);
    auto* above = new QLabel(QStringLiteral("above"));
    auto pageResult = start(navigator_.push(page));
    // This outcome is not needed: the page stays open until the fixture deletes the stack.
    start(navigator_.push(above));

    // The button is a child of the page, so the page is found through the widget's ancestors and
    // need not be on top to be closed.
    EXPECT_EQ(navigator_.pageOf(button), page);
    EXPECT_TRUE(navigator_.close(button, QVariant(QStringLiteral("saved"))));
    EXPECT_EQ(navigator_.top(), above) << "pages above the closed one stay";
    ASSERT_TRUE(waitUntil([&] { return pageResult->done; }));
    EXPECT_EQ(pageResult->value->toString(), QStringLiteral("saved"));
    EXPECT_FALSE(navigator_.close(home_)) << "the root is not a pushed page";
}

TEST_F(NavigatorTest, DeletedPageResolvesEmptyAndLeavesTheStack)
{
    auto* page = new QLabel(QStringLiteral("doomed"));
    auto result = start(navigator_.push(page));
    // Set up after the push, so it counts only the signals that the deletion causes.
    QSignalSpy topChanged(&navigator_, &Navigator::topChanged);
    // Deleted behind the navigator's back, without pop or close, so the navigator has to notice
    // the loss itself.
    delete page;
    EXPECT_EQ(navigator_.top(), home_);
    EXPECT_EQ(navigator_.pushedCount(), 0);
    EXPECT_GE(topChanged.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    EXPECT_FALSE(result->value.has_value());
    EXPECT_FALSE(navigator_.pop()) << "nothing left to pop";
}

TEST_F(NavigatorTest, PushNamedUsesTheRouteBuilder)
{
    QStringList asked;
    // asked is captured by reference and dies before navigator_, so the builder must not be called
    // once the test body has ended.
    navigator_.setRouteBuilder([&asked](const QString& route) -> QWidget* {
        asked << route;
        return route == QStringLiteral("/profile") ? new QLabel(QStringLiteral("profile")) : nullptr;
    });
    auto opened = start(navigator_.pushNamed(QStringLiteral("/profile")));
    ASSERT_EQ(navigator_.pushedCount(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(navigator_.top())->text(), QStringLiteral("profile"));

    // An unknown route pushes nothing and answers at once.
    auto unknown = start(navigator_.pushNamed(QStringLiteral("/nowhere")));
    // Checked without waitUntil, because with no page to wait for the task must finish inside the
    // call.
    EXPECT_TRUE(unknown->done);
    EXPECT_FALSE(unknown->value.has_value());
    EXPECT_EQ(navigator_.pushedCount(), 1);
    EXPECT_EQ(asked, (QStringList{"/profile", "/nowhere"}));
    navigator_.pop(QVariant(true));
    ASSERT_TRUE(waitUntil([&] { return opened->done; }));
    EXPECT_TRUE(opened->value->toBool());
}

TEST_F(NavigatorTest, SetRootReplacesTheHomePageUnderPushedPages)
{
    auto* page = new QLabel(QStringLiteral("pushed"));
    start(navigator_.push(page));
    // Taken before setRoot, which gives up the old home page while another page still covers it.
    QPointer<QLabel> oldHome(home_);
    auto* landing = new QLabel(QStringLiteral("landing"));
    navigator_.setRoot(landing);
    EXPECT_EQ(navigator_.root(), landing);
    EXPECT_EQ(navigator_.top(), page);
    navigator_.pop();
    EXPECT_EQ(stack_->currentWidget(), landing);
    EXPECT_TRUE(deletedSoon(oldHome));
    // The old home page has been deleted, so the fixture must not keep its address.
    home_ = nullptr;
}

TEST_F(NavigatorTest, PagesOfAGoneStackResolveEmpty)
{
    auto result = start(navigator_.push(new QLabel(QStringLiteral("page"))));
    delete stack_;
    // The fixture's destructor deletes stack_ again; on null that does nothing, on the old address
    // it would be a double delete.
    stack_ = nullptr;
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    EXPECT_FALSE(result->value.has_value());
    EXPECT_EQ(navigator_.top(), nullptr);
    // Without a stack a push has nowhere to go and answers empty.
    auto orphan = start(navigator_.push(new QLabel(QStringLiteral("orphan"))));
    EXPECT_TRUE(orphan->done);
}

TEST_F(NavigatorTest, AwaitingAPushWorksWithTheTestAwait)
{
    auto* page = new QLabel(QStringLiteral("awaited"));
    // The timer can fire only when await turns the event loop, and by then push has put the page
    // on the stack. It has to be set first, as await does not return before the pop.
    QTimer::singleShot(0, &navigator_, [this] { navigator_.pop(QVariant(QStringLiteral("done"))); });
    const std::optional<QVariant> value = await(navigator_.push(page));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), QStringLiteral("done"));
}

} // namespace

} // namespace navigator_test
