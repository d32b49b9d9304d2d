/*
 * Checks small layout widgets by exact numbers and by the pixels they paint. The WrapRow tests
 * fill a row with children of known size, give it a width and compare positions and heights with
 * sums done by hand. A child that changes after the row is shown is placed again only once the
 * posted events have run, so those tests send them before looking. The FadingText and Divider
 * tests apply a theme first, then render the widget to an image and read single pixels.
 */
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/fading_text.h"
#include "app/shared/widgets/wrap_row.h"

#include <QCoreApplication>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvello;

namespace {

// A child whose preferred size is fixed, so the row's arithmetic is exact.
class Block : public QWidget {
public:
    explicit Block(int width)
        : width_(width)
    {
    }
    QSize sizeHint() const override { return QSize(width_, 20); }
    void grow(int width)
    {
        width_ = width;
        // Tells the parent that the size hint changed by posting it a layout request; without this
        // the row would go on using the old width.
        updateGeometry();
    }

private:
    int width_;
};

std::vector<QPoint> positions(const std::vector<Block*>& blocks)
{
    std::vector<QPoint> out;
    for (const Block* b : blocks)
        out.push_back(b->pos());
    return out;
}

TEST(WrapRow, WrapsWhereTheWidthRunsOutAndCentresEachRowWhenAsked)
{
    // Three children of 100, 60 and 80 with 10 between them.
    const struct {
        const char* name;
        int width;
        bool centred;
        // At 260 the children fit exactly: 100 + 10 + 60 + 10 + 80. At 259 the third wraps, and
        // centring puts the first row, 170 wide, at (259 - 170) / 2 = 44 and the second, 80 wide,
        // at 89, both rounded down.
        std::vector<QPoint> expected;
        // Rows are 20 high with the same gap of 10 between them, so two rows take 50 and three
        // take 80.
        int height;
    } cases[] = {
        {"all fit", 260, false, {{0, 0}, {110, 0}, {180, 0}}, 20},
        {"exactly the width", 260, true, {{0, 0}, {110, 0}, {180, 0}}, 20},
        {"the third wraps", 259, false, {{0, 0}, {110, 0}, {0, 30}}, 50},
        {"the third wraps, centred", 259, true, {{44, 0}, {154, 0}, {89, 30}}, 50},
        {"narrower than one child: one each, none left empty", 50, false, {{0, 0}, {0, 30}, {0, 60}}, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapRow row(10);
        std::vector<Block*> blocks = {new Block(100), new Block(60), new Block(80)};
        for (Block* b : blocks)
            row.add(b);
        row.setCentred(c.centred);
        row.show();
        row.resize(c.width, row.heightForWidth(c.width));
        EXPECT_EQ(positions(blocks), c.expected);
        EXPECT_EQ(row.heightForWidth(c.width), c.height);
    }
}

TEST(WrapRow, ItsMinimumIsOneRowAsWideAsTheWidestChildAndALayoutGivesItItsHeight)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    // Without margins the row gets the page's full 200, which the expected height depends on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new WrapRow(10);
    for (int w : {100, 60, 80})
        row->add(new Block(w));
    layout->addWidget(row);
    layout->addStretch(1);

    // Not the stacked height: a window would keep that however wide it is.
    EXPECT_EQ(row->minimumSizeHint(), QSize(100, 20));
    // The preferred size is everything on one row: 100 + 60 + 80 and two gaps of 10.
    EXPECT_EQ(row->sizeHint(), QSize(260, 20));
    page.resize(200, 400);
    page.show();
    layout->activate();
    // 100 + 10 + 60 = 170 fits in 200 and the 80 does not, so the row needs 20 + 10 + 20.
    EXPECT_EQ(row->height(), 50) << "two rows at 200 wide";
}

TEST(WrapRow, AChildThatGrowsIsPlacedAgainAtItsNewSize)
{
    WrapRow row(10);
    std::vector<Block*> blocks = {new Block(40), new Block(40)};
    for (Block* b : blocks)
        row.add(b);
    row.show();
    row.resize(200, row.heightForWidth(200));
    blocks[0]->grow(70);
    // Delivers the layout request posted by grow(). The second child then starts at 70 + 10 = 80.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(blocks[0]->width(), 70);
    EXPECT_EQ(blocks[1]->pos(), QPoint(80, 0));
}

TEST(WrapRow, AHiddenChildTakesNoRoomAndTakesItBackWhenShown)
{
    WrapRow row(10);
    std::vector<Block*> blocks = {new Block(100), new Block(60), new Block(80)};
    for (Block* b : blocks)
        row.add(b);
    blocks[1]->hide();
    row.show();
    row.resize(200, row.heightForWidth(200));
    // The hidden child's gap goes with it, so the third child starts at 100 + 10, and 190 in all
    // fits on one row.
    EXPECT_EQ(blocks[2]->pos(), QPoint(110, 0));
    EXPECT_EQ(row.heightForWidth(200), 20);
    EXPECT_EQ(row.sizeHint(), QSize(190, 20));

    blocks[1]->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(blocks[1]->pos(), QPoint(110, 0));
    // With the middle child back, the first two take 170 and the third no longer fits within 200.
    EXPECT_EQ(blocks[2]->pos(), QPoint(0, 30));
}

TEST(WrapRow, AChildAddedToARowOnScreenShowsUnlessItWasHiddenOnPurpose)
{
    // Chips that arrive after the row is on screen (members read late) must
    // show like those added before; Qt alone leaves them hidden.
    const struct {
        const char* name;
        bool parentedFirst;
        bool hiddenFirst;
        bool shown;
    } cases[] = {
        {"made without a parent", false, false, true},
        {"made as the row's child", true, false, true},
        {"hidden before it was added", false, true, false},
        {"made as the row's child, then hidden", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrapRow row(10);
        row.add(new Block(40));
        row.show();
        auto* late = new Block(60);
        if (c.parentedFirst)
            late->setParent(&row);
        // Hiding a widget that was never shown changes nothing on screen, but Qt records that it
        // was asked for. That sets this case apart from a child that is merely not shown yet.
        if (c.hiddenFirst)
            late->hide();
        row.add(late);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(late->isVisible(), c.shown);
        // 40 + 10 + 60 when the late child counts; a hidden one adds neither its width nor a gap.
        EXPECT_EQ(row.sizeHint().width(), c.shown ? 110 : 40);
    }
}

TEST(FadingText, FadesOnlyWhenTheWrappedTextIsTallerThanItIs)
{
    AppThemes::apply(AppThemeMode::light);
    const QString longText = QStringLiteral("Split bills, track shared costs and settle up with ease, whatever the "
                                            "currency and however many people share them.");
    const struct {
        const char* name;
        QString text;
        // The two long cases share a width and so wrap alike; only the height decides whether the
        // text overflows.
        QSize size;
        bool overflows;
    } cases[] = {
        {"short text, room to spare", QStringLiteral("Budgets"), QSize(160, 36), false},
        {"long text, narrow and low", longText, QSize(120, 30), true},
        {"long text, room for every line", longText, QSize(120, 400), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FadingText text(c.text);
        text.resize(c.size);
        EXPECT_EQ(text.overflows(), c.overflows);
        EXPECT_EQ(text.toolTip(), c.text) << "the whole text, however much shows";

        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws without the window background, which could otherwise leave opaque pixels where the
        // text has faded to nothing.
        text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The bottom row of pixels is fully faded out when the text overflows.
        int bottomInk = 0;
        // Alpha cannot be negative, so a sum of 0 means that every pixel of the bottom row is
        // fully transparent.
        for (int x = 0; x < image.width(); ++x)
            bottomInk += qAlpha(image.pixel(x, image.height() - 1));
        if (c.overflows) {
            EXPECT_EQ(bottomInk, 0);
        }
    }
}

TEST(Divider, TakesTheThemesDividerColourAndWidth)
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::highContrast}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Applied before the divider is made, so that it is built under the theme it is compared
        // with.
        AppThemes::apply(mode);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* divider = new Divider(&page);
        layout->addWidget(divider);
        page.resize(100, 40);
        page.show();
        layout->activate();
        const AppTheme& theme = AppThemes::current();
        EXPECT_EQ(divider->height(), theme.components.dividerWidth);
        const QImage image = divider->grab().toImage();
        // Samples the middle of the 100 wide page, clear of the layout's side margins. rgb()
        // leaves alpha out of the comparison.
        EXPECT_EQ(image.pixelColor(50, 0).rgb(), theme.components.divider.rgb());
    }
    // The current theme is shared by the whole process, so later tests get the light one back.
    AppThemes::apply(AppThemeMode::light);
}

} // namespace
