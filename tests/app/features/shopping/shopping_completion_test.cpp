/*
 * Runs completeShoppingTrip on a list with one ticked and two unticked items, then checks the
 * stored documents, the banners and the recorded navigation. A test first registers an answer and
 * then awaits the trip. While the trip runs, the responder fills in the dialog, presses its
 * buttons and copies what the dialog showed into fixture fields, which the assertions read
 * afterwards. The prompts write to the same fixture, so closing the screen or opening an expense
 * is only counted or stored. The final test leaves that fixture and checks the button on the
 * detail screen with a fake backend.
 */
#include "app/features/shopping/dialogs/shopping_completion.h"

#include "app/shared/widgets/app_dialog.h"
#include "tests/app/features/shopping/shopping_list_detail_fixture.h"
#include "tests/support/app_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// "Complete shopping" on a real embedded store, its dialog answered as a
// person would answer it.
namespace shopping_completion_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;

// What the person does in the dialog.
struct Entries {
    QString cost;
    int group = 0; // the drop-down's row: 0 keeps it private
    bool move = false;
    // No value leaves the proposed name as it is; a string replaces it, even a blank one.
    std::optional<QString> newName;
};

class ShoppingCompletionTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Signing up comes first because the uid goes into the members and createdBy fields of the
        // documents below.
        kAlice = signUp(s("alice@example.com")).uid;
        docstore::Array members;
        members.emplace_back(kAlice);
        put(s("groups/flat"), {{s("name"), s("Flat 3")}, {s("type"), s("home")}, {s("members"), Value(members)}});
        // Alice is a member here too, so only the archived flag can keep this group out of the
        // drop-down.
        put(s("groups/old"),
            {{s("name"), s("Old trip")}, {s("type"), s("trip")}, {s("members"), Value(members)}, {s("archived"), true}});
        // The counters agree with the items put below: three items, of which only milk is ticked.
        put(s("shoppingLists/L1"),
            {{s("name"), s("Weekly shop")}, {s("shopName"), s("Tesco")}, {s("period"), s("weekly")},
                {s("createdBy"), kAlice}, {s("status"), s("active")}, {s("itemCount"), qint64(3)},
                {s("tickedCount"), qint64(1)}});
        putItem(s("milk"), 0, true, {});
        putItem(s("bread"), 1, false, {{s("itemCount"), qint64(2)}});
        // Eggs carries both a note and a photo, so the carried-over copy can be seen to keep the
        // one and drop the other.
        putItem(s("eggs"), 2, false, {{s("notes"), s("free range")}, {s("imageUrl"), s("local://photo")}});
        screen = std::make_unique<QWidget>();
    }

    void TearDown() override
    {
        // The responders capture this fixture, so they are removed before it goes away.
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // The name is also the document id, so putting the same name again writes to the same path.
    // The three fixed keys are set last and win over equal keys in extra.
    void putItem(const QString& name, qint64 sortOrder, bool ticked, Map extra)
    {
        extra[s("name")] = name;
        extra[s("sortOrder")] = sortOrder;
        extra[s("ticked")] = ticked;
        put(s("shoppingLists/L1/items/") + name, std::move(extra));
    }

    // The archived flag lives only in these arguments. The stored list stays active, whatever is
    // passed here.
    ShoppingCompletionContext context(bool archived = false)
    {
        ShoppingCompletionContext c;
        c.screen = screen.get();
        c.args.listId = s("L1");
        c.args.listName = s("Weekly shop");
        c.args.shopName = s("Tesco");
        c.args.period = ShoppingPeriod::weekly;
        c.args.archived = archived;
        return c;
    }

    ShoppingCompletionPrompts prompts()
    {
        ShoppingCompletionPrompts p;
        p.showBanner = [this](BannerRequest request) { banners.push_back(std::move(request)); };
        p.closeScreen = [this] { ++closed; };
        p.openExpense = [this](QVariantMap params) { expenses << params; };
        return p;
    }

    // Fills the dialog and presses "Complete & archive" (twice when the
    // first cost is refused and a second is given).
    void answer(Entries entries, std::optional<QString> retryCost = std::nullopt)
    {
        // The entries are captured by value because the responder runs later, inside
        // completeShoppingTrip, when answer() has already returned.
        setAppDialogResponder([this, entries, retryCost](AppDialog& dialog) {
            ++dialogs;
            auto* cost = dialog.findChild<QLineEdit*>(s("costField"));
            ASSERT_NE(cost, nullptr);
            symbol = dialog.findChild<QLabel*>(s("currencySymbol"))->text();
            auto* groupBox = dialog.findChild<QComboBox*>(s("groupField"));
            groupRows.clear();
            if (groupBox) {
                for (int i = 0; i < groupBox->count(); ++i)
                    groupRows << groupBox->itemText(i);
                groupBox->setCurrentIndex(entries.group);
                // The note is read after the group is picked, since its text names that group.
                // isVisibleTo asks whether it would show along with the dialog, so the dialog
                // itself need not be on screen.
                note = dialog.findChild<QLabel*>(s("groupNote"))->isVisibleTo(&dialog)
                    ? dialog.findChild<QLabel*>(s("groupNote"))->text()
                    : QString();
            }
            auto* move = dialog.findChild<QCheckBox*>(s("moveRemainder"));
            moveLabel = move ? move->text() : QString();
            if (move && entries.move)
                move->setChecked(true);
            // The proposed name is recorded before it is overwritten, so the test can check the
            // default and still type another.
            auto* name = dialog.findChild<QLineEdit*>(s("newListName"));
            proposedName = name ? name->text() : QString();
            if (name && entries.newName)
                name->setText(*entries.newName);
            cost->setText(entries.cost);
            auto* confirm = dialog.findChild<QPushButton*>(s("confirmButton"));
            // The counter is shared with the connected lambda, so it stays alive if the dialog
            // finishes after this responder has returned.
            const auto finishes = std::make_shared<int>(0);
            QObject::connect(&dialog, &QDialog::finished, [finishes] { ++*finishes; });
            confirm->click();
            if (retryCost) {
                // click() runs its slots before it returns, so a dialog that accepted the first
                // cost could already have been counted here. Zero means that cost was refused and
                // the same field can be filled again.
                stayedOpen = *finishes == 0;
                cost->setText(*retryCost);
                confirm->click();
            }
        });
    }

    // Finds lists by exact name, because the trip does not hand the id of the new list back to the
    // test.
    std::vector<docstore::DocumentSnapshot> listsNamed(const QString& name)
    {
        const docstore::QuerySnapshot all
            = await(store().collection(s("shoppingLists")).where(s("name"), docstore::Op::Equal, name).get());
        return all.docs();
    }

    QStringList bannerTexts() const
    {
        QStringList out;
        for (const BannerRequest& b : banners)
            out << b.text;
        return out;
    }

    QString kAlice;
    std::unique_ptr<QWidget> screen;
    std::vector<BannerRequest> banners;
    QList<QVariantMap> expenses;
    int closed = 0;
    int dialogs = 0;
    QString symbol;
    QStringList groupRows;
    QString note;
    QString moveLabel;
    QString proposedName;
    bool stayedOpen = false;
};

