/*
 * Exercises NetWorthRepository against the fixture's document store, from the merged live item
 * list to history, co-ownership, details, snapshots and the profile summary. Tests seed raw
 * documents with put(), call the repository as the signed-in user, then read the stored documents
 * back or wait for the live list to reach an expected order of names. The fixture signs up two
 * users, and the second one, me_, is the caller until a test signs in somebody else or signs out.
 * Failures are provoked through engine_ and setReadsFail(), and engine_ also counts commits to
 * show that several writes went out together.
 */
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/shared/services/store_access.h"
#include "platform/core/service_error.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QStringList>
#include <QTest>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_item_list_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Days are counted from a fixed past instant, so test documents have a known order and anything
// stamped with the present time sorts after them. Day 2 gives 1700172800000. The LL suffix makes
// the product 64 bits wide; in a 32-bit int it would overflow from day 25 on.
docstore::Timestamp netWorthDay(int day) { return docstore::Timestamp::fromMillis(1700000000000 + day * 86400000LL); }

// Yields an item with a sole owner: it carries no co-owner key and no ownerShare. Both timestamps
// are equal, so a later change of updatedAt can be noticed.
Map netWorthDoc(const QString& owner, const char* name, int createdDay)
{
    Map item;
    item[s("userId")] = owner;
    item[s("name")] = s(name);
    item[s("type")] = s("cash");
    item[s("currentValue")] = qint64(100);
    item[s("createdAt")] = netWorthDay(createdDay);
    item[s("updatedAt")] = netWorthDay(createdDay);
    return item;
}

// Takes the map by value, so the caller's document stays as it was. The owner keeps 70, which
// leaves 30 to the co-owner. A null status leaves the coOwnerStatus key out altogether, which is a
// different case from storing some status text.
Map sharedWith(Map item, const QString& coOwner, const char* status)
{
    item[s("coOwnerUid")] = coOwner;
    item[s("ownerShare")] = qint64(70);
    if (status)
        item[s("coOwnerStatus")] = s(status);
    return item;
}

// Keeps the order of the items and any repeats, so comparing the names also checks sorting and
// that no item is listed twice.
QStringList netWorthNames(const std::vector<NetWorthItem>& items)
{
    QStringList names;
    for (const NetWorthItem& item : items)
        names << item.name;
    return names;
}

// Holds the two users and records what the live list delivers. The repository is created with the
// fixture, before SetUp signs anybody up, so it has to find the current user at the time of a
// call; the tests that sign out halfway depend on that.
class NetWorthItemListTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The order matters: the last sign-up stays signed in, so me_ must come second to be the
        // caller in the tests.
        owner_ = signUp(s("olive@example.com")).uid;
        me_ = signUp(s("me@example.com")).uid;
    }

    // Starts the live list, keeping every list and error it delivers.
    NetWorthItemsStream listen()
    {
        // Both callbacks append to members of the fixture and never replace earlier results, so a
        // test can look at the first delivery, the last one and their number. With nobody signed
        // in the call itself throws, and no error reaches the callback.
        return repo.streamMyItems([this](const std::vector<NetWorthItem>& items) { lists_.push_back(items); },
            [this](const docstore::StoreError& error) { errors_ << error.message(); });
    }
    // Meant for polling with waitUntil: before the first delivery it answers false, where back()
    // on an empty vector would be undefined.
    bool lastListIs(const QStringList& names) const { return !lists_.empty() && netWorthNames(lists_.back()) == names; }

    std::vector<docstore::DocumentSnapshot> historyOf(const QString& itemId)
    {
        // Reads the subcollection directly and does not need the item document to exist, so
        // entries orphaned by a delete or a failed update would show up here.
        return await(store().doc(s("netWorthItems/") + itemId).collection(s("history")).get()).docs();
    }

    NetWorthRepository repo;
    QString owner_, me_;
    std::vector<std::vector<NetWorthItem>> lists_;
    QStringList errors_;
};

} // namespace

