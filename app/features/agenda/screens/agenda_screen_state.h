#pragma once

#include "app/features/agenda/screens/agenda_days.h"
#include "app/shared/services/agenda_repository.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace orvello {

struct AgendaScreenArgs {
    QString groupId;
    QString groupName;
    std::optional<QDate> tripStart;
    std::optional<QDate> tripEnd;
    bool isAdmin = false;
    QStringList memberIds;
    QStringList currencies;
};

// Which items of one list are picked for a change of date. Lives as long as
// its list is on screen; a new snapshot keeps it.
class AgendaSelection {
public:
    bool selecting() const { return !ids_.isEmpty(); }
    bool contains(const QString& id) const { return ids_.contains(id); }
    int count() const { return int(ids_.size()); }
    void toggle(const QString& id);
    void selectAll(const std::vector<AgendaItem>& items);
    void clear() { ids_.clear(); }
    // "All" is offered while fewer than the list's items are picked.
    bool offersAll(const std::vector<AgendaItem>& items) const;
    // The picked items, in the list's order.
    std::vector<AgendaItem> picked(const std::vector<AgendaItem>& items) const;

private:
    QSet<QString> ids_;
};

// A group's itinerary: one stream of its items and one of its days'
// locations feed every view; the mode, the tab, the timeline day and the
// calendar's month and day are kept across modes.
class AgendaScreenState : public QObject {
    Q_OBJECT
public:
    enum class Mode { list, days, timeline, calendar };

    explicit AgendaScreenState(AgendaScreenArgs args, QDate today = QDate::currentDate(), QObject* parent = nullptr);
    ~AgendaScreenState() override;

    // Opens both streams.
    void start();
    // One snapshot of the item stream, as the views will show it.
    void applyItems(std::vector<AgendaItem> items);

    const AgendaScreenArgs& args() const { return args_; }
    const AgendaRepository& repository() const { return repo_; }
    const QString& currentUid() const { return currentUid_; }
    // The day the calendar marks as today.
    const QDate& today() const { return today_; }
    QString title() const;

    // Until the first list arrives the views show a spinner.
    bool delivered() const { return delivered_; }
    const std::vector<AgendaItem>& items() const { return items_; }
    const std::vector<agenda::Day>& days() const { return days_; }
    // Day tabs in the List mode: only with both trip dates.
    bool hasTabs() const { return args_.tripStart && args_.tripEnd; }
    // The items of the List mode's tab, or all of them without tabs.
    std::vector<AgendaItem> listItems(int tab) const;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int index);
    const agenda::Day& timelineDay() const { return timelineDay_; }
    void setTimelineDay(agenda::Day day);
    const QDate& calendarMonth() const { return calendarMonth_; }
    // Clears the selected day.
    void setCalendarMonth(QDate firstOfMonth);
    const agenda::Day& calendarDay() const { return calendarDay_; }
    // A tap on the selected day clears it; on another day selects it.
    void tapCalendarDay(const QDate& day);

    // The location of the tab's day ("" for none or for "Unscheduled").
    QString dayLocation(int tab) const;
    // A banner shows on a trip day for an administrator, or where there is
    // a location.
    bool showsDayBanner(int tab) const;
    // The date the add form starts with, for the current mode.
    agenda::Day initialAddDate() const;

    // What a press of `value`'s button sets: none when it is already the
    // user's vote.
    std::optional<AgendaVoteValue> voteAfterPress(const AgendaItem& item, AgendaVoteValue value) const;
    // The date picker opens on the first picked item's date, else today.
    QDate bulkDateStart(const std::vector<AgendaItem>& picked) const;
    // One item after the other, in order; the first failure stops the run
    // and reaches the caller, with the earlier items already moved.
    static QCoro::Task<> changeDates(AgendaRepository repo, std::vector<AgendaItem> picked, QDate day);

signals:
    void itemsChanged();
    void dayLocationsChanged();
    // The mode, tab, timeline day or calendar changed.
    void viewChanged();

private:
    AgendaScreenArgs args_;
    AgendaRepository repo_;
    QDate today_;
    QString currentUid_;
    std::vector<agenda::Day> days_;
    Mode mode_ = Mode::list;
    int tabIndex_ = 0;
    agenda::Day timelineDay_;
    QDate calendarMonth_;
    agenda::Day calendarDay_;
    bool delivered_ = false;
    std::vector<AgendaItem> items_;
    std::map<QString, QString> dayLocations_;
    docstore::ListenerRegistration itemsListener_;
    docstore::ListenerRegistration daysListener_;
};

} // namespace orvello
