/*
 * Checks the group repository against the fixture's store by calling it and reading the raw group
 * document back, so that the stored field names and shapes are pinned as well as the results. The
 * repository learns who is calling from a function passed to it, which lets a test act as Alice,
 * Bob or nobody without signing in. The later tests need no store: they feed hand-built maps to
 * the static parsers and check how absent, damaged and well-formed values read, along with the
 * stored form of rates and group types.
 */
#include "app/shared/services/group_repository.h"

#include "tests/support/app_fixture.h"

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_repository_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Just an id: no profile document belongs to it until a test writes one, which matters for the
// phantom clean-up.
const QString kAlice = QStringLiteral("alice");

class GroupRepositoryTest : public AppFixture {
protected:
    GroupRepository repo{[] { return kAlice; }};

    // Each call creates a separate group owned by Alice and returns its id.
    QString newGroup() { return await(repo.createGroup(QStringLiteral("Flat"), GroupType::home, QStringLiteral("EUR"))); }
    // Reads the document afresh. The map is a copy in time, so tests read again after further
    // writes.
    docstore::Map group(const QString& id) { return read(QStringLiteral("groups/") + id); }
};

// The creator is both the first member and the first administrator, and the given currency becomes
// a list of one.
TEST_F(GroupRepositoryTest, CreateWritesTheNewGroupFields)
{
    const QString id = newGroup();
    const docstore::Map g = group(id);
    EXPECT_EQ(g.at(QStringLiteral("name")).toString(), QStringLiteral("Flat"));
    EXPECT_EQ(g.at(QStringLiteral("type")).toString(), QStringLiteral("home"));
    EXPECT_EQ(g.at(QStringLiteral("createdBy")).toString(), kAlice);
    EXPECT_EQ(strings(g.at(QStringLiteral("members"))), QStringList{kAlice});
    EXPECT_EQ(strings(g.at(QStringLiteral("admins"))), QStringList{kAlice});
    EXPECT_EQ(g.at(QStringLiteral("defaultRoundingPolicy")).toString(), QStringLiteral("payer"));
    EXPECT_EQ(strings(g.at(QStringLiteral("currencies"))), QStringList{QStringLiteral("EUR")});
    EXPECT_TRUE(g.at(QStringLiteral("createdAt")).asTimestamp().has_value());
}

TEST_F(GroupRepositoryTest, SignedOutCallsFailAndWriteNothing)
{
    // An empty user id is how the repository is told that nobody is signed in.
    GroupRepository signedOut{[] { return QString(); }};
    EXPECT_EQ(errorCodeOf(signedOut.createGroup(QStringLiteral("X"), GroupType::trip)), QStringLiteral("unauthenticated"));
    // The stream call is no task, so its error is thrown at once instead of arriving when a result
    // is awaited.
    EXPECT_THROW(signedOut.streamMyGroups([](const docstore::QuerySnapshot&) {}), docstore::StoreError);
    // Counts the whole collection, so a group written before the refusal would show up here.
    EXPECT_EQ(await(store().collection(QStringLiteral("groups")).get()).size(), 0);
}

