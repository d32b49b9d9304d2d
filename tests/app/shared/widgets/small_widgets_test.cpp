/*
 * Checks the small shared widgets and the icon font by drawing them into images, reading single
 * pixels, and sending mouse events. The theme is process-wide, so a test that reads colours
 * applies the theme it needs first, and one that switches away from light returns to it for the
 * tests that follow. The last group covers the draggable button, whose position is kept as a left
 * offset and a height above the bottom edge of its area.
 */
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/badge.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/spinner.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvello;

namespace {

// Draws a widget without showing it. The image takes the widget's current size, so callers resize
// it first. Polishing applies the style that showing would have applied, and the transparent fill
// keeps unpainted pixels from holding leftover memory.
QImage render(QWidget* w)
{
    w->ensurePolished();
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image);
    return image;
}

TEST(Icons, NamesMapToTheFontsCodePoints)
{
    Icons& icons = Icons::instance();
    // Without the font the lookups below would mean nothing, so the test stops here.
    ASSERT_TRUE(icons.isAvailable());
    EXPECT_GT(icons.nameCount(), 1000);
    EXPECT_EQ(icons.codePoint(QStringLiteral("add")), char32_t(0xe145));
    EXPECT_EQ(icons.codePoint(QStringLiteral("check")), char32_t(0xe5ca));
    // The code point lies below 0x10000, so a single QChar holds the glyph.
    EXPECT_EQ(iconGlyph(QStringLiteral("add")), QString(QChar(0xe145)));
    // An unknown name is not an error: it gives no code point, an empty glyph and a null icon.
    EXPECT_FALSE(icons.codePoint(QStringLiteral("no_such_icon")).has_value());
    EXPECT_TRUE(iconGlyph(QStringLiteral("no_such_icon")).isEmpty());
    EXPECT_TRUE(icon(QStringLiteral("no_such_icon")).isNull());
    EXPECT_TRUE(Icons::glyphFor(0).isEmpty());
    // Unicode ends at 0x10FFFF, so 0x110000 is the first value past it.
    EXPECT_TRUE(Icons::glyphFor(0x110000).isEmpty()) << "a stored code point outside Unicode";
}

TEST(Icons, IconsPaintInTheGivenOrThemeColour)
{
    AppThemes::apply(AppThemeMode::light);
    const QImage red = icon(QStringLiteral("favorite"), QColor(Qt::red)).pixmap(48, 48).toImage();
    bool sawRed = false;
    // Edge pixels are blended, so the scan looks for one fully opaque red pixel and both loops
    // stop at the first. The limits leave room for small colour differences.
    for (int y = 0; y < red.height() && !sawRed; ++y)
        for (int x = 0; x < red.width() && !sawRed; ++x)
            sawRed = red.pixelColor(x, y).alpha() == 255 && red.pixelColor(x, y).red() > 200 &&
                     red.pixelColor(x, y).green() < 40;
    EXPECT_TRUE(sawRed);

    AppThemes::apply(AppThemeMode::highContrast);
    // No colour is given this time, so the icon takes the one of the theme just applied.
    const QImage black = icon(QStringLiteral("favorite")).pixmap(48, 48).toImage();
    EXPECT_EQ(black.pixelColor(24, 24).rgb(), QColor(Qt::black).rgb()) << "the middle of the heart";
    AppThemes::apply(AppThemeMode::light);
}

