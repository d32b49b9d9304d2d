/*
 * Drives the real list screen over the fake backend and checks what a user would see and what gets
 * written. SetUp shows the screen and waits for the item query; deliver then pushes a complete
 * item list, as the store would. Rows are found by their displayed text, and input goes in through
 * pressAt, longPressAt and dragBlock or as Qt events sent to the list's viewport. Outcomes are
 * read from the widgets, from w->calls and from dialogs. The fake sends no new list after a write,
 * so a ticked row stays where it is until the test delivers again.
 */
#include "tests/app/features/shopping/shopping_list_detail_fixture.h"

#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/widgets/shopping_item_tile.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/scroll_page.h"
#include "tests/support/page_width.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace shopping_detail_screen_test {

using namespace orvello;
using namespace shopping_detail_test;
using testing_support::await;
using testing_support::s;

class ShoppingDetailScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the screen is built, since the groups are read when it opens. Names in
        // neither group, such as soap, land under Other while they are open.
        w->groups = {group("d", "Dairy", 1, {s("milk"), s("cheese")}), group("b", "Bakery", 2, {s("bread")})};
        screen = std::make_unique<ShoppingListDetailScreen>(listArgs(), std::make_unique<FakeBackend>(w));
        ShoppingListDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        prompts.editItem = [this](ShoppingItemDialogContext, ShoppingListItem i) -> QCoro::Task<> {
            dialogs << s("edit ") + i.id;
            co_return;
        };
        prompts.deleteItem = [this](ShoppingItemDialogContext, ShoppingListItem i) -> QCoro::Task<> {
            dialogs << s("delete ") + i.id;
            co_return;
        };
        prompts.addItem = [this](ShoppingItemDialogContext) -> QCoro::Task<> {
            dialogs << s("add");
            co_return;
        };
        screen->state()->setPrompts(std::move(prompts));
        screen->resize(420, 800);
        screen->show();
        // deliver calls onItems without checking it, so it must be there first. A failed ASSERT in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(testing_support::waitUntil([this] { return bool(w->onItems); }));
        settle();
    }
    // Each call replaces the whole list: an item left out is gone, and an empty vector is a first
    // result with no items, not a missing result.
    void deliver(const std::vector<ShoppingListItem>& all)
    {
        w->onItems(all);
        settle();
    }
    // The middle of the row showing `text` (an item's name or a header's label).
    QPoint rowCentre(const QString& text) const
    {
        // The whole text has to match, so a collapsed group is found as "Dairy (1)" and no longer
        // as "Dairy". The first match wins, so names in a test should be unique.
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            if (screen->model()->index(r).data().toString() == text)
                return screen->listView()->visualRect(screen->model()->index(r)).center();
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // the test goes on with the point 0, 0.
        ADD_FAILURE() << "no row " << text.toStdString();
        return {};
    }
    // A missing row is no failure here, unlike in rowCentre: the null rectangle is how a test
    // shows that a row is not there.
    QRect rowRect(const QString& text) const
    {
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            if (screen->model()->index(r).data().toString() == text)
                return screen->listView()->visualRect(screen->model()->index(r));
        return {};
    }
    // A missing row gives default tile data without a failure, so look for the row itself where
    // its presence matters.
    ShoppingItemTileData tileOf(const QString& text) const
    {
        for (int r = 0; r < screen->model()->rowCount(); ++r)
            if (screen->model()->index(r).data().toString() == text)
                return screen->model()->tileAt(r);
        return {};
    }

    std::shared_ptr<World> w = std::make_shared<World>();
    std::unique_ptr<ShoppingListDetailScreen> screen;
    QStringList banners;
    QStringList dialogs;
};

