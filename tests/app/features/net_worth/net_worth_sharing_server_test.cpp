// Sharing a net-worth item between accounts on a real server on 127.0.0.1,
// with its own rules: through the repository, and straight at the server
// where a co-owner tries to write what only the owner may. Ada owns the
// items; Bob (the app under test) and Cy are invited in turn.

#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "platform/core/service_error.h"
#include "platform/docstore/field_value.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_sharing_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The code of a refusal; empty when the call went through.
QString netWorthRefusalOf(QCoro::Task<>&& task)
{
    try {
        await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return e.code().isEmpty() ? e.message() : e.code();
    }
    return {};
}

class NetWorthSharingServerTest : public TwoPeopleOnAServer {
protected:
    // The items `repo` lists for whoever its services sign in, once the
    // list holds `count` of them.
    std::vector<NetWorthItem> listedOnceThereAre(size_t count)
    {
        std::vector<NetWorthItem> latest;
        NetWorthItemsStream stream
            = repo.streamMyItems([&](const std::vector<NetWorthItem>& items) { latest = items; });
        EXPECT_TRUE(waitUntil([&] { return latest.size() == count; }, 10000)) << latest.size();
        return latest;
    }

    QString adaCreates(const QString& name, double value)
    {
        QString id;
        onAdasComputer([&] { id = await(repo.createItem(name, std::nullopt, NetWorthItemType::secondProperty, value)); });
        return id;
    }

    Map onServer(const QString& path)
    {
        return await(adaStore().doc(path).get(docstore::Source::Server)).data();
    }

    NetWorthRepository repo;
};

} // namespace

TEST_F(NetWorthSharingServerTest, AnInviteeAcceptsOrDeclinesAndAnotherAccountTakesTheInvitationOver)
{
    const QString cottage = adaCreates(u"Cottage"_s, 200000);
    const QString boat = adaCreates(u"Boat"_s, 15000);
    onAdasComputer([&] {
        await(repo.setCoOwner(u"bob@example.com"_s, bob(), cottage, true, Relationship::sibling, 70));
        await(repo.setCoOwner(u"bob@example.com"_s, bob(), boat, true, Relationship::sibling, 60));
    });

    // Bob is shown both invitations, with the owner's history.
    std::vector<NetWorthItem> bobs = listedOnceThereAre(2);
    ASSERT_EQ(bobs.size(), 2u);
    EXPECT_TRUE(bobs[0].isCoOwnershipPending());
    EXPECT_DOUBLE_EQ(bobs[0].effectiveValueFor(bob()), 60000);
    std::vector<NetWorthHistoryEntry> history;
    const docstore::ListenerRegistration live = repo.streamHistory(
        cottage, [&](const docstore::QuerySnapshot& s) { history = NetWorthRepository::historyFromSnapshot(s); });
    ASSERT_TRUE(waitUntil([&] { return history.size() == 1; }, 10000));
    EXPECT_EQ(history[0].notes, u"Initial value"_s);

    await(repo.acceptCoOwnership(cottage, u"ada@example.com"_s, ada()));
    await(repo.rejectCoOwnership(boat));
    bobs = listedOnceThereAre(1);
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_EQ(bobs[0].userId, bob());
    EXPECT_EQ(bobs[0].linkedItemId, cottage);
    EXPECT_DOUBLE_EQ(bobs[0].ownerShare, 30);
    const Map adasCottage = onServer(u"netWorthItems/"_s + cottage);
    EXPECT_EQ(adasCottage.at(u"coOwnerStatus"_s).toString(), u"accepted"_s);
    EXPECT_EQ(adasCottage.at(u"linkedItemId"_s).toString(), bobs[0].id);
    EXPECT_EQ(onServer(u"netWorthItems/"_s + boat).at(u"coOwnerStatus"_s).toString(), u"rejected"_s);

    // Ada gives Bob's place to Cy, who is then shown the item and accepts.
    std::unique_ptr<Computer> cy = anotherComputer(u"cy@example.com"_s);
    onAdasComputer([&] {
        await(repo.setCoOwner(u"cy@example.com"_s, cy->uid, cottage, true, Relationship::friend_, 50));
        await(repo.removeCoOwner(boat));
    });
    on(*cy, [&] {
        const std::vector<NetWorthItem> cys = listedOnceThereAre(1);
        ASSERT_EQ(cys.size(), 1u);
        EXPECT_EQ(cys[0].id, cottage);
        await(repo.acceptCoOwnership(cottage, u"ada@example.com"_s, ada()));
        const std::vector<NetWorthItem> after = listedOnceThereAre(1);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].userId, cy->uid);
        EXPECT_DOUBLE_EQ(after[0].ownerShare, 50);
    });
    const Map boatNow = onServer(u"netWorthItems/"_s + boat);
    EXPECT_EQ(boatNow.count(u"coOwnerUid"_s), 0u);
    EXPECT_DOUBLE_EQ(boatNow.at(u"ownerShare"_s).toDouble(), 100);
    // Bob's copy is his own and stays.
    EXPECT_EQ(listedOnceThereAre(1).at(0).name, u"Cottage"_s);
    cy.reset();
}

