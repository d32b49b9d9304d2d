#pragma once

#include "app/shared/widgets/rotating_arrow.h"

#include "app/features/budget/models/budget_figures.h"
#include "app/shared/widgets/card.h"

#include <QList>

class QLabel;
class QPropertyAnimation;
class QVariantAnimation;
class QVBoxLayout;

namespace orvello {

// This month's recurring payments: a header with their number that folds
// the list open and shut, and one compact row per payment (its category's
// icon, title, category and recurrence, amount and next due date). It
// starts collapsed and keeps its fold while its payments are replaced.
class BudgetSubscriptionsCard : public Card {
    Q_OBJECT
public:
    static constexpr int kFoldMs = 200;

    explicit BudgetSubscriptionsCard(QWidget* parent = nullptr);

    void setPayments(const std::vector<BudgetRecurringPayment>& payments, const QString& currencySymbol);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!expanded_); }

    QWidget* header() const { return header_; }
    QLabel* countLabel() const { return count_; }
    QWidget* chevron() const { return chevron_; }
    // 0 pointing down (closed), 180 pointing up (open).
    double chevronAngle() const;
    QWidget* body() const { return body_; }
    QPropertyAnimation* foldAnimation() const { return fold_; }
    // The texts of each row, top to bottom: title, subtitle, amount, due.
    QList<QStringList> rowTexts() const;

private:
    QWidget* header_ = nullptr;
    QLabel* count_ = nullptr;
    RotatingArrow* chevron_ = nullptr;
    QVariantAnimation* turn_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPropertyAnimation* fold_ = nullptr;
    bool expanded_ = false;
};

} // namespace orvello
