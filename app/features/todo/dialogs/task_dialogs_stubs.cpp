// The task dialogs are not yet built: they add and change nothing.
#include "app/features/todo/dialogs/task_dialogs.h"

namespace orvello {

QCoro::Task<std::optional<QString>> runAddTaskDialog(TaskDialogContext) { co_return std::nullopt; }
QCoro::Task<bool> runEditTaskDialog(TaskDialogContext, TodoTask) { co_return false; }

} // namespace orvello
