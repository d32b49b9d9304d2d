/*
 * Runs the edit form's state against the test store: opening, saving, refusing and deleting an
 * expense. The fixture stores an expense with two shares and a receipt, opens a state on it and
 * collects that state's banners. Results are then read back through the repositories or the raw
 * documents, not from the state, so a check passes only if the change reached the store. Failures
 * are brought about by making reads fail once the form is open.
 */
#include "app/features/expenses/screens/edit_expense_screen.h"
#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/receipt_repository.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/wheel_support.h"

#include <QComboBox>

#include <algorithm>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace edit_expense_screen_test {

using namespace orvello;
using testing_support::await;

namespace {

using testing_support::s;

// Several document paths below spell this id out as groups/g1, so the two have to change together.
const QString kGroup = s("g1");

User member(const QString& id, const QString& name)
{
    User u;
    u.id = id;
    u.displayName = name;
    u.email = id + s("@example.org");
    return u;
}

// Signing up comes before the member list is built, because the account's uid is known only then
// and serves as ann's member id.
class EditExpenseTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ann@example.org")).uid;
        members_ = {member(me_, s("Ann")), member(s("bob"), s("Bob")), member(s("cy"), s("Cy"))};
    }

    // An expense of 30 split equally between me and Bob, with a receipt.
    Expense stored()
    {
        Expense e(QString(), kGroup, s("Dinner"), 30, me_, QDateTime(QDate(2026, 3, 5), QTime(19, 0)));
        // The store chooses the expense's id, and the upload below needs it, so the expense is
        // added first and the receipt patched in afterwards.
        e.id = await(expenses_.addExpenseWithSplits(kGroup, e,
            {ExpenseSplit({}, {}, me_, 15), ExpenseSplit({}, {}, s("bob"), 15)}));
        const QString path = await(receipts_.upload(QByteArray("old picture"), s("image/jpeg"), e.id, kGroup));
        await(expenses_.patchReceipt(kGroup, e.id, path, s("image/jpeg")));
        // Brings the copy in memory level with the document, so that a state opened on it knows
        // which object to replace or delete.
        e.receiptStoragePath = path;
        e.receiptContentType = s("image/jpeg");
        return e;
    }

    // Reads the group's shares at the moment of the call, so the expense has to be stored already
    // and reads have to work. The banners of every state opened in a test end up in the same list.
    std::unique_ptr<EditExpenseState> open(const Expense& e)
    {
        auto state = std::make_unique<EditExpenseState>(kGroup, e, members_, s("GBP"),
            await(splits_.getSplitsForGroup(kGroup)), std::map<QString, MemberRate>{}, s("ukUs"));
        QObject::connect(state.get(), &EditExpenseState::banner, state.get(), [this](const QString& t) { banners_ << t; });
        return state;
    }

    // Adds up instead of assigning, so a leftover second share for a member shows as too large a
    // sum and is not hidden.
    std::map<QString, double> sharesOf(const QString& expenseId)
    {
        std::map<QString, double> out;
        for (const ExpenseSplit& split : await(splits_.getSplitsForExpense(kGroup, expenseId)))
            out[split.userId] += split.shareAmount;
        return out;
    }

    // Any exception counts as gone, not just a missing object, so the answer means something only
    // while downloads work otherwise.
    bool objectGone(const QString& path)
    {
        try {
            static_cast<void>(await(receipts_.downloadBytes(path)));
        } catch (...) {
            return true;
        }
        return false;
    }

    QStringList activityTexts()
    {
        QStringList out;
        for (const GroupActivity& a : await(ActivityRepository(kGroup).getRecentActivities()))
            out << a.description;
        return out;
    }

    QString me_;
    std::vector<User> members_;
    FirestoreExpenseRepository expenses_;
    FirestoreExpenseSplitRepository splits_;
    ReceiptRepository receipts_;
    QStringList banners_;
};

