#pragma once

#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_status.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orvello {

// One checklist entry, kept inside its task's document.
class TodoSubtask {
public:
    QString id;
    QString title;
    bool completed = false;
    qint64 sortOrder = 0;
    std::optional<QString> assignedTo;

    // Never throws; nothing without a text `id` and `title`.
    static std::optional<TodoSubtask> fromJson(const docstore::Map& data);
    // No `assignedTo` key when unassigned.
    docstore::Map toJson() const;
    // `clearAssignedTo` wins over `assignedTo`; an absent `assignedTo` keeps
    // the old assignee.
    TodoSubtask copyWith(std::optional<QString> title = std::nullopt, std::optional<bool> completed = std::nullopt,
        std::optional<qint64> sortOrder = std::nullopt, std::optional<QString> assignedTo = std::nullopt,
        bool clearAssignedTo = false) const;

    friend bool operator==(const TodoSubtask&, const TodoSubtask&) = default;
};

enum class RecurrenceType { daily, weekly, monthly, yearly };
// "daily", "weekly", "monthly", "yearly".
QString recurrenceTypeName(RecurrenceType type);
// Any other text, an empty one included, is daily.
RecurrenceType recurrenceTypeFromFirestore(const QString& name);

class TodoRecurrence {
public:
    RecurrenceType type = RecurrenceType::daily;
    qint64 interval = 1;
    // The longest interval read from a stored rule; one beyond reads as 1.
    static constexpr qint64 kMaxInterval = 10000;
    // 1 = Monday … 7 = Sunday; weekly rules only.
    QList<int> weekdays;

    // Never throws: a missing or unknown type is daily, a missing interval 1.
    static TodoRecurrence fromJson(const docstore::Map& data);
    // No `weekdays` key when the list is empty.
    docstore::Map toJson() const;
    // "Daily", "Every 3 days", "Weekly on Fri, Mon", …
    QString description() const;
    // The next date of the series after `start`, in the local zone. A weekly
    // rule whose days hold nothing from 1 to 7 gives start + 7 days.
    QDateTime nextOccurrence(const QDateTime& start) const;

    friend bool operator==(const TodoRecurrence&, const TodoRecurrence&) = default;
};

class TodoTask {
public:
    QString id;
    QString title;
    std::optional<QString> description;
    TodoStatus status = TodoStatus::notStarted;
    std::optional<TodoPriority> priority;
    std::optional<QDateTime> startByDate;
    std::optional<QDateTime> completeByDate;
    qint64 sortOrder = 0;
    QDateTime createdAt;
    bool archived = false;
    std::optional<qint64> estimatedMinutes;
    qint64 trackedSeconds = 0;
    std::optional<QDateTime> timerStartedAt;
    // In `sortOrder` order.
    QList<TodoSubtask> subtasks;
    std::optional<TodoRecurrence> recurrence;
    std::optional<QDateTime> completedAt;
    std::optional<QString> assignedTo;
    bool deleted = false;
    std::optional<QDateTime> deletedAt;
    qint64 commentCount = 0;
    std::optional<QString> linkedAgendaGroupId;
    std::optional<QString> linkedAgendaItemId;
    // The list it was read from, where the reader was told.
    std::optional<QString> listId;

    // Never throws. Nothing without a text `title`, or when a key holds a
    // value of the wrong kind or a subtask lacks its id or title; the
    // caller logs and skips it.
    static std::optional<TodoTask> fromJson(
        const QString& id, const docstore::Map& data, std::optional<QString> listId = std::nullopt);

    // Tracked time with the running timer, which adds 0 to 86,400 s.
    qint64 liveTrackedSeconds(const QDateTime& now = QDateTime::currentDateTime()) const;

    friend bool operator==(const TodoTask&, const TodoTask&) = default;
};

class TodoComment {
public:
    QString id;
    std::optional<QString> text;
    std::optional<QString> audioUrl;
    QString createdBy;
    QDateTime createdAt;
    bool isVoiceNote = false;

    // Never throws; a comment of the wrong shape gives nothing.
    static std::optional<TodoComment> fromJson(const QString& id, const docstore::Map& data);

    friend bool operator==(const TodoComment&, const TodoComment&) = default;
};

} // namespace orvello
