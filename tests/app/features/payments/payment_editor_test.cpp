/*
 * Drives the payment editor sheet against the test store. Each test opens the sheet on one of two
 * recorded payments, changes fields through its widgets, and saves by a click or by awaiting
 * save(). It then reads the result back from the payment document, the banners, the activity log
 * and the reload counter. The ledger handed to the sheet is a snapshot taken in SetUp, so a test
 * that changes a payment first must pass the sheet fresh data.
 */
#include "app/features/payments/repositories/activity_repository.h"
#include "app/features/payments/widgets/payment_editor_sheet.h"
#include "app/features/payments/widgets/payment_form_parts.h"
#include "app/features/payments/widgets/receipt_picker.h"
#include "app/shared/services/receipt_repository.h"

#include "tests/app/features/payments/payment_test_ledger.h"
#include "tests/support/wheel_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Alice owes Bob 30.00 on one expense and has paid him twice, 20.00 each:
// the second payment could only settle the last 10.00.
class PaymentEditorTest : public PaymentTestBase {
protected:
    void SetUp() override
    {
        // The base set-up comes first: ledger() and record() need the member and group ids it
        // creates.
        PaymentTestBase::SetUp();
        base_ = ledger();
        base_.expenses = {expense(QStringLiteral("dinner"), bob_, 60, 2)};
        base_.splits = {ExpenseSplit(QString(), QStringLiteral("dinner"), alice_, 30),
            ExpenseSplit(QString(), QStringLiteral("dinner"), bob_, 30)};
        first_ = record(20, {{QStringLiteral("dinner"), 20.0}}, 1);
        second_ = record(20, {{QStringLiteral("dinner"), 10.0}}, 2);
        // Read back after both records are saved, so the ledger holds them under the ids the store
        // gave.
        base_.payments = storedPayments();
    }

    Payment record(double amount, std::map<QString, double> allocations, int day)
    {
        Payment p(QString(), group_, alice_, bob_, amount, QDateTime(QDate(2026, 3, day), QTime(10, 0)),
            std::move(allocations), QStringLiteral("Cash"));
        // The store chooses the id; without copying it back, later updates and lookups could not
        // address this payment.
        p.id = await(FirestorePaymentRepository().addPayment(group_, p));
        return p;
    }
    Payment stored(const QString& id)
    {
        for (const Payment& p : storedPayments()) {
            if (p.id == id)
                return p;
        }
        // Throwing ends the test here, so a lost payment is never mistaken for one with empty
        // fields.
        throw std::runtime_error("payment gone");
    }
    std::unique_ptr<PaymentEditorSheet> editor(const Payment& p)
    {
        return std::make_unique<PaymentEditorSheet>(base_, p, QPointer<QWidget>(&window_), [this] { ++reloads_; });
    }

    PaymentLedger base_;
    Payment first_, second_;
};

// Of the 30.00 owed, the first payment covers 20.00, which leaves 10.00 for this one. If the
// payment's own old 10.00 were counted too, 30 - 20 - 10 would leave nothing, so the edited
// payment has to be set aside before allocating.
TEST_F(PaymentEditorTest, AnEditIsAllocatedAgainstTheOtherPayments)
{
    auto e = editor(second_);
    EXPECT_EQ(e->amountField()->text(), QStringLiteral("20.00"));
    EXPECT_EQ(e->methodBox()->currentText(), QStringLiteral("Cash"));
    e->methodBox()->setCurrentText(QStringLiteral("Wise"));
    // The click starts a save that finishes later, so the disabled button can be seen in between.
    // The reload callback then marks the end of the save.
    e->updateButton()->click();
    EXPECT_FALSE(e->updateButton()->isEnabled()) << "disabled while saving";
    ASSERT_TRUE(waitUntil([this] { return reloads_ == 1; }));

    const Payment after = stored(second_.id);
    EXPECT_EQ(after.allocations, (std::map<QString, double>{{QStringLiteral("dinner"), 10.0}}))
        << "the first payment's 20.00 still counts";
    EXPECT_EQ(after.paymentMethod, QStringLiteral("Wise"));
    EXPECT_EQ(after.amount, 20);
    EXPECT_EQ(after.date, second_.date);
    EXPECT_EQ(after.currency, QStringLiteral("GBP"));
    EXPECT_TRUE(banners().contains(QStringLiteral("Payment updated to £20.00")));
    const std::vector<GroupActivity> log = await(ActivityRepository(group_).getRecentActivities());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].description, QStringLiteral("Updated a payment of £20.00"));
    EXPECT_EQ(log[0].paymentId, second_.id);
}

