#pragma once

#include "app/features/payments/services/payment_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

namespace payment_form {
class ReceiptRow;
}

inline const QString kAlreadyPaidText = QStringLiteral("Already paid \u2014 record only");

// Where a settlement sheet starts: a suggested settlement fills it in.
struct SettlementStart {
    std::optional<QString> fromUserId;
    std::optional<QString> toUserId;
    std::optional<double> amount;
};

// What the sheets do once they have written: the screen reloads its ledger
// with the payments read from the server. Called only while the screen is
// still shown.
using ReloadFresh = std::function<void()>;

// "Make a Settlement": payer, payee, amount, method and an optional
// receipt picture. Records by hand, or starts a PayPal payment when the
// method is PayPal and the signed-in user pays. Its action buttons are
// disabled while a save runs, so one press records one payment.
class SettlementSheet : public QWidget {
    Q_OBJECT
public:
    SettlementSheet(PaymentLedger ledger, SettlementStart start, QPointer<QWidget> screen, ReloadFresh reloadFresh,
        QWidget* parent = nullptr);

    QComboBox* payerBox() const { return payer_; }
    QComboBox* payeeBox() const { return payee_; }
    QLineEdit* amountField() const { return amount_; }
    QComboBox* methodBox() const { return method_; }
    payment_form::ReceiptRow* receiptRow() const { return receiptRow_; }
    QPushButton* recordButton() const { return record_; }
    QPushButton* recordOnlyButton() const { return recordOnly_; }
    QPushButton* payPalButton() const { return payPal_; }
    // The messages under the four fields (empty while valid).
    QStringList errors() const;
    bool saving() const { return saving_; }
    const std::optional<ReceiptPicture>& receipt() const { return receipt_; }

    // Checks the four fields and shows their messages.
    bool validate();
    // Tall enough for the whole form; the sheet caps it at its height.
    QSize sizeHint() const override;
    // "Record Settlement" and "Already paid — record only".
    QCoro::Task<> record(QString method);

private:
    void rebuildPayees();
    void updateActions();
    void pickReceipt();
    void startPayPal();
    void close();

    PaymentLedger ledger_;
    QPointer<QWidget> screen_;
    ReloadFresh reloadFresh_;
    std::optional<ReceiptPicture> receipt_;
    bool saving_ = false;

    QWidget* body_ = nullptr;
    QComboBox* payer_ = nullptr;
    QComboBox* payee_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QComboBox* method_ = nullptr;
    QLabel* payerError_ = nullptr;
    QLabel* payeeError_ = nullptr;
    QLabel* amountError_ = nullptr;
    QLabel* methodError_ = nullptr;
    payment_form::ReceiptRow* receiptRow_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* recordOnly_ = nullptr;
    QPushButton* payPal_ = nullptr;
};

// Opens the sheet over `host` (the navigator's window when null) and
// completes when it closes.
QCoro::Task<> showManualSettlementSheet(PaymentLedger ledger, SettlementStart start, QPointer<QWidget> screen,
    ReloadFresh reloadFresh, QWidget* host = nullptr);

// Records one payment and says how it went in a banner: "Settlement of …
// recorded" after the reload, or "Error recording payment: " and the error.
// True when the payment was written.
QCoro::Task<bool> saveManualPayment(PaymentLedger ledger, QString payerId, QString method, double amount,
    std::optional<ReceiptPicture> receipt, QString payeeId, QPointer<QWidget> screen, ReloadFresh reloadFresh);

} // namespace orvello