TEST(Chips, ChoiceFilterAndActionChipsBehaveAsTheirKind)
{
    AppThemes::apply(AppThemeMode::light);
    QWidget parent;
    auto* day = new ChoiceChip(QStringLiteral("Day"), &parent);
    auto* week = new ChoiceChip(QStringLiteral("Week"), &parent);
    // A button group is exclusive by default, so checking one chip unchecks the other. The chips
    // themselves belong to the parent widget.
    QButtonGroup group;
    group.addButton(day);
    group.addButton(week);
    day->setChecked(true);
    QTest::mouseClick(week, Qt::LeftButton);
    EXPECT_TRUE(week->isSelected());
    EXPECT_FALSE(day->isSelected()) << "one choice of a set at a time";

    auto* unpaid = new FilterChip(QStringLiteral("Unpaid"), &parent);
    // Taken while the chip is unselected, to compare with its width once the tick is there.
    const int narrow = unpaid->sizeHint().width();
    QTest::mouseClick(unpaid, Qt::LeftButton);
    EXPECT_TRUE(unpaid->isSelected());
    EXPECT_GT(unpaid->sizeHint().width(), narrow) << "a selected filter chip makes room for its tick";
    QTest::mouseClick(unpaid, Qt::LeftButton);
    EXPECT_FALSE(unpaid->isSelected());

    auto* share = new ActionChip(QStringLiteral("Share"), QStringLiteral("share"), &parent);
    QSignalSpy clicked(share, &QAbstractButton::clicked);
    QTest::mouseClick(share, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(share->isCheckable());

    // A disabled button ignores the mouse, so the count stays at the one click made before.
    share->setDisabled(true);
    QTest::mouseClick(share, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(Chips, SelectedChipIsFilledWithTheSecondaryContainer)
{
    AppThemes::apply(AppThemeMode::light);
    FilterChip chip(QStringLiteral("Food"));
    // Nothing lays out a chip without a parent, so it gets its preferred size before it is drawn.
    chip.resize(chip.sizeHint());
    chip.setChecked(true);
    const QImage image = render(&chip);
    // This pixel lies 4 px in from the right edge at mid-height, where the fill shows rather than
    // the label.
    EXPECT_EQ(image.pixelColor(chip.width() - 4, chip.height() / 2).rgb(),
              AppThemes::current().colors.secondaryContainer.rgb());
}

struct BadgeCase {
    int count;
    const char* text;
    bool visible;
};

TEST(Badge, ShowsTheCountUpTo99AndHidesAtZero)
{
    QWidget bell;
    bell.resize(40, 40);
    // Declared after the bell, so the badge is destroyed first and the bell never tries to delete
    // an object on the stack.
    Badge badge;
    badge.attachTo(&bell);
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TransparentForMouseEvents)) << "the disc does not take clicks";
    // The rows sit on both sides of each limit: 99 is still written out, 100 becomes "99+", and a
    // negative count hides the badge just as zero does.
    const BadgeCase cases[] = {{0, "", false}, {1, "1", true}, {99, "99", true}, {100, "99+", true},
                               {2500, "99+", true}, {-3, "", false}};
    for (const BadgeCase& c : cases) {
        SCOPED_TRACE(c.count);
        badge.setCount(c.count);
        EXPECT_EQ(badge.text(), QString::fromLatin1(c.text));
        // The bell is never shown, so isVisible would be false in every row. This asks instead
        // whether the badge would appear once the bell does.
        EXPECT_EQ(badge.isVisibleTo(&bell), c.visible);
    }
    badge.setCount(5);
    // QRect::right() is the last column inside the rectangle, so on a 40 px bell the badge must
    // end at 39.
    EXPECT_EQ(badge.geometry().right(), bell.width() - 1) << "over the top-right corner";
    EXPECT_EQ(badge.geometry().top(), 0);
    EXPECT_EQ(badge.height(), 16);
}

TEST(Spinner, TurnsOnlyWhileShown)
{
    QWidget window;
    auto* spinner = new Spinner(&window, 24);
    EXPECT_EQ(spinner->sizeHint(), QSize(24, 24));
    EXPECT_FALSE(spinner->isSpinning());
    // Showing the window shows its child too, and that starts the spinner; before this it must not
    // run.
    window.show();
    EXPECT_TRUE(spinner->isSpinning());
    spinner->hide();
    EXPECT_FALSE(spinner->isSpinning());
}

TEST(Card, ClickableCardEmitsClickedAndPaintsTheThemeColour)
{
    AppThemes::apply(AppThemeMode::classic);
    Card card;
    card.resize(200, 100);
    QSignalSpy clicked(&card, &Card::clicked);
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0) << "a plain card is not a button";
    card.setClickable(true);
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // Made plain again so the pixel check sees the ordinary card. The pixel at (100, 50) is the
    // middle of the 200 by 100 card.
    card.setClickable(false);
    EXPECT_EQ(render(&card).pixelColor(100, 50).rgb(), QColor(Qt::white).rgb());

    AppThemes::apply(AppThemeMode::highContrast);
    const QImage hc = render(&card);
    EXPECT_EQ(hc.pixelColor(100, 50).rgb(), QColor(Qt::white).rgb());
    // Near the left edge the test asks for a dark pixel, not exact black, as a border may be
    // blended with what lies beside it.
    EXPECT_LT(QColor(hc.pixelColor(3, 50)).lightness(), 100) << "the black border";
    AppThemes::apply(AppThemeMode::light);
}

