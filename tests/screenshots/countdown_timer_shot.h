#pragma once

// The app-wide timer's alarm over the whole program (the red layer and the
// "Timer finished!" dialog), and the Timer and Stopwatch tabs while each
// runs.

#include "app/features/countdown/screens/countdown_stopwatch_tab.h"
#include "app/features/countdown/screens/countdown_timer_tab.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <optional>

namespace countdown_timer_shot {

using Build = std::function<QWidget*(platform::HostContext&)>;
using Prepare = std::function<void(platform::HostContext&)>;

// The instant the clock is pinned at, if it is (two reads a moment apart
// agree): a shot that pins it to drive the timer leaves it as it found it.
inline std::optional<QDateTime> pinnedClock()
{
    const QDateTime first = orvello::Clock::now();
    QThread::msleep(3);
    if (orvello::Clock::now() == first)
        return first;
    return std::nullopt;
}

inline void restoreClock(const std::optional<QDateTime>& pinned)
{
    if (pinned)
        orvello::Clock::setFixed(*pinned);
    else
        orvello::Clock::reset();
}

using shot_support::spinUntil;

// The program started by `startApp` with `signIn`'s account, its timer run
// out: the alarm sounds (silently here) until the window goes.
inline Build alarmShot(std::function<Build(Prepare)> startApp, std::function<QString(platform::HostContext&)> signIn)
{
    return [startApp, signIn](platform::HostContext& ctx) -> QWidget* {
        QWidget* window = startApp([signIn](platform::HostContext& c) { signIn(c); })(ctx);
        orvello::CountdownTimerService& timer = orvello::CountdownTimerService::instance();
        // A second's timer, its end passed: the next tick rings.
        const std::optional<QDateTime> pinned = pinnedClock();
        const QDateTime now = pinned ? *pinned : QDateTime::currentDateTime();
        timer.updateSetS(1);
        orvello::Clock::setFixed(now);
        timer.timerStart();
        orvello::Clock::setFixed(now.addSecs(3));
        timer.timerTick();
        restoreClock(pinned);
        spinUntil([] { return false; }, 400);
        QObject::connect(window, &QObject::destroyed, [] {
            orvello::CountdownTimerService& t = orvello::CountdownTimerService::instance();
            t.dismissAlert();
            t.timerReset();
        });
        return window;
    };
}

// A 25-minute timer started five minutes ago: the ring four-fifths full.
inline Build timerTabShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* service = new orvello::CountdownTimerService(orvello::CountdownTimerService::Backend{});
        auto* tab = new orvello::CountdownTimerTab(service);
        service->setParent(tab);
        const std::optional<QDateTime> pinned = pinnedClock();
        const QDateTime now = pinned ? *pinned : QDateTime::currentDateTime();
        service->updateSetM(25);
        orvello::Clock::setFixed(now.addSecs(-300));
        service->timerStart();
        restoreClock(pinned);
        service->timerTick();
        tab->setAutoFillBackground(true);
        tab->resize(1280, 800);
        return tab;
    };
}

// The stopwatch running for a minute and a bit.
inline Build stopwatchTabShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* service = new orvello::CountdownTimerService(orvello::CountdownTimerService::Backend{});
        auto* tab = new orvello::CountdownStopwatchTab(service);
        service->setParent(tab);
        const std::optional<QDateTime> pinned = pinnedClock();
        const QDateTime now = pinned ? *pinned : QDateTime::currentDateTime();
        orvello::Clock::setFixed(now.addMSecs(-83'470));
        service->swStart();
        restoreClock(pinned);
        service->stopwatchTick();
        tab->setAutoFillBackground(true);
        tab->resize(1280, 800);
        return tab;
    };
}

} // namespace countdown_timer_shot
