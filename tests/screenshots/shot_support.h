#pragma once

// What the screenshot builders share: waiting on the event loop, and on a
// task, without a test framework around them, and the sample accounts.

#include "platform/auth/auth.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace shot_support {

// Runs the event loop until `done` or for `timeoutMs`; what `done` says then.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs `task` to its end, ten seconds at the most. A failure is printed and
// the shot goes on: it then shows what the failure left.
inline void await(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> t, bool& d) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "screenshots: %s\n", e.what());
        }
        d = true;
    }(std::move(task), done);
    spinUntil([&] { return done; });
}

inline std::shared_ptr<platform::Auth> auth(platform::HostContext& ctx)
{
    return ctx.registry->get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
}

// Signs in the sample account of `email`, made on its first use; its id,
// empty without an auth service.
inline QString signInSample(platform::HostContext& ctx, const QString& email)
{
    await([](std::shared_ptr<platform::Auth> a, QString address) -> QCoro::Task<> {
        if (!a)
            co_return;
        const QString password = QStringLiteral("sample password");
        co_await a->signOut();
        try {
            co_await a->signInWithEmailAndPassword(address, password);
        } catch (...) {
        }
        if (!a->currentUser())
            co_await a->createUserWithEmailAndPassword(address, password);
    }(auth(ctx), email));
    const auto user = auth(ctx) ? auth(ctx)->currentUser() : std::nullopt;
    return user ? user->uid : QString();
}

} // namespace shot_support
