#pragma once

#include "app/shared/services/balance_service.h"
#include "app/shared/widgets/card.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace orvello {

// One suggested settlement: who pays whom and how much, the same in the
// group's foreign currency when there is one, and "Pay" unless the group is
// read-only. Clicking the row does what "Pay" does.
class SettlementTile : public Card {
    Q_OBJECT
public:
    struct SecondAmount {
        QString symbol;
        double amount = 0;
    };

    SettlementTile(Settlement settlement, const QHash<QString, QString>& names, const QString& symbol,
        std::function<void()> pay, std::optional<SecondAmount> second = std::nullopt, QWidget* parent = nullptr);

    const Settlement& settlement() const { return settlement_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* amountLabel() const { return amount_; }
    QLabel* secondLabel() const { return second_; }
    QPushButton* payButton() const { return pay_; }

private:
    Settlement settlement_;
    std::function<void()> onPay_;
    QLabel* title_ = nullptr;
    QLabel* amount_ = nullptr;
    QLabel* second_ = nullptr;
    QPushButton* pay_ = nullptr;
};

} // namespace orvello