// Sets five kinds of settings, then clears them. Clearing removes the field in three of the cases
// checked, whereas exchange rates stay behind as an empty map.
TEST_F(GroupRepositoryTest, SettingsUpdatesStoreAndRemoveFields)
{
    const QString id = newGroup();
    await(repo.updateGroup(id, QStringLiteral("Trip"), GroupType::trip));
    await(repo.updateHiddenFeatures(id, {QStringLiteral("agenda")}));
    await(repo.updateGroupCategories(id, QStringList{QStringLiteral("FOOD_GROCERIES")}));
    // A start without an end stores the start alone; the absent end date is not written as null.
    await(repo.updateGroupDates(id, QDateTime::currentDateTime(), std::nullopt));
    await(repo.updateGroupExchangeRates(id, {{QStringLiteral("USD"), 0.8}}));
    docstore::Map g = group(id);
    EXPECT_EQ(g.at(QStringLiteral("type")).toString(), QStringLiteral("trip"));
    EXPECT_TRUE(g.count(QStringLiteral("hiddenFeatures")));
    EXPECT_TRUE(g.count(QStringLiteral("tripStartDate")));
    EXPECT_FALSE(g.count(QStringLiteral("tripEndDate")));
    EXPECT_EQ(GroupRepository::exchangeRatesFromData(g).at(QStringLiteral("USD")), 0.8);

    await(repo.updateHiddenFeatures(id, {}));
    // No value, rather than an empty list, is what removes the choice of categories.
    await(repo.updateGroupCategories(id, std::nullopt));
    await(repo.updateGroupDates(id, std::nullopt, std::nullopt));
    await(repo.updateGroupExchangeRates(id, {}));
    g = group(id);
    EXPECT_FALSE(g.count(QStringLiteral("hiddenFeatures")));
    EXPECT_FALSE(g.count(QStringLiteral("enabledCategories")));
    EXPECT_FALSE(g.count(QStringLiteral("tripStartDate")));
    // Asserted because at() on a missing key would throw in the next line.
    ASSERT_TRUE(g.count(QStringLiteral("defaultExchangeRates")));
    EXPECT_TRUE(g.at(QStringLiteral("defaultExchangeRates")).toMap().empty());
}

// Archiving and deleting are independent marks: a group can carry both, and each undo lifts its
// own pair of fields.
TEST_F(GroupRepositoryTest, ArchiveDeleteAndTheirUndoToggleBothFields)
{
    const QString id = newGroup();
    await(repo.archiveGroup(id));
    await(repo.deleteGroup(id));
    docstore::Map g = group(id);
    EXPECT_TRUE(g.at(QStringLiteral("archived")).toBool());
    EXPECT_TRUE(g.count(QStringLiteral("archivedAt")));
    EXPECT_TRUE(g.at(QStringLiteral("deleted")).toBool());
    await(repo.unarchiveGroup(id));
    await(repo.restoreGroup(id));
    g = group(id);
    // The undo removes the fields instead of setting them to false, so the group looks as if it
    // had never been archived or deleted.
    for (const char* f : {"archived", "archivedAt", "deleted", "deletedAt"})
        EXPECT_FALSE(g.count(QString::fromLatin1(f))) << f;
}

// An update needs an existing document. The last check shows that the refused calls did not create
// one by the way.
TEST_F(GroupRepositoryTest, UpdatesOfAMissingGroupFail)
{
    EXPECT_EQ(errorCodeOf(repo.updateBalanceDisplay(QStringLiteral("nope"), QStringLiteral("tap"))), QStringLiteral("not-found"));
    EXPECT_EQ(errorCodeOf(repo.addMember(QStringLiteral("nope"), QStringLiteral("bob"))), QStringLiteral("not-found"));
    EXPECT_FALSE(exists(QStringLiteral("groups/nope")));
}

TEST_F(GroupRepositoryTest, OutsideIdsThatAreNotOnePathSegmentAreRefused)
{
    const QString id = newGroup();
    // With a slash the id would lead on from the group to a document below it, so it is refused
    // before anything is written.
    EXPECT_EQ(errorCodeOf(repo.addMember(id + QStringLiteral("/expenses/x"), QStringLiteral("bob"))),
        QStringLiteral("invalid-argument"));
    // The group id is valid here, so the refusal comes from the member id, whose dot would
    // otherwise act as a separator in a field path.
    EXPECT_EQ(errorCodeOf(repo.setMemberRate(id, QStringLiteral("bob.value"), MemberRate(QStringLiteral("bob"),
                                                                              MemberRateType::budgetCap, 10))),
        QStringLiteral("invalid-argument"));
    // Reading is milder than writing: a malformed id gives no group instead of an error.
    EXPECT_FALSE(await(repo.getGroup(QStringLiteral("a/b"))).has_value());
}

