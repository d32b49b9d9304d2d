/*
 * Turns to-do tasks into desktop notifications at nine in the morning, local to the reminders'
 * zone. init() has to succeed first: until it sets initialised_, scheduling, cancelling and
 * replanning return without effect. Both scheduleForTask() and replanAll() cancel a task's old
 * notifications, test its status and the mutes, and then hand it to plan(), which picks the dates.
 * The ids are computed from the task id alone, so nothing has to be remembered between scheduling
 * a notification and cancelling it.
 */
#include "app/features/todo/services/todo_notification_service.h"

#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/services/todo_mute_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "platform/core/plugin_names.h"
#include "platform/core/service_error.h"
#include "platform/device/time_zone.h"
#include "platform/notifications/local_notifications.h"

#include <QPointer>
#include <QSet>
#include <QTime>

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

// Slots of three ids: the highest slot is 333332, so the ids run from 0 to 333332 * 3 + 2 = 999998
// and fit an int.
constexpr quint32 kIdSlots = 333'333;

const QString& reminderChannel()
{
    static const QString id = QStringLiteral("todo_reminders");
    return id;
}
const QString& overdueChannel()
{
    static const QString id = QStringLiteral("todo_overdue");
    return id;
}

std::shared_ptr<platform::LocalNotifications> notifications()
{
    return PlatformServices::get<platform::LocalNotifications>(platform::plugins::kLocalNotifications);
}

// Turns a missing facility into an exception. init() catches and logs it; cancelForTask() and
// plan() let it through to their caller.
std::shared_ptr<platform::LocalNotifications> requireNotifications()
{
    std::shared_ptr<platform::LocalNotifications> service = notifications();
    if (!service)
        throw platform::ServiceError(QStringLiteral("unavailable"),
                                     QStringLiteral("Desktop notifications are not available."));
    return service;
}

// The channel's settings travel with each notification: the desktop has no
// channels of its own to register them with.
platform::LocalNotification reminder(int id, const QString& channel, const QString& text, const TodoTask& task)
{
    platform::LocalNotification n;
    n.id = id;
    n.title = text;
    n.body = task.description.value_or(QString());
    n.channelId = channel;
    // The name follows from the channel id, so a caller passes only the id; an id other than the
    // overdue one gets the general name.
    n.channelName = channel == overdueChannel() ? QStringLiteral("Overdue Task Reminders")
                                                : QStringLiteral("To-Do Reminders");
    return n;
}

// The lists whose tasks the user gets reminders of: their own and those
// shared with them, once each. The shared ones come from the live query's
// first answer, so a list the store cannot read is left out as it is there.
QCoro::Task<QStringList> reachableListIds()
{
    const TodoRepository repository;
    const QList<TodoListSummary> own = co_await repository.getLists();
    QStringList ids;
    for (const TodoListSummary& list : own)
        ids << list.id;

    // Bridges the listener's callbacks to this coroutine: whichever callback comes first resolves
    // the result and ends the wait below.
    PendingResult<QList<TodoList>> shared;
    auto failure = std::make_shared<std::optional<docstore::StoreError>>();
    docstore::ListenerRegistration registration = repository.streamSharedLists(
        [shared](const QList<TodoList>& lists) mutable { shared.resolve(lists); },
        [shared, failure](const docstore::StoreError& error) mutable {
            // Only an error that comes before the first answer counts as a failure. It is stored
            // before the result is resolved, so it is already there when the waiting code looks
            // for it.
            if (!shared.isResolved())
                *failure = error;
            shared.resolve(std::nullopt);
        });
    const std::optional<QList<TodoList>> lists = co_await shared.wait();
    // One answer is enough, so the listener goes before a stored failure is thrown; otherwise the
    // throw would skip this call.
    registration.remove();
    if (failure->has_value())
        throw **failure;
    for (const TodoList& list : lists.value_or(QList<TodoList>{})) {
        // Own lists come first and a repeated id is dropped: own a, b and shared b, c give a, b,
        // c.
        if (!ids.contains(list.id))
            ids << list.id;
    }
    co_return ids;
}

} // namespace

