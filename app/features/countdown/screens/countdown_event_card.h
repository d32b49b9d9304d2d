#pragma once

#include "app/features/countdown/models/countdown_event.h"
#include "app/shared/widgets/card.h"

#include <QDateTime>

class QLabel;
class QToolButton;

namespace orvello {

// One event of the Events tab: its colour stripe, emoji, name, target and
// the countdown, or how long ago it passed. The Edit and Delete entries sit
// behind its "⋮" button and its right-click menu; a click edits.
class CountdownEventCard : public Card {
    Q_OBJECT
public:
    CountdownEventCard(CountdownEvent event, const QDateTime& now, QWidget* parent = nullptr);

    const CountdownEvent& event() const { return event_; }
    bool showsExpired() const { return expired_; }
    // The countdown text moves on; a card whose event has just passed
    // asks to be built again (the list's order changes with it).
    void refresh(const QDateTime& now);

    QLabel* nameLabel() const { return name_; }
    QLabel* whenLabel() const { return when_; }
    QLabel* countdownLabel() const { return countdown_; }
    QWidget* stripe() const { return stripe_; }
    QToolButton* menuButton() const { return menuButton_; }

    // "Expired  ·  1h ago" for a passed event, else the countdown.
    static QString countdownText(const CountdownEvent& event, const QDateTime& now);

signals:
    void editRequested();
    void deleteRequested();

private:
    void applyLook();

    CountdownEvent event_;
    bool expired_ = false;
    QWidget* stripe_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* when_ = nullptr;
    QLabel* countdown_ = nullptr;
    QToolButton* menuButton_ = nullptr;
};

} // namespace orvello
