#include "app/features/travel_tracker/repositories/travel_repository.h"

#include "tests/support/app_fixture.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace travel_repository_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

class TravelRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        uid_ = signUp(u"tess@example.com"_s).uid;
    }
    QString countries() const { return u"travelProfiles/"_s + uid_ + u"/countries/"_s; }
    void country(const char* iso2, const QString& name)
    {
        put(countries() + QLatin1String(iso2), Map {{u"countryName"_s, name}, {u"statuses"_s, Array {Value("visited")}}});
    }

    QString uid_;
};

} // namespace

TEST_F(TravelRepositoryTest, EntriesStreamByCharacterCodeAndAnUnreadableOneFailsThatDelivery)
{
    country("ZM", u"Zambia"_s);
    country("IS", u"\u00CDsland"_s);
    country("AL", u"Albania"_s);
    std::vector<QStringList> lists;
    QStringList errors;
    const docstore::ListenerRegistration registration = TravelRepository().streamEntries(
        [&](const std::vector<TravelEntry>& entries) {
            QStringList ids;
            for (const TravelEntry& e : entries)
                ids << e.id;
            lists.push_back(ids);
        },
        [&](const QString& error) { errors << error; });
    ASSERT_TRUE(waitUntil([&] { return !lists.empty(); }));
    EXPECT_EQ(lists.back(), (QStringList {u"AL"_s, u"ZM"_s, u"IS"_s}));

    put(countries() + u"FR"_s, Map {{u"countryName"_s, "France"}, {u"visitedYear"_s, "2015"}});
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.front().contains(u"FR"_s));
    EXPECT_EQ(lists.size(), 1u);

    country("FR", u"France"_s);
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 2u; }));
    EXPECT_EQ(lists.back(), (QStringList {u"AL"_s, u"FR"_s, u"ZM"_s, u"IS"_s}));
}

TEST_F(TravelRepositoryTest, SettingACountryReplacesItsDocumentWhole)
{
    put(countries() + u"JP"_s, Map {{u"countryName"_s, "Japan"}, {u"statuses"_s, Array {Value("workedIn")}},
                                   {u"workedInYear"_s, qint64(2012)}, {u"note"_s, "old"}});
    TravelEntry entry;
    entry.id = u"JP"_s;
    entry.countryName = u"Japan"_s;
    entry.statuses = {TravelStatus::visited};
    entry.visitedYear = 2019;
    entry.addedAt = QDateTime::fromSecsSinceEpoch(1);
    await(TravelRepository().setCountry(entry));

    const Map stored = read(countries() + u"JP"_s);
    EXPECT_EQ(stored.count(u"workedInYear"_s), 0u);
    EXPECT_EQ(stored.count(u"note"_s), 0u);
    EXPECT_EQ(stored.at(u"visitedYear"_s).toInteger(), 2019);
    // The server's time of the write, not the entry's.
    ASSERT_TRUE(stored.at(u"addedAt"_s).isTimestamp());
    EXPECT_GT(stored.at(u"addedAt"_s).asTimestamp()->seconds, 1);

    entry.id = u"a/b"_s;
    EXPECT_EQ(testing_support::errorCodeOf(TravelRepository().setCountry(entry)), u"invalid-argument"_s);
    signOut();
    entry.id = u"JP"_s;
    EXPECT_EQ(testing_support::errorCodeOf(TravelRepository().setCountry(entry)), u"unauthenticated"_s);
}

} // namespace travel_repository_test