TEST(EditExpenseInference, StoredSharesChooseTheOpeningMode)
{
    const QString payer = s("ann");
    struct Case {
        const char* name;
        std::vector<std::pair<QString, double>> shares;
        SplitMode expected;
    };
    // Small differences are forgiven: 10.01 against 9.99 still counts as equal, and a payer share
    // of 0.004 counts as none. With 5 against 25 the amounts have to be kept as they are.
    const std::vector<Case> cases = {
        {"near-equal with the payer", {{s("ann"), 10.01}, {s("bob"), 10}, {s("cy"), 9.99}}, SplitMode::equal},
        {"payer share under half a cent", {{s("ann"), 0.004}, {s("bob"), 20}}, SplitMode::equalExceptPayer},
        {"payer absent", {{s("bob"), 20}}, SplitMode::equalExceptPayer},
        {"no shares", {}, SplitMode::equalExceptPayer},
        {"uneven", {{s("ann"), 5}, {s("bob"), 25}}, SplitMode::customAmount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditExpenseState::inferMode(payer, c.shares), c.expected);
    }
}

TEST_F(EditExpenseTest, ChangingTheSplitModeAndTheReceiptReplacesBoth)
{
    const Expense e = stored();
    auto state = open(e);
    ExpenseSplitEditorState& split = state->split();
    EXPECT_EQ(split.mode(), SplitMode::equal);
    // In the order the store returns the shares.
    QStringList involved = split.involvedUserIds();
    involved.sort();
    QStringList expected{me_, s("bob")};
    expected.sort();
    EXPECT_EQ(involved, expected);
    EXPECT_EQ(split.amountText(s("bob")), s("15.00"));

    state->setTitle(s("Dinner for three"));
    state->setTotalText(s("40"));
    // cy has no stored share and must be ticked before getting one. The three amounts, 10 + 10 +
    // 20, meet the new total of 40.
    split.setTicked(s("cy"), true);
    split.setMode(SplitMode::customAmount);
    split.setAmountText(me_, s("10"));
    split.setAmountText(s("bob"), s("10"));
    split.setAmountText(s("cy"), s("20"));
    // The new file differs from the stored one in both bytes and type, so a half-done replacement
    // would show in one of the checks below.
    state->takeReceipt(ReceiptChoice{ReceiptFile{QByteArray("%PDF-1.4 new"), s("application/pdf")}, QString()});
    ASSERT_TRUE(state->canSave());
    ASSERT_TRUE(await(state->save()));

    EXPECT_EQ(sharesOf(e.id), (std::map<QString, double>{{me_, 10}, {s("bob"), 10}, {s("cy"), 20}}));
    const Expense after = Expense::fromFirestore(e.id, read(s("groups/g1/expenses/") + e.id));
    EXPECT_EQ(after.title, s("Dinner for three"));
    EXPECT_EQ(after.totalAmount, 40);
    EXPECT_EQ(after.receiptContentType, s("application/pdf"));
    EXPECT_EQ(await(receipts_.downloadBytes(*after.receiptStoragePath)), QByteArray("%PDF-1.4 new"));
    // The activity entry need not be there the moment save() returns, so it is polled for.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !activityTexts().isEmpty(); }));
    EXPECT_EQ(activityTexts().first(), s("Edited \"Dinner for three\""));

    // Removing the stored receipt removes its object and both keys.
    auto again = open(after);
    // This state was opened on the document just read back, since e still has the old title, total
    // and receipt type.
    again->removeReceipt();
    EXPECT_FALSE(again->storedReceiptShown().has_value());
    ASSERT_TRUE(await(again->save()));
    const docstore::Map doc = read(s("groups/g1/expenses/") + e.id);
    EXPECT_FALSE(doc.count(s("receiptStoragePath")));
    EXPECT_TRUE(objectGone(*after.receiptStoragePath));
}

TEST_F(EditExpenseTest, WhenTheOldSharesCannotBeReadNothingIsWritten)
{
    const Expense e = stored();
    auto state = open(e);
    state->setTotalText(s("50"));
    state->setTitle(s("Changed"));
    // Switched on after open(), which reads the shares itself, and off again before the checks,
    // which read the store too.
    setReadsFail(true);
    EXPECT_FALSE(await(state->save()));
    setReadsFail(false);
    ASSERT_FALSE(banners_.isEmpty());
    EXPECT_TRUE(banners_.last().startsWith(s("Error saving: ")));
    // The saving flag has to be reset on the failing path as well, or the form would go on looking
    // busy.
    EXPECT_FALSE(state->isSaving());
    const Expense after = Expense::fromFirestore(e.id, read(s("groups/g1/expenses/") + e.id));
    EXPECT_EQ(after.title, s("Dinner"));
    EXPECT_EQ(after.totalAmount, 30);
    // The new total of 50 reached neither the document nor the shares.
    EXPECT_EQ(sharesOf(e.id), (std::map<QString, double>{{me_, 15}, {s("bob"), 15}}));
}

