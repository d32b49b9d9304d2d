/*
 * Drives the message centre with mouse, key and context menu events and checks what the header,
 * tabs, rows and bulk bar then show. A test stores notifications for the signed-up user, calls
 * open() to build the screen over a fresh state, and so has the first read behind it before it
 * touches a row. Rows are addressed by index, which makes the tests depend on the newest-first
 * order that the ages given to add() produce. The clock stands still at kNow, and taps end in a
 * recorder instead of the usual tap action.
 */
#include "app/features/notifications/message_centre_screen.h"
#include "app/features/notifications/notification_list.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/relative_time_ticker.h"
#include "app/shared/widgets/app_header.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace message_centre_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::waitUntil;
using Tab = MessageCentreState::Tab;

namespace {

const QDateTime kNow = QDateTime(QDate(2024, 3, 12), QTime(12, 0), Qt::UTC);

class MessageCentreScreenTest : public AppFixture {
protected:
    // The base fixture comes first because signUp() needs its services. The clock is fixed before
    // the account is made, so nothing in a test depends on the real time.
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
        alice_ = signUp(u"alice@example.com"_s).uid;
    }
    // Runs in the reverse order of the set-up: the screen goes while the fixed clock and the
    // fixture's services that it uses are still there.
    void TearDown() override
    {
        screen_.reset();
        Clock::reset();
        AppFixture::TearDown();
    }

    // Writes the document straight into the store, past the repository, so the screen meets it as
    // data that was already there. With minutesOld 5 the item is created at 11:55, and a smaller
    // number puts the row higher in the inbox.
    void add(const QString& id, const QString& type, int minutesOld, bool read, bool deleted = false)
    {
        docstore::Map m;
        m[u"type"_s] = type;
        m[u"title"_s] = u"Title "_s + id;
        m[u"body"_s] = u"Body "_s + id;
        m[u"isRead"_s] = read;
        m[u"isArchived"_s] = false;
        m[u"isDeleted"_s] = deleted;
        m[u"createdAt"_s] = docstore::Timestamp::fromDateTime(kNow.addSecs(-60 * minutesOld));
        put(u"users/%1/notifications/%2"_s.arg(alice_, id), m);
    }

    // The screen shown, with its inbox read; taps are recorded.
    MessageCentreScreen& open()
    {
        auto* state = new MessageCentreState();
        // Set before the screen is built, so no tap can reach the usual action. The recorder keeps
        // the id alone, which is enough to tell which row was tapped and how often.
        state->setTapRunner([this](QPointer<MessageCentreHost>, AppNotification n) -> QCoro::Task<> {
            tapped_ << n.id;
            co_return;
        });
        screen_ = std::make_unique<MessageCentreScreen>(state);
        screen_->resize(420, 760);
        screen_->show();
        // A failed read ends the loading as well, so open() also serves the test that makes reads
        // fail.
        EXPECT_TRUE(waitUntil([&] { return !screen_->state()->loading(); }));
        // Lets events still queued after the read be handled before a test takes coordinates from
        // the rows.
        QCoreApplication::processEvents();
        return *screen_;
    }

    // The text area is a spot clear of the more button, so a click here counts as a tap on the row
    // itself. The point is in viewport coordinates, which is why the clicks go to
    // view->viewport().
    static QPoint middleOfText(NotificationListView* view, int row) { return view->rowLayout(row).text.center(); }

    QString alice_;
    QStringList tapped_;
    std::unique_ptr<MessageCentreScreen> screen_;
};

} // namespace

TEST_F(MessageCentreScreenTest, TheMessagesKeepAListsCentredColumnOnAWideWindow)
{
    for (int i = 0; i < 3; ++i)
        add(u"n%1"_s.arg(i), u"general"_s, 5 + i, false);
    open();
    // The same screen is resized twice, so the second pass also shows that the column follows a
    // window that shrinks.
    for (const int width : {1920, 1280}) {
        screen_->resize(width, 900);
        testing_support::expectBoundedPage(screen_.get(), PageWidth::List, "inbox");
    }
}

