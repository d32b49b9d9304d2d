/*
 * Turns document and query snapshots into spaced calls of one reload callback. Each snapshot is
 * compared with the documents its target last held; a difference not caused by pending writes
 * passes through noteChange() to schedule(), which starts the reload timer or, while an edit
 * holds, announces the change and waits. fire() then hands over the collected keys and resets the
 * cycle. First snapshots also release the coroutines waiting in listening(), with a timeout as the
 * fallback.
 */
#include "app/shared/services/live_reload.h"

#include "app/shared/utils/log.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace orvello {

namespace {

void logListenFailure(const docstore::StoreError& error) { log::logFailure(log::ui(), u"LiveReload.watch", error); }

// A free coroutine with its own copy of the result, so it can finish after the LiveReload is gone.
// An answer and a time-out look the same to the awaiter.
QCoro::Task<> awaitListening(PendingResult<bool> result)
{
    co_await result.wait();
}

} // namespace

// What a listener last saw, by document path, so that a snapshot that only
// restates it (a confirmation from the server, a cache snapshot followed by
// the server's) is no change.
struct LiveReload::Target {
    QString key;
    bool seen = false;
    // The screen's read ended before the first snapshot came.
    bool readBeforeFirst = false;
    // Sorted by path, so a query that returns the same documents in another order compares equal.
    std::map<QString, docstore::Map> documents;
    docstore::ListenerRegistration listener;

    // True when the snapshot's documents differ from the last ones seen.
    bool take(const std::vector<docstore::DocumentSnapshot>& docs)
    {
        std::map<QString, docstore::Map> next;
        for (const docstore::DocumentSnapshot& doc : docs) {
            // A missing document gets no entry, so a deletion shows as a difference: one entry
            // before, none now.
            if (doc.exists())
                next.emplace(doc.reference().path(), doc.data());
        }
        // The first snapshot has no baseline: compared with the empty map, any existing document
        // would look like a change. readBeforeFirst decides instead.
        const bool first = !seen;
        seen = true;
        const bool differs = next != documents;
        documents = std::move(next);
        return first ? readBeforeFirst : differs;
    }
};

LiveReload::LiveReload(Reload reload, QObject* parent)
    : QObject(parent)
    , reload_(std::move(reload))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { fire(false); });
    recheck_.setSingleShot(true);
    recheck_.setInterval(kRecheckMs);
    // Single-shot, but schedule() starts it again while the form is still open, so the question
    // repeats every 250 ms until the change can be shown.
    connect(&recheck_, &QTimer::timeout, this, [this] {
        if (unshown_)
            schedule();
    });
    listeningTimeout_.setSingleShot(true);
    listeningTimeout_.setInterval(kFirstSnapshotWaitMs);
    connect(&listeningTimeout_, &QTimer::timeout, this, [this] { resolveListening(true); });
}

// The wrapper is never an empty function, even around an empty `reload`, so the check in fire()
// cannot catch that case and the lambda tests it itself.
LiveReload::LiveReload(std::function<void()> reload, QObject* parent)
    : LiveReload(Reload([reload = std::move(reload)](const QStringList&) {
        if (reload)
            reload();
    }),
          parent)
{
}

LiveReload::~LiveReload()
{
    clear();
    resolveListening(true);
}

void LiveReload::watch(const docstore::DocumentReference& doc, const QString& key)
{
    // `doc` may be captured by reference because add() calls this lambda before returning. The
    // snapshot callback outlives the call and holds only `this` and the target's address.
    add(key, [this, &doc](Target* raw) {
        return doc.listen(
            [this, raw](const docstore::DocumentSnapshot& snapshot) {
                take(raw, {snapshot}, snapshot.metadata().hasPendingWrites);
            },
            logListenFailure);
    });
}

void LiveReload::watch(const docstore::Query& query, const QString& key)
{
    add(key, [this, &query](Target* raw) {
        return query.listen(
            [this, raw](const docstore::QuerySnapshot& snapshot) {
                take(raw, snapshot.docs(), snapshot.metadata().hasPendingWrites);
            },
            logListenFailure);
    });
}

void LiveReload::add(const QString& key, const std::function<docstore::ListenerRegistration(Target*)>& listen)
{
    // Allocated on its own so that the address given to the callback stays valid when targets_
    // grows or shifts.
    auto target = std::make_unique<Target>();
    target->key = key;
    try {
        target->listener = listen(target.get());
    } catch (const std::exception& error) {
        log::logFailure(log::ui(), u"LiveReload.watch", error);
        return;
    }
    targets_.push_back(std::move(target));
}

