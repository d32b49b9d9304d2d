/*
 * Shows desktop notifications over D-Bus and runs a schedule of later ones that survives restarts.
 * Calls that show or schedule first pass ensureAvailable(), which probes the notification service
 * and remembers the answer. Each scheduled entry owns a timer, but a timeout runs checkDue() over
 * the whole schedule, which picks what is due, saves the rest and then shows. Changes to
 * scheduled_ are written out at once, while shown_ lives in memory only. After a wait on the bus,
 * code checks a weak reference to lifetime_ before it touches a member.
 */
#include "platform/notifications/local/dbus_local_notifications.h"

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/service_error.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <qcoro/qcorodbuspendingcall.h>

#include <algorithm>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A timer interval stays far below QTimer's limit and a clock change is
// noticed within the hour.
constexpr qint64 kMaxTimerMs = 60LL * 60 * 1000;

// The one error for a missing bus, a failed probe and a failed Notify, so callers can test for a
// single code.
ServiceError unavailable(const QString& why)
{
    return ServiceError(QStringLiteral("unavailable"), QStringLiteral("no desktop notification service: %1").arg(why));
}

// Date, time and zone are stored apart rather than as one instant, so a daily 08:30 comes back as
// 08:30 in its own zone. fromJson() reads the same keys, so the two must change together.
QJsonObject toJson(const ScheduledNotification& s)
{
    const LocalNotification& n = s.notification;
    QJsonObject o{
        {QStringLiteral("id"), n.id},
        {QStringLiteral("title"), n.title},
        {QStringLiteral("body"), n.body},
        {QStringLiteral("channelId"), n.channelId},
        {QStringLiteral("channelName"), n.channelName},
        {QStringLiteral("date"), s.at.date().toString(Qt::ISODate)},
        {QStringLiteral("time"), s.at.time().toString(Qt::ISODateWithMs)},
        {QStringLiteral("zone"), QString::fromUtf8(s.at.timeZone().id())},
        {QStringLiteral("repeat"), s.repeat == NotificationRepeat::Daily ? QStringLiteral("daily") : QStringLiteral("none")},
    };
    // The key is written only when there is a payload, which keeps "no payload" distinct from an
    // empty one.
    if (n.payload)
        o.insert(QStringLiteral("payload"), *n.payload);
    return o;
}

std::optional<ScheduledNotification> fromJson(const QJsonObject& o)
{
    const QDate date = QDate::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate);
    const QTime time = QTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    const QTimeZone zone(o.value(QStringLiteral("zone")).toString().toUtf8());
    // Without a numeric id and a valid date, time and zone the entry cannot be scheduled. Missing
    // texts are tolerated and become empty.
    if (!o.value(QStringLiteral("id")).isDouble() || !date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    ScheduledNotification s;
    s.notification.id = o.value(QStringLiteral("id")).toInt();
    s.notification.title = o.value(QStringLiteral("title")).toString();
    s.notification.body = o.value(QStringLiteral("body")).toString();
    s.notification.channelId = o.value(QStringLiteral("channelId")).toString();
    s.notification.channelName = o.value(QStringLiteral("channelName")).toString();
    if (o.value(QStringLiteral("payload")).isString())
        s.notification.payload = o.value(QStringLiteral("payload")).toString();
    s.at = QDateTime(date, time, zone);
    // Anything other than "daily", a missing value included, is read as a notification that fires
    // once.
    s.repeat = o.value(QStringLiteral("repeat")).toString() == QLatin1String("daily") ? NotificationRepeat::Daily
                                                                                     : NotificationRepeat::None;
    return s;
}

// The same wall-clock time on the first day after `now`.
QDateTime nextDaily(const QDateTime& at, const QDateTime& now)
{
    // A time still ahead is returned unchanged. Otherwise it steps by calendar days, not by 24
    // hours, so the clock time holds across a daylight-saving change. With Monday 08:00 and now
    // Wednesday 09:00 it passes Tuesday and Wednesday and returns Thursday 08:00. A time equal to
    // now counts as past, so checkDue() cannot get the same moment back.
    QDateTime next = at;
    QDate day = at.date();
    while (next <= now) {
        day = day.addDays(1);
        next = QDateTime(day, at.time(), at.timeZone());
    }
    return next;
}