// Takes Bob through archiving and removal while he is an administrator, excluded from splits and
// has a rate, to see which of these marks survive each step.
TEST_F(GroupRepositoryTest, MemberMovesKeepAdminsRatesAndExclusions)
{
    const QString id = newGroup();
    const QString bob = QStringLiteral("bob");
    await(repo.addMember(id, bob));
    await(repo.addAdmin(id, bob));
    await(repo.setSplitExclusion(id, bob, true));
    await(repo.setMemberRate(id, bob, MemberRate(bob, MemberRateType::percentageOfShare, 50)));
    // Alice gets a rate of her own so that clearing Bob's later can be seen to leave hers alone.
    await(repo.setMemberRate(id, kAlice, MemberRate(kAlice, MemberRateType::budgetCap, 100)));
    await(repo.archiveMember(id, bob));
    docstore::Map g = group(id);
    EXPECT_EQ(strings(g.at(QStringLiteral("members"))), QStringList{kAlice});
    EXPECT_EQ(strings(g.at(QStringLiteral("archivedMembers"))), QStringList{bob});

    // Only in the archived list: removal takes it from there, and from the
    // administrators.
    await(repo.removeMember(id, bob));
    g = group(id);
    EXPECT_EQ(strings(g.at(QStringLiteral("members"))), QStringList{kAlice});
    EXPECT_TRUE(strings(g.at(QStringLiteral("archivedMembers"))).isEmpty());
    EXPECT_EQ(strings(g.at(QStringLiteral("admins"))), QStringList{kAlice});
    // Runs after the document was read, so the checks just below still see the state left by the
    // removal. It makes Bob an administrator again, which gives removeAdmin something to undo.
    await(repo.addAdmin(id, bob));
    EXPECT_EQ(strings(g.at(QStringLiteral("splitExcludedMembers"))), QStringList{bob});
    // Both rates are still stored: removing a member takes him off the member and administrator
    // lists but keeps his rate and his split exclusion.
    EXPECT_EQ(GroupRepository::memberRatesFromData(g).size(), 2u);

    await(repo.clearMemberRate(id, bob));
    await(repo.setSplitExclusion(id, bob, false));
    await(repo.removeAdmin(id, bob));
    g = group(id);
    const auto rates = GroupRepository::memberRatesFromData(g);
    // Stops here on a wrong count, since at() below would throw if Alice's rate had gone too.
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates.at(kAlice).type, MemberRateType::budgetCap);
    EXPECT_TRUE(strings(g.at(QStringLiteral("splitExcludedMembers"))).isEmpty());
    EXPECT_EQ(strings(g.at(QStringLiteral("admins"))), QStringList{kAlice});
}

// The number is the position in the list passed in, counted from 0, so {b, a} gives 0 and 1
// whatever order the groups were created in.
TEST_F(GroupRepositoryTest, ReorderNumbersTheListedGroupsOnly)
{
    const QString a = newGroup(), b = newGroup(), c = newGroup();
    await(repo.reorderGroups({b, a}));
    EXPECT_EQ(group(b).at(QStringLiteral("sortOrder")).toInteger(), 0);
    EXPECT_EQ(group(a).at(QStringLiteral("sortOrder")).toInteger(), 1);
    EXPECT_FALSE(group(c).count(QStringLiteral("sortOrder")));
}

