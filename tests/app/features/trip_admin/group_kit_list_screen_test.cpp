// The group kit list as a person sees it, on a local store: what an
// administrator and a member are offered, the cards' texts, the provided
// bar, the item and removal dialogs, a drag by the handle and a group that
// cannot be read.

#include "app/features/trip_admin/screens/group_kit_item_card.h"
#include "app/features/trip_admin/screens/group_kit_item_dialog.h"
#include "app/features/trip_admin/screens/group_kit_list_screen.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/spinner.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_kit_list_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// Runs GroupKitListScreen on the store behind AppFixture and judges it by its widgets. A fixture
// test seeds documents under groups/g1, opens the screen, waits for the list to arrive, then
// compares labels, visibility and stored values. Dialogs are answered by a responder that has to
// be installed before the click that opens them. Ada, the group's sole administrator, is signed up
// last, and the tests act with her rights until one signs in as Ben. The closing test needs no
// fixture and builds the item dialog directly.
class GroupKitListScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the sign-ups and writes below work through it.
        AppFixture::SetUp();
        ben_ = signUp(u"ben@example.com"_s).uid;
        // Ada has to come second: the tests that never call signIn rely on her being the current
        // user.
        ada_ = signUp(u"ada@example.com"_s).uid;
        put(u"groups/g1"_s,
            Map {{u"name"_s, Value(u"Lakes"_s)}, {u"admins"_s, textList({ada_})},
                {u"members"_s, textList({ada_, ben_})}});
        put(u"users/"_s + ada_, Map {{u"displayName"_s, Value(u"Ada Lovelace"_s)}});
        put(u"users/"_s + ben_, Map {{u"displayName"_s, Value(u"Ben Okafor"_s)}});
    }
    void TearDown() override
    {
        // The responder outlives the test body and captures its locals by reference, so it is
        // dropped before another test could reach it.
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // Writes the three fixed fields over whatever extra holds, so a title, sortOrder or addedBy
    // passed in extra is replaced. Fields left out of extra are absent from the document, not
    // stored as defaults.
    void putItem(const QString& id, const QString& title, qint64 sortOrder, Map extra = {})
    {
        extra.insert_or_assign(u"title"_s, Value(title));
        extra.insert_or_assign(u"sortOrder"_s, Value(sortOrder));
        extra.insert_or_assign(u"addedBy"_s, Value(ada_));
        put(u"groups/g1/groupKitList/"_s + id, std::move(extra));
    }

    // Shows the screen and returns it once the group is read and the expected number of cards
    // stands. It uses EXPECT because ASSERT cannot leave a function that returns a value, so after
    // a timeout the test still goes on.
    std::unique_ptr<GroupKitListScreen> openScreen(size_t cards)
    {
        auto screen = std::make_unique<GroupKitListScreen>(u"g1"_s, u"Lakes"_s);
        screen->resize(1280, 800);
        screen->show();
        EXPECT_TRUE(waitUntil([&] {
            // The delivery check matters for zero cards: the count alone would already match
            // before the list had been read.
            return !screen->state()->isLoading() && screen->state()->hasItemsDelivered()
                && screen->cards().size() == cards;
        }));
        return screen;
    }

    // Reads the actions registered for the card without opening a menu, in the order they are
    // offered. An empty list means the card offers none.
    static QStringList menuTexts(GroupKitItemCard* card)
    {
        QStringList texts;
        for (const RowAction& action : RowActions::of(card)->actions())
            texts << action.text;
        return texts;
    }

    QString ada_, ben_;
};

} // namespace

