#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>

#include <gtest/gtest.h>

namespace testing_support {

// The part of `room` a page's column is centred in, in window coordinates:
// a view's inside less its vertical scroll bar, any other widget whole.
inline QRect pageRoom(const QWidget* room)
{
    QRect inside = room->rect();
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(room)) {
        inside = area->contentsRect();
        const QScrollBar* bar = area->verticalScrollBar();
        if (bar && bar->isVisibleTo(area))
            inside.setWidth(inside.width() - bar->width());
    }
    return QRect(room->mapTo(room->window(), inside.topLeft()), inside.size());
}

// `column` is no wider than `limit` and centred (to a pixel) in `room`,
// which spans the window from its left edge, so the page's scroll bar sits
// at the window's edge rather than beside the column.
inline ::testing::AssertionResult boundedAndCentred(const QWidget* column, const QWidget* room, int limit)
{
    if (!column || !room)
        return ::testing::AssertionFailure() << "no column or no room";
    const QWidget* window = room->window();
    const QRect inside = pageRoom(room);
    const QRect at(column->mapTo(window, QPoint(0, 0)), column->size());
    const QRect roomRect(room->mapTo(window, QPoint(0, 0)), room->size());
    // A scroll area's viewport ends where its scroll bar begins.
    constexpr int kScrollBarRoom = 24;
    if (roomRect.left() != 0 || roomRect.right() < window->width() - 1 - kScrollBarRoom)
        return ::testing::AssertionFailure() << "room " << roomRect.left() << ".." << roomRect.right()
                                             << " does not span the window of " << window->width();
    if (at.width() > limit)
        return ::testing::AssertionFailure() << "column " << at.width() << " wider than " << limit;
    const int left = at.left() - inside.left();
    const int right = inside.right() - at.right();
    if (left < 0 || right < 0 || std::abs(left - right) > 1)
        return ::testing::AssertionFailure() << "column " << at.left() << ".." << at.right() << " not centred in "
                                             << inside.left() << ".." << inside.right();
    return ::testing::AssertionSuccess();
}

// The viewport of the scroll area `column` scrolls in, or null.
inline QWidget* scrollRoomOf(const QWidget* column)
{
    for (QWidget* w = column ? column->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            return w;
    }
    return nullptr;
}

} // namespace testing_support