// The clean-up runs before the group document is deleted, so a failure leaves the group in place
// and the deletion can simply be tried again.
TEST_F(GroupRepositoryTest, PermanentDeleteRunsTheTripCleanupFirstAndKeepsTheLedger)
{
    QStringList cleaned;
    bool failCleanup = false;
    // This coroutine lambda may capture, because the repository keeps the function alive and the
    // locals it refers to were declared before the repository.
    GroupRepository withCleanup{[] { return kAlice; }, [&](QString groupId) -> QCoro::Task<> {
                                    cleaned << groupId;
                                    if (failCleanup)
                                        throw std::runtime_error("trip clean-up failed");
                                    // Needed to make the lambda a coroutine: without a co_ keyword
                                    // in its body it would be a plain function that returns no
                                    // task.
                                    co_return;
                                }};
    const QString id = newGroup();
    put(QStringLiteral("groups/%1/expenses/e1").arg(id), {{QStringLiteral("title"), QStringLiteral("Milk")}});

    failCleanup = true;
    EXPECT_THROW(await(withCleanup.permanentlyDeleteGroup(id)), std::runtime_error);
    EXPECT_TRUE(exists(QStringLiteral("groups/") + id));

    failCleanup = false;
    await(withCleanup.permanentlyDeleteGroup(id));
    // One entry for each attempt, the failed one included, so the clean-up must cope with being
    // run twice for the same group.
    EXPECT_EQ(cleaned, (QStringList{id, id}));
    EXPECT_FALSE(exists(QStringLiteral("groups/") + id));
    // Deleting a document does not delete the collections below it, so the expense outlives its
    // group.
    EXPECT_TRUE(exists(QStringLiteral("groups/%1/expenses/e1").arg(id)));
}

TEST_F(GroupRepositoryTest, CleanupPhantomMembersDropsOnlyMissingProfiles)
{
    // A group that does not exist has nobody to remove, so the answer is 0 and not an error.
    EXPECT_EQ(await(repo.cleanupPhantomMembers(QStringLiteral("missing"))), 0);

    const QString id = newGroup();
    // Gives Alice a profile, since a member is judged by whether that document exists. The
    // following call then finds nothing to do.
    put(QStringLiteral("users/alice"), {{QStringLiteral("email"), QStringLiteral("a@example.com")}});
    EXPECT_EQ(await(repo.cleanupPhantomMembers(id)), 0);

    put(QStringLiteral("users/bob"), {{QStringLiteral("email"), QStringLiteral("b@example.com")}});
    // Bob has a profile and the ghost has none, so the two differ in just the point being tested.
    for (const char* m : {"bob", "ghost"})
        await(repo.addMember(id, QString::fromLatin1(m)));
    await(repo.archiveMember(id, QStringLiteral("bob")));
    await(repo.addAdmin(id, QStringLiteral("ghost")));
    // Puts the id straight into the archived list, so that a phantom sits there as well as among
    // the active members.
    await(store().doc(QStringLiteral("groups/") + id)
              .update({{QStringLiteral("archivedMembers"),
                  docstore::FieldValue::arrayUnion({docstore::Value(QStringLiteral("gone"))})}}));

    // Counts one from each list: the ghost from the members and "gone" from the archived. Bob
    // stays archived because his profile exists, and the list of administrators is not touched.
    EXPECT_EQ(await(repo.cleanupPhantomMembers(id)), 2);
    const docstore::Map g = group(id);
    EXPECT_EQ(strings(g.at(QStringLiteral("members"))), QStringList{kAlice});
    EXPECT_EQ(strings(g.at(QStringLiteral("archivedMembers"))), QStringList{QStringLiteral("bob")});
    EXPECT_TRUE(strings(g.at(QStringLiteral("admins"))).contains(QStringLiteral("ghost")));
}