// Removed and invited again, Bob keeps one copy of the item: it is not
// counted twice while the new invitation waits, and accepting gives the old
// copy the new terms instead of making a second one.
TEST_F(NetWorthSharingServerTest, InvitedAgainAfterARemovalTheCoOwnerKeepsOneCopy)
{
    const QString house = adaCreates(u"House"_s, 300000);
    onAdasComputer([&] { await(repo.setCoOwner(u"bob@example.com"_s, bob(), house, true, Relationship::partner, 50)); });
    ASSERT_EQ(listedOnceThereAre(1).size(), 1u);
    await(repo.acceptCoOwnership(house, u"ada@example.com"_s, ada()));
    std::vector<NetWorthItem> bobs = listedOnceThereAre(1);
    ASSERT_EQ(bobs.size(), 1u);
    const QString copy = bobs[0].id;
    ASSERT_NE(copy, house);

    onAdasComputer([&] {
        await(repo.removeCoOwner(house));
        await(repo.setCoOwner(u"bob@example.com"_s, bob(), house, true, Relationship::partner, 60));
    });
    ASSERT_TRUE(waitUntil([&] { return onServer(u"netWorthItems/"_s + house).count(u"coOwnerStatus"_s) == 1; }, 10000));
    bobs = listedOnceThereAre(1);
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_EQ(bobs[0].id, copy);

    await(repo.acceptCoOwnership(house, u"ada@example.com"_s, ada()));
    ASSERT_TRUE(waitUntil([&] {
        const Map mine = onServer(u"netWorthItems/"_s + copy);
        return mine.count(u"ownerShare"_s) && mine.at(u"ownerShare"_s).toDouble() == 40;
    }, 10000));
    bobs = listedOnceThereAre(1);
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_EQ(bobs[0].id, copy);
    EXPECT_EQ(onServer(u"netWorthItems/"_s + house).at(u"linkedItemId"_s).toString(), copy);
}

TEST_F(NetWorthSharingServerTest, ACoOwnerCannotWriteTheOwnersItemOrItsHistory)
{
    const QString cottage = adaCreates(u"Cottage"_s, 200000);
    onAdasComputer([&] { await(repo.setCoOwner(u"bob@example.com"_s, bob(), cottage, true, Relationship::sibling, 70)); });
    const QString path = u"netWorthItems/"_s + cottage;
    const Map before = onServer(path);

    // Through the repository, which refuses before anything is sent.
    EXPECT_EQ(netWorthRefusalOf(repo.applyUpdateProposal(
                  cottage, std::nullopt, u"Mine"_s, std::nullopt, u"secondProperty"_s, 1, std::nullopt)),
        u"permission-denied"_s);
    EXPECT_EQ(netWorthRefusalOf(repo.updateValue(cottage, std::nullopt, 1)), u"permission-denied"_s);
    EXPECT_EQ(netWorthRefusalOf(repo.setCoOwner(u"bob@example.com"_s, bob(), cottage, false, Relationship::other, 10)),
        u"permission-denied"_s);
    EXPECT_EQ(netWorthRefusalOf(repo.deleteItem(cottage)), u"permission-denied"_s);

    // Straight at the server: a forged proposal's changes and a history entry.
    Map forged;
    forged[u"currentValue"_s] = 1.0;
    forged[u"coOwnerStatus"_s] = u"accepted"_s;
    EXPECT_EQ(netWorthRefusalOf(bobStore().doc(path).update(forged)), u"permission-denied"_s);
    Map entry;
    entry[u"value"_s] = 1.0;
    entry[u"notes"_s] = u"Accepted update from co-owner"_s;
    EXPECT_EQ(netWorthRefusalOf(bobStore().doc(path).collection(u"history"_s).doc().set(entry)),
        u"permission-denied"_s);

    EXPECT_EQ(onServer(path), before);
    std::vector<docstore::DocumentSnapshot> history
        = await(adaStore().doc(path).collection(u"history"_s).get(docstore::Source::Server)).docs();
    EXPECT_EQ(history.size(), 1u);

    // The owner's snapshots and totals are hers to write and read.
    onAdasComputer([&] {
        await(repo.recordSnapshot(200000, 50000));
        await(repo.updateNwSummary(200000, 50000, 0));
        EXPECT_EQ(await(repo.getRecentSnapshots()).size(), 1u);
    });
    EXPECT_EQ(onServer(u"users/"_s + ada()).at(u"nwAssets"_s).toDouble(), 200000);
    const docstore::CollectionReference adas = bobStore().collection(u"users/"_s + ada() + u"/netWorthSnapshots"_s);
    EXPECT_THROW((void)await(adas.get(docstore::Source::Server)), platform::ServiceError);
}

} // namespace net_worth_sharing_server_test
