#pragma once

#include "app/shared/widgets/scroll_page.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support {

// The page a screen scrolls: the widest visible scroll area under it (a
// screen may hold small ones, a chip row or a text field).
inline QAbstractScrollArea* mainScrollArea(QWidget* screen)
{
    QAbstractScrollArea* widest = nullptr;
    for (auto* area : screen->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisible())
            continue;
        if (!widest || area->width() * area->height() > widest->width() * widest->height())
            widest = area;
    }
    return widest;
}

// Where the column of the page under `screen` lies within its scroll area's
// viewport: for a page that scrolls a widget, the widget a bounded holder
// keeps centred (the scroll area's widget itself when there is none); for a
// list that scrolls itself, its viewport within the view.
struct PageColumn {
    int left = 0;
    int width = 0;
    int span = 0; // the width the column is centred in
    int sideMargins = 0; // the column's own margins, on top of the bound
};

inline PageColumn pageColumn(QAbstractScrollArea* area)
{
    PageColumn out;
    if (auto* scroll = qobject_cast<QScrollArea*>(area)) {
        QWidget* column = scroll->widget();
        if (column && column->layout() && column->layout()->count() == 1 && column->layout()->itemAt(0)->widget())
            column = column->layout()->itemAt(0)->widget();
        if (!column)
            return out;
        if (QLayout* layout = column->layout())
            out.sideMargins = layout->contentsMargins().left() + layout->contentsMargins().right();
        out.left = column->mapTo(scroll->viewport(), QPoint(0, 0)).x();
        out.width = column->width();
        out.span = scroll->viewport()->width();
        return out;
    }
    out.left = area->viewport()->x() - area->contentsRect().x();
    out.width = area->viewport()->width();
    out.span = area->contentsRect().width();
    return out;
}

// A screen shown in a window of `width`: its page spans the window (so the
// scroll bar is at the window's edge) while its column keeps `bound` and is
// centred.
inline void expectBoundedPage(QWidget* screen, orvello::PageWidth bound, const char* what)
{
    QApplication::processEvents();
    QAbstractScrollArea* area = mainScrollArea(screen);
    ASSERT_NE(area, nullptr) << what << ": no visible scroll area";
    EXPECT_EQ(area->mapTo(screen, QPoint(0, 0)).x(), 0) << what;
    EXPECT_EQ(area->width(), screen->width()) << what;
    const PageColumn c = pageColumn(area);
    ASSERT_GT(c.width, 0) << what;
    EXPECT_LE(c.width - c.sideMargins, orvello::pageWidthLimit(bound)) << what;
    const int right = c.span - c.left - c.width;
    EXPECT_LE(std::abs(c.left - right), 1) << what << ": left " << c.left << " right " << right;
}

} // namespace testing_support
