#include "platform/auth/local/password_hash_pool.h"

#include "platform/core/service_error.h"

namespace platform {

PasswordHashPool::PasswordHashPool(int threads)
    : threadLimit_(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()))
{
    threads_.setMaxThreadCount(threadLimit_);
    // Argon2 takes its memory per hash: a thread kept idle holds none.
    threads_.setExpiryTimeout(30 * 1000);
}

PasswordHashPool::~PasswordHashPool()
{
    stop();
    threads_.waitForDone();
}

PasswordHashPool::Place::Place(std::shared_ptr<PasswordHashPool> pool, std::shared_ptr<Waiter> waiter)
    : pool_(std::move(pool))
    , waiter_(std::move(waiter))
{
}

PasswordHashPool::Place::Place(Place&& other) noexcept
    : pool_(std::move(other.pool_))
    , waiter_(std::move(other.waiter_))
{
}

PasswordHashPool::Place& PasswordHashPool::Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        release();
        pool_ = std::move(other.pool_);
        waiter_ = std::move(other.waiter_);
    }
    return *this;
}

PasswordHashPool::Place::~Place() { release(); }

void PasswordHashPool::Place::release()
{
    if (pool_ && waiter_)
        pool_->release(*waiter_);
    pool_.reset();
    waiter_.reset();
}

void PasswordHashPool::Awaiter::await_resume() const
{
    if (waiter->stopped)
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("The account service is stopping."));
}

QCoro::Task<PasswordHashPool::Place> PasswordHashPool::take(QStringList shares, bool needsThread)
{
    if (stopped_)
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("The account service is stopping."));
    auto waiter = std::make_shared<Waiter>();
    if (shares.isEmpty())
        shares << QStringLiteral("own:%1").arg(++nextOwnShare_);
    waiter->shares = std::move(shares);
    waiter->needsThread = needsThread;
    const QString first = waiter->shares.constFirst();
    auto& queue = waitingByShare_[first];
    if (queue.empty())
        turnOrder_.push_back(first);
    queue.push_back(waiter);
    waiting_.insert(waiter);
    dispatch();
    // Named: GCC mishandles a temporary awaitable inside co_await.
    Awaiter granted {this, waiter};
    co_await granted;
    waiting_.erase(waiter);
    co_return Place(shared_from_this(), waiter);
}

bool PasswordHashPool::grantable(const Waiter& w) const
{
    // Work without a thread waits, too, until one is free, and leaves it to
    // the next: while real checks fill the pool, an unknown address is kept
    // waiting as a known one would be, and never keeps anyone else waiting.
    if (threadsInUse_ >= threadLimit_)
        return false;
    return std::none_of(w.shares.begin(), w.shares.end(), [&](const QString& s) { return busy_.count(s) > 0; });
}

void PasswordHashPool::grant(const std::shared_ptr<Waiter>& w)
{
    for (const QString& s : w->shares)
        busy_.insert(s);
    if (w->needsThread) {
        ++threadsInUse_;
        ++threadPlacesGiven_;
    }
    w->granted = true;
    // Not yet suspended: take() finds it granted and goes on at once.
    if (!w->handle)
        return;
    QMetaObject::invokeMethod(
        &context_, [w] {
            if (!w->stopped)
                w->handle.resume();
        },
        Qt::QueuedConnection);
}

void PasswordHashPool::release(Waiter& w)
{
    if (w.released)
        return;
    w.released = true;
    for (const QString& s : w.shares)
        busy_.erase(s);
    if (w.needsThread)
        --threadsInUse_;
    if (!stopped_)
        dispatch();
}

void PasswordHashPool::dispatch()
{
    // One place at a time, from the front of the turn order: the share just
    // served goes to the back, behind every other share that waits.
    for (bool given = true; given;) {
        given = false;
        for (auto it = turnOrder_.begin(); it != turnOrder_.end(); ++it) {
            auto queue = waitingByShare_.find(*it);
            const std::shared_ptr<Waiter> head = queue->second.front();
            if (!grantable(*head))
                continue;
            queue->second.pop_front();
            const QString share = *it;
            turnOrder_.erase(it);
            if (queue->second.empty())
                waitingByShare_.erase(queue);
            else
                turnOrder_.push_back(share);
            grant(head);
            given = true;
            break;
        }
    }
}

void PasswordHashPool::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    waitingByShare_.clear();
    turnOrder_.clear();
    // Granted ones whose resumption is still queued fail too: whoever waited
    // may be going away with this pool.
    const auto pending = std::exchange(waiting_, {});
    for (const auto& w : pending) {
        w->stopped = true;
        if (w->handle)
            w->handle.resume();
    }
}

} // namespace platform
