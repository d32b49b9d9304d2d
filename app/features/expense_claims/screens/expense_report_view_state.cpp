/*
 * Keeps the data and the actions behind the read-only view of one claim. The constructor derives
 * the groups, the total and the receipt list once. start() then launches a few coroutines that
 * share one cursor over the receipts, read each picture through the backend, shrink it on a worker
 * thread and report it with thumbChanged. Copying and exporting also go through the backend's
 * functions, whose app-wide versions are put together here. The state can be deleted while a
 * coroutine waits, so the members are left alone after such a wait unless a QPointer still finds
 * the state.
 */
#include "app/features/expense_claims/screens/expense_report_view_state.h"

#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/services/expense_claim_pdf_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/cover_fit.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/timed_attempt.h"
#include "app/shared/widgets/banner_queue.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <stdexcept>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

    // The picture cut to a square that it covers, at the thumbnail's size;
    // a null image for bytes that are no picture. Off the UI thread: a
    // phone photo takes a while to decode.
    QImage expenseReportViewThumbImage(const QByteArray& bytes)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        // Turns the picture as its EXIF orientation says. The size read below is the one before
        // turning, which does no harm because both sides are checked against the same limit.
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Decoding at a fraction of the size where the format allows it
        // (JPEG does) keeps a 12-megapixel photo from being decoded whole.
        const int side = ExpenseReportViewState::kThumbPixels;
        // Twice the thumbnail's side leaves detail for the smooth scaling below. With a side of
        // 200, a 4000x3000 photo is read at 533x400, while one of 3000x300 is read whole because
        // its height is not above 400.
        if (full.isValid() && full.width() > 2 * side && full.height() > 2 * side)
            reader.setScaledSize(full.scaled(2 * side, 2 * side, Qt::KeepAspectRatioByExpanding));
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        QImage thumb(side, side, QImage::Format_ARGB32_Premultiplied);
        thumb.fill(Qt::transparent);
        QPainter painter(&thumb);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(coverFitRect(image.size(), QRectF(0, 0, side, side)), image);
        // The painter has to let go of the image before it is returned, or it would still be
        // active on it.
        painter.end();
        return thumb;
    }

} // namespace

ExpenseReportViewBackend expenseReportViewBackend()
{
    ExpenseReportViewBackend backend;
    backend.readReceipt = [](QString url) -> QCoro::Task<QByteArray> {
        // The PDF's limits: a receipt that does not come within them is
        // shown as one that could not be loaded.
        const ExpenseRepository repository;
        QCoro::Task<QByteArray> read = repository.readReceipt(std::move(url), ExpenseClaimPdfService::kReceiptMaxBytes);
        // The attempt ends in one of three ways: with an error, with a value, or with neither when
        // the time ran out. The error is looked at first so that its own message reaches the log
        // instead of the timeout's.
        TimedAttempt<QByteArray> attempt = co_await attemptWithin(std::move(read), ExpenseClaimPdfService::kReceiptTimeoutMs);
        if (attempt.error)
            std::rethrow_exception(attempt.error);
        if (!attempt.value)
            throw std::runtime_error("The receipt took too long to load");
        QByteArray bytes = std::move(*attempt.value);
        co_return bytes;
    };
    backend.generatePdf = [](std::vector<ExpenseCategory> categories, std::vector<claims::ExpenseItem> items,
                              ExpenseReport report) {
        return ExpenseClaimPdfService::generate(std::move(categories), std::move(items), std::move(report), false);
    };
    backend.sharePdf = [](QByteArray bytes, QString fileName) {
        return shareBytes(std::move(bytes), std::move(fileName), u"application/pdf"_s);
    };
    backend.setClipboardText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
    backend.showBanner = [](QString text) { BannerQueue::instance().show(text, std::chrono::seconds(4)); };
    return backend;
}

ExpenseReportViewState::ExpenseReportViewState(ExpenseReport report, std::vector<claims::ExpenseItem> items,
    std::vector<ExpenseCategory> categories, ExpenseReportViewBackend backend, QObject* parent)
    : QObject(parent)
    , report_(std::move(report))
    , items_(std::move(items))
    , categories_(std::move(categories))
    , backend_(std::move(backend))
{
    // Worked out once: the view never follows later changes of the report.
    groups_ = groupClaimItems(items_);
    total_ = claimTotal(items_);
    // A URL that occurs twice stays twice in the list but has one thumbnail entry: a, b, a gives
    // three URLs and two thumbnails, both loading.
    for (const claims::ExpenseItem& item : items_) {
        for (const QString& url : item.receiptUrls) {
            receiptUrls_ << url;
            thumbs_.insert(url, ExpenseReceiptThumb {});
        }
    }
}

ExpenseReportViewState::~ExpenseReportViewState() = default;

QString ExpenseReportViewState::totalLabel() const
{
    return u"Total ("_s + claimItemCount(int(items_.size())) + u')';
}

QString ExpenseReportViewState::categoryName(const QString& categoryId) const
{
    return expenseCategoryName(categories_, categoryId);
}

