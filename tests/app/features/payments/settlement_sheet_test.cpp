/*
 * Drives the settlement sheet, the payment service behind it and the balance tile through their
 * widgets and then checks what was left behind. A typical test builds a ledger, opens a sheet on
 * it, fills the form and presses a button or awaits the save. The outcome is read from stored
 * payments, the group's activity log, the banners and the reload counter, which together tell a
 * completed save from a refused one. The fixture's signed-in user, alice_, decides which defaults
 * and buttons appear. Global hooks, such as the receipt chooser and the failing store, are set
 * before the action and reset straight after it.
 */
#include "app/features/payments/widgets/payment_form_parts.h"
#include "app/features/payments/widgets/receipt_picker.h"
#include "app/features/payments/widgets/settlement_sheet.h"
#include "app/features/payments/widgets/settlement_tile.h"
#include "app/features/payments/repositories/activity_repository.h"
#include "app/shared/services/archived_group.h"

#include "tests/app/features/payments/payment_test_ledger.h"
#include "tests/support/wheel_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryFile>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

class SettlementSheetTest : public PaymentTestBase {
protected:
    // The ledger is taken by value and moved in, so a test can keep changing its own copy. With
    // the default start nothing is prefilled from a suggestion. The callback counts reloads, which
    // is how tests detect that a save went through.
    std::unique_ptr<SettlementSheet> sheet(PaymentLedger l, SettlementStart start = {})
    {
        auto s = std::make_unique<SettlementSheet>(std::move(l), std::move(start), QPointer<QWidget>(&window_),
            [this] { ++reloads_; });
        return s;
    }
    // The payer has to be set before the payee, because a change of payer alters the payee choices
    // and can clear the one selected.
    static void fill(SettlementSheet& s, const QString& payer, const QString& payee, const QString& amount,
        const QString& method)
    {
        payment_form::choose(s.payerBox(), payer);
        // Emitted by hand because a combo box stays silent when its index does not change. Filling
        // in alice_ on a fresh sheet is such a case, as she is already selected, and the sheet's
        // handlers must run all the same.
        emit s.payerBox()->currentIndexChanged(s.payerBox()->currentIndex());
        payment_form::choose(s.payeeBox(), payee);
        s.amountField()->setText(amount);
        s.methodBox()->setCurrentText(method);
    }
};

