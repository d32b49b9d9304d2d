/*
 * Converts to-do documents into tasks, subtasks, comments and recurrence rules, writes subtasks
 * and rules back as maps, and works out a rule's next date and a task's tracked time. Tasks,
 * subtasks and comments are read through a StrictReader, which remembers a failure until ok() is
 * asked at the end; a bad subtask takes its whole task with it. Recurrence rules are read
 * leniently instead and always give a rule. No state is kept between calls.
 */
#include "app/features/todo/models/todo_task.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/models/strict_fields.h"
#include "app/shared/utils/clock.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <array>

namespace orvello {

namespace {

constexpr qint64 kDaySeconds = 86'400;
constexpr qint64 kWeekSeconds = 604'800;

// Reads a task-shaped document strictly: an absent or null key gives its
// default, but a key holding a value of another kind marks the whole
// document unreadable, so that a damaged task is skipped by its caller
// instead of being shown (and later rewritten) with invented values.
class StrictReader : public fields::StrictFields {
public:
    using fields::StrictFields::StrictFields;
    using fields::StrictFields::present;

    // A fraction is cut off rather than refused, as tasks always read it.
    std::optional<qint64> integer(const char* key)
    {
        // Absent and null stop here, before the failure mark, so only a value that is there but
        // cannot be read as a number makes the document unreadable.
        if (!present(key))
            return std::nullopt;
        const std::optional<qint64> value = fields::optInteger(data(), key);
        if (!value)
            fail();
        return value;
    }

    bool flag(const char* key) { return boolean(key).value_or(false); }
};

constexpr std::array<const char*, 4> kRecurrenceNames = {"daily", "weekly", "monthly", "yearly"};
constexpr std::array<const char*, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

QString everyN(qint64 n, const char* one, const char* unit)
{
    // Only an interval of exactly 1 gets the one-word form: 3 with "days" reads "Every 3 days".
    if (n == 1)
        return QString::fromLatin1(one);
    return QStringLiteral("Every %1 %2").arg(n).arg(QString::fromLatin1(unit));
}

// The day of `month` in `year` nearest to `day` that exists.
QDate clampedDate(int year, int month, int day)
{
    // `month` must be 1 to 12. Day 31 in February 2025 has last = 28 and gives 28 February; a day
    // that exists is kept.
    const int last = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::min(day, last));
}

} // namespace

// ---- Subtasks ----

std::optional<TodoSubtask> TodoSubtask::fromJson(const docstore::Map& data)
{
    StrictReader reader(data);
    const std::optional<QString> id = reader.text("id");
    const std::optional<QString> title = reader.text("title");
    TodoSubtask subtask;
    subtask.completed = reader.flag("completed");
    subtask.sortOrder = reader.integer("sortOrder").value_or(0);
    subtask.assignedTo = reader.text("assignedTo");
    // Checked after every field has been read, since a wrong kind in any of them, the optional
    // ones included, only shows in ok().
    if (!id || !title || !reader.ok())
        return std::nullopt;
    subtask.id = *id;
    subtask.title = *title;
    return subtask;
}

docstore::Map TodoSubtask::toJson() const
{
    docstore::Map map = {
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("completed"), completed},
        {QStringLiteral("sortOrder"), sortOrder},
    };
    fields::put(map, "assignedTo", assignedTo);
    return map;
}

TodoSubtask TodoSubtask::copyWith(std::optional<QString> newTitle, std::optional<bool> newCompleted,
    std::optional<qint64> newSortOrder, std::optional<QString> newAssignedTo, bool clearAssignedTo) const
{
    TodoSubtask copy = *this;
    if (newTitle)
        copy.title = *newTitle;
    if (newCompleted)
        copy.completed = *newCompleted;
    if (newSortOrder)
        copy.sortOrder = *newSortOrder;
    // An absent argument means keep, so it cannot also mean unassign; that is why clearing has its
    // own flag and is tested first.
    if (clearAssignedTo)
        copy.assignedTo.reset();
    else if (newAssignedTo)
        copy.assignedTo = newAssignedTo;
    return copy;
}

// ---- Recurrence ----

QString recurrenceTypeName(RecurrenceType type) { return fields::enumName(kRecurrenceNames, type); }

RecurrenceType recurrenceTypeFromFirestore(const QString& name)
{
    return fields::enumFromName<RecurrenceType>(kRecurrenceNames, name).value_or(RecurrenceType::daily);
}

