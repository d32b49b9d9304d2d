/*
 * Checks how a trip group's records are counted and cleared, against the document store, object
 * storage and engine held by the shared fixture. Each clean-up test seeds records under
 * "groups/<id>", runs cleanupGroupTripData and then reads the collections and stored objects back.
 * A second, identically filled group shows whether the deletion stays within the id it was given.
 * The last two tests reach the same clean-up through GroupRepository, once with a callback passed
 * in and once through registerGroupsFeature.
 */
#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include "app/features/groups/groups_feature.h"
#include "app/shared/services/group_repository.h"
#include "tests/support/app_fixture.h"

#include <vector>

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

const QString kAlice = QStringLiteral("alice");

class TripAdminRepositoryTest : public AppFixture {
protected:
    // The callback supplies the acting user, so tests that use this repository need no sign-in.
    // The uid has to match the "alice" in the seeded paths, because the sharing entry is looked up
    // in users/alice.
    TripAdminRepository repo{[] { return kAlice; }};

    // Everything a trip group can hold: two members' profiles (one with
    // more bookings than a page), the group's own lists, its information
    // and its uploaded documents.
    void fillTrip(const QString& g)
    {
        const QString base = QStringLiteral("groups/") + g;
        // The group document is written too, so that a test can tell whether the clean-up leaves
        // it in place.
        put(base, {{QStringLiteral("name"), QStringLiteral("Trip")}});
        for (const char* uid : {"alice", "bob"})
            put(base + QStringLiteral("/trip_profiles/") + QString::fromLatin1(uid), {{QStringLiteral("x"), 1}});
        // One batch keeps the 250 bookings to a single commit instead of 250 separate writes.
        docstore::WriteBatch batch = store().batch();
        for (int i = 0; i < 250; ++i)
            batch.set(store().doc(base + QStringLiteral("/trip_profiles/alice/bookings/b%1").arg(i)), {{QStringLiteral("title"), i}});
        await(batch.commit());
        for (const char* path : {"/trip_profiles/bob/bookings/b1", "/trip_profiles/bob/personal_kit/k1",
                 "/trip_profiles/bob/medical_data/data", "/trip_info/data", "/medical_access_log/l1",
                 "/groupKitList/k1", "/groupKitList/k2", "/suggestedKitList/s1", "/group_bookings/gb1"})
            put(base + QString::fromLatin1(path), {{QStringLiteral("x"), 1}});
        // The visa lies one folder deeper than the other two files, so a clean-up that looked only
        // at the first level of folders would leave it behind.
        for (const char* object : {"alice/passport.pdf", "group/ferry.pdf", "group/old/visa.png"})
            await(storage_->putData(QStringLiteral("trip_documents/%1/%2").arg(g, QString::fromLatin1(object)), "bytes"));
    }

    // Counts direct children only: with two profiles and hundreds of bookings below them,
    // "trip_profiles" still gives 2. Nested collections therefore have to be asked for by their
    // own path.
    int documentsUnder(const QString& collection) { return await(store().collection(collection).get()).size(); }
    // Storage is asked for the metadata, and a StorageError is turned into false. The kind of
    // error is not told apart.
    bool objectExists(const QString& path)
    {
        try {
            static_cast<void>(await(storage_->metadata(path)));
            return true;
        } catch (const platform::StorageError&) {
            return false;
        }
    }
};

TEST_F(TripAdminRepositoryTest, GroupKitListCountFollowsEveryChange)
{
    // Declared before the registration, so it is destroyed after it; the callback holds a
    // reference to this vector.
    std::vector<int> counts;
    const docstore::ListenerRegistration registration
        = repo.streamGroupKitListCount(QStringLiteral("g1"), [&](int count) { counts.push_back(count); });
    // The first report has to arrive before anything calls back(), which is undefined on an empty
    // vector. An empty list is reported as 0 rather than not at all.
    ASSERT_TRUE(waitUntil([&] { return !counts.empty(); }));
    EXPECT_EQ(counts.back(), 0);

    put(QStringLiteral("groups/g1/groupKitList/k1"), {{QStringLiteral("title"), QStringLiteral("Tent")}});
    put(QStringLiteral("groups/g1/groupKitList/k2"), {{QStringLiteral("title"), QStringLiteral("Stove")}});
    // This item belongs to another group. Three items are written, but the count for g1 has to
    // settle at 2.
    put(QStringLiteral("groups/g2/groupKitList/k3"), {{QStringLiteral("title"), QStringLiteral("Other")}});
    // Only the latest value is compared, since the listener may report 1 on the way to 2.
    ASSERT_TRUE(waitUntil([&] { return counts.back() == 2; }));
    await(store().doc(QStringLiteral("groups/g1/groupKitList/k1")).remove());
    ASSERT_TRUE(waitUntil([&] { return counts.back() == 1; }));
}

