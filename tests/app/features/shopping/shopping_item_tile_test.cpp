/*
 * Checks the shopping item tile and its photo view without drawing anything or comparing pixels.
 * The subtitle cases run through a table that feeds two item types, so both text functions must
 * agree. The layout tests ask static functions for rectangles, then send the centres of those
 * rectangles back through hit testing and map the resulting parts to actions. The photo tests
 * start a coroutine loader, wait for loading to end and then read the state of the child widgets.
 */
#include "app/features/shopping/widgets/shopping_item_tile.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/zoomable_image_view.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace shopping_item_tile_test {

using namespace orvello;
using testing_support::s;

// One row of the subtitle table. An unset `expected` means that no subtitle at all may come back,
// which is different from an empty string.
struct SubtitleCase {
    const char* what;
    std::optional<qint64> count;
    std::optional<double> size;
    std::optional<QString> unit;
    std::optional<QString> notes;
    std::optional<QString> expected;
};

TEST(ShoppingItemSubtitle, JoinsTheQuantityAndTheNotes)
{
    // A zero count with a zero size gives no quantity label, and empty notes add nothing, so the
    // last row expects no value. Whitespace counts as content: " ripe " comes back with both
    // spaces.
    const std::vector<SubtitleCase> cases = {
        {"both", 2, 500, s("g"), s("organic"), s("2 × 500g  •  organic")},
        {"notes only, no separator", std::nullopt, std::nullopt, std::nullopt, s("organic"), s("organic")},
        {"notes kept untrimmed", std::nullopt, std::nullopt, std::nullopt, s(" ripe "), s(" ripe ")},
        {"quantity only", 3, std::nullopt, std::nullopt, std::nullopt, s("3")},
        {"empty notes are none", 3, std::nullopt, std::nullopt, s(""), s("3")},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no label and empty notes", 0, 0, std::nullopt, s(""), std::nullopt},
    };
    for (const SubtitleCase& c : cases) {
        ShoppingListItem item;
        item.name = s("x");
        item.itemCount = c.count;
        item.size = c.size;
        item.sizeUnit = c.unit;
        item.notes = c.notes;
        // `c.what` names the failing row, since the expectation's line number is the same for each
        // pass of the loop.
        EXPECT_EQ(itemSubtitleText(item), c.expected) << c.what;
        ShoppingTemplateItem templateItem;
        templateItem.name = s("x");
        templateItem.itemCount = c.count;
        templateItem.size = c.size;
        templateItem.sizeUnit = c.unit;
        templateItem.notes = c.notes;
        EXPECT_EQ(templateItemSubtitleText(templateItem), c.expected) << c.what;
    }
}

TEST(ShoppingItemTileLayout, ButtonsAndThumbnailOnlyWhereTheyBelong)
{
    const QRect row(0, 0, 400, ShoppingItemTile::kHeight);
    ShoppingItemTileData plain;
    plain.item.name = s("milk");
    EXPECT_TRUE(ShoppingItemTile::thumbnailRect(row, plain).isEmpty());
    // No photo, no gap: the edit button sits right beside the delete button.
    EXPECT_EQ(ShoppingItemTile::editRect(row, plain).right() + 1, ShoppingItemTile::removeRect(row, plain).left());

    ShoppingItemTileData photo = plain;
    photo.item.imageUrl = s("store://p");
    const QRect thumb = ShoppingItemTile::thumbnailRect(row, photo);
    EXPECT_EQ(thumb.size(), QSize(40, 40));
    // The 1 corrects for the inclusive right edge and the 4 is the gap in pixels between the
    // thumbnail and the edit button.
    EXPECT_EQ(thumb.right() + 1 + 4, ShoppingItemTile::editRect(row, photo).left());

    // Copied from the item with a photo, so the empty thumbnail here comes from selection mode and
    // not from a missing image.
    ShoppingItemTileData selecting = photo;
    selecting.selectionMode = true;
    EXPECT_TRUE(ShoppingItemTile::editRect(row, selecting).isEmpty());
    EXPECT_TRUE(ShoppingItemTile::removeRect(row, selecting).isEmpty());
    EXPECT_TRUE(ShoppingItemTile::thumbnailRect(row, selecting).isEmpty());
    EXPECT_EQ(ShoppingItemTile::height(plain), ShoppingItemTile::kHeight);
    // Notes give the tile a subtitle, and that selects the taller height.
    photo.item.notes = s("organic");
    EXPECT_EQ(ShoppingItemTile::height(photo), ShoppingItemTile::kHeightWithSubtitle);
}

