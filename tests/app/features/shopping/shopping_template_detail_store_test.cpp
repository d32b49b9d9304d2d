/*
 * Signs a user up, seeds a household and two product groups as documents, and runs the template
 * screen's state through the real repositories, with no widgets built. The single test makes a
 * template, starts the state, waits for its data, moves a group and creates a list. Outcomes are
 * read back from the store as well as from the state, and since the work is asynchronous the test
 * awaits or polls before it checks.
 */
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/screens/shopping_template_detail_state.h"

#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

// The template screen's state on a real embedded store: a household
// template read, reordered and turned into a list.
namespace shopping_template_detail_store_test {

using namespace orvello;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

class ShoppingTemplateStoreTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The uid exists only after signing up, so the documents whose paths or fields use it are
        // put afterwards.
        kAlice = signUp(s("alice@example.com")).uid;
        docstore::Array members;
        members.emplace_back(kAlice);
        put(s("households/h"), {{s("createdBy"), kAlice}, {s("members"), Value(members)}});
        putGroup(s("dairy"), s("Dairy"), 1, {s("milk")});
        putGroup(s("bakery"), s("Bakery"), 2, {s("bread")});
    }
    void putGroup(const QString& id, const QString& name, int sortOrder, const QStringList& items)
    {
        docstore::Array names;
        for (const QString& n : items)
            names.emplace_back(n);
        put(s("users/") + kAlice + s("/productGroups/") + id,
            {{s("name"), name}, {s("sortOrder"), qint64(sortOrder)}, {s("items"), Value(names)}, {s("isSystem"), false}});
    }
    // The lambda holds its own copy of the uid, so repo() has to be called after SetUp has filled
    // kAlice.
    ShoppingRepository repo() const { return ShoppingRepository([uid = kAlice] { return uid; }); }

    QString kAlice;
};

TEST_F(ShoppingTemplateStoreTest, AHouseholdTemplateIsReorderedForItsShopAndMakesAPersonalList)
{
    const ShoppingRepository alice = repo();
    const QString templateId = await(alice.createTemplate(s("Weekly"), s("Tesco"), ShoppingPeriod::weekly, s("h")));
    for (const char* name : {"milk", "bread"}) {
        ShoppingItemFields fields;
        fields.name = s(name);
        fields.itemCount = 2;
        static_cast<void>(await(alice.addTemplateItem(templateId, fields)));
    }
    ShoppingTemplateDetailState state({templateId, s("Weekly"), s("Tesco"), ShoppingPeriod::weekly},
        makeShoppingTemplateDetailBackend(alice, ProductGroupRepository([uid = kAlice] { return uid; })));
    QStringList banners;
    ShoppingTemplateDetailPrompts prompts;
    prompts.showBanner = [&banners](BannerRequest request) { banners << request.text; };
    state.setPrompts(std::move(prompts));
    state.start();
    // Items and product groups load separately; with only one of them there, the group checks
    // below would run on half the data.
    ASSERT_TRUE(waitUntil([&] { return state.items().size() == 2 && !state.productGroups().empty(); }));
    ASSERT_EQ(state.grouping()->groupData().size(), 2u);
    EXPECT_EQ(state.grouping()->groupData().front().label(), s("Dairy"));

    // The order belongs to the shop: the lists of Tesco read it too.
    state.grouping()->toggleReorder();
    // The target is a slot counted before the move: with Dairy at 0 and Bakery at 1, slot 2 is the
    // end, so the order becomes bakery, dairy.
    state.grouping()->dropGroup(0, 2);
    ASSERT_TRUE(waitUntil([&] { return await(alice.getShopLayout(s("Tesco"))) == QStringList{s("bakery"), s("dairy")}; }));

    const std::optional<ShoppingCreatedList> created = await(state.createList(state.createListStart()));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->name, s("Tesco Weekly"));
    const docstore::Map list = read(s("shoppingLists/") + created->id);
    // A missing field and a field that is not a string both pass as no household; contains comes
    // first so that at is not asked for an absent key.
    EXPECT_FALSE(list.contains(s("householdId")) && list.at(s("householdId")).isString())
        << "a list from a household template is the user's own";
    EXPECT_EQ(list.at(s("createdBy")).toString(), kAlice);
    const std::vector<ShoppingListItem> items = await(alice.getListItems(created->id));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, s("milk"));
    EXPECT_EQ(items[0].itemCount, 2);
    EXPECT_FALSE(items[0].ticked);
    EXPECT_TRUE(banners.isEmpty());
}

} // namespace shopping_template_detail_store_test
