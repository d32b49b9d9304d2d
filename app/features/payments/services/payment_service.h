#pragma once

#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/payment.h"
#include "app/shared/models/user.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace orvello {

struct GroupLedgerView;

inline const QStringList kPaymentMethods = {QStringLiteral("Cash"), QStringLiteral("Bank Transfer"),
    QStringLiteral("PayPal"), QStringLiteral("Revolut"), QStringLiteral("Wise"), QStringLiteral("Other")};

// The currency a payment counts in, as the balances count it: its own; an
// older payment without one, the group's first; the viewer's when the group
// names none either.
QString paymentCurrencyCode(const Payment& payment, const QString& groupCurrency, const QString& displayCurrency);
// The payment's amount under its own currency's symbol.
QString paymentAmountText(const Payment& payment, const QString& groupCurrency, const QString& displayCurrency);

// A payment's date as the lists show it: day, abbreviated month, year.
QString mediumDateText(const QDate& date);

// The error's own text, as the banners show it.
QString failureText(const std::exception_ptr& error);

// Whether `text`, trimmed, reads as a finite number above zero with a point
// as the decimal separator.
std::optional<double> parsePositiveAmount(const QString& text);

// What the payment actions work on, copied out of one load of the ledger so
// that the screen may reload while an action runs: the whole ledger (all
// expenses, splits, payments and profiles), never only what a member sees.
struct PaymentLedger {
    QString groupId;
    QString displayCurrency = QStringLiteral("GBP");
    QString symbol;
    // What an older payment without a currency counts in.
    QString paymentFallbackCurrency;
    std::map<QString, double> exchangeRates;
    std::vector<Expense> expenses;
    std::vector<ExpenseSplit> splits;
    std::vector<Payment> payments;
    std::vector<User> members;
    QHash<QString, QString> names;
    QString me;

    static PaymentLedger fromView(const GroupLedgerView& view);
    // "Unknown" for an id without a name.
    QString nameOf(const QString& userId) const;
    // paymentCurrencyCode() for this group and viewer.
    QString currencyOf(const Payment& payment) const;
};

// A picture attached to a payment: JPEG bytes.
struct ReceiptPicture {
    QByteArray bytes;
    QString contentType = QStringLiteral("image/jpeg");
};

// What the payment editor saves over a stored payment.
struct PaymentEdit {
    QString fromUserId;
    QString toUserId;
    double amount = 0;
    QDateTime date;
    std::optional<QString> method;
    std::optional<ReceiptPicture> newReceipt;
    bool storedReceiptRemoved = false;
};

// Records, changes and removes a group's payments. Only the group's members
// (and its administrators) may: the group document is read first and
// anyone else is refused with "permission-denied" before anything is
// written.
class PaymentService {
public:
    // Throws unless the signed-in user may write the group's payments.
    static QCoro::Task<> requireMember(QString groupId);
    // Throws unless the signed-in user administers the group (the repair of
    // a former member's shares is theirs).
    static QCoro::Task<> requireAdmin(QString groupId);
    // As requireMember(), and throws ArchivedGroupError when the group
    // document says it is archived: nothing is added to a read-only group,
    // whatever the screen that asked believed.
    static QCoro::Task<> requireOpenGroup(QString groupId);

    // Allocates, adds the payment (in the ledger's display currency), then
    // attaches the receipt and logs the entry; those two are dropped
    // silently when they fail. Throws when the payment itself is not
    // written, and before anything is written into an archived group.
    // Returns the new payment's id.
    static QCoro::Task<QString> recordManualPayment(PaymentLedger ledger, QString payerId, QString payeeId,
        double amount, QString method, std::optional<ReceiptPicture> receipt);

    // Re-allocates against the group's other payments and rewrites the
    // document in the payment's own currency, whoever edits it; a new receipt replaces the stored object, a removed one goes
    // from the document and from storage. Throws when the document is not
    // written. Returns the saved payment.
    static QCoro::Task<Payment> updatePayment(PaymentLedger ledger, Payment original, PaymentEdit edit);

    // Deletes the payment, its receipt object and logs the entry. Throws
    // when the document is not deleted.
    static QCoro::Task<> deletePayment(QString groupId, Payment payment);
};

} // namespace orvello