TEST_F(GroupKitListScreenTest, AnAdministratorIsOfferedEverythingAMemberOnlyTicksAndAdds)
{
    // "gone" has no user document and stands between the two real assignees, so the tooltip must
    // skip it and still keep the stored order: Ben, then Ada.
    putItem(u"t"_s, u"Tent"_s, 0,
        Map {{u"quantity"_s, Value(qint64(3))}, {u"assignedTo"_s, textList({ben_, u"gone"_s, ada_})},
            {u"notes"_s, Value(u"The large blue tent"_s)}});
    // Stove has no quantity, notes or assignees, which is why its title carries no multiplier and
    // both rows are expected to be hidden.
    putItem(u"s"_s, u"Stove"_s, 1, Map {{u"isProvided"_s, Value(true)}});

    std::unique_ptr<GroupKitListScreen> admin = openScreen(2);
    EXPECT_EQ(admin->header()->titleLabel()->text(), u"Lakes \u2014 Group Kit"_s);
    // isVisibleTo asks whether the button would show if the screen did, so the answer does not
    // hang on the state of the window itself.
    EXPECT_TRUE(admin->pasteButton()->isVisibleTo(admin.get()));
    EXPECT_EQ(admin->pasteButton()->toolTip(), u"Paste items"_s);
    GroupKitItemCard* tent = admin->cardAt(0);
    EXPECT_EQ(tent->titleLabel()->text(), u"Tent \u00D73"_s);
    EXPECT_EQ(tent->assigneesLabel()->toolTip(), u"Ben Okafor, Ada Lovelace"_s);
    EXPECT_EQ(tent->notesLabel()->text(), u"The large blue tent"_s);
    EXPECT_TRUE(tent->dragHandle()->isVisibleTo(tent));
    EXPECT_EQ(menuTexts(tent), (QStringList {u"Move up"_s, u"Move down"_s, u"Edit item"_s, u"Remove item"_s}));
    GroupKitItemCard* stove = admin->cardAt(1);
    EXPECT_EQ(stove->titleLabel()->text(), u"Stove"_s);
    EXPECT_TRUE(stove->titleLabel()->styleSheet().contains(u"line-through"_s));
    EXPECT_FALSE(stove->assigneesRow()->isVisibleTo(stove));
    EXPECT_FALSE(stove->notesLabel()->isVisibleTo(stove));
    EXPECT_EQ(admin->progressLabel()->text(), u"1 / 2 provided"_s);
    // The bar turns green when the list is complete: not at 1 of 2 here, but at 2 of 2 further
    // down.
    EXPECT_NE(admin->progressBar()->property("fillColour").toString(), u"#4caf50"_s);
    // Closes Ada's screen before the account changes. The tent and stove pointers lead into it and
    // must not be used after this, so tent is fetched again from Ben's screen.
    admin.reset();

    signIn(u"ben@example.com"_s);
    std::unique_ptr<GroupKitListScreen> member = openScreen(2);
    EXPECT_FALSE(member->pasteButton()->isVisibleTo(member.get()));
    EXPECT_TRUE(member->addButton()->isVisibleTo(member.get()));
    tent = member->cardAt(0);
    EXPECT_FALSE(tent->dragHandle()->isVisibleTo(tent));
    EXPECT_TRUE(menuTexts(tent).isEmpty());
    EXPECT_FALSE(tent->editButton()->isVisibleTo(tent));

    // The tick shows once the store has it, for the member too.
    tent->providedBox()->click();
    EXPECT_FALSE(tent->providedBox()->isChecked());
    ASSERT_TRUE(waitUntil([&] { return member->progressLabel()->text() == u"2 / 2 provided"_s; }));
    // Fetches the card again instead of using tent, so the check does not depend on the old card
    // surviving the delivery.
    EXPECT_TRUE(member->cardAt(0)->providedBox()->isChecked());
    EXPECT_EQ(member->progressBar()->property("fillColour").toString(), u"#4caf50"_s);
}

TEST_F(GroupKitListScreenTest, AnEmptyListInvitesTheFirstItemWhichTheDialogAdds)
{
    std::unique_ptr<GroupKitListScreen> screen = openScreen(0);
    // Searching by name inside the current page proves that the empty page is the one on show, not
    // just that the label exists somewhere.
    EXPECT_EQ(screen->pages()->currentWidget()->findChild<QLabel*>(u"groupKitEmpty"_s), screen->emptyLabel());
    EXPECT_EQ(screen->emptyLabel()->text(), u"No kit items yet.\nTap + to add the first item."_s);

    int shown = 0;
    // Counts its runs, so that a second dialog opened by the same click would be noticed.
    setAppDialogResponder([&](AppDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.title(), u"Add Kit Item"_s);
        auto* submit = dialog.findChild<QPushButton*>(u"kitItemSubmitButton"_s);
        EXPECT_EQ(submit->text(), u"Add"_s);
        // A blank name keeps the dialog open.
        const auto closed = std::make_shared<bool>(false);
        // The flag is shared and captured by value because the connection can outlive this
        // responder's frame.
        QObject::connect(&dialog, &QDialog::finished, [closed] { *closed = true; });
        dialog.findChild<QLineEdit*>(u"kitItemNameField"_s)->setText(u"   "_s);
        submit->click();
        EXPECT_FALSE(*closed);
        dialog.findChild<QLineEdit*>(u"kitItemNameField"_s)->setText(u" Tent "_s);
        dialog.findChild<QSpinBox*>(u"kitItemQuantityField"_s)->setValue(2);
        dialog.findChild<QPlainTextEdit*>(u"kitItemNotesField"_s)->setPlainText(u"Blue"_s);
        dialog.findChild<QCheckBox*>(u"kitItemAssignee_"_s + ben_)->setChecked(true);
        EXPECT_EQ(dialog.findChild<QCheckBox*>(u"kitItemAssignee_"_s + ada_)->text(), u"Ada Lovelace"_s);
        // Return in the name field submits as the Add button does; the button itself was clicked
        // just for the blank name.
        QTest::keyClick(dialog.findChild<QLineEdit*>(u"kitItemNameField"_s), Qt::Key_Return);
    });
    screen->addButton()->click();
    // The new card comes with the list's next delivery, not from the dialog, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1; }));
    EXPECT_EQ(shown, 1);
    // The name was typed as " Tent " and is stored trimmed. Ada added the item although the
    // assignee is Ben, so addedBy and assignedTo cannot be mixed up.
    const GroupKitItem& added = screen->cardAt(0)->item();
    EXPECT_EQ(added.title, u"Tent"_s);
    EXPECT_EQ(added.quantity, 2);
    EXPECT_EQ(added.notes, u"Blue"_s);
    EXPECT_EQ(added.assignedTo, QStringList {ben_});
    EXPECT_EQ(added.addedBy, ada_);
}

