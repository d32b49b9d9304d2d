#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace orvello {

// Declared in index order; stored by name.
enum class TravelStatus { visited, bucketList, neverVisit, livedIn, workedIn, wishList };

QString travelStatusName(TravelStatus status);
std::optional<TravelStatus> travelStatusFromName(const QString& name);

// The flag of a two-letter country code: one regional indicator per letter,
// the letters taken as stored (capitals); "🌍" for a code of any other length.
QString travelFlagEmoji(const QString& iso2);

// One logged country of one user, travelProfiles/{uid}/countries/{iso2}.
class TravelEntry {
public:
    QString id; // the two-letter code; the document id
    QString countryName;
    // Insertion order kept, no duplicates.
    std::vector<TravelStatus> statuses;
    std::optional<int> visitedYear;
    bool visitedManyTimes = false;
    std::optional<int> workedInYear;
    bool workedInManyTimes = false;
    std::optional<int> livedInFromYear;
    std::optional<int> livedInToYear;
    QDateTime addedAt;

    bool has(TravelStatus status) const;
    // The first status held in the order livedIn, workedIn, visited,
    // wishList, bucketList, neverVisit; none for an empty set.
    std::optional<TravelStatus> primaryStatus() const;

    // The stored form: the years only when set, addedAt as the server's
    // time of the write (the entry's own value is never written).
    docstore::Map toJson() const;

    // None for a document holding a value of the wrong kind (a name or year
    // that is not one, a flag that is not a boolean), which the lists leave
    // out as a whole.
    static std::optional<TravelEntry> fromJson(const QString& id, const docstore::Map& map);
};

} // namespace orvello
