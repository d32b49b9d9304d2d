/*
 * Checks how travel entries and profiles are read from and written to document maps, and what the
 * built-in country table holds, with no store involved. Hand-made maps go through fromJson, and
 * the result is compared field by field; toJson is checked for its keys and for values that
 * survive the way back. The entry tests run under a fixed clock, because an entry without a time
 * takes the current one. The country tests read the shared table and build a few rows by hand for
 * the flags.
 */
#include "app/features/travel_tracker/models/travel_country.h"
#include "app/features/travel_tracker/models/travel_entry.h"
#include "app/features/travel_tracker/models/travel_profile.h"
#include "app/shared/utils/clock.h"

#include <QSet>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace travel_records_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using S = TravelStatus;

namespace {

Array names(std::initializer_list<const char*> list)
{
    Array out;
    for (const char* n : list)
        out.emplace_back(n);
    return out;
}

// Holds the clock at one known instant so that a defaulted addedAt can be compared exactly. The
// clock is global, so TearDown must release it or later tests in the same binary would see the
// frozen time.
class TravelRecords : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(now_); }
    void TearDown() override { Clock::reset(); }
    const QDateTime now_ = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

} // namespace

// The statuses keep the order they were stored in, while the primary one follows a fixed
// precedence. With bucketList, visited, livedIn the vector stays in that order, yet the primary
// status is livedIn. The old single key counts only when the list key is missing or is not a list.
TEST_F(TravelRecords, StatusesReadFromTheListOrElseTheLegacyKey)
{
    const struct {
        const char* what;
        Map map;
        std::vector<S> statuses;
        std::optional<S> primary;
    } cases[] = {
        {"duplicates collapse, first order kept", {{u"statuses"_s, names({"visited", "livedIn", "visited"})}},
            {S::visited, S::livedIn}, S::livedIn},
        {"an unknown name is a visit", {{u"statuses"_s, names({"beenThere"})}}, {S::visited}, S::visited},
        {"the legacy status", {{u"status"_s, "bucketList"}}, {S::bucketList}, S::bucketList},
        {"an unknown legacy status is a visit", {{u"status"_s, "holiday"}}, {S::visited}, S::visited},
        {"neither key", {}, {}, std::nullopt},
        {"a list wins over the legacy key", {{u"statuses"_s, names({"wishList"})}, {u"status"_s, "visited"}}, {S::wishList},
            S::wishList},
        {"statuses that are not a list fall to the legacy key", {{u"statuses"_s, "visited"}, {u"status"_s, "neverVisit"}},
            {S::neverVisit}, S::neverVisit},
        {"precedence, not order", {{u"statuses"_s, names({"bucketList", "visited", "livedIn"})}},
            {S::bucketList, S::visited, S::livedIn}, S::livedIn},
        {"wish list before never", {{u"statuses"_s, names({"neverVisit", "wishList"})}}, {S::neverVisit, S::wishList},
            S::wishList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TravelEntry> entry = TravelEntry::fromJson(u"FR"_s, c.map);
        // An assertion rather than an expectation, since the next lines dereference the optional.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->statuses, c.statuses);
        EXPECT_EQ(entry->primaryStatus(), c.primary);
    }
}

TEST_F(TravelRecords, LegacyKeysStandInForMissingOnesAndTheIdForAMissingName)
{
    // Only old key names are given: yearVisited fills visitedYear, manyTimes fills
    // visitedManyTimes, the id FR serves as the name, and the absent addedAt becomes the fixed
    // clock's time.
    const std::optional<TravelEntry> legacy
        = TravelEntry::fromJson(u"FR"_s, Map {{u"yearVisited"_s, qint64(2015)}, {u"manyTimes"_s, true}});
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->countryName, u"FR"_s);
    EXPECT_EQ(legacy->visitedYear, 2015);
    EXPECT_TRUE(legacy->visitedManyTimes);
    EXPECT_EQ(legacy->addedAt, now_);

    // With both spellings present the new key wins by being there, not by its value: 2019 beats
    // 2015, and a stored false beats the old key's true.
    const std::optional<TravelEntry> both = TravelEntry::fromJson(u"FR"_s,
        Map {{u"countryName"_s, "France"}, {u"yearVisited"_s, qint64(2015)}, {u"visitedYear"_s, qint64(2019)},
            {u"manyTimes"_s, true}, {u"visitedManyTimes"_s, false}});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->countryName, u"France"_s);
    EXPECT_EQ(both->visitedYear, 2019);
    EXPECT_FALSE(both->visitedManyTimes);
}

