/*
 * Opens a real template screen over seeded data and plays the user's part in its two bulk edits,
 * quantity and category. A test selects rows through the screen's state, installs a responder that
 * fills in the dialog, then awaits the edit. It checks the stored documents, and also that the
 * screen has left selection mode. The responder has to be in place before the edit starts, since
 * the dialog is answered while the edit runs.
 */
#include "app/features/shopping/dialogs/shopping_list_actions.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/screens/shopping_template_detail_screen.h"

#include "app/shared/widgets/app_dialog.h"
#include "tests/support/app_fixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

// The template screen's bulk edits, from its selection to the stored items
// and groups, on a real embedded store.
namespace shopping_template_bulk_edits_test {

using namespace orvello;
using docstore::Map;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

class ShoppingTemplateBulkEditsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The id exists only after sign-up, so it must come before the seeding: the template's
        // createdBy and the product group's path both use it.
        kAlice = signUp(s("alice@example.com")).uid;
        put(s("shoppingTemplates/T1"),
            {{s("name"), s("Weekly")}, {s("shopName"), s("Tesco")}, {s("createdBy"), kAlice}, {s("period"), s("weekly")}});
        const char* names[] = {"milk", "bread", "soap"};
        for (qint64 i = 0; i < 3; ++i)
            put(s("shoppingTemplates/T1/items/") + QString::number(i),
                {{s("name"), QString::fromLatin1(names[i])}, {s("sortOrder"), i}, {s("itemCount"), qint64(1)}});
        // Written through the model's own toFirestore, so the seed has the shape the app stores.
        // Bakery already holds bread, which matters for the category edit.
        put(s("users/") + kAlice + s("/productGroups/bakery"), ProductGroup(s("bakery"), s("Bakery"), 1, {s("bread")}, false).toFirestore());
        ShoppingTemplateArgs args;
        args.templateId = s("T1");
        args.templateName = s("Weekly");
        args.shopName = s("Tesco");
        args.period = ShoppingPeriod::weekly;
        const QString uid = kAlice;
        screen = std::make_unique<ShoppingTemplateDetailScreen>(args,
            makeShoppingTemplateDetailBackend(ShoppingRepository([uid] { return uid; }), ProductGroupRepository([uid] { return uid; })));
        screen->resize(420, 800);
        screen->show();
        // Items and groups are both waited for; a test that started earlier could select rows that
        // are not there yet.
        ASSERT_TRUE(waitUntil([this] { return screen->state()->items().size() == 3 && !screen->state()->productGroups().empty(); }));
    }

    void TearDown() override
    {
        // The responder is cleared and the screen destroyed before the base tears down, so the
        // screen never outlives the fixture it works on.
        setAppDialogResponder({});
        screen.reset();
        AppFixture::TearDown();
    }

    // Needs at least one id: the first starts the selection and the rest are toggled on. The order
    // of picking is kept, so "2" then "0" must read back the same way.
    void select(const QStringList& ids)
    {
        ShoppingListDetailState* rows = screen->state()->grouping();
        rows->enterSelection(ids.first());
        for (qsizetype i = 1; i < ids.size(); ++i)
            rows->toggleSelection(ids[i]);
        ASSERT_EQ(screen->state()->selectedIds(), ids);
    }

    QString kAlice;
    std::unique_ptr<ShoppingTemplateDetailScreen> screen;
};

TEST_F(ShoppingTemplateBulkEditsTest, TheSelectionTakesOneQuantityAndOneCategory)
{
    // Item 1 is left out so that its untouched count of 1 can show the edit reached only the
    // selected rows.
    select({s("2"), s("0")});
    setAppDialogResponder([](AppDialog& dialog) {
        EXPECT_EQ(dialog.title(), s("Set quantity for 2 items"));
        dialog.findChild<QLineEdit*>(s("quantitySize"))->setText(s("500"));
        dialog.findChild<QLineEdit*>(s("quantityUnit"))->setText(s("g"));
        dialog.findChild<QPushButton*>(s("apply"))->click();
    });
    await(runTemplateBulkQuantity(screen.get()));
    EXPECT_FALSE(screen->state()->selectionMode());
    for (const char* id : {"0", "2"}) {
        const Map item = read(s("shoppingTemplates/T1/items/") + QString::fromLatin1(id));
        EXPECT_EQ(item.at(s("size")).toDouble(), 500.0);
        EXPECT_EQ(item.at(s("sizeUnit")).toString(), s("g"));
        EXPECT_EQ(item.at(s("itemCount")).isNull(), true) << "the count field was left empty";
    }
    EXPECT_EQ(read(s("shoppingTemplates/T1/items/1")).at(s("itemCount")).toInteger(), 1);

    select({s("0"), s("1")});
    setAppDialogResponder([](AppDialog& dialog) {
        auto* rows = dialog.findChild<QListWidget*>(s("categoryRows"));
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->count(), 1);
        // Emitting the signal stands in for a click on the only row, Bakery.
        emit rows->itemClicked(rows->item(0));
    });
    await(runTemplateBulkCategory(screen.get()));
    EXPECT_FALSE(screen->state()->selectionMode());
    // Both milk and bread were selected, but bread was in the group already, so only milk is added
    // and bread is not listed twice.
    EXPECT_EQ(strings(read(s("users/") + kAlice + s("/productGroups/bakery")).at(s("items"))),
        (QStringList {s("bread"), s("milk")}));
    // At once, the screen's own groups file milk under Bakery.
    EXPECT_EQ(screen->state()->productGroups().front().items, (QStringList {s("bread"), s("milk")}));
}

} // namespace shopping_template_bulk_edits_test