// A call that was under way when the service ended; nothing of it is kept.
ServiceError gone()
{
    return ServiceError(QStringLiteral("cancelled"), QStringLiteral("the notification service has closed"));
}

} // namespace

DBusLocalNotifications::DBusLocalNotifications(QString dataDirectory, std::optional<QDBusConnection> connection)
    : dataDir_(std::move(dataDirectory))
    , bus_(std::move(connection))
    , now_([] { return QDateTime::currentDateTime(); })
{
    // Without an address libdbus would try to launch a bus of its own.
    if (!bus_ && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        bus_ = QDBusConnection::sessionBus();
    // Comes last because load() arms timers, which needs now_. Entries that fell due while the
    // program was not running get a wait of zero and fire from the event loop, not inside the
    // constructor.
    load();
}

DBusLocalNotifications::~DBusLocalNotifications() = default;

void DBusLocalNotifications::setClock(std::function<QDateTime()> now)
{
    now_ = std::move(now);
    // The running timers were set by the old clock, so each wait is worked out anew. Entries
    // already past by the new clock fire on the next turn of the event loop.
    for (auto& [id, entry] : scheduled_)
        arm(entry);
}

// Returns once the service has answered a probe, and throws otherwise. Success holds until a
// Notify call fails, and a failed probe holds for kProbeRetryMs. A missing bus is not remembered
// but looked at on each call.
QCoro::Task<void> DBusLocalNotifications::ensureAvailable()
{
    if (available_)
        co_return;
    // A server that does not answer costs a whole time-out per probe: its
    // failure is given again for a while rather than asked again.
    if (probeFailure_ && now_() < probeFailure_->retryAt)
        throw probeFailure_->error;
    if (!bus_ || !bus_->isConnected())
        throw unavailable(QStringLiteral("no session bus"));
    // Callers that come while a probe is under way wait for its answer.
    if (!probe_) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
        probe_ = bus_->asyncCall(call, kCallTimeoutMs);
    }
    // A copy, because the first caller to resume clears probe_ while others may still be waiting
    // on the same call.
    const QDBusPendingCall probe = *probe_;
    const std::weak_ptr<int> alive = lifetime_;
    const QDBusMessage reply = co_await probe;
    // The weak reference expires when the object and its lifetime_ are destroyed. This has to come
    // before probe_ or any other member is used.
    if (alive.expired())
        throw gone();
    probe_.reset();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A D-Bus error may carry no message text, in which case its name is used.
        const ServiceError error = unavailable(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        probeFailure_ = ProbeFailure{error, now_().addMSecs(kProbeRetryMs)};
        throw error;
    }
    probeFailure_.reset();
    // A server that reads markup would also read markup in a reminder's text.
    bodyMarkup_ = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    available_ = true;
}

QCoro::Task<void> DBusLocalNotifications::initialize()
{
    co_await ensureAvailable();
}

QCoro::Task<void> DBusLocalNotifications::show(LocalNotification notification)
{
    co_await ensureAvailable();
    // The notification specification defines urgency as a byte, where 1 is normal. The uchar
    // matters, since a plain int would travel as another D-Bus type.
    QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("orvello")},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
    };
    if (!notification.channelId.isEmpty())
        hints.insert(QStringLiteral("x-orvello-channel"), notification.channelId);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The second argument is the server's id of the notification to replace. Showing the same id
    // again thus updates the one on screen, while 0 asks for a new one. The body is escaped only
    // for a server that reads markup, as others would display the escapes. The final -1 leaves the
    // display time to the server.
    call << QStringLiteral("Orvello") << shown_.value(notification.id, 0u) << QStringLiteral("orvello")
         << notification.title << (bodyMarkup_ ? notification.body.toHtmlEscaped() : notification.body)
         << QStringList() << hints << int(-1);
    const std::weak_ptr<int> alive = lifetime_;
    const QDBusMessage reply = co_await QDBusPendingCall(bus_->asyncCall(call, kCallTimeoutMs));
    if (alive.expired())
        throw gone();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // The service may have gone since it was probed, so the next call probes again instead of
        // relying on the old answer.
        available_ = false;
        throw unavailable(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    }
    // The server picks its own id. It is kept because replacing or closing this notification later
    // has to name it.
    shown_.insert(notification.id, reply.arguments().value(0).toUInt());
}

