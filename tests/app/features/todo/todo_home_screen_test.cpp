// The to-do home as a person sees it: the three views and their header
// buttons, the export menu with and without the operator entry, the card
// menu, the pale arrows at the ends and a tap on a card.
#include "app/features/todo/screens/todo_home_screen.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/widgets/todo_list_card_delegate.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <vector>

using namespace orvello;

namespace {

// Builds a list whose members are m0, m1 and so on, so members = 3 gives m0, m1 and m2; the
// creator "ada" is not among them. Every list gets the same createdAt, which leaves the order
// argument as the one thing that can sort them apart.
TodoList homeScreenList(const char* id, qint64 order, int members = 1)
{
    TodoList list;
    list.id = QString::fromLatin1(id);
    list.name = QStringLiteral("List ") + list.id;
    list.createdBy = QStringLiteral("ada");
    for (int i = 0; i < members; ++i)
        list.members << QStringLiteral("m%1").arg(i);
    list.sortOrder = order;
    list.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
    return list;
}

// Turns each separator into "--", so that comparing the result with a QStringList checks the
// grouping of the entries as well as their texts and order.
QStringList homeMenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// Shows a real screen and feeds it through its state's apply methods, as a store would. The tests
// then read widgets, grab pixels or send events to the list's viewport. gtest builds a new fixture
// for each test, so no lists or flags carry over.
class HomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<ToDoHomeScreen>();
        // Has to come before show(), since it governs what showing the screen sets off; the tests
        // supply the data themselves.
        screen->setStartsOnShow(false);
        TodoHomePrompts prompts;
        // Drops the handler it is given, so no task snapshot ever reaches a card in these tests.
        // The prompts go in before any list does, because it is lists that cause task queries to
        // be opened.
        prompts.streamTasks = [](QString, TodoRepository::TasksHandler) { return docstore::ListenerRegistration(); };
        screen->state()->setPrompts(std::move(prompts));
        // A fixed size gives the cards definite rectangles, on which the clicks and pixel checks
        // below depend.
        screen->resize(420, 760);
        screen->show();
    }
    void showLists(QList<TodoList> lists)
    {
        screen->state()->applyOwnLists(std::move(lists));
        settle();
    }
    // Runs several rounds because handling one event can post another. processEvents() does not
    // wait for a timer that is not yet due, so this suits queued work but not delays.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Asks the delegate for the same layout the tests inspect, in the viewport coordinates that
    // visualRect() returns, so the point can go straight to a mouse click on the viewport. The
    // result of find() is used unchecked: the control must be part of that card's layout.
    QPoint centreOf(int row, TodoListCardControl control) const
    {
        const QModelIndex index = screen->model()->index(row);
        const QRect rect = screen->listView()->visualRect(index);
        QStyleOptionViewItem option;
        option.rect = rect;
        const TodoListCardContent content = screen->delegate()->contentOf(index);
        return screen->delegate()->layoutFor(rect, content).find(control)->rect.center();
    }

    std::unique_ptr<ToDoHomeScreen> screen;
};

// No lists are applied here, so this is the state straight after SetUp: the guide is up with
// nothing to continue to, and there is nothing to export, hence no menu button.
TEST_F(HomeScreenTest, WithoutListsTheGuideHasNoContinueAndTheHeaderOnlyTheCalendar)
{
    // An ASSERT rather than an EXPECT, because the next line dereferences the pointer and a
    // failure has to end the test first.
    ASSERT_NE(screen->guide(), nullptr);
    EXPECT_EQ(screen->guide()->continueButton(), nullptr);
    EXPECT_EQ(screen->header()->titleLabel()->text(), QStringLiteral("To Do Lists"));
    ASSERT_NE(screen->calendarButton(), nullptr);
    EXPECT_EQ(screen->calendarButton()->toolTip(), QStringLiteral("Calendar view"));
    EXPECT_EQ(screen->menuButton(), nullptr);
    EXPECT_TRUE(screen->addButton()->isVisible());
    EXPECT_FALSE(screen->fabIsDraggable());
}

TEST_F(HomeScreenTest, AFirstTimeUserWithListsSeesOnlyTheGuideUntilContinue)
{
    // Set before the lists arrive, because the flag counts as seen until it has been read; the
    // other way round the cards would show first.
    screen->state()->applyWelcomeSeen(false);
    showLists({homeScreenList("a", 0)});
    ASSERT_NE(screen->guide(), nullptr);
    EXPECT_NE(screen->guide()->continueButton(), nullptr);
    EXPECT_EQ(screen->calendarButton(), nullptr);
    EXPECT_EQ(screen->menuButton(), nullptr);

    // The same lists are still in the state; flipping the flag alone has to swap the guide for the
    // cards and bring both header buttons.
    screen->state()->applyWelcomeSeen(true);
    settle();
    EXPECT_EQ(screen->guide(), nullptr);
    EXPECT_TRUE(screen->listView()->isVisible());
    EXPECT_NE(screen->calendarButton(), nullptr);
    ASSERT_NE(screen->menuButton(), nullptr);
    EXPECT_TRUE(screen->fabIsDraggable());
}

