#pragma once

#include "app/shared/models/payment.h"
#include "app/shared/services/balance_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace orvello {

struct GroupLedgerView;

// The payment actions of the group detail screen, ready to wire. Each
// copies what it needs out of `view`, so the screen may reload (and rebuild
// its view) while the action runs; `reloadFresh` is called only while
// `screen` is still shown, after a write, to read the payments back from
// the server. Banners say how each went.

// The header's "Settle": an empty settlement sheet.
QCoro::Task<> openSettle(const GroupLedgerView& view, QPointer<QWidget> screen, std::function<void()> reloadFresh);
// "Pay" on a suggested settlement: the sheet filled in with it.
QCoro::Task<> recordSettlement(
    const GroupLedgerView& view, Settlement settlement, QPointer<QWidget> screen, std::function<void()> reloadFresh);
// The payment editor.
void editPayment(
    const GroupLedgerView& view, Payment payment, QPointer<QWidget> screen, std::function<void()> reloadFresh);
// Asks first ("Delete payment?"), then removes the payment and its receipt.
QCoro::Task<> deletePayment(
    const GroupLedgerView& view, Payment payment, QPointer<QWidget> screen, std::function<void()> reloadFresh);
QCoro::Task<> viewPaymentReceipt(Payment payment, QPointer<QWidget> screen);
// The repair of a former member's balance, for an administrator.
QCoro::Task<> repairStaleMember(const GroupLedgerView& view, QString userId, QString amountText,
    QPointer<QWidget> screen, std::function<void()> reloadFresh);

} // namespace orvello
