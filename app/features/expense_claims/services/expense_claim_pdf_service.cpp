#include "app/features/expense_claims/services/expense_claim_pdf_service.h"

#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/safe_file_name.h"
#include "app/shared/utils/timed_attempt.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <map>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kExpenseClaimPdfNavy {0x00, 0x1A, 0x4D};
const QColor kExpenseClaimPdfLightBlue {0xAA, 0xC4, 0xFF};
const QString kExpenseClaimPdfUnreadReceipt = u"Receipt could not be loaded"_s;

int& expenseClaimPdfReceiptTimeout()
{
    static int limitMs = ExpenseClaimPdfService::kReceiptTimeoutMs;
    return limitMs;
}

pdf::TextStyle expenseClaimPdfStyle(double size, QColor color = Qt::black, bool bold = false, bool italic = false)
{
    pdf::TextStyle s;
    s.size = size;
    s.bold = bold;
    s.italic = italic;
    s.color = color;
    return s;
}

// What became of an item's first receipt.
struct ExpenseClaimPdfReceipt {
    QImage image; // null when it could not be read
};

// The reader is held by this frame, so that a read still running after its
// time-out never outlives what it captured.
QCoro::Task<QByteArray> expenseClaimPdfReadThrough(ExpenseClaimPdfService::ReceiptReader reader, QString url)
{
    QCoro::Task<QByteArray> read = reader(std::move(url));
    QByteArray bytes = co_await std::move(read);
    co_return bytes;
}

QCoro::Task<QByteArray> expenseClaimPdfReadFromStore(QString url)
{
    const ExpenseRepository repository;
    QByteArray bytes = co_await repository.readReceipt(std::move(url), ExpenseClaimPdfService::kReceiptMaxBytes);
    co_return bytes;
}

QCoro::Task<QByteArray> expenseClaimPdfRead(const ExpenseClaimPdfService::ReceiptReader& reader, const QString& url)
{
    if (reader)
        return expenseClaimPdfReadThrough(reader, url);
    return expenseClaimPdfReadFromStore(url);
}

// A receipt is printed at most 240 by 300 points, and drawn at 200 dots
// per inch: a phone's photo is decoded no larger than that (either way up,
// since it may be turned), so a hundred of them never fill the memory.
constexpr int kExpenseClaimPdfLongestSide = 300 * 200 / 72;

// Every receipt is held until the document is written: decoded at four
// bytes a dot, a hundred photos would take some 200 MB. Three bytes a dot
// is all the paper shows (a picture of a byte a dot stays so); what shows
// through a transparent picture is the white page.
QImage expenseClaimPdfCompact(QImage image)
{
    if (image.isNull() || image.format() == QImage::Format_RGB888)
        return image;
    if (image.hasAlphaChannel()) {
        QImage onWhite(image.size(), QImage::Format_RGB888);
        onWhite.fill(Qt::white);
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, image);
        painter.end();
        return onWhite;
    }
    if (image.depth() <= 8)
        return image;
    if (image.format() == QImage::Format_Grayscale16)
        return image.convertToFormat(QImage::Format_Grayscale8);
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage expenseClaimPdfDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    // Photos carry the way up they were taken in; the paper shows it so.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kExpenseClaimPdfLongestSide)
        reader.setScaledSize(size.scaled(kExpenseClaimPdfLongestSide, kExpenseClaimPdfLongestSide, Qt::KeepAspectRatio));
    return expenseClaimPdfCompact(reader.read());
}

// One receipt, given its time; any way of not getting a picture (too late,
// refused, too big, not an image) is the same to the person reading the
// claim, and is named in the log.
QCoro::Task<ExpenseClaimPdfReceipt> expenseClaimPdfReceipt(ExpenseClaimPdfService::ReceiptReader reader, QString url)
{
    QCoro::Task<QByteArray> read = expenseClaimPdfRead(reader, url);
    const TimedAttempt<QByteArray> attempt = co_await attemptWithin(std::move(read), expenseClaimPdfReceiptTimeout());
    ExpenseClaimPdfReceipt receipt;
    constexpr auto where = u"ExpenseClaimPdfService.generate";
    if (attempt.error) {
        log::logFailure(log::ui(), where, attempt.error);
    } else if (!attempt.value) {
        log::logFailure(log::ui(), where, u"A receipt was not read within its time"_s);
    } else if (attempt.value->size() > ExpenseClaimPdfService::kReceiptMaxBytes) {
        log::logFailure(log::ui(), where, u"A receipt is larger than a claim takes"_s);
    } else {
        receipt.image = expenseClaimPdfDecode(*attempt.value);
        if (receipt.image.isNull())
            log::logFailure(log::ui(), where, u"A receipt is not a picture"_s);
    }
    co_return receipt;
}

class ExpenseClaimPdfLayout {
public:
    explicit ExpenseClaimPdfLayout(const std::map<QString, ExpenseClaimPdfReceipt>& receipts)
        : receipts_(receipts)
    {
        withImages_ = std::any_of(
            receipts.begin(), receipts.end(), [](const auto& entry) { return !entry.second.image.isNull(); });
    }

