#pragma once

#include "app/shared/models/agenda_item.h"

#include <QFrame>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

namespace orvello {

class AgendaScreenState;


// One itinerary item: what it is, when and where, its votes and cost, and
// the three vote buttons. It keeps no state of its own: the list rebuilds it
// from each snapshot.
class AgendaItemCard : public QFrame {
    Q_OBJECT
public:
    // How long a press must last to count as holding it.
    static constexpr int kHoldMs = 500;

    AgendaItemCard(AgendaItem item, AgendaScreenState* state, bool selecting, bool selected, QWidget* parent = nullptr);

    const AgendaItem& item() const { return item_; }
    bool isSelected() const { return selected_; }
    // A view that cannot pick several items (the Days mode) turns picking
    // off, so neither a hold, a Ctrl-click nor the menu offers it.
    void setSelectable(bool selectable) { selectable_ = selectable; }
    bool isSelectable() const { return selectable_; }

signals:
    // A tap while selecting, the check box, or the first hold / "Select".
    void toggleRequested(const QString& itemId);
    void holdRequested(const QString& itemId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* buildLocationRow();
    QWidget* buildVoteRow();
    void press(AgendaVoteValue value);

    AgendaItem item_;
    AgendaScreenState* state_;
    bool selecting_;
    bool selected_;
    bool selectable_ = true;
    QTimer hold_;
    bool held_ = false;
};

} // namespace orvello