TEST(FloatingActionButton, IsA56PixelButtonOrExtendedWithALabel)
{
    AppThemes::apply(AppThemeMode::classic);
    FloatingActionButton fab(QStringLiteral("add"));
    EXPECT_EQ(fab.sizeHint(), QSize(56, 56));
    EXPECT_FALSE(fab.isExtended());
    fab.resize(fab.sizeHint());
    // At mid-height and 12 px from the left, this pixel is inside the button but clear of the icon
    // in its middle.
    EXPECT_EQ(render(&fab).pixelColor(12, 28).rgb(), QColor("#001A4D").rgb());
    QSignalSpy clicked(&fab, &QAbstractButton::clicked);
    QTest::mouseClick(&fab, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    FloatingActionButton extended(QStringLiteral("add"), QStringLiteral("New list"));
    EXPECT_TRUE(extended.isExtended());
    // A label widens the button and leaves its height at 56.
    EXPECT_GT(extended.sizeHint().width(), 56);
    EXPECT_EQ(extended.sizeHint().height(), 56);
    AppThemes::apply(AppThemeMode::light);
}

// A 400 by 600 area with a 56 px button and a margin of 16. The left offset can therefore run from
// 0 to 400 - 56 = 344.
class DraggableFabTest : public ::testing::Test {
protected:
    DraggableFabTest()
    {
        area_.resize(400, 600);
        fab_ = new FloatingActionButton(QStringLiteral("add"));
        drag_ = new DraggableFab(fab_, 16, &area_);
        area_.show();
    }
    QWidget area_;
    FloatingActionButton* fab_ = nullptr;
    DraggableFab* drag_ = nullptr;
};

TEST_F(DraggableFabTest, StartsCentredAboveTheBottomEdge)
{
    EXPECT_FALSE(drag_->wasDragged());
    EXPECT_DOUBLE_EQ(drag_->left(), 400 / 2.0 - 28);
    EXPECT_DOUBLE_EQ(drag_->bottom(), 16);
    // The bottom value counts upwards from the area's lower edge, while geometry counts down from
    // the top: 600 - 16 - 56 = 528.
    EXPECT_EQ(fab_->geometry(), QRect(172, 600 - 16 - 56, 56, 56));
}

// An extended button with a label is wider than the round one: it stands
// centred too, on any area's width, and stays so when the area resizes.
TEST(DraggableFabExtended, AButtonWithALabelStandsCentred)
{
    QWidget area;
    area.resize(900, 600);
    auto* fab = new FloatingActionButton(QStringLiteral("add"), QStringLiteral("New group"));
    DraggableFab drag(fab, 16, &area);
    area.show();
    // If the label did not widen the button, this would merely repeat the round case.
    ASSERT_GT(fab->width(), FloatingActionButton::kSize);
    // Integer centres of odd and even widths can differ by one pixel.
    EXPECT_NEAR(fab->geometry().center().x(), area.rect().center().x(), 1);
    area.resize(1400, 600);
    QApplication::processEvents();
    EXPECT_NEAR(fab->geometry().center().x(), area.rect().center().x(), 1);
}

// A drag and the position expected after it, with a positive y pointing down the screen and so
// lowering bottom.
struct DragCase {
    const char* name;
    QPointF delta;
    double left;
    double bottom;
};

TEST_F(DraggableFabTest, DragsStayOnScreenSidewaysAndAboveTheBottom)
{
    // The rows build on each other, as the position is not reset. From 172 and 16, 500 down stops
    // at 0, then 2000 up gives 2000, not 1516: the overshoot is dropped. Left stops at 0, then at
    // 344, and the last row gives 344 - 10 = 334 and 2000 - 30 = 1970.
    const DragCase cases[] = {
        {"down past the bottom edge", {0, 500}, 172, 0},
        {"up has no limit", {0, -2000}, 172, 2000},
        {"far left", {-1000, 0}, 0, 2000},
        {"far right", {1000, 0}, 400 - 56, 2000},
        {"a small move", {-10, 30}, 334, 1970},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        drag_->dragBy(c.delta);
        EXPECT_DOUBLE_EQ(drag_->left(), c.left);
        EXPECT_DOUBLE_EQ(drag_->bottom(), c.bottom);
    }
    EXPECT_TRUE(drag_->wasDragged());
}

TEST_F(DraggableFabTest, AMouseDragMovesTheButtonWithoutClickingIt)
{
    QSignalSpy clicked(fab_, &QAbstractButton::clicked);
    QTest::mousePress(fab_, Qt::LeftButton, {}, QPoint(28, 28));
    // Positions are the button's own, and it moves under the pointer: the
    // pointer goes 20 up, then 40 left and 40 up on the screen.
    QTest::mouseMove(fab_, QPoint(28, 8));
    // The button has already followed the first move, so the pressed point (28, 28) is under the
    // pointer again, and -12 is 40 px from it on both axes. In all that is 60 up and 40 left.
    QTest::mouseMove(fab_, QPoint(-12, -12));
    // The release lies inside the button, where a press without a drag would count as a click.
    QTest::mouseRelease(fab_, Qt::LeftButton, {}, QPoint(28, 28));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_DOUBLE_EQ(drag_->bottom(), 16 + 60);
    EXPECT_DOUBLE_EQ(drag_->left(), 172 - 40);

    QTest::mouseClick(fab_, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1) << "a press without a move is still a click";
}

} // namespace