TEST_F(NetWorthItemListTest, OwnAndInvitedItemsAreMergedOnceEachInOrderOfCreation)
{
    // Creation days run against the order of the two queries: own items have days 1, 3, 5 and 6,
    // the invitations days 2 and 4. Simply joining the two results would therefore give a wrong
    // order.
    put(s("netWorthItems/a"), netWorthDoc(me_, "Savings", 1));
    put(s("netWorthItems/b"), netWorthDoc(me_, "Car", 3));
    put(s("netWorthItems/c"), netWorthDoc(me_, "Pension", 5));
    put(s("netWorthItems/pending"), sharedWith(netWorthDoc(owner_, "Cottage", 2), me_, "pending"));
    // An item shared without any status is still listed; the rejected and the mirrored one are
    // not.
    put(s("netWorthItems/unasked"), sharedWith(netWorthDoc(owner_, "Boat", 4), me_, nullptr));
    put(s("netWorthItems/rejected"), sharedWith(netWorthDoc(owner_, "Shed", 2), me_, "rejected"));
    Map mirrored = sharedWith(netWorthDoc(owner_, "Flat", 2), me_, "pending");
    mirrored[s("coOwnerMirrored")] = true;
    put(s("netWorthItems/mirrored"), mirrored);
    // Matches both queries, since the user is owner and co-owner at once, and must still appear
    // only once.
    put(s("netWorthItems/both"), sharedWith(netWorthDoc(me_, "Mine and mine", 6), me_, "pending"));
    // Day 0 would put this item first if it leaked into the list.
    put(s("netWorthItems/theirs"), netWorthDoc(owner_, "Not mine", 0));

    NetWorthItemsStream stream = listen();
    ASSERT_TRUE(waitUntil([&] { return lastListIs({s("Savings"), s("Cottage"), s("Car"), s("Boat"), s("Pension"), s("Mine and mine")}); }));
    EXPECT_TRUE(errors_.isEmpty());
    // Nothing is delivered before both queries have answered: a first list
    // of one side only would show (and publish) totals without the other's.
    EXPECT_EQ(netWorthNames(lists_.front()), netWorthNames(lists_.back()));

    // Accepting replaces the owner's item with the user's own copy, made now.
    await(repo.acceptCoOwnership(s("pending"), s("olive@example.com"), owner_));
    // Cottage moves from second place to last, because the copy is stamped with the present time
    // and no longer with day 2.
    ASSERT_TRUE(waitUntil([&] { return lastListIs({s("Savings"), s("Car"), s("Boat"), s("Pension"), s("Mine and mine"), s("Cottage")}); }));
    const NetWorthItem copy = lists_.back().back();
    EXPECT_EQ(copy.userId, me_);
    // The copy is seen from the new owner's side: 100 less the 70 that the first owner keeps.
    EXPECT_DOUBLE_EQ(copy.ownerShare, 30);

    // Once cancelled nothing more arrives.
    stream.cancel();
    EXPECT_FALSE(stream.isActive());
    const size_t delivered = lists_.size();
    put(s("netWorthItems/late"), netWorthDoc(me_, "Late", 9));
    // Gives a late delivery time to arrive; without the wait the count would be compared before
    // the event loop had run.
    QTest::qWait(100);
    EXPECT_EQ(lists_.size(), delivered);
}

TEST_F(NetWorthItemListTest, AFailingQueryIsReportedWhileTheOtherGoesOn)
{
    put(s("netWorthItems/a"), netWorthDoc(me_, "Savings", 1));
    put(s("netWorthItems/pending"), sharedWith(netWorthDoc(owner_, "Cottage", 2), me_, "pending"));
    // Only the query whose first filter is on coOwnerUid fails, so the user's own items still
    // load.
    engine_->failQueryIf = [](const docstore::QueryDefinition& query) {
        return !query.filters.empty() && query.filters[0].fieldPath.toString() == s("coOwnerUid");
    };

    NetWorthItemsStream stream = listen();
    // Waits for the list and the error together, as the test assumes no order between them. The
    // list must come although the other query never succeeds: a failure counts as its answer,
    // otherwise the list would be held back for good.
    ASSERT_TRUE(waitUntil([&] { return lastListIs({s("Savings")}) && !errors_.isEmpty(); }));
    EXPECT_EQ(errors_.first(), s("the store cannot answer this query"));

    // The healthy query has to stay live after the error, not just deliver once.
    put(s("netWorthItems/b"), netWorthDoc(me_, "Car", 3));
    EXPECT_TRUE(waitUntil([&] { return lastListIs({s("Savings"), s("Car")}); }));

    signOut();
    EXPECT_THROW((void)listen(), NoUserLoggedInError);
}