TEST_F(ShoppingDetailScreenTest, HeaderSaysWhichListAndShopAndWhatTheButtonsDo)
{
    // Nothing has been delivered yet, so the body still waits on the spinner.
    EXPECT_EQ(screen->body()->currentWidget(), screen->spinnerPage());
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Big shop"));
    EXPECT_EQ(screen->header()->secondLineLabel()->text(), s("Tesco · Weekly"));
    EXPECT_EQ(screen->sortButton()->toolTip(), s("Sort A–Z within groups"));
    EXPECT_EQ(screen->reorderButton()->toolTip(), s("Reorder groups for Tesco"));
    EXPECT_EQ(screen->addButton()->toolTip(), s("Add item"));
    // Both buttons are toggles whose tooltips name the current state, so one click each is enough
    // to change the texts.
    screen->sortButton()->click();
    screen->reorderButton()->click();
    EXPECT_EQ(screen->sortButton()->toolTip(), s("Sorted A–Z (tap to turn off)"));
    EXPECT_EQ(screen->reorderButton()->toolTip(), s("Reordering groups (tap to finish)"));
    EXPECT_EQ(screen->quickAddField()->placeholderText(), s("Quick add item..."));
    EXPECT_EQ(screen->quickAddButton()->toolTip(), s("Add item"));
    EXPECT_EQ(screen->fullAddButton()->toolTip(), s("Full add dialog"));
}

// On a 1920 px window the rows and the quick-add field share a centred
// column of the list width; the list's scroll bar stays at the window's edge.
TEST_F(ShoppingDetailScreenTest, RowsAndTheQuickAddFieldStayInABoundedColumnOnAWideWindow)
{
    screen->resize(1920, 1080);
    deliver({item("i1", "milk"), item("i2", "bread")});
    ASSERT_EQ(screen->body()->currentWidget(), screen->listView());
    QListView* view = screen->listView();
    // The viewport, not the view, is held to the list width. The view itself keeps the full 1920
    // pixels, which leaves its scroll bar at the window's edge.
    EXPECT_TRUE(testing_support::boundedAndCentred(view->viewport(), view, kListPageWidth));
    EXPECT_EQ(view->width(), 1920);
    EXPECT_LE(rowRect(s("milk")).width(), kListPageWidth);
    EXPECT_LE(screen->quickAddField()->width(), kListPageWidth);
    const int fieldLeft = screen->quickAddField()->mapTo(screen.get(), QPoint(0, 0)).x();
    // Both left edges are mapped to the screen's coordinates before they are compared, as the two
    // widgets have different parents. The field may start up to 24 pixels left of the rows.
    EXPECT_GE(fieldLeft, view->viewport()->mapTo(screen.get(), QPoint(0, 0)).x() - 24)
        << "the field starts where the rows do, not at the window's edge";
}

TEST_F(ShoppingDetailScreenTest, AnEmptyListSaysHowToStart)
{
    // An empty result is still a result: it ends the spinner and brings up the empty page.
    deliver({});
    EXPECT_EQ(screen->body()->currentWidget(), screen->emptyState());
    QStringList texts;
    for (QLabel* label : screen->emptyState()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(s("No items yet")));
    EXPECT_TRUE(texts.contains(s("Tap + to add items")));
}

TEST_F(ShoppingDetailScreenTest, PressingARowTicksItAndAHeaderCollapses)
{
    // Milk goes to Dairy and bread to Bakery, while the ticked eggs go to the basket, whatever
    // their group.
    deliver({item("1", "milk", 1), item("2", "bread", 2), item("3", "eggs", 3, true)});
    EXPECT_EQ(screen->body()->currentWidget(), screen->listView());
    screen->pressAt(rowCentre(s("milk")));
    // A press writes the opposite of the row's state, so the basket row gives "off" where the open
    // one gives "on".
    screen->pressAt(rowCentre(s("eggs")));
    settle();
    EXPECT_TRUE(w->calls.contains(s("tick 1 L1 on")));
    EXPECT_TRUE(w->calls.contains(s("tick 3 L1 off")));

    // No new list came after the ticks, so milk still counts as open. Collapsing Dairy removes its
    // row and puts the count of 1 in the header's text.
    screen->pressAt(rowCentre(s("Dairy")));
    EXPECT_EQ(rowRect(s("milk")), QRect());
    EXPECT_NE(rowRect(s("Dairy (1)")), QRect());
}

