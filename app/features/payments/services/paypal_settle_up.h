#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

inline const QString kPayPalConnectingText = QStringLiteral("Connecting to PayPal\u2026");
inline const QString kPayPalErrorPrefix = QStringLiteral("PayPal error: ");
inline const QString kNoApprovalUrlText = QStringLiteral("No approval URL from PayPal");
inline const QString kPayPalEmailPattern = QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");

// The request of "createPayPalOrder". `webAddress` is the product's web
// address (a setting); a missing or blank payer address leaves its key
// out, an empty currency sends "GBP".
QVariantMap payPalOrderRequest(const QString& groupId, const QString& payerId, const QString& payeeId,
    const QString& payeeEmail, double amount, const QString& currency, const std::optional<QString>& payerEmail,
    const QString& webAddress);

// Asks for the payee's PayPal address ("PayPal email needed"); the address
// trimmed, or none when cancelled.
QCoro::Task<std::optional<QString>> promptPaypalEmail(QWidget* parent, QString payeeName);

// The PayPal settle-up: reads both profiles' PayPal addresses, closes the
// settlement sheet (`closeSheet`), asks for the payee's address when it has
// none, asks the server for an order and opens its approval page in the
// browser. Nothing is written here: the return link completes the order.
// While one flow runs, another start does nothing, so two presses never
// make two orders. Stops silently once `screen` is gone.
QCoro::Task<> initiatePayPalPayment(QString groupId, QString displayCurrency, QString payerId,
    std::function<void()> closeSheet, QString payeeId, QHash<QString, QString> names, double amount,
    QPointer<QWidget> screen);

// Whether a flow is under way.
bool payPalFlowRunning();

} // namespace orvello
