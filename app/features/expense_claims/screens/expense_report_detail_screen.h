#pragma once

#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/screens/expense_report_detail_state.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class FloatingActionButton;
class WrapRow;

// One claim report to work on: its status, summary, items and actions.
class ExpenseReportDetailScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseReportDetailScreen(QString reportId, std::vector<ExpenseCategory> categories, QWidget* parent = nullptr);
    // Tests and screenshots: the operations the state uses.
    ExpenseReportDetailScreen(QString reportId, std::vector<ExpenseCategory> categories,
        ExpenseReportDetailBackend backend, QWidget* parent = nullptr);
    ~ExpenseReportDetailScreen() override;

    ExpenseReportDetailState* state() const { return state_; }
    // The header of the page now shown; null while loading.
    AppHeader* header() const;
    QToolButton* menuButton() const { return menuButton_; }
    QToolButton* viewButton() const { return viewButton_; }
    FloatingActionButton* addButton() const { return add_; }
    QPushButton* retryButton() const { return retry_; }
    // The item tiles in list order.
    QList<QWidget*> itemTiles() const;
    // Tests and screenshots drive the state themselves: nothing read by
    // itself when shown.
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    // What the tile does on a click or Enter, and the "+" button.
    void openItem(const std::optional<claims::ExpenseItem>& item);
    // What the menu's entries do.
    void runMenu(const QString& value);
    void openFullView();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildMessagePage(const QString& name, QLabel*& text);
    void redraw();
    void redrawHeader();
    void redrawSummary();
    void redrawItems();
    QWidget* buildTile(const claims::ExpenseItem& item);

    ExpenseReportDetailState* state_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* messagePage_ = nullptr;
    AppHeader* messageHeader_ = nullptr;
    QLabel* messageText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* contentPage_ = nullptr;
    AppHeader* header_ = nullptr;
    QString headerTitle_;
    QToolButton* menuButton_ = nullptr;
    QToolButton* viewButton_ = nullptr;
    QWidget* statusBanner_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QWidget* summary_ = nullptr;
    QLabel* summaryCount_ = nullptr;
    QLabel* summaryTotal_ = nullptr;
    QWidget* summaryDivider_ = nullptr;
    QVBoxLayout* summaryCategoriesSlot_ = nullptr;
    WrapRow* summaryCategories_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    FloatingActionButton* add_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;
};

// The app's dialogs and banner queue for the screen `screen`.
ExpenseReportDetailPrompts defaultExpenseReportDetailPrompts(QWidget* screen);

} // namespace orvello
