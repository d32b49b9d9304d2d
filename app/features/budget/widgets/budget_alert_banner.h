#pragma once

#include "app/features/budget/widgets/budget_tracker_texts.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace orvello {

// One alert banner of the tracker: the kind's icon and title over one line
// per category, tinted in the kind's colour family (forecast orange,
// threshold amber, anomaly indigo).
class BudgetAlertBanner : public QFrame {
    Q_OBJECT
public:
    explicit BudgetAlertBanner(BudgetBannerKind kind, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QStringList& lines);

    BudgetBannerKind kind() const { return kind_; }
    QString title() const;
    QStringList lines() const;

    // The family's shades 50, 700, 800 and 900.
    static QColor background(BudgetBannerKind kind);
    static QColor iconColour(BudgetBannerKind kind);
    static QColor titleColour(BudgetBannerKind kind);
    static QColor bodyColour(BudgetBannerKind kind);

private:
    BudgetBannerKind kind_;
    QLabel* title_ = nullptr;
    QVBoxLayout* lines_ = nullptr;
    QList<QLabel*> lineLabels_;
};

} // namespace orvello