TodoNotificationService& TodoNotificationService::instance()
{
    // Created on first use and never deleted, so no destructor runs for it at process exit.
    static TodoNotificationService* service = new TodoNotificationService;
    return *service;
}

TodoNotificationService::TodoNotificationService(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<> TodoNotificationService::init()
{
    if (started_)
        co_return;
    // Set before the first wait, so a second call made while this one is suspended returns at
    // once. That call can therefore finish before initialised_ is true.
    started_ = true;
    // The object may be destroyed while the coroutine is suspended; the pointer then reads null,
    // and the members must not be touched.
    QPointer<TodoNotificationService> self(this);

    // Qt carries the zone database; only the system's zone name is asked.
    // Without one the machine's local time stays in force.
    if (auto zones = PlatformServices::get<platform::TimeZoneService>(platform::plugins::kTimeZone)) {
        QString name;
        try {
            name = co_await zones->localTimeZone();
        } catch (...) {
        }
        if (!self)
            co_return;
        // Only a name that Qt can resolve is kept, so timeZone() can build the zone from it
        // without checking again.
        if (!name.isEmpty() && QTimeZone(name.toUtf8()).isValid())
            timeZoneName_ = name;
    }

    // Start-up goes on without reminders rather than stopping here.
    try {
        const std::shared_ptr<platform::LocalNotifications> service = requireNotifications();
        co_await service->initialize();
    } catch (...) {
        log::logFailure(log::startup(), u"TodoNotificationService.init", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // Reached only after the facility has initialised; a failure above leaves the flag false, and
    // started_ keeps later calls from trying again.
    initialised_ = true;
}

QTimeZone TodoNotificationService::timeZone() const
{
    if (!timeZoneName_.isEmpty())
        return QTimeZone(timeZoneName_.toUtf8());
    return QTimeZone::systemTimeZone();
}

// The date is converted before its day is taken: 23:30 UTC on 6 March is already 7 March in a zone
// one hour ahead, and gives 09:00 on the 7th there.
QDateTime TodoNotificationService::at9am(const QDateTime& date) const
{
    const QTimeZone zone = timeZone();
    return QDateTime(date.toTimeZone(zone).date(), QTime(9, 0), zone);
}

QCoro::Task<> TodoNotificationService::requestPermissions()
{
    co_return;
}

// Mixes in one UTF-16 unit at a time, with unsigned arithmetic that wraps at 32 bits. The mask
// leaves 30 bits and 0 becomes 1, so the result lies between 1 and 0x3FFFFFFF. Changing a step
// would change the ids, and notifications scheduled under the old ones could no longer be
// cancelled from the task id.
quint32 TodoNotificationService::taskIdHash(const QString& taskId)
{
    quint32 h = 0;
    for (const QChar c : taskId) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFF'FFFFu;
    return h == 0 ? 1 : h;
}

int TodoNotificationService::startId(const QString& taskId)
{
    // A hash of 333334 falls in slot 1, which gives the ids 3 for start, 4 for due and 5 for
    // overdue.
    return int(taskIdHash(taskId) % kIdSlots) * 3;
}

int TodoNotificationService::dueId(const QString& taskId)
{
    return startId(taskId) + 1;
}

int TodoNotificationService::overdueId(const QString& taskId)
{
    return startId(taskId) + 2;
}

QCoro::Task<> TodoNotificationService::cancelForTask(QString taskId)
{
    if (!initialised_)
        co_return;
    const std::shared_ptr<platform::LocalNotifications> service = requireNotifications();
    // Which of the three were scheduled is not recorded, so all are cancelled. Only static
    // functions and the coroutine's own copy of the id are used from here, so no check on the
    // object is needed between the waits.
    co_await service->cancel(startId(taskId));
    co_await service->cancel(dueId(taskId));
    co_await service->cancel(overdueId(taskId));
}

void TodoNotificationService::resetInstanceForTesting()
{
    TodoNotificationService& service = instance();
    service.started_ = false;
    service.initialised_ = false;
    service.timeZoneName_.clear();
}

QCoro::Task<> TodoNotificationService::scheduleForTask(TodoTask task)
{
    if (!initialised_)
        co_return;
    QPointer<TodoNotificationService> self(this);
    // Cancelled before the status and the mutes are looked at, so that completing or muting a task
    // also drops the reminders it already had.
    co_await cancelForTask(task.id);
    if (task.status == TodoStatus::completed)
        co_return;
    const bool muted = co_await TodoMuteService::isTaskMuted(task.id);
    if (!self || muted)
        co_return;
    co_await plan(std::move(task));
}

// The start reminder stands apart from the other two. Of due and overdue at most one is planned,
// depending on whether nine o'clock on the due date is still ahead.
QCoro::Task<> TodoNotificationService::plan(TodoTask task)
{
    const std::shared_ptr<platform::LocalNotifications> service = requireNotifications();
    const QDateTime now = Clock::now().toTimeZone(timeZone());

    if (task.startByDate) {
        const QDateTime at = at9am(*task.startByDate);
        // A start time that has passed, or is exactly now, gets no reminder; there is no overdue
        // form for starting.
        if (at > now) {
            const platform::LocalNotification n
                = reminder(startId(task.id), reminderChannel(), QStringLiteral("Task due to start: ") + task.title, task);
            co_await service->schedule(n, at, platform::NotificationRepeat::None);
        }
    }
    if (!task.completeByDate)
        co_return;
    const QDateTime due = at9am(*task.completeByDate);
    if (due > now) {
        const platform::LocalNotification n
            = reminder(dueId(task.id), reminderChannel(), QStringLiteral("Task due today: ") + task.title, task);
        co_await service->schedule(n, due, platform::NotificationRepeat::None);
        co_return;
    }
    // A whole day of seconds, not the next calendar day: across a clock
    // change the daily reminder keeps the hour this gives.
    QDateTime first = at9am(now);
    // For a task due on 3 May, at 10:00 on the 5th today's nine o'clock has gone and the first
    // reminder comes on the 6th; at 08:00 it still comes on the 5th.
    if (first < now)
        first = first.addSecs(86'400);
    const platform::LocalNotification n
        = reminder(overdueId(task.id), overdueChannel(), QStringLiteral("Overdue task: ") + task.title, task);
    co_await service->schedule(n, first, platform::NotificationRepeat::Daily);
}

QCoro::Task<> TodoNotificationService::replanAll()
{
    if (!initialised_ || signedInUserId().isEmpty())
        co_return;
    QPointer<TodoNotificationService> self(this);
    // Read once for the whole run. The lists are walked even when it holds, because cancelling
    // goes task by task.
    const bool globallyMuted = co_await TodoMuteService::isGloballyMuted();
    const QStringList listIds = co_await reachableListIds();
    if (!self)
        co_return;

    const TodoRepository repository;
    std::exception_ptr firstFailure;
    for (const QString& listId : listIds) {
        // Covers one list, so an error at one of its tasks skips the rest of that list and the
        // loop goes on with the next. An error while collecting the list ids lies outside and ends
        // the run.
        try {
            const QList<TodoTask> tasks = co_await repository.getTasksForList(listId);
            for (const TodoTask& task : tasks) {
                if (!self)
                    co_return;
                co_await cancelForTask(task.id);
                if (globallyMuted || task.archived || task.deleted || task.status == TodoStatus::completed)
                    continue;
                // Asks for the task's own mute only; isTaskMuted() would read the global one again
                // for each task.
                const std::optional<QDateTime> mutedUntil = co_await TodoMuteService::taskMuteEnd(task.id);
                if (!self)
                    co_return;
                if (mutedUntil)
                    continue;
                co_await plan(task);
            }
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

} // namespace orvello
