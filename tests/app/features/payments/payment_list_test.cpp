/*
 * Tests the payment list as widgets, then the deletion that starts from it. The list tests need no
 * store: they hand setPayments fixed data and compare the label texts and the callbacks fired. The
 * deletion tests store real payments and receipts, answer the confirmation through a dialog
 * responder, and check the store, the log and the banners. In both halves a payment without a
 * currency takes the group's.
 */
#include "app/features/payments/payment_actions.h"
#include "app/features/payments/repositories/activity_repository.h"
#include "app/features/payments/widgets/payment_list.h"
#include "app/shared/services/group_ledger_view.h"
#include "app/shared/services/receipt_repository.h"

#include "tests/app/features/payments/payment_test_ledger.h"

#include <QLabel>
#include <QToolButton>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Gathers label texts by object name at any depth. The order is that of findChildren, which the
// expected lists rely on to follow the cards.
QStringList texts(const QWidget& w, const char* name)
{
    QStringList out;
    for (QLabel* l : w.findChildren<QLabel*>(QString::fromLatin1(name)))
        out << l->text();
    return out;
}

TEST(PaymentList, CardsNameBothSidesAndOfferTheReceiptOnlyWhenThereIsOne)
{
    PaymentList list;
    list.setPayments({}, {}, QStringLiteral("GBP"), QStringLiteral("GBP"));
    // Exactly one label: an empty list shows its notice and no card.
    EXPECT_EQ(list.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(list.findChild<QLabel*>()->text(), QStringLiteral("No payments yet"));

    User ann(QStringLiteral("a"), QStringLiteral("ann@example.org"), QStringLiteral("ann@example.org"));
    ann.displayName = QStringLiteral("Ann");
    const User noName(QStringLiteral("n"), QStringLiteral("n@example.org"), QStringLiteral("n@example.org"));
    const QHash<QString, User> users{{ann.id, ann}, {noName.id, noName}};
    // The payee "gone" is not among the users, so the card can only say "someone".
    Payment withReceipt(QStringLiteral("p1"), QStringLiteral("g"), QStringLiteral("a"), QStringLiteral("gone"), 12.5,
        QDateTime(QDate(2026, 3, 5), QTime(9, 0)), {}, QStringLiteral("Cash"), QStringLiteral("receipts/g/payments/p1/receipt"),
        QStringLiteral("image/jpeg"));
    // No method and no receipt: the subtitle is the date alone and the card has two buttons
    // instead of three.
    Payment plain(QStringLiteral("p2"), QStringLiteral("g"), QStringLiteral("n"), QStringLiteral("a"), 3,
        QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    QStringList calls;
    list.setActions({[&](const Payment& p) { calls << "delete " + p.id; }, [&](const Payment& p) { calls << "edit " + p.id; },
        [&](const Payment& p) { calls << "receipt " + p.id; }});
    list.setPayments({withReceipt, plain}, users, QStringLiteral("GBP"), QStringLiteral("GBP"));
    // No event loop runs here, so deletions posted with deleteLater are carried out by hand;
    // otherwise the labels of the earlier empty list could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A user without a display name is also shown as "Someone", with a capital at the start of the
    // title; the email is not used.
    EXPECT_EQ(texts(list, "paymentTitle"), (QStringList{"Ann paid someone", "Someone paid Ann"}));
    EXPECT_EQ(texts(list, "paymentSubtitle"), (QStringList{mediumDateText(QDate(2026, 3, 5)) + " \u00b7 Cash",
                                                  mediumDateText(QDate(2026, 3, 4))}));
    EXPECT_EQ(texts(list, "paymentAmount"), (QStringList{"£12.50", "£3.00"}));
    QStringList tips;
    // The actions only note the call, so no card is rebuilt while the loop still holds pointers to
    // the buttons.
    for (QToolButton* b : list.findChildren<QToolButton*>()) {
        tips << b->toolTip();
        b->click();
    }
    EXPECT_EQ(tips, (QStringList{"View receipt", "Edit payment", "Delete payment", "Edit payment", "Delete payment"}));
    EXPECT_EQ(calls, (QStringList{"receipt p1", "edit p1", "delete p1", "edit p2", "delete p2"}));
}

// Each amount is what was paid, in the currency it was paid in, whatever the
// viewer's own: the balances beside the list convert from it.
TEST(PaymentList, AmountsShowInEachPaymentsOwnCurrency)
{
    const auto paid = [](const char* id, double amount, std::optional<QString> currency) {
        Payment p(QString::fromLatin1(id), QStringLiteral("g"), QStringLiteral("a"), QStringLiteral("b"), amount,
            QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        p.currency = std::move(currency);
        return p;
    };
    const std::vector<Payment> payments{paid("own", 50, QStringLiteral("GBP")), paid("viewers", 12.5, QStringLiteral("EUR")),
        paid("older", 3, std::nullopt)};
    struct Case {
        QString groupCurrency;
        QString displayCurrency;
        QStringList shown;
    };
    // Only the third amount, from the payment without a currency, changes with the case. In the
    // second case it reads $3.00 from the group's USD although the viewer uses GBP.
    const std::vector<Case> cases{
        {QStringLiteral("GBP"), QStringLiteral("EUR"), {"£50.00", "€12.50", "£3.00"}},
        {QStringLiteral("USD"), QStringLiteral("GBP"), {"£50.00", "€12.50", "$3.00"}},
        // A group that names no currency counts an older payment in the viewer's.
        {QString(), QStringLiteral("EUR"), {"£50.00", "€12.50", "€3.00"}},
    };
    for (const Case& c : cases) {
        PaymentList list;
        list.setPayments(payments, {}, c.groupCurrency, c.displayCurrency);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(texts(list, "paymentAmount"), c.shown) << c.groupCurrency.toStdString() << " " << c.displayCurrency.toStdString();
    }
}

class PaymentDeleteTest : public PaymentTestBase {
protected:
    // The settings name no currency here; a test that depends on one fills it in itself.
    GroupLedgerView view()
    {
        GroupLedgerView v;
        v.settings.groupId = group_;
        v.displaySymbol = QStringLiteral("£");
        v.me = alice_;
        return v;
    }
};

TEST_F(PaymentDeleteTest, DeletingAsksFirstThenTakesTheReceiptAndLogsTheAmount)
{
    Payment p(QString(), group_, bob_, alice_, 12.5, QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    p.id = await(FirestorePaymentRepository().addPayment(group_, p));
    // The receipt's place contains the payment id, which exists only once the payment has been
    // added, so the upload comes second.
    const QString path = await(ReceiptRepository().upload(
        pngBytes(), QStringLiteral("image/jpeg"), QStringLiteral("payments/") + p.id, group_));
    p.receiptStoragePath = path;

    QStringList asked;
    bool confirm = false;
    // The responder holds confirm by reference, so changing the flag below changes the answer to
    // the next dialog. It clicks at once, which lets the awaited deletion go on.
    setAppDialogResponder([&](AppDialog& d) {
        asked << d.title();
        buttonNamed(d, confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel"))->click();
    });
    await(deletePayment(view(), p, &window_, [this] { ++reloads_; }));
    EXPECT_EQ(asked, QStringList{"Delete payment?"});
    EXPECT_EQ(storedPayments().size(), 1u) << "cancelled: nothing removed";
    EXPECT_EQ(reloads_, 0);

    confirm = true;
    await(deletePayment(view(), p, &window_, [this] { ++reloads_; }));
    EXPECT_TRUE(storedPayments().empty());
    // Asking for the metadata proves the object itself is gone, not just the document that named
    // it.
    EXPECT_EQ(testing_support::errorCodeOf(storage_->metadata(path)), QStringLiteral("object-not-found"));
    EXPECT_EQ(reloads_, 1);
    const std::vector<GroupActivity> log = await(ActivityRepository(group_).getRecentActivities());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, ActivityType::paymentDeleted);
    // The entry gives the amount with two decimals and no symbol: 12.5 becomes 12.50.
    EXPECT_EQ(log[0].description, QStringLiteral("Removed a payment of 12.50"));
    EXPECT_EQ(log[0].paymentId, p.id);
    EXPECT_EQ(log[0].actorId, alice_);
}

TEST_F(PaymentDeleteTest, TheConfirmationNamesTheAmountInThePaymentsCurrency)
{
    GroupLedgerView euroViewer = view();
    euroViewer.settings.displayCurrency = QStringLiteral("EUR");
    euroViewer.displaySymbol = QStringLiteral("€");
    // The group's currency differs from both the viewer's and the payment's, so each possible
    // source would show a different symbol.
    euroViewer.settings.currencies = QStringList{QStringLiteral("USD")};
    Payment pounds(QStringLiteral("p1"), group_, bob_, alice_, 50, QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    pounds.currency = QStringLiteral("GBP");
    // The same payment without a currency: it falls back to the group's USD and reads $50.00,
    // never the viewer's euro.
    Payment older = pounds;
    older.currency.reset();

    QStringList messages;
    setAppDialogResponder([&](AppDialog& d) {
        messages << d.messageLabel()->text();
        buttonNamed(d, QStringLiteral("Cancel"))->click();
    });
    // Neither payment is in the store; each dialog is cancelled, so only its text matters.
    await(deletePayment(euroViewer, pounds, &window_, {}));
    await(deletePayment(euroViewer, older, &window_, {}));
    EXPECT_EQ(messages,
        (QStringList{"The payment of £50.00 and its receipt will be removed. Balances will change accordingly.",
            "The payment of $50.00 and its receipt will be removed. Balances will change accordingly."}));
}

TEST_F(PaymentDeleteTest, AnOutsiderIsRefusedAndAReceiptPathOutsideThePaymentStays)
{
    // A document naming another object than its own receipt must not take
    // that object with it.
    const QString other = await(ReceiptRepository().upload(
        pngBytes(), QStringLiteral("image/jpeg"), QStringLiteral("expenses/e1"), group_));
    Payment p(QString(), group_, bob_, alice_, 5, QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    // Set before the payment is added, so the stored document names the foreign object as well.
    p.receiptStoragePath = other;
    p.id = await(FirestorePaymentRepository().addPayment(group_, p));
    setAppDialogResponder([](AppDialog& d) { buttonNamed(d, QStringLiteral("Delete"))->click(); });

    signUp(QStringLiteral("mallory@example.org"));
    // Signing up switches to an account outside the group, while view() still names Alice as me.
    // The refusal therefore depends on who is signed in, not on what the view claims.
    await(deletePayment(view(), p, &window_, [this] { ++reloads_; }));
    EXPECT_EQ(storedPayments().size(), 1u);
    // Stops here if there is no banner, since the next line indexes the list.
    ASSERT_EQ(banners().size(), 1);
    EXPECT_TRUE(banners()[0].startsWith(QStringLiteral("Error deleting payment: "))) << banners()[0].toStdString();

    signIn(QStringLiteral("alice@example.org"));
    await(deletePayment(view(), p, &window_, [this] { ++reloads_; }));
    EXPECT_TRUE(storedPayments().empty());
    // Alice may delete the payment, but its path lies under expenses/e1 and not under the payment,
    // so that object must survive.
    EXPECT_EQ(await(storage_->metadata(other)).contentType, QStringLiteral("image/jpeg"));
}

} // namespace
