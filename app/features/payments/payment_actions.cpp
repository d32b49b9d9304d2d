/*
 * Connects a group's payment list to the sheets, dialogs and services that act on it. The sheet
 * actions turn the view into a PaymentLedger copy and hand it over together with the screen and
 * the reload callback, so the sheet does the rest. Deletion is the one action that asks, writes
 * and reports here. In the coroutines `view` is a reference that may be gone after the first
 * suspension, so it must be read before any co_await.
 */
#include "app/features/payments/payment_actions.h"

#include "app/features/payments/services/payment_service.h"
#include "app/features/payments/widgets/payment_editor_sheet.h"
#include "app/features/payments/widgets/settlement_sheet.h"
#include "app/features/payments/widgets/stale_member_repair.h"
#include "app/shared/services/group_ledger_view.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/receipt_viewer.h"

namespace orvello {

QCoro::Task<> openSettle(const GroupLedgerView& view, QPointer<QWidget> screen, std::function<void()> reloadFresh)
{
    // The task is made apart from the co_await: it owns a callable.
    QCoro::Task<> sheet = showManualSettlementSheet(
        PaymentLedger::fromView(view), SettlementStart{}, std::move(screen), std::move(reloadFresh));
    co_await std::move(sheet);
}

// Differs from openSettle() only in the filled SettlementStart: payer, payee and amount come from
// the suggestion, and nothing is written until the sheet itself acts.
QCoro::Task<> recordSettlement(
    const GroupLedgerView& view, Settlement settlement, QPointer<QWidget> screen, std::function<void()> reloadFresh)
{
    PaymentLedger ledger = PaymentLedger::fromView(view);
    SettlementStart start;
    start.fromUserId = settlement.fromUserId;
    start.toUserId = settlement.toUserId;
    start.amount = settlement.amount;
    QCoro::Task<> sheet
        = showManualSettlementSheet(std::move(ledger), std::move(start), std::move(screen), std::move(reloadFresh));
    co_await std::move(sheet);
}

// Not a coroutine: the ledger is copied out of `view` during the call, so the sheet gets no
// reference to it.
void editPayment(
    const GroupLedgerView& view, Payment payment, QPointer<QWidget> screen, std::function<void()> reloadFresh)
{
    showEditPaymentSheet(PaymentLedger::fromView(view), std::move(payment), std::move(screen), std::move(reloadFresh));
}

QCoro::Task<> deletePayment(
    const GroupLedgerView& view, Payment payment, QPointer<QWidget> screen, std::function<void()> reloadFresh)
{
    // Both texts are taken before the dialog is awaited, because `view` may no longer exist when
    // the user answers.
    const QString groupId = view.settings.groupId;
    // A payment without a currency of its own falls back to the group's first one, then to the
    // display currency; value(0) gives an empty string when the group lists none.
    const QString amountText = paymentAmountText(payment, view.settings.currencies.value(0), view.settings.displayCurrency);
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Delete payment?");
    options.message = QStringLiteral("The payment of ") + amountText
        + QStringLiteral(" and its receipt will be removed. Balances will change accordingly.");
    options.confirmText = QStringLiteral("Delete");
    options.destructive = true;
    options.parent = screen;
    const std::optional<bool> confirmed = co_await showConfirmDialog(options);
    // A dialog closed without an answer yields no value and counts as a no. The QPointer turns
    // null if the screen was destroyed meanwhile, and then nothing is deleted even after a yes.
    if (!confirmed.value_or(false) || !screen)
        co_return;
    try {
        QCoro::Task<> removal = PaymentService::deletePayment(groupId, payment);
        co_await std::move(removal);
    } catch (...) {
        // The payment stays in the list; the failure is said, not hidden.
        const QString text = failureText(std::current_exception());
        // The screen may have gone while the removal ran, so it is tested again; without it the
        // failure raises no banner.
        if (screen)
            BannerQueue::instance().show(QStringLiteral("Error deleting payment: ") + text);
        co_return;
    }
    // Reached only when the removal did not throw. An empty std::function would throw when called,
    // hence the second test.
    if (screen && reloadFresh)
        reloadFresh();
}

QCoro::Task<> viewPaymentReceipt(Payment payment, QPointer<QWidget> screen)
{
    // A payment without a stored receipt opens nothing and says nothing.
    if (!payment.receiptStoragePath)
        co_return;
    QCoro::Task<> viewer = viewReceipt(std::move(screen), *payment.receiptStoragePath, payment.receiptContentType);
    co_await std::move(viewer);
}

QCoro::Task<> repairStaleMember(const GroupLedgerView& view, QString userId, QString amountText,
    QPointer<QWidget> screen, std::function<void()> reloadFresh)
{
    // The known names, in the order the screen loaded the profiles.
    std::vector<std::pair<QString, QString>> members;
    // A profile whose id has no entry in the names is left out, so the repair is not offered a
    // member it cannot label.
    for (const User& u : view.data.profiles) {
        const auto it = view.names.constFind(u.id);
        if (it != view.names.constEnd())
            members.emplace_back(u.id, *it);
    }
    // This is the overload that starts with the group id and takes the member list, not a
    // recursive call.
    QCoro::Task<> repair = repairStaleMember(view.settings.groupId, std::move(userId), std::move(members),
        std::move(amountText), std::move(screen), std::move(reloadFresh));
    co_await std::move(repair);
}

} // namespace orvello
