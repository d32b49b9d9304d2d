#pragma once

#include "app/features/agenda/screens/agenda_screen_state.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class AgendaItemCard;

// Every item in one list under its day's header, undated ones last, with a
// strip of day chips that brings a day's header to the top.
class AgendaDaysView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollMs = 300;

    explicit AgendaDaysView(AgendaScreenState* state, QWidget* parent = nullptr);

    // The day whose chip was last picked; none (the "Unscheduled" chip's
    // day) at first.
    const agenda::Day& pickedDay() const { return picked_; }
    void scrollToDay(const agenda::Day& day);

    QWidget* chipStrip() const { return strip_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The header of a day's label, or null.
    QLabel* header(const QString& label) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A header (no item) or an item's card, in the order they stand.
    struct Row {
        agenda::Day day;
        const AgendaItem* item = nullptr;
    };

    void rebuild();
    void rebuildChips();
    // Builds every row before `from`, then rows until `height` pixels from
    // there on are filled (or all rows are built).
    void buildRows(int height, std::size_t from = 0);
    void buildRest();

    AgendaScreenState* state_;
    agenda::Day picked_;
    std::vector<agenda::Day> chipDays_;
    QStackedLayout* pages_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::map<QString, QPointer<QLabel>> headers_;
    // The rows of the last snapshot; only the first `built_` have widgets.
    std::vector<Row> rows_;
    std::size_t built_ = 0;
    std::map<QString, std::size_t> headerRows_;
    // Bumped by every snapshot, so a pending batch of the old one stops.
    int generation_ = 0;
    QPointer<QPropertyAnimation> animation_;
    bool dirty_ = true;
};

} // namespace orvello
