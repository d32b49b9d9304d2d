#pragma once

#include "app/shared/models/agenda_item.h"

#include <QColor>
#include <QWidget>

namespace orvello {

// The colours an item's status takes in the current theme, wherever it
// shows: the chip, the timeline block and the calendar's dots. A theme
// without a container colour lends the plain one.
struct AgendaStatusColors {
    QColor background;
    QColor foreground;
};
AgendaStatusColors agendaStatusChipColors(AgendaStatus status);
// The block's fill and its left bar.
AgendaStatusColors agendaTimelineBlockColors(AgendaStatus status);
QColor agendaDotColor(AgendaStatus status);

// The status label in semi-bold on a rounded pill. Painted from the theme
// at each paint, so it follows a change of theme.
class AgendaStatusChip : public QWidget {
    Q_OBJECT
public:
    AgendaStatusChip(AgendaStatus status, QWidget* parent);

    AgendaStatus status() const { return status_; }
    void setStatus(AgendaStatus status);
    QString text() const { return agendaStatusLabel(status_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;

    AgendaStatus status_;
};

} // namespace orvello