QCoro::Task<void> DBusLocalNotifications::schedule(LocalNotification notification, QDateTime at,
                                                   NotificationRepeat repeat)
{
    if (!at.isValid())
        throw ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("the time to notify is not valid"));
    const QDateTime now = now_();
    // Only a single notification must lie ahead. For a daily one a past time just sets the hour,
    // and nextDaily() moves it on.
    if (repeat == NotificationRepeat::None && at <= now)
        throw ServiceError(QStringLiteral("invalid-argument"),
                           QStringLiteral("the time to notify has passed: %1").arg(at.toString(Qt::ISODate)));
    // An unavailable service throws here, before the schedule has changed. A service object
    // destroyed during the wait throws as well, so the lines below run on a live one.
    co_await ensureAvailable();
    if (repeat == NotificationRepeat::Daily)
        at = nextDaily(at, now);
    // Scheduling an id again replaces its entry and reuses its timer. The id is read here because
    // the next line moves the notification away.
    Entry& entry = scheduled_[notification.id];
    entry.scheduled = ScheduledNotification{std::move(notification), at, repeat};
    arm(entry);
    save();
}

QCoro::Task<void> DBusLocalNotifications::cancel(int id)
{
    // The schedule is changed first, so cancelling a future notification works without any bus.
    // The file is rewritten only if something was removed.
    if (scheduled_.erase(id) > 0)
        save();
    const auto serverId = shown_.find(id);
    if (serverId == shown_.end() || !bus_ || !bus_->isConnected())
        co_return;
    // Copied out because the erase ends the iterator. Erasing before the wait means a second
    // cancel of the same id finds nothing to close.
    const uint notificationId = serverId.value();
    shown_.erase(serverId);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << notificationId;
    const std::weak_ptr<int> alive = lifetime_;
    const QDBusMessage reply = co_await QDBusPendingCall(bus_->asyncCall(call, kCallTimeoutMs));
    // Ends quietly where show() would throw: the notification is already out of the schedule and
    // there is no result to report.
    if (alive.expired())
        co_return;
    // Gone already, or the service went away with it: nothing is left to take off.
    if (reply.type() != QDBusMessage::ReplyMessage)
        log::logFailure(log::service(), u"DBusLocalNotifications.cancel", reply.errorMessage());
}

QCoro::Task<void> DBusLocalNotifications::cancelAll()
{
    // The ids are collected first because cancel() removes from both containers, which would upset
    // a loop over them. An id that is both shown and scheduled appears twice, and normally the
    // second cancel finds nothing to do.
    QList<int> ids = shown_.keys();
    for (const auto& [id, entry] : scheduled_)
        ids << id;
    const std::weak_ptr<int> alive = lifetime_;
    for (int id : ids) {
        co_await cancel(id);
        // cancel() also returns normally when the object was destroyed during its wait, so this
        // must be checked before the next round calls it.
        if (alive.expired())
            co_return;
    }
}

QList<ScheduledNotification> DBusLocalNotifications::pendingNotifications() const
{
    QList<ScheduledNotification> list;
    // The map is ordered by id, so the list is too, and not by time.
    for (const auto& [id, entry] : scheduled_)
        list << entry.scheduled;
    return list;
}

QCoro::Task<void> DBusLocalNotifications::fire(LocalNotification notification)
{
    // checkDue() drops the returned task, so an error not caught here would go unnoticed.
    // "cancelled" only means the service closed in the meantime and is not worth a log line.
    try {
        co_await show(std::move(notification));
    } catch (const ServiceError& e) {
        if (e.code() != QLatin1String("cancelled"))
            log::logFailure(log::service(), u"DBusLocalNotifications.fire", e);
    } catch (const std::exception& e) {
        log::logFailure(log::service(), u"DBusLocalNotifications.fire", e);
    }
}