QString ExpenseReportViewState::textReport() const { return buildClaimTextReport(report_, items_, categories_); }

void ExpenseReportViewState::start()
{
    if (started_)
        return;
    started_ = true;
    // Two receipts get two readers, ten get four. A reader runs at once up to its first wait, so a
    // read that fails immediately can emit thumbChanged before start() returns; connect to the
    // signal first.
    for (int i = 0; i < kReceiptReaders && i < receiptUrls_.size(); ++i)
        runInBackground(readThumbs(), u"ExpenseReportViewState.readThumbs"_s);
}

QCoro::Task<> ExpenseReportViewState::readThumbs()
{
    const QPointer<ExpenseReportViewState> self(this);
    // Each reader takes the next receipt nobody has taken yet.
    while (self && nextThumb_ < receiptUrls_.size()) {
        // The cursor moves on before any wait, and the readers take turns on one thread, so no two
        // of them get the same position.
        const QString url = receiptUrls_.at(nextThumb_++);
        // Skips a repeated URL once its first read has finished. The contains() check is needed
        // because value() on an unknown URL returns a default entry, which counts as loading.
        if (!thumbs_.contains(url) || thumbs_.value(url).status != ExpenseReceiptThumb::Status::loading)
            continue;
        ExpenseReceiptThumb thumb;
        try {
            const QByteArray bytes = co_await readReceipt(url);
            // The worker gets its own reference to the bytes and touches nothing of the state, so
            // it can finish even if the state is deleted meanwhile.
            QFuture<QImage> decoding = QtConcurrent::run(expenseReportViewThumbImage, bytes);
            thumb.image = co_await decoding;
        } catch (...) {
            // A failure ends this receipt, not the reader: the image stays null and the loop goes
            // on to the next URL.
            log::logFailure(log::ui(), u"ExpenseReportViewState.readReceipt", std::current_exception());
        }
        if (!self)
            co_return;
        // A null image covers both a read that threw and bytes that could not be decoded.
        thumb.status = thumb.image.isNull() ? ExpenseReceiptThumb::Status::failed : ExpenseReceiptThumb::Status::loaded;
        // Stored before the signal, so that a slot calling thumb() gets the new status. The loop
        // tests self again afterwards, as a slot may delete the state.
        thumbs_.insert(url, thumb);
        emit thumbChanged(url);
    }
}

QCoro::Task<QByteArray> ExpenseReportViewState::readReceipt(QString url) const
{
    if (!backend_.readReceipt)
        throw std::runtime_error("Receipts cannot be read here");
    // The copy lives in this coroutine's frame, which keeps the function and its captures alive
    // during the wait even if the state goes.
    const auto read = backend_.readReceipt;
    QByteArray bytes = co_await read(std::move(url));
    co_return bytes;
}

void ExpenseReportViewState::copyReport()
{
    if (backend_.setClipboardText)
        backend_.setClipboardText(textReport());
    if (backend_.showBanner)
        backend_.showBanner(u"Report copied to clipboard"_s);
}

namespace {

    // Lowers the flag when the export ends, unless the state went first.
    struct ExpenseReportViewExporting {
        QPointer<ExpenseReportViewState> state;
        // Points into the state, so it may be written only while the QPointer is set.
        bool* flag;
        ~ExpenseReportViewExporting()
        {
            if (state)
                *flag = false;
        }
    };

} // namespace

QCoro::Task<> ExpenseReportViewState::exportPdf()
{
    if (exporting_ || !backend_.generatePdf || !backend_.sharePdf)
        co_return;
    exporting_ = true;
    // Declared right after the flag is raised, so every way out lowers it again, an exception from
    // the generation or the sharing included.
    const ExpenseReportViewExporting lower {this, &exporting_};
    // The name and both functions are taken before the first wait; after it the state may be gone,
    // and nothing below reads a member.
    const QString fileName = ExpenseClaimPdfService::fileName(report_);
    const auto generate = backend_.generatePdf;
    const auto share = backend_.sharePdf;
    QByteArray bytes = co_await generate(categories_, items_, report_);
    // A cancelled save dialog is no failure.
    static_cast<void>(co_await share(std::move(bytes), fileName));
}

std::vector<HelpSection> ExpenseReportViewState::helpSections()
{
    return {
        {u"receipt_long"_s, u"Report Layout"_s,
            u"Expenses are grouped by category with subtotals for each group and a grand total card at the bottom."_s},
        {u"photo"_s, u"Viewing Receipts"_s,
            u"Tap any receipt thumbnail to open it full-screen. Pinch to zoom in on the details."_s},
        {u"picture_as_pdf"_s, u"Export PDF"_s,
            u"Tap the PDF icon in the header to generate and share a formatted A4 PDF of the report."_s},
        {u"content_copy"_s, u"Copy to Clipboard"_s,
            u"Tap the copy icon in the header to copy a plain-text version of the full report to the clipboard, "
            u"ready to paste into an email or document."_s},
    };
}

} // namespace orvello
