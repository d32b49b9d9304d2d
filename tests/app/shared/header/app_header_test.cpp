/*
 * Drives real header widgets inside a stack attached to the Navigator, with the fixture's accounts
 * and document store behind them. The fixture hands AppHeader a fake connectivity and its own
 * countdown, pushPage puts a header on a new page, and the tests then click, press keys or change
 * stored data and look at the widgets. Effects that show at once are checked directly; those that
 * pass through the store or a coroutine are awaited with waitUntil. GatedLeave and GatedRefresh
 * hold a screen's coroutine open so that the state in between can be checked.
 */
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/placeholder_page.h"
#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace app_header_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using Types = QList<platform::ConnectionType>;

// The desktop's connectivity, answering at once and changing when told.
class FakeConnectivity : public platform::Connectivity {
public:
    QCoro::Task<Types> checkConnectivity() override { co_return current_; }
    Types currentConnectionTypes() const override { return current_; }
    // Stores the new types before emitting, so a listener that reads currentConnectionTypes from
    // its slot sees the new state.
    void change(const Types& types)
    {
        current_ = types;
        emit connectionTypesChanged(types);
    }

private:
    Types current_{platform::ConnectionType::Wifi};
};

class AppHeaderTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Has to come before the first header is made, so that the headers of the test read these
        // sources.
        AppHeader::useSourcesForTesting(&network_, &countdown_);
        stack_.resize(900, 700);
        stack_.addWidget(new QLabel(QStringLiteral("home")));
        Navigator::instance().attach(&stack_);
        stack_.show();
    }

    // The responder is cleared first because a test may have installed one that captures its own
    // locals, which are gone by now. Detaching the Navigator drops the pages, and the wait lets
    // the pushed tasks finish while the fixture and the sources still exist.
    void TearDown() override
    {
        setAppDialogResponder({});
        Navigator::instance().attach(nullptr);
        // The pushers of the dropped pages resume from the event loop.
        EXPECT_TRUE(waitUntil([this] {
            return std::all_of(pushed_.begin(), pushed_.end(), [](const auto& p) { return p->done; });
        }));
        AppHeader::useSourcesForTesting(nullptr, nullptr);
        AppFixture::TearDown();
    }

    // A pushed page with the header at its top, as a feature screen has it.
    AppHeader* pushPage(AppHeaderOptions options = {})
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = new AppHeader(std::move(options), page);
        column->addWidget(header);
        column->addStretch(1);
        // The push task ends only when the page is gone, so it is not awaited here. Its outcome is
        // kept in pushed_, where TearDown checks that it finished.
        pushed_.push_back(testing_support::startAwaiting<QVariant>(Navigator::instance().push(page)));
        return header;
    }

    // Lets queued deliveries of the store's listeners run.
    static void settle() { waitUntil([] { return false; }, 50); }

    // Gives an empty string when the page on top is not a PlaceholderPage, as with the plain
    // widgets of pushPage, so a comparison with a screen name fails instead of crashing.
    QString topScreen() const
    {
        auto* page = qobject_cast<PlaceholderPage*>(Navigator::instance().top());
        return page ? page->screenName() : QString();
    }

    // The order of these members matters. network_ is built from connectivity_, so it comes after
    // it, and stack_ comes after the sources so that it is destroyed before them, together with
    // any header still in it.
    std::shared_ptr<FakeConnectivity> connectivity_ = std::make_shared<FakeConnectivity>();
    NetworkStatusService network_{connectivity_};
    CountdownActivity countdown_;
    QStackedWidget stack_;
    std::vector<std::shared_ptr<testing_support::Outcome<QVariant>>> pushed_;
};

// Separators are left out, so the entries on either side of one become neighbours in the list.
QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Compares the whole text and gives the first match, or null when the menu has no such entry;
// tests also use the null to show that an entry is absent.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST_F(AppHeaderTest, TitleLineShowsTheOfflineBadgeWhileTheDeviceIsOffline)
{
    AppHeaderOptions options;
    options.title = QStringLiteral("My Groups");
    AppHeader* header = pushPage(options);
    EXPECT_EQ(header->titleLabel()->text(), "My Groups");
    EXPECT_EQ(header->secondLineLabel()->text(), "Orvello");
    EXPECT_FALSE(header->offlineBadge()->isVisible());

    // The fake emits within this call and the badge follows directly, so nothing is awaited before
    // the check.
    connectivity_->change({platform::ConnectionType::None});
    EXPECT_TRUE(header->offlineBadge()->isVisible());
    EXPECT_EQ(header->offlineBadge()->text(), "Offline");
    connectivity_->change({platform::ConnectionType::Ethernet});
    EXPECT_FALSE(header->offlineBadge()->isVisible());
}

