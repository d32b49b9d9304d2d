#pragma once

#include "app/shared/models/payment.h"
#include "app/shared/models/user.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace orvello {

// The group's recorded payments, in the order given (newest first), each
// with its receipt, edit and delete buttons; "No payments yet" without any.
// Each amount shows in the currency it was paid in, which the balances
// convert from (see paymentCurrencyCode()).
class PaymentList : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const Payment&)> remove;
        std::function<void(const Payment&)> edit;
        std::function<void(const Payment&)> viewReceipt;
    };

    explicit PaymentList(QWidget* parent = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }
    void setPayments(const std::vector<Payment>& payments, const QHash<QString, User>& users,
        const QString& groupCurrency, const QString& displayCurrency);

    // "<payer> paid <payee>", as the card's title reads.
    static QString titleFor(const Payment& payment, const QHash<QString, User>& users);

private:
    QWidget* card(const Payment& payment, const QHash<QString, User>& users, const QString& amountText);

    QVBoxLayout* layout_ = nullptr;
    Actions actions_;
};

} // namespace orvello
