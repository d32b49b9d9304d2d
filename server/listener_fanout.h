#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"

#include <qcoro/qcorotask.h>

#include <QCborArray>
#include <QCborMap>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace orvello::server {

class AccessChecks;
struct Connection;

// What one run showed the listeners of one account on one target. Every
// listener told the same run points to the same one, so that thousands of
// listeners on one query hold its list of paths once.
struct ListenerView {
    QStringList current;
    QSet<QString> paths; // of `current`
    // Of `current`, what went to the client reduced (PrivateLedger).
    QSet<QString> withheld;
    QCborArray currentCbor;
};

struct Listener {
    qint64 id = 0;
    // The account it was allowed for: a connection that becomes someone
    // else loses its listeners.
    QString uid;
    QString path; // a document target
    std::optional<docstore::QueryDefinition> query; // or a query target
    qint64 seen = 0; // the sequence the client has everything up to
    bool pushed = false;
    // What the client was last told; null before the first push.
    std::shared_ptr<const ListenerView> view;
    // Listeners with the same key listen to the same target.
    QByteArray targetKey;
    bool queued = false;
    bool running = false;
    bool again = false;
    bool removed = false;
    // Held back while its connection was over its unsent bound: once it is
    // drained the listener runs once, and the client gets the latest state
    // instead of every step to it.
    bool deferred = false;
};

// Re-runs listeners after a change and pushes what changed to each.
//
// One write may concern thousands of listeners, most of them on a few
// targets. The listeners due on one target are run together: the engine
// answers the target once, each account's rights are asked once for all
// of its listeners, and each listener is then told what is new to it. The
// work goes in slices through the event loop, so that other requests are
// answered between them rather than after the whole fan-out.
//
// Each listener has one run at a time, so its pushes leave in the order of
// what they saw; a change during a run asks for one more.
class ListenerFanout : public QObject {
public:
    struct Hooks {
        // The rights of the account a connection is signed in as.
        std::function<std::shared_ptr<AccessChecks>(const Connection&)> checks;
        std::function<void(const std::shared_ptr<Connection>&, const QCborMap&)> push;
        // Whether a connection has more unsent than it may: its listeners
        // wait until it has read it.
        std::function<bool(const Connection&)> overBound;
    };

    ListenerFanout(std::shared_ptr<docstore::StorageEngine> engine, Hooks hooks, QObject* parent = nullptr);
    ~ListenerFanout() override;

    // Asks for a run of `l` of connection `c`, from the event loop.
    void due(const std::shared_ptr<Connection>& c, const std::shared_ptr<Listener>& l);

private:
    struct Due {
        std::weak_ptr<Connection> connection;
        std::shared_ptr<Listener> listener;
    };
    struct Told {
        // Held so that its address, the key, stays its own.
        std::shared_ptr<const ListenerView> before;
        bool push = false;
        qint64 sequence = 0;
        QCborArray upserts;
    };

    // Awaited between pieces of work: goes on at once while the slice
    // lasts, else waits for its turn on a later pass of the event loop.
    struct Turn {
        ListenerFanout* fanout;
        bool await_ready() const noexcept { return !fanout->spent(); }
        void await_suspend(std::coroutine_handle<> waiter) const
        {
            fanout->yielded_.push_back(waiter);
            fanout->schedule();
        }
        void await_resume() const noexcept {}
    };
    Turn turn() { return Turn {this}; }
    bool spent() const;

    void schedule();
    void pump();
    QCoro::Task<> run(std::vector<Due> group);
    void tell(const Due& d, const std::vector<docstore::StoredDocument>& docs, const std::shared_ptr<const ListenerView>& view,
        std::map<std::tuple<bool, qint64, const ListenerView*>, Told>& told);
    void finish(const Due& d, bool failed);

    std::shared_ptr<docstore::StorageEngine> engine_;
    Hooks hooks_;
    // Cleared first when the fanout goes: runs that resume after it end.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Listeners waiting for a run, by target, in the order the targets came.
    QHash<QByteArray, std::vector<Due>> waiting_;
    std::deque<QByteArray> order_;
    // Runs under way that gave up their slice.
    std::deque<std::coroutine_handle<>> yielded_;
    int running_ = 0;
    bool scheduled_ = false;
    QElapsedTimer slice_;
};

} // namespace orvello::server
