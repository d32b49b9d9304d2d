/*
 * Builds two kinds of window on canned data: the claim's detail screen in a given status, and the
 * item dialog for a new expense or an existing trip. `backend` answers the screen's requests from
 * `report` and `items`, while `dialogShot` supplies its own receipt reader and borrows the trip
 * from `items`. Both builders install services and the light theme first, and let the event loop
 * run before they return the window.
 */
#pragma once

// A March claim in draft with a hotel, two meals (one with two receipt
// photos) and a mileage trip; the same claim once submitted; and the item
// dialog for a new expense and for the trip. Nothing is stored: the screen
// and the dialog read from fixed answers.

#include "app/features/expense_claims/screens/expense_report_detail_screen.h"
#include "app/features/expense_claims/widgets/claim_item_dialog.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/image_picker.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QImage>
#include <QPainter>

#include <functional>

namespace expense_report_detail_shot {

inline QDateTime marchDay(int day) { return QDateTime(QDate(2026, 3, day), QTime(9, 0)); }

// Any status but draft also gets a submission time, 31 March at 9:00; a draft leaves it unset.
inline orvello::ExpenseReport report(orvello::ExpenseReportStatus status)
{
    orvello::ExpenseReport r;
    r.id = QStringLiteral("shotClaim");
    r.title = QStringLiteral("March — Leeds client visits");
    r.year = 2026;
    r.month = 3;
    r.status = status;
    if (status != orvello::ExpenseReportStatus::draft)
        r.submittedAt = marchDay(31);
    return r;
}

inline orvello::claims::ExpenseItem item(const char* id, const char* category, int day, double amount,
    const char* description, std::optional<double> miles = std::nullopt, int receipts = 0)
{
    orvello::claims::ExpenseItem i;
    i.id = QString::fromUtf8(id);
    i.categoryId = QString::fromUtf8(category);
    i.description = QString::fromUtf8(description);
    i.date = marchDay(day);
    i.amount = amount;
    i.mileage = miles;
    if (miles)
        i.mileageRatePence = 45;
    for (int n = 0; n < receipts; ++n)
        i.receiptUrls << QStringLiteral("shot://receipt/%1/%2").arg(i.id).arg(n);
    i.createdAt = i.date;
    return i;
}

// The order matters: `dialogShot` takes the trip by its position, index 1. Its amount is written
// out to agree with its miles, 120 at 45p being 54.
inline std::vector<orvello::claims::ExpenseItem> items()
{
    return {
        item("hotel", "hotel", 3, 129, "Park Plaza, two nights"),
        item("trip", "car_mileage", 3, 54, "Office to client site and back", 120.0),
        item("dinner", "food", 4, 38.6, "Dinner with the client team", std::nullopt, 2),
        item("lunch", "food", 5, 9.45, ""),
    };
}

// A receipt photo: a paper slip with a few lines on it.
inline QByteArray receiptPhoto(int shade)
{
    QImage image(300, 400, QImage::Format_RGB32);
    // The shade moves red and green and leaves blue alone: 0 gives (120, 110, 100) and 60 gives
    // (180, 170, 100). Above 135 red would pass 255 and the colour would be invalid.
    image.fill(QColor(120 + shade, 110 + shade, 100));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFA, 0xFA, 0xF5));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(50, 30, 200, 340), 6, 6);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 4));
    for (int y = 80; y < 320; y += 28)
        p.drawLine(70, y, y % 56 ? 230 : 180, y);
    // Painting must be finished before the image is read for encoding.
    p.end();
    return orvello::fitJpeg(image, orvello::ImagePickOptions {});
}

inline orvello::ExpenseReportDetailBackend backend(orvello::ExpenseReportStatus status)
{
    orvello::ExpenseReportDetailBackend b;
    // The id asked for is ignored, so the report comes back whatever the screen requests. The
    // status is captured by value because the backend outlives this call.
    b.getReport = [status](QString) -> QCoro::Task<std::optional<orvello::ExpenseReport>> {
        co_return report(status);
    };
    b.getMileageRate = []() -> QCoro::Task<double> { co_return 45.0; };
    // Delivers the list at once, before the registration is returned, so the handler must be ready
    // to run during the call. The items never change afterwards, the error handler is not used,
    // and the registration is an empty one.
    b.streamItems = [](QString, orvello::ExpenseRepository::ItemsHandler onItems,
                        orvello::ExpenseRepository::ErrorHandler) {
        onItems(items());
        return docstore::ListenerRegistration();
    };
    return b;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(orvello::ExpenseReportStatus status)
{
    return [status](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::ExpenseReportDetailScreen(
            QStringLiteral("shotClaim"), orvello::ExpenseCategory::builtIn(), backend(status));
        screen->setStartsOnShow(false);
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        // Started by hand because starting on show is switched off; the canned items can then be
        // in place before the window appears.
        screen->state()->start();
        screen->show();
        shot_support::spinUntil([] { return false; }, 300);
        return screen;
    };
}

inline std::function<QWidget*(platform::HostContext&)> dialogShot(bool mileage)
{
    return [mileage](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::ClaimItemDialogBackend b;
        b.readReceipt = [](QString url, qint64) -> QCoro::Task<QByteArray> {
            // The last character of the address picks the shade, so receipt 0 and receipt 1 of the
            // same item come out in different colours.
            co_return receiptPhoto(url.endsWith(QLatin1Char('0')) ? 0 : 60);
        };
        // Left empty for a new expense; holding an item, it makes the dialog edit that one.
        std::optional<orvello::claims::ExpenseItem> edited;
        if (mileage) {
            // Copied out of a temporary list, so the receipt added next does not reach what
            // `items` returns to others.
            edited = items()[1];
            edited->receiptUrls = {QStringLiteral("shot://receipt/trip/0")};
        }
        auto* state = new orvello::ClaimItemDialogState(
            QStringLiteral("shotClaim"), orvello::ExpenseCategory::builtIn(), edited, 45, b);
        // The new expense is filled in through the state before the dialog is created, so the
        // dialog is built on the finished values. The trip needs none of this, as its values come
        // from `edited`.
        if (!mileage) {
            state->selectCategory(QStringLiteral("food"));
            state->description = QStringLiteral("Team lunch");
            state->setAmountText(QStringLiteral("24.90"));
            state->addNewReceipt(QStringLiteral("/tmp/picked.jpg"));
        }
        auto* dialog = new orvello::ClaimItemDialog(state);
        dialog->show();
        shot_support::spinUntil([] { return false; }, 300);
        return dialog;
    };
}

} // namespace expense_report_detail_shot
