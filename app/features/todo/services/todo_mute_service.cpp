/*
 * Reads and writes the ends of to-do reminder mutes, as a thin layer over UserRepository. A mute
 * is stored as an end time, and being muted means that the repository hands back an end. The
 * yes/no questions build on the two functions that fetch an end; muting turns a duration into an
 * end, and unmuting clears it.
 */
#include "app/features/todo/services/todo_mute_service.h"

#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"

namespace orvello {

// A fresh UserRepository each time: the signed-in user may have changed
// since the last call.

QCoro::Task<bool> TodoMuteService::isTaskMuted(QString taskId)
{
    // The global mute is asked first: while it holds, the task's own mute is not read.
    if (co_await isGloballyMuted())
        co_return true;
    const std::optional<QDateTime> end = co_await taskMuteEnd(std::move(taskId));
    co_return end.has_value();
}

QCoro::Task<std::optional<QDateTime>> TodoMuteService::taskMuteEnd(QString taskId)
{
    UserRepository users;
    co_return co_await users.getTodoTaskMuteEnd(std::move(taskId));
}

QCoro::Task<bool> TodoMuteService::isGloballyMuted()
{
    const std::optional<QDateTime> end = co_await globalMuteEnd();
    co_return end.has_value();
}

QCoro::Task<std::optional<QDateTime>> TodoMuteService::globalMuteEnd()
{
    UserRepository users;
    co_return co_await users.getTodoGlobalMuteEnd();
}

QCoro::Task<> TodoMuteService::muteTask(QString taskId, std::chrono::seconds duration)
{
    UserRepository users;
    // Fixed before the write starts, so a slow write does not lengthen the mute.
    const QDateTime end = Clock::now().addSecs(duration.count());
    co_await users.setTodoTaskMute(std::move(taskId), end);
}

QCoro::Task<> TodoMuteService::unmuteTask(QString taskId)
{
    UserRepository users;
    co_await users.clearTodoTaskMute(std::move(taskId));
}

QCoro::Task<> TodoMuteService::muteGlobally(std::chrono::seconds duration)
{
    UserRepository users;
    const QDateTime end = Clock::now().addSecs(duration.count());
    co_await users.setTodoGlobalMute(end);
}

QCoro::Task<> TodoMuteService::unmuteGlobally()
{
    UserRepository users;
    co_await users.clearTodoGlobalMute();
}

} // namespace orvello
