/*
 * Formats and sorts countdowns, turns the event dialog's input into a stored event, and runs the
 * state behind the countdown screen. The state listens to the repository's event stream while the
 * Events tab is selected, once start() has been called. Stream callbacks fill events_ and set the
 * delivered_ and ended_ flags, from which eventsPhase() derives what to show. Its signals tell the
 * screen to read the state again.
 */
#include "app/features/countdown/screens/countdown_screen_state.h"

#include "app/shared/utils/log.h"

#include <algorithm>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace countdown {

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// Pads to at least two digits: 5 gives "05", while 123 stays "123".
QString twoDigits(qint64 value) { return u"%1"_s.arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

// Each unit is the remainder of the next larger one. 93,784,000 ms is one day plus 7,384,000 ms,
// giving "1 d  2h  3m  4s". Zero is not yet expired and gives "00:00:00", as does 999 ms.
QString formatCountdown(std::chrono::milliseconds remaining)
{
    const qint64 ms = remaining.count();
    if (ms < 0)
        return u"Expired"_s;
    const qint64 days = ms / kDay;
    const qint64 hours = ms % kDay / kHour;
    const qint64 minutes = ms % kHour / kMinute;
    const qint64 seconds = ms % kMinute / kSecond;
    if (days == 0)
        return twoDigits(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(seconds);
    return u"%1 d  %2h  %3m  %4s"_s.arg(days).arg(hours).arg(minutes).arg(seconds);
}

// The sign is dropped first, and the largest whole unit wins: -5,400,000 ms is 90 minutes and
// gives "1h ago".
QString timeAgo(std::chrono::milliseconds remaining)
{
    const qint64 ago = remaining.count() < 0 ? -remaining.count() : remaining.count();
    if (ago >= kDay)
        return u"%1d ago"_s.arg(ago / kDay);
    if (ago >= kHour)
        return u"%1h ago"_s.arg(ago / kHour);
    if (ago < kMinute)
        return u"just now"_s;
    return u"%1m ago"_s.arg(ago / kMinute);
}

std::vector<CountdownEvent> sortEvents(std::vector<CountdownEvent> events, const QDateTime& now)
{
    // Stable, so events due at the same moment keep the stream's order.
    std::stable_sort(events.begin(), events.end(), [&now](const CountdownEvent& a, const CountdownEvent& b) {
        // With `now` at 12:00, targets at 9:00, 15:00, 11:00 and 13:00 come out as 13:00, 15:00,
        // 11:00, 9:00. `now` stays fixed for the whole sort, so the comparison cannot change its
        // answer midway.
        const bool aExpired = a.isExpired(now);
        if (aExpired != b.isExpired(now))
            return !aExpired;
        return aExpired ? b.targetDate < a.targetDate : a.targetDate < b.targetDate;
    });
    return events;
}

} // namespace countdown

// ---- the event dialog's form

const QStringList& CountdownEventForm::emojiChoices()
{
    static const QStringList choices {u"\U0001F389"_s, u"\U0001F382"_s, u"\u2708\uFE0F"_s, u"\U0001F3D6\uFE0F"_s,
        u"\U0001F393"_s, u"\U0001F48D"_s, u"\U0001F3E0"_s, u"\u2B50"_s, u"\U0001F384"_s, u"\U0001F381"_s,
        u"\U0001F3C6"_s, u"\U0001F30D"_s, u"\U0001F4BC"_s, u"\U0001F3AF"_s, u"\U0001F514"_s, u"\u2764\uFE0F"_s,
        u"\U0001F680"_s, u"\u23F1"_s};
    return choices;
}

const std::vector<qint64>& CountdownEventForm::colourChoices()
{
    // These values exceed the range of a 32-bit int, hence qint64.
    static const std::vector<qint64> choices {
        0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFFF44336, 0xFF9C27B0, 0xFF009688, 0xFFE91E63, 0xFFFFC107};
    return choices;
}

CountdownEventForm CountdownEventForm::forNew() { return CountdownEventForm(); }

CountdownEventForm CountdownEventForm::forExisting(const CountdownEvent& event)
{
    CountdownEventForm form;
    form.existingId = event.id;
    form.name = event.name;
    form.emoji = event.emoji;
    form.colorValue = event.colorValue;
    // The dialog works in local time, and target() builds a local time again.
    const QDateTime local = event.targetDate.toLocalTime();
    form.date = local.date();
    // Seconds are dropped: a target at 14:30:45 becomes 14:30:00 when saved, even with nothing
    // edited.
    form.time = QTime(local.time().hour(), local.time().minute());
    return form;
}

QString CountdownEventForm::title() const { return isNew() ? u"Add Countdown Event"_s : u"Edit Event"_s; }

QString CountdownEventForm::confirmText() const { return isNew() ? u"Add"_s : u"Save"_s; }

// An invalid date counts as no date. save() relies on this check to decide whether to write.
std::optional<QDateTime> CountdownEventForm::target() const
{
    if (name.trimmed().isEmpty() || !date || !date->isValid())
        return std::nullopt;
    const QTime at = time ? QTime(time->hour(), time->minute()) : QTime(0, 0);
    return QDateTime(*date, at, Qt::LocalTime);
}

QDate CountdownEventForm::pickerDate(const QDateTime& now) const
{
    if (date)
        return *date;
    // 604800 seconds are seven days, so on the 3rd the picker opens on the 10th.
    return now.addSecs(kDefaultLeadSeconds).date();
}

// An incomplete form finishes normally without writing, so the caller learns nothing from the
// return. existingId decides between update and add.
QCoro::Task<> CountdownEventForm::save(CountdownRepository repository) const
{
    const std::optional<QDateTime> when = target();
    if (!when)
        co_return;
    const QString trimmed = name.trimmed();
    if (existingId) {
        co_await repository.updateEvent(*existingId, trimmed, *when, emoji, colorValue);
    } else {
        // The new id is not kept in the form, so saving the same form again would add a second
        // event.
        const QString id = co_await repository.addEvent(trimmed, *when, emoji, colorValue);
        static_cast<void>(id);
    }
}

// ---- the screen's state

CountdownScreenState::CountdownScreenState(
    CountdownRepository repository, const CountdownActivity* activity, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
    , tab_(initialTab(activity ? activity->snapshot() : CountdownActivitySnapshot {}))
{
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &CountdownScreenState::ticked);
}

CountdownScreenState::~CountdownScreenState() = default;

// Looks at the set total, not at whether the timer runs. With a 300 second timer and 5000 ms on
// the stopwatch, the timer tab wins.
CountdownScreenState::Tab CountdownScreenState::initialTab(const CountdownActivitySnapshot& activity)
{
    if (activity.timerTotalSeconds > 0)
        return Tab::timer;
    if (activity.stopwatchElapsedMs > 0)
        return Tab::stopwatch;
    return Tab::events;
}

// tab_ changes before any signal, because listeners read it back. Before start() only the choice
// is recorded, and start() subscribes later.
void CountdownScreenState::setTab(Tab tab)
{
    if (tab == tab_)
        return;
    tab_ = tab;
    if (started_) {
        if (tab_ == Tab::events)
            subscribe();
        else
            unsubscribe();
    }
    emit tabChanged();
}

void CountdownScreenState::start()
{
    // Comes before the started_ test so that showing the screen again restarts the tick that
    // stop() ended. started_ is never reset, so the stream is not opened twice.
    refresh_.start();
    if (started_)
        return;
    started_ = true;
    if (tab_ == Tab::events)
        subscribe();
}

void CountdownScreenState::stop() { refresh_.stop(); }

// An empty events_ alone is ambiguous, so the flags tell "no answer yet" from "no events". A
// stream that ended without a list counts as empty, otherwise the spinner would stay.
CountdownScreenState::EventsPhase CountdownScreenState::eventsPhase() const
{
    if (!delivered_ && !ended_)
        return EventsPhase::waiting;
    return events_.empty() ? EventsPhase::empty : EventsPhase::list;
}

void CountdownScreenState::setEvents(std::vector<CountdownEvent> events)
{
    events_ = std::move(events);
    delivered_ = true;
    emit eventsChanged();
}

void CountdownScreenState::subscribe()
{
    // A listener that is still active is kept, along with the list it delivered.
    if (listener_.isActive())
        return;
    // Returns the phase to waiting, so a list from an earlier subscription is not shown as
    // current.
    delivered_ = false;
    ended_ = false;
    events_.clear();
    // The callbacks hold a QPointer instead of `this`, as they may run after the state is
    // destroyed.
    QPointer<CountdownScreenState> self(this);
    listener_ = repository_.streamEvents(
        [self](const std::vector<CountdownEvent>& events) {
            if (self)
                self->setEvents(events);
        },
        [self](const docstore::StoreError& error) {
            // Logged before the check on `self`, so the failure is recorded even when the state is
            // gone.
            log::logFailure(platform::log::store(), u"CountdownScreenState.streamEvents", error);
            if (!self)
                return;
            self->events_.clear();
            self->ended_ = true;
            emit self->eventsChanged();
        });
    // Signed out: the stream ends at once without a list.
    if (!listener_.isActive())
        ended_ = true;
    // Reports the reset too, so the screen switches to the spinner, or to the empty state if the
    // stream has already ended.
    emit eventsChanged();
}

void CountdownScreenState::unsubscribe()
{
    // The list and flags stay as they are until the next subscribe() resets them.
    listener_.remove();
}

} // namespace orvello
