/*
 * Runs the three bulk edits (filing items under a group, setting their quantity, syncing groups to
 * the household) and checks what ends up in the store for both members. SetUp builds a household
 * of Alice and Bob, a list and a template with the same three items, and two groups of Alice's.
 * context() and prompts() replace the screen: they supply the user's answers from the fixture's
 * fields and record banners, group updates and ended selections. A test therefore sets `pick`,
 * `confirm` or a dialog responder before it awaits an edit. Handing groups on to Bob goes on after
 * the awaited call, so tests wait for a second group update before they look at his side.
 */
#include "app/features/shopping/dialogs/shopping_bulk_edits.h"

#include "app/shared/widgets/app_dialog.h"
#include "platform/functions/local/product_group_functions.h"
#include "tests/support/app_fixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// The bulk edits and the household sync on a real embedded store, with the
// household functions running as the server runs them.
namespace shopping_bulk_edits_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

docstore::Array array(const QStringList& texts)
{
    docstore::Array out;
    for (const QString& t : texts)
        out.emplace_back(t);
    return out;
}

class ShoppingBulkEditsTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as signing up and writing documents below rely on what it
        // sets up.
        AppFixture::SetUp();
        // The store is passed as a function, so it is looked up when asked for and not fixed at
        // registration.
        platform::registerProductGroupFunctions(*functions_, [this] { return store_; });
        // Alice signs up last, and the tests expect the edits to act on her groups.
        kBob = signUp(s("bob@example.com")).uid;
        kAlice = signUp(s("alice@example.com")).uid;
        put(s("households/h"), {{s("createdBy"), kAlice}, {s("members"), Value(array({kAlice, kBob}))}});
        // Both joined it: their own profiles link to it.
        for (const QString& uid : {kAlice, kBob})
            await(store().doc(s("users/") + uid).set({{s("householdId"), s("h")}}, docstore::SetOptions::merge()));
        // The first letter of the id decides the collection: "L1" goes under shoppingLists, "T1"
        // under shoppingTemplates.
        for (const char* id : {"L1", "T1"}) {
            const QString holder = QString::fromLatin1(id).startsWith(u'L') ? s("shoppingLists/") : s("shoppingTemplates/");
            put(holder + QString::fromLatin1(id), {{s("name"), s("Weekly shop")}, {s("shopName"), s("Tesco")},
                                                      {s("createdBy"), kAlice}, {s("status"), s("active")},
                                                      {s("householdId"), s("h")}});
            // The three items start with different quantities: milk has all three keys, bread just
            // a count, cheese none. Clearing is thus tested on full and on partial data.
            putItem(holder + QString::fromLatin1(id), s("m"), s("milk"), 0,
                {{s("itemCount"), qint64(1)}, {s("size"), 1.0}, {s("sizeUnit"), s("l")}});
            putItem(holder + QString::fromLatin1(id), s("b"), s("bread"), 1, {{s("itemCount"), qint64(2)}});
            putItem(holder + QString::fromLatin1(id), s("c"), s("Cheese"), 2, {});
        }
        // The group holds "cheese" while the item is called "Cheese", so recognising it as already
        // filed means ignoring case.
        groups = {ProductGroup(s("dairy"), s("Dairy"), 1, {s("cheese")}, false),
            ProductGroup(s("bakery"), s("Bakery"), 2, {s("bread")}, false)};
        // Stored as well as kept in `groups`, so the screen's copy and Alice's documents agree at
        // the start.
        for (const ProductGroup& g : groups)
            put(s("users/") + kAlice + s("/productGroups/") + g.id, g.toFirestore());
        screen = std::make_unique<QWidget>();
    }

    void TearDown() override
    {
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // `extra` is taken by value because name and order are added to it before it is stored.
    void putItem(const QString& holder, const QString& id, const QString& name, qint64 sortOrder, Map extra)
    {
        extra[s("name")] = name;
        extra[s("sortOrder")] = sortOrder;
        // Items of a list can be ticked off; template items are stored without that key.
        if (holder.startsWith(s("shoppingLists")))
            extra[s("ticked")] = false;
        put(holder + s("/items/") + id, std::move(extra));
    }

    ShoppingBulkEditContext context(QStringList selected, bool isTemplate = false)
    {
        ShoppingBulkEditContext c;
        c.items.screen = screen.get();
        c.items.containerId = isTemplate ? s("T1") : s("L1");
        c.items.householdId = s("h");
        c.items.householdMembers = {kAlice, kBob};
        c.items.groups = groups;
        // Records each complete set of groups handed back to the screen, so a test can tell the
        // immediate update from the one after the background work.
        c.items.replaceGroups = [this](std::vector<ProductGroup> g) { replaced.push_back(std::move(g)); };
        c.isTemplate = isTemplate;
        c.selectedIds = std::move(selected);
        c.endSelection = [this] { ++ended; };
        return c;
    }

    ShoppingBulkEditPrompts prompts()
    {
        ShoppingBulkEditPrompts p;
        p.showBanner = [this](BannerRequest request) {
            banners << request.text;
            busy << request.busy;
        };
        // Hiding adds to `banners` but not to `busy`, so the two lists run apart from there. After
        // "Saving…", "(hidden)" and a result, the result is banners[2] but busy[1].
        p.hideBanner = [this] { banners << s("(hidden)"); };
        // Answers with `pick` as it stands when asked; an empty value plays a dismissed picker.
        // The number of groups offered is noted on the way.
        p.pickCategory = [this](QWidget*, std::vector<ProductGroup> offered) -> QCoro::Task<std::optional<ProductGroup>> {
            offeredGroups = offered.size();
            std::optional<ProductGroup> answer = pick;
            co_return answer;
        };
        p.confirmSync = [this](QWidget*) -> QCoro::Task<bool> {
            const bool answer = confirm;
            co_return answer;
        };
        return p;
    }

    // Reads the store, not the screen's copy, and searches by name because the id of a group
    // created for Bob is not set by the test. The marker "(no group)" tells a missing group from
    // one without items.
    QStringList itemsOf(const QString& uid, const QString& groupName)
    {
        const docstore::QuerySnapshot all = await(store().collection(s("users/") + uid + s("/productGroups")).get());
        for (const auto& doc : all.docs())
            if (doc.data().at(s("name")).toString() == groupName)
                return strings(doc.data().at(s("items")));
        return {s("(no group)")};
    }

    QString kAlice;
    QString kBob;
    // The groups as the screen knows them; context() passes on a copy.
    std::vector<ProductGroup> groups;
    std::unique_ptr<QWidget> screen;
    std::optional<ProductGroup> pick;
    bool confirm = true;
    size_t offeredGroups = 0;
    QStringList banners;
    QList<bool> busy;
    std::vector<std::vector<ProductGroup>> replaced;
    int ended = 0;
};

