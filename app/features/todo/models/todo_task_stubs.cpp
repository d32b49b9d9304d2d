// Readers and writers not yet built: each fails, so a caller sees it at once.
#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/models/todo_task.h"

#include <stdexcept>

namespace orvello {

QString todoPriorityStoredName(TodoPriority) { throw std::logic_error("not built"); }
QString todoPriorityLabel(TodoPriority) { throw std::logic_error("not built"); }
std::uint32_t todoPriorityColor(TodoPriority) { throw std::logic_error("not built"); }
QString todoPriorityIcon(TodoPriority) { throw std::logic_error("not built"); }
std::optional<TodoPriority> todoPriorityFromStored(const QString&) { throw std::logic_error("not built"); }

std::optional<TodoSubtask> TodoSubtask::fromJson(const docstore::Map&) { throw std::logic_error("not built"); }
docstore::Map TodoSubtask::toJson() const { throw std::logic_error("not built"); }
TodoSubtask TodoSubtask::copyWith(
    std::optional<QString>, std::optional<bool>, std::optional<qint64>, std::optional<QString>, bool) const
{
    throw std::logic_error("not built");
}

QString recurrenceTypeName(RecurrenceType) { throw std::logic_error("not built"); }
RecurrenceType recurrenceTypeFromFirestore(const QString&) { throw std::logic_error("not built"); }
TodoRecurrence TodoRecurrence::fromJson(const docstore::Map&) { throw std::logic_error("not built"); }
docstore::Map TodoRecurrence::toJson() const { throw std::logic_error("not built"); }
QString TodoRecurrence::description() const { throw std::logic_error("not built"); }
QDateTime TodoRecurrence::nextOccurrence(const QDateTime&) const { throw std::logic_error("not built"); }

// std::logic_error derives from std::exception, so a handler for that type, such as one that logs
// and goes on, catches this too.
std::optional<TodoTask> TodoTask::fromJson(const QString&, const docstore::Map&, std::optional<QString>)
{
    throw std::logic_error("not built");
}
qint64 TodoTask::liveTrackedSeconds(const QDateTime&) const { throw std::logic_error("not built"); }

std::optional<TodoComment> TodoComment::fromJson(const QString&, const docstore::Map&)
{
    throw std::logic_error("not built");
}

} // namespace orvello
