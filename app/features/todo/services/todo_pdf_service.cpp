/*
 * Lays out to-do tasks as a PDF report, for one list or for several in one document. groupsOf()
 * drops archived and deleted tasks and sorts the rest by status; the helper functions turn these
 * groups into nested elements, from subtask row to task block to group, and a PdfReportWriter
 * receives the finished elements in print order and returns the bytes. The headers count from the
 * same groups that are printed, so the totals match the pages. The two coroutines only wrap the
 * plain build functions.
 */
#include "app/features/todo/services/todo_pdf_service.h"

#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/utils/clock.h"

#include <QLocale>

#include <algorithm>

namespace orvello {

using namespace orvello::pdf;

namespace {

const QColor kBlue{0x15, 0x65, 0xC0};
const QColor kListFill{0xE3, 0xF2, 0xFD};
const QColor kMidGrey{0x75, 0x75, 0x75};
const QColor kOrange{0xE6, 0x51, 0x00};
const QColor kGreen{0x38, 0x8E, 0x3C};
const QColor kBlockFill{0xF5, 0xF5, 0xF5};
const QColor kBorder{0xBD, 0xBD, 0xBD};
const QColor kDetail{0x61, 0x61, 0x61};
const QColor kDescription{0x42, 0x42, 0x42};
// White at an alpha of 178 out of 255, about 70 percent, so the second and third header lines look
// fainter than the title on the blue fill.
const QColor kWhiteDim{0xFF, 0xFF, 0xFF, 178};

const QString kDot = QStringLiteral("  \u00B7  ");

// Adds a plain "s" unless n is 1: "0 tasks", "1 task", "2 tasks". It suits only words that form
// their plural that way.
QString plural(qsizetype n, const QString& word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

TextStyle style(double size, QColor color = Qt::black, bool bold = false)
{
    TextStyle s;
    s.size = size;
    s.bold = bold;
    s.color = color;
    return s;
}

ElementPtr headerBox(QString title, QString second, QString third)
{
    BoxStyle box;
    box.fill = kBlue;
    box.radius = 6;
    box.padding = Edges::all(16);
    return pdf::box(column({text(std::move(title), style(20, Qt::white, true)), space(6),
                        text(std::move(second), style(10, kWhiteDim)), space(3), text(std::move(third), style(10, kWhiteDim))}),
        box);
}

// The completed tasks are part of the kept ones: three open and two completed tasks read "5 tasks"
// and "2 completed".
ElementPtr listSectionHeader(const QString& name, qsizetype kept, qsizetype completed)
{
    BoxStyle box;
    box.fill = kListFill;
    box.border = kBlue;
    box.borderWidth = 0.5;
    box.radius = 4;
    box.padding = Edges::symmetric(12, 8);
    return keepWithNext(pdf::box(column({text(name, style(14, kBlue, true)), space(2),
                                     text(plural(kept, QStringLiteral("task")) + kDot + QString::number(completed)
                                             + QStringLiteral(" completed"),
                                         style(9, kDetail))}),
        box));
}

ElementPtr subtaskRow(const TodoSubtask& subtask, const QMap<QString, QString>& memberNames)
{
    // Only the ballot box is set in the symbols font; the title and the assignee keep the report's
    // own.
    TextStyle ballot = style(9).withFamily(FontFamily::notoSansSymbols2);
    TextStyle title = style(9, subtask.completed ? kMidGrey : QColor(Qt::black));
    title.strikeOut = subtask.completed;
    std::vector<ElementPtr> cells{text(subtask.completed ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 "), ballot),
        text(subtask.title, title)};
    // One entry for each cell, in the same order; a cell added below needs its entry here too.
    std::vector<double> flex{0, 1};
    // An assignee without a known name is left out, whereas detailLine() falls back on the user
    // id. With the empty map from buildAll(), subtask rows therefore show no assignee.
    if (subtask.assignedTo && memberNames.contains(*subtask.assignedTo)) {
        cells.push_back(text(memberNames.value(*subtask.assignedTo), style(8, kMidGrey)));
        flex.push_back(0);
    }
    BoxStyle indent;
    indent.padding.left = 12;
    return pdf::box(row(std::move(cells), std::move(flex), 2), indent);
}

ElementPtr taskBlock(const TodoTask& task, const QMap<QString, QString>& memberNames)
{
    std::vector<ElementPtr> titleRow{text(task.title, style(10, Qt::black, true))};
    std::vector<double> flex{1};
    if (!task.subtasks.isEmpty()) {
        // Completed out of all subtasks, such as "2/5"; a task without subtasks gets no counter
        // rather than "0/0".
        const auto done = std::count_if(task.subtasks.begin(), task.subtasks.end(), [](const TodoSubtask& s) { return s.completed; });
        titleRow.push_back(text(QStringLiteral("%1/%2").arg(done).arg(task.subtasks.size()), style(8, kMidGrey)));
        flex.push_back(0);
    }
    std::vector<ElementPtr> parts{row(std::move(titleRow), std::move(flex), 8)};
    const QString details = TodoPdfService::detailLine(task, memberNames);
    // Each optional part brings its own space above, so a missing one leaves no gap in the block.
    if (!details.isEmpty()) {
        parts.push_back(space(3));
        parts.push_back(text(details, style(8, kDetail)));
    }
    if (task.description && !task.description->isEmpty()) {
        parts.push_back(space(4));
        // A long description may run past the page; it goes on overleaf.
        parts.push_back(flowingText(*task.description, style(9, kDescription)));
    }
    if (!task.subtasks.isEmpty()) {
        parts.push_back(space(5));
        for (qsizetype i = 0; i < task.subtasks.size(); ++i) {
            // Space goes between the rows only; the gap above the first one was added before the
            // loop.
            if (i > 0)
                parts.push_back(space(2));
            parts.push_back(subtaskRow(task.subtasks[i], memberNames));
        }
    }
    BoxStyle box;
    box.fill = kBlockFill;
    box.border = kBorder;
    box.borderWidth = 0.5;
    box.radius = 4;
    box.padding = Edges::all(8);
    // Whole on the next page when it fits one; a taller block continues
    // there between its lines.
    return keepTogether(pdf::box(column(std::move(parts)), box));
}

ElementPtr group(const QString& name, const QColor& color, const QList<TodoTask>& tasks,
    const QMap<QString, QString>& memberNames)
{
    std::vector<ElementPtr> children{sectionTitle(name + QStringLiteral(" (") + QString::number(tasks.size()) + QLatin1Char(')'), color), space(6)};
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        children.push_back(taskBlock(tasks[i], memberNames));
        // Follows the last task as well, so it adds to the gap between groups: 8 + 12 = 20 in a
        // single-list report, 8 + 10 = 18 in the one for several lists.
        children.push_back(space(8));
    }
    return column(std::move(children));
}

// The groups of one list, each followed by `gap` except the completed one.
std::vector<ElementPtr> groupsFlow(const TodoPdfService::Groups& groups, const QMap<QString, QString>& memberNames, double gap)
{
    std::vector<ElementPtr> flow;
    // The section keeps its place with one line of text. In a list that has tasks, a status
    // without any is skipped, so no heading ends in "(0)".
    if (groups.size() == 0) {
        flow.push_back(text(QStringLiteral("No tasks in this list."), style(10, kMidGrey)));
        return flow;
    }
    if (!groups.notStarted.isEmpty()) {
        flow.push_back(group(QStringLiteral("Not Started"), kMidGrey, groups.notStarted, memberNames));
        flow.push_back(space(gap));
    }
    if (!groups.inProgress.isEmpty()) {
        flow.push_back(group(QStringLiteral("In Progress"), kOrange, groups.inProgress, memberNames));
        flow.push_back(space(gap));
    }
    if (!groups.completed.isEmpty())
        flow.push_back(group(QStringLiteral("Completed"), kGreen, groups.completed, memberNames));
    return flow;
}

QString today() { return TodoPdfService::dateText(Clock::now()); }

} // namespace

// The day is taken after the change to local time: 23:30 UTC on 6 March prints as 7 Mar on a
// machine one hour ahead.
QString TodoPdfService::dateText(const QDateTime& date)
{
    // English month names, as every other text of the report.
    return QLocale::c().toString(date.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

// Whole minutes, rounded down: 7500 seconds are 2 hours and 300 seconds over, "2h 5m"; 59 seconds
// give "0m", and 7259 give "2h". Zero or less gives an empty string, on which detailLine() leaves
// the entry out.
QString TodoPdfService::durationText(qint64 seconds)
{
    if (seconds <= 0)
        return {};
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    if (h == 0)
        return QString::number(m) + QLatin1Char('m');
    if (m == 0)
        return QString::number(h) + QLatin1Char('h');
    return QStringLiteral("%1h %2m").arg(h).arg(m);
}

QString TodoPdfService::detailLine(const TodoTask& task, const QMap<QString, QString>& memberNames)
{
    QStringList parts;
    if (task.priority)
        parts << todoPriorityLabel(*task.priority);
    // The second argument of value() is the fallback: an assignee missing from the map is printed
    // by user id.
    if (task.assignedTo)
        parts << QStringLiteral("Assigned: ") + memberNames.value(*task.assignedTo, *task.assignedTo);
    if (task.startByDate)
        parts << QStringLiteral("Start: ") + dateText(*task.startByDate);
    if (task.completeByDate)
        parts << QStringLiteral("Due: ") + dateText(*task.completeByDate);
    // The estimate stays in minutes, so 90 prints as "90m"; only the tracked time goes through
    // durationText().
    if (task.estimatedMinutes)
        parts << QStringLiteral("Est: ") + QString::number(*task.estimatedMinutes) + QLatin1Char('m');
    const QString tracked = durationText(task.trackedSeconds);
    if (!tracked.isEmpty())
        parts << QStringLiteral("Tracked: ") + tracked;
    return parts.join(kDot);
}

TodoPdfService::Groups TodoPdfService::groupsOf(const QList<TodoTask>& tasks)
{
    Groups groups;
    for (const TodoTask& t : tasks) {
        if (t.archived || t.deleted)
            continue;
        switch (t.status) {
        case TodoStatus::notStarted:
            groups.notStarted << t;
            break;
        case TodoStatus::inProgress:
            groups.inProgress << t;
            break;
        case TodoStatus::completed:
            groups.completed << t;
            break;
        }
    }
    const auto bySortOrder = [](const TodoTask& a, const TodoTask& b) { return a.sortOrder < b.sortOrder; };
    // A stable sort, so tasks with equal sortOrder keep the order in which they were passed in.
    std::stable_sort(groups.notStarted.begin(), groups.notStarted.end(), bySortOrder);
    std::stable_sort(groups.inProgress.begin(), groups.inProgress.end(), bySortOrder);
    // "Both dated: later first, else by sortOrder" ranks a dated task both
    // before and after an undated one, which is no order a sort can keep;
    // dated tasks therefore come first as a block.
    std::stable_sort(groups.completed.begin(), groups.completed.end(), [](const TodoTask& a, const TodoTask& b) {
        // Without this test three tasks can form a circle. Take D1 dated later with sortOrder 3,
        // D2 dated earlier with 1, and U undated with 2: D1 precedes D2 by date, while D2 precedes
        // U and U precedes D1 by sortOrder. std::stable_sort needs a consistent order.
        if (a.completedAt.has_value() != b.completedAt.has_value())
            return a.completedAt.has_value();
        if (a.completedAt && *a.completedAt != *b.completedAt)
            return *a.completedAt > *b.completedAt;
        // Reached when neither task has a completion time, or when both have the same one.
        return a.sortOrder < b.sortOrder;
    });
    return groups;
}

// The counts in the header come from the filtered groups: 3 not started, 2 in progress and 4
// completed read as 9 tasks, 4 completed, 5 remaining.
QByteArray TodoPdfService::build(const QString& listName, const QMap<QString, QString>& memberNames, const QList<TodoTask>& tasks)
{
    const Groups groups = groupsOf(tasks);
    const qsizetype completed = groups.completed.size();
    PdfReportWriter writer;
    writer.setFontFamily(FontFamily::nimbusSans);
    writer.setTitle(listName + QStringLiteral(" \u2013 Task List"));
    writer.setFooterText(listName);
    writer.add(headerBox(listName, QStringLiteral("Task List") + kDot + QStringLiteral("Generated ") + today(),
        plural(groups.size(), QStringLiteral("task")) + kDot + QString::number(completed) + QStringLiteral(" completed") + kDot
            + QString::number(groups.size() - completed) + QStringLiteral(" remaining")));
    writer.addSpace(16);
    // The loop keeps the returned vector alive until it ends, so its elements can be moved into
    // the writer.
    for (ElementPtr& element : groupsFlow(groups, memberNames, 12))
        writer.add(std::move(element));
    return writer.write();
}

QByteArray TodoPdfService::buildAll(const QList<TodoListExport>& lists)
{
    // Grouped in a pass of its own, because the header at the top needs the total before the first
    // section is laid out. Entry i belongs to lists[i], which the second loop relies on.
    std::vector<Groups> grouped;
    qsizetype total = 0;
    for (const TodoListExport& list : lists) {
        grouped.push_back(groupsOf(list.tasks));
        total += grouped.back().size();
    }
    const QString title = QStringLiteral("All To Do Lists");
    PdfReportWriter writer;
    writer.setFontFamily(FontFamily::nimbusSans);
    writer.setTitle(title);
    writer.setFooterText(title);
    writer.add(headerBox(title, QStringLiteral("Generated ") + today(),
        plural(lists.size(), QStringLiteral("list")) + kDot + plural(total, QStringLiteral("task"))));
    writer.addSpace(16);
    // No member names are at hand here, so the detail lines fall back on user ids.
    const QMap<QString, QString> noNames;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const Groups& groups = grouped[std::size_t(i)];
        // One column per list, so that its header never ends a page alone.
        std::vector<ElementPtr> section{listSectionHeader(lists[i].name, groups.size(), groups.completed.size()), space(8)};
        for (ElementPtr& element : groupsFlow(groups, noNames, 10))
            section.push_back(std::move(element));
        writer.add(column(std::move(section)));
        writer.addSpace(20);
    }
    return writer.write();
}

// There is no wait inside, so the report is built in one go without returning to the event loop.
// An exception from build() is kept in the task and reaches the caller that awaits it.
QCoro::Task<QByteArray> TodoPdfService::generate(QString listName, QMap<QString, QString> memberNames, QList<TodoTask> tasks)
{
    QByteArray bytes = build(listName, memberNames, tasks);
    co_return bytes;
}

QCoro::Task<QByteArray> TodoPdfService::generateAll(QList<TodoListExport> lists)
{
    QByteArray bytes = buildAll(lists);
    co_return bytes;
}

} // namespace orvello