// Switches the operator flag on and off again, so that the extra entry is shown to go away as well
// as to appear. The menu is fetched from the header anew after each switch instead of being kept
// in a variable, so the test does not depend on the button or its menu surviving the change.
TEST_F(HomeScreenTest, TheExportMenuOffersTheOperatorEntryOnlyToOperators)
{
    showLists({homeScreenList("a", 0)});
    ASSERT_NE(screen->menuButton(), nullptr);
    const QStringList everyone = {QStringLiteral("Export all as PDF"), QStringLiteral("Export all as CSV"),
        QStringLiteral("--"), QStringLiteral("Export / Import (JSON)")};
    EXPECT_EQ(homeMenuTexts(screen->menuButton()->menu()), everyone);
    EXPECT_EQ(screen->menuButton()->toolTip(), QStringLiteral("Export / Import"));

    screen->state()->applyAdmin(true);
    settle();
    QStringList operators = everyone;
    // The operator entry comes with a separator of its own, so both have to vanish together when
    // the flag is withdrawn.
    operators << QStringLiteral("--") << QStringLiteral("Export / Import lists (Admin)");
    EXPECT_EQ(homeMenuTexts(screen->menuButton()->menu()), operators);

    screen->state()->applyAdmin(false);
    settle();
    EXPECT_EQ(homeMenuTexts(screen->menuButton()->menu()), everyone);
}

TEST_F(HomeScreenTest, TheCardMenuListsItsActionsInOrder)
{
    showLists({homeScreenList("a", 0)});
    // Made with a null parent, so no widget owns the menu and the unique_ptr has to delete it.
    std::unique_ptr<QMenu> menu(screen->delegate()->actionsMenu(0, nullptr));
    EXPECT_EQ(homeMenuTexts(menu.get()),
        (QStringList{"Edit list", "Manage members", "--", "Export as PDF", "Export as CSV", "Import from CSV", "--",
            "Delete list"}));
    // The spy has to be connected before the trigger, as it records only signals emitted after its
    // construction.
    QSignalSpy chosen(screen->delegate(), &TodoListCardDelegate::actionChosen);
    menu->actions().last()->trigger();
    ASSERT_EQ(chosen.size(), 1);
    // The second signal argument carries the action; the last entry, "Delete list", must arrive as
    // remove.
    EXPECT_EQ(chosen[0][1].value<TodoListAction>(), TodoListAction::remove);
}

// First reads the enabled flags from the layout, then clicks the arrows for real, so that what is
// drawn as pale and what a click does are checked against each other.
TEST_F(HomeScreenTest, ArrowsAtTheEndsArePaleAndDoNothingWhileTheOthersMoveTheCard)
{
    showLists({homeScreenList("a", 0, 1), homeScreenList("b", 1, 2), homeScreenList("c", 2, 3)});
    ASSERT_EQ(screen->model()->rowCount(), 3);
    const auto content = [&](int row) { return screen->delegate()->contentOf(screen->model()->index(row)); };
    // Row 0's rectangle serves for both layouts. Only the enabled flags are read from them, and
    // those depend on the row's content, not on where the card lies.
    const QRect rect = screen->listView()->visualRect(screen->model()->index(0));
    const TodoListCardLayout first = screen->delegate()->layoutFor(rect, content(0));
    EXPECT_FALSE(first.find(TodoListCardControl::moveUp)->enabled);
    EXPECT_TRUE(first.find(TodoListCardControl::moveDown)->enabled);
    const TodoListCardLayout last = screen->delegate()->layoutFor(rect, content(2));
    EXPECT_FALSE(last.find(TodoListCardControl::moveDown)->enabled);
    EXPECT_EQ(content(0).membersText(), QStringLiteral("1 member"));
    // Rows 0 and 2 were given one and three members, which covers the singular and the plural
    // wording.
    EXPECT_EQ(content(2).membersText(), QStringLiteral("3 members"));

    // In an item view the viewport receives the mouse events, and visualRect() is in its
    // coordinates.
    QWidget* viewport = screen->listView()->viewport();
    // Up on the first card and down on the last: both clicks land on real arrows, yet the order a,
    // b, c must survive.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(0, TodoListCardControl::moveUp));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(2, TodoListCardControl::moveDown));
    settle();
    QStringList ids;
    for (const TodoList& list : screen->state()->shownLists())
        ids << list.id;
    EXPECT_EQ(ids, (QStringList{"a", "b", "c"}));

    // A click on a live arrow shows that the two clicks above were ignored because of the ends,
    // not because clicks miss the arrows: "a" goes one place down and the order becomes b, a, c.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(0, TodoListCardControl::moveDown));
    settle();
    ids.clear();
    for (const TodoList& list : screen->state()->shownLists())
        ids << list.id;
    EXPECT_EQ(ids, (QStringList{"b", "a", "c"}));
}