// A window made narrower after the list was drawn keeps every row inside the
// view: the edit and delete buttons at a row's end stay in reach, with no
// sideways scrolling.
TEST_F(ShoppingDetailScreenTest, RowsFollowTheViewsWidthWhenTheWindowNarrows)
{
    // The rows are first laid out for the wide window, so a width kept from that layout would show
    // up after the resize.
    screen->resize(1200, 800);
    deliver({item("1", "milk", 1), item("2", "bread", 2), item("3", "eggs", 3, true)});
    screen->resize(500, 800);
    settle();
    QListView* list = screen->listView();
    const int width = list->viewport()->width();
    // Makes sure the view really got narrower; otherwise the checks below would prove nothing.
    ASSERT_LT(width, 600);
    // Headers are checked along with items. QRect::right() is left + width - 1, so a row filling a
    // 500 pixel viewport ends at 499 and passes.
    for (int r = 0; r < screen->model()->rowCount(); ++r)
        EXPECT_LE(list->visualRect(screen->model()->index(r)).right(), width) << "row " << r;
    // A maximum of 0 means the list has nothing to scroll sideways to.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ShoppingDetailScreenTest, TheTileButtonsOpenTheItemDialogs)
{
    deliver({item("1", "milk", 1)});
    // The button areas are worked out from the row's rectangle and its tile data, so both are
    // taken from the row as it is now.
    const QRect row = rowRect(s("milk"));
    const ShoppingItemTileData tile = tileOf(s("milk"));
    screen->pressAt(ShoppingItemTile::editRect(row, tile).center());
    screen->pressAt(ShoppingItemTile::removeRect(row, tile).center());
    settle();
    EXPECT_EQ(dialogs, (QStringList {s("edit 1"), s("delete 1")}));
    // A press on a button belongs to the button alone. The joined log is searched for any tick, so
    // a write for a different item would be noticed too.
    EXPECT_FALSE(w->calls.join(QLatin1Char('|')).contains(s("tick")));
    screen->fullAddButton()->click();
    settle();
    EXPECT_EQ(dialogs.last(), s("add"));
}

TEST_F(ShoppingDetailScreenTest, SelectionModeSwapsTheHeaderAndKeepsTheBasketUsable)
{
    deliver({item("1", "milk", 1), item("2", "bread", 2), item("3", "eggs", 3, true)});
    // A basket item cannot start a selection, so a long press on it leaves the mode off.
    screen->longPressAt(rowCentre(s("eggs")));
    EXPECT_FALSE(screen->state()->selectionMode());

    // The pressed row is selected at once, which is why the title starts at 1.
    screen->longPressAt(rowCentre(s("milk")));
    EXPECT_TRUE(screen->selectionBar()->isVisible());
    EXPECT_FALSE(screen->header()->isVisible());
    EXPECT_FALSE(screen->quickAddBar()->isVisible());
    EXPECT_FALSE(screen->fab()->isVisible());
    EXPECT_EQ(screen->selectionTitle()->text(), s("1 selected"));

    // In selection mode a press on an open row adds it to the selection instead of ticking it.
    screen->pressAt(rowCentre(s("bread")));
    EXPECT_EQ(screen->selectionTitle()->text(), s("2 selected"));
    EXPECT_TRUE(tileOf(s("bread")).selected);
    // The basket row keeps its buttons and its tick.
    const ShoppingItemTileData basket = tileOf(s("eggs"));
    // The mode is a property of each tile: it is off for basket rows even while the open rows are
    // being selected.
    EXPECT_FALSE(basket.selectionMode);
    screen->pressAt(ShoppingItemTile::editRect(rowRect(s("eggs")), basket).center());
    screen->pressAt(rowCentre(s("eggs")));
    settle();
    EXPECT_EQ(dialogs, QStringList {s("edit 3")});
    EXPECT_TRUE(w->calls.contains(s("tick 3 L1 off")));
    // Pressing the basket row wrote a tick but did not join or clear the selection.
    EXPECT_EQ(screen->state()->selectedIds(), (QStringList {s("1"), s("2")}));

    // Closing drops the selected ids as well as the bar, so the next selection starts empty.
    screen->selectionClose()->click();
    EXPECT_FALSE(screen->selectionBar()->isVisible());
    EXPECT_TRUE(screen->header()->isVisible());
    EXPECT_TRUE(screen->quickAddBar()->isVisible());
    EXPECT_TRUE(screen->state()->selectedIds().isEmpty());
}

TEST_F(ShoppingDetailScreenTest, AClickTicksAndAHeldPressSelects)
{
    deliver({item("1", "milk", 1), item("2", "bread", 2)});
    QWidget* viewport = screen->listView()->viewport();
    // Sent as a real press and release to the viewport, so the list's own mouse handling is
    // covered, which pressAt may not show.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(s("milk")));
    settle();
    EXPECT_TRUE(w->calls.contains(s("tick 1 L1 on")));

    // A held press selects, and its release does not toggle the row again.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(s("bread")));
    // The hold is timed, so settle would not be enough; this waits up to 2000 ms for the mode to
    // change.
    ASSERT_TRUE(testing_support::waitUntil([this] { return screen->state()->selectionMode(); }, 2000));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(s("bread")));
    settle();
    EXPECT_EQ(screen->state()->selectedIds(), QStringList {s("2")});
    EXPECT_FALSE(w->calls.contains(s("tick 2 L1 on")));
    // Bread is the only selected row, so a click takes it out, and an empty selection ends the
    // mode.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(s("bread")));
    EXPECT_FALSE(screen->state()->selectionMode());
}

