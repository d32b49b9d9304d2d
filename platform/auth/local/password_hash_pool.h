#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace platform {

// The threads password hashes are computed on, shared fairly among those
// who ask. Each piece of work names its shares (the address signed in to,
// the connection it came on): at most one piece of each share runs at a
// time, and the waiting work is taken in turn across its first share
// (round robin over addresses), so that a crowd of attempts on some
// addresses does not queue ahead of one attempt on another. Work that needs
// no thread (the wait that stands in for an unknown address's hash) holds
// its shares all the same, and waits for a thread to be free without
// taking it, so that attempts on one address are spaced, and wait for a
// full pool, alike whether or not it has an account. Used on one thread (the one the
// account service lives on); the hashes themselves run on the pool's.
class PasswordHashPool : public std::enable_shared_from_this<PasswordHashPool> {
    struct Waiter;

public:
    // At most `threads` hashes at once; 0 or less: one per core.
    explicit PasswordHashPool(int threads);
    ~PasswordHashPool();
    PasswordHashPool(const PasswordHashPool&) = delete;
    PasswordHashPool& operator=(const PasswordHashPool&) = delete;

    // A place in the pool, its shares (and its thread) held until it goes.
    class Place {
    public:
        Place() = default;
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        ~Place();

        // Runs `work` on one of the pool's threads: the one this place holds.
        template <typename F>
        auto run(F&& work) const
        {
            return QtConcurrent::run(&pool_->threads_, std::forward<F>(work));
        }

    private:
        friend class PasswordHashPool;
        Place(std::shared_ptr<PasswordHashPool> pool, std::shared_ptr<Waiter> waiter);
        void release();
        std::shared_ptr<PasswordHashPool> pool_;
        std::shared_ptr<Waiter> waiter_;
    };

    // Awaited for a place for work of `shares`, the first of them the one
    // taken round robin (none: a share of its own). Work with
    // `needsThread` false takes no thread. Throws "unavailable"
    // when the pool stops first.
    QCoro::Task<Place> take(QStringList shares, bool needsThread = true);

    // Every waiter resumes and fails, so that none is left suspended for
    // good; places already taken stay until they go.
    void stop();

    int threadCount() const { return threadLimit_; }
    // Test seams: what waits, what runs, and how many thread places were
    // given out since the start.
    int waitingCount() const { return int(waiting_.size()); }
    int threadsInUse() const { return threadsInUse_; }
    qint64 threadPlacesGiven() const { return threadPlacesGiven_; }

private:
    struct Waiter {
        QStringList shares;
        bool needsThread = true;
        std::coroutine_handle<> handle;
        bool granted = false;
        bool stopped = false;
        bool released = false;
    };
    struct Awaiter {
        PasswordHashPool* pool;
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->granted || waiter->stopped; }
        void await_suspend(std::coroutine_handle<> handle) const { waiter->handle = handle; }
        void await_resume() const;
    };

    bool grantable(const Waiter& w) const;
    void grant(const std::shared_ptr<Waiter>& w);
    void release(Waiter& w);
    // Gives out every place that can be given, round robin.
    void dispatch();

    QThreadPool threads_;
    int threadLimit_ = 1;
    int threadsInUse_ = 0;
    qint64 threadPlacesGiven_ = 0;
    qint64 nextOwnShare_ = 0;
    bool stopped_ = false;
    std::set<QString> busy_;
    // Waiting work by its first share, first come first within one share;
    // `turnOrder_` holds the first shares with work waiting, the one served
    // last at the back.
    std::map<QString, std::deque<std::shared_ptr<Waiter>>> waitingByShare_;
    std::deque<QString> turnOrder_;
    std::set<std::shared_ptr<Waiter>> waiting_;
    // Granted waiters resume from the event loop, never inside the release
    // of another place (a destructor) nor in a long chain on one stack.
    QObject context_;
};

} // namespace platform
