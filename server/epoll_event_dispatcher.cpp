#include "server/epoll_event_dispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace orvello::server {

namespace {

// Ready sockets taken from the kernel in one pass; more wait for the next.
constexpr int kEpollBatch = 256;

std::uint32_t epollEventsOf(QSocketNotifier* read, QSocketNotifier* write, QSocketNotifier* exception)
{
    std::uint32_t events = 0;
    if (read)
        events |= EPOLLIN;
    if (write)
        events |= EPOLLOUT;
    if (exception)
        events |= EPOLLPRI;
    return events;
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent)
    , epoll_(::epoll_create1(EPOLL_CLOEXEC))
    , wakeUp_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (epoll_ < 0 || wakeUp_ < 0)
        throw std::runtime_error(std::string("cannot wait on epoll: ") + std::strerror(errno));
    epoll_event e {};
    e.events = EPOLLIN;
    e.data.fd = wakeUp_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeUp_, &e) != 0)
        throw std::runtime_error(std::string("cannot wait on epoll: ") + std::strerror(errno));
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    ::close(wakeUp_);
    ::close(epoll_);
}

void EpollEventDispatcher::watch(int fd, const Watched& w, bool known)
{
    const std::uint32_t events = epollEventsOf(w.read, w.write, w.exception);
    if (events == 0) {
        // A descriptor already closed has left the set by itself.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        sockets_.erase(fd);
        return;
    }
    epoll_event e {};
    e.events = events;
    e.data.fd = fd;
    // A number may come back for a new socket while the set still holds
    // the old one's (closed without its notifiers going first), or be gone
    // from the set though still listed here: either way the other call
    // puts it right.
    if (::epoll_ctl(epoll_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &e) != 0) {
        const int first = errno;
        if ((first == ENOENT || first == EEXIST) && ::epoll_ctl(epoll_, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &e) == 0)
            return;
        qWarning("EpollEventDispatcher: cannot watch socket %d: %s", fd, std::strerror(first));
    }
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    if (fd < 0)
        return;
    const auto it = sockets_.find(fd);
    const bool known = it != sockets_.end();
    Watched& w = known ? it->second : sockets_[fd];
    switch (notifier->type()) {
    case QSocketNotifier::Read:
        w.read = notifier;
        break;
    case QSocketNotifier::Write:
        w.write = notifier;
        break;
    case QSocketNotifier::Exception:
        w.exception = notifier;
        break;
    }
    watch(fd, w, known);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const auto it = sockets_.find(int(notifier->socket()));
    if (it == sockets_.end())
        return;
    Watched& w = it->second;
    for (QSocketNotifier** slot : {&w.read, &w.write, &w.exception})
        if (*slot == notifier)
            *slot = nullptr;
    watch(it->first, w, true);
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    Timer t;
    t.interval = std::max<qint64>(0, interval);
    t.type = timerType;
    t.object = object;
    t.due = Clock::now() + std::chrono::milliseconds(t.interval);
    timers_[timerId] = t;
}

bool EpollEventDispatcher::unregisterTimer(int timerId) { return timers_.erase(timerId) > 0; }

bool EpollEventDispatcher::unregisterTimers(QObject* object)
{
    return std::erase_if(timers_, [object](const auto& entry) { return entry.second.object == object; }) > 0;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> out;
    for (const auto& [id, t] : timers_)
        if (t.object == object)
            out.append(TimerInfo(id, int(t.interval), t.type));
    return out;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const auto it = timers_.find(timerId);
    if (it == timers_.end())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->second.due - Clock::now()).count();
    return int(std::max<qint64>(0, left));
}

void EpollEventDispatcher::wakeUp()
{
    // One write for all the events posted before the loop next looks: a
    // thread posting thousands does not make as many system calls.
    if (wakeUpPending_.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wakeUp_, &one, sizeof one);
}

void EpollEventDispatcher::interrupt()
{
    interrupted_ = true;
    wakeUp();
}

void EpollEventDispatcher::drainWakeUps()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(wakeUp_, &count, sizeof count);
    wakeUpPending_ = false;
}

int EpollEventDispatcher::waitMilliseconds() const
{
    std::optional<Clock::time_point> first;
    for (const auto& [id, t] : timers_)
        if (!t.firing && (!first || t.due < *first))
            first = t.due;
    if (!first)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - Clock::now()).count();
    return int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max()));
}

bool EpollEventDispatcher::fireTimers()
{
    const auto now = Clock::now();
    std::vector<int> due;
    for (const auto& [id, t] : timers_)
        if (!t.firing && t.due <= now)
            due.push_back(id);
    // In the order they fall due, as a loop that polls fires them.
    std::sort(due.begin(), due.end(), [this](int a, int b) { return timers_.at(a).due < timers_.at(b).due; });
    for (const int id : due) {
        // An earlier timer's handler may have stopped or restarted this one.
        auto it = timers_.find(id);
        if (it == timers_.end() || it->second.firing || it->second.due > now)
            continue;
        Timer& t = it->second;
        // Missed turns are dropped rather than fired in a burst.
        t.due += std::chrono::milliseconds(t.interval);
        if (t.due <= now)
            t.due = now + std::chrono::milliseconds(t.interval);
        t.firing = true;
        QObject* object = t.object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        if (const auto after = timers_.find(id); after != timers_.end())
            after->second.firing = false;
    }
    return !due.empty();
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    interrupted_ = false;
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool mayWait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted_;
    int timeout = 0;
    if (mayWait) {
        timeout = (flags & QEventLoop::X11ExcludeTimers) ? -1 : waitMilliseconds();
        if (timeout != 0)
            emit aboutToBlock();
    }

    std::array<epoll_event, kEpollBatch> events {};
    int n = ::epoll_wait(epoll_, events.data(), kEpollBatch, timeout);
    if (n < 0) {
        if (errno != EINTR)
            qWarning("EpollEventDispatcher: epoll_wait failed: %s", std::strerror(errno));
        n = 0;
    }
    if (timeout != 0)
        emit awake();

    bool handled = false;
    std::vector<std::pair<int, std::uint32_t>> ready;
    ready.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        if (events[std::size_t(i)].data.fd == wakeUp_) {
            drainWakeUps();
            handled = true;
            continue;
        }
        const int fd = events[std::size_t(i)].data.fd;
        const std::uint32_t got = events[std::size_t(i)].events;
        ready.emplace_back(fd, got);
    }
    if (!(flags & QEventLoop::ExcludeSocketNotifiers)) {
        for (const auto& [fd, got] : ready) {
            if (interrupted_)
                break;
            // Looked up again before each: a handler may have stopped or
            // replaced the notifiers of this socket or of a later one.
            const auto notify = [&](QSocketNotifier* Watched::*slot, std::uint32_t wanted) {
                if (!(got & wanted))
                    return;
                const auto it = sockets_.find(fd);
                if (it == sockets_.end())
                    return;
                if (QSocketNotifier* n = it->second.*slot) {
                    QEvent event(QEvent::SockAct);
                    QCoreApplication::sendEvent(n, &event);
                    handled = true;
                }
            };
            // A socket that failed or was hung up on is reported to its
            // readers and writers alike, as poll() does.
            notify(&Watched::read, EPOLLIN | EPOLLHUP | EPOLLERR);
            notify(&Watched::write, EPOLLOUT | EPOLLHUP | EPOLLERR);
            notify(&Watched::exception, EPOLLPRI);
        }
    }
    if (!(flags & QEventLoop::X11ExcludeTimers) && !interrupted_)
        handled = fireTimers() || handled;
    return handled;
}

} // namespace orvello::server
