#pragma once

// The house pattern for asynchronous work.
//
// Every operation that may wait returns a QCoro::Task<T>. A screen's state
// co_awaits it and, because the screen may have been closed while it waited,
// touches itself only while it still exists. QPointer gives that check:
//
//     QCoro::Task<> ProfileScreenState::load()
//     {
//         QPointer<ProfileScreenState> self(this);
//         const User user = co_await repository_.getCurrentUser();
//         if (!self)            // the screen closed while we waited
//             co_return;
//         user_ = user;
//         emit changed();
//     }
//
// applyWhileAlive() packages that for the common case of "start this, and
// when it finishes hand the result to the owner if it is still there".
// runInBackground() is for work whose result nobody waits for ("without
// waiting"): a failure is logged as "Context: " + the error, never thrown
// into the event loop.

#include <QDebug>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace orvello {

inline QString describeException(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// Awaits `task`; when it succeeds and `owner` is still alive, calls
// apply(owner, result). A failure is logged under `context` and `apply` is
// not called.
template <typename T, typename Owner, typename Apply>
QCoro::Task<> applyWhileAlive(QPointer<Owner> owner, QCoro::Task<T> task, Apply apply, QString context)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (owner)
                apply(owner.data());
        } else {
            T result = co_await std::move(task);
            if (owner)
                apply(owner.data(), std::move(result));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << context + QStringLiteral(": ") + describeException(failure);
}

// Starts `task` without waiting for it. Its failure is logged under
// `context` (or dropped silently when `context` is empty).
inline void runInBackground(QCoro::Task<> task, QString context)
{
    [](QCoro::Task<> t, QString ctx) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            if (!ctx.isEmpty())
                qDebug().noquote() << ctx + QStringLiteral(": ") + describeException(std::current_exception());
        }
    }(std::move(task), std::move(context));
}

} // namespace orvello
