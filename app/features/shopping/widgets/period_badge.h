#pragma once

#include "app/features/shopping/models/shopping_period.h"

#include <QFrame>

namespace orvello {

// A small pill tinted in the period's colour, with its icon and label.
class PeriodBadge : public QFrame {
    Q_OBJECT
public:
    explicit PeriodBadge(ShoppingPeriod period, QWidget* parent = nullptr);
    ShoppingPeriod period() const { return period_; }
    QString text() const;

private:
    ShoppingPeriod period_;
};

} // namespace orvello
