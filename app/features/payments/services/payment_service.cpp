/*
 * Holds the rules for a group's payments: who may write them, which currency they count in, and in
 * what order document, receipt and activity entry are written. The record, update and delete
 * methods each check the signed-in user against the group document first, then write the payment,
 * and log the entry last. Recording and updating also work out the allocation from a
 * PaymentLedger, a snapshot that is not refreshed while they run. The payment document leads: a
 * failed write of it ends the action, while a failed log entry does not.
 */
#include "app/features/payments/services/payment_service.h"

#include "app/features/payments/repositories/activity_repository.h"
#include "app/features/payments/services/payment_allocation_service.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/archived_group.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_ledger_view.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"

#include <QLocale>

#include <cmath>

namespace orvello {

// An empty code is treated like a missing one. For a payment without a currency, a group on EUR
// and a viewer on GBP give EUR; if the group names none, GBP.
QString paymentCurrencyCode(const Payment& payment, const QString& groupCurrency, const QString& displayCurrency)
{
    if (payment.currency && !payment.currency->isEmpty())
        return *payment.currency;
    return groupCurrency.isEmpty() ? displayCurrency : groupCurrency;
}

QString paymentAmountText(const Payment& payment, const QString& groupCurrency, const QString& displayCurrency)
{
    const QString code = paymentCurrencyCode(payment, groupCurrency, displayCurrency);
    return formatMoney(currencyFromCodeOrDefault(code).symbol, payment.amount);
}

// The order of the parts is fixed, but the month's name follows the application's default locale.
QString mediumDateText(const QDate& date) { return QLocale().toString(date, QStringLiteral("d MMM yyyy")); }

// The exception is rethrown to find its type, so `error` must not be null. The first handler that
// fits wins, which is why the specific one stands before std::exception.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::ServiceError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return log::describe(error);
    }
}

