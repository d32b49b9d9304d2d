#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// One list's archived tasks and those waiting out their 14 days.
class TodoArchivedTasksScreen : public QWidget {
    Q_OBJECT
public:
    TodoArchivedTasksScreen(QString listId, QString listName, QWidget* parent = nullptr);
};

} // namespace orvello