TEST_F(GroupKitListScreenTest, TheEditDialogStartsFromTheItemAndRemovalAsksFirst)
{
    putItem(u"r"_s, u"Rope"_s, 0, Map {{u"quantity"_s, Value(qint64(3))}, {u"assignedTo"_s, textList({ben_})}});
    std::unique_ptr<GroupKitListScreen> screen = openScreen(1);

    setAppDialogResponder([&](AppDialog& dialog) {
        EXPECT_EQ(dialog.title(), u"Edit Kit Item"_s);
        EXPECT_EQ(dialog.findChild<QPushButton*>(u"kitItemSubmitButton"_s)->text(), u"Save"_s);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(u"kitItemNameField"_s)->text(), u"Rope"_s);
        EXPECT_EQ(dialog.findChild<QSpinBox*>(u"kitItemQuantityField"_s)->value(), 3);
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(u"kitItemAssignee_"_s + ben_)->isChecked());
        // Swaps Ben for Ada in one save, so the result shows both that an untick removes and that
        // a tick adds.
        dialog.findChild<QCheckBox*>(u"kitItemAssignee_"_s + ben_)->setChecked(false);
        dialog.findChild<QCheckBox*>(u"kitItemAssignee_"_s + ada_)->setChecked(true);
        dialog.findChild<QPushButton*>(u"kitItemSubmitButton"_s)->click();
    });
    screen->cardAt(0)->editButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->cardAt(0)->item().assignedTo == QStringList {ada_}; }));

    QString asked;
    bool remove = false;
    // One responder serves both rounds: it reads remove by reference when the dialog opens, so
    // flipping the flag later changes the button it clicks.
    setAppDialogResponder([&](AppDialog& dialog) {
        asked = dialog.title() + u"|"_s + dialog.messageLabel()->text();
        dialog.findChild<QPushButton*>(remove ? u"confirmButton"_s : u"cancelButton"_s)->click();
    });
    screen->cardAt(0)->deleteButton()->click();
    // Compared straight after the click, without waiting, so the dialog must have been opened and
    // answered within it.
    EXPECT_EQ(asked, u"Remove item?|\"Rope\" will be removed from the kit list."_s);
    // The condition never holds, so this simply runs for 100 ms and gives a removal started in
    // spite of Cancel time to show.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(screen->cards().size(), 1u);
    remove = true;
    screen->cardAt(0)->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().empty(); }));
}