TEST_F(AppHeaderTest, TheOfflineBadgeShowsWhileTheServerIsLostAndCountsTheChangesWaitingForIt)
{
    // The fake connection stays on Wifi throughout, so the badge here comes from the server's
    // state alone. Waiting changes show only in the tool tip, which is empty when there are none,
    // even while the server is lost.
    docstore::ServerSync sync;
    network_.followServer(&sync);
    AppHeader* header = pushPage();
    const struct {
        bool reachable;
        int waiting;
        bool badge;
        QString toolTip;
    } cases[] = {
        {false, 0, true, QString()},
        {false, 1, true, QStringLiteral("1 change waiting to be sent")},
        {false, 3, true, QStringLiteral("3 changes waiting to be sent")},
        // Back, and the queue sent: the badge goes.
        {true, 0, false, QString()},
    };
    for (const auto& c : cases) {
        sync.setReachable(c.reachable);
        sync.setWaitingWrites(c.waiting);
        EXPECT_EQ(header->offlineBadge()->isVisible(), c.badge) << c.waiting;
        EXPECT_EQ(header->offlineBadge()->text(), "Offline");
        EXPECT_EQ(header->offlineBadge()->toolTip(), c.toolTip);
    }
    // sync is a local while network_ belongs to the fixture and outlives it, so the link is cut
    // before sync is destroyed.
    network_.followServer(nullptr);
}

TEST_F(AppHeaderTest, CountdownActivityReplacesTheSubtitleOfEveryHeaderAndOpensTheCountdown)
{
    AppHeaderOptions options;
    options.subtitle = QStringLiteral("Your lists");
    // This page is covered by the second one when the activity arrives, yet both texts must
    // change: a header keeps following the countdown while it is hidden.
    AppHeader* first = pushPage(options);
    AppHeader* second = pushPage();

    CountdownActivitySnapshot running;
    running.timerTotalSeconds = 300;
    running.timerRemainingSeconds = 299;
    running.timerRunning = true;
    countdown_.publish(running);
    EXPECT_EQ(first->secondLineLabel()->text(), "⏱  Timer: 04:59");
    EXPECT_EQ(second->secondLineLabel()->text(), "⏱  Timer: 04:59");

    // The line is a link only while it shows an activity. After the empty snapshot below, the same
    // click must leave the page count as it is.
    QTest::mouseClick(second->secondLineLabel(), Qt::LeftButton);
    EXPECT_EQ(topScreen(), screens::kCountdown);
    Navigator::instance().pop();

    countdown_.publish({});
    EXPECT_EQ(first->secondLineLabel()->text(), "Your lists");
    EXPECT_EQ(second->secondLineLabel()->text(), "Manage your tasks");
    const int pages = Navigator::instance().pushedCount();
    QTest::mouseClick(second->secondLineLabel(), Qt::LeftButton);
    EXPECT_EQ(Navigator::instance().pushedCount(), pages) << "the subtitle opens nothing";
}

TEST_F(AppHeaderTest, BackArrowOnlyOnAPushedPageAndItClosesThatPage)
{
    AppHeaderOptions options;
    auto* root = new AppHeader(options);
    // A root page is not counted as pushed and has nothing to go back to, so its arrow is hidden
    // although showBack keeps its default.
    Navigator::instance().setRoot(root);
    EXPECT_FALSE(root->backButton()->isVisible());
    EXPECT_EQ(root->findChild<QWidget*>("headerMainRow")->layout()->contentsMargins().left(), 8);

    AppHeader* pushed = pushPage();
    EXPECT_TRUE(pushed->backButton()->isVisible());

    options.showBack = false;
    AppHeader* noBack = pushPage(options);
    EXPECT_FALSE(noBack->backButton()->isVisible());
    // Closes the page without an arrow, so that the earlier page is on top again and its own arrow
    // has something to close.
    Navigator::instance().pop();

    ASSERT_EQ(Navigator::instance().pushedCount(), 1);
    QTest::mouseClick(pushed->backButton(), Qt::LeftButton);
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
}

// A screen's answer to "may I leave?", held open until the test gives it.
struct GatedLeave {
    int asked = 0;
    // Filled anew for each question, so one object can serve several. answer may be called only
    // after the callable has run, as there is no gate before that.
    std::optional<PendingResult<bool>> gate;

    // The gate is taken by value, so the coroutine keeps its own handle when the member is
    // refilled. A wait that ends without a value counts as false, which means stay.
    static QCoro::Task<bool> waitFor(PendingResult<bool> gate) { co_return (co_await gate.wait()).value_or(false); }
    // The returned function captures this, so the object has to live as long as a header may call
    // it. It is no coroutine itself: the count rises as soon as it is called, and tests can read
    // asked without waiting.
    std::function<QCoro::Task<bool>()> callable()
    {
        return [this] {
            ++asked;
            gate.emplace();
            return waitFor(*gate);
        };
    }
    void answer(bool leave) { gate->resolve(leave); }
};

