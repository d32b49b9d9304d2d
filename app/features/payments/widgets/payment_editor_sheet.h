#pragma once

#include "app/features/payments/services/payment_service.h"
#include "app/features/payments/widgets/settlement_sheet.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

namespace payment_form {
class ReceiptRow;
}

inline const QString kPaymentUpdateFailedPrefix = QStringLiteral("Error updating payment: ");

// "Edit Payment": changes a recorded payment's payer, payee, amount, date,
// method and receipt. Saving re-allocates the payment against the group's
// other payments and rewrites its document; "Update Payment" is disabled
// while that runs, and a failed write is said in a banner and gives the
// button back.
class PaymentEditorSheet : public QWidget {
    Q_OBJECT
public:
    PaymentEditorSheet(PaymentLedger ledger, Payment payment, QPointer<QWidget> screen, ReloadFresh reloadFresh,
        QWidget* parent = nullptr);

    QComboBox* payerBox() const { return payer_; }
    QComboBox* payeeBox() const { return payee_; }
    QLineEdit* amountField() const { return amount_; }
    QLabel* amountCurrency() const { return amountCurrency_; }
    QPushButton* dateButton() const { return dateButton_; }
    QComboBox* methodBox() const { return method_; }
    payment_form::ReceiptRow* receiptRow() const { return receiptRow_; }
    QPushButton* updateButton() const { return update_; }
    QStringList errors() const;
    bool saving() const { return saving_; }
    QDateTime date() const { return date_; }
    void setDate(const QDateTime& date);
    bool storedReceiptRemoved() const { return receiptRemoved_; }

    bool validate();
    // Tall enough for the whole form; the sheet caps it at its height.
    QSize sizeHint() const override;
    QCoro::Task<> save();

private:
    void rebuildPayees();
    void showReceipt();
    void pickReceipt();
    QCoro::Task<> pickDate();

    PaymentLedger ledger_;
    Payment payment_;
    QPointer<QWidget> screen_;
    ReloadFresh reloadFresh_;
    QDateTime date_;
    std::optional<ReceiptPicture> newReceipt_;
    bool receiptRemoved_ = false;
    bool saving_ = false;

    QWidget* body_ = nullptr;
    QComboBox* payer_ = nullptr;
    QComboBox* payee_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLabel* amountCurrency_ = nullptr;
    QPushButton* dateButton_ = nullptr;
    QComboBox* method_ = nullptr;
    QLabel* payerError_ = nullptr;
    QLabel* payeeError_ = nullptr;
    QLabel* amountError_ = nullptr;
    QLabel* methodError_ = nullptr;
    payment_form::ReceiptRow* receiptRow_ = nullptr;
    QPushButton* update_ = nullptr;
};

// Opens the editor over `host` and returns at once; the sheet runs by
// itself.
void showEditPaymentSheet(PaymentLedger ledger, Payment payment, QPointer<QWidget> screen, ReloadFresh reloadFresh,
    QWidget* host = nullptr);

} // namespace orvello