    pdf::ElementPtr header(const ExpenseReport& report) const
    {
        std::vector<pdf::ElementPtr> lines {
            pdf::text(u"EXPENSE CLAIM REPORT"_s, expenseClaimPdfStyle(18, Qt::white, true)),
            pdf::space(8),
            pdf::text(report.title, expenseClaimPdfStyle(14, Qt::white)),
            pdf::space(4),
            pdf::text(u"Period: "_s + claimPeriod(report) + u"  ·  Status: "_s + expenseReportStatusLabel(report.status),
                expenseClaimPdfStyle(11, kExpenseClaimPdfLightBlue)),
        };
        if (report.submittedAt)
            lines.push_back(pdf::text(
                u"Submitted: "_s + claimDate(*report.submittedAt), expenseClaimPdfStyle(11, kExpenseClaimPdfLightBlue)));
        if (report.paidAt)
            lines.push_back(
                pdf::text(u"Paid: "_s + claimDate(*report.paidAt), expenseClaimPdfStyle(11, kExpenseClaimPdfLightBlue)));
        if (report.notes && !report.notes->isEmpty()) {
            lines.push_back(pdf::space(6));
            // Notes may run longer than a page; they break between lines.
            lines.push_back(pdf::flowingText(
                u"Notes: "_s + *report.notes, expenseClaimPdfStyle(11, kExpenseClaimPdfLightBlue, false, true)));
        }
        pdf::BoxStyle band;
        band.fill = kExpenseClaimPdfNavy;
        band.padding = pdf::Edges::all(16);
        return pdf::box(pdf::column(std::move(lines)), band);
    }

    pdf::ElementPtr groupHead(const QString& name, double subtotal) const
    {
        pdf::BoxStyle head;
        head.fill = pdf::colors::lightGrey;
        head.padding = pdf::Edges::symmetric(8, 6);
        const pdf::TextStyle bold = expenseClaimPdfStyle(11, Qt::black, true);
        return pdf::box(
            pdf::row({pdf::text(name, bold), pdf::text(claimMoney(subtotal), bold, pdf::Align::right)}, {1, 0}, 8), head);
    }

    pdf::ElementPtr itemRow(const claims::ExpenseItem& item, const QString& name) const
    {
        const auto found = receipts_.find(item.id);
        const ExpenseClaimPdfReceipt* receipt = found == receipts_.end() ? nullptr : &found->second;
        pdf::BoxStyle padded;
        padded.padding = pdf::Edges::all(8);
        pdf::ElementPtr content = withImages_ ? twoColumn(item, name, receipt) : singleColumn(item, name, receipt);
        return pdf::column({pdf::box(std::move(content), padded), pdf::rule(0.5, pdf::colors::borderGrey)});
    }

    pdf::ElementPtr totalBar(const std::vector<claims::ExpenseItem>& items) const
    {
        pdf::BoxStyle bar;
        bar.fill = kExpenseClaimPdfNavy;
        bar.radius = 4;
        bar.padding = pdf::Edges::symmetric(12, 10);
        const QString label = u"TOTAL  ("_s + claimItemCount(static_cast<int>(items.size())) + u')';
        return pdf::box(pdf::row({pdf::text(label, expenseClaimPdfStyle(12, Qt::white, true)),
                                     pdf::text(claimMoney(claimTotal(items)), expenseClaimPdfStyle(15, Qt::white, true),
                                         pdf::Align::right)},
                            {1, 0}, 8, pdf::VAlign::center),
            bar);
    }

private:
    static std::optional<QString> mileageLine(const claims::ExpenseItem& item)
    {
        if (!item.mileage)
            return std::nullopt;
        return QString::number(*item.mileage, 'f', 1) + u" miles @ "_s
            + QString::number(item.mileageRatePence.value_or(ExpenseRepository::kDefaultMileageRatePence), 'f', 0)
            + u"p/mile"_s;
    }

    static pdf::ElementPtr unreadNotice(pdf::Align align)
    {
        return pdf::text(kExpenseClaimPdfUnreadReceipt, expenseClaimPdfStyle(9, pdf::colors::red, false, true), align);
    }

    static QString description(const claims::ExpenseItem& item, const QString& name)
    {
        return item.description.isEmpty() ? name : item.description;
    }

    static bool unread(const ExpenseClaimPdfReceipt* receipt) { return receipt && receipt->image.isNull(); }

    pdf::ElementPtr singleColumn(
        const claims::ExpenseItem& item, const QString& name, const ExpenseClaimPdfReceipt* receipt) const
    {
        std::vector<pdf::ElementPtr> cell {pdf::text(description(item, name), expenseClaimPdfStyle(10))};
        if (const std::optional<QString> miles = mileageLine(item))
            cell.push_back(pdf::text(*miles, expenseClaimPdfStyle(9, pdf::colors::midGrey)));
        if (unread(receipt))
            cell.push_back(unreadNotice(pdf::Align::left));
        return pdf::row(
            {
                pdf::fixedWidth(pdf::space(0), 8),
                pdf::column(std::move(cell)),
                pdf::text(claimDate(item.date), expenseClaimPdfStyle(10, pdf::colors::midGrey), pdf::Align::center),
                pdf::fixedWidth(
                    pdf::text(claimMoney(item.amount), expenseClaimPdfStyle(10), pdf::Align::right), 70),
            },
            {0, 4, 2, 0}, 0, pdf::VAlign::center);
    }