TEST_F(ShoppingDetailScreenTest, DraggingAHeaderMovesItsBlockAndSavesTheOrder)
{
    // Three blocks in the order Dairy, Bakery, Other; soap is in no group and is the last row.
    deliver({item("1", "milk", 1), item("2", "bread", 2), item("3", "soap", 3)});
    // Outside reorder mode a drag moves nothing.
    screen->dragBlock(rowCentre(s("Dairy")), rowCentre(s("soap")));
    EXPECT_TRUE(screen->state()->groupOrder().isEmpty());
    screen->reorderButton()->click();
    // Dropping Dairy on the last row puts its block after Other, giving Bakery, Other, Dairy.
    // Other has no id and is stored as an empty entry, hence "b", "", "d" and the double comma in
    // the log.
    screen->dragBlock(rowCentre(s("Dairy")), rowCentre(s("soap")));
    settle();
    EXPECT_EQ(screen->state()->groupOrder(), (QStringList {s("b"), QString(), s("d")}));
    EXPECT_TRUE(w->calls.contains(s("save Tesco [b,,d]")));
}

TEST_F(ShoppingDetailScreenTest, QuickAddFromTheFieldClearsIt)
{
    deliver({});
    // The blanks are trimmed before the write, and the exact entry "add L1 bread" also shows that
    // nothing but the name was written.
    QTest::keyClicks(screen->quickAddField(), s("  bread "));
    QTest::keyClick(screen->quickAddField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(w->calls.contains(s("add L1 bread")));
    EXPECT_TRUE(screen->quickAddField()->text().isEmpty());

    // From here the write fails, and the text has to be in the field afterwards so that the user
    // can try again.
    w->addFails = true;
    QTest::keyClicks(screen->quickAddField(), s("milk"));
    screen->quickAddButton()->click();
    settle();
    EXPECT_EQ(screen->quickAddField()->text(), s("milk"));
}

TEST_F(ShoppingDetailScreenTest, TheHeadersRefreshReadsTheProductDataAgain)
{
    deliver({});
    ASSERT_NE(screen->header()->refreshButton(), nullptr);
    EXPECT_EQ(screen->header()->refreshButton()->toolTip(), s("Refresh"));
    // Another member's shopping added to the history since the list opened.
    w->history = {s("Oat milk")};
    screen->header()->refreshButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([this] { return !screen->header()->isRefreshing(); }));
    // Matching ignores case: "oat" finds "Oat milk".
    QTest::keyClicks(screen->quickAddField(), s("oat"));
    ASSERT_TRUE(screen->suggestionList()->isVisible());
    ASSERT_GE(screen->suggestionList()->count(), 1);
    EXPECT_EQ(screen->suggestionList()->item(0)->text(), s("Oat milk"));
}

