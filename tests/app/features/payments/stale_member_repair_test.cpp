/*
 * Checks the repair that moves expense splits from a stale member id to a current member. The
 * tests seed splits in the store, install a responder that answers the dialog, await the repair
 * and then inspect banners, reload count and the splits themselves. The responder has to be
 * installed before the repair starts and stays in place until replaced.
 */
#include "app/features/payments/widgets/stale_member_repair.h"
#include "app/shared/services/firestore_expense_split_repository.h"

#include "tests/app/features/payments/payment_test_ledger.h"

#include <QComboBox>
#include <QLabel>

using namespace orvello;
using testing_support::await;

namespace {

class StaleMemberRepairTest : public PaymentTestBase {
protected:
    // Writes an expense and one split below it. The split's document id is the user id, while its
    // userId field is what the tests read back to see who holds the share.
    void addSplit(const QString& expenseId, const QString& userId, double share)
    {
        docstore::Map e;
        e[QStringLiteral("title")] = expenseId;
        put(QStringLiteral("groups/") + group_ + QStringLiteral("/expenses/") + expenseId, e);
        docstore::Map s;
        s[QStringLiteral("userId")] = userId;
        s[QStringLiteral("shareAmount")] = share;
        put(QStringLiteral("groups/") + group_ + QStringLiteral("/expenses/") + expenseId + QStringLiteral("/splits/")
                + userId,
            s);
    }
    // Answers the dialog by choosing `choice` (none: cancels).
    void answerWith(std::optional<QString> choice)
    {
        // The responder runs later, when the dialog opens, so the choice is captured by value. It
        // notes the message and the button state before touching anything, since the dialog may be
        // gone by the time the test checks them.
        setAppDialogResponder([this, choice](AppDialog& d) {
            messages_ << d.messageLabel()->text();
            auto* box = d.findChild<QComboBox*>(QStringLiteral("assignTo"));
            QPushButton* repair = buttonNamed(d, QStringLiteral("Repair"));
            enabledBefore_ << repair->isEnabled();
            if (!choice) {
                buttonNamed(d, QStringLiteral("Cancel"))->click();
                return;
            }
            box->setCurrentIndex(box->findData(*choice));
            repair->click();
        });
    }
    // Returns the task unfinished, so callers have to await it before looking at banners or the
    // store.
    QCoro::Task<> repair()
    {
        return repairStaleMember(group_, QStringLiteral("old-id"),
            {{alice_, QStringLiteral("Alice")}, {bob_, QStringLiteral("Bob")}}, QStringLiteral("-£12.00"),
            QPointer<QWidget>(&window_), [this] { ++reloads_; });
    }

    QStringList messages_;
    QList<bool> enabledBefore_;
};

TEST_F(StaleMemberRepairTest, RepairWaitsForAChoiceAndCountsTheSplitsMoved)
{
    auto* dialog = makeRepairDialog(QStringLiteral("£1.00"), {{alice_, QStringLiteral("Alice")}});
    QPushButton* button = buttonNamed(*dialog, QStringLiteral("Repair"));
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("assignTo"));
    EXPECT_FALSE(button->isEnabled());
    // Index 0 is the entry that stands for no choice and index 1 is the first member. Going back
    // to 0 must disable the button again.
    box->setCurrentIndex(1);
    EXPECT_TRUE(button->isEnabled());
    box->setCurrentIndex(0);
    EXPECT_FALSE(button->isEnabled());
    // This dialog was built directly and not opened through the responder, so the test deletes it
    // itself.
    delete dialog;

    answerWith(std::nullopt);
    await(repair());
    EXPECT_TRUE(banners().isEmpty()) << "cancelled: nothing happens";
    EXPECT_EQ(reloads_, 0);

    // Confirming with no matching splits still counts as success: it reports zero and triggers one
    // reload.
    answerWith(bob_);
    await(repair());
    EXPECT_EQ(banners(), QStringList{"Repaired 0 splits."});
    EXPECT_EQ(reloads_, 1);
    // Entry 0 comes from the cancelled run, because the responder records the message before it
    // clicks a button.
    EXPECT_EQ(messages_.value(0),
        QStringLiteral("A balance of -£12.00 belongs to a former member whose account data was not fully migrated. "
                       "Assign it to a current member to correct the balance."));
    EXPECT_EQ(enabledBefore_.value(0), false);

    // Of the two splits just one carries the stale id, so the count must be 1, with the singular
    // wording. The responder that picks bob_ is still installed.
    addSplit(QStringLiteral("e1"), QStringLiteral("old-id"), 12);
    addSplit(QStringLiteral("e2"), alice_, 3);
    await(repair());
    EXPECT_EQ(banners().last(), QStringLiteral("Repaired 1 split."));
    const std::vector<ExpenseSplit> splits = await(FirestoreExpenseSplitRepository().getSplitsForGroup(group_));
    for (const ExpenseSplit& s : splits)
        EXPECT_NE(s.userId, QStringLiteral("old-id"));
    EXPECT_EQ(repairedText(3), QStringLiteral("Repaired 3 splits."));
}

TEST_F(StaleMemberRepairTest, OnlyAnAdministratorMayRepair)
{
    // Seeded before the account changes, so there is a split the repair could move. The checks
    // below then show that it still has its old owner.
    addSplit(QStringLiteral("e1"), QStringLiteral("old-id"), 12);
    signIn(QStringLiteral("bob@example.org"));
    answerWith(bob_);
    await(repair());
    ASSERT_EQ(banners().size(), 1);
    EXPECT_TRUE(banners()[0].startsWith(QStringLiteral("Repair failed: "))) << banners()[0].toStdString();
    EXPECT_EQ(reloads_, 0);
    const std::vector<ExpenseSplit> splits = await(FirestoreExpenseSplitRepository().getSplitsForGroup(group_));
    ASSERT_EQ(splits.size(), 1u);
    EXPECT_EQ(splits[0].userId, QStringLiteral("old-id"));
}

} // namespace
