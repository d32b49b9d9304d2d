#pragma once

#include "app/features/agenda/screens/agenda_days.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orvello {

class AgendaDayStrip;
class AgendaScreenState;

// The hour grid of one day, 06:00 to midnight, painted in one piece: the
// hour labels, the divider, the lines and one block per timed item. Blocks
// are not put side by side; a later item lies over an earlier one.
class AgendaTimelineGrid : public QWidget {
    Q_OBJECT
public:
    explicit AgendaTimelineGrid(QWidget* parent = nullptr);

    void setItems(std::vector<AgendaItem> timed);

    struct Block {
        QString itemId;
        // Where the block stands on the grid, and the part of it inside the
        // grid (empty when it lies wholly outside).
        QRectF rect;
        QRectF visible;
    };
    // In the items' order, for the present width.
    std::vector<Block> blocks() const;
    // The topmost block under the point.
    std::optional<QString> itemAt(const QPointF& point) const;

    QSize sizeHint() const override;

signals:
    void itemClicked(const QString& itemId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRectF gridArea() const;
    void paintBlock(QPainter& p, const AgendaItem& item, const QRectF& box) const;

    std::vector<AgendaItem> items_;
    std::optional<QString> pressed_;
};

// The Timeline mode: a strip of days and, for the shown day, its untimed
// items in an "All day" band over the hour grid; the undated items as a
// plain list. Redrawn from the screen's state whenever it changes.
class AgendaTimelineView : public QWidget {
    Q_OBJECT
public:
    AgendaTimelineView(AgendaScreenState* state, QWidget* parent);

    AgendaDayStrip* strip() const { return strip_; }
    AgendaTimelineGrid* grid() const { return grid_; }
    // The day drawn now.
    const agenda::Day& shownDay() const { return shownDay_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshSoon();
    void fillRows(QVBoxLayout* column, const std::vector<AgendaItem>& items);

    QPointer<AgendaScreenState> state_;
    AgendaDayStrip* strip_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QScrollArea* undatedScroll_ = nullptr;
    QWidget* undatedRows_ = nullptr;
    QWidget* dayPage_ = nullptr;
    QWidget* allDay_ = nullptr;
    QScrollArea* gridScroll_ = nullptr;
    AgendaTimelineGrid* grid_ = nullptr;
    agenda::Day shownDay_;
    bool drawnOnce_ = false;
    bool stale_ = true;
};

} // namespace orvello
