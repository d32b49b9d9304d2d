/*
 * Helpers for tests: the data folder's path, the code of a thrown service error, a wait that keeps
 * the event loop running, and stored text lists.
 */
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testing_support {

QString dataDirectory()
{
    return qEnvironmentVariable("ORVELLO_DATA_DIR");
}

QString errorCodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::ServiceError& e) {
        return e.code();
    }
    return {};
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition comes before the clock, so one already true succeeds even with a timeout of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns early when nothing is pending; the sleep keeps the loop from
        // taking a whole core.
        QThread::msleep(1);
    }
    return true;
}

docstore::Value textList(const QStringList& texts)
{
    docstore::Array out;
    for (const QString& text : texts)
        out.push_back(docstore::Value(text));
    return docstore::Value(out);
}

} // namespace testing_support