// A member whose own currency is the euro edits a payment made in pounds:
// it stays a payment in pounds, shown and saved as one, and is allocated in
// pounds against the dinner (also in pounds) it settles.
TEST_F(PaymentEditorTest, AViewerInAnotherCurrencyKeepsThePaymentInItsOwn)
{
    struct Case {
        const char* what;
        std::optional<QString> stored;
    };
    const std::vector<Case> cases{{"recorded in pounds", QStringLiteral("GBP")},
        // The group's first currency is what an older payment counts in.
        {"recorded before payments kept their currency", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from second_ on each pass also puts the method back to Cash after the previous
        // case saved Wise.
        Payment pounds = second_;
        pounds.currency = c.stored;
        await(FirestorePaymentRepository().updatePayment(group_, pounds.id, pounds));
        PaymentLedger euroViewer = base_;
        euroViewer.displayCurrency = QStringLiteral("EUR");
        euroViewer.symbol = QStringLiteral("€");
        euroViewer.paymentFallbackCurrency = QStringLiteral("GBP");
        // A rate other than one makes an unwanted conversion visible: it would alter the 20.00
        // shown or the 10.00 allocated.
        euroViewer.exchangeRates = {{QStringLiteral("GBP"), 1.17}};
        // Read again because the update above changed the payment's currency after base_ was
        // filled.
        euroViewer.payments = storedPayments();
        // banners() waits for the queue to empty before the list is cleared, so no late banner
        // from the previous case slips into this one.
        banners().clear();
        reloads_ = 0;

        PaymentEditorSheet e(euroViewer, pounds, QPointer<QWidget>(&window_), [this] { ++reloads_; });
        EXPECT_EQ(e.amountCurrency()->text(), QStringLiteral("£"));
        EXPECT_EQ(e.amountField()->text(), QStringLiteral("20.00"));
        e.methodBox()->setCurrentText(QStringLiteral("Wise"));
        await(e.save());
        ASSERT_EQ(reloads_, 1) << banners().join(QStringLiteral("; ")).toStdString();

        const Payment after = stored(pounds.id);
        EXPECT_EQ(after.amount, 20);
        EXPECT_EQ(after.currency, QStringLiteral("GBP"));
        EXPECT_EQ(after.paymentMethod, QStringLiteral("Wise"));
        EXPECT_EQ(after.allocations, (std::map<QString, double>{{QStringLiteral("dinner"), 10.0}}))
            << "counted in pounds, the first payment's 20.00 leaves 10.00 of the 30.00 owed";
        EXPECT_TRUE(banners().contains(QStringLiteral("Payment updated to £20.00"))) << banners().join(QStringLiteral("; ")).toStdString();
        const std::vector<GroupActivity> log = await(ActivityRepository(group_).getRecentActivities());
        // The log keeps growing over the cases, so the second pass finds two entries; only the
        // newest, at index 0, is compared.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0].description, QStringLiteral("Updated a payment of £20.00"));
    }
}

TEST_F(PaymentEditorTest, ChoosingThePayeeAsPayerEmptiesPaidToAndEveryFieldIsChecked)
{
    auto e = editor(first_);
    // Bob is the payee of this payment. Making him the payer would have him pay himself, so the
    // other box loses its choice.
    e->payerBox()->setCurrentIndex(e->payerBox()->findData(bob_));
    EXPECT_FALSE(payment_form::chosenId(e->payeeBox()).has_value());
    e->amountField()->setText(QStringLiteral("12,50"));
    e->methodBox()->setCurrentIndex(0);
    await(e->save());
    // One message each for the emptied payee, the amount with a comma and the unset method:
    // checking goes on after the first problem.
    EXPECT_EQ(e->errors(), (QStringList{"Required", "Enter a valid amount", "Required"}));
    EXPECT_EQ(stored(first_.id).amount, 20) << "nothing written";
    // Carol has no display name, so her email stands in for it.
    EXPECT_EQ(e->payerBox()->itemText(e->payerBox()->findData(carol_)), QStringLiteral("carol@example.org"));
}

TEST_F(PaymentEditorTest, RemovingTheStoredReceiptDropsItsFieldsAndItsObject)
{
    const QString path = await(ReceiptRepository().upload(pngBytes(), QStringLiteral("image/jpeg"),
        QStringLiteral("payments/") + first_.id, group_));
    await(FirestorePaymentRepository().patchReceipt(group_, first_.id, path));
    // Opened on a fresh copy from the store, since first_ was recorded before it had a receipt
    // path.
    auto e = editor(stored(first_.id));
    EXPECT_EQ(e->receiptRow()->attachedLabel()->text(), QStringLiteral("Receipt attached"));
    EXPECT_FALSE(e->receiptRow()->viewButton()->isHidden());
    e->receiptRow()->removeButton()->click();
    EXPECT_FALSE(e->receiptRow()->attachButton()->isHidden());
    await(e->save());

    // The raw document is read because a Payment could not show whether the keys are gone or
    // merely empty.
    const docstore::Map doc = read(QStringLiteral("groups/") + group_ + QStringLiteral("/payments/") + first_.id);
    EXPECT_FALSE(doc.count(QStringLiteral("receiptStoragePath")));
    EXPECT_FALSE(doc.count(QStringLiteral("receiptContentType")));
    EXPECT_EQ(testing_support::errorCodeOf(storage_->metadata(path)), QStringLiteral("object-not-found"));
}

TEST_F(PaymentEditorTest, ANewPictureReplacesTheReceiptAtThePaymentsPath)
{
    QTemporaryFile png(QDir::tempPath() + QStringLiteral("/receiptXXXXXX.png"));
    ASSERT_TRUE(png.open());
    png.write(pngBytes());
    // Closing flushes the buffered bytes, so whoever opens the file by name finds the whole
    // picture. The file itself stays until png is destroyed.
    png.close();
    setReceiptFileChooser([&png] { return png.fileName(); });
    auto e = editor(first_);
    e->receiptRow()->attachButton()->click();
    // The chooser refers to the local file object and is set outside the fixture, so it is cleared
    // as soon as the click has used it.
    setReceiptFileChooser({});
    EXPECT_EQ(e->receiptRow()->attachedLabel()->text(), QStringLiteral("New receipt attached"));
    await(e->save());
    const Payment after = stored(first_.id);
    // The path is built from the group and payment ids, so a new picture lands in the same place
    // as an earlier one.
    EXPECT_EQ(after.receiptStoragePath,
        QStringLiteral("receipts/") + group_ + QStringLiteral("/payments/") + first_.id + QStringLiteral("/receipt"));
    EXPECT_EQ(after.receiptContentType, QStringLiteral("image/jpeg"));
}

TEST_F(PaymentEditorTest, AFailedUpdateIsReportedAndTheButtonComesBack)
{
    auto e = editor(first_);
    e->amountField()->setText(QStringLiteral("25"));
    // The amount is valid, so the save gets past the field checks and fails at the store.
    setReadsFail(true);
    await(e->save());
    // Switched off before the last check, which reads the store itself.
    setReadsFail(false);
    EXPECT_EQ(banners(), QStringList{kPaymentUpdateFailedPrefix + QStringLiteral("the store cannot be reached")});
    EXPECT_FALSE(e->saving());
    EXPECT_TRUE(e->updateButton()->isEnabled());
    EXPECT_EQ(e->updateButton()->text(), QStringLiteral("Update Payment"));
    EXPECT_EQ(reloads_, 0);
    EXPECT_EQ(stored(first_.id).amount, 20);
}

TEST_F(PaymentEditorTest, TheWheelOverTheFormChangesNoField)
{
    auto e = editor(first_);
    e->resize(480, 360);
    // The helper returns how many fields it tried; requiring three keeps the test from passing on
    // a form where it found none.
    EXPECT_GE(testing_support::expectWheelChangesNoField(e.get()), 3) << "paid by, paid to and the method";
    EXPECT_EQ(payment_form::chosenId(e->payerBox()), alice_);
    EXPECT_EQ(e->methodBox()->currentText(), QStringLiteral("Cash"));
}

} // namespace