TEST_F(ShoppingCompletionTest, ACostAndAGroupArchiveTheListCarryTheRestOverAndOfferTheExpense)
{
    // Row 1 is Flat 3, the first real group after the private row.
    answer({s("42.50"), 1, true, std::nullopt});
    await(completeShoppingTrip(context(), prompts()));

    EXPECT_EQ(symbol, s("£"));
    EXPECT_EQ(groupRows, (QStringList {s("None — keep private"), s("Flat 3")})) << "the archived group is not offered";
    EXPECT_EQ(note, s("The cost will be added as an expense to Flat 3 for splitting."));
    EXPECT_EQ(moveLabel, s("Move 2 unticked items to a new list"));
    EXPECT_EQ(proposedName, s("Weekly shop – remaining"));

    const Map list = read(s("shoppingLists/L1"));
    EXPECT_EQ(list.at(s("status")).toString(), s("archived"));
    EXPECT_EQ(list.at(s("totalCost")).toDouble(), 42.5);
    // Only the presence of the time is checked, as its value depends on when the test runs.
    EXPECT_TRUE(list.count(s("archivedAt")));

    // The remainder: a new active list of the same shop and period, its
    // unticked items copied in order, without photos.
    const auto remainder = listsNamed(s("Weekly shop – remaining"));
    ASSERT_EQ(remainder.size(), 1u);
    const Map made = remainder[0].data();
    EXPECT_EQ(made.at(s("status")).toString(), s("active"));
    EXPECT_EQ(made.at(s("shopName")).toString(), s("Tesco"));
    EXPECT_EQ(made.at(s("period")).toString(), s("weekly"));
    EXPECT_EQ(made.at(s("createdBy")).toString(), kAlice);
    // This counts entries, not quantities: bread alone stands for 2, yet bread and eggs together
    // make 2 here.
    EXPECT_EQ(made.at(s("itemCount")).toInteger(), 2);
    const auto items = await(ShoppingRepository().getListItems(remainder[0].id()));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, s("bread"));
    EXPECT_EQ(items[0].itemCount, 2);
    // The order is numbered afresh from 0: bread had 1 in the old list, behind the ticked milk
    // that stays there.
    EXPECT_EQ(items[0].sortOrder, 0);
    EXPECT_EQ(items[1].name, s("eggs"));
    EXPECT_EQ(items[1].notes, s("free range"));
    EXPECT_FALSE(items[1].imageUrl.has_value());
    EXPECT_FALSE(items[1].ticked);

    EXPECT_EQ(closed, 1);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, s("Shopping complete! Add £42.50 to Flat 3?"));
    EXPECT_TRUE(banners[0].persist);
    EXPECT_EQ(banners[0].duration, std::chrono::milliseconds(6000));
    ASSERT_TRUE(banners[0].action);
    EXPECT_EQ(banners[0].action->label, s("Add expense"));
    // The expense is opened by the banner's action, so the test presses it by hand and then looks
    // at the recorded parameters.
    banners[0].action->onPressed();
    ASSERT_EQ(expenses.size(), 1);
    EXPECT_EQ(expenses[0].value(s("groupId")).toString(), s("flat"));
    // The title joins the shop name and the list name with a space.
    EXPECT_EQ(expenses[0].value(s("initialTitle")).toString(), s("Tesco Weekly shop"));
    EXPECT_EQ(expenses[0].value(s("initialAmount")).toDouble(), 42.5);
    EXPECT_EQ(expenses[0].value(s("baseCurrency")).toString(), s("GBP"));
}

