#pragma once

#include "platform/core/service_error.h"
#include "platform/docstore/value.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace testing_support {

// A QString from a literal, for tests that spell out many names and ids.
inline QString s(const char* text) { return QString::fromUtf8(text); }

// A stored list of texts: member ids and the like.
docstore::Value textList(const QStringList& texts);

// Holds back the fakes' answers until the test opens it: a fake awaits
// `qCoro(gate, &TestGate::opened)`. A signal of its own, since QCoro's
// await of a Qt private signal (objectNameChanged and the like) binds a
// reference to null, which the sanitized run reports.
class TestGate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// The temporary data folder the test main created for this process
// (ORVELLO_DATA_DIR points at it). Tests that need a fresh folder of their
// own make a QTemporaryDir.
QString dataDirectory();

// Runs the event loop until `task` finishes and returns its value; rethrows
// its exception. QCoro::waitFor alone never returns when the task throws
// after it has suspended, so the exception is carried out by hand.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& err) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            err = std::current_exception();
        }
    }(std::move(task), result, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
inline void await(QCoro::Task<>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<> t, std::exception_ptr& err) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            err = std::current_exception();
        }
    }(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

// The code() of the platform::ServiceError `task` (or `action`) fails with;
// empty when it finishes without one. Other exceptions pass through, so a
// failure of the wrong kind still fails the test loudly.
template <typename T>
QString errorCodeOf(QCoro::Task<T>&& task)
{
    try {
        if constexpr (std::is_void_v<T>)
            await(std::move(task));
        else
            (void)await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return e.code();
    }
    return {};
}
QString errorCodeOf(const std::function<void()>& action);

// Spins the event loop until `done()` is true or `timeoutMs` elapses.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace testing_support