TEST_F(EditExpenseTest, RefusedSavesSayWhy)
{
    auto state = open(stored());
    state->setTotalText(s("0"));
    EXPECT_FALSE(await(state->save()));
    EXPECT_TRUE(banners_.isEmpty()); // a total that is not above 0 says nothing
    // The total is made valid again so that the next refusal can come only from the split, which
    // has nobody left in it.
    state->setTotalText(s("30"));
    state->split().setTicked(me_, false);
    state->split().setTicked(s("bob"), false);
    EXPECT_FALSE(await(state->save()));
    EXPECT_EQ(banners_.last(), s("At least one member must be included"));
}

TEST_F(EditExpenseTest, DeleteRemovesTheReceiptItemsSplitsAndDocument)
{
    const Expense e = stored();
    // In Firestore, deleting a document leaves its subcollections in place, so an item has to be
    // there to show that it is deleted as well.
    put(s("groups/g1/expenses/") + e.id + s("/items/i1"), {{s("name"), s("Wine")}, {s("amount"), 12.0}});
    // A recurring copy that still points at this expense's receipt keeps
    // that object when the copy is deleted.
    Expense copy = e;
    copy.title = s("Dinner again");
    copy.id = await(expenses_.addExpenseWithSplits(kGroup, copy, {ExpenseSplit({}, {}, me_, 30)}));
    // The copy has e's path in memory already. This writes it to the copy's document, so two
    // documents name one object when the copy is deleted.
    await(expenses_.patchReceipt(kGroup, copy.id, *e.receiptStoragePath, s("image/jpeg")));
    // The temporary state lives until the end of the full expression, and so for as long as the
    // delete is awaited.
    ASSERT_TRUE(await(open(copy)->deleteExpense()));
    EXPECT_FALSE(exists(s("groups/g1/expenses/") + copy.id));
    EXPECT_EQ(await(receipts_.downloadBytes(*e.receiptStoragePath)), QByteArray("old picture"));

    auto state = open(e);
    // With the copy gone, no other expense in the group uses the receipt, so this time the object
    // goes too.
    ASSERT_TRUE(await(state->deleteExpense()));
    EXPECT_FALSE(exists(s("groups/g1/expenses/") + e.id));
    EXPECT_FALSE(exists(s("groups/g1/expenses/") + e.id + s("/items/i1")));
    EXPECT_TRUE(sharesOf(e.id).empty());
    EXPECT_TRUE(objectGone(*e.receiptStoragePath));
    EXPECT_EQ(banners_.first(), s("Deleting expense..."));
    // Looks for both entries without relying on their order.
    const QStringList texts = activityTexts();
    EXPECT_TRUE(texts.contains(s("Deleted \"Dinner\"")));
    EXPECT_TRUE(texts.contains(s("Deleted \"Dinner again\"")));
}

TEST_F(EditExpenseTest, AFailedDeleteKeepsEverything)
{
    const Expense e = stored();
    auto state = open(e);
    setReadsFail(true);
    EXPECT_FALSE(await(state->deleteExpense()));
    // Reads have to work again before the checks, or they would fail for the wrong reason.
    setReadsFail(false);
    EXPECT_TRUE(banners_.last().startsWith(s("Error deleting: ")));
    EXPECT_TRUE(exists(s("groups/g1/expenses/") + e.id));
    // Counts members with a share: me and Bob, as stored() left them.
    EXPECT_EQ(sharesOf(e.id).size(), 2u);
    EXPECT_EQ(await(receipts_.downloadBytes(*e.receiptStoragePath)), QByteArray("old picture"));
}

TEST_F(EditExpenseTest, TheWheelOverTheFormChangesNoField)
{
    const Expense e = stored();
    EditExpenseScreen screen(kGroup, e, members_, s("GBP"), await(splits_.getSplitsForGroup(kGroup)), {}, s("ukUs"));
    screen.resize(480, 420);
    // The lower bound keeps this from passing on a form where the helper found too few fields to
    // try.
    EXPECT_GE(testing_support::expectWheelChangesNoField(&screen), 2) << "paid by and the split mode";
    EXPECT_EQ(screen.findChild<QComboBox*>(s("payerBox"))->currentText(), s("Ann"));
}

} // namespace

} // namespace edit_expense_screen_test
