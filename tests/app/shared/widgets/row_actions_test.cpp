/*
 * Checks that a row's actions appear under the pointer or with the focus, and that a right click
 * or the keyboard reaches the same actions. The first tests use rows made of widgets: RowActions
 * is given real buttons, and choosing a menu entry clicks the button behind it, which the fixture
 * counts by name. The later ones use a list view whose rows are painted by a delegate:
 * RowActionsView asks callbacks for a row's menu and actions, and the chosen action writes a line
 * to ran_. Both fixtures wait for an active window, because keyboard focus depends on it. Pointer
 * events are mostly sent straight to the widgets, so the real pointer's place matters little.
 */
#include "app/shared/widgets/row_actions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace orvello;

namespace {

// Separators come out as "--", so one list comparison covers the texts, their order and where the
// lines fall.
QStringList entryTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// Matches the whole text and returns the first hit, or null when there is none.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Closes the topmost popup until none is left, which also unwinds nested menus. Each close has to
// take its popup off Qt's stack for the loop to end.
void closeMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// A row as a list screen builds one: a title that stretches, two secondary
// buttons and a bin, and a handle that stays.
class RowActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        row_ = new QWidget(&window_);
        // A plain QWidget has no focus policy; this one lets the row take the focus by Tab and by
        // click, as a row in a list would.
        row_->setFocusPolicy(Qt::StrongFocus);
        auto* line = new QHBoxLayout(row_);
        title_ = new QLabel(QStringLiteral("Weekly shop"), row_);
        line->addWidget(title_, 1);
        // Edit and Move up have only a tooltip and the bin only a text, so the menu has to find
        // its labels in both places.
        edit_ = button(QStringLiteral("edit"), QString(), QStringLiteral("Edit"));
        up_ = button(QStringLiteral("up"), QString(), QStringLiteral("Move up"));
        // Stays disabled throughout, to show that the menu entry takes over the button's state.
        up_->setEnabled(false);
        bin_ = button(QStringLiteral("bin"), QStringLiteral("Delete"), QString());
        for (QToolButton* b : {edit_, up_, bin_})
            line->addWidget(b);
        handle_ = new QLabel(QStringLiteral("≡"), row_);
        line->addWidget(handle_);
        // Somewhere outside the row for the focus to go.
        other_ = new QToolButton(&window_);
        auto* column = new QVBoxLayout(&window_);
        column->addWidget(row_);
        column->addWidget(other_);

        actions_ = new RowActions(row_);
        actions_->addButton(edit_);
        actions_->addButton(up_);
        // Only the bin gets options: its shortcut is expected both beside its menu entry and as a
        // key that works from anywhere in the row.
        RowActions::Button bin;
        bin.shortcut = QKeySequence(Qt::Key_Delete);
        bin.destructive = true;
        actions_->addButton(bin_, bin);
        window_.resize(600, 200);
        window_.show();
        QApplication::setActiveWindow(&window_);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the active window it needs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    void TearDown() override { closeMenus(); }

    QToolButton* button(const QString& name, const QString& text, const QString& tip)
    {
        auto* b = new QToolButton(row_);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        // The pixmap's content does not matter; having a size is enough to make the icon non-null,
        // which the menu test looks for.
        b->setIcon(QIcon(QPixmap(16, 16)));
        // The name is copied into the handler, and the first click on a button creates its count
        // at zero.
        QObject::connect(b, &QToolButton::clicked, &window_, [this, name] { clicks_[name]++; });
        return b;
    }
    bool shown() const { return edit_->isVisible() && up_->isVisible() && bin_->isVisible(); }
    // Not the opposite of shown(): with only some of the buttons visible both are false, so a
    // half-changed row fails either check.
    bool hidden() const { return !edit_->isVisible() && !up_->isVisible() && !bin_->isVisible(); }
    void send(QEvent::Type type)
    {
        QEvent event(type);
        QApplication::sendEvent(row_, &event);
        // Runs whatever the row posted in answer, so that callers see the settled state.
        QApplication::processEvents();
    }

    // Parent of the row and of other_, so the widgets pointed to below go with it and are not
    // deleted by hand.
    QWidget window_;
    QWidget* row_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* handle_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* bin_ = nullptr;
    QToolButton* other_ = nullptr;
    RowActions* actions_ = nullptr;
    std::map<QString, int> clicks_;
};