TEST_F(TripAdminRepositoryTest, CleanupRemovesTheGroupsTripDataAndOnlyIt)
{
    fillTrip(QStringLiteral("g1"));
    fillTrip(QStringLiteral("g2"));
    // One profile shares with both groups, so the clean-up has to edit the map inside the
    // document; deleting the document would lose the entry for g2.
    put(QStringLiteral("users/alice/traveller_profile/data"),
        {{QStringLiteral("sharedWithGroups"),
            docstore::Map{{QStringLiteral("g1"), docstore::Array{QStringLiteral("passport")}},
                {QStringLiteral("g2"), docstore::Array{QStringLiteral("insurance")}}}}});

    await(repo.cleanupGroupTripData(QStringLiteral("g1")));

    for (const char* collection : {"trip_profiles", "trip_profiles/alice/bookings", "trip_profiles/bob/bookings",
             "trip_profiles/bob/personal_kit", "trip_profiles/bob/medical_data", "trip_info", "medical_access_log",
             "groupKitList", "suggestedKitList", "group_bookings"}) {
        EXPECT_EQ(documentsUnder(QStringLiteral("groups/g1/") + QString::fromLatin1(collection)), 0) << collection;
        // The same path in g2 must still hold something. This also shows that fillTrip really
        // seeds the collection, so the zero for g1 is not zero by a mistyped path.
        EXPECT_GT(documentsUnder(QStringLiteral("groups/g2/") + QString::fromLatin1(collection)), 0) << collection;
    }
    // The loop only asks for more than none; the exact 250 shows that no page of g2's bookings was
    // taken.
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/g2/trip_profiles/alice/bookings")), 250);
    EXPECT_FALSE(objectExists(QStringLiteral("trip_documents/g1/group/old/visa.png")));
    EXPECT_FALSE(objectExists(QStringLiteral("trip_documents/g1/alice/passport.pdf")));
    EXPECT_TRUE(objectExists(QStringLiteral("trip_documents/g2/group/old/visa.png")));
    // The group document itself is the caller's to delete.
    EXPECT_TRUE(exists(QStringLiteral("groups/g1")));

    const docstore::Map sharing = read(QStringLiteral("users/alice/traveller_profile/data"))
                                      .at(QStringLiteral("sharedWithGroups"))
                                      .toMap();
    // The key itself has to be gone, not merely left with an empty array.
    EXPECT_FALSE(sharing.count(QStringLiteral("g1")));
    EXPECT_TRUE(sharing.count(QStringLiteral("g2")));
}

TEST_F(TripAdminRepositoryTest, CleanupDeletesInPagesOfAHundred)
{
    docstore::WriteBatch batch = store().batch();
    for (int i = 0; i < 250; ++i)
        batch.set(store().doc(QStringLiteral("groups/g1/trip_profiles/alice/bookings/b%1").arg(i)), {{QStringLiteral("x"), i}});
    await(batch.commit());
    put(QStringLiteral("groups/g1/trip_profiles/alice"), {{QStringLiteral("x"), 1}});
    // Forgets the commits made while seeding, so that index 0 is the clean-up's first commit.
    engine_->commitSizes.clear();
    await(repo.cleanupGroupTripData(QStringLiteral("g1")));
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/g1/trip_profiles/alice/bookings")), 0);
    // The bookings' pages come first; every later write is a single one.
    ASSERT_GE(engine_->commitSizes.size(), 3u);
    // 250 bookings in pages of 100 make 100 + 100 + 50. The size check above is fatal because
    // begin() + 3 would otherwise run past the end.
    EXPECT_EQ(std::vector<int>(engine_->commitSizes.begin(), engine_->commitSizes.begin() + 3), (std::vector<int>{100, 100, 50}));
    for (std::size_t i = 3; i < engine_->commitSizes.size(); ++i)
        EXPECT_EQ(engine_->commitSizes[i], 1) << i;
}

// With no profile to walk through, the group's own collections still have to be emptied; they must
// not depend on finding a member first.
TEST_F(TripAdminRepositoryTest, CleanupOfAGroupWithoutTripProfilesStillTakesTheGroupsOwnLists)
{
    for (const char* path : {"/trip_info/data", "/medical_access_log/l1", "/groupKitList/k1", "/suggestedKitList/s1",
             "/group_bookings/gb1"})
        put(QStringLiteral("groups/g1") + QString::fromLatin1(path), {{QStringLiteral("x"), 1}});
    await(repo.cleanupGroupTripData(QStringLiteral("g1")));
    for (const char* collection : {"trip_info", "medical_access_log", "groupKitList", "suggestedKitList", "group_bookings"})
        EXPECT_EQ(documentsUnder(QStringLiteral("groups/g1/") + QString::fromLatin1(collection)), 0) << collection;
}

