#pragma once

#include <QAbstractEventDispatcher>

#include <atomic>
#include <chrono>
#include <unordered_map>

namespace orvello::server {

// An event loop that waits on epoll. Qt's own loops hand every socket of the
// thread to poll() on each pass, so a server holding a thousand connections
// spends most of its time asking the kernel about sockets that have nothing
// to say; epoll is told of a socket once and answers with the ready ones
// only, so a pass costs what is ready rather than what is open.
//
// Install it before the loop's thread starts (QThread::setEventDispatcher,
// or QCoreApplication::setEventDispatcher before the application).
class EpollEventDispatcher : public QAbstractEventDispatcher {
public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Watched {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        QSocketNotifier* exception = nullptr;
    };
    struct Timer {
        qint64 interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        Clock::time_point due;
        // Not fired again from a loop its own handler runs.
        bool firing = false;
    };

    void watch(int fd, const Watched& w, bool known);
    bool fireTimers();
    int waitMilliseconds() const;
    void drainWakeUps();

    int epoll_ = -1;
    int wakeUp_ = -1; // an eventfd
    std::atomic<bool> wakeUpPending_ {false};
    std::atomic<bool> interrupted_ {false};
    std::unordered_map<int, Watched> sockets_;
    std::unordered_map<int, Timer> timers_;
};

} // namespace orvello::server
