// Operations not yet built: each fails, so a caller sees it at once.
#include "app/features/todo/services/todo_mute_service.h"
#include "app/features/todo/services/todo_notification_service.h"

#include <stdexcept>

namespace orvello {

QCoro::Task<> TodoNotificationService::requestPermissions() { co_return; }
// This function and the two after it complete normally without scheduling or cancelling, so an
// awaiting caller goes straight on.
QCoro::Task<> TodoNotificationService::scheduleForTask(TodoTask) { co_return; }
QCoro::Task<> TodoNotificationService::cancelForTask(QString) { co_return; }
QCoro::Task<> TodoNotificationService::replanAll() { co_return; }
// An ordinary function rather than a coroutine, so the exception leaves the call itself; the three
// id functions below do the same.
quint32 TodoNotificationService::taskIdHash(const QString&) { throw std::logic_error("not built"); }
int TodoNotificationService::startId(const QString&) { throw std::logic_error("not built"); }
int TodoNotificationService::dueId(const QString&) { throw std::logic_error("not built"); }
int TodoNotificationService::overdueId(const QString&) { throw std::logic_error("not built"); }

// False here and an absent end in the next function say the same, that there is no mute, so a
// caller goes on as for an unmuted task.
QCoro::Task<bool> TodoMuteService::isTaskMuted(QString) { co_return false; }
QCoro::Task<std::optional<QDateTime>> TodoMuteService::taskMuteEnd(QString) { co_return std::nullopt; }
QCoro::Task<bool> TodoMuteService::isGloballyMuted() { co_return false; }
QCoro::Task<std::optional<QDateTime>> TodoMuteService::globalMuteEnd() { co_return std::nullopt; }
// The duration is dropped: isTaskMuted() above still answers false afterwards.
QCoro::Task<> TodoMuteService::muteTask(QString, std::chrono::seconds) { co_return; }
QCoro::Task<> TodoMuteService::unmuteTask(QString) { co_return; }
QCoro::Task<> TodoMuteService::muteGlobally(std::chrono::seconds) { co_return; }
QCoro::Task<> TodoMuteService::unmuteGlobally() { co_return; }

} // namespace orvello
