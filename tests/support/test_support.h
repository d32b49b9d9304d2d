#pragma once

#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace testing_support {

// The temporary data folder the test main created for this process
// (ORVELLO_DATA_DIR points at it). Tests that need a fresh folder of their
// own make a QTemporaryDir.
QString dataDirectory();

// Runs the event loop until `task` finishes and returns its value; rethrows
// its exception.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<>&& task)
{
    QCoro::waitFor(std::move(task));
}

// Spins the event loop until `done()` is true or `timeoutMs` elapses.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace testing_support
