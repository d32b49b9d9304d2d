/*
 * Translates agenda items and their comments between stored document maps and typed values, and
 * supplies the texts, sort order and day keys that go with them. Enums are stored by name through
 * the three tables below, and a name that is not in its table falls back to a fixed value instead
 * of failing the read. fromFirestore() and toFirestore() spell the field names separately, so a
 * renamed key has to change in both. Display labels and emoji are independent of the stored names.
 */
#include "app/shared/models/agenda_item.h"

#include "app/shared/models/document_fields.h"
#include "platform/docstore/field_value.h"

#include <array>

namespace orvello {

namespace {

// Stored words, paired with enumerators by position. Reordering a table or renaming an entry
// changes how documents already written are read.
constexpr std::array<const char*, 6> kAgendaCategoryNames {"activity", "meal", "transport", "accommodation", "freeTime", "other"};
constexpr std::array<const char*, 4> kAgendaStatusNames {"proposed", "agreedPendingBooking", "confirmed", "cancelled"};
constexpr std::array<const char*, 3> kAgendaVoteNames {"mustDo", "interested", "declined"};

// Undated items sort after every dated one.
const QDateTime& agendaUndatedDay()
{
    static const QDateTime day(QDate(9999, 1, 1), QTime(0, 0));
    return day;
}

} // namespace

AgendaCategory agendaCategoryFromString(const std::optional<QString>& text)
{
    return text ? fields::enumFromName<AgendaCategory>(kAgendaCategoryNames, *text).value_or(AgendaCategory::activity)
                : AgendaCategory::activity;
}

QString agendaCategoryName(AgendaCategory category) { return fields::enumName(kAgendaCategoryNames, category); }

AgendaStatus agendaStatusFromString(const std::optional<QString>& text)
{
    return text ? fields::enumFromName<AgendaStatus>(kAgendaStatusNames, *text).value_or(AgendaStatus::proposed)
                : AgendaStatus::proposed;
}

QString agendaStatusName(AgendaStatus status) { return fields::enumName(kAgendaStatusNames, status); }

// An unknown vote counts as interested, not as no vote.
AgendaVoteValue agendaVoteFromString(const QString& text)
{
    return fields::enumFromName<AgendaVoteValue>(kAgendaVoteNames, text).value_or(AgendaVoteValue::interested);
}

QString agendaVoteName(AgendaVoteValue vote) { return fields::enumName(kAgendaVoteNames, vote); }

// No default branch, so compilers that check enum switches can point out a new category; a value
// outside the enum ends at "Other".
QString agendaCategoryLabel(AgendaCategory category)
{
    switch (category) {
    case AgendaCategory::activity:
        return QStringLiteral("Activity");
    case AgendaCategory::meal:
        return QStringLiteral("Meal");
    case AgendaCategory::transport:
        return QStringLiteral("Transport");
    case AgendaCategory::accommodation:
        return QStringLiteral("Accommodation");
    case AgendaCategory::freeTime:
        return QStringLiteral("Free time");
    case AgendaCategory::other:
        break;
    }
    return QStringLiteral("Other");
}

// U+FE0F asks for the emoji form of characters that may otherwise be drawn as plain text symbols.
QString agendaCategoryEmoji(AgendaCategory category)
{
    switch (category) {
    case AgendaCategory::activity:
        return QStringLiteral(u"\U0001F3DB\uFE0F");
    case AgendaCategory::meal:
        return QStringLiteral(u"\U0001F37D\uFE0F");
    case AgendaCategory::transport:
        return QStringLiteral(u"\u2708\uFE0F");
    case AgendaCategory::accommodation:
        return QStringLiteral(u"\U0001F3E8");
    case AgendaCategory::freeTime:
        return QStringLiteral(u"\U0001F334");
    case AgendaCategory::other:
        break;
    }
    return QStringLiteral(u"\U0001F4CC");
}

QString agendaStatusLabel(AgendaStatus status)
{
    switch (status) {
    case AgendaStatus::proposed:
        return QStringLiteral("Proposed");
    case AgendaStatus::agreedPendingBooking:
        return QStringLiteral(u"Agreed \u2013 Pending Booking");
    case AgendaStatus::confirmed:
        return QStringLiteral("Confirmed");
    case AgendaStatus::cancelled:
        break;
    }
    return QStringLiteral("Cancelled");
}

AgendaItem AgendaItem::fromFirestore(const QString& id, const docstore::Map& data)
{
    AgendaItem item;
    item.id = id;
    item.title = fields::string(data, "title");
    item.description = fields::optString(data, "description");
    item.category = agendaCategoryFromString(fields::optString(data, "category"));
    item.status = agendaStatusFromString(fields::optString(data, "status"));
    item.proposedBy = fields::string(data, "proposedBy");
    item.scheduledDate = fields::optTimestamp(data, "scheduledDate");
    item.startTime = fields::optString(data, "startTime");
    item.endTime = fields::optString(data, "endTime");
    item.locationName = fields::optString(data, "locationName");
    item.estimatedCost = fields::optDouble(data, "estimatedCost");
    item.costCurrency = fields::optString(data, "costCurrency");
    item.splitAmongUids = fields::stringList(data, "splitAmongUids");
    // Entries that are not strings are skipped: with a = "mustDo", b = 3 and c = "maybe", a gets
    // mustDo, c gets interested and b has no vote.
    if (const docstore::Map* votes = fields::optMap(data, "votes")) {
        for (const auto& [uid, vote] : *votes)
            if (vote.isString())
                item.votes.emplace(uid, agendaVoteFromString(vote.toString()));
    }
    if (const docstore::Map* links = fields::optMap(data, "linkedBookings")) {
        for (const auto& [uid, booking] : *links)
            if (booking.isString())
                item.linkedBookings.emplace(uid, booking.toString());
    }
    // An absent count reads as 0; the stored integer is narrowed to int here and widened again in
    // toFirestore().
    item.commentCount = int(fields::optInteger(data, "commentCount").value_or(0));
    item.attachmentUrls = fields::stringList(data, "attachmentUrls");
    item.attachmentPaths = fields::stringList(data, "attachmentPaths");
    item.createdAt = fields::optTimestamp(data, "createdAt");
    item.linkedTaskId = fields::optString(data, "linkedTaskId");
    item.linkedTaskListId = fields::optString(data, "linkedTaskListId");
    return item;
}

// Builds the fields for a write. The id is left out, since fromFirestore() takes it beside the
// map, and createdAt is read there but not written here.
docstore::Map AgendaItem::toFirestore() const
{
    docstore::Map m;
    m[QStringLiteral("title")] = title;
    fields::put(m, "description", description);
    m[QStringLiteral("category")] = agendaCategoryName(category);
    m[QStringLiteral("status")] = agendaStatusName(status);
    m[QStringLiteral("proposedBy")] = proposedBy;
    fields::put(m, "scheduledDate", scheduledDate);
    fields::put(m, "startTime", startTime);
    fields::put(m, "endTime", endTime);
    fields::put(m, "locationName", locationName);
    fields::put(m, "estimatedCost", estimatedCost);
    fields::put(m, "costCurrency", costCurrency);
    m[QStringLiteral("splitAmongUids")] = fields::stringArray(splitAmongUids);
    docstore::Map voteMap;
    for (const auto& [uid, vote] : votes)
        voteMap[uid] = agendaVoteName(vote);
    m[QStringLiteral("votes")] = voteMap;
    docstore::Map links;
    for (const auto& [uid, booking] : linkedBookings)
        links[uid] = booking;
    m[QStringLiteral("linkedBookings")] = links;
    m[QStringLiteral("commentCount")] = qint64(commentCount);
    m[QStringLiteral("attachmentUrls")] = fields::stringArray(attachmentUrls);
    m[QStringLiteral("attachmentPaths")] = fields::stringArray(attachmentPaths);
    fields::put(m, "linkedTaskId", linkedTaskId);
    fields::put(m, "linkedTaskListId", linkedTaskListId);
    // A marker for the server to replace with its own time at the write, so this map holds no
    // usable date under updatedAt.
    m[QStringLiteral("updatedAt")] = docstore::FieldValue::serverTimestamp();
    return m;
}

std::optional<QDate> AgendaItem::day() const
{
    if (!scheduledDate)
        return std::nullopt;
    // The date depends on the machine's time zone: 23:30 UTC on 4 May is 5 May at UTC+2.
    return scheduledDate->toLocalTime().date();
}

bool AgendaItem::locationIsUrl() const
{
    if (!locationName)
        return false;
    const QString lower = locationName->toLower();
    return lower.startsWith(u"http://") || lower.startsWith(u"https://");
}

// Strict ordering for sorting. The full date and time decide first, so startTime matters just
// between items with the same instant, or between two undated ones.
bool agendaItemBefore(const AgendaItem& a, const AgendaItem& b)
{
    const QDateTime& da = a.scheduledDate ? *a.scheduledDate : agendaUndatedDay();
    const QDateTime& db = b.scheduledDate ? *b.scheduledDate : agendaUndatedDay();
    if (da != db)
        return da < db;
    // Compared as text: "09:00" comes before "10:00" but "9:00" after it, and an item without a
    // start time comes first.
    return a.startTime.value_or(QString()) < b.startTime.value_or(QString());
}

AgendaComment AgendaComment::fromFirestore(const QString& id, const docstore::Map& data)
{
    AgendaComment comment;
    comment.id = id;
    comment.text = fields::string(data, "text");
    comment.createdBy = fields::string(data, "createdBy");
    // A comment without a stored time gets the moment of reading, so reading it again later gives
    // a later time.
    comment.createdAt = fields::optTimestamp(data, "createdAt").value_or(QDateTime::currentDateTime());
    return comment;
}

// Zero-padded, so 5 March ends in "-03-05" and keys of four-digit years sort as text in date
// order. An invalid date gives an empty key.
QString agendaDayKey(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace orvello
