#pragma once

#include "app/features/agenda/screens/agenda_days.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AgendaScreenState;

// One month's weekday letters and day cells, painted: today and the
// selected day marked, up to three dots per day by status and a "+" past
// them. A tap reports the day.
class AgendaMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit AgendaMonthGrid(QWidget* parent = nullptr);

    void setMonth(const QDate& firstOfMonth, const QDate& today, const agenda::Day& selected,
        const std::vector<AgendaItem>& items);

    int rowCount() const { return grid_.rows; }
    // The cell of day `day` of the shown month (empty for no such day).
    QRectF cellRect(int day) const;
    // The day under the point, none over an empty cell or the letters.
    std::optional<QDate> dayAt(const QPointF& point) const;

    struct Look {
        bool today = false;
        bool selected = false;
        QList<QColor> dots;
        bool more = false;
    };
    Look look(int day) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void dayTapped(const QDate& day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QDate month_;
    QDate today_;
    agenda::Day selected_;
    agenda::MonthGrid grid_;
    // The statuses of each day's items, by day number.
    std::vector<std::vector<AgendaStatus>> statuses_;
    std::optional<QDate> pressed_;
};

// The Calendar mode: the month calendar, which folds to its header, and
// under it the selected day's items or, with no day selected, every item
// by day. Redrawn from the screen's state whenever it changes.
class AgendaCalendarView : public QWidget {
    Q_OBJECT
public:
    AgendaCalendarView(AgendaScreenState* state, QWidget* parent);

    AgendaMonthGrid* grid() const { return grid_; }
    QPushButton* monthButton() const { return month_; }
    QToolButton* foldButton() const { return fold_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    bool folded() const { return folded_; }
    void setFolded(bool folded);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshSoon();
    void fillList();

    QPointer<AgendaScreenState> state_;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QPushButton* month_ = nullptr;
    QToolButton* fold_ = nullptr;
    QWidget* foldable_ = nullptr;
    QPropertyAnimation* folding_ = nullptr;
    AgendaMonthGrid* grid_ = nullptr;
    QScrollArea* listScroll_ = nullptr;
    QWidget* listColumn_ = nullptr;
    bool folded_ = false;
    bool stale_ = true;
};

} // namespace orvello