std::optional<double> parsePositiveAmount(const QString& text)
{
    bool ok = false;
    // QString::toDouble reads the C locale: a decimal comma is not a number.
    const double value = text.trimmed().toDouble(&ok);
    // The conversion also accepts "inf" and "nan", which the finite test turns away. So "12.50"
    // gives 12.5, while "12,50", "0", "-3" and an empty text give nothing.
    if (!ok || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

PaymentLedger PaymentLedger::fromView(const GroupLedgerView& view)
{
    PaymentLedger l;
    l.groupId = view.settings.groupId;
    l.displayCurrency = view.settings.displayCurrency;
    // The view's symbol is used when it has one; otherwise it is looked up from the display
    // currency.
    l.symbol = view.displaySymbol.isEmpty() ? currencyFromCodeOrDefault(l.displayCurrency).symbol : view.displaySymbol;
    // Empty when the group lists no currency; paymentCurrencyCode() then moves on to the display
    // currency.
    l.paymentFallbackCurrency = view.settings.currencies.value(0);
    // Copied pair by pair because the allocation takes a std::map.
    for (auto it = view.settings.exchangeRates.cbegin(); it != view.settings.exchangeRates.cend(); ++it)
        l.exchangeRates[it.key()] = it.value();
    l.expenses = view.data.expenses;
    l.splits = view.data.splits;
    l.payments = view.data.payments;
    l.members = view.data.profiles;
    l.names = view.names;
    l.me = view.me;
    return l;
}

QString PaymentLedger::nameOf(const QString& userId) const
{
    const auto it = names.constFind(userId);
    return it != names.constEnd() ? *it : QStringLiteral("Unknown");
}

QString PaymentLedger::currencyOf(const Payment& payment) const
{
    return paymentCurrencyCode(payment, paymentFallbackCurrency, displayCurrency);
}

namespace {

// The entry is a side effect: its failure never stops the action.
QCoro::Task<> logActivity(QString groupId, GroupActivity entry)
{
    try {
        const ActivityRepository activity(groupId);
        static_cast<void>(co_await activity.addActivity(std::move(entry)));
    } catch (...) {
        log::logFailure(log::ledger(), u"PaymentService.logActivity", std::current_exception());
    }
}

// Only the payment's own object is removed: a path taken from a document
// could name anything.
QCoro::Task<> removeReceipt(QString groupId, QString paymentId, std::optional<QString> path)
{
    // For a payment p1 the path must equal the object path of "payments/p1" in this group. Any
    // other path, or none, is left alone without an error.
    if (!path || *path != ReceiptRepository::objectPath(groupId, QStringLiteral("payments/") + paymentId))
        co_return;
    const ReceiptRepository receipts;
    co_await receipts.remove(*path);
}

// The activity entry names whoever is signed in, who need not be the payer. The fallback stands in
// only when no user id is available.
QString actorOr(const QString& fallback)
{
    const QString me = signedInUserId();
    return me.isEmpty() ? fallback : me;
}

// The group document, once the signed-in user is found among its members
// or administrators.
QCoro::Task<docstore::Map> memberGroupData(QString groupId)
{
    // The order matters: the user and the id are checked before the id becomes part of a document
    // path, so a bad call fails without a read.
    const QString uid = requireSignedInUser(u"PaymentService.requireMember");
    checkId(groupId);
    const docstore::DocumentReference doc = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    docstore::Map data = snapshot.data();
    const QStringList members = fields::stringList(data, "members");
    // An administrator passes even when missing from the member list.
    if (!members.contains(uid) && !GroupRepository::adminsFromData(data).contains(uid))
        throw docstore::StoreError(QStringLiteral("permission-denied"),
            QStringLiteral("Only members of this group can record or change its payments."));
    co_return data;
}

} // namespace

// Only the check is wanted here, so the group data is dropped; a refusal arrives as the exception.
QCoro::Task<> PaymentService::requireMember(QString groupId)
{
    static_cast<void>(co_await memberGroupData(std::move(groupId)));
}

// Being a member is not enough here, so the member list is not consulted.
QCoro::Task<> PaymentService::requireAdmin(QString groupId)
{
    const QString uid = requireSignedInUser(u"PaymentService.requireAdmin");
    checkId(groupId);
    const docstore::DocumentReference doc = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!GroupRepository::adminsFromData(snapshot.data()).contains(uid))
        throw docstore::StoreError(QStringLiteral("permission-denied"),
            QStringLiteral("Only the group's administrators can repair member data."));
}

// One read serves both checks: the data that proved membership also says whether the group is
// archived. A non-member is therefore refused before the archive state is looked at.
QCoro::Task<> PaymentService::requireOpenGroup(QString groupId)
{
    const docstore::Map data = co_await memberGroupData(std::move(groupId));
    requireGroupNotArchived(data);
}

QCoro::Task<QString> PaymentService::recordManualPayment(PaymentLedger ledger, QString payerId, QString payeeId,
    double amount, QString method, std::optional<ReceiptPicture> receipt)
{
    // Must stay first: everything below it either writes or prepares a write.
    co_await requireOpenGroup(ledger.groupId);
    const QString amountText = ledger.symbol + QString::number(amount, 'f', 2);
    // Worked out before the payment is added, against the payments in the snapshot. The result may
    // be empty, for instance when the payer owes the payee nothing, and the payment is recorded
    // all the same.
    const std::map<QString, double> allocation = PaymentAllocationService::calculate(ledger.displayCurrency,
        ledger.exchangeRates, ledger.payments, ledger.expenses, payerId, ledger.splits, amount, payeeId,
        ledger.paymentFallbackCurrency);

    Payment payment(QString(), ledger.groupId, payerId, payeeId, amount, Clock::now(), allocation, method);
    // Set before the write, because a payment stored without a currency would later count in the
    // group's first one, which may differ from the currency the amount was entered in.
    payment.currency = ledger.displayCurrency;
    const FirestorePaymentRepository payments;
    // The payment goes first because the receipt's path is built from the id the store returns. If
    // this throws, no receipt is uploaded and no entry is logged.
    const QString paymentId = co_await payments.addPayment(ledger.groupId, payment);

    if (receipt) {
        try {
            const ReceiptRepository receipts;
            const QString subPath = QStringLiteral("payments/") + paymentId;
            const QString path = co_await receipts.upload(receipt->bytes, receipt->contentType, subPath, ledger.groupId);
            // The path is written only after the upload succeeded, so the document does not point
            // to a picture that never arrived.
            co_await payments.patchReceipt(ledger.groupId, paymentId, path);
        } catch (...) {
            // The payment stands without its receipt.
            log::logFailure(log::ledger(), u"PaymentService.recordManualPayment", std::current_exception());
        }
    }

    const QString description = ledger.nameOf(payerId) + QStringLiteral(" paid ") + ledger.nameOf(payeeId)
        + QStringLiteral(" ") + amountText + QStringLiteral(" via ") + method;
    // The id is empty because the store assigns it.
    const GroupActivity entry(QString(), ActivityType::paymentAdded, actorOr(payerId), description, Clock::now());
    co_await logActivity(ledger.groupId, entry);
    co_return paymentId;
}

QCoro::Task<Payment> PaymentService::updatePayment(PaymentLedger ledger, Payment original, PaymentEdit edit)
{
    co_await requireMember(ledger.groupId);
    // The id goes into the document path and the receipt's path, so it is checked before either is
    // built.
    checkId(original.id);
    // Set against the other payments only: as if this were the only one,
    // it would claim what an earlier payment already settled.
    std::vector<Payment> others;
    // Take a share of 50 and a payment of 30 on it that is edited to 40. Counting the payment
    // itself would leave 20 open and allocate only 20; without it, 50 is open and all 40 is
    // allocated.
    for (const Payment& p : ledger.payments) {
        if (p.id != original.id)
            others.push_back(p);
    }
    // The amount stays in the currency it was paid in: an editor whose own
    // currency differs changes the method, not what was paid. The
    // allocation is counted in that currency too, as when it was recorded.
    const QString currency = ledger.currencyOf(original);
    const std::map<QString, double> allocation = PaymentAllocationService::calculate(currency, ledger.exchangeRates,
        others, ledger.expenses, edit.fromUserId, ledger.splits, edit.amount, edit.toUserId,
        ledger.paymentFallbackCurrency);

    std::optional<QString> path;
    std::optional<QString> contentType;
    // An empty path in the saved payment means no receipt. The stored one is carried over unless
    // the editor dropped it, since the payment is built anew below and would otherwise lose it.
    if (!edit.storedReceiptRemoved) {
        path = original.receiptStoragePath;
        contentType = original.receiptContentType;
    }
    if (edit.newReceipt) {
        try {
            const ReceiptRepository receipts;
            const QString subPath = QStringLiteral("payments/") + original.id;
            // The path depends only on the group and the payment, so a new picture goes to the
            // same place as the one before it.
            path = co_await receipts.upload(edit.newReceipt->bytes, edit.newReceipt->contentType, subPath, ledger.groupId);
            contentType = edit.newReceipt->contentType;
        } catch (...) {
            // The stored receipt stays as it was.
            log::logFailure(log::ledger(), u"PaymentService.updatePayment", std::current_exception());
        }
    }

    // Built from the edit, with the id kept from the original. A payment that carries no houseId
    // takes the ledger's group.
    Payment saved(original.id, original.houseId.isEmpty() ? ledger.groupId : original.houseId, edit.fromUserId,
        edit.toUserId, edit.amount, edit.date, allocation, edit.method, path, contentType);
    saved.currency = currency;
    const FirestorePaymentRepository payments;
    // The document is rewritten before any receipt is removed: if this throws, the stored picture
    // is still there for the old document that names it.
    co_await payments.updatePayment(ledger.groupId, original.id, saved);

    // A receipt dropped in the editor is gone from storage too, unless a new
    // picture took its place at the same path.
    if (edit.storedReceiptRemoved && !path)
        co_await removeReceipt(ledger.groupId, original.id, original.receiptStoragePath);

    const QString description = QStringLiteral("Updated a payment of ")
        + paymentAmountText(saved, ledger.paymentFallbackCurrency, ledger.displayCurrency);
    // The last argument ties the entry to the payment that was edited.
    const GroupActivity entry(QString(), ActivityType::paymentAdded, actorOr(edit.fromUserId), description,
        Clock::now(), std::nullopt, original.id);
    co_await logActivity(ledger.groupId, entry);
    co_return saved;
}

QCoro::Task<> PaymentService::deletePayment(QString groupId, Payment payment)
{
    // Membership is checked before the first write, so a refused user leaves document, receipt and
    // trail untouched.
    co_await requireMember(groupId);
    const FirestorePaymentRepository payments;
    // Deleted before its receipt: if this throws, the payment remains with its picture and nothing
    // is logged.
    co_await payments.deletePayment(groupId, payment.id);
    co_await removeReceipt(groupId, payment.id, payment.receiptStoragePath);
    // A bare figure such as 12.50, since no ledger is passed in here to supply a fallback currency
    // or symbol.
    const QString description = QStringLiteral("Removed a payment of ") + QString::number(payment.amount, 'f', 2);
    const GroupActivity entry(QString(), ActivityType::paymentDeleted, actorOr(payment.fromUserId), description,
        Clock::now(), std::nullopt, payment.id);
    co_await logActivity(groupId, entry);
}

} // namespace orvello
