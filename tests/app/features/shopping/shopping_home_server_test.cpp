// The household's shopping home on Bob's computer, open while Ada shops on
// hers, both on one orvello-server: the list she starts, the item she adds
// and the household's new name show on his open home.
#include "app/features/shopping/screens/shopping_home_state.h"

#include "tests/support/two_people_on_a_server.h"

#include <QElapsedTimer>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_home_server_test {

namespace {

using docstore::Map;
using docstore::Value;
using orvello::ShoppingHomeState;
using orvello::ShoppingList;
using testing_support::await;
using testing_support::waitUntil;

// What another computer has this long to show a change.
constexpr int kFollowMs = 2000;

class ShoppingHomeOnAServer : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        household_ = shareAHousehold(QStringLiteral("Flat 3"));
    }

    QString household_;

    // A household list as the creation dialog writes it, started by Ada.
    QString startList(const QString& name)
    {
        docstore::DocumentReference doc = adaStore().collection(QStringLiteral("shoppingLists")).doc();
        await(doc.set(Map {{QStringLiteral("name"), Value(name)}, {QStringLiteral("shopName"), Value(QStringLiteral("Tesco"))},
            {QStringLiteral("period"), Value(QStringLiteral("weekly"))}, {QStringLiteral("status"), Value(QStringLiteral("active"))},
            {QStringLiteral("createdBy"), Value(ada())}, {QStringLiteral("householdId"), Value(household_)},
            {QStringLiteral("itemCount"), Value(qint64(0))}, {QStringLiteral("tickedCount"), Value(qint64(0))},
            {QStringLiteral("createdAt"), Value(docstore::Timestamp::now())}}));
        return doc.id();
    }
    // The item and the list's counter in one batch, as the quick-add bar writes them.
    void addItem(const QString& listId, const QString& name)
    {
        docstore::WriteBatch batch = adaStore().batch();
        batch.set(adaStore().collection(QStringLiteral("shoppingLists/") + listId + QStringLiteral("/items")).doc(),
            Map {{QStringLiteral("name"), Value(name)}, {QStringLiteral("ticked"), Value(false)},
                {QStringLiteral("sortOrder"), Value(qint64(0))}, {QStringLiteral("createdAt"), Value(docstore::Timestamp::now())}});
        batch.update(adaStore().doc(QStringLiteral("shoppingLists/") + listId),
            Map {{QStringLiteral("itemCount"), docstore::FieldValue::increment(1)}});
        await(batch.commit());
    }

    static std::optional<ShoppingList> listOf(const ShoppingHomeState& home, const QString& id)
    {
        if (!home.activeLists())
            return std::nullopt;
        for (const ShoppingList& list : *home.activeLists()) {
            if (list.id == id)
                return list;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(ShoppingHomeOnAServer, TheListAndTheItemAdaAddsAndTheHouseholdsNameReachBobsOpenHome)
{
    ShoppingHomeState home(household_);
    home.start();
    ASSERT_TRUE(waitUntil([&] { return home.activeLists() && home.householdName() == u"Flat 3"; }));

    QElapsedTimer since;
    since.start();
    const QString weekly = startList(QStringLiteral("Weekly shop"));
    EXPECT_TRUE(waitUntil([&] { return listOf(home, weekly).has_value(); }, kFollowMs))
        << "the list had not reached Bob's home after " << since.elapsed() << " ms";

    since.restart();
    addItem(weekly, QStringLiteral("Milk"));
    EXPECT_TRUE(waitUntil([&] { return listOf(home, weekly).value_or(ShoppingList {}).itemCount == 1; }, kFollowMs))
        << "the item had not reached Bob's card after " << since.elapsed() << " ms";

    since.restart();
    await(adaStore().doc(QStringLiteral("households/") + household_)
              .update(Map {{QStringLiteral("name"), Value(QStringLiteral("The Flat"))}}));
    EXPECT_TRUE(waitUntil([&] { return home.householdName() == u"The Flat"; }, kFollowMs))
        << "the household's new name had not reached Bob's home after " << since.elapsed() << " ms";
}

} // namespace shopping_home_server_test