TEST_F(SettlementSheetTest, EachFieldSaysWhatIsMissingOrWrong)
{
    auto s = sheet(ledger());
    // A fresh sheet preselects the signed-in member, so the payer is cleared first. Otherwise the
    // first of the four messages would not appear.
    payment_form::choose(s->payerBox(), std::nullopt);
    EXPECT_FALSE(s->validate());
    EXPECT_EQ(s->errors(), (QStringList{"Please select who paid", "Please select who received", "Please enter an amount",
                               "Please select a payment method"}));

    struct Case {
        const char* amount;
        const char* message;
    };
    // A null message marks an amount that must pass. Blank text counts as missing rather than
    // invalid, and " 12.50 " shows that surrounding spaces are tolerated. "12,50" must be refused,
    // not read as some other number. "nan" and "inf" need their own cases because ordinary
    // text-to-double conversion accepts both.
    for (const Case& c : {Case{"   ", "Please enter an amount"}, Case{"0", "Enter a valid amount greater than zero"},
             Case{"-5", "Enter a valid amount greater than zero"}, Case{"12,50", "Enter a valid amount greater than zero"},
             Case{"nan", "Enter a valid amount greater than zero"}, Case{"inf", "Enter a valid amount greater than zero"},
             Case{" 12.50 ", nullptr}}) {
        // Payer, payee and method are valid in each round, so the amount alone decides the result.
        // The same sheet is reused, which also proves that errors from the previous round are
        // replaced and not added to.
        fill(*s, alice_, bob_, QString::fromLatin1(c.amount), QStringLiteral("Cash"));
        EXPECT_EQ(s->validate(), c.message == nullptr) << c.amount;
        EXPECT_EQ(s->errors(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.amount;
    }
    // Validation has no side effects: even the accepted amount stores nothing until a record
    // action runs.
    EXPECT_TRUE(storedPayments().empty());
}

TEST_F(SettlementSheetTest, PayerStartsAsMeWhenAMemberAndChoosingThePayeeAsPayerClearsIt)
{
    auto mine = sheet(ledger());
    EXPECT_EQ(payment_form::chosenId(mine->payerBox()), alice_);
    EXPECT_EQ(mine->payeeBox()->findData(alice_), -1) << "the payer is not offered as payee";

    // With a signed-in id that matches no member there is no sensible default, so the payer stays
    // unselected.
    PaymentLedger outsider = ledger();
    outsider.me = QStringLiteral("someone-else");
    auto theirs = sheet(outsider);
    EXPECT_FALSE(payment_form::chosenId(theirs->payerBox()).has_value());

    // The start values are payer, payee and amount. The amount is formatted with two decimals, so
    // 12.5 is shown as "12.50".
    auto filled = sheet(ledger(), SettlementStart{bob_, alice_, 12.5});
    EXPECT_EQ(payment_form::chosenId(filled->payerBox()), bob_);
    EXPECT_EQ(payment_form::chosenId(filled->payeeBox()), alice_);
    EXPECT_EQ(filled->amountField()->text(), QStringLiteral("12.50"));
    // alice_ is the current payee here. Making her the payer removes her from the payee choices,
    // so the selection must become empty and not slide to another person.
    filled->payerBox()->setCurrentIndex(filled->payerBox()->findData(alice_));
    EXPECT_FALSE(payment_form::chosenId(filled->payeeBox()).has_value());
    // The counterpart: with bob_ as payee, the payer moves from carol_ to alice_. The payee
    // choices change again, but bob_ is still among them and must remain selected.
    filled->payerBox()->setCurrentIndex(filled->payerBox()->findData(carol_));
    filled->payeeBox()->setCurrentIndex(filled->payeeBox()->findData(bob_));
    filled->payerBox()->setCurrentIndex(filled->payerBox()->findData(alice_));
    EXPECT_EQ(payment_form::chosenId(filled->payeeBox()), bob_) << "another payee stays";
}

TEST_F(SettlementSheetTest, PayPalIsOfferedOnlyToThePayerWhoIsSignedIn)
{
    auto s = sheet(ledger());
    const auto offered = [&s] {
        QStringList out;
        for (QPushButton* b : {s->payPalButton(), s->recordOnlyButton(), s->recordButton()}) {
            // isHidden() is used because the sheet is never shown in this test. isVisible() would
            // be false for all the buttons while their window is closed.
            if (!b->isHidden())
                out << b->text();
        }
        return out;
    };
    // No method has been picked yet, so the sheet offers the plain record button.
    EXPECT_EQ(offered(), QStringList{"Record Settlement"});
    // bob_ is the payer while alice_ is signed in. She cannot start a PayPal payment for him, but
    // may record that it has already been made.
    fill(*s, bob_, alice_, QStringLiteral("5"), QStringLiteral("PayPal"));
    EXPECT_EQ(offered(), QStringList{kAlreadyPaidText});
    fill(*s, alice_, bob_, QStringLiteral("5"), QStringLiteral("PayPal"));
    EXPECT_EQ(offered(), (QStringList{"Pay with PayPal", kAlreadyPaidText}));
    fill(*s, alice_, bob_, QStringLiteral("5"), QStringLiteral("Wise"));
    EXPECT_EQ(offered(), QStringList{"Record Settlement"});
}

// Alice owes Bob 6.00 on his older expense and 8.00 on the newer one.
TEST_F(SettlementSheetTest, RecordingAllocatesOldestFirstAttachesTheReceiptAsJpegAndLogsIt)
{
    PaymentLedger l = ledger();
    // The newer expense is listed first on purpose. Allocating in list order would give newer 8
    // and older 2, so the expected result can only come from sorting by age.
    l.expenses = {expense(QStringLiteral("newer"), bob_, 16, 3), expense(QStringLiteral("older"), bob_, 12, 2)};
    l.splits = {ExpenseSplit(QString(), QStringLiteral("older"), alice_, 6),
        ExpenseSplit(QString(), QStringLiteral("older"), bob_, 6), ExpenseSplit(QString(), QStringLiteral("newer"), alice_, 8),
        ExpenseSplit(QString(), QStringLiteral("newer"), bob_, 8)};

    QTemporaryFile png(QDir::tempPath() + QStringLiteral("/receiptXXXXXX.png"));
    ASSERT_TRUE(png.open());
    png.write(pngBytes());
    // Closing flushes the bytes to disk. The file itself stays until the QTemporaryFile is
    // destroyed, so the picker can open it by name.
    png.close();
    // Stands in for the file dialog. The lambda refers to a local variable, so the chooser is
    // reset right after the click and cannot outlive the file.
    setReceiptFileChooser([&png] { return png.fileName(); });
    auto s = sheet(l);
    fill(*s, alice_, bob_, QStringLiteral("10"), QStringLiteral("Cash"));
    s->receiptRow()->attachButton()->click();
    setReceiptFileChooser({});
    ASSERT_TRUE(s->receipt().has_value());
    EXPECT_EQ(s->receiptRow()->attachedLabel()->text(), QStringLiteral("Receipt attached"));

    s->recordButton()->click();
    // The first click disables the button while the save is running, and Qt ignores click() on a
    // disabled button, so this second press has no effect.
    s->recordButton()->click();
    EXPECT_FALSE(s->recordButton()->isEnabled()) << "disabled while the save runs";
    // The click returns before the save has finished, so the test waits for the reload callback
    // before it reads the store.
    ASSERT_TRUE(waitUntil([this] { return reloads_ == 1; }));

    const std::vector<Payment> stored = storedPayments();
    ASSERT_EQ(stored.size(), 1u) << "two presses record one payment";
    const Payment& p = stored[0];
    // The 10.00 first settles the older debt of 6.00 in full. The remaining 4.00 goes to the newer
    // one, leaving 4.00 of its 8.00 open.
    EXPECT_EQ(p.allocations, (std::map<QString, double>{{QStringLiteral("older"), 6.0}, {QStringLiteral("newer"), 4.0}}));
    EXPECT_EQ(p.fromUserId, alice_);
    EXPECT_EQ(p.paymentMethod, QStringLiteral("Cash"));
    EXPECT_EQ(p.currency, QStringLiteral("GBP"));
    // The path contains the payment's id, so it can be built only from the stored record.
    const QString path = QStringLiteral("receipts/") + group_ + QStringLiteral("/payments/") + p.id + QStringLiteral("/receipt");
    EXPECT_EQ(p.receiptStoragePath, path);
    EXPECT_EQ(p.receiptContentType, QStringLiteral("image/jpeg"));
    const platform::ObjectMetadata meta = await(storage_->metadata(path));
    EXPECT_EQ(meta.contentType, QStringLiteral("image/jpeg"));
    // The content type is just a label given at upload. Checking that the data begins with FF D8,
    // as JPEG data does, proves that the picture itself was converted.
    const QByteArray bytes = await(storage_->getData(path));
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << "the picture was re-encoded as JPEG";

    const std::vector<GroupActivity> log = await(ActivityRepository(group_).getRecentActivities());
    ASSERT_EQ(log.size(), 1u);
    // The log shows the whole payment of £10.00, not its split into 6.00 and 4.00.
    EXPECT_EQ(log[0].description, QStringLiteral("Alice paid Bob £10.00 via Cash"));
    EXPECT_EQ(log[0].actorId, alice_);
    EXPECT_FALSE(log[0].paymentId.has_value());
    EXPECT_TRUE(banners().contains(QStringLiteral("Settlement of £10.00 recorded")));
}

TEST_F(SettlementSheetTest, AFailedOrRefusedWriteRecordsNothingAndSaysWhy)
{
    setReadsFail(true);
    auto s = sheet(ledger());
    fill(*s, alice_, bob_, QStringLiteral("10"), QStringLiteral("Bank Transfer"));
    // Calling record() directly gives a task to await. A button click would offer none, and the
    // reload counter cannot be waited on because a failed save never raises it.
    await(s->record(QStringLiteral("Bank Transfer")));
    // Reads must work again before the checks below, which query the same store.
    setReadsFail(false);
    EXPECT_EQ(banners(), QStringList{"Error recording payment: the store cannot be reached"});
    EXPECT_EQ(reloads_, 0);
    EXPECT_TRUE(storedPayments().empty());
    EXPECT_TRUE(await(ActivityRepository(group_).getRecentActivities()).empty());

    // An account outside the group is refused before anything is written.
    signUp(QStringLiteral("mallory@example.org"));
    // Drops the banner of the first failure so that the count below covers the refused write
    // alone.
    banners().clear();
    await(saveManualPayment(ledger(), alice_, QStringLiteral("Cash"), 5, std::nullopt, bob_, &window_, [this] { ++reloads_; }));
    ASSERT_EQ(banners().size(), 1);
    EXPECT_TRUE(banners()[0].startsWith(QStringLiteral("Error recording payment: Only members"))) << banners()[0].toStdString();
    EXPECT_TRUE(storedPayments().empty());
}

// The sheet was opened on a group that someone has archived since (an
// out-of-date screen or favourite): the service reads the group itself.
TEST_F(SettlementSheetTest, AnArchivedGroupTakesNoPaymentAndSaysWhy)
{
    await(groups_.archiveGroup(group_));
    // The service is called first without a sheet, to show that the refusal comes from the service
    // as an exception. The sheet below then has to turn that same error into a banner.
    EXPECT_THROW(await(PaymentService::recordManualPayment(ledger(), alice_, bob_, 10, QStringLiteral("Cash"), std::nullopt)),
        ArchivedGroupError);
    EXPECT_TRUE(storedPayments().empty());

    auto s = sheet(ledger());
    fill(*s, alice_, bob_, QStringLiteral("10"), QStringLiteral("Cash"));
    await(s->record(QStringLiteral("Cash")));
    EXPECT_EQ(banners(), QStringList{QStringLiteral("Error recording payment: ") + ArchivedGroupError().message()});
    EXPECT_EQ(reloads_, 0);
    EXPECT_TRUE(storedPayments().empty());
    EXPECT_TRUE(await(ActivityRepository(group_).getRecentActivities()).empty());

    await(groups_.unarchiveGroup(group_));
    // The same call with the same arguments now succeeds, so the archived state alone caused the
    // refusal. The returned value is discarded on purpose.
    static_cast<void>(
        await(PaymentService::recordManualPayment(ledger(), alice_, bob_, 10, QStringLiteral("Cash"), std::nullopt)));
    EXPECT_EQ(storedPayments().size(), 1u);
}

TEST_F(SettlementSheetTest, AFileThatIsNoPictureIsRefusedWithAMessage)
{
    QTemporaryFile text;
    ASSERT_TRUE(text.open());
    text.write("not a picture");
    text.close();
    setReceiptFileChooser([&text] { return text.fileName(); });
    auto s = sheet(ledger());
    // The content is checked as soon as the file is picked. A refused file leaves the sheet
    // without a receipt, so nothing unreadable can reach a later save.
    s->receiptRow()->attachButton()->click();
    setReceiptFileChooser({});
    EXPECT_FALSE(s->receipt().has_value());
    EXPECT_EQ(banners(), QStringList{kReceiptNotAPictureText});
}

TEST(SettlementTile, NamesAmountsAndPayOnlyWhenGiven)
{
    const QHash<QString, QString> names{{QStringLiteral("b"), QStringLiteral("Bob")}};
    int paid = 0;
    // The id "gone" is missing from the names, so the title falls back to "Unknown". The second
    // amount is optional and appears with an approximation sign.
    SettlementTile tile(Settlement(QStringLiteral("gone"), QStringLiteral("b"), 10), names, QStringLiteral("£"),
        [&paid] { ++paid; }, SettlementTile::SecondAmount{QStringLiteral("€"), 11.5});
    EXPECT_EQ(tile.titleLabel()->text(), QStringLiteral("<b>Unknown</b> pays <b>Bob</b>"));
    EXPECT_EQ(tile.amountLabel()->text(), QStringLiteral("£10.00"));
    EXPECT_EQ(tile.secondLabel()->text(), QStringLiteral("\u2248 €11.50"));
    tile.payButton()->click();
    // The button and the tile itself lead to the same callback, so one activation of each gives a
    // count of 2.
    emit tile.clicked();
    EXPECT_EQ(paid, 2);

    // An empty callback makes the tile read-only: no pay button is created and the tile does not
    // respond to clicks. Without a second amount its label is null, so callers must check before
    // using it.
    SettlementTile readOnly(Settlement(QStringLiteral("b"), QStringLiteral("x"), 3), names, QStringLiteral("£"), {});
    EXPECT_EQ(readOnly.payButton(), nullptr);
    EXPECT_FALSE(readOnly.isClickable());
    EXPECT_EQ(readOnly.secondLabel(), nullptr);
}

TEST_F(SettlementSheetTest, TheWheelOverTheFormChangesNoField)
{
    auto filled = sheet(ledger(), SettlementStart{bob_, alice_, 12.5});
    filled->resize(480, 360);
    // The helper returns how many fields it tried. Requiring at least 3 stops the test from
    // passing when it finds no fields at all.
    EXPECT_GE(testing_support::expectWheelChangesNoField(filled.get()), 3) << "paid by, paid to and the method";
    EXPECT_EQ(payment_form::chosenId(filled->payerBox()), bob_);
    EXPECT_EQ(payment_form::chosenId(filled->payeeBox()), alice_);
}

} // namespace
