#pragma once

#include "app/features/agenda/screens/agenda_days.h"

#include <QLabel>
#include <QScrollArea>

#include <vector>

class QHBoxLayout;

namespace orvello {

class ChoiceChip;

// A row of day chips that scrolls sideways, one per offered day; the chip of
// the selected day shows as chosen. A tap reports the chip's day, chosen or
// not.
class AgendaDayStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit AgendaDayStrip(QWidget* parent = nullptr);

    // Labels come from the trip days; "Unscheduled" for the absent entry.
    void setDays(const std::vector<agenda::Day>& offered, const agenda::Day& selected,
        const std::vector<agenda::Day>& tripDays);
    const std::vector<agenda::Day>& days() const { return days_; }
    // The chips in order, for the keyboard and for tests.
    const std::vector<ChoiceChip*>& chips() const { return chips_; }

signals:
    void dayPicked(agenda::Day day);

private:
    void markSelected(const agenda::Day& selected);

    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    std::vector<agenda::Day> days_;
    std::vector<QString> labels_;
    std::vector<ChoiceChip*> chips_;
};

// The band over a day's rows: its label in semi-bold primary text on the
// low surface colour.
class AgendaDaySectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit AgendaDaySectionHeader(const QString& label, QWidget* parent = nullptr);
};

// The centred note every agenda view shows where it has no items: an icon
// over "No items yet.\nTap + to add one.".
QWidget* makeAgendaEmptyPlaceholder(QWidget* parent);

} // namespace orvello
