/*
 * Produces a claim PDF from sample data and shows its page in a window. `receiptPhoto` paints the
 * receipt pictures, `sampleClaimPdf` keeps them in a map under made-up addresses and gives the PDF
 * service a reader that looks them up there, and `pdfPageShot` passes the finished bytes to the
 * page window. The items and the map are linked by those addresses alone, so they must be spelled
 * alike in both.
 */
#pragma once

// The claim PDF with its receipts: the first page of a month's claim, two
// columns beside the receipt pictures, fitted to the window on grey as a
// viewer shows a page at "fit page".

#include "app/features/expense_claims/services/expense_claim_pdf_service.h"
#include "app/shared/themes/app_themes.h"
#include "tests/screenshots/pdf_page_shot_support.h"

#include <QBuffer>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>

namespace expense_claim_pdf_shot {

// A till receipt photographed on a dark desk.
inline QByteArray receiptPhoto(const QString& shop, const QStringList& lines, const QString& total)
{
    QImage photo(330, 460, QImage::Format_RGB32);
    photo.fill(QColor(0x5D, 0x40, 0x37));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    // The paper leaves a margin of desk around it: 30 pixels left and right (330 - 30 - 270) and
    // 20 above and below (460 - 20 - 420).
    painter.fillRect(QRect(30, 20, 270, 420), QColor(0xFA, 0xF8, 0xF2));
    painter.setPen(QColor(0x30, 0x30, 0x30));
    QFont font(QStringLiteral("Noto Sans Mono"));
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(30, 40, 270, 30), Qt::AlignHCenter, shop);
    font.setPixelSize(14);
    font.setBold(false);
    painter.setFont(font);
    // `y` moves down 26 pixels a line, so three lines sit at 100, 126 and 152 and leave it at 178;
    // the rule is then drawn at 184 and the total at 194. The total stays on the paper, which ends
    // at 440, for up to 11 lines.
    int y = 100;
    for (const QString& line : lines) {
        painter.drawText(QRect(50, y, 230, 20), Qt::AlignLeft, line);
        y += 26;
    }
    painter.drawLine(50, y + 6, 280, y + 6);
    font.setBold(true);
    painter.setFont(font);
    // The word and the amount share one rectangle, aligned left and right, so they stand on the
    // same line.
    painter.drawText(QRect(50, y + 16, 230, 20), Qt::AlignLeft, QStringLiteral("TOTAL"));
    painter.drawText(QRect(50, y + 16, 230, 20), Qt::AlignRight, total);
    // The painter has to finish before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 80);
    return bytes;
}

inline QByteArray sampleClaimPdf()
{
    using orvello::claims::ExpenseItem;
    const auto day = [](int d) { return QDateTime(QDate(2025, 4, d), QTime(12, 0)); };
    // Held by a shared pointer so that the reader's copy keeps the pictures alive for as long as
    // the reader exists.
    auto receipts = std::make_shared<std::map<QString, QByteArray>>();
    (*receipts)[QStringLiteral("receipt://hotel")] = receiptPhoto(QStringLiteral("THE GRAND HOTEL"),
        {QStringLiteral("Room 214   1 night"), QStringLiteral("Breakfast"), QStringLiteral("City tax")},
        QStringLiteral("£142.00"));
    (*receipts)[QStringLiteral("receipt://lunch")] = receiptPhoto(QStringLiteral("CAFÉ ROMA"),
        {QStringLiteral("2 x Soup of the day"), QStringLiteral("1 x Panini"), QStringLiteral("3 x Coffee")},
        QStringLiteral("£38.40"));
    std::vector<ExpenseItem> items;
    // The amount is taken as given and not worked out from the miles, so the two must be kept in
    // step by hand: 120 miles at 45p is the 54 passed for the trip. The rate is set just for items
    // with miles.
    const auto add = [&](const char* id, const char* category, const char* description, int d, double amount,
                         std::optional<double> miles = std::nullopt, QStringList urls = {}) {
        ExpenseItem item;
        item.id = QString::fromUtf8(id);
        item.categoryId = QString::fromUtf8(category);
        item.description = QString::fromUtf8(description);
        item.date = day(d);
        item.amount = amount;
        item.mileage = miles;
        if (miles)
            item.mileageRatePence = 45;
        item.receiptUrls = std::move(urls);
        item.createdAt = day(d);
        items.push_back(item);
    };
    add("i1", "hotel", "The Grand, Leeds", 3, 142, std::nullopt, {QStringLiteral("receipt://hotel")});
    add("i2", "car_mileage", "Office to Leeds and back", 3, 54, 120);
    add("i3", "food", "Lunch with the client team", 4, 38.4, std::nullopt, {QStringLiteral("receipt://lunch")});
    add("i4", "train", "", 9, 64.5);
    // This address is left out of the map on purpose of the sample: the reader throws for it,
    // which gives the claim a receipt that cannot be read.
    add("i5", "parking", "Station car park", 9, 12, std::nullopt, {QStringLiteral("receipt://lost")});
    orvello::ExpenseReport report;
    report.id = QStringLiteral("shotClaim");
    report.title = QStringLiteral("April 2025 – Leeds client visits");
    report.year = 2025;
    report.month = 4;
    report.status = orvello::ExpenseReportStatus::submitted;
    report.submittedAt = QDateTime(QDate(2025, 5, 2), QTime(9, 0));
    report.notes = QStringLiteral("Mileage at the company rate; parking receipt to follow by post.");
    // The address is taken by value so that it lives in the coroutine's frame. The captured map is
    // reached through the lambda itself, so `reader` must stay in scope until the PDF is done. The
    // exception reaches whoever awaits the task.
    const orvello::ExpenseClaimPdfService::ReceiptReader reader = [receipts](QString url) -> QCoro::Task<QByteArray> {
        const auto found = receipts->find(url);
        if (found == receipts->end())
            throw std::runtime_error("not-found: no such receipt");
        co_return found->second;
    };
    // Blocks until the PDF is generated while still running the event loop; an exception that
    // escapes the generator is thrown again here.
    return QCoro::waitFor(orvello::ExpenseClaimPdfService::generate(
        orvello::ExpenseCategory::builtIn(), items, report, true, reader));
}

inline std::function<QWidget*(platform::HostContext&)> pdfPageShot()
{
    // The host context is ignored, since the PDF needs no installed services.
    return [](platform::HostContext&) -> QWidget* { return shot_support::pdfPageWindow(sampleClaimPdf(), QStringLiteral("expenseClaimPdfShot")); };
}

} // namespace expense_claim_pdf_shot
