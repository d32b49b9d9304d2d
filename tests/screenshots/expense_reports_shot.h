/*
 * Builds ready-to-render claim screens from literal data: each factory returns a closure that
 * takes a host context and hands back a filled widget. Both closures install the platform services
 * and the light theme before they create a widget, and wait out a fixed time before returning it.
 * The list screen has its rows pushed straight into its state, while the single-claim screen takes
 * its report and items through the constructor and fetches receipt pictures through a backend
 * callback.
 */
#pragma once

// The claim reports screen as a new user first sees it (the guide), the
// same screen with claims of two years in every status, and one claim in
// the read-only view with its groups, total and receipt thumbnails. Fed to
// the states; nothing is stored.

#include "app/features/expense_claims/screens/expense_report_create_dialog.h"
#include "app/features/expense_claims/screens/expense_report_view_screen.h"
#include "app/features/expense_claims/screens/expense_reports_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace expense_reports_shot {

// Leaves the submitted and paid dates and the notes at their defaults; viewShot fills them in on
// its own report afterwards. The id is read as Latin-1 and the title as UTF-8, so wider characters
// belong in the title only.
inline orvello::ExpenseReport shotReport(const char* id, const char* title, int year, int month,
    orvello::ExpenseReportStatus status)
{
    orvello::ExpenseReport r;
    r.id = QString::fromLatin1(id);
    r.title = QString::fromUtf8(title);
    r.year = year;
    r.month = month;
    r.status = status;
    return r;
}

// `createDialog`: under the dialog that makes a new report.
inline std::function<QWidget*(platform::HostContext&)> reportsShot(bool withReports, bool createDialog = false)
{
    return [withReports, createDialog](platform::HostContext& ctx) -> QWidget* {
        using S = orvello::ExpenseReportStatus;
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::ExpenseReportsScreen(orvello::ExpenseReportsBackend {});
        // The backend is an empty value, so the screen must not start loading when it is shown;
        // its rows come from applyReports below.
        screen->setStartsOnShow(false);
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        if (withReports) {
            screen->state()->applyReports({
                shotReport("may25", "May 2025 Expenses", 2025, 5, S::draft),
                shotReport("apr25", "Trip: London & Paris", 2025, 4, S::submitted),
                shotReport("mar25", "March 2025 Expenses", 2025, 3, S::paid),
                shotReport("dec24", "December 2024 Expenses", 2024, 12, S::paid),
                shotReport("nov24", "Client workshop, Leeds", 2024, 11, S::paid),
            });
        }
        if (createDialog) {
            // Over the screen, filtered to the drafts (the yellow filter icon).
            screen->state()->setStatusFilter(S::draft);
            auto* dialog = new orvello::ExpenseReportCreateDialog(screen);
            // The co_await lasts as long as the dialog stays open, so it runs in the background
            // and the closure can still return. The dialog goes in as an argument, not a capture,
            // because a coroutine's parameters live in its frame while the captures of this
            // temporary lambda would be gone after the statement.
            orvello::runInBackground(
                [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
                QString());
        }
        // The condition never holds, so this wait always runs to its limit.
        shot_support::spinUntil([] { return false; }, 200);
        return screen;
    };
}

// A till receipt: a white slip with a few grey lines on a desk colour.
inline QByteArray shotReceiptImage(const QColor& desk, int lines)
{
    QImage image(360, 480, QImage::Format_RGB32);
    image.fill(desk);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFAFAFA));
    p.drawRect(60, 30, 240, 420);
    p.setBrush(QColor(0x9E9E9E));
    // Every third bar is 200 wide, the others 140. The slip ends at y 450, so 14 bars are the most
    // that fit: the last starts at 60 + 13 * 28 = 424 and ends at 432, while a fifteenth would
    // start at 452.
    for (int i = 0; i < lines; ++i)
        p.drawRect(80, 60 + i * 28, i % 3 == 0 ? 200 : 140, 8);
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The id is the category plus the day, such as "food8", so two items of one category need
// different days. The amount is taken as given and not worked out from the miles: 120 miles at 45
// pence is 54 pounds, which the caller must pass itself.
inline orvello::claims::ExpenseItem shotItem(const char* category, const char* description, int day, double amount,
    std::optional<double> miles = std::nullopt, QStringList receipts = {})
{
    orvello::claims::ExpenseItem item;
    item.id = QString::fromLatin1(category) + QString::number(day);
    item.categoryId = QString::fromLatin1(category);
    item.description = QString::fromUtf8(description);
    item.date = QDateTime(QDate(2025, 4, day), QTime(0, 0));
    item.amount = amount;
    item.mileage = miles;
    if (miles)
        item.mileageRatePence = 45;
    item.receiptUrls = std::move(receipts);
    item.createdAt = item.date;
    return item;
}

// `atEnd`: scrolled down to the total and the receipts.
inline std::function<QWidget*(platform::HostContext&)> viewShot(bool atEnd)
{
    return [atEnd](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::ExpenseReport report = shotReport("apr25", "Trip: London & Paris", 2025, 4,
            orvello::ExpenseReportStatus::paid);
        report.submittedAt = QDateTime(QDate(2025, 5, 2), QTime(10, 0));
        report.paidAt = QDateTime(QDate(2025, 5, 20), QTime(10, 0));
        report.notes = QStringLiteral("Client visits in London and Paris, booked through the travel desk.");
        // The amounts add up to 674.90. Food occurs on two days, so one group holds more than one
        // item, and the mileage of the 10th stands before items of the 9th, so the input is not in
        // date order.
        const std::vector<orvello::claims::ExpenseItem> items {
            shotItem("train", "London to Paris return", 7, 184.5, std::nullopt, {QStringLiteral("r1")}),
            shotItem("hotel", "Hotel du Nord, two nights", 8, 312, std::nullopt, {QStringLiteral("r2"), QStringLiteral("r3")}),
            shotItem("food", "Team dinner", 8, 86.4, std::nullopt, {QStringLiteral("r4")}),
            shotItem("car_mileage", "", 10, 54, 120),
            shotItem("food", "", 9, 14.2),
            shotItem("taxi", "Gare du Nord to the client", 9, 23.8, std::nullopt, {QStringLiteral("broken")}),
        };
        orvello::ExpenseReportViewBackend backend;
        // As a coroutine, this keeps the exception for "broken" in the task and raises it where
        // the task is awaited, not at the call. It captures nothing and takes the url by value, so
        // nothing dangles if it is suspended.
        backend.readReceipt = [](QString url) -> QCoro::Task<QByteArray> {
            if (url == QStringLiteral("broken"))
                throw std::runtime_error("not found");
            // Ids must be one letter and a number from 1 up, since n - 1 indexes the colours. "r1"
            // gives the first colour and 8 bars, "r4" the last colour and 14 bars.
            const int n = url.mid(1).toInt();
            const QColor desks[] = {QColor(0x8D6E63), QColor(0x607D8B), QColor(0xA1887F), QColor(0x78909C)};
            co_return shotReceiptImage(desks[(n - 1) % 4], 6 + n * 2);
        };
        auto* screen = new orvello::ExpenseReportViewScreen(
            report, items, orvello::ExpenseCategory::builtIn(), std::move(backend));
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        if (atEnd) {
            // Kept at the end through the renderer's resizes.
            QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
            QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });
            // The signal reports only later changes of range, so the range that already exists
            // needs this first jump.
            bar->setValue(bar->maximum());
        }
        shot_support::spinUntil([] { return false; }, 400);
        return screen;
    };
}

} // namespace expense_reports_shot
