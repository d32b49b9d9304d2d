/*
 * Turns a group's ledger view into a saved PDF report. exportGroupPdf drives the work:
 * groupReportInput picks the data, receipts are downloaded and PDF ones pass through
 * renderPdfFirstPage, GroupPdfService builds the bytes, and savePdf asks for a path, writes the
 * file and opens it. Errors thrown along that path end in exportGroupPdf, which logs them and
 * shows a banner while the screen still exists. The replaceable save dialog is the one piece of
 * state here that outlives a call.
 */
#include "app/features/groups/reports/group_report_export.h"

#include "platform/core/atomic_file.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/receipt_repository.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace orvello {

namespace {

using namespace std::chrono_literals;

// Returns a reference to a function-local static, so setPdfSaveDialog can swap the value in place
// and savePdf sees the swap. It starts as an empty function, which means the normal file dialog.
PdfSaveDialog& saveDialogOverride()
{
    static PdfSaveDialog dialog;
    return dialog;
}

// Decides two things at once: whether a handed-in expense list narrows the report, and whether
// receipts are downloaded at all.
bool receiptsPrinted(PdfExportMode mode)
{
    return mode == PdfExportMode::full || mode == PdfExportMode::expenses;
}

} // namespace

// Filters character by character, then repairs the dots that are left. For "../a/b" the slashes go
// first, giving "..ab", then ".ab", and finally "ab".
QString safeFileName(const QString& name, const QString& fallback)
{
    QString kept;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            kept += c;
    }
    // One pass is not enough: replace does not look again at what it has just inserted, so "...."
    // becomes ".." and needs a second round to become ".".
    while (kept.contains(QStringLiteral("..")))
        kept.replace(QStringLiteral(".."), QStringLiteral("."));
    // A leading dot would hide the file.
    while (kept.startsWith(QLatin1Char('.')))
        kept.remove(0, 1);
    // A name made only of dropped characters, such as "///" or "...", ends up here empty. The
    // fallback is returned as given, without passing through the filter.
    return kept.isEmpty() ? fallback : kept;
}

// Spaces have to be swapped before the filter runs, because safeFileName would drop them: "Ski
// trip" gives "Ski_trip_report.pdf", and an empty name gives "group_report.pdf".
QString groupReportFileName(const QString& groupName)
{
    QString spaced = groupName;
    spaced.replace(QLatin1Char(' '), QLatin1Char('_'));
    return safeFileName(spaced, QStringLiteral("group")) + QStringLiteral("_report.pdf");
}

GroupReportInput groupReportInput(const GroupLedgerView& view, PdfExportMode mode, const std::optional<std::vector<Expense>>& listed)
{
    GroupReportInput input;
    input.groupName = view.settings.groupName;
    input.mode = mode;
    input.displayCurrency = view.settings.displayCurrency;
    input.currencySymbol = view.displaySymbol.isEmpty() ? currencyFromCodeOrDefault(view.settings.displayCurrency).symbol : view.displaySymbol;
    input.viewer = view.me;
    input.exchangeRates = view.settings.exchangeRates;
    input.userNames = view.names;
    input.activities = view.visibleActivities;
    // value(0) yields an empty string when the group lists no currencies, where indexing would go
    // out of range.
    input.paymentFallbackCurrency = view.settings.currencies.value(0);

    // The balances, settlements and audit reports ignore the list and take the whole visible
    // ledger, as does a call without a list.
    const bool filtered = listed && receiptsPrinted(mode);
    if (!filtered) {
        input.expenses = view.visibleExpenses;
        input.splits = view.visibleSplits;
        input.payments = view.data.payments;
        input.balances = view.balances;
        return input;
    }
    // Only what the viewer may see, even if the list handed in held more.
    for (const Expense& e : *listed)
        if (view.visibleExpenseIds.contains(e.id))
            input.expenses.push_back(e);
    // Built from the expenses that passed the visibility check, so splits and payments of a listed
    // but hidden expense are not pulled in through its id.
    QSet<QString> ids;
    for (const Expense& e : input.expenses)
        ids.insert(e.id);
    for (const ExpenseSplit& s : view.visibleSplits)
        if (ids.contains(s.expenseItemId))
            input.splits.push_back(s);
    // Compares counts: a list of 12 out of 12 visible expenses counts as the whole ledger and
    // keeps all payments, while 5 out of 12 is narrowed.
    const bool narrowed = input.expenses.size() < view.visibleExpenses.size();
    for (const Payment& p : view.data.payments) {
        // In a narrowed report a payment needs at least one allocation to a listed expense, so one
        // without allocations is left out. A payment that also covers unlisted expenses is kept
        // whole.
        bool concerns = !narrowed;
        for (const auto& [expenseId, part] : p.allocations) {
            static_cast<void>(part);
            concerns = concerns || ids.contains(expenseId);
        }
        if (concerns)
            input.payments.push_back(p);
    }
    // Unfiltered, everyone's balances are the whole ledger's; a filtered
    // report shows what the listed expenses alone make.
    if (!narrowed)
        input.balances = view.balances;
    return input;
}