// The expense offer needs both a group and a cost. Each case lacks at least one, so the banner is
// the plain one, while a cost given without a group is still stored.
TEST_F(ShoppingCompletionTest, WithoutAGroupOrACostTheListIsOnlyArchived)
{
    struct Case {
        const char* what;
        Entries entries;
        std::optional<double> totalCost;
    };
    const Case cases[] = {
        {"a group, no cost", {s(""), 1, false, std::nullopt}, std::nullopt},
        {"a cost, no group", {s("12.5"), 0, false, std::nullopt}, 12.5},
        {"neither", {s(" "), 0, false, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The previous case archived this list, so it is written again as active before each run.
        put(s("shoppingLists/L1"),
            {{s("name"), s("Weekly shop")}, {s("shopName"), s("Tesco")}, {s("createdBy"), kAlice}, {s("status"), s("active")}});
        banners.clear();
        answer(c.entries);
        await(completeShoppingTrip(context(), prompts()));
        EXPECT_EQ(bannerTexts(), QStringList {s("Shopping list archived")}) << c.what;
        EXPECT_TRUE(expenses.isEmpty()) << c.what;
        const Map list = read(s("shoppingLists/L1"));
        EXPECT_EQ(list.at(s("status")).toString(), s("archived")) << c.what;
        if (c.totalCost) {
            EXPECT_EQ(list.at(s("totalCost")).toDouble(), *c.totalCost) << c.what;
        } else {
            // A blank cost, whether empty or a single space, is stored as null and not as 0.
            EXPECT_TRUE(list.at(s("totalCost")).isNull()) << c.what;
        }
    }
    EXPECT_TRUE(listsNamed(s("Weekly shop – remaining")).empty()) << "the box was left unticked";
}

TEST_F(ShoppingCompletionTest, ACostInTheOtherFormatKeepsTheDialogOpenAndAnEmptiedNameFallsBack)
{
    // In the default number format "12,50" is refused and the retry "12.50" is read as 12.5. The
    // two spaces typed as the name count as no name, so the proposed one is used.
    answer({s("12,50"), 0, true, s("  ")}, s("12.50"));
    await(completeShoppingTrip(context(), prompts()));
    // Both presses happened in one dialog; the refusal did not open another.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(read(s("shoppingLists/L1")).at(s("totalCost")).toDouble(), 12.5);
    EXPECT_EQ(listsNamed(s("Weekly shop – remaining")).size(), 1u);
}

TEST_F(ShoppingCompletionTest, TheCostIsReadAndShownInTheEuropeanFormat)
{
    // The preferences are stored before the trip starts. With them the point groups thousands and
    // the comma marks decimals, so "1.234,50" becomes 1234.5 and the banner writes it back the
    // same way.
    put(s("users/") + kAlice, {{s("defaultCurrency"), s("EUR")}, {s("numberFormat"), s("european")}});
    answer({s("1.234,50"), 1, false, std::nullopt});
    await(completeShoppingTrip(context(), prompts()));
    EXPECT_EQ(read(s("shoppingLists/L1")).at(s("totalCost")).toDouble(), 1234.5);
    EXPECT_EQ(bannerTexts(), QStringList {s("Shopping complete! Add €1.234,50 to Flat 3?")});
}

TEST_F(ShoppingCompletionTest, NothingHappensOnAnArchivedListOrWhenCancelled)
{
    answer({s("5"), 0, false, std::nullopt});
    await(completeShoppingTrip(context(true), prompts()));
    EXPECT_EQ(dialogs, 0) << "an archived list offers no completion";

    // Replaces the answer registered above, which never ran, so the count still starts from 0.
    setAppDialogResponder([this](AppDialog& dialog) {
        ++dialogs;
        dialog.findChild<QPushButton*>(s("cancelButton"))->click();
    });
    await(completeShoppingTrip(context(), prompts()));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(read(s("shoppingLists/L1")).at(s("status")).toString(), s("active"));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(banners.empty());
}

TEST_F(ShoppingCompletionTest, AFailedArchiveIsReportedAndTheScreenStays)
{
    ShoppingCompletionContext gone = context();
    // No document has this id, so archiving fails after the dialog was confirmed. The failure must
    // arrive as an error banner, with the screen left open.
    gone.args.listId = s("missing");
    answer({s("5"), 0, false, std::nullopt});
    await(completeShoppingTrip(gone, prompts()));
    EXPECT_EQ(bannerTexts(), QStringList {s("Error completing list: Not authorised to modify this list")});
    EXPECT_TRUE(banners[0].error);
    EXPECT_EQ(closed, 0);
}

TEST_F(ShoppingCompletionTest, EverythingTickedOffersNoCarryOver)
{
    // Only the items change here; the list document still says one of three is ticked. That no box
    // appears shows the offer depends on the items and not on those counters.
    put(s("shoppingLists/L1/items/bread"), {{s("name"), s("bread")}, {s("sortOrder"), qint64(1)}, {s("ticked"), true}});
    put(s("shoppingLists/L1/items/eggs"), {{s("name"), s("eggs")}, {s("sortOrder"), qint64(2)}, {s("ticked"), true}});
    // Starts as true so that the test fails if the responder never runs.
    bool sawBox = true;
    setAppDialogResponder([&](AppDialog& dialog) {
        sawBox = dialog.findChild<QCheckBox*>(s("moveRemainder")) != nullptr;
        dialog.findChild<QPushButton*>(s("confirmButton"))->click();
    });
    await(completeShoppingTrip(context(), prompts()));
    EXPECT_FALSE(sawBox);
    EXPECT_EQ(bannerTexts(), QStringList {s("Shopping list archived")});
}

TEST(ShoppingCompletionScreen, OnlyAnActiveListOffersCompleteShopping)
{
    for (const bool archived : {false, true}) {
        ShoppingListArgs args = shopping_detail_test::listArgs();
        args.archived = archived;
        ShoppingListDetailScreen screen(
            args, std::make_unique<shopping_detail_test::FakeBackend>(std::make_shared<shopping_detail_test::World>()));
        // Has to come before show(), which would otherwise start the screen's own loading.
        screen.setStartsOnShow(false);
        screen.resize(420, 800);
        screen.show();
        shopping_detail_test::settle();
        ASSERT_NE(screen.completeButton(), nullptr);
        EXPECT_EQ(screen.completeButton()->isVisibleTo(&screen), !archived) << (archived ? "archived" : "active");
        // Adding items stays possible on an archived list; only completing it goes away.
        EXPECT_TRUE(screen.addButton()->isVisibleTo(&screen));
    }
}

} // namespace shopping_completion_test