TEST_F(RowActionsTest, ButtonsAppearUnderThePointerAndWithTheFocusAndKeepTheirPlace)
{
    // The focus has to be off the row first, since a focused row shows its buttons with no pointer
    // near.
    other_->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(handle_->isVisible());
    EXPECT_FALSE(actions_->actionsShown());
    const QRect restTitle = title_->geometry();
    const QRect restHandle = handle_->geometry();

    // Attached only after the row has come to rest, so it counts just the enter and the leave.
    QSignalSpy changes(actions_, &RowActions::actionsShownChanged);
    send(QEvent::Enter);
    EXPECT_TRUE(shown());
    // Nothing moves as the buttons appear: their room was kept.
    EXPECT_EQ(title_->geometry(), restTitle);
    EXPECT_EQ(handle_->geometry(), restHandle);
    send(QEvent::Leave);
    EXPECT_TRUE(hidden());
    // One signal for appearing and one for disappearing, although three buttons change each time.
    EXPECT_EQ(changes.count(), 2);

    // The focus on the row, or on a part of it, shows them too; the focus
    // leaving hides them again.
    row_->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(shown());
    // The focus moves from the row to its own child; it has not left the row, so the buttons must
    // stay.
    bin_->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(shown());
    other_->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(hidden());

    // A hidden button still does its work when clicked.
    edit_->click();
    EXPECT_EQ(clicks_[QStringLiteral("edit")], 1);
}

TEST_F(RowActionsTest, TheRightClickMenuListsEveryButtonAndChoosingOneRunsIt)
{
    const QPoint at = row_->rect().center();
    // The event carries the same point twice, in the row's coordinates and on the screen.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, row_->mapToGlobal(at));
    QApplication::sendEvent(row_, &click);
    QMenu* menu = actions_->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The button's text, else its tooltip; its enabled state.
    EXPECT_EQ(entryTexts(menu), (QStringList{QStringLiteral("Edit"), QStringLiteral("Move up"), QStringLiteral("Delete")}));
    EXPECT_FALSE(entry(menu, QStringLiteral("Edit"))->icon().isNull());
    EXPECT_TRUE(entry(menu, QStringLiteral("Edit"))->isEnabled());
    EXPECT_FALSE(entry(menu, QStringLiteral("Move up"))->isEnabled());
    EXPECT_EQ(entry(menu, QStringLiteral("Delete"))->shortcut(), QKeySequence(Qt::Key_Delete));
    // The entry has no handler of its own in this test; the count can only come from the button's
    // clicked signal.
    entry(menu, QStringLiteral("Edit"))->trigger();
    EXPECT_EQ(clicks_[QStringLiteral("edit")], 1);
    // Closed so that the visible menu found further down must be the one opened by the second
    // click.
    menu->close();
    QApplication::processEvents();

    // A click on a part of the row reaches the row's menu as well.
    const QPoint onTitle = title_->rect().center();
    QContextMenuEvent onPart(QContextMenuEvent::Mouse, onTitle, title_->mapToGlobal(onTitle));
    QApplication::sendEvent(title_, &onPart);
    ASSERT_NE(actions_->openMenu(), nullptr);
    EXPECT_TRUE(actions_->openMenu()->isVisible());
}

// A list rebuilt by the entry chosen (an edit, a move) deletes the row under
// the menu that is still handling the click: the menu must outlive it, and a
// row that goes while its menu is open closes the menu.
TEST(RowActionsRebuild, AnEntryThatDeletesItsRowLeavesTheMenuToFinishTheClick)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Turns null when the handler deletes the row, which is how the test sees that the deletion
    // really happened.
    QPointer<QWidget> row = new QWidget(&window);
    column->addWidget(row);
    auto* line = new QHBoxLayout(row);
    auto* edit = new QToolButton(row);
    edit->setToolTip(QStringLiteral("Edit"));
    line->addWidget(edit);
    // Deletes the row, and with it the button that is still emitting this signal. The window
    // serves as context because it outlives both.
    QObject::connect(edit, &QToolButton::clicked, &window, [&row] { delete row.data(); });
    auto* actions = new RowActions(row);
    actions->addButton(edit);
    window.resize(400, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The menu opens without blocking, so the test itself can go on to click in it.
    QPointer<QMenu> menu = actions->popupMenu(row->mapToGlobal(row->rect().center()));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* action = entry(menu, QStringLiteral("Edit"));
    ASSERT_NE(action, nullptr);
    // A real click: the menu runs the entry from inside its own mouse
    // release, as it does for a person.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    EXPECT_TRUE(row.isNull());
    QApplication::processEvents();
    // The menu may only be deleted after its own click handling has returned, so its deletion is
    // deferred and has to be asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());

    // The row of a live list goes while its menu is open: the menu closes.
    QPointer<QWidget> second = new QWidget(&window);
    auto* other = new QToolButton(second);
    other->setToolTip(QStringLiteral("Edit"));
    auto* secondActions = new RowActions(second);
    secondActions->addButton(other);
    // A child made after its window was shown stays hidden until it is shown itself.
    second->show();
    QPointer<QMenu> open = secondActions->popupMenu(second->mapToGlobal(QPoint(2, 2)));
    ASSERT_TRUE(open);
    delete second.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome will do: the menu already deleted, or still there but closed.
    EXPECT_TRUE(open.isNull() || !open->isVisible());
    closeMenus();
}

