/*
 * Builds the add-vehicle screen on a canned backend whose lookup always fails, types into it,
 * presses the button and waits for the error before handing the window to the caller. Services and
 * theme are set up before the screen is constructed.
 */
#pragma once

// The add-vehicle form after a registration the registry does not know:
// the registration and nickname as typed and the failure above the button.
// Nothing is stored.

#include "app/features/vehicles/screens/add_vehicle_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "platform/functions/functions.h"
#include "tests/screenshots/shot_support.h"

#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace add_vehicle_shot {

using shot_support::spinUntil;

inline std::function<QWidget*(platform::HostContext&)> screenShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        orvello::AddVehicleBackend backend;
        backend.lookup = [](QString) -> QCoro::Task<QVariantMap> {
            throw platform::FunctionsError(QStringLiteral("not-found"), QStringLiteral("Vehicle Not Found"));
            // Not reached, but a co_ keyword in the body is what makes this lambda a coroutine:
            // the exception is then kept in the task and surfaces where that is awaited, instead
            // of escaping from the call itself.
            co_return QVariantMap();
        };
        backend.addVehicle = [](std::optional<QString>, orvello::DvlaVehicleData, QString) -> QCoro::Task<QString> {
            co_return QString();
        };
        auto* window = new orvello::AddVehicleScreen(std::move(backend));
        window->setAutoFillBackground(true);
        window->resize(1280, 800);
        window->show();
        window->registrationField()->setText(QStringLiteral("zz99 zzz"));
        window->nicknameField()->setText(QStringLiteral("Weekend car"));
        window->addButton()->click();
        auto* state = window->state();
        spinUntil([state] { return state->errorMessage().has_value(); }, 2000);
        // This condition never holds, so the wait runs to its limit and gives the window time to
        // settle after the error is set.
        spinUntil([] { return false; }, 200);
        return window;
    };
}

} // namespace add_vehicle_shot
