#pragma once

#include "app/features/todo/models/todo_task.h"
#include "app/features/todo/services/todo_io_service.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// The printable report of to-do tasks: one list, or every list in one
// document. Set in Nimbus Sans (the metric twin of Helvetica, which the
// report was designed around); the subtask boxes come from Noto Sans
// Symbols2, as Nimbus has no ☐ or ☑.
class TodoPdfService {
public:
    // The title (metadata) is "<list name> – Task List". Throws
    // pdf::PdfReportError when the document cannot be written.
    static QCoro::Task<QByteArray> generate(QString listName, QMap<QString, QString> memberNames, QList<TodoTask> tasks);
    // The title is "All To Do Lists"; assignees are printed by user id.
    static QCoro::Task<QByteArray> generateAll(QList<TodoListExport> lists);

    // The same, without waiting.
    static QByteArray build(const QString& listName, const QMap<QString, QString>& memberNames, const QList<TodoTask>& tasks);
    static QByteArray buildAll(const QList<TodoListExport>& lists);

    // The printed tasks (neither archived nor deleted) by status, each group
    // in print order: open groups by sortOrder; completed ones with a
    // completion time first, the later first, then the rest by sortOrder.
    struct Groups {
        QList<TodoTask> notStarted;
        QList<TodoTask> inProgress;
        QList<TodoTask> completed;
        qsizetype size() const { return notStarted.size() + inProgress.size() + completed.size(); }
    };
    static Groups groupsOf(const QList<TodoTask>& tasks);
    // "", "0m", "1h", "2h 5m".
    static QString durationText(qint64 seconds);
    // Priority, assignee, dates, estimate and tracked time joined by
    // "  ·  "; empty when the task has none of them.
    static QString detailLine(const TodoTask& task, const QMap<QString, QString>& memberNames);
    // 6 Mar 2025, in local time.
    static QString dateText(const QDateTime& date);
};

} // namespace orvello
