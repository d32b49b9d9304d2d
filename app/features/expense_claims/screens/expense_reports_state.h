#pragma once

#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace orvello {

// The reads and writes the reports screen uses; tests put their own in.
struct ExpenseReportsBackend {
    std::function<docstore::ListenerRegistration(
        ExpenseRepository::ReportsHandler onReports, ExpenseRepository::ErrorHandler onError)>
        streamMyReports;
    std::function<QCoro::Task<std::vector<ExpenseCategory>>()> getCategories;
    std::function<QCoro::Task<QString>(QString title, int year, int month)> createReport;
    std::function<QCoro::Task<>(QString reportId)> deleteReport;
};

// The repository's operations, on a copy of `repository`.
ExpenseReportsBackend expenseReportsBackend(ExpenseRepository repository = ExpenseRepository());

// What the create dialog answers: the title as typed (not yet trimmed) and
// the chosen month (1 to 12) and year.
struct NewExpenseReportChoice {
    QString title;
    int month = 1;
    int year = 0;

    friend bool operator==(const NewExpenseReportChoice&, const NewExpenseReportChoice&) = default;
};

// Everything the screen asks of the person and of the navigator. The view
// fills it with the app's dialogs and screens; tests answer directly.
struct ExpenseReportsPrompts {
    // Empty when cancelled or dismissed.
    std::function<QCoro::Task<std::optional<NewExpenseReportChoice>>()> createDialog;
    // true for "Delete", false for "Cancel", empty when dismissed.
    std::function<QCoro::Task<std::optional<bool>>(QString title, QString message)> confirmDelete;
    // Opens a report's detail screen; nothing waits for it to close.
    std::function<void(QString reportId, std::vector<ExpenseCategory> categories)> openReport;
    // Opens the categories screen and resolves once it has closed.
    std::function<QCoro::Task<>()> openCategories;
};

// The app's prompts: the create dialog, the confirmation dialog and the
// screens pushed on the navigator.
ExpenseReportsPrompts defaultExpenseReportsPrompts(QWidget* dialogParent);

// The reports of one year, in list order.
struct ExpenseReportYear {
    int year = 0;
    std::vector<ExpenseReport> reports;
};

// The reports screen without widgets: the user's reports as the live query
// delivers them, their categories, the status filter, and the create,
// open and delete flows. Failures of the query, the category load, the
// create and the delete show nothing: the lists keep what they had.
class ExpenseReportsState : public QObject {
    Q_OBJECT
public:
    explicit ExpenseReportsState(ExpenseReportsBackend backend = expenseReportsBackend(), QObject* parent = nullptr);
    ~ExpenseReportsState() override;

    void setPrompts(ExpenseReportsPrompts prompts) { prompts_ = std::move(prompts); }
    // Loads the categories and follows the reports; once.
    void start();

    // In query order: year, then month, newest first.
    const std::vector<ExpenseReport>& reports() const { return reports_; }
    const std::vector<ExpenseCategory>& categories() const { return categories_; }
    std::optional<ExpenseReportStatus> statusFilter() const { return statusFilter_; }
    void setStatusFilter(std::optional<ExpenseReportStatus> status);

    // The guide stands in for the list only while there is no report at
    // all, whatever the filter.
    bool showsGuide() const { return reports_.empty(); }
    std::vector<ExpenseReport> filtered() const;
    // Newest year first; only years with a filtered report.
    std::vector<ExpenseReportYear> groupedByYear() const;

    // What the live query and the category read deliver; tests and
    // screenshots call them directly.
    void applyReports(std::vector<ExpenseReport> reports);
    void applyCategories(std::vector<ExpenseCategory> categories);

    QCoro::Task<> loadCategories();
    // The categories screen, then the categories read again.
    QCoro::Task<> manageCategories();
    // The dialog, then the new report opened.
    QCoro::Task<> createReport();
    QCoro::Task<> confirmDelete(ExpenseReport report);
    void openReport(const ExpenseReport& report);

    // "April 2025 Expenses".
    static QString defaultTitle(int month, int year);
    // "April".
    static QString monthName(int month);
    // `Delete "Title"? All expense items will be removed. This cannot be undone.`
    static QString deleteMessage(const ExpenseReport& report);
    static std::vector<HelpSection> helpSections();
    static FavouriteConfig favourite();

signals:
    void reportsChanged();
    void categoriesChanged();
    void filterChanged();

private:
    ExpenseReportsBackend backend_;
    ExpenseReportsPrompts prompts_;
    std::vector<ExpenseReport> reports_;
    std::vector<ExpenseCategory> categories_;
    std::optional<ExpenseReportStatus> statusFilter_;
    docstore::ListenerRegistration listener_;
    bool started_ = false;
};

} // namespace orvello