// One field of the wrong type rejects the whole entry instead of falling back to a default. This
// differs from an unknown status name: the text holiday reads as visited, but the number 1 under
// the same key yields no entry.
TEST_F(TravelRecords, AValueOfTheWrongKindMakesTheEntryUnreadable)
{
    const std::vector<std::pair<const char*, Map>> cases = {
        {"a name that is not text", {{u"countryName"_s, qint64(1)}}},
        {"a legacy status that is not text", {{u"status"_s, qint64(1)}}},
        {"a year in words", {{u"visitedYear"_s, "2015"}}},
        {"a flag that is not a boolean", {{u"workedInManyTimes"_s, "yes"}}},
        {"a time that is not a timestamp", {{u"addedAt"_s, "yesterday"}}},
    };
    for (const auto& [what, map] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(TravelEntry::fromJson(u"FR"_s, map));
    }
}

TEST_F(TravelRecords, TheStoredFormHoldsOnlyTheYearsThatAreSet)
{
    TravelEntry entry;
    entry.id = u"PT"_s;
    entry.countryName = u"Portugal"_s;
    entry.statuses = {S::visited, S::wishList};
    entry.addedAt = now_;
    Map stored = entry.toJson();
    QStringList keys;
    for (const auto& [key, value] : stored)
        keys << key;
    // Sorted so that the comparison does not depend on the order in which the map yields its keys.
    keys.sort();
    EXPECT_EQ(keys, (QStringList {u"addedAt"_s, u"countryName"_s, u"statuses"_s, u"visitedManyTimes"_s, u"workedInManyTimes"_s}));
    // The entry has its own addedAt, yet what is written is a transform that the store resolves,
    // not that value.
    EXPECT_TRUE(stored.at(u"addedAt"_s).isTransform());
    EXPECT_EQ(stored.at(u"statuses"_s), Value(names({"visited", "wishList"})));

    entry.visitedYear = 2001;
    entry.livedInFromYear = 2010;
    stored = entry.toJson();
    EXPECT_EQ(stored.at(u"visitedYear"_s).toInteger(), 2001);
    EXPECT_EQ(stored.at(u"livedInFromYear"_s).toInteger(), 2010);
    EXPECT_EQ(stored.count(u"livedInToYear"_s), 0u);
}

TEST(TravelProfiles, MissingKeysTakeTheDefaultsAndTheStoredFormReadsBack)
{
    // A null colour is treated like a missing one and takes the default, so it does not make the
    // profile unreadable as a wrong type would.
    const std::optional<TravelProfile> onlyPublic = TravelProfile::fromJson(Map {{u"isPublic"_s, true}, {u"livedInColor"_s, Value()}});
    ASSERT_TRUE(onlyPublic);
    EXPECT_TRUE(onlyPublic->isPublic);
    EXPECT_EQ(onlyPublic->livedInColor, 4288423856u);
    EXPECT_EQ(onlyPublic->colorOf(S::wishList), 4278228616u);

    // withColor leaves the profile it is called on alone and returns a changed copy.
    const TravelProfile changed = onlyPublic->withColor(S::workedIn, 0x80123456);
    EXPECT_EQ(changed.workedInColor, 0x80123456u);
    EXPECT_EQ(changed.visitedColor, onlyPublic->visitedColor);
    const Map stored = changed.toJson();
    EXPECT_EQ(stored.size(), 8u);
    // The top bit of this colour is set, so passing it through a signed 32-bit integer would make
    // it negative. It must be stored as 2148676694, since a negative number is refused on reading.
    EXPECT_EQ(stored.at(u"workedInColor"_s).toInteger(), 0x80123456LL) << "a colour is stored as a non-negative integer";
    EXPECT_TRUE(stored.at(u"updatedAt"_s).isTransform());
    const std::optional<TravelProfile> back = TravelProfile::fromJson(stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->workedInColor, 0x80123456u);
    EXPECT_TRUE(back->isPublic);

    // The colour range is 0 to 4294967295: -1 lies just below it and 0x100000000 just above.
    // Either one rejects the whole profile.
    for (const auto& [what, map] : std::vector<std::pair<const char*, Map>> {
             {"a switch in words", {{u"isPublic"_s, "true"}}},
             {"a negative colour", {{u"visitedColor"_s, qint64(-1)}}},
             {"a colour past 32 bits", {{u"visitedColor"_s, qint64(0x100000000LL)}}},
         }) {
        EXPECT_FALSE(TravelProfile::fromJson(map)) << what;
    }
}

