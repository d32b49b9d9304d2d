#pragma once

// Awaiting a task from a benchmark's plain loop. The embedded store
// finishes most tasks at once, as an awaiting coroutine in the app sees
// them; a nested event loop is started only for a task that is really
// pending, so the timings are the code's, not QEventLoop's.

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace bench_support {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}

template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> out;
    QCoro::Task<> run = capture(std::move(task), &out);
    if (!out)
        QCoro::waitFor(std::move(run));
    return std::move(*out);
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

inline void awaitVoid(QCoro::Task<>&& task)
{
    bool done = false;
    QCoro::Task<> run = captureVoid(std::move(task), &done);
    if (!done)
        QCoro::waitFor(std::move(run));
}

} // namespace bench_support