TEST(ShoppingItemTileLayout, APressDoesWhatThePartSays)
{
    const QRect row(0, 0, 400, ShoppingItemTile::kHeight);
    ShoppingItemTileData data;
    data.item.name = s("milk");
    data.item.imageUrl = s("store://p");
    // Captures `data` by reference, so the later switch to selection mode also affects this
    // helper.
    const auto at = [&](const QRect& r) { return ShoppingItemTile::partAt(row, data, r.center()); };
    EXPECT_EQ(at(ShoppingItemTile::leadingRect(row)), ShoppingTilePart::tick);
    EXPECT_EQ(at(ShoppingItemTile::thumbnailRect(row, data)), ShoppingTilePart::thumbnail);
    EXPECT_EQ(at(ShoppingItemTile::editRect(row, data)), ShoppingTilePart::edit);
    EXPECT_EQ(at(ShoppingItemTile::removeRect(row, data)), ShoppingTilePart::remove);
    EXPECT_EQ(ShoppingItemTile::partAt(row, data, QPoint(150, 20)), ShoppingTilePart::row);

    struct Case {
        ShoppingTilePart part;
        bool selecting;
        ShoppingTileAction action;
    };
    const std::vector<Case> cases = {
        {ShoppingTilePart::row, false, ShoppingTileAction::tick},
        {ShoppingTilePart::tick, false, ShoppingTileAction::tick},
        {ShoppingTilePart::thumbnail, false, ShoppingTileAction::openPhoto},
        {ShoppingTilePart::edit, false, ShoppingTileAction::edit},
        {ShoppingTilePart::remove, false, ShoppingTileAction::remove},
        {ShoppingTilePart::row, true, ShoppingTileAction::toggleSelection},
        {ShoppingTilePart::checkbox, true, ShoppingTileAction::toggleSelection},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShoppingItemTile::actionFor(c.part, c.selecting), c.action) << int(c.part) << c.selecting;
    // The leading rectangle does not depend on the mode; the same point now reports the checkbox
    // instead of the tick.
    data.selectionMode = true;
    EXPECT_EQ(at(ShoppingItemTile::leadingRect(row)), ShoppingTilePart::checkbox);
}

TEST(ShoppingPhotoViewTest, ShowsThePhotoZoomableFromHalfToFourTimes)
{
    QWidget host;
    host.resize(600, 800);
    QImage picture(20, 10, QImage::Format_RGB32);
    // A `QImage` created from a size starts with uninitialised pixels, so it is filled before use.
    picture.fill(Qt::blue);
    auto* view = new ShoppingPhotoView(s("Milk"), [picture]() -> QCoro::Task<std::optional<QImage>> {
        std::optional<QImage> answer = picture;
        co_return answer;
    }, &host);
    // The load finishes asynchronously. A fatal assertion ends the test here on a timeout, before
    // the checks below read a half-loaded view.
    ASSERT_TRUE(testing_support::waitUntil([view] { return !view->isLoading(); }));
    EXPECT_TRUE(view->imageView()->hasImage());
    // `isHidden()` reads the widget's own hidden flag. `isVisible()` would be false regardless,
    // because the host is never shown.
    EXPECT_TRUE(view->failurePanel()->isHidden());
    EXPECT_EQ(view->nameLabel()->text(), s("Milk"));
    // Out-of-range values are clamped rather than ignored: 10 becomes 4.0 and 0.1 becomes 0.5.
    view->imageView()->setZoom(10);
    EXPECT_DOUBLE_EQ(view->imageView()->zoom(), 4.0);
    view->imageView()->setZoom(0.1);
    EXPECT_DOUBLE_EQ(view->imageView()->zoom(), 0.5);
}

TEST(ShoppingPhotoViewTest, AFailedLoadShowsTheBrokenImage)
{
    QWidget host;
    auto* view = new ShoppingPhotoView(s("Milk"), []() -> QCoro::Task<std::optional<QImage>> {
        throw std::runtime_error("gone");
        // Never reached, but the `co_return` makes this lambda a coroutine. The exception is
        // therefore stored in the task and surfaces when it is awaited, instead of escaping from
        // the call itself.
        co_return std::nullopt;
    }, &host);
    ASSERT_TRUE(testing_support::waitUntil([view] { return !view->isLoading(); }));
    EXPECT_FALSE(view->imageView()->hasImage());
    EXPECT_FALSE(view->failurePanel()->isHidden());
    // A failure must also end the busy state, leaving the failure panel without a spinner beside
    // it.
    EXPECT_TRUE(view->spinner()->isHidden());
}

} // namespace shopping_item_tile_test