TEST_F(AppHeaderTest, TheBackArrowAndEscapeAskTheScreenBeforeLeavingIt)
{
    // All four ways have to behave alike: ask once, stay on false, leave on true. The mouse press
    // lands at y 300, well below the 77 pixels of a plain header.
    const std::vector<std::pair<const char*, std::function<void(AppHeader*)>>> ways = {
        {"back arrow", [](AppHeader* h) { QTest::mouseClick(h->backButton(), Qt::LeftButton); }},
        {"Escape", [](AppHeader* h) { QTest::keyClick(h, Qt::Key_Escape); }},
        {"Alt+Left", [](AppHeader* h) { QTest::keyClick(h, Qt::Key_Left, Qt::AltModifier); }},
        // Pressed over the screen's body, not the header.
        {"mouse back button",
            [](AppHeader* h) { QTest::mousePress(h->parentWidget(), Qt::BackButton, {}, QPoint(20, 300)); }},
    };
    // Key presses depend on the focus and the active window, so the test stops here if the window
    // does not become active.
    stack_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack_));
    for (const auto& [way, goBack] : ways) {
        SCOPED_TRACE(way);
        // Made afresh for each way, so its count starts at zero. The wait at the end of the pass
        // lets the page close before this object goes out of scope.
        GatedLeave leave;
        AppHeaderOptions options;
        options.beforeBack = leave.callable();
        AppHeader* header = pushPage(options);
        ASSERT_EQ(Navigator::instance().pushedCount(), 1);

        goBack(header);
        EXPECT_EQ(leave.asked, 1);
        EXPECT_TRUE(header->isAskingBeforeBack());
        EXPECT_EQ(Navigator::instance().pushedCount(), 1) << "nothing closes while the screen is asked";
        goBack(header);
        EXPECT_EQ(leave.asked, 1) << "one question at a time";

        leave.answer(false);
        // Resolving the gate lets the waiting coroutine go on, and the header can ask again only
        // once that has ended, so the next attempt must wait for it.
        ASSERT_TRUE(waitUntil([&] { return !header->isAskingBeforeBack(); }));
        EXPECT_EQ(Navigator::instance().pushedCount(), 1) << "the screen said stay";

        goBack(header);
        ASSERT_EQ(leave.asked, 2) << "asked again on the next back";
        leave.answer(true);
        EXPECT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 0; }));
    }
}

TEST_F(AppHeaderTest, WithoutAHookTheArrowLeavesAtOnceAndEscapeStaysWithTheScreen)
{
    stack_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack_));
    AppHeader* header = pushPage();
    QTest::keyClick(header, Qt::Key_Escape);
    // Gives a late close time to happen; without it the check below could pass just before the
    // page went.
    settle();
    EXPECT_EQ(Navigator::instance().pushedCount(), 1) << "a screen that guards nothing keeps its own Escape";
    QTest::mouseClick(header->backButton(), Qt::LeftButton);
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
}

TEST_F(AppHeaderTest, OnlyTheHeaderOnTopAnswersEscape)
{
    stack_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack_));
    GatedLeave under;
    AppHeaderOptions options;
    options.beforeBack = under.callable();
    pushPage(options);
    GatedLeave top;
    // Reusing options is fine because pushPage takes a copy: the page already pushed keeps the
    // hook of under.
    options.beforeBack = top.callable();
    AppHeader* header = pushPage(options);
    QTest::keyClick(header, Qt::Key_Escape);
    EXPECT_EQ(top.asked, 1);
    EXPECT_EQ(under.asked, 0) << "the covered screen's header is hidden";
    top.answer(true);
    EXPECT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 1; }));
}

TEST_F(AppHeaderTest, ASheetOverAGuardedScreenTakesItsOwnEscape)
{
    stack_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack_));
    GatedLeave leave;
    AppHeaderOptions options;
    options.beforeBack = leave.callable();
    AppHeader* header = pushPage(options);
    auto* field = new QLineEdit(header->parentWidget());
    header->parentWidget()->layout()->addWidget(field);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    BottomSheet* sheet = BottomSheet::open(new QLabel(QStringLiteral("sheet")));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() != nullptr; }));
    // The sheet may be deleted when it closes, so it is watched through a QPointer, which turns
    // null instead of dangling. A sheet that is only hidden also counts as closed.
    QPointer<BottomSheet> open(sheet);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return open.isNull() || !open->isVisible(); })) << "Escape closed the sheet";
    EXPECT_EQ(leave.asked, 0) << "and did not ask to leave the screen under it";

    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(leave.asked, 1) << "back on the screen, Escape asks again";
    leave.answer(true);
    EXPECT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 0; }));
}

