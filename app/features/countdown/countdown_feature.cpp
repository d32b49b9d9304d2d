/*
 * Joins the countdown service to the rest of the app: its state is copied into the shared activity
 * value on every change, and the countdown screen gets its builder in the screen registry.
 */
#include "app/features/countdown/countdown_feature.h"

#include "app/features/countdown/screens/countdown_screen.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/shared/services/countdown_activity.h"
#include "app/shared/utils/screen_registry.h"

#include <QObject>

namespace orvello {

namespace {

void publishActivity(const CountdownTimerService& service)
{
    CountdownActivitySnapshot snapshot;
    snapshot.timerTotalSeconds = service.timerTotalSeconds();
    snapshot.timerRemainingSeconds = service.timerRemainingSeconds();
    snapshot.timerRunning = service.timerRunning();
    snapshot.timerFinished = service.timerFinished();
    snapshot.stopwatchElapsedMs = service.swElapsed();
    snapshot.stopwatchRunning = service.swRunning();
    CountdownActivity::instance().publish(snapshot);
}

} // namespace

void registerCountdownFeature()
{
    CountdownTimerService& service = CountdownTimerService::instance();
    // Every header follows the countdown through the shared activity value;
    // a second registration must not connect it twice.
    static bool connected = false;
    if (!connected) {
        connected = true;
        // The activity is the connection's context object, so Qt drops the connection should the
        // activity be destroyed first.
        QObject::connect(&service, &CountdownTimerService::changed, &CountdownActivity::instance(),
            [&service] { publishActivity(service); });
    }
    // The signal tells only of later changes, so the state at registration is published by hand.
    publishActivity(service);
    ScreenRegistry::instance().setBuilder(
        screens::kCountdown, [](const QVariantMap&) -> QWidget* { return new CountdownScreen; });
}

} // namespace orvello
