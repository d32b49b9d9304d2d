#pragma once

#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/repositories/todo_repository.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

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

    friend bool operator==(const TodoImportTask&, const TodoImportTask&) = default;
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

// A picked file that cannot be read as tasks: its message is for the person
// ("The selected file is empty.").
class TodoImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    // The pieces of the files, for the exports above and for tests.

    // Only ASCII letters, digits, "_", "-" and white space are kept, runs of
    // white space become one "_": "Groceries & Co. (2024)" is
    // "Groceries_Co_2024". Empty when nothing is left.
    static QString safeName(const QString& name);
    // "<safe name>_tasks.csv" / "_tasks.pdf".
    static QString fileNameFor(const QString& listName, const QString& extension);
    // Quoted when it holds a comma, a double quote or a line feed.
    static QString quoted(const QString& value);
    // The local date as 2025-03-14; empty for none.
    static QString dateText(const std::optional<QDateTime>& date);
    // The one-list file: header and one line per kept task, by sortOrder.
    static QByteArray listCsv(const QList<TodoTask>& tasks);
    // The all-lists file: the same with "List Name" first.
    static QByteArray allListsCsv(const QList<TodoListExport>& lists);

    // The records of a CSV text: a quoted value may hold commas, doubled
    // quotes and line feeds; records end at a line feed or CRLF outside
    // quotes.
    static QList<QStringList> parseRecords(const QString& text);
    // A picked file's content as tasks. Throws TodoImportError when it is
    // not UTF-8 text or holds nothing but blank lines.
    static TodoImportResult parseCsv(const QByteArray& content, const QString& fileName);
    // 2025-03-14 (local midnight) or 2025-03-14 09:30 / 2025-03-14T09:30;
    // none for anything else.
    static std::optional<QDateTime> parseDate(const QString& text);
    // A priority by its label, case aside ("asap", "Unlikely but hey!").
    static std::optional<TodoPriority> parsePriority(const QString& text);
    // A whole decimal number of minutes, none for "1.5" or "90 min".
    static std::optional<qint64> parseMinutes(const QString& text);
};

// What createTask is given for one imported task: its title and
// description go separately; its subtasks get ids made of the current time
// in microseconds, "_" and their position.
TodoTaskFields todoImportTaskFields(const TodoImportTask& task);

// The import preview over `parent`; true to import.
QCoro::Task<bool> showTodoImportPreview(QWidget* parent, QString listName, TodoImportResult result);

} // namespace orvello