TEST_F(AppHeaderTest, HeightIs77PlusTheStripPlusTheTabBar)
{
    EXPECT_EQ(pushPage()->height(), 77);

    AppHeaderOptions starred;
    starred.favourite = favourites::budget();
    // The strip adds 40, so 77 + 40 = 117, whether a star or an action calls for it.
    EXPECT_EQ(pushPage(starred)->height(), 117);

    AppHeaderOptions withActions;
    // The button has no parent here. That it is visible after the push shows that the header has
    // put it into its own widget tree.
    withActions.actions = {new QToolButton};
    AppHeader* actions = pushPage(withActions);
    EXPECT_EQ(actions->height(), 117);
    EXPECT_TRUE(withActions.actions.front()->isVisible()) << "the screen's action sits in the strip";

    AppHeaderOptions tabbed;
    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("One"));
    tabs->addTab(QStringLiteral("Two"));
    tabbed.bottom = tabs;
    AppHeader* withTabs = pushPage(tabbed);
    // The tab bar's height depends on the style, so the expected value is taken from its size hint
    // and not written as a number.
    EXPECT_EQ(withTabs->height(), 77 + tabs->sizeHint().height());
    EXPECT_EQ(withTabs->sizeHint().height(), withTabs->height());
}

// A screen's refresh that ends when the test says so, counting its runs.
struct GatedRefresh {
    int runs = 0;
    // Copied into the coroutine when a refresh starts, so a change made while one is running
    // affects only the next run.
    bool fails = false;
    std::optional<PendingResult<bool>> gate;

    // Throws only after the gate has opened, so a failing refresh passes through the running state
    // first, just like a good one.
    static QCoro::Task<> waitFor(PendingResult<bool> gate, bool fails)
    {
        static_cast<void>(co_await gate.wait());
        if (fails)
            throw std::runtime_error("store unreachable");
    }
    // Counts the run and refills the gate before the coroutine starts, so finish ends the latest
    // run. As in GatedLeave, the function holds a pointer to this object.
    std::function<QCoro::Task<>()> callable()
    {
        return [this] {
            ++runs;
            gate.emplace();
            return waitFor(*gate, fails);
        };
    }
    // Does nothing when no refresh has been started, since there is no gate yet.
    void finish()
    {
        if (gate)
            gate->resolve(true);
    }
};