TEST_F(HomeScreenTest, EachCardIsDrawnWithItsOwnColourAndItsNameAsPlainText)
{
    TodoList blue = homeScreenList("a", 0);
    TodoList red = homeScreenList("b", 1);
    // Only this list gets a colour; the other two keep the default, which is why strips 0 and 2
    // are later expected to be equal.
    red.colorValue = 0xFFE53935;
    // Markup in a name someone else gave the list is drawn as its characters.
    red.name = QStringLiteral("<b>Eve</b>");
    // The same three letters without the tags, as the width to measure the marked-up name against.
    TodoList plain = homeScreenList("c", 2);
    plain.name = QStringLiteral("Eve");
    showLists({blue, red, plain});
    // One grab serves all the pixel checks, so they compare cards from the same painting.
    const QImage drawn = screen->listView()->viewport()->grab().toImage();
    const auto layoutOf = [&](int row) {
        const QModelIndex index = screen->model()->index(row);
        const QRect rect = screen->listView()->visualRect(index);
        return screen->delegate()->layoutFor(rect, screen->delegate()->contentOf(index));
    };
    // Samples the middle of the strip, away from its edges where neighbouring colours could blend
    // in. rgb() drops the alpha, so only the colour itself is compared.
    const auto stripColour = [&](int row) {
        const QRect strip = layoutOf(row).strip;
        return QColor(drawn.pixel(strip.center())).rgb();
    };
    EXPECT_EQ(stripColour(0), QColor::fromRgba(static_cast<QRgb>(blue.colorValue)).rgb());
    // The stored value is read as alpha, red, green, blue: 0xFFE53935 is opaque with red E5, green
    // 39 and blue 35.
    EXPECT_EQ(stripColour(1), QColor::fromRgba(static_cast<QRgb>(red.colorValue)).rgb());
    EXPECT_EQ(stripColour(2), stripColour(0));

    // How far right the name's ink reaches.
    const auto inkRight = [&](int row) {
        const QRect name = layoutOf(row).name;
        // The top right corner of the name's area is taken as background, so the name must not
        // reach that pixel. Any pixel that differs from it counts as ink, soft glyph edges
        // included.
        const QRgb paper = drawn.pixel(name.right(), name.top());
        int right = name.left();
        for (int y = name.top(); y <= name.bottom(); ++y)
            for (int x = name.left(); x <= name.right(); ++x)
                if (drawn.pixel(x, y) != paper)
                    right = std::max(right, x);
        // A distance from the left edge of the name's area, so different rows can be compared; it
        // is 0 when no ink is found.
        return right - name.left();
    };
    // Drawn as characters, "<b>Eve</b>" has ten of them against three in "Eve" and is far more
    // than twice as wide. Read as markup it would be just a bold "Eve", nearly as wide as the
    // plain one, and fail here.
    EXPECT_GT(inkRight(1), inkRight(2) * 2);
}

TEST_F(HomeScreenTest, TappingACardAwayFromItsControlsOpensIt)
{
    showLists({homeScreenList("a", 0)});
    QSignalSpy opened(screen->delegate(), &TodoListCardDelegate::openRequested);
    // The second spy shows that the tap is not taken for a menu choice as well.
    QSignalSpy menu(screen->delegate(), &TodoListCardDelegate::actionChosen);
    const QRect rect = screen->listView()->visualRect(screen->model()->index(0));
    // 60 pixels in from the card's left edge and halfway down, a point on the card that none of
    // its controls covers.
    QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 60, rect.center().y()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toInt(), 0);
    EXPECT_TRUE(menu.isEmpty());
}

