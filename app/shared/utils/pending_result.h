#pragma once

// A result that arrives later, once: the pushed page that pops, the dialog
// that closes, the sheet that slides away. Whoever opened it co_awaits
// wait(); whoever closes it calls resolve().
//
// The waiter is resumed from the event loop, never inside resolve(): the
// closing code (a button's click handler, a page being torn down) finishes
// first, so the awaiting coroutine cannot re-enter it halfway.

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace orvello {

template <typename T>
class PendingResult {
public:
    PendingResult()
        : state_(std::make_shared<State>())
    {
    }

    bool isResolved() const { return state_->done; }

    // The first call wins; later calls are ignored.
    void resolve(std::optional<T> value)
    {
        if (state_->done)
            return;
        state_->value = std::move(value);
        state_->done = true;
        std::coroutine_handle<> waiter = std::exchange(state_->waiter, {});
        if (!waiter)
            return;
        QCoreApplication* app = QCoreApplication::instance();
        if (app)
            QMetaObject::invokeMethod(app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        else
            waiter.resume();
    }

    // May be awaited once; the result is also kept for later readers.
    QCoro::Task<std::optional<T>> wait() const
    {
        std::shared_ptr<State> state = state_;
        // A plain pointer in the awaiter; see app/shared/utils/async.h.
        co_await Awaiter{state.get()};
        // A copy, so that the kept result stays for later readers.
        std::optional<T> value = state->value;
        co_return value;
    }

private:
    struct State {
        std::optional<T> value;
        bool done = false;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        void await_resume() const noexcept {}
    };

    std::shared_ptr<State> state_;
};

} // namespace orvello