TEST_F(ShoppingDetailScreenTest, TappingASuggestionAddsItsNameWhateverIsTyped)
{
    // SetUp has already loaded an empty world, so the data set here is seen only through the
    // explicit load below.
    w->history = {s("Oat milk"), s("Milk chocolate")};
    ShoppingTemplate weekly;
    weekly.id = s("t1");
    w->templates = {weekly};
    ShoppingTemplateItem pinned;
    pinned.name = s("Milk");
    w->templateItems.insert(s("t1"), {pinned});
    await(screen->state()->loadSupportingData());
    deliver({});
    // "mil" is found anywhere in a name, not just at its start: besides "Milk" and "Milk
    // chocolate" it brings up "Oat milk", which makes three.
    QTest::keyClicks(screen->quickAddField(), s("mil"));
    ASSERT_TRUE(screen->suggestionList()->isVisible());
    ASSERT_EQ(screen->suggestionList()->count(), 3);
    EXPECT_EQ(screen->suggestionList()->item(0)->text(), s("Milk")); // the template's first
    // The template's name comes first and the history follows in its own order, so "Milk
    // chocolate" is at index 2.
    QListWidgetItem* chocolate = screen->suggestionList()->item(2);
    EXPECT_EQ(chocolate->text(), s("Milk chocolate"));
    // Emits the list's signal directly in place of a mouse click. The field holds just "mil" at
    // this point, so the name written must come from the tapped entry.
    emit screen->suggestionList()->itemClicked(chocolate);
    settle();
    EXPECT_TRUE(w->calls.contains(s("add L1 Milk chocolate")));
    EXPECT_TRUE(screen->quickAddField()->text().isEmpty());
    EXPECT_FALSE(screen->suggestionList()->isVisible());
}

