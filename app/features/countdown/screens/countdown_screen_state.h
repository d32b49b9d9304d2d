#pragma once

#include "app/features/countdown/models/countdown_event.h"
#include "app/features/countdown/repositories/countdown_repository.h"
#include "app/shared/services/countdown_activity.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <vector>

namespace orvello {

namespace countdown {

// "Expired" below zero; HH:MM:SS under a day; else "3 d  4h  5m  6s". Whole
// units, truncated.
QString formatCountdown(std::chrono::milliseconds remaining);
// How long ago a target passed, from its (negative) remaining time:
// "2d ago", "1h ago", "just now" under a minute, else "5m ago".
QString timeAgo(std::chrono::milliseconds remaining);
// Still to come first, soonest first; then the expired ones, the most
// recently passed first.
std::vector<CountdownEvent> sortEvents(std::vector<CountdownEvent> events, const QDateTime& now);

} // namespace countdown

// What the event dialog holds while it is open, and its rules.
class CountdownEventForm {
public:
    static const QStringList& emojiChoices();
    static const std::vector<qint64>& colourChoices();
    static QString newEventEmoji() { return QStringLiteral("\U0001F389"); }
    // How far ahead the date picker opens for a new event.
    static constexpr qint64 kDefaultLeadSeconds = 604800;

    static CountdownEventForm forNew();
    // Its time is the target's hour and minute, so an all-day event shows
    // (and keeps) midnight.
    static CountdownEventForm forExisting(const CountdownEvent& event);

    std::optional<QString> existingId;
    QString name;
    QString emoji = newEventEmoji();
    qint64 colorValue = CountdownEvent::kDefaultColorValue;
    std::optional<QDate> date;
    std::optional<QTime> time;

    bool isNew() const { return !existingId.has_value(); }
    QString title() const;
    QString confirmText() const;
    // The local moment to store: the day at the chosen hour and minute, or
    // at midnight without a time. Empty while the trimmed name is blank or
    // no date is chosen: saving then does nothing.
    std::optional<QDateTime> target() const;
    // Where the date picker opens.
    QDate pickerDate(const QDateTime& now) const;

    // Adds or updates through `repository`; throws what the write throws.
    QCoro::Task<> save(CountdownRepository repository) const;
};

// The countdown screen without its widgets: the tab shown, the refresh
// tick, and the events of the Events tab while it is selected.
class CountdownScreenState : public QObject {
    Q_OBJECT
public:
    enum class Tab { events = 0, timer = 1, stopwatch = 2 };
    // What the Events tab shows.
    enum class EventsPhase { waiting, empty, list };

    static constexpr int kRefreshMs = 1000;

    explicit CountdownScreenState(CountdownRepository repository = CountdownRepository(),
        const CountdownActivity* activity = &CountdownActivity::instance(), QObject* parent = nullptr);
    ~CountdownScreenState() override;

    // A set timer first, then a stopwatch with time on it, else the events.
    static Tab initialTab(const CountdownActivitySnapshot& activity);

    const CountdownRepository& repository() const { return repository_; }
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    bool showsAddButton() const { return tab_ == Tab::events; }

    // Starts the refresh tick, and the event stream when the Events tab is
    // selected. Stopping ends the tick only.
    void start();
    void stop();
    bool isTicking() const { return refresh_.isActive(); }

    EventsPhase eventsPhase() const;
    // The latest list, as delivered.
    const std::vector<CountdownEvent>& events() const { return events_; }
    std::vector<CountdownEvent> sortedEvents(const QDateTime& now) const { return countdown::sortEvents(events_, now); }

    // Test seam: the list as if the stream had delivered it.
    void setEvents(std::vector<CountdownEvent> events);

signals:
    void tabChanged();
    void eventsChanged();
    // Once a second while started: the countdown texts move on.
    void ticked();

private:
    void subscribe();
    void unsubscribe();

    CountdownRepository repository_;
    Tab tab_;
    QTimer refresh_;
    docstore::ListenerRegistration listener_;
    std::vector<CountdownEvent> events_;
    bool delivered_ = false;
    bool ended_ = false;
    bool started_ = false;
};

} // namespace orvello
