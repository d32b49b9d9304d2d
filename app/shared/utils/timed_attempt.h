#pragma once

// A read given a time limit: what it answered in time, or nothing once the
// limit passed. A late answer is dropped, but the read itself runs on to
// its end, since nothing can stop it halfway.

#include "app/shared/utils/async.h"
#include "app/shared/utils/pending_result.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace orvello {

// Its value or its failure; neither means it ran out of time.
template <typename T>
struct TimedAttempt {
    std::optional<T> value;
    std::exception_ptr error;
    bool answered() const { return value.has_value() || error != nullptr; }
};

template <typename T>
QCoro::Task<TimedAttempt<T>> attemptWithin(QCoro::Task<T> task, int limitMs)
{
    PendingResult<TimedAttempt<T>> pending;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [pending]() mutable { pending.resolve(TimedAttempt<T> {}); });
    timer->start(limitMs);
    runInBackground(
        [](QCoro::Task<T> read, PendingResult<TimedAttempt<T>> out) -> QCoro::Task<> {
            TimedAttempt<T> attempt;
            try {
                attempt.value = co_await std::move(read);
            } catch (...) {
                attempt.error = std::current_exception();
            }
            out.resolve(std::move(attempt));
        }(std::move(task), pending),
        QString());
    const std::optional<TimedAttempt<T>> result = co_await pending.wait();
    co_return result.value_or(TimedAttempt<T> {});
}

} // namespace orvello