TEST_F(RowActionsTest, TheKeyboardOpensTheMenuAndDeleteRunsTheBin)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Menu key", Qt::Key_Menu, Qt::NoModifier}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const Case& c : cases) {
        // Set again for each case, as the menu of the case before may have taken the focus.
        row_->setFocus();
        QApplication::processEvents();
        QTest::keyClick(row_, c.key, c.modifiers);
        ASSERT_NE(actions_->openMenu(), nullptr) << c.name;
        EXPECT_TRUE(actions_->openMenu()->isVisible()) << c.name;
        EXPECT_EQ(entryTexts(actions_->openMenu()).size(), 3) << c.name;
        // Each key has to open a menu of its own; one left open would let the next case pass
        // without doing anything.
        closeMenus();
        QApplication::processEvents();
    }

    // From a part of the row as from the row itself.
    edit_->setFocus();
    QApplication::processEvents();
    // Pressed on the edit button, yet the bin's action runs: the shortcut belongs to the row and
    // not to the widget with the focus.
    QTest::keyClick(edit_, Qt::Key_Delete);
    EXPECT_EQ(clicks_[QStringLiteral("bin")], 1);
    // F10 alone is not the menu's key.
    QTest::keyClick(row_, Qt::Key_F10);
    EXPECT_TRUE(actions_->openMenu() == nullptr || !actions_->openMenu()->isVisible());
}

TEST(RowActionsMenuButton, ARowWhoseOnlyActionIsItsMenuOpensThatMenuOnARightClick)
{
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    line->addWidget(new QLabel(QStringLiteral("Groceries"), &row), 1);
    auto* more = new QToolButton(&row);
    // The button already has a menu, so the row is expected to open this very object and not build
    // one with a single entry.
    auto* own = new QMenu(more);
    own->addAction(QStringLiteral("Copy to..."));
    own->addAction(QStringLiteral("Delete"));
    more->setMenu(own);
    line->addWidget(more);
    auto* actions = new RowActions(&row);
    actions->addButton(more);
    row.show();
    EXPECT_FALSE(more->isVisible());

    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), row.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&row, &click);
    // Compares pointers; a copy with the same entries would not pass.
    EXPECT_EQ(actions->openMenu(), own);
    EXPECT_TRUE(own->isVisible());
    // The row is a local and takes the menu with it, so the popup is closed before that.
    own->close();
}

TEST(RowActionsMenuButton, AStatusButtonStaysShownAndIsStillInTheMenu)
{
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    auto* star = new QToolButton(&row);
    star->setToolTip(QStringLiteral("Remove from favourites"));
    line->addWidget(star);
    auto* actions = new RowActions(&row);
    RowActions::Button status;
    // Keeps the button visible with neither pointer nor focus on the row, for one that shows a
    // state as well as acting on it.
    status.hiddenAtRest = false;
    actions->addButton(star, status);
    row.show();
    EXPECT_TRUE(star->isVisible());
    ASSERT_EQ(actions->actions().size(), 1u);
    // The button has no text, so its tooltip becomes the action's label.
    EXPECT_EQ(actions->actions().front().text, QStringLiteral("Remove from favourites"));
}

// A delegate that paints nothing but remembers which rows it was asked to
// draw with their actions.
class RecordingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Keyed by row, so a row that was never painted is missing from the map and fails the
        // comparison just as a wrong flag does.
        shows[index.row()] = rowShowsActions(option);
    }
    // Three rows of 40 fit in the fixture's window, so every row gets painted and has a middle to
    // click on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, 40); }
    // Mutable because paint() is const and still has to record.
    mutable std::map<int, bool> shows;
};

