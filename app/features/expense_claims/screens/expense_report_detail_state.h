#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/shared/help/help_section.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// The report and item operations the screen uses; tests replace them to
// answer, hold or fail one.
struct ExpenseReportDetailBackend {
    std::function<QCoro::Task<std::optional<ExpenseReport>>(QString reportId)> getReport{};
    std::function<QCoro::Task<double>()> getMileageRate{};
    std::function<docstore::ListenerRegistration(
        QString reportId, ExpenseRepository::ItemsHandler onItems, ExpenseRepository::ErrorHandler onError)>
        streamItems{};
    std::function<QCoro::Task<>(QString reportId, ExpenseReportStatus status)> updateReportStatus{};
    std::function<QCoro::Task<>(QString reportId, QString title)> renameReport{};
    std::function<QCoro::Task<>(QString reportId, std::optional<QString> notes)> updateReportNotes{};
    std::function<QCoro::Task<>(QString reportId, QString itemId)> deleteItem{};
    std::function<QCoro::Task<QByteArray>(std::vector<ExpenseCategory> categories,
        std::vector<claims::ExpenseItem> items, ExpenseReport report, bool includeReceipts)>
        generatePdf{};
    // False when the person cancelled the save.
    std::function<QCoro::Task<bool>(QByteArray pdf, QString fileName)> sharePdf{};
};

ExpenseReportDetailBackend defaultExpenseReportDetailBackend(ExpenseRepository repo = {});

// What the screen asks of the person; the view fills these with the app's
// dialogs and banner queue, tests answer directly.
struct ExpenseReportDetailPrompts {
    // true only for "Confirm".
    std::function<QCoro::Task<bool>(QString title, QString message)> confirmStatus{};
    // The field's text on "Save", none otherwise.
    std::function<QCoro::Task<std::optional<QString>>(QString title)> rename{};
    std::function<QCoro::Task<std::optional<QString>>(QString notes)> editNotes{};
    // true only for the red "Delete".
    std::function<QCoro::Task<bool>(QString message)> confirmDeleteItem{};
    // true for "With receipts", false for "Without receipts", none when
    // dismissed.
    std::function<QCoro::Task<std::optional<bool>>()> askIncludeReceipts{};
    std::function<void(BannerRequest request)> showBanner{};
};

// One entry of the screen's "⋮" menu; `value` is what its handler gets.
struct ExpenseReportMenuEntry {
    QString value{};
    QString text{};
    QString iconName{};
    // Drawn green ("Mark as Paid"); else the menu's own colour.
    bool green = false;
    // A divider stands before this entry.
    bool dividerBefore = false;

    friend bool operator==(const ExpenseReportMenuEntry&, const ExpenseReportMenuEntry&) = default;
};

struct ExpenseReportStatusBanner {
    QString text{};
    QColor colour{};
    QString iconName{};
};

// What the screen shows at a moment.
enum class ExpenseReportDetailPhase { loading, failed, notFound, shown };

// The report detail screen without its widgets: the three reads it starts
// with, what every part shows, the workflow, and the rename, notes, item
// deletion and PDF actions.
class ExpenseReportDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLoadFailedText = "Could not load the report";
    static constexpr const char* kPdfFailedText = "Could not export the PDF";

    ExpenseReportDetailState(QString reportId, std::vector<ExpenseCategory> categories,
        ExpenseReportDetailBackend backend = defaultExpenseReportDetailBackend(), QObject* parent = nullptr);
    ~ExpenseReportDetailState() override;

    void setPrompts(ExpenseReportDetailPrompts prompts) { prompts_ = std::move(prompts); }

    // Once shown: the report, the mileage rate and the live item list, all
    // at once. Once.
    void start();
    // After a failed first read: reads the report again, spinner and all.
    QCoro::Task<> retry();

    const QString& reportId() const { return reportId_; }
    const std::vector<ExpenseCategory>& categories() const { return categories_; }
    const std::optional<ExpenseReport>& report() const { return report_; }
    const std::vector<claims::ExpenseItem>& items() const { return items_; }
    double mileageRate() const { return mileageRate_; }
    bool isLoading() const { return loading_; }
    ExpenseReportDetailPhase phase() const;

    // Only a draft is edited: the add button, tile taps and the bins.
    bool isEditable() const;
    // The title of the header; "Expense Report" with no report.
    QString title() const;
    double total() const;
    // Each category id among the items with its sum, in the order the ids
    // first come.
    std::vector<std::pair<QString, double>> categoryTotals() const;
    // With more than one category only.
    bool showsCategoryTotals() const { return categoryTotals().size() > 1; }
    // The given categories that are active, in the given order.
    std::vector<ExpenseCategory> activeCategories() const;
    QString categoryName(const QString& id) const;
    // The first line of a tile: the description, else the category name.
    QString itemTitle(const claims::ExpenseItem& item) const;
    // "Food · 5 Mar 2025", and " · 12.5 mi" for a mileage item.
    QString itemSubtitle(const claims::ExpenseItem& item) const;
    bool anyReceipts() const;
    ExpenseReportStatusBanner statusBanner() const;
    std::vector<ExpenseReportMenuEntry> menuEntries() const;

    // What the menu's entries do, by their value; an unknown value does
    // nothing. The e-mail and the view are the screen's to open.
    QCoro::Task<> runMenu(QString value);
    QCoro::Task<> changeStatus(ExpenseReportStatus target);
    QCoro::Task<> rename();
    QCoro::Task<> editNotes();
    QCoro::Task<> deleteItem(claims::ExpenseItem item);
    QCoro::Task<> exportPdf();

    // The rules themselves, for the view and for tests.
    static std::vector<ExpenseReportMenuEntry> menuEntries(ExpenseReportStatus status);
    static ExpenseReportStatusBanner statusBanner(const ExpenseReport& report);
    static QColor statusColour(ExpenseReportStatus status);
    static QString statusQuestion(ExpenseReportStatus target);
    static QString deleteMessage(const QString& itemTitle);
    static std::vector<HelpSection> helpSections();

signals:
    // The report, the items or the phase changed: the screen redraws.
    void changed();

private:
    QCoro::Task<> readReport();
    QCoro::Task<> readRate();
    void follow();
    // Reads the report again after a write, without the spinner.
    QCoro::Task<> reread();
    void banner(const QString& text, bool error = false);

    QString reportId_;
    std::vector<ExpenseCategory> categories_;
    ExpenseReportDetailBackend backend_;
    ExpenseReportDetailPrompts prompts_;
    std::optional<ExpenseReport> report_;
    std::vector<claims::ExpenseItem> items_;
    double mileageRate_ = ExpenseRepository::kDefaultMileageRatePence;
    bool loading_ = true;
    bool failed_ = false;
    bool started_ = false;
    docstore::ListenerRegistration itemsListener_;
};

} // namespace orvello
