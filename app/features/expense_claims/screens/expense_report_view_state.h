#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"
#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/shared/help/help_section.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello {

// What the view reads and hands out; tests put their own in.
struct ExpenseReportViewBackend {
    // A receipt's image bytes; throws when it cannot be read.
    std::function<QCoro::Task<QByteArray>(QString downloadUrl)> readReceipt;
    // The claim PDF, without receipt images.
    std::function<QCoro::Task<QByteArray>(
        std::vector<ExpenseCategory> categories, std::vector<claims::ExpenseItem> items, ExpenseReport report)>
        generatePdf;
    // Hands the file out (the save dialog); false when the person cancelled.
    std::function<QCoro::Task<bool>(QByteArray bytes, QString fileName)> sharePdf;
    // The clipboard and the banner queue.
    std::function<void(QString text)> setClipboardText;
    std::function<void(QString text)> showBanner;
};

// Receipts read through the repository within the PDF's time and size
// limits, the PDF service, the save dialog, the app's clipboard and banners.
ExpenseReportViewBackend expenseReportViewBackend();

// One receipt thumbnail as far as it has come.
struct ExpenseReceiptThumb {
    enum class Status { loading, loaded, failed };
    Status status = Status::loading;
    // Scaled down for the thumbnail; the full picture is read again when
    // it is opened.
    QImage image;
};

// The read-only view of a claim: everything is worked out from the report,
// items and categories it was opened with, which it never reads again. It
// also reads the receipt thumbnails, copies the text report and exports the
// PDF.
class ExpenseReportViewState : public QObject {
    Q_OBJECT
public:
    // How many receipts are read at once.
    static constexpr int kReceiptReaders = 4;
    // The thumbnail's side in device pixels, twice its 100 on screen, so it
    // stays sharp on a high-density display.
    static constexpr int kThumbPixels = 200;

    ExpenseReportViewState(ExpenseReport report, std::vector<claims::ExpenseItem> items,
        std::vector<ExpenseCategory> categories, ExpenseReportViewBackend backend = expenseReportViewBackend(),
        QObject* parent = nullptr);
    ~ExpenseReportViewState() override;

    const ExpenseReport& report() const { return report_; }
    const std::vector<claims::ExpenseItem>& items() const { return items_; }
    const std::vector<ExpenseCategory>& categories() const { return categories_; }
    const std::vector<ClaimItemGroup>& groups() const { return groups_; }
    double total() const { return total_; }
    // "Total (3 items)".
    QString totalLabel() const;
    QString categoryName(const QString& categoryId) const;
    // Every item's receipts, items in list order.
    const QStringList& receiptUrls() const { return receiptUrls_; }
    ExpenseReceiptThumb thumb(const QString& url) const { return thumbs_.value(url); }
    QString textReport() const;

    // Starts reading the thumbnails; once.
    void start();
    // The text report on the clipboard, then "Report copied to clipboard".
    void copyReport();
    // Generates the PDF and hands it out; a failure reaches the caller.
    // A second export while one runs does nothing.
    QCoro::Task<> exportPdf();
    // The full picture of a receipt; throws when it cannot be read.
    QCoro::Task<QByteArray> readReceipt(QString url) const;

    static std::vector<HelpSection> helpSections();

signals:
    void thumbChanged(const QString& url);

private:
    QCoro::Task<> readThumbs();

    ExpenseReport report_;
    std::vector<claims::ExpenseItem> items_;
    std::vector<ExpenseCategory> categories_;
    ExpenseReportViewBackend backend_;
    std::vector<ClaimItemGroup> groups_;
    double total_ = 0;
    QStringList receiptUrls_;
    QHash<QString, ExpenseReceiptThumb> thumbs_;
    int nextThumb_ = 0;
    bool started_ = false;
    bool exporting_ = false;
};

} // namespace orvello
