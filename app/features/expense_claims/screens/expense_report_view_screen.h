#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"
#include "app/features/expense_claims/screens/expense_report_view_state.h"

#include <QHash>
#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace orvello {

class AppHeader;

// A claim as it is handed in, read-only; exports the PDF and copies the
// text report.
class ExpenseReportViewScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseReportViewScreen(ExpenseReport report, std::vector<claims::ExpenseItem> items,
        std::vector<ExpenseCategory> categories, QWidget* parent = nullptr);
    // For tests and screenshots: what the state reads and hands out.
    ExpenseReportViewScreen(ExpenseReport report, std::vector<claims::ExpenseItem> items,
        std::vector<ExpenseCategory> categories, ExpenseReportViewBackend backend, QWidget* parent = nullptr);
    ~ExpenseReportViewScreen() override;

    ExpenseReportViewState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QToolButton* exportButton() const { return export_; }
    QToolButton* copyButton() const { return copy_; }
    // Null without receipts.
    QWidget* receiptsSection() const { return receipts_; }
    // The receipt thumbnails in their order.
    QList<QWidget*> thumbnails() const;

    // Opens the receipt's full picture once it has been read; a failed read
    // shows a banner. Resolves when the picture closes.
    QCoro::Task<> openReceipt(QString url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildSummary(QWidget* parent);
    QWidget* buildGroup(const ClaimItemGroup& group, QWidget* parent);
    QWidget* buildTotal(QWidget* parent);
    QWidget* buildReceipts(QWidget* parent);

    ExpenseReportViewState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* export_ = nullptr;
    QToolButton* copy_ = nullptr;
    QWidget* receipts_ = nullptr;
    QList<QWidget*> thumbs_;
    bool started_ = false;
};

} // namespace orvello
