/*
 * Runs the travel repository against a store with signed-up users and checks both what it returns
 * and what it leaves in the documents. Starting data is mostly put into the store directly, so a
 * test can plant documents the repository itself would not write, such as a year stored as text.
 * Reads and writes then go through a fresh TravelRepository each time, so nothing in these tests
 * depends on state held by one instance. Which user is signed in decides the outcome, so the order
 * of signUp, signIn and signOut matters.
 */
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
    // Writes a minimal readable entry for the fixture's user, bypassing the repository. The code
    // becomes the document id and is not stored as a field.
    void country(const char* iso2, const QString& name)
    {
        put(countries() + QLatin1String(iso2), Map {{u"countryName"_s, name}, {u"statuses"_s, Array {Value("visited")}}});
    }

    Map profileDoc() { return read(u"travelProfiles/"_s + uid_); }

    QString uid_;
};

} // namespace

// Names are compared by character code, not by the rules of a language: the first letter of Ísland
// is U+00CD, which is above Z at U+005A, so it comes after Zambia.
TEST_F(TravelRepositoryTest, EntriesStreamByCharacterCodeAndAnUnreadableOneFailsThatDelivery)
{
    country("ZM", u"Zambia"_s);
    country("IS", u"\u00CDsland"_s);
    country("AL", u"Albania"_s);
    std::vector<QStringList> lists;
    QStringList errors;
    // Each delivery is kept, so the test can count them as well as look at the latest.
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

    // The year is text, which makes this entry unreadable. The delivery then goes to the error
    // callback with the id in its message, and no shortened list without FR is sent, so the count
    // stays at one.
    put(countries() + u"FR"_s, Map {{u"countryName"_s, "France"}, {u"visitedYear"_s, "2015"}});
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.front().contains(u"FR"_s));
    EXPECT_EQ(lists.size(), 1u);

    // The stream outlives the error: once the document is readable again, the next delivery is a
    // full list with FR in its place.
    country("FR", u"France"_s);
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 2u; }));
    EXPECT_EQ(lists.back(), (QStringList {u"AL"_s, u"FR"_s, u"ZM"_s, u"IS"_s}));
}

TEST_F(TravelRepositoryTest, SettingACountryReplacesItsDocumentWhole)
{
    // Starts with a field the model knows and one it does not. Both must be gone afterwards, which
    // a merging write would not achieve.
    put(countries() + u"JP"_s, Map {{u"countryName"_s, "Japan"}, {u"statuses"_s, Array {Value("workedIn")}},
                                   {u"workedInYear"_s, qint64(2012)}, {u"note"_s, "old"}});
    TravelEntry entry;
    entry.id = u"JP"_s;
    entry.countryName = u"Japan"_s;
    entry.statuses = {TravelStatus::visited};
    entry.visitedYear = 2019;
    // One second after the epoch, so a stored time beyond it can only have come from the server.
    entry.addedAt = QDateTime::fromSecsSinceEpoch(1);
    await(TravelRepository().setCountry(entry));

    const Map stored = read(countries() + u"JP"_s);
    EXPECT_EQ(stored.count(u"workedInYear"_s), 0u);
    EXPECT_EQ(stored.count(u"note"_s), 0u);
    EXPECT_EQ(stored.at(u"visitedYear"_s).toInteger(), 2019);
    // The server's time of the write, not the entry's.
    ASSERT_TRUE(stored.at(u"addedAt"_s).isTimestamp());
    EXPECT_GT(stored.at(u"addedAt"_s).asTimestamp()->seconds, 1);

    // A slash would split the id into further path segments, so the call is refused. The valid id
    // is put back before the signed-out attempt, so that its error can only be about the missing
    // user.
    entry.id = u"a/b"_s;
    EXPECT_EQ(testing_support::errorCodeOf(TravelRepository().setCountry(entry)), u"invalid-argument"_s);
    signOut();
    entry.id = u"JP"_s;
    EXPECT_EQ(testing_support::errorCodeOf(TravelRepository().setCountry(entry)), u"unauthenticated"_s);
}