TEST_F(TripAdminRepositoryTest, CleanupPassesOverWhatMayBeMissing)
{
    // No traveller profile, no trip information, no documents, no storage
    // at all: the clean-up still takes what there is.
    put(QStringLiteral("groups/g1/trip_profiles/bob"), {{QStringLiteral("x"), 1}});
    put(QStringLiteral("groups/g1/groupKitList/k1"), {{QStringLiteral("x"), 1}});
    platform::PluginRegistry withoutStorage;
    // The same store_ is registered again, so the fixture's helpers see what the clean-up did
    // under this registry.
    withoutStorage.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
    PlatformServices::install(&withoutStorage);
    await(repo.cleanupGroupTripData(QStringLiteral("g1")));
    // The fixture's registry goes back in before the checks, and before the local one is destroyed
    // at the end of the test.
    PlatformServices::install(&registry_);
    EXPECT_FALSE(exists(QStringLiteral("groups/g1/trip_profiles/bob")));
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/g1/groupKitList")), 0);

    // And a group that never was a trip has nothing to remove.
    await(repo.cleanupGroupTripData(QStringLiteral("g9")));
}

TEST_F(TripAdminRepositoryTest, CleanupFailuresReachTheCallerAndBadIdsDeleteNothing)
{
    fillTrip(QStringLiteral("g1"));
    // The first id would turn the path into groups/g1/trip_info and point below a real group. Each
    // of these has to be refused with an error, not treated as a group that has no data.
    for (const char* bad : {"g1/trip_info", "..", "g1.x", ""})
        EXPECT_EQ(errorCodeOf(repo.cleanupGroupTripData(QString::fromLatin1(bad))), QStringLiteral("invalid-argument")) << bad;
    EXPECT_TRUE(objectExists(QStringLiteral("trip_documents/g1/group/ferry.pdf")));

    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(repo.cleanupGroupTripData(QStringLiteral("g1"))), QStringLiteral("unavailable"));
    // Reads have to work again before the count, because documentsUnder is itself a read.
    setReadsFail(false);
    // Both profiles, alice's and bob's, are still there: a failed read must not be taken for an
    // empty collection.
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/g1/trip_profiles")), 2);
}

TEST_F(TripAdminRepositoryTest, ThePermanentGroupDeletionCleansUpThroughATemporaryRepository)
{
    signUp(QStringLiteral("alice@example.com"));
    // The repository is a temporary that is destroyed when the return statement ends, while the
    // task may still be waiting. The clean-up must therefore keep what it needs in the task, not
    // in the repository.
    GroupRepository groups({}, [](QString groupId) { return TripAdminRepository().cleanupGroupTripData(std::move(groupId)); });
    const QString id = await(groups.createGroup(QStringLiteral("Alps"), GroupType::trip));
    put(QStringLiteral("groups/%1/groupKitList/k1").arg(id), {{QStringLiteral("x"), 1}});
    put(QStringLiteral("groups/%1/trip_profiles/p1/bookings/b1").arg(id), {{QStringLiteral("x"), 1}});
    put(QStringLiteral("groups/%1/trip_profiles/p1").arg(id), {{QStringLiteral("x"), 1}});
    await(groups.deleteGroup(id));
    // Deletion takes two calls: deleteGroup first, then the permanent one. The checks come after
    // the second, when the group document is gone as well.
    await(groups.permanentlyDeleteGroup(id));
    EXPECT_FALSE(exists(QStringLiteral("groups/") + id));
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/%1/groupKitList").arg(id)), 0);
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/%1/trip_profiles/p1/bookings").arg(id)), 0);
}

// The screens delete groups through repositories made without a clean-up:
// the app's registration is what gives them this one.
TEST_F(TripAdminRepositoryTest, ARepositoryWithoutItsOwnCleanupRemovesTheTripRecordsOnceTheAppIsRegistered)
{
    // Registered before the repository is made. GroupRepository gets no callback here, so the
    // clean-up can only come from this registration.
    registerGroupsFeature();
    signUp(QStringLiteral("alice@example.com"));
    GroupRepository groups;
    const QString id = await(groups.createGroup(QStringLiteral("Alps"), GroupType::trip));
    put(QStringLiteral("groups/%1/trip_profiles/alice").arg(id), {{QStringLiteral("x"), 1}});
    put(QStringLiteral("groups/%1/trip_profiles/alice/bookings/b1").arg(id), {{QStringLiteral("x"), 1}});
    put(QStringLiteral("groups/%1/groupKitList/k1").arg(id), {{QStringLiteral("x"), 1}});
    await(storage_->putData(QStringLiteral("trip_documents/%1/group/ferry.pdf").arg(id), "bytes"));
    await(groups.deleteGroup(id));
    await(groups.permanentlyDeleteGroup(id));
    EXPECT_FALSE(exists(QStringLiteral("groups/") + id));
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/%1/trip_profiles").arg(id)), 0);
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/%1/trip_profiles/alice/bookings").arg(id)), 0);
    EXPECT_EQ(documentsUnder(QStringLiteral("groups/%1/groupKitList").arg(id)), 0);
    // The uploaded file goes too, so the registered clean-up covers object storage as well as
    // documents.
    EXPECT_FALSE(objectExists(QStringLiteral("trip_documents/%1/group/ferry.pdf").arg(id)));
}

} // namespace