TEST_F(NetWorthItemListTest, ANewItemAndItsFirstHistoryEntryAreOneCommit)
{
    // Sign-up and seeding may have committed already, so the tests compare the difference and not
    // the total.
    const int commitsBefore = engine_->commits;
    const QString id = await(repo.createItem(s("House"), std::nullopt, NetWorthItemType::primaryResidence, 350000));
    EXPECT_EQ(engine_->commits, commitsBefore + 1);
    // Two writes in the one commit: the item and its first history entry. Split in two, a failure
    // between them could leave an item without history.
    EXPECT_EQ(engine_->commitSizes.back(), 2);

    const docstore::DocumentSnapshot item = await(store().doc(s("netWorthItems/") + id).get());
    EXPECT_EQ(item.get("userId").toString(), me_);
    EXPECT_EQ(item.get("type").toString(), s("primaryResidence"));
    EXPECT_DOUBLE_EQ(item.get("currentValue").toDouble(), 350000);
    EXPECT_TRUE(item.contains("notes")); // written, as null
    EXPECT_TRUE(item.get("notes").isNull());
    EXPECT_TRUE(item.get("createdAt").isTimestamp());
    EXPECT_TRUE(item.get("updatedAt").isTimestamp());
    const std::vector<docstore::DocumentSnapshot> history = historyOf(id);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].get("notes").toString(), s("Initial value"));
    EXPECT_DOUBLE_EQ(history[0].get("value").toDouble(), 350000);

    // Each update adds an entry and moves currentValue, so the history holds 350000, 360000 and
    // 365000.
    await(repo.updateValue(id, s("Revalued"), 360000));
    await(repo.updateValue(id, std::nullopt, 365000));
    EXPECT_DOUBLE_EQ(read(s("netWorthItems/") + id).at(s("currentValue")).toDouble(), 365000);

    // The live history, newest first.
    std::vector<NetWorthHistoryEntry> entries;
    // The callback writes to entries by reference. As entries is declared first, it is destroyed
    // after the registration.
    const docstore::ListenerRegistration live = repo.streamHistory(
        id, [&](const docstore::QuerySnapshot& snapshot) { entries = NetWorthRepository::historyFromSnapshot(snapshot); });
    ASSERT_TRUE(waitUntil([&] { return entries.size() == 3; }));
    EXPECT_DOUBLE_EQ(entries[0].value, 365000);
    EXPECT_FALSE(entries[0].notes);
    EXPECT_EQ(entries[1].notes, s("Revalued"));
    EXPECT_EQ(entries[2].notes, s("Initial value"));

    // A value for an item that is gone fails and records nothing.
    EXPECT_THROW(await(repo.updateValue(s("gone"), std::nullopt, 1)), platform::ServiceError);
    // A subcollection can exist below a missing document, so a failed update could leave an entry
    // behind without this being visible on the item.
    EXPECT_TRUE(historyOf(s("gone")).empty());

    signOut();
    EXPECT_THROW((void)await(repo.createItem(s("x"), std::nullopt, NetWorthItemType::cash, 1)), NoUserLoggedInError);
}