TEST_F(TravelRepositoryTest, TheProfileDefaultsWhenMissingOrUnreadableAndSavesAsAMerge)
{
    const TravelProfile defaults;
    // No profile document exists yet. Only the number of keys is compared here, not their values.
    EXPECT_EQ(await(TravelRepository().getProfile()).toJson().size(), defaults.toJson().size());
    EXPECT_FALSE(await(TravelRepository().getProfile()).isPublic);

    put(u"travelProfiles/"_s + uid_, Map {{u"isPublic"_s, true}, {u"note"_s, "mine"}});
    TravelProfile read = await(TravelRepository().getProfile());
    EXPECT_TRUE(read.isPublic);
    EXPECT_EQ(read.wishListColor, 0xFF009688u);

    // The changed copy is saved over a document that has a note the model does not know; the merge
    // must leave that note in place.
    await(TravelRepository().saveProfile(read.withColor(TravelStatus::neverVisit, 0xFF000001)));
    const Map stored = profileDoc();
    EXPECT_EQ(stored.at(u"note"_s).toString(), u"mine"_s);
    EXPECT_EQ(stored.at(u"neverVisitColor"_s).toInteger(), 0xFF000001LL);
    EXPECT_EQ(stored.at(u"visitedColor"_s).toInteger(), 4283215696LL);
    EXPECT_TRUE(stored.at(u"updatedAt"_s).isTimestamp());
    EXPECT_EQ(await(TravelRepository().getProfile()).colorOf(TravelStatus::neverVisit), 0xFF000001u);

    // The colour 1 is valid in itself, but the unreadable switch discards the whole profile, so
    // visitedColor comes back as the default.
    put(u"travelProfiles/"_s + uid_, Map {{u"isPublic"_s, "yes"}, {u"visitedColor"_s, qint64(1)}});
    EXPECT_EQ(await(TravelRepository().getProfile()).visitedColor, defaults.visitedColor);

    // Without a user, reading still answers with the defaults, while saving fails.
    signOut();
    EXPECT_FALSE(await(TravelRepository().getProfile()).isPublic);
    EXPECT_EQ(testing_support::errorCodeOf(TravelRepository().saveProfile(defaults)), u"unauthenticated"_s);
}

TEST_F(TravelRepositoryTest, RemovingACountryDeletesItsDocumentAndAMissingOneIsNoError)
{
    country("FR", u"France"_s);
    await(TravelRepository().removeCountry(u"FR"_s));
    EXPECT_FALSE(await(store().doc(countries() + u"FR"_s).get()).exists());
    // The document is already gone, and the second removal must still complete without an error.
    await(TravelRepository().removeCountry(u"FR"_s));
    EXPECT_EQ(testing_support::errorCodeOf(TravelRepository().removeCountry(u"../x"_s)), u"invalid-argument"_s);
}

// Olga's list, as Tess (a contact of Olga's) and Sam (a stranger) read it.
TEST_F(TravelRepositoryTest, AnotherUsersListIsReadOnlyWhilePublicAndByALinkedContact)
{
    const QString tess = uid_;
    signUp(u"sam@example.com"_s);
    const QString olga = signUp(u"olga@example.com"_s).uid;
    put(u"users/"_s + olga + u"/contacts/c1"_s, Map {{u"name"_s, "Tess"}, {u"linkedUid"_s, tess}});
    // A contact without a linkedUid stands beside the linked one, so the check has to cope with
    // entries that point to no account.
    put(u"users/"_s + olga + u"/contacts/c2"_s, Map {{u"name"_s, "Someone"}});
    put(u"travelProfiles/"_s + olga + u"/countries/FR"_s,
        Map {{u"countryName"_s, "France"}, {u"statuses"_s, Array {Value("visited")}}});

    const struct {
        const char* what;
        bool isPublic;
        const char* reader;
        bool reads;
    } cases[] = {
        {"public, read by a contact", true, "tess@example.com", true},
        {"public, read by a stranger", true, "sam@example.com", false},
        {"private, read by a contact", false, "tess@example.com", false},
        {"private, read by its owner", false, "olga@example.com", true},
    };
    // Each round rewrites the owner's profile before the reader signs in and signs out at the end,
    // so no round inherits a user or a setting. Profile and entries must agree: both are readable
    // or neither is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(u"travelProfiles/"_s + olga, Map {{u"isPublic"_s, c.isPublic}});
        signIn(QString::fromLatin1(c.reader));
        const std::optional<TravelProfile> profile = await(TravelRepository().getPublicProfile(olga));
        const std::vector<TravelEntry> entries = await(TravelRepository().getPublicEntries(olga));
        EXPECT_EQ(profile.has_value(), c.reads);
        ASSERT_EQ(entries.size(), c.reads ? 1u : 0u);
        signOut();
    }
    // The last round left the list private and nobody signed in; the answer is an empty list, not
    // an error.
    EXPECT_TRUE(await(TravelRepository().getPublicEntries(olga)).empty());
}

} // namespace travel_repository_test
