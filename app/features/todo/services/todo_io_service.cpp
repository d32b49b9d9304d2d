/*
 * Turns task lists into CSV text, reads such text back into tasks to import, and hands CSV or PDF
 * exports to the sharing helpers. Writing drops archived and deleted tasks, sorts the rest, builds
 * one line per task and quotes free text. Reading runs the other way: bytes are decoded, split
 * into records, stripped of blank ones, and then each column is parsed by its position. The
 * helpers keep no state between calls; the coroutines at the end wrap them with file picking and
 * sharing.
 */
#include "app/features/todo/services/todo_io_service.h"

#include "app/features/todo/services/todo_pdf_service.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/file_share.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace orvello {

namespace {

// A CSV of tasks is a few hundred kilobytes at most; anything far larger was
// picked by mistake and would only fill the memory.
constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

// The columns are a contract by position: taskLine writes its fields in this order and parseCsv
// reads them by index, never by header name. Moving or inserting a column means changing all three
// together.
const QString kHeader = QStringLiteral("Title,Description,Status,Priority,Due Date,Start Date,Estimated Minutes,Subtasks");

QList<TodoTask> keptInOrder(const QList<TodoTask>& tasks)
{
    QList<TodoTask> kept;
    for (const TodoTask& t : tasks)
        if (!t.archived && !t.deleted)
            kept << t;
    // The sort is stable, so tasks with an equal sortOrder stay in the order the caller gave them.
    std::stable_sort(kept.begin(), kept.end(), [](const TodoTask& a, const TodoTask& b) { return a.sortOrder < b.sortOrder; });
    return kept;
}

QString taskLine(const TodoTask& t)
{
    QStringList subtasks;
    for (const TodoSubtask& s : t.subtasks)
        subtasks << s.title;
    // Only the title, description and subtasks pass through quoted(). Labels, dates and numbers go
    // in bare, so a label holding a comma would shift every column after it. Absent values still
    // yield an empty field, which keeps the count at eight.
    const QStringList fields{TodoIoService::quoted(t.title), TodoIoService::quoted(t.description.value_or(QString())),
        todoStatusLabel(t.status), t.priority ? todoPriorityLabel(*t.priority) : QString(),
        TodoIoService::dateText(t.completeByDate), TodoIoService::dateText(t.startByDate),
        t.estimatedMinutes ? QString::number(*t.estimatedMinutes) : QString(),
        TodoIoService::quoted(subtasks.join(QStringLiteral("; ")))};
    return fields.join(QLatin1Char(','));
}

std::optional<QString> optionalText(const QStringList& fields, qsizetype at)
{
    // value() gives an empty string past the end of the list, so a short row reads as having no
    // value here.
    const QString value = fields.value(at).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// An empty line parses to one empty field. A line of bare commas has several fields, so it is not
// blank here; parseCsv drops it later for its missing title.
bool isBlank(const QStringList& record) { return record.size() == 1 && record.first().trimmed().isEmpty(); }

} // namespace

QString TodoIoService::safeName(const QString& name)
{
    QString kept;
    for (const QChar c : name) {
        // isLetterOrNumber() accepts letters of every script, hence the separate ASCII test:
        // "Café" keeps only "Caf".
        const bool ascii = c.unicode() < 128;
        if ((ascii && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))) || c.isSpace())
            kept += c;
    }
    static const QRegularExpression whiteRun(QStringLiteral("\\s+"));
    // Trimming comes first so that white space at the ends does not turn into underscores.
    return kept.trimmed().replace(whiteRun, QStringLiteral("_"));
}

QString TodoIoService::fileNameFor(const QString& listName, const QString& extension)
{
    return safeName(listName) + QStringLiteral("_tasks.") + extension;
}

