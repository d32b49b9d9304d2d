#pragma once

#include "app/shared/utils/pending_result.h"
#include "platform/docstore/document_store.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvello {

// Keeps a screen that reads its data once in step with what other accounts
// and devices write: it listens to the documents and queries the screen
// read and calls the screen's reload when one of them changes. Reloads come
// at most once per interval: the first change after a quiet interval
// reloads at once (changes delivered together are folded into it), later
// ones are folded into one reload at the end of the interval.
//
// A snapshot carrying the store's own pending writes is not a change from
// elsewhere: the screen reloads after its own writes already, so it only
// moves the baseline, and the server's confirmation of the same data that
// follows it is no change either.
//
// While the screen is editing (setEditing(true)) nothing is reloaded under
// the person's hands: changedElsewhere() is emitted once instead, so that the
// screen can say so and offer reloadNow(). Ending the edit reloads what
// changed meanwhile.
//
// Owned by the screen's state; destroying it closes every listener.
class LiveReload : public QObject {
    Q_OBJECT
public:
    // `keys`: the keys given to watch() of the targets that changed since
    // the last reload, each once, in the order they first changed.
    using Reload = std::function<void(const QStringList& keys)>;

    static constexpr int kDefaultIntervalMs = 1000;
    static constexpr int kRecheckMs = 250;
    // How long listening() waits for a listener that does not answer (no
    // server, a refused query) before the screen reads anyway.
    static constexpr int kFirstSnapshotWaitMs = 1500;

    explicit LiveReload(Reload reload, QObject* parent = nullptr);
    explicit LiveReload(std::function<void()> reload, QObject* parent = nullptr);
    ~LiveReload() override;

    // The first snapshot of a target is taken as what the screen read,
    // unless markRead() said the read had finished before it came: it may
    // then hold a change the read missed, and counts as one.
    void watch(const docstore::DocumentReference& doc, const QString& key = {});
    void watch(const docstore::Query& query, const QString& key = {});
    bool isWatching(const QString& key) const;
    // The keys watched, each once, in the order first watched.
    QStringList watchedKeys() const;
    // Closes the listeners given `key`; clear() closes them all.
    void unwatch(const QString& key);
    void clear();
    // The screen's read of the targets given `key` (all when empty) is
    // done; call it after each load.
    void markRead(const QString& key = {});
    // Done once every listener given `key` (all when empty) has had its
    // first answer, or after kFirstSnapshotWaitMs, or when this object goes.
    // A screen that reads after it cannot miss a write: whatever the read
    // did not see comes after that first answer, as a change. Nothing of
    // this object is touched once it is done.
    QCoro::Task<> listening(const QString& key = {});
    int watchCount() const { return int(targets_.size()); }

    void setInterval(int ms) { intervalMs_ = ms; }
    int interval() const { return intervalMs_; }

    void setEditing(bool editing);
    bool isEditing() const { return editing_; }
    // For a screen whose forms open over it (a sheet, a dialog): asked at
    // each change whether one is open; while it is, the change waits as
    // during setEditing(true), and it is shown once the form has closed.
    void setEditingWhile(std::function<bool()> editing) { editingCheck_ = std::move(editing); }
    // A change arrived while editing and is not shown yet.
    bool hasUnshownChange() const { return unshown_; }
    // Reloads at once, whatever the interval; the "Reload" action of a
    // screen that said "Changed on another device".
    void reloadNow();

    // Test seam: a change of the target given `key`, as a listener reports it.
    void noteChange(const QString& key);

signals:
    // A change arrived while editing; emitted once until the next reload.
    void changedElsewhere();
    // Just before each reload.
    void reloading();

private:
    struct Target;
    // Keeps the target `listen` starts; logs and drops it when it cannot.
    void add(const QString& key, const std::function<docstore::ListenerRegistration(Target*)>& listen);
    void take(Target* target, const std::vector<docstore::DocumentSnapshot>& docs, bool pendingWrites);
    // `asked`: the person asked for it, editing or not.
    void fire(bool asked);
    void schedule();
    bool holding() const;
    // Says once per unshown change that it waits.
    void tell();

    bool allSeen(const QString& key) const;
    void resolveListening(bool all);

    struct ListeningWaiter {
        QString key;
        PendingResult<bool> result;
    };

    Reload reload_;
    std::vector<ListeningWaiter> listeningWaiters_;
    QTimer listeningTimeout_;
    int intervalMs_ = kDefaultIntervalMs;
    std::function<bool()> editingCheck_;
    bool editing_ = false;
    bool unshown_ = false;
    bool told_ = false;
    QStringList changedKeys_;
    QTimer timer_;
    // Asks again whether the form over the screen has closed.
    QTimer recheck_;
    QElapsedTimer sinceReload_;
    // Last, so the listeners close before anything they reach goes.
    std::vector<std::unique_ptr<Target>> targets_;
};

} // namespace orvello