// A card shows its name, counts and handle; its arrows and menu button come
// with the pointer, and its right-click menu moves it as the arrows do.
TEST_F(HomeScreenTest, ACardsArrowsAndMenuComeWithThePointerAndItsRightClickMenuMovesIt)
{
    showLists({homeScreenList("a", 0), homeScreenList("b", 1)});
    QWidget* viewport = screen->listView()->viewport();
    // Focus is taken away so that the pointer alone can account for the controls appearing later.
    screen->listView()->clearFocus();
    // Wherever the platform's pointer starts, it is off the list.
    QHoverEvent away(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), QPoint(-1, -1));
    // sendEvent() delivers before it returns, so the grab below needs no settling in between.
    QApplication::sendEvent(viewport, &away);
    // Takes the control's top left pixel as its background and stops at the first pixel that
    // differs. A control that is laid out but not painted therefore gives false, although its
    // rectangle exists.
    const auto inked = [&](const QImage& image, int row, TodoListCardControl control) {
        const QModelIndex index = screen->model()->index(row);
        const QRect rect = screen->listView()->visualRect(index);
        const TodoListCardLayout l = screen->delegate()->layoutFor(rect, screen->delegate()->contentOf(index));
        const QRect r = l.find(control)->rect;
        const QRgb paper = image.pixel(r.topLeft());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixel(x, y) != paper)
                    return true;
        return false;
    };
    const TodoListCardControl secondary[]
        = {TodoListCardControl::moveUp, TodoListCardControl::moveDown, TodoListCardControl::menu};
    QImage rest = viewport->grab().toImage();
    for (const TodoListCardControl control : secondary)
        EXPECT_FALSE(inked(rest, 1, control)) << int(control);
    // The handle is inked at rest, which also proves that the check can find ink on this very
    // card.
    EXPECT_TRUE(inked(rest, 1, TodoListCardControl::dragHandle));

    const QPoint over = screen->listView()->visualRect(screen->model()->index(1)).center();
    // Puts the pointer on the middle of row 1, the last card. Its down arrow is disabled there but
    // still has to be drawn.
    QHoverEvent enter(QEvent::HoverEnter, over, viewport->mapToGlobal(over), QPoint(-1, -1));
    QApplication::sendEvent(viewport, &enter);
    QImage hovered = viewport->grab().toImage();
    for (const TodoListCardControl control : secondary)
        EXPECT_TRUE(inked(hovered, 1, control)) << int(control);
    // The controls belong to the card under the pointer, so row 0 stays bare.
    EXPECT_FALSE(inked(hovered, 0, TodoListCardControl::menu));

    QContextMenuEvent click(QContextMenuEvent::Mouse, over, viewport->mapToGlobal(over));
    QApplication::sendEvent(viewport, &click);
    // The menu is opened by the view itself and not handed back, so it is looked up by its object
    // name among the view's children.
    auto* menu = screen->listView()->findChild<QMenu*>(QStringLiteral("listCardContextMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(homeMenuTexts(menu),
        (QStringList{"Move up", "Move down", "--", "Edit list", "Manage members", "--", "Export as PDF", "Export as CSV",
            "Import from CSV", "--", "Delete list"}));
    // Row 1 of two cards can go up but not down, the same rule the arrows follow.
    EXPECT_TRUE(menu->actions().at(0)->isEnabled());
    EXPECT_FALSE(menu->actions().at(1)->isEnabled()) << "the last card goes no lower";
    QSignalSpy up(screen->delegate(), &TodoListCardDelegate::moveUpRequested);
    menu->actions().at(0)->trigger();
    EXPECT_EQ(up.size(), 1);
    // The last use of the pointer: the menu may not outlive its closing.
    menu->close();
    settle();
    QStringList ids;
    for (const TodoList& list : screen->state()->shownLists())
        ids << list.id;
    EXPECT_EQ(ids, (QStringList{"b", "a"}));
}

} // namespace

// Another computer's new, removed or renamed list must not throw the
// person back to the top of a long home they scrolled down.
TEST_F(HomeScreenTest, ListsArrivingFromElsewhereKeepTheScrollPosition)
{
    // The same list is changed by one case after another, so the cases build on each other: the
    // second removes the "new" list that the first appended, and the third renames one of the
    // original 30.
    QList<TodoList> lists;
    for (int i = 0; i < 30; ++i)
        lists << homeScreenList(QByteArray::number(i).constData(), i);
    showLists(lists);
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    // setValue() clamps to the range, so without a maximum above 400 the bar would never stand at
    // 400 and the checks below would say nothing.
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(400);

    struct Case {
        const char* what;
        std::function<void(QList<TodoList>&)> change;
    };
    const std::vector<Case> cases = {
        {"a list added at the end", [](QList<TodoList>& l) { l << homeScreenList("new", 99); }},
        {"a list removed below the view", [](QList<TodoList>& l) { l.removeLast(); }},
        {"a list renamed", [](QList<TodoList>& l) { l[3].name = QStringLiteral("Renamed"); }},
    };
    // The bar is not set again between the cases; each starts from where the one before left it,
    // and the case's text names the culprit when the value has moved.
    for (const Case& c : cases) {
        c.change(lists);
        showLists(lists);
        EXPECT_EQ(bar->value(), 400) << c.what;
    }
}
