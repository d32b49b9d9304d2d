#include "app/features/todo/repositories/todo_repository.h"

namespace orvello {

QCoro::Task<int> TodoRepository::purgeExpiredTasks() const { co_return 0; }

} // namespace orvello
