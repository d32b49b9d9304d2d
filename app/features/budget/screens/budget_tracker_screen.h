#pragma once

#include "app/features/budget/widgets/budget_tracker_texts.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class BottomSheet;
class BudgetAlertBanner;
class BudgetCategoryRow;
class BudgetSubscriptionsCard;
class BudgetSummaryCard;
class BudgetTrackerState;
class Spinner;

// This month's spending per budget category against its limit, with the
// alerts, the summary, the recurring payments and the editing dialogs.
class BudgetTrackerScreen : public QWidget {
    Q_OBJECT
public:
    explicit BudgetTrackerScreen(QWidget* parent = nullptr);
    ~BudgetTrackerScreen() override;

    BudgetTrackerState* state() const { return state_; }
    // Tests and screenshots feed the state themselves: the screen then
    // starts no load when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    // The edit dialog of a category; resolves once the choice is applied.
    QCoro::Task<> editCategory(QString categoryId);
    // The settings sheet over the screen's window.
    BottomSheet* showSettings();

    // The parts a test (or a screenshot) reaches.
    AppHeader* header() const { return header_; }
    // The header's action of that tooltip, null while it has none.
    QToolButton* headerAction(const QString& toolTip) const;
    Spinner* spinner() const { return spinner_; }
    QScrollArea* body() const { return scroll_; }
    QWidget* failedView() const { return failed_; }
    QPushButton* retryButton() const { return retry_; }
    BudgetAlertBanner* banner(BudgetBannerKind kind) const;
    BudgetSummaryCard* summaryCard() const { return summary_; }
    QLabel* unconvertedLabel() const { return unconverted_; }
    BudgetCategoryRow* row(const QString& categoryId) const;
    BudgetSubscriptionsCard* subscriptionsCard() const { return subscriptions_; }
    QLabel* footnote() const { return footnote_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Look { loading, failed, loaded };

    void build();
    void redraw();
    void showHeader(Look look);
    void openTrends();
    void openHistory();

    BudgetTrackerState* state_ = nullptr;
    QVBoxLayout* outer_ = nullptr;
    AppHeader* header_ = nullptr;
    // What the header now shows: its look and subtitle.
    QString headerKey_;
    Spinner* spinner_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* failed_ = nullptr;
    QPushButton* retry_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::map<BudgetBannerKind, BudgetAlertBanner*> banners_;
    BudgetSummaryCard* summary_ = nullptr;
    QLabel* unconverted_ = nullptr;
    std::map<QString, BudgetCategoryRow*> rows_;
    BudgetSubscriptionsCard* subscriptions_ = nullptr;
    QLabel* footnote_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
};

} // namespace orvello
