#include "app/shared/widgets/scroll_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace scroll_page_test {

using namespace orvello;

namespace {

struct Case {
    PageWidth kind;
    int window;
    int expectedColumn; // width of the column, margins included
};

class ScrollPageWidthTest : public ::testing::TestWithParam<Case> { };

// The column is bounded on a wide window, fills a narrow one, and stays centred
// with the scroll area (and so its scroll bar) as wide as the window.
TEST_P(ScrollPageWidthTest, ColumnIsBoundedAndCentred)
{
    const Case c = GetParam();
    QWidget window;
    auto* header = new QLabel(QStringLiteral("Header"));
    const ScrollPage page = makeScrollPage(&window, header, QMargins(16, 16, 16, 16), 8, c.kind);
    auto* field = new QLineEdit(page.content);
    page.column->addWidget(field);
    for (int i = 0; i < 40; ++i)
        page.column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), page.content));
    window.resize(c.window, 800);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(header->width(), c.window);
    EXPECT_EQ(page.scroll->width(), c.window);
    const int viewport = page.scroll->viewport()->width();
    EXPECT_EQ(page.content->width(), c.expectedColumn > 0 ? std::min(c.expectedColumn, viewport) : viewport);
    const int left = page.content->x();
    const int right = viewport - page.content->geometry().right() - 1;
    EXPECT_LE(std::abs(left - right), 1) << "left " << left << " right " << right;
    EXPECT_EQ(field->width(), page.content->width() - 32);
    // Forty rows overflow 800 px: the page scrolls rather than squeezing them.
    EXPECT_GT(page.scroll->verticalScrollBar()->maximum(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScrollPageWidthTest,
    ::testing::Values(Case { PageWidth::Form, 720, kFormPageWidth + 32 },
        Case { PageWidth::Form, 1280, kFormPageWidth + 32 },
        Case { PageWidth::Form, 2560, kFormPageWidth + 32 },
        Case { PageWidth::List, 720, kListPageWidth + 32 },
        Case { PageWidth::List, 1280, kListPageWidth + 32 },
        Case { PageWidth::List, 2560, kListPageWidth + 32 },
        Case { PageWidth::Grid, 1920, kGridPageWidth + 32 },
        Case { PageWidth::Full, 1920, 0 }));

// A body a screen built itself keeps its bound inside any holder.
TEST(BoundedColumnTest, HoldsAnExistingBodyCentredAndBounded)
{
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 0, 10, 0);
    column->addWidget(new QLineEdit(body));
    outer->addWidget(boundedColumn(body, PageWidth::Form));
    for (int width : { 500, 1280, 2560 }) {
        window.resize(width, 400);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(body->width(), std::min(width, kFormPageWidth + 20)) << width;
        EXPECT_LE(std::abs(body->x() - (width - body->geometry().right() - 1)), 1) << width;
    }
}

} // namespace

} // namespace scroll_page_test