TEST_F(ShoppingDetailScreenTest, AThumbnailIsReadThroughTheRepositoryOnly)
{
    // The world has no bytes for this address, so the read answers with nothing and the thumbnail
    // ends as failed.
    ShoppingListItem withPhoto = item("1", "milk", 1);
    withPhoto.imageUrl = s("store://photo");
    deliver({withPhoto, item("2", "bread", 2)});
    settle();
    // Counts exact entries: drawing the row again must not ask for the picture a second time.
    EXPECT_EQ(w->calls.count(s("image store://photo")), 1);
    EXPECT_EQ(tileOf(s("milk")).thumbnail, ShoppingItemTileData::Thumbnail::failed);
    EXPECT_EQ(tileOf(s("bread")).thumbnail, ShoppingItemTileData::Thumbnail::none);
    // An item without a picture address has no photo to open, while a failed thumbnail does not
    // stop the view from opening.
    EXPECT_EQ(screen->openPhoto(s("2")), nullptr);
    // QPointer turns null if the view is deleted, so no dangling pointer is left should closing it
    // destroy it.
    QPointer<ShoppingPhotoView> photo = screen->openPhoto(s("1"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->nameLabel()->text(), s("milk"));
    photo->close();
}

// At rest a row shows its tick and its name; the pencil and the red bin come
// with the pointer and are in the row's right-click menu, and Delete on the
// current row asks as the bin does.
TEST_F(ShoppingDetailScreenTest, AnItemsEditAndBinComeWithThePointerAndAreInItsMenu)
{
    deliver({item("1", "milk", 1), item("2", "cheese", 2)});
    QListView* list = screen->listView();
    QWidget* viewport = list->viewport();
    // Counts the clearly red pixels inside a rectangle of the drawn viewport, to tell whether the
    // bin is painted. Widget coordinates are used as image pixels, which fits a device pixel ratio
    // of 1.
    const auto redIn = [&](const QRect& r) {
        const QImage image = viewport->grab().toImage();
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 180 && c.green() < 120 && c.blue() < 120 ? 1 : 0;
            }
        return count;
    };
    // Wherever the platform's pointer starts, it is off the list.
    QHoverEvent away(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(viewport, &away);
    const QRect row = rowRect(s("milk"));
    const QRect bin = ShoppingItemTile::removeRect(row, tileOf(s("milk")));
    EXPECT_EQ(redIn(bin), 0);

    // Hover events are sent by hand, so the result does not depend on where the real pointer is.
    QHoverEvent enter(QEvent::HoverEnter, row.center(), viewport->mapToGlobal(row.center()), QPoint(-1, -1));
    QApplication::sendEvent(viewport, &enter);
    EXPECT_GT(redIn(bin), 10);
    // Only the row under the pointer shows its bin; its neighbour stays plain.
    EXPECT_EQ(redIn(ShoppingItemTile::removeRect(rowRect(s("cheese")), tileOf(s("cheese")))), 0);
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), row.center());
    QApplication::sendEvent(viewport, &leave);

    // The pointer has left by now, so the menu offers both actions without the buttons being
    // drawn.
    QContextMenuEvent click(QContextMenuEvent::Mouse, row.center(), viewport->mapToGlobal(row.center()));
    QApplication::sendEvent(viewport, &click);
    // The menu is looked up by its object name among the list's children, so renaming it or giving
    // it another parent breaks this.
    auto* menu = list->findChild<QMenu*>(s("shoppingRowMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? s("--") : action->text());
    EXPECT_EQ(texts, (QStringList{s("Select"), s("--"), s("Edit item"), s("Delete item")}));
    // Index 1 is the separator, so Edit is at 2 and Delete at 3, as the texts above confirm.
    menu->actions().at(2)->trigger();
    menu->actions().at(3)->trigger();
    menu->close();
    settle();
    EXPECT_EQ(dialogs, (QStringList{s("edit 1"), s("delete 1")}));

    // A widget gets keyboard focus only in the active window, so the window is activated before
    // the list is focused.
    QApplication::setActiveWindow(screen.get());
    list->setFocus(Qt::TabFocusReason);
    for (int r = 0; r < screen->model()->rowCount(); ++r)
        if (screen->model()->index(r).data().toString() == s("cheese"))
            list->setCurrentIndex(screen->model()->index(r));
    QTest::keyClick(list, Qt::Key_Delete);
    settle();
    EXPECT_EQ(dialogs.last(), s("delete 2"));
    EXPECT_FALSE(w->calls.join(QLatin1Char('|')).contains(s("tick")));
}

// The add button floats over the rows' bottom edge: scrolled to the end, the
// last item is above it, not under it.
TEST_F(ShoppingDetailScreenTest, TheAddButtonLeavesTheLastRowUncovered)
{
    // Thirty open items in no group, with sortOrder 0 to 29, so "thing 29" is the last row and
    // there is no basket after it.
    std::vector<ShoppingListItem> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(item(QByteArray::number(i).constData(), QByteArray("thing ").append(QByteArray::number(i)).constData(), i));
    deliver(many);
    QListView* list = screen->listView();
    list->scrollToBottom();
    settle();
    const QModelIndex last = screen->model()->index(screen->model()->rowCount() - 1);
    const QRect inView = list->visualRect(last);
    // Without this the overlap check could pass simply because the row is out of sight.
    ASSERT_TRUE(list->viewport()->rect().contains(inView)) << "scrolled to the end, the last row is in view";
    // The row is known in viewport coordinates and the button in those of its parent, so both are
    // mapped to the screen before they are compared.
    const QRect onScreen(list->viewport()->mapTo(screen.get(), inView.topLeft()), inView.size());
    QWidget* fab = screen->fab();
    ASSERT_NE(fab, nullptr);
    const QRect button(fab->parentWidget()->mapTo(screen.get(), fab->pos()), fab->size());
    EXPECT_FALSE(onScreen.intersects(button));
    // Nor does the button cover the quick-add bar under the rows.
    const QRect bar(screen->quickAddField()->mapTo(screen.get(), QPoint(0, 0)), screen->quickAddField()->size());
    EXPECT_FALSE(bar.intersects(button));
}

} // namespace shopping_detail_screen_test
