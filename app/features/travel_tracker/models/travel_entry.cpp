/*
 * Converts one logged country between its in-memory form and the stored document. Reading goes
 * through a small reader that treats a missing value as none but records a wrong one in a flag.
 * That flag is checked once at the end, so nearly every wrong kind of value refuses the document
 * as a whole.
 */
#include "app/features/travel_tracker/models/travel_entry.h"

#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

#include <algorithm>
#include <array>

namespace orvello {

namespace {

// The position is the enum value: livedIn is 3 and must find its name at index 3. A new status
// needs its name at the same index, and a renamed string no longer matches documents already
// stored.
constexpr std::array<const char*, 6> kStatusNames {"visited", "bucketList", "neverVisit", "livedIn", "workedIn", "wishList"};

// Absent or null: fine, none. Present but not what it must be: the whole
// document is unreadable.
struct Reader {
    const docstore::Map& map;
    bool bad = false;

    const docstore::Value* value(const char* key) const
    {
        const auto it = map.find(QString::fromLatin1(key));
        return it == map.end() || it->second.isNull() ? nullptr : &it->second;
    }
    std::optional<QString> text(const char* key)
    {
        const docstore::Value* v = value(key);
        if (!v)
            return std::nullopt;
        if (!v->isString()) {
            bad = true;
            return std::nullopt;
        }
        return v->toString();
    }
    std::optional<int> year(const char* key)
    {
        const docstore::Value* v = value(key);
        if (!v)
            return std::nullopt;
        if (!v->isInteger()) {
            bad = true;
            return std::nullopt;
        }
        return int(v->toInteger());
    }
    std::optional<bool> flag(const char* key)
    {
        const docstore::Value* v = value(key);
        if (!v)
            return std::nullopt;
        if (!v->isBool()) {
            bad = true;
            return std::nullopt;
        }
        return v->toBool();
    }
};

void addStatus(std::vector<TravelStatus>& statuses, TravelStatus status)
{
    // Keeps the list free of duplicates while reading: visited, livedIn, visited gives visited,
    // livedIn.
    if (std::find(statuses.begin(), statuses.end(), status) == statuses.end())
        statuses.push_back(status);
}

} // namespace

QString travelStatusName(TravelStatus status) { return QString::fromLatin1(kStatusNames[std::size_t(status)]); }

std::optional<TravelStatus> travelStatusFromName(const QString& name)
{
    for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
        if (name == QLatin1String(kStatusNames[i]))
            return TravelStatus(i);
    }
    return std::nullopt;
}

QString travelFlagEmoji(const QString& iso2)
{
    if (iso2.size() != 2)
        return QStringLiteral("\U0001F30D");
    QString flag;
    for (const QChar letter : iso2) {
        // "A" is 0x1F1E6 and the other letters follow in order, so "FR" gives 0x1F1EB and 0x1F1F7.
        // These lie above 0xFFFF and fill two QChars each, hence fromUcs4.
        const char32_t symbol = 0x1F1E6 + char32_t(letter.unicode()) - char32_t(u'A');
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

bool TravelEntry::has(TravelStatus status) const
{
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

std::optional<TravelStatus> TravelEntry::primaryStatus() const
{
    // The order of this list decides, not the order of insertion: visited then livedIn yields
    // livedIn.
    for (const TravelStatus status : {TravelStatus::livedIn, TravelStatus::workedIn, TravelStatus::visited,
             TravelStatus::wishList, TravelStatus::bucketList, TravelStatus::neverVisit}) {
        if (has(status))
            return status;
    }
    return std::nullopt;
}

docstore::Map TravelEntry::toJson() const
{
    docstore::Array names;
    for (const TravelStatus status : statuses)
        names.emplace_back(travelStatusName(status));
    // The id is left out because it names the document.
    docstore::Map map {
        {QStringLiteral("countryName"), countryName},
        {QStringLiteral("statuses"), std::move(names)},
        {QStringLiteral("visitedManyTimes"), visitedManyTimes},
        {QStringLiteral("workedInManyTimes"), workedInManyTimes},
        {QStringLiteral("addedAt"), docstore::FieldValue::serverTimestamp()},
    };
    const std::pair<const char*, const std::optional<int>*> years[] = {{"visitedYear", &visitedYear},
        {"workedInYear", &workedInYear}, {"livedInFromYear", &livedInFromYear}, {"livedInToYear", &livedInToYear}};
    for (const auto& [key, year] : years) {
        // An unset year gets no key, so a stored one goes away only when the whole document is
        // replaced, as TravelRepository::setCountry does.
        if (*year)
            map[QString::fromLatin1(key)] = qint64(**year);
    }
    return map;
}

std::optional<TravelEntry> TravelEntry::fromJson(const QString& id, const docstore::Map& map)
{
    Reader read {map};
    TravelEntry entry;
    entry.id = id;
    entry.countryName = read.text("countryName").value_or(id);
    if (const docstore::Value* list = read.value("statuses"); list && list->isArray()) {
        for (const docstore::Value& v : list->toArray()) {
            if (!v.isString())
                return std::nullopt;
            // A name the table does not hold counts as visited, so two unknown names leave a
            // single visited.
            addStatus(entry.statuses, travelStatusFromName(v.toString()).value_or(TravelStatus::visited));
        }
    } else if (const std::optional<QString> legacy = read.text("status")) {
        addStatus(entry.statuses, travelStatusFromName(*legacy).value_or(TravelStatus::visited));
    }
    // The second key is read only when the first is absent or null: yearVisited 2015 alone gives
    // 2015, while a visitedYear of the wrong kind refuses the document even beside a good
    // yearVisited.
    entry.visitedYear = read.value("visitedYear") ? read.year("visitedYear") : read.year("yearVisited");
    entry.visitedManyTimes = (read.value("visitedManyTimes") ? read.flag("visitedManyTimes") : read.flag("manyTimes"))
                                 .value_or(false);
    entry.workedInYear = read.year("workedInYear");
    entry.workedInManyTimes = read.flag("workedInManyTimes").value_or(false);
    entry.livedInFromYear = read.year("livedInFromYear");
    entry.livedInToYear = read.year("livedInToYear");
    // Stands only when addedAt is absent or null; a stored time replaces it, converted to local
    // time.
    entry.addedAt = Clock::now();
    if (const docstore::Value* added = read.value("addedAt")) {
        const std::optional<docstore::Timestamp> t = added->asTimestamp();
        if (!t)
            return std::nullopt;
        entry.addedAt = t->toDateTime().toLocalTime();
    }
    // Tested last, because the reads above return none for both a missing and a wrong value, and
    // only this flag tells them apart.
    if (read.bad)
        return std::nullopt;
    return entry;
}

} // namespace orvello
