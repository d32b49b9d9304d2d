#include "app/features/todo/services/todo_export_file.h"

#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/models/todo_task.h"
#include "platform/docstore/field_value.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// ---- encoding

void appendEscaped(QString& out, const QString& text)
{
    // Works on UTF-16 units, so the two halves of a surrogate pair are copied one after the other
    // and stay together. Text outside ASCII is left as it is, which JSON allows because
    // encodeOrderedJson writes UTF-8.
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// Recursive writer. `depth` is the nesting level of the value itself: its children go on lines
// indented by depth + 1 and its closing bracket returns to depth. The caller has already written
// whatever stands before the value on its line, such as the key, so nothing is indented at the
// start.
void appendJson(QString& out, const OrderedJson& json, int depth)
{
    // Starts a new line and indents it by two spaces a level, so level 2 gives a line break and
    // four spaces.
    const auto indent = [&out](int level) {
        out += QLatin1Char('\n');
        out += QString(level * 2, QLatin1Char(' '));
    };
    switch (json.kind) {
    case OrderedJson::Kind::null:
        out += QLatin1String("null");
        return;
    case OrderedJson::Kind::boolean:
        out += json.boolean ? QLatin1String("true") : QLatin1String("false");
        return;
    case OrderedJson::Kind::integer:
        out += QString::number(json.integer);
        return;
    case OrderedJson::Kind::number:
        // JSON has no form for NaN or infinity, so they are written as null. Finite numbers get
        // the fewest digits that still read back as the same double, so 0.1 stays 0.1.
        if (std::isfinite(json.number))
            out += QString::number(json.number, 'g', QLocale::FloatingPointShortest);
        else
            out += QLatin1String("null");
        return;
    case OrderedJson::Kind::text:
        appendEscaped(out, json.text);
        return;
    case OrderedJson::Kind::array:
        // An empty array is closed on the same line; without this case the indent calls would
        // spread the two brackets over two lines.
        if (json.array.empty()) {
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1Char('[');
        for (size_t i = 0; i < json.array.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            indent(depth + 1);
            appendJson(out, json.array[i], depth + 1);
        }
        indent(depth);
        out += QLatin1Char(']');
        return;
    case OrderedJson::Kind::object:
        if (json.object.empty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1Char('{');
        // Follows the stored order of the pairs, which makes the key order in the file exactly the
        // order of the emplace_back calls that built the object. A QJsonObject would sort the keys
        // instead.
        for (size_t i = 0; i < json.object.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            indent(depth + 1);
            appendEscaped(out, json.object[i].first);
            out += QLatin1String(": ");
            appendJson(out, json.object[i].second, depth + 1);
        }
        indent(depth);
        out += QLatin1Char('}');
        return;
    }
}

// ---- dates

QString withFraction(const QDateTime& wholeSeconds, qint32 nanoseconds)
{
    // Drops everything below a microsecond, then writes three digits if these suffice and six
    // otherwise. 5,000,000 ns is 5,000 µs, which gives ".005"; 123,456,789 ns is 123,456 µs, which
    // gives ".123456"; zero gives ".000". The padding matters, since ".5" would read back as half
    // a second.
    const qint32 micros = nanoseconds / 1000;
    QString text = wholeSeconds.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (micros % 1000 == 0)
        text += QStringLiteral(".%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    else
        text += QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
    return text;
}

// ---- reading stored documents for the file

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Where in the stored data a value was found, for the export's failure.
QString storedPlace(const docstore::Map& list, const std::optional<docstore::Map>& task = std::nullopt)
{
    // Runs before the document has been checked, so a name that is missing or not a text must not
    // fail here; it just yields nothing. The usual result is like: List "Home", task "Paint".
    const auto nameOf = [](const docstore::Map& map, const char* key) {
        const auto it = map.find(QString::fromLatin1(key));
        return it != map.end() && it->second.isString() ? quoted(it->second.toString()) : QString();
    };
    QString place = QStringLiteral("List ") + nameOf(list, "name");
    if (task)
        place += QStringLiteral(", task ") + nameOf(*task, "title");
    // Takes off the space left at the end when the last name is missing.
    return place.trimmed();
}

// Treats a stored null like an absent key, so the callers have one case to handle. The pointer
// leads into `map` and is valid only as long as that entry is.
const docstore::Value* presentIn(const docstore::Map& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    return it == map.end() || it->second.isNull() ? nullptr : &it->second;
}

// Accepts a whole number whether it is stored as an integer or as a double: 3.0 gives 3, while
// 3.5, NaN and infinity give none.
std::optional<qint64> integralValue(const docstore::Value& v)
{
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bounds lie inside the qint64 range (about 9.22e18), because converting a double
        // beyond that range is undefined behaviour.
        if (std::isfinite(d) && d == std::floor(d) && d > -9.0e18 && d < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

// Reads one stored document for the file: an absent or null key is null,
// any other kind than the expected one fails the export naming `place`.
class StoredFields {
public:
    StoredFields(const docstore::Map& data, QString place)
        : data_(data)
        , place_(std::move(place))
    {
    }

    OrderedJson text(const char* key) const
    {
        const docstore::Value* v = presentIn(data_, key);
        if (!v)
            return {};
        if (!v->isString())
            wrong(key, "a text");
        return {v->toString()};
    }
    // `absent` is what goes into the file for an absent or null key; without it the file gets
    // null. It does not stand in for a value of the wrong kind, which still fails the export.
    OrderedJson integer(const char* key, std::optional<qint64> absent = std::nullopt) const
    {
        const docstore::Value* v = presentIn(data_, key);
        if (!v)
            return absent ? OrderedJson{*absent} : OrderedJson{};
        const std::optional<qint64> n = integralValue(*v);
        if (!n)
            wrong(key, "a whole number");
        return {*n};
    }
    bool flag(const char* key) const
    {
        const docstore::Value* v = presentIn(data_, key);
        if (!v)
            return false;
        if (!v->isBool())
            wrong(key, "true or false");
        return v->toBool();
    }
    std::optional<docstore::Timestamp> time(const char* key) const
    {
        const docstore::Value* v = presentIn(data_, key);
        if (!v)
            return std::nullopt;
        const std::optional<docstore::Timestamp> t = v->asTimestamp();
        if (!t)
            wrong(key, "a date");
        return t;
    }
    const docstore::Value* present(const char* key) const { return presentIn(data_, key); }
    // Marked noreturn because the readers go on to use the value straight after calling it,
    // without a return of their own. The three-argument arg() fills all places in one pass, so a
    // list name containing "%2" is not taken for a placeholder.
    [[noreturn]] void wrong(const char* key, const char* expected) const
    {
        throw TodoExportFileError(QStringLiteral("%1: \"%2\" is not %3.")
                                      .arg(place_, QString::fromLatin1(key), QString::fromLatin1(expected)));
    }

private:
    // A reference, not a copy: the map must outlive this reader.
    const docstore::Map& data_;
    QString place_;
};

// Lenient on purpose of sorting only: a missing or unusable sort order counts as 0, so comparisons
// do not throw in the middle of a sort. A value of the wrong kind is still refused when the same
// field is read for the file through StoredFields::integer.
qint64 storedSortOrder(const docstore::Map& map)
{
    const docstore::Value* v = presentIn(map, "sortOrder");
    return v ? integralValue(*v).value_or(0) : 0;
}

// `task` is the reader of the enclosing task. Failures about the shape of the element go through
// it, so their message names that task and the key "subtasks".
OrderedJson subtaskObject(const docstore::Value& element, const StoredFields& task)
{
    if (!element.isMap())
        task.wrong("subtasks", "a list of subtasks");
    const docstore::Map& map = element.toMap();
    const StoredFields fields(map, QString());
    const OrderedJson id = fields.text("id");
    const OrderedJson title = fields.text("title");
    // text() gives null for an absent key, but a subtask needs both fields, so here null ends the
    // export instead of being written.
    if (id.isNull() || title.isNull())
        task.wrong("subtasks", "a list of subtasks with an id and a title each");
    OrderedJson::Object out;
    out.emplace_back(QStringLiteral("id"), id);
    out.emplace_back(QStringLiteral("title"), title);
    out.emplace_back(QStringLiteral("completed"), OrderedJson{fields.flag("completed")});
    out.emplace_back(QStringLiteral("sortOrder"), fields.integer("sortOrder", 0));
    return {std::move(out)};
}

OrderedJson recurrenceObject(const docstore::Map& map)
{
    // What the task's readers make of the stored rule, so that the file
    // always holds a rule the import accepts.
    const TodoRecurrence rule = TodoRecurrence::fromJson(map);
    OrderedJson::Object out;
    out.emplace_back(QStringLiteral("type"), OrderedJson{recurrenceTypeName(rule.type)});
    out.emplace_back(QStringLiteral("interval"), OrderedJson{rule.interval});
    // The key is left out when there are no weekdays; checkedRecurrence reads an absent key as an
    // empty selection.
    if (!rule.weekdays.isEmpty()) {
        OrderedJson::Array days;
        for (const int d : rule.weekdays)
            days.push_back({qint64(d)});
        out.emplace_back(QStringLiteral("weekdays"), OrderedJson{std::move(days)});
    }
    return {std::move(out)};
}

// Optional fields come out in two ways: an absent description, priority or estimate is written as
// null, while absent dates and an absent recurrence leave their key out. The import treats both
// forms alike.
OrderedJson taskObject(const docstore::Map& list, const docstore::Map& task)
{
    const StoredFields f(task, storedPlace(list, task));
    OrderedJson::Object out;
    out.emplace_back(QStringLiteral("title"), f.text("title"));
    out.emplace_back(QStringLiteral("description"), f.text("description"));
    // The names the readers recognise; an unknown stored name is written
    // as what it reads as (not started, no priority).
    const OrderedJson status = f.text("status");
    // Passing the stored name through the reader and back gives a name from the known set, which
    // is what oneOf() demands on import. Only text is mapped like this; a status of another kind
    // has already failed in f.text().
    const QString statusName = status.kind == OrderedJson::Kind::text
        ? todoStatusStoredName(todoStatusFromStored(status.text))
        : todoStatusStoredName(TodoStatus::notStarted);
    out.emplace_back(QStringLiteral("status"), OrderedJson{statusName});
    const OrderedJson priorityText = f.text("priority");
    std::optional<TodoPriority> priority;
    if (priorityText.kind == OrderedJson::Kind::text)
        priority = todoPriorityFromStored(priorityText.text);
    out.emplace_back(
        QStringLiteral("priority"), priority ? OrderedJson{todoPriorityStoredName(*priority)} : OrderedJson{});
    out.emplace_back(QStringLiteral("sortOrder"), f.integer("sortOrder", 0));
    out.emplace_back(QStringLiteral("archived"), OrderedJson{f.flag("archived")});
    if (const std::optional<docstore::Timestamp> start = f.time("startByDate"))
        out.emplace_back(QStringLiteral("startByDate"), OrderedJson{todoExportLocalText(*start)});
    if (const std::optional<docstore::Timestamp> due = f.time("completeByDate"))
        out.emplace_back(QStringLiteral("completeByDate"), OrderedJson{todoExportLocalText(*due)});
    out.emplace_back(QStringLiteral("estimatedMinutes"), f.integer("estimatedMinutes"));
    OrderedJson::Array subtasks;
    // With no stored subtasks the array stays empty, so the file still has the key, with [] as its
    // value.
    if (const docstore::Value* stored = f.present("subtasks")) {
        if (!stored->isArray())
            f.wrong("subtasks", "a list of subtasks");
        for (const docstore::Value& element : stored->toArray())
            subtasks.push_back(subtaskObject(element, f));
    }
    out.emplace_back(QStringLiteral("subtasks"), OrderedJson{std::move(subtasks)});
    if (const docstore::Value* rule = f.present("recurrence")) {
        if (!rule->isMap())
            f.wrong("recurrence", "a recurrence rule");
        out.emplace_back(QStringLiteral("recurrence"), recurrenceObject(rule->toMap()));
    }
    return {std::move(out)};
}

// ---- checking an import file

QString jsonKind(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QStringLiteral("the number ") + QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::String: return QStringLiteral("the text ") + quoted(v.toString());
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// Whole numbers only, in any spelling: 3 and 3.0 both give 3, while 3.5 gives none. The bounds
// keep the cast below within the qint64 range.
std::optional<qint64> jsonInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d <= -9.2e18 || d >= 9.2e18)
        return std::nullopt;
    // Goes back to the JSON value because a double cannot hold each integer above 2^53:
    // 9007199254740993 would come out as 9007199254740992 from `d`. The cast value serves only as
    // the fallback.
    return v.toInteger(qint64(d));
}

// Reads one object of the file; every failure names `place` and the key.
class FileFields {
public:
    FileFields(const QJsonObject& object, QString place)
        : object_(object)
        , place_(std::move(place))
    {
    }

    // Null when the key is absent or null.
    QJsonValue present(const char* key) const
    {
        // An absent key comes back as Undefined, for which isNull() is false. Turning it into Null
        // lets the readers below test for both cases at once.
        const QJsonValue v = object_.value(QLatin1String(key));
        return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
    }
    std::optional<QString> text(const char* key) const
    {
        const QJsonValue v = present(key);
        if (v.isNull())
            return std::nullopt;
        if (!v.isString())
            wrong(key, v, "a text");
        return v.toString();
    }
    // Both limits are inclusive. `expected` is the wording for the failure and should state the
    // same range as `least` and `most`, as nothing ties them together.
    std::optional<qint64> integer(const char* key, qint64 least, qint64 most, const char* expected) const
    {
        const QJsonValue v = present(key);
        if (v.isNull())
            return std::nullopt;
        const std::optional<qint64> n = jsonInteger(v);
        // A fraction, a text and a number out of range all end in the same message, which shows
        // the value found.
        if (!n || *n < least || *n > most)
            wrong(key, v, expected);
        return n;
    }
    bool flag(const char* key) const
    {
        const QJsonValue v = present(key);
        if (v.isNull())
            return false;
        if (!v.isBool())
            wrong(key, v, "true or false");
        return v.toBool();
    }
    // A name from `allowed`, or none when absent.
    std::optional<QString> oneOf(const char* key, const QStringList& allowed, const char* what) const
    {
        // text() has already refused a value that is not a text, so this message only deals with
        // unknown names and can list the allowed ones. The comparison is exact, including case.
        const std::optional<QString> name = text(key);
        if (name && !allowed.contains(*name))
            throw TodoExportFileError(QStringLiteral("%1: \"%2\" is %3, not %4 (%5).")
                                          .arg(place_, QString::fromLatin1(key), quoted(*name),
                                              QString::fromLatin1(what), allowed.join(QStringLiteral(", "))));
        return name;
    }
    docstore::Value date(const char* key) const
    {
        const QJsonValue v = present(key);
        if (v.isNull())
            return nullptr;
        // A value that is not a text and a text that does not parse both end up without a moment
        // and so share one failure.
        const std::optional<docstore::Timestamp> moment = v.isString() ? parseTodoExportDate(v.toString()) : std::nullopt;
        if (!moment)
            wrong(key, v, "a date and time such as 2025-03-06T09:00:00.000");
        return *moment;
    }
    [[noreturn]] void wrong(const char* key, const QJsonValue& v, const char* expected) const
    {
        throw TodoExportFileError(QStringLiteral("%1: \"%2\" is %3, not %4.")
                                      .arg(place_, QString::fromLatin1(key), jsonKind(v), QString::fromLatin1(expected)));
    }
    const QString& place() const { return place_; }

private:
    // A reference, so the object has to stay alive while the reader is used. The callers therefore
    // keep the result of toObject() in a local variable before building the reader.
    const QJsonObject& object_;
    QString place_;
};

// Keeps the order of kTodoStatuses, and checkedTask takes the first name as the default status.
// Reordering that table changes what a task without a status is imported as.
QStringList statusNames()
{
    QStringList names;
    for (const TodoStatus s : kTodoStatuses)
        names << todoStatusStoredName(s);
    return names;
}

QStringList priorityNames()
{
    QStringList names;
    for (const TodoPriority p : kTodoPriorities)
        names << todoPriorityStoredName(p);
    return names;
}

docstore::Array checkedSubtasks(const FileFields& task)
{
    docstore::Array out;
    const QJsonValue value = task.present("subtasks");
    if (value.isNull())
        return out;
    if (!value.isArray())
        task.wrong("subtasks", value, "a list of subtasks");
    const QJsonArray elements = value.toArray();
    // Created anew for each call, so an id must be unique within its task but may occur again in
    // another task.
    QSet<QString> ids;
    for (qsizetype k = 0; k < elements.size(); ++k) {
        // Positions are counted from 1 in messages, so the element at index 0 is "subtask 1".
        const QString place = task.place() + QStringLiteral(", subtask %1").arg(k + 1);
        if (!elements[k].isObject())
            throw TodoExportFileError(QStringLiteral("%1 is %2, not an object.").arg(place, jsonKind(elements[k])));
        const QJsonObject object = elements[k].toObject();
        const FileFields f(object, place);
        TodoSubtask subtask;
        const std::optional<QString> id = f.text("id");
        const std::optional<QString> title = f.text("title");
        if (!id || id->isEmpty())
            throw TodoExportFileError(place + QStringLiteral(" has no \"id\"."));
        if (!title)
            throw TodoExportFileError(place + QStringLiteral(" has no \"title\"."));
        if (ids.contains(*id))
            throw TodoExportFileError(QStringLiteral("%1: the id %2 is used twice.").arg(place, quoted(*id)));
        ids.insert(*id);
        subtask.id = *id;
        subtask.title = *title;
        subtask.completed = f.flag("completed");
        subtask.sortOrder = f.integer("sortOrder", 0, std::numeric_limits<qint64>::max(), "a whole number, 0 or more").value_or(0);
        out.push_back(subtask.toJson());
    }
    return out;
}

docstore::Value checkedRecurrence(const FileFields& task)
{
    const QJsonValue value = task.present("recurrence");
    if (value.isNull())
        return nullptr;
    if (!value.isObject())
        task.wrong("recurrence", value, "a recurrence rule");
    const QJsonObject object = value.toObject();
    const FileFields f(object, task.place() + QStringLiteral(", recurrence"));
    TodoRecurrence rule;
    const QStringList types = {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"),
        QStringLiteral("yearly")};
    // A rule without a type repeats daily, the first entry of `types`, and one without an interval
    // uses 1. An empty object is thus a valid rule: every day.
    rule.type = recurrenceTypeFromFirestore(f.oneOf("type", types, "a repeat type").value_or(types.first()));
    rule.interval = f.integer("interval", 1, 10000, "a whole number from 1 to 10000").value_or(1);
    const QJsonValue days = f.present("weekdays");
    if (!days.isNull()) {
        if (!days.isArray())
            f.wrong("weekdays", days, "a list of weekdays from 1 (Monday) to 7 (Sunday)");
        // Each day is checked by itself, so the message shows the offending entry and not the
        // whole list. 0 and 8 are refused, as the days run from 1 to 7.
        for (const QJsonValue& day : days.toArray()) {
            const std::optional<qint64> n = jsonInteger(day);
            if (!n || *n < 1 || *n > 7)
                f.wrong("weekdays", day, "a weekday from 1 (Monday) to 7 (Sunday)");
            rule.weekdays << int(*n);
        }
    }
    return rule.toJson();
}

docstore::Map checkedTask(const QJsonValue& element, int position, const QString& listPlace)
{
    QString place = listPlace + QStringLiteral(", task %1").arg(position + 1);
    if (!element.isObject())
        throw TodoExportFileError(QStringLiteral("%1 is %2, not an object.").arg(place, jsonKind(element)));
    const QJsonObject object = element.toObject();
    const QJsonValue title = object.value(QLatin1String("title"));
    // Added before the reader is built, so that its failures carry the title too, as in: List 1
    // ("Home"), task 2 ("Paint"). A title that is not a text is left out here and refused by
    // f.text() below.
    if (title.isString())
        place += QStringLiteral(" (%1)").arg(quoted(title.toString()));
    const FileFields f(object, place);
    const auto textOrNull = [](const std::optional<QString>& t) { return t ? docstore::Value(*t) : docstore::Value(); };

    docstore::Map task;
    task[QStringLiteral("title")] = f.text("title").value_or(QString());
    task[QStringLiteral("description")] = textOrNull(f.text("description"));
    task[QStringLiteral("status")] = f.oneOf("status", statusNames(), "a status name").value_or(statusNames().first());
    task[QStringLiteral("priority")] = textOrNull(f.oneOf("priority", priorityNames(), "a priority name"));
    // A task without a sort order takes its index in the file, so a file with no sort orders at
    // all keeps its tasks in the order they are written.
    task[QStringLiteral("sortOrder")] = f.integer("sortOrder", std::numeric_limits<qint64>::min(),
                                             std::numeric_limits<qint64>::max(), "a whole number")
                                            .value_or(position);
    task[QStringLiteral("archived")] = f.flag("archived");
    task[QStringLiteral("startByDate")] = f.date("startByDate");
    task[QStringLiteral("completeByDate")] = f.date("completeByDate");
    const std::optional<qint64> minutes = f.integer(
        "estimatedMinutes", 0, std::numeric_limits<qint64>::max(), "a whole number of minutes, 0 or more");
    task[QStringLiteral("estimatedMinutes")] = minutes ? docstore::Value(*minutes) : docstore::Value();
    // Fixed values, not read from the file: an imported task starts with no tracked time, and the
    // creation time is left for the server to fill in.
    task[QStringLiteral("trackedSeconds")] = qint64(0);
    task[QStringLiteral("subtasks")] = checkedSubtasks(f);
    task[QStringLiteral("recurrence")] = checkedRecurrence(f);
    task[QStringLiteral("createdAt")] = docstore::FieldValue::serverTimestamp();
    return task;
}

} // namespace

// Ends the text with a line break after the outermost value.
QByteArray encodeOrderedJson(const OrderedJson& json)
{
    QString out;
    appendJson(out, json, 0);
    out += QLatin1Char('\n');
    return out.toUtf8();
}

QString todoExportUtcText(const docstore::Timestamp& moment)
{
    return withFraction(QDateTime::fromSecsSinceEpoch(moment.seconds, QTimeZone::utc()), moment.nanoseconds)
        + QLatin1Char('Z');
}

// Written in the local time of this machine and without an offset. parseTodoExportDate reads such
// a text as local time again, so a file opened in another time zone keeps the clock reading but
// means another moment.
QString todoExportLocalText(const docstore::Timestamp& moment)
{
    return withFraction(QDateTime::fromSecsSinceEpoch(moment.seconds), moment.nanoseconds);
}

std::optional<docstore::Timestamp> parseTodoExportDate(const QString& text)
{
    // The seconds are required, the fraction may have one to nine digits, and the zone is Z, an
    // offset such as +05:30, or nothing for local time.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})?$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern only counts digits, so impossible values are caught here: 2025-02-30 is no valid
    // date and 24:00:00 no valid time.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime dateTime;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        dateTime = QDateTime(date, time);
    } else if (zone == QLatin1String("Z")) {
        dateTime = QDateTime(date, time, QTimeZone::utc());
    } else {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+05:30" gives 5 × 3600 + 30 × 60 = 19800 seconds, and "-02:00" gives -7200. The sign
        // applies to hours and minutes together.
        const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        dateTime = QDateTime(date, time, QTimeZone(offset));
    }
    if (!dateTime.isValid())
        return std::nullopt;
    docstore::Timestamp moment;
    moment.seconds = dateTime.toSecsSinceEpoch();
    // Pads on the right, since the digits are a decimal fraction: "5" becomes 500000000 ns and
    // "007" becomes 7000000 ns. A missing fraction becomes nine zeros, hence 0.
    moment.nanoseconds = m.captured(7).leftJustified(9, QLatin1Char('0')).toInt();
    return moment;
}

TodoExportFile buildTodoExportFile(std::vector<TodoExportSource> lists, const docstore::Timestamp& exportedAt)
{
    // A stable sort, so lists with equal sort orders keep the order they were passed in. With
    // orders 2, none and 1, the list without one counts as 0 and comes first.
    std::stable_sort(lists.begin(), lists.end(), [](const TodoExportSource& a, const TodoExportSource& b) {
        return storedSortOrder(a.list) < storedSortOrder(b.list);
    });
    TodoExportFile file;
    OrderedJson::Array listObjects;
    for (TodoExportSource& source : lists) {
        const StoredFields f(source.list, storedPlace(source.list));
        // Holds pointers into source.tasks to sort without copying the documents; that vector must
        // not change until the task objects are built.
        std::vector<const docstore::Map*> kept;
        for (const docstore::Map& task : source.tasks) {
            // Deleted tasks drop out before their other fields are read, so a bad value in one of
            // them does not stop the export. They are not included in taskCount either.
            if (!StoredFields(task, storedPlace(source.list, task)).flag("deleted"))
                kept.push_back(&task);
        }
        std::stable_sort(kept.begin(), kept.end(),
            [](const docstore::Map* a, const docstore::Map* b) { return storedSortOrder(*a) < storedSortOrder(*b); });
        OrderedJson::Array taskObjects;
        for (const docstore::Map* task : kept)
            taskObjects.push_back(taskObject(source.list, *task));
        file.taskCount += int(taskObjects.size());

        OrderedJson::Object list;
        list.emplace_back(QStringLiteral("name"), f.text("name"));
        list.emplace_back(QStringLiteral("description"), f.text("description"));
        list.emplace_back(QStringLiteral("colorValue"), f.integer("colorValue"));
        list.emplace_back(QStringLiteral("sortOrder"), f.integer("sortOrder", 0));
        list.emplace_back(QStringLiteral("tasks"), OrderedJson{std::move(taskObjects)});
        listObjects.push_back({std::move(list)});
    }
    file.listCount = int(listObjects.size());

    OrderedJson::Object top;
    top.emplace_back(QStringLiteral("version"), OrderedJson{kTodoExportVersion});
    top.emplace_back(QStringLiteral("exportedAt"), OrderedJson{todoExportUtcText(exportedAt)});
    top.emplace_back(QStringLiteral("todoLists"), OrderedJson{std::move(listObjects)});
    file.json = encodeOrderedJson({std::move(top)});
    return file;
}

QJsonArray readTodoExportFile(const QByteArray& bytes)
{
    // A byte-order mark, as some editors save one, is no part of the JSON.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Parsing reports failure through `error`, not by throwing, so it has to be checked before the
    // document is used.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw TodoExportFileError(
            QStringLiteral("Not JSON: %1 at character %2.").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        throw TodoExportFileError(QStringLiteral("Not a valid export file — the file holds a list, not an object."));
    const QJsonObject top = document.object();
    // Tested apart from the kind check below, because value() would give Undefined for a missing
    // key and the message could not tell the two cases apart as clearly.
    if (!top.contains(QLatin1String("todoLists")))
        throw TodoExportFileError(QStringLiteral("Not a valid export file — missing \"todoLists\" key."));
    const QJsonValue lists = top.value(QLatin1String("todoLists"));
    if (!lists.isArray())
        throw TodoExportFileError(
            QStringLiteral("Not a valid export file — \"todoLists\" is %1, not a list.").arg(jsonKind(lists)));
    return lists.toArray();
}

// Does not throw: toObject() of anything but an object is empty, so even an element that
// checkTodoImportList would refuse gets a name to show.
QString todoPreviewListName(const QJsonValue& element)
{
    const QJsonValue name = element.toObject().value(QLatin1String("name"));
    return name.isString() ? name.toString() : QStringLiteral("Untitled");
}

// Counts the entries without checking them, so the number includes tasks that would fail the
// import. Anything but a list counts as 0.
int todoPreviewTaskCount(const QJsonValue& element)
{
    const QJsonValue tasks = element.toObject().value(QLatin1String("tasks"));
    return tasks.isArray() ? int(tasks.toArray().size()) : 0;
}

TodoImportList checkTodoImportList(const QJsonValue& element, int index)
{
    QString place = QStringLiteral("List %1").arg(index + 1);
    if (!element.isObject())
        throw TodoExportFileError(QStringLiteral("%1 is %2, not an object.").arg(place, jsonKind(element)));
    const QJsonObject object = element.toObject();
    const QJsonValue nameValue = object.value(QLatin1String("name"));
    if (nameValue.isString())
        place += QStringLiteral(" (%1)").arg(quoted(nameValue.toString()));
    const FileFields f(object, place);

    TodoImportList out;
    out.name = f.text("name").value_or(kTodoImportedListName);
    out.list[QStringLiteral("name")] = out.name;
    const std::optional<QString> description = f.text("description");
    out.list[QStringLiteral("description")] = description ? docstore::Value(*description) : docstore::Value();
    // The range is that of an unsigned 32-bit number, so -1 and 4294967296 are both refused. Only
    // an absent or null colour gets the default.
    out.list[QStringLiteral("colorValue")]
        = f.integer("colorValue", 0, 0xFFFFFFFFLL, "a colour as a whole number from 0 to 4294967295")
              .value_or(TodoList::kDefaultColorValue);

    const QJsonValue tasks = f.present("tasks");
    if (!tasks.isNull() && !tasks.isArray())
        f.wrong("tasks", tasks, "a list of tasks");
    // toArray() of a null gives an empty array, so a list without tasks passes with none.
    const QJsonArray elements = tasks.toArray();
    for (qsizetype j = 0; j < elements.size(); ++j)
        out.tasks.push_back(checkedTask(elements[j], int(j), place));
    return out;
}

// Completes a checked list for storing: the given user becomes its creator and only member,
// whoever owned the exported list. Works on a copy, so `list` stays unchanged.
docstore::Map todoImportListDocument(const TodoImportList& list, const QString& userId, qint64 sortOrder)
{
    docstore::Map document = list.list;
    document[QStringLiteral("createdBy")] = userId;
    document[QStringLiteral("members")] = docstore::Array{docstore::Value(userId)};
    document[QStringLiteral("sortOrder")] = sortOrder;
    document[QStringLiteral("createdAt")] = docstore::FieldValue::serverTimestamp();
    return document;
}

} // namespace orvello