TodoRecurrence TodoRecurrence::fromJson(const docstore::Map& data)
{
    TodoRecurrence rule;
    rule.type = recurrenceTypeFromFirestore(fields::string(data, "type"));
    // 10000 is kept and 10001 becomes 1. Zero and negatives pass through as stored; nextOccurrence
    // raises them to 1 when it uses them.
    rule.interval = fields::optInteger(data, "interval").value_or(1);
    // Any member's client writes the rule: an interval far past any real
    // one would carry the next date out of the calendar.
    if (rule.interval > TodoRecurrence::kMaxInterval)
        rule.interval = 1;
    if (const docstore::Array* days = fields::optArray(data, "weekdays")) {
        for (const docstore::Value& day : *days) {
            // Out-of-range days are kept as stored (they read as Mon or Sun
            // in the text and match nothing), so a rewrite loses nothing.
            if (day.isInteger() && day.toInteger() >= INT_MIN && day.toInteger() <= INT_MAX)
                rule.weekdays << int(day.toInteger());
        }
    }
    return rule;
}

docstore::Map TodoRecurrence::toJson() const
{
    docstore::Map map = {
        {QStringLiteral("type"), recurrenceTypeName(type)},
        {QStringLiteral("interval"), interval},
    };
    if (!weekdays.isEmpty()) {
        docstore::Array days;
        for (const int day : weekdays)
            days.emplace_back(qint64(day));
        map[QStringLiteral("weekdays")] = std::move(days);
    }
    return map;
}

QString TodoRecurrence::description() const
{
    switch (type) {
    case RecurrenceType::weekly:
        // With days named, the interval is left out of the text, as nextOccurrence leaves it out
        // of the date.
        if (!weekdays.isEmpty()) {
            QStringList names;
            // Names keep the stored order, and the clamp keeps the index inside the table: 5 gives
            // index 4, Fri, while 0 gives Mon and 9 gives Sun.
            for (const int day : weekdays)
                names << QString::fromLatin1(kDayNames[std::size_t(std::clamp(day, 1, 7) - 1)]);
            return QStringLiteral("Weekly on ") + names.join(QStringLiteral(", "));
        }
        return everyN(interval, "Weekly", "weeks");
    case RecurrenceType::monthly:
        return everyN(interval, "Monthly", "months");
    case RecurrenceType::yearly:
        return everyN(interval, "Yearly", "years");
    case RecurrenceType::daily:
        break;
    }
    return everyN(interval, "Daily", "days");
}

QDateTime TodoRecurrence::nextOccurrence(const QDateTime& start) const
{
    // Weekdays, month ends and the start of the day are all taken in the local zone below, so a
    // UTC time is converted first.
    const QDateTime from = start.toLocalTime();
    // A stored interval below 1 would date the next task on or before the
    // one just completed, over and over; it counts as 1.
    const qint64 n = std::max<qint64>(interval, 1);
    switch (type) {
    case RecurrenceType::daily:
        return from.addSecs(n * kDaySeconds);
    case RecurrenceType::weekly: {
        const bool anyDay = std::any_of(weekdays.begin(), weekdays.end(), [](int d) { return d >= 1 && d <= 7; });
        if (weekdays.isEmpty())
            return from.addSecs(n * kWeekSeconds);
        // A list naming no real day can match nothing: a week on, as for a
        // plain weekly rule.
        if (!anyDay)
            return from.addSecs(kWeekSeconds);
        // Calendar days, so the clock time stays put across a clock change.
        for (int step = 1; step <= 7; ++step) {
            // The search starts at tomorrow, so a Monday rule completed on a Monday gives the
            // Monday a week later; days {1, 5} from a Wednesday give Friday at step 2.
            const QDateTime candidate = from.addDays(step);
            if (weekdays.contains(candidate.date().dayOfWeek()))
                return candidate;
        }
        return from.addSecs(kWeekSeconds);
    }
    case RecurrenceType::monthly: {
        // Months are counted from 0 so that the division carries the year: 30 November 2024 with n
        // = 3 gives 10 + 3 = 13, so year 2024 + 1 and month 1 + 1, clamped to 28 February 2025 at
        // the start of that day.
        const qint64 months = qint64(from.date().month() - 1) + n;
        const int year = from.date().year() + int(months / 12);
        const int month = int(months % 12) + 1;
        return clampedDate(year, month, from.date().day()).startOfDay();
    }
    case RecurrenceType::yearly: {
        const int year = from.date().year() + int(n);
        // 29 February 2024 with n = 1 does not exist in 2025 and moves on to 1 March 2025, unlike
        // a monthly rule, which falls back to the month's last day.
        QDate target(year, from.date().month(), from.date().day());
        if (!target.isValid()) // 29 February outside a leap year
            target = QDate(year, from.date().month(), 1).addMonths(1);
        return target.startOfDay();
    }
    }
    return from.addSecs(n * kDaySeconds);
}