// The buffer is declared before the document and so outlives it, because the document reads from
// the buffer. Each failing step returns an empty array, which exportGroupPdf takes as "no image
// for this expense".
QByteArray renderPdfFirstPage(const QByteArray& pdf)
{
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    // PDF sizes are in points of 1/72 inch, so 150 dots per inch scales by 150/72: an A4 page of
    // 595 × 842 points becomes 1240 × 1754 pixels.
    const QSize pixels = (points * (150.0 / 72.0)).toSize();
    if (pixels.isEmpty())
        return {};
    const QImage rendered = document.render(0, pixels);
    if (rendered.isNull())
        return {};
    // The renderer leaves the paper transparent; a receipt is read on white.
    QImage page(rendered.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the page is saved below.
        QPainter painter(&page);
        painter.drawImage(0, 0, rendered);
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!page.save(&out, "PNG"))
        return {};
    return png;
}

// Hands back the previous dialog, so a caller can restore it afterwards.
PdfSaveDialog setPdfSaveDialog(PdfSaveDialog dialog)
{
    return std::exchange(saveDialogOverride(), std::move(dialog));
}

bool savePdf(QWidget* parent, const QByteArray& bytes, const QString& suggestedName)
{
    const QString suggested = QDir::home().filePath(suggestedName);
    // A replacement dialog receives the bare file name, while the file dialog receives the full
    // path in the home folder.
    const QString path = saveDialogOverride()
        ? saveDialogOverride()(suggestedName)
        : QFileDialog::getSaveFileName(parent, QStringLiteral("Save PDF"), suggested, QStringLiteral("PDF documents (*.pdf)"));
    if (path.isEmpty())
        return false;
    // An empty string means the write succeeded. Throwing here keeps the viewer from being opened
    // on a file that was not written.
    if (const QString error = platform::writeFileAtomically(path, bytes); !error.isEmpty())
        throw std::runtime_error(QStringLiteral("Could not save %1: %2").arg(QFileInfo(path).fileName(), error).toStdString());
    openExternally(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return true;
}

// The view and the list are taken by value because the coroutine still needs them after it
// suspends. The QPointer turns null if the screen is destroyed meanwhile, so it is tested again
// after waiting.
QCoro::Task<> exportGroupPdf(QPointer<QWidget> screen, GroupLedgerView view, PdfExportMode mode, bool includeReceipts,
    std::optional<std::vector<Expense>> listed)
{
    BannerQueue::instance().show(includeReceipts ? QStringLiteral("Downloading receipts…") : QStringLiteral("Generating PDF…"), 30s);
    try {
        GroupReportInput input = groupReportInput(view, mode, listed);
        if (includeReceipts && receiptsPrinted(mode)) {
            const ReceiptRepository receipts;
            // Walks the already narrowed expenses, so nothing is fetched for an expense the report
            // will not print. The loop adds only to receiptImages, which leaves the iteration over
            // expenses valid across each wait.
            for (const Expense& e : input.expenses) {
                if (!e.receiptStoragePath || e.receiptStoragePath->isEmpty())
                    continue;
                try {
                    const QString path = *e.receiptStoragePath;
                    QByteArray bytes = co_await receipts.downloadBytes(path);
                    if (e.receiptContentType && *e.receiptContentType == QStringLiteral("application/pdf"))
                        bytes = renderPdfFirstPage(bytes);
                    // A picture that does not decode fails the report below,
                    // with the reason in the banner.
                    if (!bytes.isEmpty())
                        input.receiptImages.insert(e.id, bytes);
                } catch (...) {
                    // A receipt that cannot be fetched is left out of the
                    // report, as its reader would expect from a missing file.
                }
            }
            // A screen closed during the downloads only silences the banners; the report is still
            // built and offered for saving.
            if (screen) {
                BannerQueue::instance().hideCurrent();
                BannerQueue::instance().show(QStringLiteral("Generating PDF…"), 2s);
            }
        }
        const QByteArray bytes = co_await GroupPdfService::generate(std::move(input));
        // The file name comes from the view, since input has been moved away. With the screen gone
        // the dialog simply has no parent, and a cancelled dialog ends the export without a
        // message.
        savePdf(screen.data(), bytes, groupReportFileName(view.settings.groupName));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log::logFailure(log::ledger(), u"GroupReportExport.exportGroupPdf", error);
        if (screen)
            BannerQueue::instance().show(QStringLiteral("Error generating PDF: ") + log::describe(error));
    }
}

} // namespace orvello
