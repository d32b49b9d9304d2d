#pragma once

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace orvello {

// Silences one task's reminders, or all to-do reminders, for a while. The
// mutes live in the user's profile, so they follow the user; an ended mute
// is ignored, never removed. A mute that cannot be read counts as none.
class TodoMuteService {
public:
    static QCoro::Task<bool> isTaskMuted(QString taskId);
    static QCoro::Task<std::optional<QDateTime>> taskMuteEnd(QString taskId);
    static QCoro::Task<bool> isGloballyMuted();
    static QCoro::Task<std::optional<QDateTime>> globalMuteEnd();
    static QCoro::Task<> muteTask(QString taskId, std::chrono::seconds duration);
    static QCoro::Task<> unmuteTask(QString taskId);
    static QCoro::Task<> muteGlobally(std::chrono::seconds duration);
    static QCoro::Task<> unmuteGlobally();
};

} // namespace orvello