TEST_F(MessageCentreScreenTest, ATapOnAnInboxRowRunsItsTapActionAndTheMoreButtonOpensItsMenu)
{
    // The invitation is 5 minutes old and the game turn 10, which makes them rows 0 and 1. One is
    // unread and the other read, so a single inbox covers both looks of the dot.
    add(u"invite"_s, u"household_invite"_s, 5, false);
    add(u"game"_s, u"connect4_turn"_s, 10, true);
    MessageCentreScreen& screen = open();
    EXPECT_EQ(screen.header()->state().titleText(), u"Messages"_s);
    EXPECT_EQ(screen.header()->state().options().subtitle, u"1 unread"_s);
    ASSERT_NE(screen.markAllReadButton(), nullptr);
    EXPECT_EQ(screen.markAllReadButton()->text(), u"Mark all read"_s);

    NotificationListView* view = screen.list(Tab::inboxTab)->view();
    const NotificationRowLayout unread = view->rowLayout(0);
    EXPECT_FALSE(unread.dot.isEmpty());
    EXPECT_FALSE(unread.more.isEmpty());
    EXPECT_TRUE(view->rowLayout(1).dot.isEmpty());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, middleOfText(view, 0));
    EXPECT_TRUE(waitUntil([&] { return tapped_ == QStringList{u"invite"_s}; }));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowLayout(1).more.center());
    // The menu is found by its object name as a child of the view. The click has already returned
    // by now, so the menu must open without blocking.
    auto* menu = view->findChild<QMenu*>(u"notificationMenu"_s);
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    // Row 1 is a game turn that has been read: the first fact adds "Open game" and the second
    // "Mark as unread". The trigger below relies on this order, since it picks "Archive" by its
    // index 2.
    EXPECT_EQ(entries, (QStringList{u"Open game"_s, u"Mark as unread"_s, u"Archive"_s, u"Delete"_s}));
    menu->actions().at(2)->trigger(); // Archive
    ASSERT_TRUE(waitUntil([&] { return screen.state()->inbox().size() == 1; }));
    EXPECT_TRUE(screen.tabBadge(Tab::archivedTab)->isVisible());
    EXPECT_EQ(screen.tabBadge(Tab::archivedTab)->text(), u"1"_s);
    EXPECT_FALSE(screen.tabBadge(Tab::deletedTab)->isVisible());
    // The chip stands just after its label, not at the tab's far edge: the
    // label and the chip are centred in the tab together.
    const QRect tab = screen.tabBar()->tabRect(Tab::archivedTab);
    const QRect chip = screen.tabBadge(Tab::archivedTab)->geometry();
    const int label = screen.tabBar()->fontMetrics().horizontalAdvance(u"Archived"_s);
    EXPECT_TRUE(tab.contains(chip));
    // Label, gap of 6 and chip are centred as one block, so the chip starts at the centre plus
    // (label + 6 - chip) / 2. With a label of 60 and a chip of 20 the block is 86 wide and starts
    // 43 left of the centre; adding 66 puts the chip 23 right of it, which is (60 + 6 - 20) / 2.
    // The tolerance of 3 absorbs rounding.
    EXPECT_NEAR(chip.left(), tab.center().x() + (label + 6 - chip.width()) / 2, 3);
    // Opening the menu and archiving from it must not count as a tap on row 1.
    EXPECT_EQ(tapped_, QStringList{u"invite"_s});
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }
};

TEST_F(MessageCentreScreenTest, RowsRedrawTheirAgeWhenTheMinuteTurnsWhileTheScreenIsOpen)
{
    add(u"n1"_s, u"general"_s, 0, false);
    MessageCentreScreen& screen = open();
    NotificationListView* view = screen.list(Tab::inboxTab)->view();
    ASSERT_EQ(view->model()->rowCount(), 1);
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    // Paints left over from opening the screen are handled first, so they fall into the count
    // taken before the minute turns.
    QCoreApplication::processEvents();
    const int before = counter.paints;

    // The clock moves before the tick, because rows redrawn by the tick work out their age from
    // the current time. The item was made at kNow, so it is now 3 minutes old.
    Clock::setFixed(kNow.addSecs(3 * 60));
    RelativeTimeTicker::instance().tickForTesting();
    EXPECT_TRUE(waitUntil([&] { return counter.paints > before; })) << "the rows are drawn again, now as 3m ago";
    // The counter is a local object and the view outlives it, so the filter is taken off before
    // the test ends.
    view->viewport()->removeEventFilter(&counter);
}