TEST_F(ShoppingBulkEditsTest, FilingSkipsItemsAlreadyInTheGroupAndHandsTheRestOnToTheHousehold)
{
    pick = groups[0];
    await(bulkAssignShoppingCategory(context({s("c"), s("m"), s("b")}), prompts()));

    EXPECT_EQ(offeredGroups, 2u);
    // Cheese was under Dairy already: two names moved, in the items' order.
    EXPECT_EQ(banners, (QStringList {s("Saving…"), s("(hidden)"), s("2 items assigned to Dairy")}));
    EXPECT_TRUE(busy.value(0));
    EXPECT_EQ(itemsOf(kAlice, s("Dairy")), (QStringList {s("cheese"), s("milk"), s("bread")}));
    // Bread was under Bakery, so filing it under Dairy also takes it out there: an item moves and
    // is not duplicated.
    EXPECT_TRUE(itemsOf(kAlice, s("Bakery")).isEmpty());
    EXPECT_EQ(ended, 1);
    // At once, without a read: the screen's groups as the move left them.
    ASSERT_GE(replaced.size(), 1u);
    EXPECT_EQ(replaced[0][0].items, (QStringList {s("cheese"), s("milk"), s("bread")}));
    EXPECT_TRUE(replaced[0][1].items.isEmpty());

    // Then, in the background, each move reaches Bob and the groups are read again.
    ASSERT_TRUE(waitUntil([&] { return replaced.size() == 2; }));
    EXPECT_EQ(replaced[1][0].items, (QStringList {s("cheese"), s("milk"), s("bread")}));
    // Bob had no Dairy group, so one was made for him. It lacks cheese because only the two moved
    // names are handed on.
    EXPECT_EQ(itemsOf(kBob, s("Dairy")), (QStringList {s("milk"), s("bread")}));
}