QString TodoIoService::quoted(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')))
        return value;
    // Inner quotes are doubled before the outer pair is added, the form parseRecords undoes: 5"
    // pipe becomes "5"" pipe".
    QString inner = value;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString TodoIoService::dateText(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return {};
    // The conversion precedes date() because the day can differ: 23:30 UTC on 14 March is 15 March
    // at +02:00.
    return date->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QByteArray TodoIoService::listCsv(const QList<TodoTask>& tasks)
{
    QStringList lines{kHeader};
    for (const TodoTask& t : keptInOrder(tasks))
        lines << taskLine(t);
    // Lines are joined, so the file has no final line feed, and a list without kept tasks gives
    // the header alone.
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QByteArray TodoIoService::allListsCsv(const QList<TodoListExport>& lists)
{
    QStringList lines{QStringLiteral("List Name,") + kHeader};
    // The list name is repeated on each task's line, so a list with no kept tasks leaves no trace
    // in the file.
    for (const TodoListExport& list : lists)
        for (const TodoTask& t : keptInOrder(list.tasks))
            lines << quoted(list.name) + QLatin1Char(',') + taskLine(t);
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QList<QStringList> TodoIoService::parseRecords(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool inQuotes = false;
    // True once the current record has consumed a character. It tells a text ending in a line
    // feed, which needs no further record, from one whose last record still has to be stored.
    bool started = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // At the end of the text this is a null character, which matches neither a quote nor a
        // line feed.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == QLatin1Char('\r') && next == QLatin1Char('\n'))
            continue; // CRLF reads as a line feed, inside quotes too
        started = true;
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote stands for one literal quote, and the extra step of i
            // skips its second half. Thus "a ""b""" reads as a "b", the last quote closing the
            // field.
            if (inQuotes && next == QLatin1Char('"')) {
                field += QLatin1Char('"');
                ++i;
            } else {
                // Quotes may open and close anywhere in a field.
                inQuotes = !inQuotes;
            }
        } else if (!inQuotes && c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (!inQuotes && c == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            started = false;
        } else {
            field += c;
        }
    }
    // An unclosed quote keeps the rest of the text in its field: nothing is
    // dropped.
    if (started) {
        // Stores a last record without a line feed. A text ending in "a," gives two fields, the
        // second empty.
        record << field;
        records << record;
    }
    return records;
}

std::optional<QDateTime> TodoIoService::parseDate(const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (dateOnly.match(value).hasMatch()) {
        // The pattern checks only the shape; 2025-02-30 passes it and is refused here as no real
        // day.
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return QDateTime(date, QTime(0, 0));
    }
    QString iso = value;
    // "2025-03-14 09:30" is ISO 8601 with a space for the "T".
    if (iso.size() > 10 && iso[10] == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // A text with "Z" or an offset is moved to local time, so callers get local times from both
    // branches.
    return parsed.toLocalTime();
}

std::optional<TodoPriority> TodoIoService::parsePriority(const QString& text)
{
    const QString value = text.trimmed().toLower();
    for (TodoPriority p : kTodoPriorities)
        if (todoPriorityLabel(p).toLower() == value)
            return p;
    return std::nullopt;
}

std::optional<qint64> TodoIoService::parseMinutes(const QString& text)
{
    const QString value = text.trimmed();
    // A whole number of minutes; a negative estimate means nothing.
    static const QRegularExpression whole(QStringLiteral("^\\+?\\d+$"));
    // The pattern refuses signs other than a leading plus, as well as fractions and units. Digits
    // too many for 64 bits pass it and fail in toLongLong, which also gives none.
    if (!whole.match(value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 minutes = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return minutes;
}

TodoImportResult TodoIoService::parseCsv(const QByteArray& content, const QString& fileName)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(content);
    if (decode.hasError())
        throw TodoImportError("The selected file is not UTF-8 text. Save it as CSV (UTF-8) and try again.");
    // A spreadsheet's "CSV UTF-8" starts with a byte order mark.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QList<QStringList> records = parseRecords(text);
    // Blank records go before the header is looked at, so empty lines above it do not take its
    // place as the first record.
    records.erase(std::remove_if(records.begin(), records.end(), isBlank), records.end());
    if (records.isEmpty())
        throw TodoImportError("The selected file is empty.");

    // A file of all lists has the list's name in front of the task's
    // columns; its tasks are read from the columns after it.
    const qsizetype first
        = records.first().value(0).trimmed().compare(QLatin1String("List Name"), Qt::CaseInsensitive) == 0 ? 1 : 0;

    TodoImportResult result;
    result.fileName = fileName;
    // Record 0 is taken as the header whatever it holds. A file with only a header gives a result
    // with no tasks, not an error.
    for (qsizetype r = 1; r < records.size(); ++r) {
        // Cutting off the list name lets both file kinds share the same indexes: "Home,Buy milk"
        // becomes "Buy milk" at 0. Missing trailing columns read as empty.
        const QStringList fields = records[r].mid(first);
        const QString title = fields.value(0).trimmed();
        if (title.isEmpty())
            continue;
        TodoImportTask task;
        task.title = title;
        task.description = optionalText(fields, 1);
        // The status column is not read: imported tasks start afresh.
        task.priority = parsePriority(fields.value(3));
        // A date, priority or estimate that cannot be parsed leaves that value unset; the task
        // itself is still imported.
        task.dueDate = parseDate(fields.value(4));
        task.startDate = parseDate(fields.value(5));
        task.estimatedMinutes = parseMinutes(fields.value(6));
        for (const QString& part : fields.value(7).split(QLatin1Char(';'))) {
            const QString subtask = part.trimmed();
            if (!subtask.isEmpty())
                task.subtaskTitles << subtask;
        }
        result.tasks << task;
    }
    return result;
}

TodoTaskFields todoImportTaskFields(const TodoImportTask& task)
{
    TodoTaskFields fields;
    fields.priority = task.priority;
    fields.startByDate = task.startDate;
    fields.completeByDate = task.dueDate;
    fields.estimatedMinutes = task.estimatedMinutes;
    // The stamp is taken once per task, so the position appended below is what keeps its subtask
    // ids apart: 1700000000000000_0, then 1700000000000000_1.
    const QString stamp = QString::number(Clock::now().toMSecsSinceEpoch() * 1000);
    for (qsizetype i = 0; i < task.subtaskTitles.size(); ++i) {
        TodoSubtask subtask;
        subtask.id = stamp + QLatin1Char('_') + QString::number(i);
        subtask.title = task.subtaskTitles[i];
        subtask.sortOrder = i;
        fields.subtasks << subtask;
    }
    return fields;
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments while
// it is suspended.
QCoro::Task<> TodoIoService::exportToCsv(QString listName, QList<TodoTask> tasks)
{
    const QString name = fileNameFor(listName, QStringLiteral("csv"));
    const QString path = writeShareFile(name, listCsv(tasks));
    ShareRequest request{path, QStringLiteral("text/csv"), name};
    // Only the returned outcome is dropped; an exception from sharing still reaches whoever awaits
    // this.
    static_cast<void>(co_await shareFile(std::move(request)));
}

QCoro::Task<> TodoIoService::exportAllToCsv(QList<TodoListExport> lists)
{
    const QString name = QStringLiteral("all_todo_tasks.csv");
    const QString path = writeShareFile(name, allListsCsv(lists));
    ShareRequest request{path, QStringLiteral("text/csv"), name};
    static_cast<void>(co_await shareFile(std::move(request)));
}

QCoro::Task<> TodoIoService::exportToPdf(QString listName, QList<TodoTask> tasks, QMap<QString, QString> memberNames)
{
    // The tasks are passed on as given: the filter and sort used for CSV are not applied here.
    QByteArray bytes = co_await TodoPdfService::generate(listName, memberNames, tasks);
    const QString name = fileNameFor(listName, QStringLiteral("pdf"));
    const QString mime = QStringLiteral("application/pdf");
    static_cast<void>(co_await shareBytes(std::move(bytes), name, mime));
}

QCoro::Task<> TodoIoService::exportAllToPdf(QList<TodoListExport> lists)
{
    QByteArray bytes = co_await TodoPdfService::generateAll(lists);
    const QString name = QStringLiteral("all_todo_tasks.pdf");
    const QString mime = QStringLiteral("application/pdf");
    static_cast<void>(co_await shareBytes(std::move(bytes), name, mime));
}

QCoro::Task<std::optional<TodoImportResult>> TodoIoService::pickAndParseCsv()
{
    const QStringList extensions(QStringLiteral("csv"));
    const std::optional<PickedFile> picked = co_await pickFile(extensions);
    if (!picked)
        co_return std::nullopt;
    // The size is checked before the content is fetched, from the bytes in memory if there are
    // any, otherwise from the file's metadata. A file of exactly the limit is accepted.
    const qint64 size = picked->bytes ? picked->bytes->size() : QFileInfo(picked->path).size();
    if (size > kMaxImportBytes)
        throw TodoImportError("The selected file is too large for a task list (more than 16 MB).");
    const QByteArray content = pickedFileContent(*picked);
    TodoImportResult result = parseCsv(content, picked->name);
    co_return result;
}

} // namespace orvello
