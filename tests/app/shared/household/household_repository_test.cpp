/*
 * Exercises household creation and reading through the repository against the fixture's document
 * store, then the record parser on its own. The repository tests seed or inspect raw documents
 * with put and read, so what is stored gets checked apart from what the repository hands back.
 * Signing up comes first where an operation should succeed, since the repository refuses to work
 * without a user. The parser test needs no store, but it fixes the shared clock, because a missing
 * creation date falls back to the current time.
 */
#include "app/shared/models/household.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

using testing_support::s;

// GoogleTest builds a new fixture object for each test, so repo carries nothing over from one test
// to the next.
class HouseholdRepositoryTest : public AppFixture {
protected:
    HouseholdRepository repo;
};

} // namespace

TEST_F(HouseholdRepositoryTest, CreatingWritesTheWholeHouseholdAndLinksItFromTheCreator)
{
    const platform::AuthUser me = signUp(s("me@example.com"));
    // An older link and other profile fields: the link is overwritten, the
    // rest stays.
    Map profile;
    // The profile has to exist before the household is created. Otherwise the later displayName
    // check could not tell a merged write from one that replaces the document.
    profile[s("displayName")] = s("Ann");
    profile[s("householdId")] = s("old");
    put(s("users/") + me.uid, profile);

    const QString id = await(repo.createHousehold(s("  The Fenwrights ")));
    ASSERT_FALSE(id.isEmpty());

    const Map doc = read(s("households/") + id);
    EXPECT_EQ(doc.at(s("name")).toString(), s("  The Fenwrights ")); // stored as given
    EXPECT_EQ(doc.at(s("createdBy")).toString(), me.uid);
    EXPECT_EQ(strings(doc.at(s("members"))), QStringList{me.uid});
    EXPECT_TRUE(doc.at(s("invitedEmails")).isArray());
    EXPECT_TRUE(doc.at(s("invitedEmails")).toArray().empty());
    EXPECT_TRUE(doc.at(s("budgetLimits")).isMap());
    EXPECT_TRUE(doc.at(s("budgetLimits")).toMap().empty());
    EXPECT_TRUE(doc.at(s("plannedSpend")).isMap());
    EXPECT_TRUE(doc.at(s("createdAt")).isTimestamp());
    // The count fixes the set of stored fields: name, createdBy, members, invitedEmails,
    // budgetLimits, plannedSpend and createdAt. A field added to the stored form has to be added
    // here too.
    EXPECT_EQ(doc.size(), 7u);

    const Map user = read(s("users/") + me.uid);
    EXPECT_EQ(user.at(s("householdId")).toString(), id);
    EXPECT_TRUE(user.at(s("updatedAt")).isTimestamp());
    EXPECT_EQ(user.at(s("displayName")).toString(), s("Ann"));

    const std::optional<Household> back = await(repo.getHousehold(id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->members, QStringList{me.uid});
    EXPECT_EQ(back->createdBy, me.uid);
}

TEST_F(HouseholdRepositoryTest, EveryOperationNeedsASignedInUser)
{
    EXPECT_THROW(await(repo.createHousehold(s("Home"))), NoUserLoggedInError);
    EXPECT_THROW(await(repo.getHousehold(s("h1"))), NoUserLoggedInError);
    // The refused create left no document behind.
    EXPECT_EQ(await(store().collection(s("households")).get()).size(), 0);
}

TEST_F(HouseholdRepositoryTest, ReadingGivesNoneForAMissingHouseholdAndRefusesBadIdsAndShapes)
{
    signUp(s("me@example.com"));
    EXPECT_EQ(await(repo.getHousehold(s("nope"))), std::nullopt);
    // An id with a slash or an empty one is an error, while a well-formed id with no document
    // behind it is an ordinary empty result.
    EXPECT_EQ(errorCodeOf(repo.getHousehold(s("a/b"))), s("invalid-argument"));
    EXPECT_EQ(errorCodeOf(repo.getHousehold(QString())), s("invalid-argument"));

    Map bad;
    bad[s("name")] = s("Home");
    bad[s("members")] = s("not a list");
    put(s("households/h1"), bad);
    // The repository turns a wrongly shaped field into an error, whereas Household::fromJson alone
    // would carry on with the default.
    EXPECT_EQ(errorCodeOf(repo.getHousehold(s("h1"))), s("data-loss"));
}

TEST(HouseholdRecord, MissingFieldsTakeTheirDefaultsAndWrongTypesAreNamed)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    // Fixed before parsing, so that the fallback for createdAt can be compared exactly.
    Clock::setFixed(now);

    const Household empty = Household::fromJson(s("h1"), Map{});
    EXPECT_EQ(empty.id, s("h1"));
    EXPECT_EQ(empty.name, s("My Household"));
    EXPECT_TRUE(empty.createdBy.isEmpty());
    EXPECT_TRUE(empty.members.isEmpty());
    EXPECT_TRUE(empty.budgetLimits.isEmpty());
    EXPECT_EQ(empty.billSplitGroupId, std::nullopt);
    EXPECT_EQ(empty.createdAt, now);

    Map full;
    full[s("name")] = s("Home");
    full[s("members")] = docstore::Array{Value(s("a")), Value(s("b"))};
    Map limits;
    // One limit is stored as an integer and one as a floating-point number; both have to read as
    // doubles, 200 as 200.0.
    limits[s("food")] = qint64(200);
    limits[s("fuel")] = 55.5;
    full[s("budgetLimits")] = limits;
    full[s("billSplitGroupId")] = s("g1");
    full[s("createdAt")] = docstore::Timestamp::fromDateTime(now.addDays(-3));
    QStringList wrong;
    const Household h = Household::fromJson(s("h2"), full, &wrong);
    EXPECT_TRUE(wrong.isEmpty());
    EXPECT_EQ(h.members, (QStringList{s("a"), s("b")}));
    EXPECT_DOUBLE_EQ(h.budgetLimits.value(s("food")), 200.0);
    EXPECT_DOUBLE_EQ(h.budgetLimits.value(s("fuel")), 55.5);
    EXPECT_EQ(h.billSplitGroupId, s("g1"));
    EXPECT_EQ(h.createdAt, now.addDays(-3));

    // Each wrong shape reads as the default and is reported by name.
    Map damaged;
    damaged[s("name")] = qint64(3);
    // One element of the wrong type discards the whole list: "a" is valid, yet members comes back
    // empty. The same goes for a map with a bad amount.
    damaged[s("members")] = docstore::Array{Value(s("a")), Value(qint64(1))};
    Map badLimits;
    badLimits[s("food")] = s("lots");
    damaged[s("plannedSpend")] = badLimits;
    damaged[s("createdAt")] = s("yesterday");
    const Household d = Household::fromJson(s("h3"), damaged, &wrong);
    // The comparison is sensitive to order, and createdAt comes last, so the names are not sorted
    // alphabetically.
    EXPECT_EQ(wrong, (QStringList{s("name"), s("members"), s("plannedSpend"), s("createdAt")}));
    EXPECT_EQ(d.name, s("My Household"));
    EXPECT_TRUE(d.members.isEmpty());
    EXPECT_TRUE(d.plannedSpend.isEmpty());
    EXPECT_EQ(d.createdAt, now);
    // Without a list to report into it still reads, and logs instead.
    EXPECT_EQ(Household::fromJson(s("h3"), damaged), d);

    // The fixed time is shared state that would otherwise leak into later tests of the same
    // binary.
    Clock::reset();
}