TEST_F(MessageCentreScreenTest, AHeldPressStartsSelectModeWithCheckBoxesNoMenuAndTapsThatToggle)
{
    add(u"a"_s, u"contact_request"_s, 5, false);
    add(u"b"_s, u"contact_accepted"_s, 10, true);
    MessageCentreScreen& screen = open();
    NotificationListView* view = screen.list(Tab::inboxTab)->view();

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, middleOfText(view, 1));
    // The button stays down until select mode starts; releasing it sooner would make this an
    // ordinary tap.
    ASSERT_TRUE(waitUntil([&] { return screen.state()->selectMode(); }, 2000));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, middleOfText(view, 1));
    // The held row is picked at once, and letting go of the button does not toggle it off again.
    EXPECT_EQ(screen.state()->selectedIds(), QSet<QString>{u"b"_s});
    EXPECT_EQ(screen.header()->state().titleText(), u"1 selected"_s);
    EXPECT_FALSE(screen.header()->state().options().showBack);
    ASSERT_NE(screen.cancelButton(), nullptr);
    EXPECT_EQ(screen.cancelButton()->toolTip(), u"Cancel"_s);
    EXPECT_EQ(screen.selectAllButton()->text(), u"Select all"_s);
    EXPECT_EQ(screen.markAllReadButton(), nullptr);

    // Row 0 is unread and would show a dot outside select mode, so the check is not met merely
    // because both items were read.
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(view->rowLayout(row).more.isEmpty());
        EXPECT_TRUE(view->rowLayout(row).dot.isEmpty());
    }
    EXPECT_TRUE(screen.bulkBar()->isVisible());
    EXPECT_TRUE(screen.bulkArchiveButton()->isVisible());

    // A tap picks instead of opening.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, middleOfText(view, 0));
    EXPECT_EQ(screen.state()->selectedIds(), (QSet<QString>{u"a"_s, u"b"_s}));
    EXPECT_EQ(screen.header()->state().titleText(), u"2 selected"_s);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, middleOfText(view, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, middleOfText(view, 1));
    EXPECT_TRUE(screen.state()->selectMode());
    // With both rows unpicked the bulk bar goes, but select mode stays until Cancel is pressed.
    EXPECT_FALSE(screen.bulkBar()->isVisible());
    EXPECT_TRUE(tapped_.isEmpty());

    screen.cancelButton()->click();
    EXPECT_FALSE(screen.state()->selectMode());
    EXPECT_FALSE(view->rowLayout(0).more.isEmpty());
}