void LiveReload::take(Target* target, const std::vector<docstore::DocumentSnapshot>& docs, bool pendingWrites)
{
    // Must be read before target->take(), which sets `seen`.
    const bool first = !target->seen;
    // The screen's own writes show once the store has them; only what came
    // from elsewhere reloads it.
    if (target->take(docs) && !pendingWrites)
        noteChange(target->key);
    if (first && !listeningWaiters_.empty())
        resolveListening(false);
}

bool LiveReload::allSeen(const QString& key) const
{
    // With "a" answered and "b" not, "a" gives true and the empty key false. No matching target
    // also gives true, so after clear() every waiter is released.
    return std::all_of(targets_.begin(), targets_.end(),
        [&](const auto& t) { return t->seen || (!key.isEmpty() && t->key != key); });
}

QCoro::Task<> LiveReload::listening(const QString& key)
{
    PendingResult<bool> result;
    if (allSeen(key)) {
        result.resolve(true);
    } else {
        listeningWaiters_.push_back({key, result});
        // The first waiter's deadline serves all: one that joins 1000 ms later waits at most about
        // 500 ms more.
        if (!listeningTimeout_.isActive())
            listeningTimeout_.start();
    }
    return awaitListening(std::move(result));
}

void LiveReload::resolveListening(bool all)
{
    // Resolving resumes nobody at once (PendingResult queues it), so the list
    // is not changed under this loop.
    std::erase_if(listeningWaiters_, [&](ListeningWaiter& w) {
        if (!all && !allSeen(w.key))
            return false;
        w.result.resolve(true);
        return true;
    });
    // Left running, it would cut short the wait of the next caller, since listening() does not
    // restart an active timer.
    if (listeningWaiters_.empty())
        listeningTimeout_.stop();
}

bool LiveReload::isWatching(const QString& key) const
{
    return std::any_of(targets_.begin(), targets_.end(), [&](const auto& t) { return t->key == key; });
}

QStringList LiveReload::watchedKeys() const
{
    QStringList keys;
    for (const auto& target : targets_) {
        if (!keys.contains(target->key))
            keys << target->key;
    }
    return keys;
}

void LiveReload::unwatch(const QString& key)
{
    // An empty key matches only targets watched without one, unlike in markRead(). Changes already
    // noted under the key still reload.
    std::erase_if(targets_, [&](const auto& t) { return t->key == key; });
    if (!listeningWaiters_.empty())
        resolveListening(false);
}

void LiveReload::markRead(const QString& key)
{
    for (auto& target : targets_) {
        if (!target->seen && (key.isEmpty() || target->key == key))
            target->readBeforeFirst = true;
    }
}

void LiveReload::clear()
{
    // Listeners first: none may report into a half-cleared list.
    for (auto& target : targets_)
        target->listener.remove();
    targets_.clear();
    if (!listeningWaiters_.empty())
        resolveListening(false);
}

void LiveReload::setEditing(bool editing)
{
    if (editing_ == editing)
        return;
    editing_ = editing;
    if (!editing_ && unshown_)
        schedule();
}

void LiveReload::reloadNow()
{
    timer_.stop();
    fire(true);
}

void LiveReload::noteChange(const QString& key)
{
    if (!changedKeys_.contains(key))
        changedKeys_ << key;
    // Set before schedule(), which may emit changedElsewhere() to slots that ask
    // hasUnshownChange().
    unshown_ = true;
    schedule();
}

bool LiveReload::holding() const
{
    return editing_ || (editingCheck_ && editingCheck_());
}

void LiveReload::tell()
{
    if (told_)
        return;
    told_ = true;
    emit changedElsewhere();
}

void LiveReload::schedule()
{
    if (holding()) {
        tell();
        // setEditing(false) brings it back; a form that closes by itself is
        // noticed by asking again.
        if (!editing_)
            recheck_.start();
        return;
    }
    if (timer_.isActive())
        return;
    // 300 ms after a reload, with an interval of 1000, the wait is 700; after 1500 ms, or before
    // any reload, it is 0. Even 0 goes through the event loop, which lets changes delivered
    // together join.
    const qint64 wait = sinceReload_.isValid() ? std::max<qint64>(0, intervalMs_ - sinceReload_.elapsed()) : 0;
    timer_.start(int(wait));
}

void LiveReload::fire(bool asked)
{
    // An edit may have begun while the timer ran, so the hold is checked again; schedule() then
    // announces the change and keeps it.
    if (!asked && holding()) {
        schedule();
        return;
    }
    recheck_.stop();
    unshown_ = false;
    told_ = false;
    sinceReload_.restart();
    // Emptied before the reload runs, so a change noted during it belongs to the next round.
    const QStringList keys = std::exchange(changedKeys_, {});
    emit reloading();
    // The reload may end this object (the screen closing): nothing is
    // touched after it.
    Reload reload = reload_;
    if (reload)
        reload(keys);
}

} // namespace orvello
