#pragma once

#include "app/shared/models/agenda_item.h"

#include <QAbstractButton>
#include <QVariantMap>

class QLabel;

namespace orvello {

class AgendaScreenState;
class AgendaStatusChip;

// What the item detail screen is opened with, from the screen's values.
QVariantMap agendaItemDetailParams(const AgendaScreenState& state, const QString& itemId);
// Pushes the item detail screen; its result is not used, since changes come
// back through the screen's stream.
void openAgendaItemDetail(const AgendaScreenState& state, const QString& itemId);

// A dense row of one item: its emoji, title, location and status chip. A
// click opens the item's detail screen.
class AgendaCompactRow : public QAbstractButton {
    Q_OBJECT
public:
    AgendaCompactRow(const AgendaItem& item, const AgendaScreenState* state, QWidget* parent);

    const QString& itemId() const { return itemId_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString itemId_;
    QLabel* location_ = nullptr;
};

} // namespace orvello