// A list of three names whose menu and shortcuts both come from actionsFor(), so the two cannot
// disagree about a row. Each action leaves its verb and the row's name in ran_, which shows both
// what ran and on which row.
class RowActionsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Milk", "Bread", "Eggs"})
            model_.appendRow(new QStandardItem(QString::fromLatin1(name)));
        view_->setModel(&model_);
        delegate_ = new RecordingDelegate(view_);
        view_->setItemDelegate(delegate_);
        hook_ = new RowActionsView(
            view_,
            [this](const QModelIndex& index, QWidget* parent) {
                auto* menu = new QMenu(parent);
                addRowActions(menu, actionsFor(index));
                return menu;
            },
            [this](const QModelIndex& index) { return actionsFor(index); });
        auto* column = new QVBoxLayout(&window_);
        column->addWidget(view_);
        column->addWidget(other_);
        window_.resize(300, 260);
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    void TearDown() override { closeMenus(); }

    std::vector<RowAction> actionsFor(const QModelIndex& index)
    {
        // The name is copied out of the index, so an action still reports its own row if it runs
        // after the index has gone out of use.
        const QString name = index.data().toString();
        RowAction edit;
        edit.text = QStringLiteral("Edit");
        edit.run = [this, name] { ran_ << QStringLiteral("edit ") + name; };
        RowAction remove;
        remove.text = QStringLiteral("Delete");
        remove.destructive = true;
        // Shows up as the "--" between Edit and Delete in the menu's list of entries.
        remove.separatorBefore = true;
        remove.shortcut = QKeySequence(Qt::Key_Delete);
        remove.run = [this, name] { ran_ << QStringLiteral("delete ") + name; };
        return {edit, remove};
    }
    QPoint middleOf(int row) const { return view_->visualRect(model_.index(row, 0)).center(); }
    void repaint()
    {
        // Cleared first, so that the map holds only what this one paint recorded.
        delegate_->shows.clear();
        // A list view draws its items on the viewport, and repaint() does so at once where
        // update() would wait for the event loop.
        view_->viewport()->repaint();
    }

    // Declared before the window, so it is destroyed after the view that shows it.
    QStandardItemModel model_;
    QWidget window_;
    // The window has to be declared above this line, as members are initialised in order of
    // declaration and the view takes it as parent.
    QListView* view_ = new QListView(&window_);
    QToolButton* other_ = new QToolButton(&window_);
    RecordingDelegate* delegate_ = nullptr;
    RowActionsView* hook_ = nullptr;
    QStringList ran_;
};

TEST_F(RowActionsViewTest, OnlyTheRowUnderThePointerOrTheCurrentOneWithTheFocusIsDrawnWithItsActions)
{
    other_->setFocus();
    // The first row is current but the list lacks the focus, so being current alone must not bring
    // out the actions.
    view_->setCurrentIndex(model_.index(0, 0));
    // Wherever the platform's pointer starts, it is off the list.
    QHoverEvent away(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(view_->viewport(), &away);
    repaint();
    EXPECT_EQ(delegate_->shows, (std::map<int, bool>{{0, false}, {1, false}, {2, false}}));

    const QPoint at = middleOf(1);
    QHoverEvent enter(QEvent::HoverEnter, at, view_->viewport()->mapToGlobal(at), QPoint(-1, -1));
    QApplication::sendEvent(view_->viewport(), &enter);
    repaint();
    EXPECT_EQ(delegate_->shows, (std::map<int, bool>{{0, false}, {1, true}, {2, false}}));
    // Takes the pointer off again, or the second row would still be drawn with its actions in the
    // focus check below.
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), at);
    QApplication::sendEvent(view_->viewport(), &leave);

    view_->setFocus();
    view_->setCurrentIndex(model_.index(2, 0));
    repaint();
    EXPECT_EQ(delegate_->shows, (std::map<int, bool>{{0, false}, {1, false}, {2, true}}));
}

TEST_F(RowActionsViewTest, TheMenuOpensForTheRowClickedOrTheCurrentOneAndItsKeysRunOnTheCurrentRow)
{
    const QPoint at = middleOf(1);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_->viewport(), &click);
    QMenu* menu = hook_->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entryTexts(menu), (QStringList{QStringLiteral("Edit"), QStringLiteral("--"), QStringLiteral("Delete")}));
    entry(menu, QStringLiteral("Edit"))->trigger();
    // The row under the click decides, so the second name is expected even though that row was
    // never made current here.
    EXPECT_EQ(ran_, QStringList{QStringLiteral("edit Bread")});
    closeMenus();
    QApplication::processEvents();

    view_->setFocus();
    view_->setCurrentIndex(model_.index(2, 0));
    // No position comes with the keys, so the menu has to be for the current row, the third.
    QTest::keyClick(view_, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(hook_->openMenu(), nullptr);
    EXPECT_TRUE(hook_->openMenu()->isVisible());
    entry(hook_->openMenu(), QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(ran_.back(), QStringLiteral("delete Eggs"));
    closeMenus();
    QApplication::processEvents();

    // No menu is open now; the shortcut has to act on the current row by itself.
    QTest::keyClick(view_, Qt::Key_Delete);
    EXPECT_EQ(ran_.back(), QStringLiteral("delete Eggs"));
    // The last entry reads the same before and after the key press, so only the count shows that
    // it ran: one edit and two deletes.
    EXPECT_EQ(ran_.size(), 3);
    // A key that is no row's shortcut still moves the current row.
    QTest::keyClick(view_, Qt::Key_Up);
    // From the third row up to the second, which shows that keys the actions do not use still
    // reach the list.
    EXPECT_EQ(view_->currentIndex().row(), 1);
}

} // namespace
