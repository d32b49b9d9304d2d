#pragma once

#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace testing_support {

// deleteLater() is carried out by an event loop, not by processEvents().
template <typename T>
bool deletedSoon(const QPointer<T>& object)
{
    return waitUntil([&object] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    });
}

// The result of an awaited page, dialog or sheet that the test started and
// reads once it arrives (nullopt: dismissed without a result).
template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
};

namespace detail {
template <typename T>
QCoro::Task<> recordOutcome(QCoro::Task<std::optional<T>> task, std::shared_ptr<Outcome<T>> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}
} // namespace detail

template <typename T>
std::shared_ptr<Outcome<T>> startAwaiting(QCoro::Task<std::optional<T>> task)
{
    auto out = std::make_shared<Outcome<T>>();
    detail::recordOutcome<T>(std::move(task), out);
    return out;
}

// A shown top-level window for widgets that place themselves inside their
// host (sheets, banners).
class HostWindowTest {
protected:
    explicit HostWindowTest(QSize size)
    {
        window_.resize(size);
        window_.show();
    }

    QWidget window_;
};

} // namespace testing_support