void DBusLocalNotifications::arm(Entry& entry)
{
    // The timer is made once per entry and restarted afterwards. It belongs to the entry, which
    // belongs to this object, so its callback cannot outlive the captured pointer.
    if (!entry.timer) {
        entry.timer = std::make_unique<QTimer>();
        entry.timer->setSingleShot(true);
        entry.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(entry.timer.get(), &QTimer::timeout, [this] { checkDue(); });
    }
    // An overdue entry gives a negative difference, which becomes 0. One three hours off, 10800000
    // ms, waits only 3600000 ms. checkDue() then finds it not yet due and arms it again, until the
    // third wake-up reaches the time.
    const qint64 wait = std::clamp<qint64>(now_().msecsTo(entry.scheduled.at), 0, kMaxTimerMs);
    entry.timer->start(int(wait));
}

void DBusLocalNotifications::checkDue()
{
    // One reading of the clock serves the whole pass, so all entries are judged against the same
    // moment.
    const QDateTime now = now_();
    QList<LocalNotification> due;
    bool changed = false;
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        Entry& entry = it->second;
        if (entry.scheduled.at > now) {
            arm(entry);
            ++it;
            continue;
        }
        // Copied before the entry is moved on or erased, and shown only after the loop, so nothing
        // that showing sets off can disturb the iteration.
        due << entry.scheduled.notification;
        changed = true;
        if (entry.scheduled.repeat == NotificationRepeat::Daily) {
            // Days missed while the machine slept collapse into one: a daily entry three days late
            // is shown once and then moves to its next time ahead.
            entry.scheduled.at = nextDaily(entry.scheduled.at, now);
            arm(entry);
            ++it;
        } else {
            it = scheduled_.erase(it);
        }
    }
    // Saved before anything is shown, so a restart in between does not show the same notifications
    // again. One that fires once and then fails to show is logged by fire() and not retried.
    if (changed)
        save();
    for (LocalNotification& n : due)
        fire(std::move(n));
}

QString DBusLocalNotifications::schedulePath() const
{
    return QDir(dataDir_).filePath(QStringLiteral("notifications/scheduled.json"));
}

void DBusLocalNotifications::load()
{
    QFile file(schedulePath());
    // A file that cannot be opened, as on the first start, leaves the schedule empty without a log
    // entry.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // Text that does not parse gives a null document, so this one test covers both broken JSON and
    // valid JSON of another shape.
    if (!doc.isArray()) {
        // Kept aside, not overwritten: the next save starts a new file.
        log::logFailure(log::service(), u"DBusLocalNotifications.load",
            schedulePath() + QStringLiteral(" is not a schedule (") + error.errorString() + QStringLiteral("); moved to scheduled.json.bad"));
        // QFile::rename does not overwrite, so an earlier .bad file has to go first. Only the
        // latest bad file is therefore kept.
        QFile::remove(schedulePath() + QStringLiteral(".bad"));
        QFile::rename(schedulePath(), schedulePath() + QStringLiteral(".bad"));
        return;
    }
    for (const QJsonValue& value : doc.array()) {
        // Each entry stands alone, so one bad entry does not cost the others. If an id occurs
        // twice, the later entry wins.
        if (auto s = fromJson(value.toObject())) {
            Entry& entry = scheduled_[s->notification.id];
            entry.scheduled = std::move(*s);
            arm(entry);
        } else {
            log::logFailure(log::service(), u"DBusLocalNotifications.load", QStringLiteral("skipped an entry that is not a schedule"));
        }
    }
}

void DBusLocalNotifications::save() const
{
    // Writes the whole schedule each time, an empty array once nothing is left. A failed write is
    // only logged: the schedule in memory goes on, and the next change tries to write it all
    // again.
    QJsonArray array;
    for (const auto& [id, entry] : scheduled_)
        array.append(toJson(entry.scheduled));
    if (const QString error = writeFileAtomically(schedulePath(), QJsonDocument(array).toJson()); !error.isEmpty())
        log::logFailure(log::service(), u"DBusLocalNotifications.save", error);
}

} // namespace platform
