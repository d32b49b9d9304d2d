/*
 * Builds the vehicles screen and fills its state directly with one net-worth item and three
 * vehicles, each in its own renewal state. registry turns day counts into registry data through
 * daysAhead, so due dates move along with the application clock. The data goes in after the screen
 * is constructed and before it is shown, followed by a 300 ms event pump.
 */
#pragma once

// The vehicles screen with three vehicles in different renewal states: a
// net-worth car whose tax and insurance are due soon, a standalone car whose
// MOT has lapsed, and a van declared off the road. Fed to the state; nothing
// is stored.

#include "app/features/vehicles/screens/vehicles_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <functional>

namespace vehicles_screen_shot {

using shot_support::spinUntil;

// Midnight of the day that many days from now; a negative count gives a past date.
inline QDateTime daysAhead(int days)
{
    return QDateTime(orvello::Clock::now().date().addDays(days), QTime(0, 0));
}

// Takes the MOT and tax dates as day counts from today, each beside its status text. The two are
// independent: nothing here checks that a status fits its date.
inline orvello::DvlaVehicleData registry(const char* vrn, const char* make, const char* mot, int motDays,
    const char* tax, int taxDays)
{
    orvello::DvlaVehicleData d;
    d.registrationNumber = QString::fromUtf8(vrn);
    d.make = QString::fromUtf8(make);
    d.motStatus = QString::fromUtf8(mot);
    d.motExpiryDate = daysAhead(motDays);
    d.taxStatus = QString::fromUtf8(tax);
    d.taxDueDate = daysAhead(taxDays);
    return d;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new orvello::VehiclesScreen;
        window->setStartsOnShow(false);
        window->setAutoFillBackground(true);
        window->resize(1280, 800);

        orvello::NetWorthItem car;
        car.id = QStringLiteral("family-car");
        car.name = QStringLiteral("Family car");
        car.type = orvello::NetWorthItemType::car;
        orvello::AssetDetails details;
        // Written in lower case with a space, while the linked vehicle carries AB12CDE. The two
        // are tied by item id below, not by this text.
        details.vrn = QStringLiteral("ab12 cde");
        car.assetDetails = details;
        car.createdAt = orvello::Clock::now();

        orvello::VehicleEntry linked;
        linked.id = QStringLiteral("linked");
        linked.vrn = QStringLiteral("AB12CDE");
        linked.linkedNetWorthItemId = car.id;
        // The MOT is 140 days off, but tax falls due in 12 and insurance in 5, so two of the three
        // dates are near.
        linked.dvlaData = registry("AB12CDE", "VOLKSWAGEN", "Valid", 140, "Taxed", 12);
        linked.insuranceExpiryDate = daysAhead(5);
        linked.createdAt = orvello::Clock::now();

        orvello::VehicleEntry lapsed;
        lapsed.id = QStringLiteral("lapsed");
        lapsed.vrn = QStringLiteral("CD34EFG");
        lapsed.customName = QStringLiteral("Runabout");
        // Minus 4 puts the MOT expiry four days in the past, in line with its status text, while
        // tax still has 200 days to run.
        lapsed.dvlaData = registry("CD34EFG", "FORD", "Not valid", -4, "Taxed", 200);
        lapsed.createdAt = orvello::Clock::now();

        orvello::VehicleEntry van;
        van.id = QStringLiteral("van");
        van.vrn = QStringLiteral("XY99ZZZ");
        // Off the road is expressed through the tax status; the tax date itself still lies 20 days
        // ahead.
        van.dvlaData = registry("XY99ZZZ", "TRANSIT CUSTOM", "Valid", 60, "SORN", 20);
        van.createdAt = orvello::Clock::now();

        // Items go in before vehicles, so the car that the linked entry points to is already in
        // the state when that entry arrives.
        window->state()->applyItems({car});
        window->state()->applyVehicles({linked, lapsed, van});
        window->show();
        spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace vehicles_screen_shot