TEST_F(GroupRepositoryTest, StreamsSeeTheUsersGroupsAndDeletedOnes)
{
    const QString id = newGroup();
    GroupRepository bobs{[] { return QStringLiteral("bob"); }};
    // Starts at -1 so that a delivered count of 0 can be told from a callback that has not run
    // yet.
    int mine = -1, deleted = -1;
    auto a = repo.streamMyGroups([&](const docstore::QuerySnapshot& s) { mine = s.size(); });
    auto b = repo.streamDeletedGroups([&](const docstore::QuerySnapshot& s) { deleted = s.size(); });
    // Bob's group is created so that a stream showing other people's groups would count 2 for
    // Alice.
    await(bobs.createGroup(QStringLiteral("Bob's"), GroupType::meal));
    ASSERT_TRUE(testing_support::waitUntil([&] { return mine == 1 && deleted == 0; }));
    await(repo.deleteGroup(id));
    // The deleted group still counts among Alice's own, so mine stays at 1 while deleted rises to
    // 1.
    ASSERT_TRUE(testing_support::waitUntil([&] { return mine == 1 && deleted == 1; }));
}

TEST_F(GroupRepositoryTest, GetGroupGivesNothingForAMissingGroup)
{
    EXPECT_FALSE(await(repo.getGroup(QStringLiteral("missing"))).has_value());
    const QString id = newGroup();
    const auto snapshot = await(repo.getGroup(id));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->id(), id);
}

// Parsers and small types.

TEST(GroupParsers, DefaultsForAbsentFields)
{
    const docstore::Map empty;
    // Categories have no value when absent, while most of the others below read as empty.
    // Currencies alone fall back to an actual entry, GBP.
    EXPECT_FALSE(GroupRepository::categoriesFromData(empty).has_value());
    EXPECT_TRUE(GroupRepository::memberRatesFromData(empty).empty());
    EXPECT_TRUE(GroupRepository::adminsFromData(empty).isEmpty());
    EXPECT_TRUE(GroupRepository::exchangeRatesFromData(empty).empty());
    EXPECT_EQ(GroupRepository::currenciesFromData(empty), QStringList{QStringLiteral("GBP")});
    EXPECT_TRUE(GroupRepository::hiddenFeaturesFromData(empty).isEmpty());
    EXPECT_FALSE(GroupRepository::datesFromData(empty).first.has_value());
    EXPECT_TRUE(GroupRepository::splitExcludedFromData(empty).isEmpty());
}

// An empty list means different things in the two fields: without administrators the creator steps
// in, but an empty currency list is taken as it stands.
TEST(GroupParsers, AdminsFallBackToTheCreatorAndEmptyCurrenciesStayEmpty)
{
    const docstore::Map data{{QStringLiteral("admins"), docstore::Array{}},
        {QStringLiteral("createdBy"), QStringLiteral("u1")}, {QStringLiteral("currencies"), docstore::Array{}}};
    EXPECT_EQ(GroupRepository::adminsFromData(data), QStringList{QStringLiteral("u1")});
    EXPECT_TRUE(GroupRepository::currenciesFromData(data).isEmpty());
}

TEST(GroupParsers, WrongKindsReadAsDefaultsAndIntegerRatesReadAsDoubles)
{
    // Only the damaged entry is lost: the others still convert.
    const auto rates = GroupRepository::exchangeRatesFromData({{QStringLiteral("defaultExchangeRates"),
        docstore::Map{{QStringLiteral("EUR"), QStringLiteral("x")}, {QStringLiteral("USD"), 0.8}}}});
    EXPECT_EQ(rates, (std::map<QString, double>{{QStringLiteral("USD"), 0.8}}));
    // A plain text where a list belongs is treated like an absent field and gives GBP, even though
    // the text itself is a currency code.
    EXPECT_EQ(GroupRepository::currenciesFromData({{QStringLiteral("currencies"), QStringLiteral("EUR")}}),
        QStringList{QStringLiteral("GBP")});
    // A damaged list of administrators names nobody, not the creator.
    EXPECT_EQ(GroupRepository::adminsFromData({{QStringLiteral("admins"), docstore::Array{docstore::Value(5), docstore::Value(QStringLiteral("u2"))}},
                  {QStringLiteral("createdBy"), QStringLiteral("u1")}}),
        QStringList{});
    // A whole number is stored as an integer, so the parser has to accept both kinds or a rate of
    // 2 would be lost.
    EXPECT_EQ(GroupRepository::exchangeRatesFromData(
                  {{QStringLiteral("defaultExchangeRates"), docstore::Map{{QStringLiteral("EUR"), 2}}}})
                  .at(QStringLiteral("EUR")),
        2.0);
}

