/*
 * Signs in, puts the sample events into the store or takes them out, and then opens the countdown
 * screen on top of that data. The caller supplies the sign-in and the write as functions, and the
 * user id from the first goes into every event written by the second. The screen is created after
 * the store is ready, and the builder waits for its events to arrive before it changes tab or
 * opens the dialog.
 */
#pragma once

// Ada's countdown screen: four events around today, one of them passed an
// hour and a half ago, or none yet; the event dialog editing one of them;
// and the Timer and Stopwatch tabs as they stand.

#include "app/features/countdown/repositories/countdown_repository.h"
#include "app/features/countdown/screens/countdown_event_dialog.h"
#include "app/features/countdown/screens/countdown_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QCoreApplication>

#include <functional>

namespace countdown_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

// `events` and `empty` differ just in what is stored; the other three also act on the screen once
// it has loaded.
enum class Shot { events, empty, dialog, timer, stopwatch };

using shot_support::spinUntil;

inline std::function<QWidget*(platform::HostContext&)> screenShot(
    Shot shot, SignIn signIn, Put put, orvello::AppThemeMode mode = orvello::AppThemeMode::light)
{
    // The arguments are captured by value because the builder is called after `screenShot` has
    // returned.
    return [shot, signIn, put, mode](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(mode);
        const QString me = signIn(ctx);
        // Relative to now, so the countdowns read as they would today.
        const QDateTime now = QDateTime::currentDateTime();
        struct Sample {
            const char* id;
            const char* name;
            const char* emoji;
            // 64 bits wide because a colour with full alpha, such as 0xFFE91E63, is too large for
            // a signed 32-bit integer and would turn negative.
            qint64 colour;
            QDateTime target;
        };
        // Two targets are fixed times of day on a later date, and two are offsets from `now`: the
        // flight is 19062 seconds ahead, which reads 5 h 17 min 42 s, and the dentist is 5400
        // seconds back.
        const Sample samples[] = {
            {"shotBirthday", "Mum's birthday", "\U0001F382", 0xFFE91E63,
                QDateTime(now.date().addDays(12), QTime(0, 0))},
            {"shotFlight", "Flight to Lisbon", "\u2708\uFE0F", 0xFF2196F3, now.addSecs(5 * 3600 + 17 * 60 + 42)},
            {"shotExam", "Driving test", "\U0001F3AF", 0xFFFF9800, QDateTime(now.date().addDays(40), QTime(9, 30))},
            {"shotDentist", "Dentist", "\U0001F514", 0xFF009688, now.addSecs(-90 * 60)},
        };
        for (const Sample& s : samples) {
            if (shot == Shot::empty) {
                // The samples of an earlier shot go: nothing yet.
                bool done = false;
                // The id is a parameter and not a capture: parameters are copied into the
                // coroutine's frame, while the temporary lambda is gone before a suspended
                // coroutine resumes. The flag is what the wait below watches.
                orvello::runInBackground(
                    [](QString id, bool& d) -> QCoro::Task<> {
                        const orvello::CountdownRepository repository;
                        co_await repository.deleteEvent(id);
                        d = true;
                    }(QString::fromLatin1(s.id), done),
                    QString());
                spinUntil([&done] { return done; }, 5000);
                continue;
            }
            docstore::Map data {{QStringLiteral("name"), QString::fromUtf8(s.name)},
                {QStringLiteral("emoji"), QString::fromUtf8(s.emoji)}, {QStringLiteral("colorValue"), s.colour},
                {QStringLiteral("targetDate"), docstore::Timestamp::fromDateTime(s.target)},
                {QStringLiteral("createdAt"), docstore::Timestamp::fromDateTime(now)}, {QStringLiteral("uid"), me}};
            // The fixed ids give the same document paths on every run, which is how the `empty`
            // shot knows what to delete.
            put(ctx, QStringLiteral("countdownEvents/") + QString::fromLatin1(s.id), std::move(data));
        }

        auto* screen = new orvello::CountdownScreen();
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        orvello::CountdownScreenState* state = screen->state();
        // Leaves the waiting phase as soon as the events are in, or gives up at the time limit.
        spinUntil([state] { return state->eventsPhase() != orvello::CountdownScreenState::EventsPhase::waiting; }, 10000);
        if (shot == Shot::timer)
            state->setTab(orvello::CountdownScreenState::Tab::timer);
        else if (shot == Shot::stopwatch)
            state->setTab(orvello::CountdownScreenState::Tab::stopwatch);
        spinUntil([] { return false; }, 200);
        if (shot == Shot::dialog) {
            const std::vector<orvello::CountdownEvent> events = state->sortedEvents(now);
            // `front()` needs a non-empty list, so the samples must have been stored and loaded by
            // now.
            const orvello::CountdownEventForm form = orvello::CountdownEventForm::forExisting(events.front());
            // Form, repository and parent are passed as parameters for the same reason as the id
            // above. The task runs in the background, so the builder can return with the dialog
            // still open.
            orvello::runInBackground(
                [](orvello::CountdownEventForm f, orvello::CountdownRepository r, QWidget* parent) -> QCoro::Task<> {
                    static_cast<void>(co_await orvello::showCountdownEventDialog(f, r, parent));
                }(form, state->repository(), screen),
                QString());
            spinUntil([] { return false; }, 300);
        }
        return screen;
    };
}

} // namespace countdown_shot