TEST(TravelCountries, TheTableHolds225UniqueRowsInNameOrder)
{
    const std::vector<TravelCountry>& table = travelCountries();
    ASSERT_EQ(table.size(), 225u);
    // The lookup has as many entries as the table has rows, so no two rows share a two-letter
    // code. It starts with AF although AC exists and sorts lower, so its order is not that of the
    // codes.
    EXPECT_EQ(kCountryByIso2().size(), 225);
    EXPECT_EQ(kCountryByIso2().begin()->iso2, u"AF"_s);
    EXPECT_EQ(table.front().iso2, u"AF"_s);
    QSet<QString> iso3;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TravelCountry& row = table[i];
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(row.iso2.size(), 2);
        EXPECT_EQ(row.iso2, row.iso2.toUpper());
        EXPECT_EQ(row.iso3.size(), 3);
        EXPECT_FALSE(row.subRegion.isEmpty());
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_TRUE((QSet<QString> {u"Asia"_s, u"Europe"_s, u"Africa"_s, u"North America"_s, u"South America"_s, u"Oceania"_s})
                        .contains(row.continent));
        iso3.insert(row.iso3);
        if (i > 0) {
            // Strictly less, so two names that differ only in case would fail as well as a row out
            // of place.
            EXPECT_LT(QString::compare(table[i - 1].name, row.name, Qt::CaseInsensitive), 0);
        }
    }
    EXPECT_EQ(iso3.size(), 225);

    const TravelCountry* ascension = countryByIso2(u"AC"_s);
    ASSERT_TRUE(ascension);
    EXPECT_EQ(ascension->name, u"Ascension Island"_s);
    EXPECT_EQ(ascension->subRegion, u"South Atlantic"_s);
    const TravelCountry* benin = countryByIso2(u"BJ"_s);
    ASSERT_TRUE(benin);
    EXPECT_EQ(benin->name, u"Benin"_s);
    EXPECT_EQ(table[21].iso2, u"BJ"_s);
    // The lookup is exact: neither lower case nor a three-letter code is converted.
    EXPECT_FALSE(countryByIso2(u"gb"_s));
    EXPECT_FALSE(countryByIso2(u"GBR"_s));
    // The map draws these under names of its own, so they must be here.
    for (const char* code : {"BA", "CF", "CZ", "DO", "GQ", "KP", "LA", "MK", "SB", "SS", "SZ"})
        EXPECT_TRUE(countryByIso2(QString::fromLatin1(code))) << code;
}

TEST(TravelCountries, AFlagIsTwoRegionalIndicatorsOfTheCodeAsGiven)
{
    // The array has no terminating zero, so the length must be passed along.
    const auto indicators = [](char32_t a, char32_t b) {
        const char32_t pair[] = {a, b};
        return QString::fromUcs4(pair, 2);
    };
    // Each letter is offset from U+1F1E6, which stands for A: G is six further on, giving 1F1EC,
    // and B one further on, giving 1F1E7. A code that is not two letters long gets the globe
    // instead.
    const struct {
        const char* iso2;
        QString flag;
    } cases[] = {
        {"GB", indicators(0x1F1EC, 0x1F1E7)},
        {"AC", indicators(0x1F1E6, 0x1F1E8)},
        {"", u"\U0001F30D"_s},
        {"GBR", u"\U0001F30D"_s},
    };
    for (const auto& c : cases) {
        TravelCountry country;
        country.iso2 = QString::fromLatin1(c.iso2);
        EXPECT_EQ(country.flagEmoji(), c.flag) << c.iso2;
    }
    EXPECT_EQ(countryByIso2(u"GB"_s)->flagEmoji(), indicators(0x1F1EC, 0x1F1E7));
}

} // namespace travel_records_test