TEST_F(NetWorthItemListTest, DeletingRemovesTheItemWithItsWholeHistoryAndLeavesTheCoOwnersCopy)
{
    const QString id = await(repo.createItem(s("Car"), s("Blue"), NetWorthItemType::car, 9000));
    await(repo.updateValue(id, std::nullopt, 8500));
    await(repo.updateValue(id, std::nullopt, 8000));
    put(s("netWorthItems/copy"), sharedWith(netWorthDoc(owner_, "Car", 1), me_, "accepted"));
    // Stored directly, so it has no history; deletion must also cope with nothing to remove below
    // the item.
    put(s("netWorthItems/bare"), netWorthDoc(me_, "Bare", 1));

    const int commitsBefore = engine_->commits;
    await(repo.deleteItem(id));
    // The item and its three history entries go in a single commit, so no reader finds one without
    // the other.
    EXPECT_EQ(engine_->commits, commitsBefore + 1);
    EXPECT_FALSE(exists(s("netWorthItems/") + id));
    EXPECT_TRUE(historyOf(id).empty());
    EXPECT_TRUE(exists(s("netWorthItems/copy")));

    await(repo.deleteItem(s("bare")));
    EXPECT_FALSE(exists(s("netWorthItems/bare")));

    // Nothing is deleted when the history cannot be read.
    const QString kept = await(repo.createItem(s("Kept"), std::nullopt, NetWorthItemType::cash, 1));
    // Deleting has to read the history first to know which entries to remove. If that read fails,
    // going on would orphan them, so the item must stay. Reads are switched back on before the
    // checks, which read the store themselves.
    setReadsFail(true);
    EXPECT_THROW(await(repo.deleteItem(kept)), platform::ServiceError);
    setReadsFail(false);
    EXPECT_TRUE(exists(s("netWorthItems/") + kept));
    EXPECT_EQ(historyOf(kept).size(), 1u);
}

TEST_F(NetWorthItemListTest, ANewInvitationDropsTheLinkToTheEarlierCoOwnersCopy)
{
    Map accepted = sharedWith(netWorthDoc(me_, "Cottage", 1), owner_, "accepted");
    accepted[s("coOwnerMirrored")] = true;
    accepted[s("linkedItemId")] = s("olives-copy");
    accepted[s("coOwnerEmail")] = s("olive@example.com");
    put(s("netWorthItems/c"), accepted);

    // The same co-owner with another share: status and link stay.
    await(repo.setCoOwner(s("olive@example.com"), owner_, s("c"), false, Relationship::sibling, 60));
    Map item = read(s("netWorthItems/c"));
    EXPECT_DOUBLE_EQ(item.at(s("ownerShare")).toDouble(), 60);
    EXPECT_EQ(item.at(s("coOwnerRelationship")).toString(), s("sibling"));
    EXPECT_EQ(item.at(s("coOwnerStatus")).toString(), s("accepted"));
    EXPECT_TRUE(item.at(s("coOwnerMirrored")).toBool());
    EXPECT_EQ(item.at(s("linkedItemId")).toString(), s("olives-copy"));

    // Another co-owner: a fresh invitation the new invitee is shown.
    const QString third = s("third-uid");
    // The uid and the fourth argument change together here: owner_ with false before, the third
    // user with true now.
    await(repo.setCoOwner(s("tess@example.com"), third, s("c"), true, Relationship::friend_, 50));
    item = read(s("netWorthItems/c"));
    EXPECT_EQ(item.at(s("coOwnerUid")).toString(), third);
    EXPECT_EQ(item.at(s("coOwnerEmail")).toString(), s("tess@example.com"));
    // The enumerator has a trailing underscore because friend is a C++ keyword; the stored text
    // has none.
    EXPECT_EQ(item.at(s("coOwnerRelationship")).toString(), s("friend"));
    EXPECT_EQ(item.at(s("coOwnerStatus")).toString(), s("pending"));
    // The keys must be gone, not merely null or false. Left in place, the mirrored flag would hide
    // the invitation from the new co-owner's list, as the first test shows.
    EXPECT_EQ(item.count(s("coOwnerMirrored")), 0u);
    EXPECT_EQ(item.count(s("linkedItemId")), 0u);

    // Removing the co-owner leaves a sole item; share as the whole number 100.
    await(repo.removeCoOwner(s("c")));
    item = read(s("netWorthItems/c"));
    for (const char* gone : {"coOwnerUid", "coOwnerEmail", "coOwnerRelationship", "coOwnerStatus", "coOwnerMirrored",
             "linkedItemId"}) {
        EXPECT_EQ(item.count(s(gone)), 0u) << gone;
    }
    // Checks the stored type as well as the value, since reading it back as a double would not
    // tell 100 from 100.0.
    EXPECT_TRUE(item.at(s("ownerShare")).isInteger());
    const std::optional<NetWorthItem> sole = await(repo.getItem(s("c")));
    ASSERT_TRUE(sole);
    EXPECT_DOUBLE_EQ(sole->ownerShare, 100.0);
    EXPECT_EQ(sole->name, s("Cottage"));
}