TEST_F(GroupKitListScreenTest, PastedLinesBecomeItemsAfterTheListsOwn)
{
    putItem(u"t"_s, u"Tent"_s, 0);
    std::unique_ptr<GroupKitListScreen> screen = openScreen(1);
    QStringList banners;
    // The queue is a single shared instance, so banners left by earlier code are cleared before
    // this screen is attached.
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(screen.get());
    QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, screen.get(),
        [&banners](const QString& text) { banners << text; });
    setAppDialogResponder([](AppDialog& dialog) {
        // Four lines make three items: "|Clothing" has an empty name and is skipped.
        dialog.findChild<QPlainTextEdit*>(u"kitPasteField"_s)
            ->setPlainText(u"Tent | 2 | The large blue tent\nHead torch | 4\n|Clothing\nRope | 3 | 10 m lengths"_s);
        dialog.findChild<QPushButton*>(u"kitPasteAddButton"_s)->click();
    });
    screen->pasteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 4; }));
    QStringList lines;
    for (GroupKitItemCard* card : screen->cards())
        lines << card->titleLabel()->text();
    // The pasted Tent stays a separate card beside the stored one; equal names are not merged.
    EXPECT_EQ(lines, (QStringList {u"Tent"_s, u"Tent \u00D72"_s, u"Head torch \u00D74"_s, u"Rope \u00D73"_s}));
    // The stored Tent holds 0, so the pasted items take 1, 2 and 3, and Rope as the last gets 3.
    EXPECT_EQ(screen->cardAt(3)->item().sortOrder, 3);
    EXPECT_TRUE(waitUntil([&] { return banners.contains(u"Added 3 items."_s); }));
    BannerQueue::instance().clear();
    // The queue outlives the screen, so it is detached before the screen is destroyed.
    BannerQueue::instance().attach(nullptr);
}

TEST_F(GroupKitListScreenTest, ADragByTheHandleMovesTheItem)
{
    putItem(u"a"_s, u"A"_s, 0);
    putItem(u"b"_s, u"B"_s, 1);
    putItem(u"c"_s, u"C"_s, 2);
    std::unique_ptr<GroupKitListScreen> screen = openScreen(3);
    // Lets the event loop run for 50 ms so that pending layout is done before positions are read.
    waitUntil([] { return false; }, 50);
    QLabel* handle = screen->cardAt(0)->dragHandle();
    QWidget* column = screen->cardAt(2)->parentWidget();
    // A point just inside the bottom edge of the last card, in the column's coordinates, because
    // geometry() is relative to the parent.
    const QPoint belowLast = screen->cardAt(2)->geometry().bottomLeft() + QPoint(10, -2);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // The events go to the handle and need its own coordinates, so the target is mapped from the
    // column, though it lies far outside the handle.
    QTest::mouseMove(handle, handle->mapFrom(column, belowLast));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(column, belowLast));
    ASSERT_TRUE(waitUntil([&] {
        // Waits for the store and the screen to agree: A goes from position 0 to 2, which moves B
        // up to 0.
        return read(u"groups/g1/groupKitList/a"_s).at(u"sortOrder"_s).toInteger() == 2
            && screen->cardAt(2)->item().id == u"a"_s;
    }));
    EXPECT_EQ(screen->cardAt(0)->item().id, u"b"_s);
}

TEST_F(GroupKitListScreenTest, AGroupThatCannotBeReadEndsTheSpinnerWithRetry)
{
    putItem(u"a"_s, u"A"_s, 0);
    setReadsFail(true);
    // openScreen would wait for a delivered list, which cannot come while reads fail, so the
    // screen is built by hand.
    auto screen = std::make_unique<GroupKitListScreen>(u"g1"_s, u"Lakes"_s);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->isLoading(); }));
    EXPECT_EQ(screen->pages()->currentWidget(), screen->errorLabel()->parentWidget());
    // Checks the opening words alone, since the reason after them is the store's wording.
    EXPECT_TRUE(screen->errorLabel()->text().startsWith(u"Could not load the group: "_s));
    EXPECT_FALSE(screen->spinner()->isVisibleTo(screen.get()));
    EXPECT_TRUE(screen->retryButton()->isVisibleTo(screen.get()));

    // Reads must work again before the click. One retry then brings back the list as well as the
    // group, and with the group Ada's rights.
    setReadsFail(false);
    screen->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 1 && screen->state()->loadError().isEmpty(); }));
    EXPECT_TRUE(screen->state()->isAdmin());
}

TEST(GroupKitItemDialogTest, WithoutMembersThereIsNoAssignedToSection)
{
    const auto draft = std::make_shared<std::optional<GroupKitItemDraft>>();
    AppDialog* dialog = buildGroupKitItemDialog(nullptr, std::nullopt, GroupKitMembers {}, draft);
    QStringList captions;
    // Gathers every label in the body, so a leftover caption for the assignees would break the
    // comparison.
    for (QLabel* label : dialog->body()->findChildren<QLabel*>())
        captions << label->text();
    EXPECT_EQ(captions, (QStringList {u"Item name *"_s, u"Quantity"_s, u"Notes (optional)"_s}));
    EXPECT_TRUE(dialog->body()->findChildren<QCheckBox*>().isEmpty());
    dialog->dismiss();
}

} // namespace group_kit_list_screen_test