TEST_F(AppHeaderTest, F5AndTheRefreshButtonRunTheShownScreensRefreshOnceAtATime)
{
    EXPECT_EQ(pushPage()->refreshButton(), nullptr) << "a screen that gave no refresh has no button";

    GatedRefresh first;
    AppHeaderOptions options;
    options.refresh = first.callable();
    AppHeader* header = pushPage(options);
    stack_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack_));
    ASSERT_NE(header->refreshButton(), nullptr);
    EXPECT_EQ(header->refreshButton()->toolTip(), QStringLiteral("Refresh"));
    EXPECT_TRUE(header->refreshButton()->isVisible());
    EXPECT_EQ(header->height(), 117) << "the button sits in the action strip";

    // The refresh starts within the click, so the run count, the hidden button and the spinner can
    // be checked straight away.
    header->refreshButton()->click();
    EXPECT_EQ(first.runs, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_FALSE(header->refreshButton()->isVisible());
    auto* spinner = header->findChild<QWidget*>(QStringLiteral("headerRefreshSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible()) << "the strip shows the refresh is running";
    // Asked again while it runs: no second refresh.
    QTest::keyClick(header, Qt::Key_F5);
    header->refresh();
    EXPECT_EQ(first.runs, 1);

    first.finish();
    ASSERT_TRUE(waitUntil([&] { return !header->isRefreshing(); }));
    EXPECT_TRUE(header->refreshButton()->isVisible());
    EXPECT_FALSE(spinner->isVisible());

    // The key is sent to the page and not to the header, since F5 has to work from the rest of the
    // screen too.
    QTest::keyClick(stack_.currentWidget(), Qt::Key_F5);
    EXPECT_EQ(first.runs, 2) << "F5 refreshes the screen on top";
    first.finish();
    ASSERT_TRUE(waitUntil([&] { return !header->isRefreshing(); }));

    // Another screen on top takes F5; the one under it is not refreshed.
    GatedRefresh second;
    AppHeaderOptions other;
    other.refresh = second.callable();
    AppHeader* top = pushPage(other);
    // F5 belongs to the header that is shown, so the test waits until the covered one is really
    // hidden before sending the key.
    ASSERT_TRUE(waitUntil([&] { return top->isVisible() && !header->isVisible(); }));
    QTest::keyClick(stack_.currentWidget(), Qt::Key_F5);
    EXPECT_EQ(second.runs, 1);
    EXPECT_EQ(first.runs, 2);
    second.finish();
    ASSERT_TRUE(waitUntil([&] { return !top->isRefreshing(); }));

    // A screen without a refresh on top: F5 does nothing at all.
    AppHeader* plain = pushPage();
    ASSERT_TRUE(waitUntil([&] { return plain->isVisible(); }));
    // Both earlier refreshes have finished by now, so unchanged counts mean that F5 was not passed
    // down, and not that a running refresh held it back.
    QTest::keyClick(stack_.currentWidget(), Qt::Key_F5);
    EXPECT_EQ(first.runs, 2);
    EXPECT_EQ(second.runs, 1);
}

TEST_F(AppHeaderTest, AFailedRefreshLeavesTheButtonReadyForTheNextOne)
{
    GatedRefresh refresh;
    refresh.fails = true;
    AppHeaderOptions options;
    options.refresh = refresh.callable();
    AppHeader* header = pushPage(options);
    header->refresh();
    refresh.finish();
    // The exception has to end the running state as well; otherwise the button would stay hidden
    // and the next refresh could not start.
    ASSERT_TRUE(waitUntil([&] { return !header->isRefreshing(); }));
    EXPECT_TRUE(header->refreshButton()->isVisible());
    header->refreshButton()->click();
    EXPECT_EQ(refresh.runs, 2);
    // fails is still set, so this run throws too. It is finished so that no coroutine is left
    // waiting on the gate when the test ends.
    refresh.finish();
    ASSERT_TRUE(waitUntil([&] { return !header->isRefreshing(); }));
}

// The strip lies on the header's dark gradient whatever the theme, so an
// action drawn in the light theme's dark foreground would all but vanish.
TEST_F(AppHeaderTest, AnActionButtonIsLightOnTheDarkHeaderInEveryTheme)
{
    for (AppThemeMode mode : kAllThemeModes) {
        AppThemes::apply(mode);
        // A new button is made under each theme, so its icon is drawn with that theme in force. It
        // has no parent, hence the unique_ptr.
        std::unique_ptr<QToolButton> button(headerActionButton(QStringLiteral("add"), QStringLiteral("Add item")));
        const QImage glyph = button->icon().pixmap(QSize(22, 22)).toImage();
        int drawn = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) {
                const QColor pixel = glyph.pixelColor(x, y);
                // Skips the transparent background and the softened edges. The pixels that remain
                // must be close to white, as lightness runs from 0 to 255.
                if (pixel.alpha() < 200)
                    continue;
                ++drawn;
                EXPECT_GT(pixel.lightness(), 200) << "theme " << int(mode) << " at " << x << "," << y;
            }
        // Without this check an icon that drew nothing would pass, because the loop would find no
        // pixel to object to.
        EXPECT_GT(drawn, 0) << "theme " << int(mode);
    }
    // The theme applies to the whole application, so it is set back before other tests run.
    AppThemes::apply(AppThemeMode::light);
}

// Unread notifications written straight into the user's inbox.
void addUnread(docstore::DocumentStore& store, const QString& uid, int count, int from = 0)
{
    docstore::WriteBatch batch = store.batch();
    // The number becomes part of the document id, so a second call has to start where the first
    // ended: 99 from 0 writes n0 to n98, then 1 from 99 writes n99, 100 in all. A repeated number
    // would write to an existing document and the count would not grow.
    for (int i = from; i < from + count; ++i) {
        docstore::Map data;
        data["type"] = QStringLiteral("todo_task_added");
        data["title"] = QStringLiteral("Task %1").arg(i);
        data["body"] = QStringLiteral("A task was added");
        data["isRead"] = false;
        data["isArchived"] = false;
        data["isDeleted"] = false;
        data["createdAt"] = docstore::Timestamp::fromMillis(1700000000000LL + i);
        data["data"] = docstore::Map();
        batch.set(store.doc(QStringLiteral("users/%1/notifications/n%2").arg(uid).arg(i)), data);
    }
    await(batch.commit());
}

TEST_F(AppHeaderTest, BellCountsUnreadMessagesUpTo99Plus)
{
    // This header's bell stays with the signed-out state in which it was made. The favourites
    // behave differently: they follow a user who signs in later.
    AppHeader* signedOut = pushPage();
    const platform::AuthUser user = signUp(QStringLiteral("ana@example.org"));
    AppHeader* header = pushPage();
    settle();
    EXPECT_EQ(header->bellCountText(), "") << "no unread messages, no disc";

    addUnread(store(), user.uid, 99);
    EXPECT_TRUE(waitUntil([&] { return header->bellCountText() == "99"; })) << header->bellCountText().toStdString();
    addUnread(store(), user.uid, 1, 99);
    EXPECT_TRUE(waitUntil([&] { return header->bellCountText() == "99+"; })) << header->bellCountText().toStdString();
    EXPECT_EQ(signedOut->bellCountText(), "") << "a bell made before sign-in counts nothing";

    await(AppNotificationRepository().markAllRead());
    EXPECT_TRUE(waitUntil([&] { return header->bellCountText().isEmpty(); }));

    QTest::mouseClick(header->bellButton(), Qt::LeftButton);
    EXPECT_EQ(topScreen(), screens::kMessageCentre);
    EXPECT_EQ(header->bellButton()->toolTip(), "Messages");
}

TEST_F(AppHeaderTest, AStarredScreenReopensFromTheMenu)
{
    signUp(QStringLiteral("ana@example.org"));
    AppHeaderOptions options;
    options.title = QStringLiteral("Countdown");
    options.favourite = favourites::countdown();
    AppHeader* header = pushPage(options);
    settle();
    ASSERT_NE(header->starButton(), nullptr);
    EXPECT_EQ(header->starButton()->toolTip(), "Add to favourites");
    {
        // The caller owns the menu that buildMenu returns. A menu lists the favourites known when
        // it is built, so a new one is made after the list has changed.
        std::unique_ptr<QMenu> menu(header->buildMenu());
        EXPECT_FALSE(actionTexts(menu.get()).contains("Favourites")) << "nothing saved yet";
    }

    QTest::mouseClick(header->starButton(), Qt::LeftButton);
    EXPECT_EQ(header->starButton()->toolTip(), "Remove from favourites") << "the star turns at once";
    // The star turns before the save is done, while the header's list grows only when the stored
    // favourites come back, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return header->state().favourites().size() == 1; }));
    EXPECT_TRUE(header->starState()->isFavourite());

    // Another screen's header follows the same list.
    AppHeader* other = pushPage();
    EXPECT_TRUE(waitUntil([&] { return other->state().favourites().size() == 1; }));

    std::unique_ptr<QMenu> menu(other->buildMenu());
    const QStringList texts = actionTexts(menu.get());
    const qsizetype label = texts.indexOf("Favourites");
    ASSERT_GE(label, 0) << texts.join(", ").toStdString();
    // The entry carries the favourite's own label and not the header's title, "Countdown".
    // Separators are missing from texts, so the first favourite directly follows its heading.
    EXPECT_EQ(texts.value(label + 1), "My Countdown and Timer");
    QAction* favourite = actionNamed(menu.get(), "My Countdown and Timer");
    ASSERT_NE(favourite, nullptr);
    EXPECT_FALSE(favourite->icon().isNull());
    favourite->trigger();
    EXPECT_TRUE(waitUntil([&] { return topScreen() == screens::kCountdown; }));
    Navigator::instance().pop();

    // The second click removes the entry again. The list is then read through the repository as
    // well, to show that the removal was saved and not only displayed.
    QTest::mouseClick(header->starButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return header->state().favourites().empty(); }));
    EXPECT_TRUE(await(UserRepository().getFavourites()).empty());
    EXPECT_EQ(header->starButton()->toolTip(), "Add to favourites");
}