TEST_F(NetWorthItemListTest, DetailsAreReplacedWholeAndRemovedWithTheirKey)
{
    put(s("netWorthItems/isa"), netWorthDoc(me_, "ISA", 1));
    AssetDetails details;
    details.provider = s("Harbour Bank");
    details.expectedGrowthPercent = 4.5;
    await(repo.updateAssetDetails(details, s("isa")));
    AssetDetails other;
    // Shares no field with the first details. If the two were merged, provider and growth would
    // survive and the comparison below would fail.
    other.isaType = s("cash");
    await(repo.updateAssetDetails(other, s("isa")));
    Map item = read(s("netWorthItems/isa"));
    EXPECT_EQ(AssetDetails::fromJson(item.at(s("assetDetails")).toMap()), other);
    EXPECT_NE(item.at(s("updatedAt")), Value(netWorthDay(1)));

    LoanDetails loan;
    loan.principalAmount = 5000;
    // Stores a loan first so that the removal has a key to remove.
    await(repo.updateLoanDetails(s("isa"), loan));
    await(repo.removeLoanDetails(s("isa")));
    await(repo.removeAssetDetails(s("isa")));
    item = read(s("netWorthItems/isa"));
    EXPECT_EQ(item.count(s("assetDetails")), 0u);
    EXPECT_EQ(item.count(s("loanDetails")), 0u);
    EXPECT_TRUE(historyOf(s("isa")).empty()); // details leave no history
    EXPECT_THROW(await(repo.removeAssetDetails(s("gone"))), platform::ServiceError);
}

TEST_F(NetWorthItemListTest, TheNewest24SnapshotsComeOldestFirst)
{
    // 30 stored, out of order: the 24 newest (days 6 to 29), oldest first.
    const QString mine = s("users/") + me_ + s("/netWorthSnapshots/");
    for (int i = 0; i < 30; ++i) {
        // 7 and 30 have no common factor, so the days come out as 0, 7, 14, 21, 28, 5 and so on,
        // hitting each of 0 to 29 once. Neither the order of writing nor that of the ids matches
        // the dates.
        const int day = (i * 7) % 30;
        Map snapshot;
        snapshot[s("netWorth")] = qint64(day);
        snapshot[s("recordedAt")] = netWorthDay(day);
        put(mine + s("d%1").arg(day), snapshot);
    }
    std::vector<Map> snapshots = await(repo.getRecentSnapshots());
    ASSERT_EQ(snapshots.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        // Index 0 is day 6 and index 23 is day 29. Taking the oldest 24 by mistake would start at
        // 0.
        EXPECT_EQ(snapshots[size_t(i)].at(s("netWorth")).toInteger(), i + 6) << i;
    }
    // The stored map has no id key; the repository adds the document's id to what it returns.
    EXPECT_EQ(snapshots.front().at(s("id")).toString(), s("d6"));

    // A new one is the newest and pushes the oldest out.
    await(repo.recordSnapshot(10000, 2500));
    snapshots = await(repo.getRecentSnapshots());
    ASSERT_EQ(snapshots.size(), 24u);
    EXPECT_EQ(snapshots.front().at(s("id")).toString(), s("d7"));
    const Map& recorded = snapshots.back();
    // Net worth is derived from the two arguments: 10000 less 2500.
    EXPECT_DOUBLE_EQ(recorded.at(s("netWorth")).toDouble(), 7500);
    EXPECT_DOUBLE_EQ(recorded.at(s("totalAssets")).toDouble(), 10000);
    EXPECT_DOUBLE_EQ(recorded.at(s("totalDebts")).toDouble(), 2500);
    EXPECT_TRUE(recorded.at(s("recordedAt")).isTimestamp());
}