    pdf::ElementPtr twoColumn(
        const claims::ExpenseItem& item, const QString& name, const ExpenseClaimPdfReceipt* receipt) const
    {
        std::vector<pdf::ElementPtr> left {
            pdf::text(description(item, name), expenseClaimPdfStyle(10, Qt::black, true)),
            pdf::space(3),
            pdf::text(claimDate(item.date), expenseClaimPdfStyle(9, pdf::colors::midGrey)),
        };
        if (const std::optional<QString> miles = mileageLine(item)) {
            left.push_back(pdf::space(2));
            left.push_back(pdf::text(*miles, expenseClaimPdfStyle(9, pdf::colors::midGrey)));
        }
        left.push_back(pdf::space(8));
        left.push_back(pdf::text(claimMoney(item.amount), expenseClaimPdfStyle(12, Qt::black, true)));

        pdf::ElementPtr right;
        if (receipt && !receipt->image.isNull())
            right = pdf::image(receipt->image, QSizeF(240, 300));
        else if (unread(receipt))
            right = unreadNotice(pdf::Align::center);
        else
            right = pdf::space(0);
        return pdf::row({pdf::column(std::move(left)), std::move(right)}, {1, 1}, 12, pdf::VAlign::top);
    }

    const std::map<QString, ExpenseClaimPdfReceipt>& receipts_;
    bool withImages_ = false;
};

QByteArray expenseClaimPdfWrite(const std::vector<ExpenseCategory>& categories, std::vector<claims::ExpenseItem> items,
    const ExpenseReport& report, const std::map<QString, ExpenseClaimPdfReceipt>& receipts)
{
    std::stable_sort(items.begin(), items.end(),
        [](const claims::ExpenseItem& a, const claims::ExpenseItem& b) { return a.date < b.date; });
    const ExpenseClaimPdfLayout layout(receipts);

    pdf::PdfReportWriter writer;
    writer.setTitle(report.title);
    writer.setAuthor(u"Orvello"_s);
    writer.setMargins(QMarginsF(28, 28, 28, 36));
    writer.setFooterStyle(expenseClaimPdfStyle(8, pdf::colors::midGrey));
    writer.setFooterRuleShown(false);

    writer.add(layout.header(report));
    writer.addSpace(12);
    for (const ClaimItemGroup& group : groupClaimItems(items)) {
        const QString name = expenseCategoryName(categories, group.categoryId);
        // A row keeps its rule, and a group's head its first row, on one
        // page: neither is left alone at a page's foot or top.
        for (std::size_t i = 0; i < group.items.size(); ++i) {
            pdf::ElementPtr row = layout.itemRow(group.items[i], name);
            if (i == 0)
                row = pdf::column({layout.groupHead(name, group.subtotal), std::move(row)});
            writer.add(pdf::keepTogether(std::move(row)));
        }
        writer.addSpace(6);
    }
    writer.add(layout.totalBar(items));
    return writer.write();
}

} // namespace

int ExpenseClaimPdfService::setReceiptTimeoutMs(int limitMs)
{
    return std::exchange(expenseClaimPdfReceiptTimeout(), limitMs);
}

QCoro::Task<QByteArray> ExpenseClaimPdfService::generate(std::vector<ExpenseCategory> categories,
    std::vector<claims::ExpenseItem> items, ExpenseReport report, bool includeReceipts, ReceiptReader reader)
{
    std::map<QString, ExpenseClaimPdfReceipt> receipts;
    if (includeReceipts) {
        // One after another, the first receipt of each item only: a claim of
        // many receipts never floods the store.
        for (const claims::ExpenseItem& item : items) {
            if (item.receiptUrls.isEmpty() || receipts.count(item.id))
                continue;
            const QString url = item.receiptUrls.first();
            ExpenseClaimPdfReceipt receipt = co_await expenseClaimPdfReceipt(reader, url);
            receipts.emplace(item.id, std::move(receipt));
        }
    }
    QByteArray bytes = expenseClaimPdfWrite(categories, std::move(items), report, receipts);
    co_return bytes;
}

QString ExpenseClaimPdfService::fileName(const ExpenseReport& report)
{
    QString base;
    base.reserve(report.title.size());
    for (const QChar c : report.title) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-' || c.isSpace();
        if (kept)
            base += u == u' ' ? QChar(u'_') : c;
    }
    // A title of signs only leaves nothing to name the file by; other white
    // space than a blank (a tab) is no part of a file name. What is left is
    // plain ASCII, so the cut keeps the whole name well inside the 255 bytes
    // a file system takes however long the title.
    return safeFileBaseName(base, u"Expense_claim"_s).left(kTitleMaxLength) + u'_' + QString::number(report.year)
        + u'_' + QStringLiteral("%1").arg(report.month, 2, 10, QChar(u'0')) + u".pdf"_s;
}

} // namespace orvello
