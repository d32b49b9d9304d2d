/*
 * Opens the chat screen with cannedReply in place of a real backend, types one question and sends
 * it. The caller supplies the sign-in step, which runs after the services are installed and before
 * the screen is built. The clock is held still from then until the answer has had time to appear.
 */
#pragma once

// The assistant chat in the light theme: Ada's question about splitting a
// bill and the reply, on a stand-in for the assistant's server function.

#include "app/features/assistant/ai_assistant_screen.h"
#include "app/features/assistant/ai_assistant_screen_state.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace assistant_shot {

using SignIn = std::function<QString(platform::HostContext&)>;

// Keeps handling events until the time is up, so timers and coroutines go on running; a single
// pass may take up to 20 ms.
inline void settleChat(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Ignores the request and gives the same answer each time, under the "content" key.
inline QCoro::Task<QVariant> cannedReply(QVariantMap)
{
    QVariantMap answer;
    answer.insert(QStringLiteral("content"),
        QStringLiteral("Open the group, tap \"Add expense\", enter the amount and choose who paid. The split follows the "
                       "group's default rule, and you can change it for this expense before saving."));
    co_return QVariant(answer);
}

inline std::function<QWidget*(platform::HostContext&)> chatShot(SignIn signIn)
{
    return [signIn](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        signIn(ctx);
        // Fixes the time at 14:05 on 7 March 2025, so anything read through Clock is the same on
        // each run.
        orvello::Clock::setFixed(QDateTime(QDate(2025, 3, 7), QTime(14, 5)));
        auto* window = new orvello::AiAssistantScreen(cannedReply);
        window->resize(480, 720);
        window->setAutoFillBackground(true);
        window->show();
        QElapsedTimer waited;
        waited.start();
        // Gives up after five seconds, and the question is then sent anyway.
        while (window->state()->loadingContext() && waited.elapsed() < 5000)
            settleChat(20);
        window->state()->setInputText(QStringLiteral("How do I split a dinner bill with my flatmates?"));
        orvello::runInBackground(window->state()->send(), QString());
        settleChat(500);
        // The fixed time is shared state, so it is released here; otherwise it would carry over
        // into whatever runs next.
        orvello::Clock::reset();
        return window;
    };
}

} // namespace assistant_shot