TEST_F(MessageCentreScreenTest, TheDeletedTabShowsItsEmptyStateOrItsFooterAfterTheItems)
{
    MessageCentreScreen& screen = open();
    // The tab value is used directly as the bar's index, so the order of the tabs in the bar must
    // match the order of the enum.
    screen.tabBar()->setCurrentIndex(Tab::deletedTab);
    ASSERT_TRUE(waitUntil([&] { return screen.state()->isLoaded(Tab::deletedTab); }));
    NotificationList* deleted = screen.list(Tab::deletedTab);
    EXPECT_TRUE(deleted->emptyState()->isVisible());
    EXPECT_EQ(deleted->emptyState()->findChild<QLabel*>(u"notificationListEmptyText"_s)->text(),
              u"No deleted messages"_s);
    EXPECT_EQ(deleted->model()->rowCount(), 0);
    EXPECT_EQ(screen.list(Tab::inboxTab)->emptyState()->findChild<QLabel*>(u"notificationListEmptyText"_s)->text(),
              u"No messages"_s);

    add(u"x"_s, u"contact_request"_s, 5, true, true);
    // A new screen gets a new state, which reads the store afresh and so finds the item added
    // meanwhile. The references and pointers taken from the first screen must not be used after
    // this line.
    screen_.reset();
    MessageCentreScreen& again = open();
    again.tabBar()->setCurrentIndex(Tab::deletedTab);
    ASSERT_TRUE(waitUntil([&] { return again.state()->deleted().size() == 1; }));
    NotificationList* list = again.list(Tab::deletedTab);
    EXPECT_TRUE(list->view()->isVisible());
    // One item and the footer make two rows. The empty list above had 0 rows, so the footer
    // appears with items and not on its own.
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(list->model()->isFooter(1));
    EXPECT_EQ(list->model()->data(list->model()->index(1)).toString(),
              u"Deleted messages are removed automatically after 7 days."_s);
    // In the bin the bar offers both actions; on the archive only "Delete".
    again.state()->enterSelectMode(u"x"_s);
    EXPECT_TRUE(again.bulkArchiveButton()->isVisible());
    again.tabBar()->setCurrentIndex(Tab::archivedTab);
    EXPECT_FALSE(again.bulkArchiveButton()->isVisible());
    EXPECT_TRUE(again.bulkDeleteButton()->isVisible());
}

TEST_F(MessageCentreScreenTest, AFailedReadShowsTheErrorWithRetry)
{
    add(u"a"_s, u"contact_request"_s, 5, false);
    // Switched on after the item is stored and before open(), so that the screen's first read is
    // the one that fails.
    setReadsFail(true);
    MessageCentreScreen& screen = open();
    NotificationList* inbox = screen.list(Tab::inboxTab);
    EXPECT_TRUE(inbox->errorState()->isVisible());
    EXPECT_TRUE(inbox->errorLabel()->text().contains(u"cannot be reached"_s));
    setReadsFail(false);
    auto* retry = inbox->errorState()->findChild<QPushButton*>(u"notificationListRetry"_s);
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return screen.state()->inbox().size() == 1; }));
    EXPECT_TRUE(inbox->view()->isVisible());
}

TEST_F(MessageCentreScreenTest, ARightClickOffersSelectBesideTheRowsMenuAndEnterTaps)
{
    // Neither type is a game and both items are unread, which leaves "Open game" and "Mark as
    // unread" out of the menu checked below.
    add(u"a"_s, u"contact_request"_s, 5, false);
    add(u"b"_s, u"todo_task_added"_s, 10, false);
    MessageCentreScreen& screen = open();
    NotificationListView* view = screen.list(Tab::inboxTab)->view();

    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0));
    // The current row is outlined once the keyboard is in use, not before.
    EXPECT_FALSE(view->showsFocusOutline());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return tapped_ == QStringList{u"b"_s}; }));
    EXPECT_TRUE(view->showsFocusOutline());

    const QPoint at = middleOfText(view, 0);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    // sendEvent() delivers at once and does not take ownership, so the event may live on the stack
    // and the menu can be looked up on the next line.
    QApplication::sendEvent(view->viewport(), &click);
    auto* menu = view->findChild<QMenu*>(u"notificationContextMenu"_s);
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{u"Select"_s, u"Archive"_s, u"Delete"_s}));
    menu->actions().front()->trigger();
    EXPECT_TRUE(screen.state()->selectMode());
    EXPECT_EQ(screen.state()->selectedIds(), QSet<QString>{u"a"_s});
    // While picking, Enter toggles the current row.
    QTest::keyClick(view, Qt::Key_Return);
    // Row 1 is still the current one although the right click was on row 0, so Enter adds b beside
    // the a that "Select" picked.
    EXPECT_EQ(screen.state()->selectedIds(), (QSet<QString>{u"a"_s, u"b"_s}));
    // Using the mouse again takes the keyboard outline away.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, middleOfText(view, 0));
    EXPECT_FALSE(view->showsFocusOutline());
}

} // namespace message_centre_screen_test
