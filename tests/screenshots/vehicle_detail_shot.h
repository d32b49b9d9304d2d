/*
 * Produces two widgets for the same car: screenShot returns the detail screen, editorShot the
 * insurance dialog on its own. Both install services and theme, build from hatchback(), show the
 * result and pump events for 300 ms before returning it. Dates that affect status are counted from
 * the application clock, so the car stays in the same renewal state whenever the shot is taken.
 */
#pragma once

// A standalone hatchback with its registry data fetched last week: the MOT
// due in three weeks (amber), road tax paid for months (green) and the
// insurance recorded with its insurer, policy and premium; and the
// insurance editor for the same car. Nothing is stored.

#include "app/features/vehicles/screens/vehicle_detail_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <functional>
#include <memory>

namespace vehicle_detail_shot {

// Moves by calendar days and then sets midnight, so the hour at which the shot runs does not shift
// the result. Negative values go back in time.
inline QDateTime daysFromToday(int days)
{
    return QDateTime(orvello::Clock::now().date().addDays(days), QTime(0, 0));
}

inline orvello::VehicleEntry hatchback()
{
    orvello::DvlaVehicleData d;
    d.registrationNumber = QStringLiteral("LK19WXP");
    d.make = QStringLiteral("VOLKSWAGEN");
    d.colour = QStringLiteral("BLUE");
    d.fuelType = QStringLiteral("PETROL");
    d.yearOfManufacture = 2019;
    d.engineCapacity = 999;
    d.co2Emissions = 108;
    d.motStatus = QStringLiteral("Valid");
    // 21 days is the three weeks meant to show amber; the tax date below, 140 days off, is the
    // green case. Changing either number can change the colour.
    d.motExpiryDate = daysFromToday(21);
    d.taxStatus = QStringLiteral("Taxed");
    d.taxDueDate = daysFromToday(140);
    d.euroStatus = QStringLiteral("EURO 6 AD");
    d.monthOfFirstRegistration = QStringLiteral("2019-05");
    d.dateOfLastV5CIssued = QDateTime(QDate(2022, 8, 12), QTime(0, 0));

    orvello::VehicleEntry v;
    v.id = QStringLiteral("shotHatchback");
    v.vrn = QStringLiteral("LK19WXP");
    v.customName = QStringLiteral("The school run");
    v.dvlaData = d;
    // Keeps the current time of day, unlike the dates from daysFromToday.
    v.dvlaFetchedAt = orvello::Clock::now().addDays(-6);
    // Started 150 days ago and ending in 215, which makes a 365-day policy.
    v.insuranceStartDate = daysFromToday(-150);
    v.insuranceExpiryDate = daysFromToday(215);
    v.insuranceCompany = QStringLiteral("Harbourside Insurance");
    v.insurancePolicyNumber = QStringLiteral("HSI-448120");
    v.insuranceCost = 486.4;
    v.createdAt = orvello::Clock::now().addDays(-400);
    return v;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::VehicleDetailScreen(hatchback(), false, std::nullopt);
        // Has to be set before show(), since it governs what showing the screen sets off.
        screen->setStartsOnShow(false);
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        shot_support::spinUntil([] { return false; }, 300);
        return screen;
    };
}

inline std::function<QWidget*(platform::HostContext&)> editorShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        // The draft is shared with the dialog. It is changed before the dialog is built, so the
        // dialog starts out without an expiry date.
        auto draft = std::make_shared<orvello::VehicleInsuranceDraft>(
            orvello::VehicleInsuranceDraft::of(hatchback(), QStringLiteral("ukUs")));
        // A new policy being entered: the start picked, the expiry still to come.
        draft->expiryDate.reset();
        // No parent is passed, so the dialog stands alone and is itself the returned widget, which
        // the caller must look after.
        orvello::AppDialog* dialog = orvello::buildVehicleInsuranceDialog(draft, nullptr);
        dialog->show();
        shot_support::spinUntil([] { return false; }, 300);
        return dialog;
    };
}

} // namespace vehicle_detail_shot
