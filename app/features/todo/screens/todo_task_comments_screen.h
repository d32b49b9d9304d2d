#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace orvello {

// What the task card hands the comments screen.
struct TodoCommentsArgs {
    QString listId;
    QString listName;
    QStringList memberIds; // may include the signed-in user
    QString taskId;
    QString taskTitle;
    qint64 listColor = 0xFF2196F3;
};

// The conversation about one task: text comments and voice notes.
class TodoTaskCommentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit TodoTaskCommentsScreen(TodoCommentsArgs args, QWidget* parent = nullptr);
};

} // namespace orvello