TEST_F(ShoppingBulkEditsTest, NothingToMoveEndsTheSelectionWithoutAWrite)
{
    // Cheese is already under Dairy, so after the skip nothing is left to move: no banner and no
    // group update, yet the selection ends.
    pick = groups[0];
    await(bulkAssignShoppingCategory(context({s("c")}), prompts()));
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(replaced.empty());

    // A dismissed picker keeps the selection.
    pick.reset();
    await(bulkAssignShoppingCategory(context({s("m")}), prompts()));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(ShoppingBulkEditsTest, AFailedMoveHidesSavingAndReportsTheErrorKeepingTheSelection)
{
    // This group is not among Alice's stored ones, which makes the move fail.
    pick = ProductGroup(s("gone"), s("Frozen"), 3, {}, false);
    await(bulkAssignShoppingCategory(context({s("m")}), prompts()));
    ASSERT_EQ(banners.size(), 3);
    EXPECT_EQ(banners[0], s("Saving…"));
    EXPECT_EQ(banners[1], s("(hidden)"));
    EXPECT_TRUE(banners[2].startsWith(s("Could not assign category: "))) << banners[2].toStdString();
    // With the selection kept, the user can pick another group for the same items.
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(replaced.empty());
    EXPECT_EQ(itemsOf(kAlice, s("Bakery")), QStringList {s("bread")});
}

TEST_F(ShoppingBulkEditsTest, TheTemplateFilesItsItemsWithoutHandingThemOn)
{
    pick = groups[1];
    await(bulkAssignShoppingCategory(context({s("m")}, true), prompts()));
    EXPECT_EQ(banners.last(), s("1 item assigned to Bakery"));
    // Waiting for the second update lets the background part finish; checking Bob any earlier
    // could pass simply because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return replaced.size() == 2; }));
    EXPECT_EQ(itemsOf(kAlice, s("Bakery")), (QStringList {s("bread"), s("milk")}));
    EXPECT_EQ(itemsOf(kBob, s("Bakery")), QStringList {s("(no group)")});
}

TEST_F(ShoppingBulkEditsTest, ApplyStoresTheQuantityOnEverySelectedItemOrClearsIt)
{
    struct Case {
        const char* what;
        bool isTemplate;
        const char* count;
        const char* size;
        const char* unit;
        // An empty optional means the key must be absent from the stored item.
        std::optional<qint64> storedCount;
        std::optional<double> storedSize;
        std::optional<QString> storedUnit;
    };
    // The rounds share one store, so their order matters. The first leaves 2, 500 and "g" on the
    // list's items, the unit-alone round must then remove count and size and keep just "kg", and
    // the clearing round removes that too. The template is filled in the second round and cleared
    // in the last.
    const Case cases[] = {
        {"list, 2 × 500g", false, "2", "500", "g", 2, 500.0, s("g")},
        {"template, 2 × 500g", true, "2", "500", "g", 2, 500.0, s("g")},
        {"list, a unit alone", false, "", "", "kg", std::nullopt, std::nullopt, s("kg")},
        {"list, cleared", false, "", "", "", std::nullopt, std::nullopt, std::nullopt},
        {"template, cleared", true, "", "", "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        QString title;
        // The edit finishes once its dialog is answered, so the responder is installed before the
        // await. It fills the three fields by their object names and applies them.
        setAppDialogResponder([&](AppDialog& dialog) {
            title = dialog.title();
            const auto type = [&dialog](const QString& name, const char* text) {
                auto* field = dialog.findChild<QLineEdit*>(name);
                ASSERT_NE(field, nullptr) << name.toStdString();
                field->setText(QString::fromUtf8(text));
            };
            type(s("quantityCount"), c.count);
            type(s("quantitySize"), c.size);
            type(s("quantityUnit"), c.unit);
            dialog.findChild<QPushButton*>(s("apply"))->click();
        });
        ended = 0;
        await(bulkEditShoppingQuantity(context({s("b"), s("m")}, c.isTemplate), prompts()));
        EXPECT_EQ(title, s("Set quantity for 2 items")) << c.what;
        EXPECT_EQ(ended, 1) << c.what;
        for (const char* id : {"m", "b"}) {
            const Map item = read((c.isTemplate ? s("shoppingTemplates/T1/items/") : s("shoppingLists/L1/items/")) + QString::fromLatin1(id));
            // Gives a null value for a missing key, because at() would throw on it; the
            // comparisons below turn that null into an empty optional.
            const auto stored = [&item](const char* key) { return item.count(QString::fromLatin1(key)) ? item.at(QString::fromLatin1(key)) : Value(); };
            if (!c.storedCount && !c.storedSize && !c.storedUnit) {
                // Cleared: the three keys are gone, not null.
                EXPECT_FALSE(item.count(s("itemCount")) || item.count(s("size")) || item.count(s("sizeUnit"))) << c.what;
                continue;
            }
            EXPECT_EQ(stored("itemCount").isNull() ? std::nullopt : std::optional<qint64>(stored("itemCount").toInteger()), c.storedCount) << c.what;
            EXPECT_EQ(stored("size").isNull() ? std::nullopt : std::optional<double>(stored("size").toDouble()), c.storedSize) << c.what;
            EXPECT_EQ(stored("sizeUnit").isNull() ? std::nullopt : std::optional<QString>(stored("sizeUnit").toString()), c.storedUnit) << c.what;
        }
        // Cheese was not selected, and its document must still be there under its name.
        EXPECT_EQ(read(s("shoppingLists/L1/items/c")).at(s("name")).toString(), s("Cheese"));
    }

    // Cancel keeps the selection and writes nothing.
    setAppDialogResponder([](AppDialog& dialog) { dialog.findChild<QPushButton*>(s("cancel"))->click(); });
    ended = 0;
    await(bulkEditShoppingQuantity(context({s("c")}), prompts()));
    EXPECT_EQ(ended, 0);
}

TEST_F(ShoppingBulkEditsTest, SyncingAllCategoriesAddsAlicesToBobsAndReportsAFailure)
{
    // Bob filed cheese under Breakfast himself, before the sync. Since it is the one item in
    // Alice's Dairy, there is nothing to add for that group and Bob does not get it.
    put(s("users/") + kBob + s("/productGroups/mine"), ProductGroup(s("mine"), s("Breakfast"), 0, {s("Cheese")}, false).toFirestore());
    await(syncAllShoppingCategories(context({}), prompts()));
    EXPECT_EQ(banners, (QStringList {s("Syncing categories…"), s("(hidden)"), s("Categories synced to household")}));
    EXPECT_EQ(itemsOf(kBob, s("Bakery")), QStringList {s("bread")});
    EXPECT_EQ(itemsOf(kBob, s("Breakfast")), QStringList {s("Cheese")}) << "Bob's own assignment is kept";
    EXPECT_EQ(itemsOf(kBob, s("Dairy")), QStringList {s("(no group)")}) << "cheese was filed by Bob already";

    banners.clear();
    ShoppingBulkEditContext outsider = context({});
    // A uid that the household document does not list as a member, so the household function
    // refuses the sync. Its message follows the "Sync failed: " prefix.
    outsider.items.householdMembers << s("stranger");
    await(syncAllShoppingCategories(outsider, prompts()));
    EXPECT_EQ(banners, (QStringList {s("Syncing categories…"), s("(hidden)"),
                           s("Sync failed: Only members of the household can share its product groups.")}));

    banners.clear();
    // Declining comes before any work, so not even "Syncing categories…" appears.
    confirm = false;
    await(syncAllShoppingCategories(context({}), prompts()));
    EXPECT_TRUE(banners.isEmpty());
}

} // namespace shopping_bulk_edits_test
