/*
 * Holds one group's itinerary in memory and works out what each view should draw from it. start()
 * opens two streams whose callbacks replace items_ and dayLocations_ whole and then emit; the
 * setters store a choice of mode, tab, timeline day or calendar and emit viewChanged, and
 * listeners read the result back through the accessors. Tab arguments are indexes into days_,
 * which is built once from the trip dates and where an entry without a date has no location and no
 * banner. The selection class and changeDates() work on lists handed to them and do not touch the
 * streams.
 */
#include "app/features/agenda/screens/agenda_screen_state.h"

#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <utility>

namespace orvello {

void AgendaSelection::toggle(const QString& id)
{
    // QSet::remove tells whether the id was there, so a present id goes out and an absent one goes
    // in.
    if (!ids_.remove(id))
        ids_.insert(id);
}

void AgendaSelection::selectAll(const std::vector<AgendaItem>& items)
{
    for (const AgendaItem& item : items)
        ids_.insert(item.id);
}

bool AgendaSelection::offersAll(const std::vector<AgendaItem>& items) const
{
    return count() < int(items.size());
}

std::vector<AgendaItem> AgendaSelection::picked(const std::vector<AgendaItem>& items) const
{
    // The list is walked rather than the set, which has no order; a picked id that has left the
    // list yields nothing.
    std::vector<AgendaItem> out;
    for (const AgendaItem& item : items)
        if (ids_.contains(item.id))
            out.push_back(item);
    return out;
}

// Members are initialised in the order they are declared, so args_ must stay ahead of the members
// that read it, and days_ ahead of tabIndex_ and timelineDay_.
AgendaScreenState::AgendaScreenState(AgendaScreenArgs args, QDate today, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , repo_(args_.groupId)
    , today_(today)
    , currentUid_(signedInUserId())
    , days_(agenda::buildDays(args_.tripStart, args_.tripEnd))
    , tabIndex_(agenda::initialTabIndex(days_, today))
    , timelineDay_(agenda::firstTimelineDay(days_, today))
    , calendarMonth_(today.year(), today.month(), 1)
{
}

AgendaScreenState::~AgendaScreenState() = default;

void AgendaScreenState::start()
{
    // The guarded pointer turns null when this object is destroyed, so a callback that arrives
    // later touches no member.
    QPointer<AgendaScreenState> self(this);
    try {
        itemsListener_ = repo_.streamItems(
            [self](std::vector<AgendaItem> items) {
                if (self)
                    self->applyItems(std::move(items));
            },
            [self](const docstore::StoreError& error) {
                log::logFailure(log::ui(), u"AgendaScreenState.streamItems", error);
                // The views show an empty itinerary rather than wait.
                if (!self)
                    return;
                self->items_.clear();
                self->delivered_ = true;
                emit self->itemsChanged();
            });
        daysListener_ = repo_.streamDayLocations(
            [self](std::map<QString, QString> locations) {
                if (!self)
                    return;
                self->dayLocations_ = std::move(locations);
                emit self->dayLocationsChanged();
            },
            [](const docstore::StoreError&) {
                // The last map stays.
            });
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaScreenState.start", e);
        // Set even when opening a stream throws, or the views would go on showing the spinner;
        // items_ keeps what it held.
        delivered_ = true;
        emit itemsChanged();
    }
}

void AgendaScreenState::applyItems(std::vector<AgendaItem> items)
{
    items_ = std::move(items);
    // Set before the signal, so a slot that reads the state at once finds the new list and no
    // spinner.
    delivered_ = true;
    emit itemsChanged();
}

QString AgendaScreenState::title() const { return args_.groupName + QStringLiteral(u" \u2014 Itinerary"); }

std::vector<AgendaItem> AgendaScreenState::listItems(int tab) const
{
    if (!hasTabs())
        return items_;
    if (tab < 0 || tab >= int(days_.size()))
        return {};
    return agenda::itemsForDay(items_, days_[std::size_t(tab)]);
}

void AgendaScreenState::setMode(Mode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit viewChanged();
}

void AgendaScreenState::setTabIndex(int index)
{
    // With three days, -1 and 3 are both ignored without a signal, and so is the tab already
    // current.
    if (index < 0 || index >= int(days_.size()) || index == tabIndex_)
        return;
    tabIndex_ = index;
    emit viewChanged();
}

void AgendaScreenState::setTimelineDay(agenda::Day day)
{
    timelineDay_ = std::move(day);
    emit viewChanged();
}

void AgendaScreenState::setCalendarMonth(QDate firstOfMonth)
{
    // Takes any day of the month and stores the first: 17 May becomes 1 May.
    calendarMonth_ = QDate(firstOfMonth.year(), firstOfMonth.month(), 1);
    calendarDay_.reset();
    emit viewChanged();
}

void AgendaScreenState::tapCalendarDay(const QDate& day)
{
    if (calendarDay_ && *calendarDay_ == day)
        calendarDay_.reset();
    else
        calendarDay_ = day;
    emit viewChanged();
}

QString AgendaScreenState::dayLocation(int tab) const
{
    if (tab < 0 || tab >= int(days_.size()) || !days_[std::size_t(tab)])
        return {};
    const auto it = dayLocations_.find(agendaDayKey(*days_[std::size_t(tab)]));
    return it == dayLocations_.end() ? QString() : it->second;
}

bool AgendaScreenState::showsDayBanner(int tab) const
{
    if (!hasTabs() || tab < 0 || tab >= int(days_.size()) || !days_[std::size_t(tab)])
        return false;
    return args_.isAdmin || !dayLocation(tab).isEmpty();
}

agenda::Day AgendaScreenState::initialAddDate() const
{
    switch (mode_) {
    case Mode::list:
        // Only the start date is needed here, not both as for hasTabs(); a tab without a date
        // passes on its empty day.
        if (args_.tripStart && tabIndex_ >= 0 && tabIndex_ < int(days_.size()))
            return days_[std::size_t(tabIndex_)];
        return std::nullopt;
    case Mode::timeline:
        return timelineDay_;
    case Mode::calendar:
        return calendarDay_;
    case Mode::days:
        break;
    }
    return std::nullopt;
}

std::optional<AgendaVoteValue> AgendaScreenState::voteAfterPress(const AgendaItem& item, AgendaVoteValue value) const
{
    const auto it = item.votes.find(currentUid_);
    if (it != item.votes.end() && it->second == value)
        return std::nullopt;
    return value;
}

QDate AgendaScreenState::bulkDateStart(const std::vector<AgendaItem>& picked) const
{
    // List order decides, not the earliest date: for an undated item, then 4 June, then 2 June,
    // the result is 4 June.
    for (const AgendaItem& item : picked)
        if (const agenda::Day d = item.day())
            return *d;
    return today_;
}

// The arguments are taken by value because the coroutine can be suspended at each update; its
// frame owns the copies, whatever happens to the caller's list meanwhile.
QCoro::Task<> AgendaScreenState::changeDates(AgendaRepository repo, std::vector<AgendaItem> picked, QDate day)
{
    for (AgendaItem item : picked) {
        // Midnight in local time. Only the date field changes here; the start and end times are
        // left alone.
        item.scheduledDate = QDateTime(day, QTime(0, 0));
        co_await repo.updateItem(std::move(item));
    }
}

} // namespace orvello
