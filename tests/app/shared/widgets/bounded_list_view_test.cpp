#include "app/shared/widgets/bounded_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QStringListModel>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace orvello;

namespace {

// A list that scrolls itself keeps its rows in the page's column while the
// view, and so its scroll bar, spans the window; the wheel over the margins
// beside the rows scrolls it as it would over the rows.
TEST(BoundedListViewTest, RowsSitInTheCentredColumnAndTheWheelScrollsFromTheMargins)
{
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QStringLiteral("Row %1").arg(i);
    QStringListModel model(rows);
    for (const int width : {720, 1280, 2560}) {
        SCOPED_TRACE(width);
        BoundedListView view(PageWidth::List);
        view.setFrameShape(QFrame::NoFrame);
        view.setModel(&model);
        view.resize(width, 600);
        view.show();
        QApplication::processEvents();

        const QScrollBar* bar = view.verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->mapTo(&view, QPoint(bar->width() - 1, 0)).x(), width - 1) << "the scroll bar stays at the edge";
        const int span = width - bar->width();
        EXPECT_EQ(view.viewport()->width(), std::min(span, kListPageWidth));
        const int left = view.viewport()->x();
        EXPECT_LE(std::abs(left - (span - left - view.viewport()->width())), 1);

        if (left == 0)
            continue;
        const QPointF inMargin(left / 2.0, 300);
        QWheelEvent wheel(inMargin, view.mapToGlobal(inMargin), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        EXPECT_GT(bar->value(), 0) << "the wheel over the margin scrolls the list";
    }
}

} // namespace