TEST(GroupParsers, MemberRatesSkipEntriesThatDoNotParse)
{
    // Three ways to fail: an unknown type, an entry that is no map, and a missing value. Each
    // drops its own entry, and the good one keeps its overflow settings and takes its uid from the
    // key.
    const docstore::Map rates{
        {QStringLiteral("bad"), docstore::Map{{QStringLiteral("type"), QStringLiteral("half")}, {QStringLiteral("value"), 1}}},
        {QStringLiteral("notAMap"), 5},
        {QStringLiteral("noValue"), docstore::Map{{QStringLiteral("type"), QStringLiteral("budgetCap")}}},
        {QStringLiteral("good"),
            docstore::Map{{QStringLiteral("type"), QStringLiteral("budgetCap")}, {QStringLiteral("value"), 200},
                {QStringLiteral("overflowMode"), QStringLiteral("specific")}, {QStringLiteral("overflowUid"), QStringLiteral("x")}}},
    };
    const auto parsed = GroupRepository::memberRatesFromData({{QStringLiteral("memberRates"), rates}});
    ASSERT_EQ(parsed.size(), 1u);
    const MemberRate& r = parsed.at(QStringLiteral("good"));
    EXPECT_EQ(r, MemberRate(QStringLiteral("good"), MemberRateType::budgetCap, 200, QStringLiteral("specific"),
                     QStringLiteral("x")));
}

TEST(MemberRateFormat, ToMapWritesOverflowForBudgetCapsOnly)
{
    // An overflow mode is passed although it has no meaning for a share, to show that it is left
    // out: type and value make two entries.
    const docstore::Map share
        = MemberRate(QStringLiteral("u"), MemberRateType::percentageOfShare, 40, QStringLiteral("specific")).toMap();
    EXPECT_EQ(share.size(), 2u);
    EXPECT_EQ(share.at(QStringLiteral("type")).toString(), QStringLiteral("percentageOfShare"));
    const docstore::Map cap = MemberRate(QStringLiteral("u"), MemberRateType::budgetCap, 100).toMap();
    // The third entry is the overflow mode, which is "equal" when none is given. No overflow uid
    // was passed, so none is written.
    EXPECT_EQ(cap.size(), 3u);
    EXPECT_EQ(cap.at(QStringLiteral("overflowMode")).toString(), QStringLiteral("equal"));
}

TEST(MemberRateFormat, Badges)
{
    struct Case {
        MemberRateType type;
        double value;
        const char* badge;
    };
    // The value 33.6 tells rounding from truncation: it must give 34 and not 33.
    for (const Case& c : {Case{MemberRateType::weightedParticipant, 33.6, "34% weighted"},
             Case{MemberRateType::percentageOfShare, 50, "50% share"}, Case{MemberRateType::budgetCap, 300, "Budget cap"}})
        EXPECT_EQ(MemberRate(QStringLiteral("u"), c.type, c.value).badge(), QString::fromUtf8(c.badge));
}

// Stored names are compared case by case, so "Trip" is not recognised and reads as other, just
// like an absent type.
TEST(GroupTypeNames, ExactMatchOnly)
{
    EXPECT_EQ(GroupTypeX::fromFirestore(QStringLiteral("trip")), GroupType::trip);
    EXPECT_EQ(GroupTypeX::fromFirestore(QStringLiteral("Trip")), GroupType::other);
    EXPECT_EQ(GroupTypeX::fromFirestore(std::nullopt), GroupType::other);
    EXPECT_EQ(GroupTypeX::name(GroupType::couple), QStringLiteral("couple"));
}

} // namespace

} // namespace group_repository_test
