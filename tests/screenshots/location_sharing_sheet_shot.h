/*
 * Returns a factory that takes the host context and hands back a shown 720 by 760 window ready to
 * be grabbed. The factory installs the platform services and the light theme, then takes one of
 * two paths: the consent dialog alone, or the sheet with its saving, consent and permission steps
 * replaced by stubs. On both paths a coroutine is started in the background and the event loop is
 * then pumped for a fixed time, so queued work can run before the window is returned.
 */
#pragma once

// "My location sharing" over an empty window: sharing switched on, two
// other members, the end four hours ahead. With `consent`, the consent
// question that the first switch-on in a group asks.

#include "app/features/location/sheets/location_sharing_sheet.h"
#include "app/features/location/sheets/location_sharing_sheet_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace location_sharing_sheet_shot {

inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Keeps polling for the whole time even when no event is pending, because processEvents
    // returns as soon as the queue is empty.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline QCoro::Task<orvello::LocationPermission> grantedShot() { co_return orvello::LocationPermission::whileInUse; }

inline std::function<QWidget*(platform::HostContext&)> sheetShot(bool consent)
{
    return [consent](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(720, 760);
        window->setAutoFillBackground(true);
        window->show();
        if (consent) {
            orvello::AppDialog* dialog = orvello::buildLocationConsentDialog(window);
            // The dialog goes in as a parameter, not a capture: a coroutine copies its parameters
            // into its frame, while captures would die with this temporary lambda.
            orvello::runInBackground(
                [](orvello::AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog),
                QString());
            settle(300);
            return window;
        }
        // Fixed before the sheet is built, so that times it takes from Clock do not vary between
        // runs.
        orvello::Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 30)));
        orvello::LocationSharingSheetArgs args;
        args.groupId = QStringLiteral("shotLocation");
        args.otherMembers = {{QStringLiteral("shotBea"), QStringLiteral("Bea Lindqvist")},
            {QStringLiteral("shotBen"), QStringLiteral("Ben Okafor")}};
        args.save = [](orvello::MemberLocation, bool) -> QCoro::Task<> { co_return; };
        args.disable = []() -> QCoro::Task<> { co_return; };
        orvello::LocationSharingSheetServices services = orvello::LocationSharingSheetServices::standard(window);
        // Replaces two of the standard services, so neither a recorded consent nor a permission
        // prompt is needed to switch sharing on.
        services.hasConsented = [](const QString&) { return true; };
        services.requestPermission = [] { return grantedShot(); };
        auto* sheet = new orvello::LocationSharingSheet(std::move(args), std::move(services));
        orvello::BottomSheet::Options options;
        options.maxHeightFraction = 1.0;
        orvello::BottomSheet::open(sheet, options, window);
        orvello::runInBackground(sheet->state().setSharing(true), QString());
        settle(500);
        // Reset only after the last wait, since the sheet may still read the clock while events
        // run.
        orvello::Clock::reset();
        return window;
    };
}

} // namespace location_sharing_sheet_shot
