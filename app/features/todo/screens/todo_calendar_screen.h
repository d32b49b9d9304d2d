#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// The open tasks of the user's own lists by date: counts, a month grid and
// an agenda.
class TodoCalendarScreen : public QWidget {
    Q_OBJECT
public:
    explicit TodoCalendarScreen(QWidget* parent = nullptr);
};

} // namespace orvello