TEST_F(NetWorthItemListTest, TheSummaryUpdatesOnlyItsFourKeysOfAnExistingProfile)
{
    Map profile;
    profile[s("displayName")] = s("Me");
    put(s("users/") + me_, profile);
    await(repo.updateNwSummary(400000, 150000, 20000));
    const Map stored = read(s("users/") + me_);
    // Survives only if the summary is written as an update of single keys and not as a whole new
    // document.
    EXPECT_EQ(stored.at(s("displayName")).toString(), s("Me"));
    EXPECT_DOUBLE_EQ(stored.at(s("nwAssets")).toDouble(), 400000);
    EXPECT_DOUBLE_EQ(stored.at(s("nwDebts")).toDouble(), 150000);
    EXPECT_DOUBLE_EQ(stored.at(s("nwPotential")).toDouble(), 20000);
    EXPECT_TRUE(stored.at(s("nwUpdatedAt")).isTimestamp());

    signIn(s("olive@example.com"));
    EXPECT_THROW(await(repo.updateNwSummary(1, 2, 3)), platform::ServiceError); // no profile yet
    signOut();
    // The unary plus turns each captureless lambda into a plain function pointer. Lambdas have
    // distinct types, so without it the braced list would have no common element type to loop
    // over.
    for (auto* call : {+[](const NetWorthRepository& r) { await(r.updateNwSummary(1, 2, 3)); },
             +[](const NetWorthRepository& r) { await(r.recordSnapshot(1, 2)); },
             +[](const NetWorthRepository& r) { (void)await(r.getRecentSnapshots()); }}) {
        EXPECT_THROW(call(repo), NoUserLoggedInError);
    }
}

} // namespace net_worth_item_list_test

namespace net_worth_item_list_test {

// Runs the changing calls as an invited co-owner, who may see the item but not alter it, and again
// on an id that does not exist.
TEST_F(NetWorthItemListTest, OnlyTheOwnerChangesAnItemAndNothingIsWrittenForAnybodyElse)
{
    const Map invited = sharedWith(netWorthDoc(owner_, "Cottage", 1), me_, "pending");
    put(s("netWorthItems/cottage"), invited);

    using Write = std::function<QCoro::Task<>(const NetWorthRepository&, const QString&)>;
    // The calls take their arguments in different orders, so each is wrapped to need just the
    // repository and an item id. A new method that changes an item belongs in this table too.
    const std::vector<std::pair<const char*, Write>> writes = {
        {"update", [](const NetWorthRepository& r, const QString& id) {
             return r.updateItem(id, s("Mine"), std::nullopt, NetWorthItemType::cash, 1);
         }},
        {"value", [](const NetWorthRepository& r, const QString& id) { return r.updateValue(id, std::nullopt, 1); }},
        {"delete", [](const NetWorthRepository& r, const QString& id) { return r.deleteItem(id); }},
        {"co-owner", [](const NetWorthRepository& r, const QString& id) {
             return r.setCoOwner(s("me@example.com"), s("x"), id, false, Relationship::other, 10);
         }},
        {"no co-owner", [](const NetWorthRepository& r, const QString& id) { return r.removeCoOwner(id); }},
        {"loan", [](const NetWorthRepository& r, const QString& id) { return r.updateLoanDetails(id, LoanDetails()); }},
        {"no loan", [](const NetWorthRepository& r, const QString& id) { return r.removeLoanDetails(id); }},
        {"details", [](const NetWorthRepository& r, const QString& id) { return r.updateAssetDetails(AssetDetails(), id); }},
        {"no details", [](const NetWorthRepository& r, const QString& id) { return r.removeAssetDetails(id); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        for (const auto& [id, message] : {std::pair(s("cottage"), s("Not authorised to change this item")),
                 std::pair(s("missing"), s("Item not found"))}) {
            // Stays empty if nothing is thrown, so a call that wrongly succeeds fails the
            // comparison too. The message is compared because both cases throw the same type.
            QString failure;
            try {
                await(write(repo, id));
            } catch (const platform::ServiceError& e) {
                failure = e.message();
            }
            EXPECT_EQ(failure, message) << id.toStdString();
        }
    }
    // Compares the whole document, so even a changed updatedAt would be noticed.
    EXPECT_EQ(read(s("netWorthItems/cottage")), invited);
    EXPECT_TRUE(historyOf(s("cottage")).empty());
    // A refused write must not create the missing document either.
    EXPECT_FALSE(exists(s("netWorthItems/missing")));
}

} // namespace net_worth_item_list_test