TEST_F(AppHeaderTest, AHeaderMadeBeforeSignInFollowsTheUserWhoSignsIn)
{
    AppHeaderOptions options;
    options.favourite = favourites::todo();
    AppHeader* header = pushPage(options);
    settle();
    EXPECT_TRUE(header->state().favourites().empty());

    signUp(QStringLiteral("ana@example.org"));
    // Saved through the repository and not by a click, so the star can learn of it only from the
    // list that its header follows.
    await(UserRepository().saveFavourites({favourites::todo().toItem()}));
    EXPECT_TRUE(waitUntil([&] { return header->state().favourites().size() == 1; }));
    EXPECT_TRUE(header->starState()->isFavourite()) << "the star follows the list that arrived";
}

TEST_F(AppHeaderTest, StarsOnTwoScreensBothStay)
{
    signUp(QStringLiteral("ana@example.org"));
    AppHeaderOptions todo;
    todo.favourite = favourites::todo();
    AppHeaderOptions budget;
    budget.favourite = favourites::budget();
    AppHeader* first = pushPage(todo);
    AppHeader* second = pushPage(budget);
    settle();

    // Both toggles start before either save lands.
    QTest::mouseClick(first->starButton(), Qt::LeftButton);
    QTest::mouseClick(second->starButton(), Qt::LeftButton);
    // If each header saved a list built from its own old copy, the second save would drop the
    // first star and the count would not reach two.
    ASSERT_TRUE(waitUntil([&] { return first->state().favourites().size() == 2; }));
    QStringList ids;
    for (const FavouriteItem& item : await(UserRepository().getFavourites()))
        ids << item.id;
    ids.sort();
    EXPECT_EQ(ids, QStringList({"budget", "todo"}));
}

