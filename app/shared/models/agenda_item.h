#pragma once

#include "platform/docstore/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace orvello {

// What kind of entry an itinerary item is, in the order the pickers list them.
enum class AgendaCategory { activity, meal, transport, accommodation, freeTime, other };
// Where an itinerary item stands, in its order of progress.
enum class AgendaStatus { proposed, agreedPendingBooking, confirmed, cancelled };
enum class AgendaVoteValue { mustDo, interested, declined };

// Stored names; anything unknown (a missing value included) reads as
// activity, proposed and interested.
AgendaCategory agendaCategoryFromString(const std::optional<QString>& text);
QString agendaCategoryName(AgendaCategory category);
AgendaStatus agendaStatusFromString(const std::optional<QString>& text);
// "proposed", "agreedPendingBooking", "confirmed", "cancelled": what item
// documents hold.
QString agendaStatusName(AgendaStatus status);
AgendaVoteValue agendaVoteFromString(const QString& text);
QString agendaVoteName(AgendaVoteValue vote);

// The forms every agenda screen and export shows.
QString agendaCategoryLabel(AgendaCategory category);
QString agendaCategoryEmoji(AgendaCategory category);
QString agendaStatusLabel(AgendaStatus status);

// One itinerary entry, groups/{groupId}/agenda/{id}.
class AgendaItem {
public:
    QString id;
    QString title;
    std::optional<QString> description;
    AgendaCategory category = AgendaCategory::activity;
    AgendaStatus status = AgendaStatus::proposed;
    QString proposedBy;
    // A calendar day: local midnight of the chosen day.
    std::optional<QDateTime> scheduledDate;
    // "HH:mm", so that comparing the texts orders the times.
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    // A place name or a web address.
    std::optional<QString> locationName;
    std::optional<double> estimatedCost;
    std::optional<QString> costCurrency;
    QStringList splitAmongUids;
    std::map<QString, AgendaVoteValue> votes;
    // Each member's own booking, by user id.
    std::map<QString, QString> linkedBookings;
    int commentCount = 0;
    QStringList attachmentUrls;
    QStringList attachmentPaths;
    std::optional<QDateTime> createdAt;
    std::optional<QString> linkedTaskId;
    std::optional<QString> linkedTaskListId;

    // A stored value of the wrong kind reads as its default; the rest of the
    // document still reads.
    static AgendaItem fromFirestore(const QString& id, const docstore::Map& data);
    // With `updatedAt` as the server's time; never `id` or `createdAt`.
    docstore::Map toFirestore() const;

    // The calendar day, when scheduled.
    std::optional<QDate> day() const;
    // Lower-cased, it begins with http:// or https://.
    bool locationIsUrl() const;
};

// The order every view lists items in: by day, undated last; within a day
// by start time as text, untimed first.
bool agendaItemBefore(const AgendaItem& a, const AgendaItem& b);

// One comment on an item, .../agenda/{itemId}/comments/{id}.
class AgendaComment {
public:
    QString id;
    QString text;
    QString createdBy;
    // The server's time; until the server has stamped it, now.
    QDateTime createdAt;

    static AgendaComment fromFirestore(const QString& id, const docstore::Map& data);
};

// A day's key under agenda_day_info: its local calendar date, "yyyy-MM-dd".
QString agendaDayKey(const QDate& day);

} // namespace orvello
