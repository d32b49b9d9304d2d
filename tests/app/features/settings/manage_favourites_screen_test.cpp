/*
 * Drives the favourites management screen, and in one test its ManageFavouritesState alone,
 * against the stored list. Tests write favourites through UserRepository, open the screen or start
 * the state, wait for loading() to turn false, then move or remove rows. Results are checked
 * twice: in the shown rows and in a fresh read of the store. A move is saved after the call
 * returns, so its stored order is polled with waitUntil.
 */
#include "app/features/settings/manage_favourites_screen.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/widgets/app_header.h"

#include "tests/app/features/settings/settings_test_fixture.h"

#include <QTest>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace manage_favourites_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

FavouriteItem favourite(const char* id, const char* label)
{
    FavouriteItem f;
    f.id = QString::fromLatin1(id);
    f.label = QString::fromLatin1(label);
    f.routeKey = QStringLiteral("group_detail");
    f.params.insert(QStringLiteral("id"), f.id);
    f.iconCodePoint = 0xe7ef;
    f.iconFontFamily = kFavouriteIconFamily;
    f.parentRouteKey = QStringLiteral("group_list");
    return f;
}

QStringList idsOf(const std::vector<FavouriteItem>& items)
{
    QStringList ids;
    for (const FavouriteItem& f : items)
        ids << f.id;
    return ids;
}

class ManageFavouritesTest : public SettingsScreenTest {
protected:
    void store(std::vector<FavouriteItem> items)
    {
        const UserRepository users;
        await(users.saveFavourites(std::move(items)));
    }
    std::vector<FavouriteItem> stored()
    {
        const UserRepository users;
        return await(users.getFavourites());
    }
    // Returns once loading has ended, whether the read worked or failed, so rows() and
    // emptyLabel() can be checked straight away. The list must be stored before this call.
    ManageFavouritesScreen* open()
    {
        auto* screen = push(new ManageFavouritesScreen);
        EXPECT_TRUE(waitUntil([screen] { return !screen->state()->loading(); }));
        return screen;
    }
    static QStringList shownLabels(const ManageFavouritesScreen* screen)
    {
        QStringList labels;
        for (QWidget* row : screen->rows())
            labels << row->findChild<QLabel*>("favouriteLabel")->text();
        return labels;
    }
    // Const and shared by the tests: store() takes its list by value, so the move inside it only
    // consumes a copy.
    const std::vector<FavouriteItem> three_ = {favourite("a", "Flat"), favourite("b", "Trip"), favourite("c", "Budget")};
};

TEST_F(ManageFavouritesTest, MovingARowFollowsTheInsertBeforeRule)
{
    struct Case {
        int from;
        int to;
        QStringList order;
    };
    // `to` is a position in the list before the row is taken out. In {0, 2} row a goes before c,
    // which sits at index 2, giving b, a, c. With three rows, 3 means the end and 4 is already out
    // of range.
    const Case cases[] = {
        {0, 3, {"b", "c", "a"}},  // first to the end
        {0, 2, {"b", "a", "c"}},
        {2, 0, {"c", "a", "b"}},
        {1, 1, {"a", "b", "c"}},
        {1, 2, {"a", "b", "c"}},  // before its own successor: no move
        {0, 4, {"a", "b", "c"}},  // out of range: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // Written afresh for each case because the previous one saved its own order.
        store(three_);
        ManageFavouritesState state;
        state.start();
        ASSERT_TRUE(waitUntil([&] { return !state.loading(); }));
        state.reorder(c.from, c.to);
        EXPECT_EQ(idsOf(state.items()), c.order);
        EXPECT_TRUE(waitUntil([&] { return idsOf(stored()) == c.order; }));
    }
}

TEST_F(ManageFavouritesTest, DraggingTheFirstRowByItsHandleToTheEndSavesTheWholeList)
{
    store(three_);
    ManageFavouritesScreen* screen = open();
    ASSERT_EQ(shownLabels(screen), (QStringList{"Flat", "Trip", "Budget"}));
    const AppHeader* header = screen->findChild<AppHeader*>();
    EXPECT_EQ(header->titleLabel()->text(), "Manage Favourites");

    QLabel* handle = screen->dragHandle("a");
    ASSERT_NE(handle, nullptr);
    QWidget* last = screen->rows().back();
    // The target is 2 pixels above the bottom edge of the last row. It goes through the window
    // because mapTo and mapFrom need a common ancestor, and the handle does not contain that row.
    const QPoint belowLast = handle->mapFrom(handle->window(), last->mapTo(handle->window(), QPoint(10, last->height() - 2)));
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // A move carries no button of its own, but the held left button has to be in buttons() for the
    // event to count as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(belowLast), handle->mapToGlobal(QPointF(belowLast)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, belowLast);

    EXPECT_EQ(shownLabels(screen), (QStringList{"Trip", "Budget", "Flat"})) << "shown before the save";
    ASSERT_TRUE(waitUntil([this] { return idsOf(stored()) == QStringList({"b", "c", "a"}); }));
    // Compares the whole item, so label, route, parameters and icon have to survive the move, not
    // just the id.
    EXPECT_EQ(stored().back(), three_.front()) << "every other field is carried unchanged";
}

TEST_F(ManageFavouritesTest, RemovingTheOnlyFavouriteShowsTheEmptyText)
{
    // Two rows share the id "a". Removal goes by id, so the single click below clears both and
    // brings up the empty text.
    store({favourite("a", "Flat"), favourite("a", "Flat again")});
    ManageFavouritesScreen* screen = open();
    ASSERT_EQ(screen->rows().size(), 2u);
    QToolButton* remove = screen->removeButton("a");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), "Remove");
    remove->click();
    ASSERT_TRUE(waitUntil([screen] { return screen->emptyLabel()->isVisible(); }));
    EXPECT_EQ(screen->emptyLabel()->text(), "No favourites yet.\nTap the ★ on any screen to add one.");
    EXPECT_TRUE(stored().empty()) << "every row of that id goes";
}

TEST_F(ManageFavouritesTest, RemovingOneKeepsTheOthersInOrder)
{
    store(three_);
    ManageFavouritesScreen* screen = open();
    screen->removeButton("b")->click();
    // The stored list is read once after this wait, without polling, so the test relies on the
    // removal being saved by the time the row disappears.
    ASSERT_TRUE(waitUntil([screen] { return screen->rows().size() == 2; }));
    EXPECT_EQ(shownLabels(screen), (QStringList{"Flat", "Budget"}));
    EXPECT_EQ(idsOf(stored()), (QStringList{"a", "c"}));
}

TEST_F(ManageFavouritesTest, NothingStoredAndAFailedReadBothShowTheEmptyText)
{
    ManageFavouritesScreen* none = open();
    EXPECT_TRUE(none->emptyLabel()->isVisible());

    store(three_);
    // Switched on after store(), so a list of three does exist and only reading it fails. The
    // screen must then look as it does for an empty list.
    setReadsFail(true);
    ManageFavouritesScreen* failed = open();
    EXPECT_TRUE(failed->emptyLabel()->isVisible());
    EXPECT_TRUE(failed->rows().empty());
}

} // namespace

} // namespace manage_favourites_screen_test