TEST_F(AppHeaderTest, HelpIsInTheMenuOnlyWhenTheScreenGaveSections)
{
    signUp(QStringLiteral("ana@example.org"));
    AppHeader* none = pushPage();
    std::unique_ptr<QMenu> withoutHelp(none->buildMenu());
    EXPECT_EQ(actionNamed(withoutHelp.get(), "Help"), nullptr);

    AppHeaderOptions options;
    options.helpSections = std::vector<HelpSection>{{"info", "Inbox", "Your messages."}};
    AppHeader* helped = pushPage(options);
    std::unique_ptr<QMenu> menu(helped->buildMenu());
    QAction* help = actionNamed(menu.get(), "Help");
    ASSERT_NE(help, nullptr);
    help->trigger();
    // The sheet opens inside the stack's widget tree, so it is looked for there.
    EXPECT_TRUE(waitUntil([&] { return stack_.findChild<BottomSheet*>() != nullptr; }));
    BottomSheet* sheet = stack_.findChild<BottomSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->content()->findChild<QLabel*>(), nullptr);
    sheet->dismiss();
}

TEST_F(AppHeaderTest, MenuEntriesOpenTheirScreens)
{
    signUp(QStringLiteral("ana@example.org"));
    AppHeader* header = pushPage();
    const std::vector<std::pair<QString, QString>> table
        = {{"AI Assistant", screens::kAiAssistant}, {"Quick Tools", screens::kQuickTools}, {"App Settings", screens::kAppSettings}};
    for (const auto& [text, screen] : table) {
        // Each pass builds its own menu, since choosing an entry opens a page. The pop then brings
        // the header's page back to the top for the next entry.
        std::unique_ptr<QMenu> menu(header->buildMenu());
        QAction* action = actionNamed(menu.get(), text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
        EXPECT_EQ(topScreen(), screen) << text.toStdString();
        Navigator::instance().pop();
    }

    // With a second page on the stack, Home has to close both, where a simple step back would
    // leave one.
    pushPage();
    std::unique_ptr<QMenu> menu(header->buildMenu());
    actionNamed(menu.get(), "Home")->trigger();
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
}

TEST_F(AppHeaderTest, TheMenuShowsTheSignedInUser)
{
    signUp(QStringLiteral("ana@example.org"));
    AppHeader* header = pushPage();
    std::unique_ptr<QMenu> menu(header->buildMenu());
    // The user row is the first action. The address below a name is not part of that action's text
    // but a label of its own, which is absent when the address already fills the first line.
    QAction* first = menu->actions().value(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(first->text(), "ana@example.org") << "no display name: the address, once";
    EXPECT_EQ(menu->findChild<QLabel*>("menuUserEmail"), nullptr);

    await(auth_->updateDisplayName(QStringLiteral("Ana Lima")));
    std::unique_ptr<QMenu> again(header->buildMenu());
    EXPECT_EQ(again->actions().value(0)->text(), "Ana Lima") << "read again at each opening";
    ASSERT_NE(again->findChild<QLabel*>("menuUserEmail"), nullptr);
    EXPECT_EQ(again->findChild<QLabel*>("menuUserEmail")->text(), "ana@example.org");
}

TEST_F(AppHeaderTest, SignOutAsksFirstAndOnlyYesSignsOut)
{
    signUp(QStringLiteral("ana@example.org"));
    AppHeader* header = pushPage();
    QString title, message, confirm;
    std::function<void(AppDialog&)> answer;
    // Runs for each dialog in the place of a user. The texts are noted first because the answer
    // closes the dialog. It calls whatever answer holds at that time, so answer must be set before
    // the sign-out is triggered.
    setAppDialogResponder([&](AppDialog& dialog) {
        title = dialog.title();
        message = dialog.messageLabel()->text();
        confirm = dialog.findChild<QPushButton*>("confirmButton")->text();
        answer(dialog);
    });

    const std::vector<std::pair<const char*, std::function<void(AppDialog&)>>> noes = {
        {"cancel", [](AppDialog& d) { d.findChild<QPushButton*>("cancelButton")->click(); }},
        {"dismissed", [](AppDialog& d) { d.dismiss(); }},
    };
    for (const auto& [name, act] : noes) {
        answer = act;
        header->triggerAction(HeaderAction::signOut);
        // Leaves time for a mistaken sign-out to take effect before checking that nothing has
        // changed.
        settle();
        EXPECT_TRUE(auth_->currentUser().has_value()) << name;
        EXPECT_EQ(Navigator::instance().pushedCount(), 1) << name;
    }
    EXPECT_EQ(title, "Sign out");
    EXPECT_EQ(message, "Are you sure you want to sign out?");
    EXPECT_EQ(confirm, "Sign out");

    answer = [](AppDialog& d) { d.findChild<QPushButton*>("confirmButton")->click(); };
    header->triggerAction(HeaderAction::signOut);
    EXPECT_TRUE(waitUntil([&] { return !auth_->currentUser().has_value(); }));
    // Signing out also closes the pushed pages, so no screen of the former user stays open.
    EXPECT_TRUE(waitUntil([] { return Navigator::instance().pushedCount() == 0; }));
}

QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A profile with neither a name nor an address is labelled by its account
// id elsewhere; the avatar does not take the id's first character for an
// initial.
TEST_F(AppHeaderTest, AvatarOfAProfileWithoutNameOrAddressIsAQuestionMark)
{
    const platform::AuthUser user = signUp(QStringLiteral("nameless@example.org"));
    // The bracketed word is passed over, so "(guest) Nell" gives N. Waiting for the N shows that
    // the profile has arrived; a header without a user shows "?" too, so that alone would prove
    // little.
    put(QStringLiteral("users/") + user.uid, docstore::Map{{QStringLiteral("email"), QString()},
        {QStringLiteral("displayName"), QStringLiteral("(guest) Nell")}});
    AppHeader* header = pushPage();
    EXPECT_TRUE(waitUntil([&] { return header->avatarLetter() == "N"; })) << header->avatarLetter().toStdString();
    // This write leaves displayName out and takes the place of the earlier profile, so the name is
    // gone and no letter remains to show.
    put(QStringLiteral("users/") + user.uid, docstore::Map{{QStringLiteral("email"), QString()}});
    EXPECT_TRUE(waitUntil([&] { return header->avatarLetter() == "?"; })) << header->avatarLetter().toStdString();
}

TEST_F(AppHeaderTest, AvatarShowsTheJustUploadedPhotoElseTheLetter)
{
    AppHeader* signedOut = pushPage();
    EXPECT_EQ(signedOut->avatarLetter(), "?");

    signUp(QStringLiteral("zoe@example.org"));
    await(UserRepository().updateUserProfile(QStringLiteral("zoe"), std::nullopt, std::nullopt, std::nullopt));
    AppHeader* header = pushPage();
    EXPECT_TRUE(waitUntil([&] { return header->avatarLetter() == "Z"; })) << header->avatarLetter().toStdString();
    EXPECT_FALSE(header->avatarShowsPhoto());
    EXPECT_EQ(header->avatar()->toolTip(), "My Profile");

    // The avatar follows the notifier directly: the photo shows within this call, with no upload
    // and nothing to wait for.
    profilePhotoNotifier().setValue(pngBytes());
    EXPECT_TRUE(header->avatarShowsPhoto());
    profilePhotoNotifier().setValue(QByteArray("not a picture"));
    EXPECT_FALSE(header->avatarShowsPhoto()) << "bytes that are no picture leave the letter";
    // Empties the notifier, so that the photo shown in the next step does not come from bytes set
    // here.
    profilePhotoNotifier().setValue(std::nullopt);
    EXPECT_FALSE(header->avatarShowsPhoto());

    // The stored photo, once its address is in the profile.
    await(UserRepository().uploadProfilePhoto(pngBytes()));
    EXPECT_TRUE(waitUntil([&] { return header->avatarShowsPhoto(); }));
    // Only the last argument, the photo's address, is given. The fields passed as nullopt keep
    // their values, which the "Z" below confirms for the name.
    await(UserRepository().updateUserProfile(
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("file:///no/such/photo.jpg")));
    EXPECT_TRUE(waitUntil([&] { return !header->avatarShowsPhoto(); })) << "a photo that cannot be loaded: the letter";
    EXPECT_EQ(header->avatarLetter(), "Z");

    // A picture outside the app's storage is not read through a crafted
    // address, however readable the file is.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString path = outside.filePath(QStringLiteral("elsewhere.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes());
    // Closing writes out what is still buffered. An incomplete file would fail to load for that
    // reason alone, and the check below would prove nothing about its place.
    file.close();
    // Brings a loadable photo back first, so that the later return to the letter is a real change
    // caused by the new address.
    await(UserRepository().uploadProfilePhoto(pngBytes()));
    EXPECT_TRUE(waitUntil([&] { return header->avatarShowsPhoto(); }));
    await(UserRepository().updateUserProfile(
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, QUrl::fromLocalFile(path).toString()));
    EXPECT_TRUE(waitUntil([&] { return !header->avatarShowsPhoto(); })) << "a file outside the storage: the letter";
}

} // namespace

} // namespace app_header_test