// ---- Tasks ----

std::optional<TodoTask> TodoTask::fromJson(const QString& id, const docstore::Map& data, std::optional<QString> listId)
{
    StrictReader reader(data);
    const std::optional<QString> title = reader.text("title");
    if (!title)
        return std::nullopt;

    TodoTask task;
    task.id = id;
    task.title = *title;
    task.description = reader.text("description");
    // Unknown text is tolerated here and for the priority (not started, no priority), while a
    // value that is not text still fails the reader.
    task.status = todoStatusFromStored(reader.text("status").value_or(QString()));
    if (const std::optional<QString> priority = reader.text("priority"))
        task.priority = todoPriorityFromStored(*priority);
    task.startByDate = reader.time("startByDate");
    task.completeByDate = reader.time("completeByDate");
    task.sortOrder = reader.integer("sortOrder").value_or(0);
    // A document without a creation time gets the moment of reading, so two reads of it can
    // differ.
    task.createdAt = reader.time("createdAt").value_or(Clock::now());
    task.archived = reader.flag("archived");
    task.estimatedMinutes = reader.integer("estimatedMinutes");
    task.trackedSeconds = reader.integer("trackedSeconds").value_or(0);
    task.timerStartedAt = reader.time("timerStartedAt");
    if (const docstore::Value* subtasks = reader.present("subtasks")) {
        if (!subtasks->isArray())
            return std::nullopt;
        // One unreadable element rejects the task rather than being dropped, so a later rewrite of
        // the subtasks cannot lose it.
        for (const docstore::Value& element : subtasks->toArray()) {
            std::optional<TodoSubtask> subtask = element.isMap() ? TodoSubtask::fromJson(element.toMap()) : std::nullopt;
            if (!subtask)
                return std::nullopt;
            task.subtasks << std::move(*subtask);
        }
        // Stable, so subtasks with equal sortOrder, such as several without one (all 0), keep
        // their stored order.
        std::stable_sort(task.subtasks.begin(), task.subtasks.end(),
            [](const TodoSubtask& a, const TodoSubtask& b) { return a.sortOrder < b.sortOrder; });
    }
    if (const docstore::Map* rule = fields::optMap(data, "recurrence"))
        task.recurrence = TodoRecurrence::fromJson(*rule);
    task.completedAt = reader.time("completedAt");
    task.assignedTo = reader.text("assignedTo");
    task.deleted = reader.flag("deleted");
    task.deletedAt = reader.time("deletedAt");
    task.commentCount = reader.integer("commentCount").value_or(0);
    task.linkedAgendaGroupId = reader.text("linkedAgendaGroupId");
    task.linkedAgendaItemId = reader.text("linkedAgendaItemId");
    task.listId = std::move(listId);
    if (!reader.ok())
        return std::nullopt;
    return task;
}

qint64 TodoTask::liveTrackedSeconds(const QDateTime& now) const
{
    if (!timerStartedAt)
        return trackedSeconds;
    // The clamp covers a start time ahead of `now`, which counts as 0, and a timer left running
    // for days, which counts as one day. 600 tracked and a start 90.5 s ago give 600 + 90 = 690.
    const qint64 elapsed = timerStartedAt->msecsTo(now) / 1000;
    return trackedSeconds + std::clamp<qint64>(elapsed, 0, kDaySeconds);
}

// ---- Comments ----

std::optional<TodoComment> TodoComment::fromJson(const QString& id, const docstore::Map& data)
{
    StrictReader reader(data);
    TodoComment comment;
    comment.id = id;
    // Text and audio are both optional, and a comment with neither still reads; a value of the
    // wrong kind is what rejects it.
    comment.text = reader.text("text");
    comment.audioUrl = reader.text("audioUrl");
    comment.createdBy = reader.text("createdBy").value_or(QString());
    comment.createdAt = reader.time("createdAt").value_or(Clock::now());
    comment.isVoiceNote = reader.flag("isVoiceNote");
    if (!reader.ok())
        return std::nullopt;
    return comment;
}

} // namespace orvello
