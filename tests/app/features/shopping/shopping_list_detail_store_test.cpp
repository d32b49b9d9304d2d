/*
 * Drives ShoppingListDetailState through ShoppingRepository and checks that writes by a second
 * account reach the list the first one has open. The fixture seeds a household of both accounts,
 * two lists of one shop and the first account's product groups, then openAsAlice builds and starts
 * a state on either list. Awaiting a write does not mean the state has seen it, so the tests poll
 * with waitUntil before reading items or labels that depend on one.
 */
#include "app/features/shopping/screens/shopping_list_detail_state.h"

#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

// The list screen's state on a real embedded store, written to by two
// accounts at once.
namespace shopping_detail_store_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

class ShoppingDetailStoreTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Alice signs up last, so she is the signed-in account the screen's
        // household read sees.
        kBob = signUp(s("bob@example.com")).uid;
        kAlice = signUp(s("alice@example.com")).uid;
        // The first test compares householdMembers() with this same order, Alice then Bob.
        docstore::Array members;
        members.emplace_back(kAlice);
        members.emplace_back(kBob);
        put(s("households/h"), {{s("createdBy"), kAlice}, {s("members"), Value(members)}});
        // Both lists name the same shop, so an order saved from "hl" can be looked up again when
        // "next" opens. The counts start at zero, so later totals come from the tests' own writes
        // alone.
        for (const char* id : {"hl", "next"})
            put(s("shoppingLists/") + QString::fromLatin1(id),
                {{s("name"), s("Weekly shop")}, {s("shopName"), s("Tesco")}, {s("createdBy"), kAlice},
                    {s("status"), s("active")}, {s("householdId"), s("h")}, {s("itemCount"), qint64(0)},
                    {s("tickedCount"), qint64(0)}});
        putGroup(s("dairy"), s("Dairy"), 1, {s("milk")});
        putGroup(s("bakery"), s("Bakery"), 2, {s("bread")});
        putGroup(s("frozen"), s("Frozen"), 3, {s("peas")});
    }

    // Needs kAlice to be set already, as the group documents are stored under her user id.
    void putGroup(const QString& id, const QString& name, int sortOrder, const QStringList& items)
    {
        docstore::Array names;
        for (const QString& n : items)
            names.emplace_back(n);
        put(s("users/") + kAlice + s("/productGroups/") + id,
            {{s("name"), name}, {s("sortOrder"), qint64(sortOrder)}, {s("items"), Value(names)}, {s("isSystem"), false}});
    }

    // The uid is captured by copy, so the repository keeps answering with that account whoever is
    // signed in, and does not depend on the argument staying alive.
    static ShoppingRepository repoOf(const QString& uid) { return ShoppingRepository([uid] { return uid; }); }

    // The prompt callback captures the fixture, so the returned state must not outlive it. Prompts
    // are set before start() so that a banner raised while starting is recorded too.
    std::unique_ptr<ShoppingListDetailState> openAsAlice(const QString& listId)
    {
        ShoppingListArgs args;
        args.listId = listId;
        args.listName = s("Weekly shop");
        args.shopName = s("Tesco");
        args.householdId = s("h");
        auto state = std::make_unique<ShoppingListDetailState>(args,
            makeShoppingListDetailBackend(repoOf(kAlice), ProductGroupRepository([uid = kAlice] { return uid; })));
        ShoppingListDetailPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        state->setPrompts(std::move(prompts));
        state->start();
        return state;
    }

    // Labels come in bucket order, so one comparison checks both which groups are shown and how
    // they are sorted.
    static QStringList labels(const ShoppingListDetailState& state)
    {
        QStringList out;
        for (const ShoppingGroupBucket& bucket : state.groupData())
            out << bucket.label();
        return out;
    }

    QString kAlice;
    QString kBob;
    QStringList banners;
};

