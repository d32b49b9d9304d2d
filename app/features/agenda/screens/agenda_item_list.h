#pragma once

#include "app/features/agenda/screens/agenda_screen_state.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class AgendaItemCard;

// The cards of one list (a day's tab, the unscheduled items) with its own
// selection: a hold or "Select" starts it, and the bar under the cards
// moves every picked item to another date at once.
class AgendaItemList : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<std::vector<AgendaItem>()>;

    // `source` gives the list's items from the state on each snapshot.
    AgendaItemList(AgendaScreenState* state, Source source, QWidget* parent = nullptr);

    const AgendaSelection& selection() const { return selection_; }
    std::vector<AgendaItemCard*> cards() const;
    QWidget* selectionBar() const { return bar_; }
    QPushButton* allButton() const { return all_; }
    QPushButton* changeDateButton() const { return change_; }

    void toggle(const QString& itemId);
    void selectAll();
    void clearSelection();
    // Asks for a date and moves the picked items there, in list order.
    QCoro::Task<> changeDate();

signals:
    void selectionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeBar();

    AgendaScreenState* state_;
    Source source_;
    AgendaSelection selection_;
    QStackedLayout* pages_ = nullptr;
    QWidget* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* change_ = nullptr;
    bool changing_ = false;
};

} // namespace orvello
