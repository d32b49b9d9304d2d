#pragma once

#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace orvello {

// One task read from a CSV file.
struct TodoImportTask {
    QString title; // never empty
    std::optional<QString> description;
    std::optional<TodoPriority> priority;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> startDate;
    std::optional<qint64> estimatedMinutes;
    QStringList subtaskTitles;
};

struct TodoImportResult {
    QList<TodoImportTask> tasks; // in file order
    QString fileName;
};

// One list of an all-lists export.
struct TodoListExport {
    QString name;
    QList<TodoTask> tasks;
};

// Tasks in and out as CSV and PDF files. Every failure reaches the caller.
class TodoIoService {
public:
    static QCoro::Task<> exportToCsv(QString listName, QList<TodoTask> tasks);
    static QCoro::Task<> exportAllToCsv(QList<TodoListExport> lists);
    static QCoro::Task<> exportToPdf(QString listName, QList<TodoTask> tasks, QMap<QString, QString> memberNames = {});
    static QCoro::Task<> exportAllToPdf(QList<TodoListExport> lists);
    // None when the person cancelled the file choice.
    static QCoro::Task<std::optional<TodoImportResult>> pickAndParseCsv();
};

// What createTask is given for one imported task: its title and
// description go separately; its subtasks get ids made of the current time
// in microseconds, "_" and their position.
TodoTaskFields todoImportTaskFields(const TodoImportTask& task);

// The import preview over `parent`; true to import.
QCoro::Task<bool> showTodoImportPreview(QWidget* parent, QString listName, TodoImportResult result);

} // namespace orvello