TEST_F(ShoppingDetailStoreTest, AnotherMembersTickReachesTheOpenList)
{
    const ShoppingRepository bob = repoOf(kBob);
    ShoppingItemFields milk;
    milk.name = s("milk");
    const QString milkId = await(bob.addListItem(s("hl"), milk));
    auto state = openAsAlice(s("hl"));
    // Waits for the groups as well as the item, because the label check needs both: an item that
    // matches no group is shown under Other.
    ASSERT_TRUE(waitUntil([&] { return state->openItems().size() == 1 && !state->productGroups().empty(); }));
    EXPECT_EQ(state->householdMembers(), (QStringList {kAlice, kBob}));
    // Bakery and Frozen hold none of the list's items, so they give no bucket.
    EXPECT_EQ(labels(*state), QStringList {s("Dairy")});

    await(bob.tickListItem(milkId, s("hl"), true));
    ASSERT_TRUE(waitUntil([&] { return state->basketItems().size() == 1; }));
    EXPECT_TRUE(state->allTicked());
    EXPECT_EQ(state->progressText(), s("1 / 1"));
    EXPECT_EQ(read(s("shoppingLists/hl")).at(s("tickedCount")).toInteger(), 1);

    // Alice taps the ticked row: it comes back open and the count drops.
    await(state->tick(state->basketItems().front()));
    ASSERT_TRUE(waitUntil([&] { return state->openItems().size() == 1; }));
    EXPECT_EQ(read(s("shoppingLists/hl")).at(s("tickedCount")).toInteger(), 0);
    // Ticking milk again empties the open items, so the wait after the quick add can only be met
    // by soap.
    await(bob.tickListItem(milkId, s("hl"), true));
    ASSERT_TRUE(waitUntil([&] { return state->basketItems().size() == 1; }));

    // Alice's own quick add arrives the same way, under Other.
    await(state->quickAdd(s("  soap  ")));
    ASSERT_TRUE(waitUntil([&] { return state->openItems().size() == 1; }));
    EXPECT_EQ(state->openItems().front().name, s("soap"));
    EXPECT_FALSE(state->openItems().front().itemCount.has_value());
    // Dairy is gone because its only item is ticked; the buckets hold open items.
    EXPECT_EQ(labels(*state), QStringList {s("Other")});
    // The stored itemCount includes ticked items: milk and soap make 2.
    EXPECT_EQ(read(s("shoppingLists/hl")).at(s("itemCount")).toInteger(), 2);
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(ShoppingDetailStoreTest, TheShopsNextListKeepsTheOrderAndPlacesTheOtherGroupsAfterIt)
{
    const ShoppingRepository alice = repoOf(kAlice);
    for (const char* name : {"milk", "bread"}) {
        ShoppingItemFields fields;
        fields.name = s(name);
        static_cast<void>(await(alice.addListItem(s("hl"), fields)));
    }
    auto state = openAsAlice(s("hl"));
    ASSERT_TRUE(waitUntil([&] { return state->openItems().size() == 2 && !state->productGroups().empty(); }));
    EXPECT_EQ(labels(*state), (QStringList {s("Dairy"), s("Bakery")}));
    state->toggleReorder();
    // Of two groups, index 0 is Dairy and 2 is the place past the end, so Dairy lands after
    // Bakery.
    state->dropGroup(0, 2);
    EXPECT_EQ(labels(*state), (QStringList {s("Bakery"), s("Dairy")}));
    // The new order shows on screen at once but is saved separately, hence the poll. The layout
    // holds group ids, not labels.
    ASSERT_TRUE(waitUntil([&] { return await(alice.getShopLayout(s("Tesco"))) == QStringList {s("bakery"), s("dairy")}; }));

    // The adding order differs from both other orders: by insertion the labels would be Frozen,
    // Dairy, Bakery and by sortOrder Dairy, Bakery, Frozen. Only the saved layout gives the result
    // expected below.
    for (const char* name : {"peas", "milk", "bread"}) {
        ShoppingItemFields fields;
        fields.name = s(name);
        static_cast<void>(await(alice.addListItem(s("next"), fields)));
    }
    auto next = openAsAlice(s("next"));
    ASSERT_TRUE(waitUntil([&] { return next->openItems().size() == 3 && !next->groupOrder().isEmpty(); }));
    // Frozen was not on the first list, so it follows by sortOrder.
    EXPECT_EQ(labels(*next), (QStringList {s("Bakery"), s("Dairy"), s("Frozen")}));
}

} // namespace shopping_detail_store_test
