#include "server/listener_fanout.h"

#include "server/access_checks.h"
#include "server/private_ledger.h"

#include "platform/core/log.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace orvello::server {

namespace {

// How long the fan-out holds the event loop at a time: a request of
// another connection waits at most about this long for it.
constexpr qint64 kSliceNanos = 1'000'000;

// Targets run at once. Only an engine that waits (PostgreSQL) has several
// under way: while one waits for its answer another is worked on.
constexpr int kRunsAtOnce = 8;

QByteArray keyOf(const Listener& l)
{
    if (!l.query)
        return QByteArrayLiteral("d:") + l.path.toUtf8();
    // The wire form is built the same way for equal queries.
    return QByteArrayLiteral("q:") + QCborValue(wire::toCbor(*l.query)).toCbor();
}

std::shared_ptr<const ListenerView> viewOf(const std::vector<docstore::StoredDocument>& docs)
{
    auto view = std::make_shared<ListenerView>();
    view->current.reserve(qsizetype(docs.size()));
    view->paths.reserve(qsizetype(docs.size()));
    for (const auto& d : docs) {
        view->current << d.path;
        view->paths.insert(d.path);
        view->currentCbor.append(d.path);
        if (PrivateLedger::isReduced(d.data))
            view->withheld.insert(d.path);
    }
    return view;
}

} // namespace

ListenerFanout::ListenerFanout(std::shared_ptr<docstore::StorageEngine> engine, Hooks hooks, QObject* parent)
    : QObject(parent)
    , engine_(std::move(engine))
    , hooks_(std::move(hooks))
{
    slice_.start();
}

ListenerFanout::~ListenerFanout()
{
    *alive_ = false;
    // Each sees the fanout gone and ends, so that none stays suspended.
    auto yielded = std::move(yielded_);
    yielded_.clear();
    for (const auto waiter : yielded)
        waiter.resume();
}

bool ListenerFanout::spent() const { return slice_.nsecsElapsed() >= kSliceNanos; }

void ListenerFanout::due(const std::shared_ptr<Connection>& c, const std::shared_ptr<Listener>& l)
{
    if (!c || l->removed)
        return;
    if (l->running) {
        l->again = true;
        return;
    }
    if (l->queued)
        return;
    if (hooks_.overBound && hooks_.overBound(*c)) {
        l->deferred = true;
        return;
    }
    if (l->targetKey.isEmpty())
        l->targetKey = keyOf(*l);
    l->queued = true;
    auto& group = waiting_[l->targetKey];
    if (group.empty())
        order_.push_back(l->targetKey);
    group.push_back(Due {c, l});
    schedule();
}

void ListenerFanout::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { pump(); });
}

void ListenerFanout::pump()
{
    scheduled_ = false;
    slice_.start();
    // The runs under way go on first, each in its turn; a run that yields
    // again waits for the next pass.
    for (std::size_t turns = yielded_.size(); turns > 0 && !yielded_.empty() && !spent(); --turns) {
        const auto waiter = yielded_.front();
        yielded_.pop_front();
        waiter.resume();
    }
    while (!spent() && running_ < kRunsAtOnce && !order_.empty()) {
        const QByteArray key = order_.front();
        order_.pop_front();
        std::vector<Due> group = waiting_.take(key);
        ++running_;
        run(std::move(group));
    }
    if (!yielded_.empty() || (running_ < kRunsAtOnce && !order_.empty()))
        schedule();
}

void ListenerFanout::finish(const Due& d, bool failed)
{
    Listener& l = *d.listener;
    l.running = false;
    // A failed run is not tried again at once: it would fail the same way
    // in a loop. The next change asks again.
    const bool again = std::exchange(l.again, false) && !failed;
    if (again && !l.removed)
        due(d.connection.lock(), d.listener);
}

QCoro::Task<> ListenerFanout::run(std::vector<Due> group)
{
    const auto alive = alive_;
    const auto engine = engine_;
    std::erase_if(group, [](const Due& d) { return d.listener->removed; });
    for (const auto& d : group) {
        d.listener->queued = false;
        d.listener->running = true;
    }
    // Each account's listeners together: its rights are asked once for all.
    std::stable_sort(group.begin(), group.end(), [](const Due& a, const Due& b) { return a.listener->uid < b.listener->uid; });
    // The engine's answer, for every account: only the checks are each
    // account's own.
    std::optional<std::vector<docstore::StoredDocument>> answer;
    std::optional<std::optional<docstore::StoredDocument>> document;
    for (auto begin = group.begin(); begin != group.end();) {
        const auto end = std::find_if(begin, group.end(), [&](const Due& d) { return d.listener->uid != begin->listener->uid; });
        const std::vector<Due> account(begin, end);
        begin = end;
        co_await turn();
        if (!*alive)
            co_return;
        std::shared_ptr<Connection> caller;
        for (const auto& d : account)
            if (!d.listener->removed)
                if ((caller = d.connection.lock()))
                    break;
        if (!caller) {
            for (const auto& d : account)
                finish(d, true);
            continue;
        }
        const Listener& target = *account.front().listener;
        const QString uid = target.uid;
        std::vector<docstore::StoredDocument> docs;
        bool failed = false;
        try {
            // Asked again each time: the caller may have left the group, or
            // the document changed hands, since the listener began. What is
            // no longer allowed is answered as nothing.
            const auto checks = hooks_.checks(*caller);
            caller.reset();
            if (target.query) {
                const docstore::QueryDefinition q = *target.query;
                AccessPolicy::Request request;
                request.operation = AccessPolicy::Operation::List;
                request.path = q.collectionPath;
                request.query = &q;
                const auto verdict = co_await checks->decide(std::move(request));
                if (!*alive)
                    co_return;
                if (verdict != AccessPolicy::Verdict::Deny) {
                    if (!answer) {
                        auto found = co_await engine->runQuery(q);
                        if (!*alive)
                            co_return;
                        answer = std::move(found);
                        co_await turn();
                        if (!*alive)
                            co_return;
                    }
                    docs = *answer;
                }
                if (verdict == AccessPolicy::Verdict::FilterEach) {
                    docs = co_await checks->readable(std::move(docs));
                    if (!*alive)
                        co_return;
                }
                PrivateLedger ledger(engine, uid);
                docs = co_await ledger.withhold(std::move(docs), &q);
                if (!*alive)
                    co_return;
            } else {
                if (!document) {
                    auto found = co_await engine->getDocument(target.path);
                    if (!*alive)
                        co_return;
                    document = std::move(found);
                }
                if (*document) {
                    AccessPolicy::Request request;
                    request.operation = AccessPolicy::Operation::Get;
                    request.path = target.path;
                    request.before = (*document)->data;
                    const auto verdict = co_await checks->decide(std::move(request));
                    if (!*alive)
                        co_return;
                    if (verdict == AccessPolicy::Verdict::Allow) {
                        PrivateLedger ledger(engine, uid);
                        auto shown = co_await ledger.withhold(**document);
                        if (!*alive)
                            co_return;
                        if (shown)
                            docs.push_back(std::move(*shown));
                    }
                }
            }
            docs = co_await checks->shown(std::move(docs));
            if (!*alive)
                co_return;
            co_await turn();
            if (!*alive)
                co_return;
        } catch (const std::exception& e) {
            if (!*alive)
                co_return;
            platform::log::logFailure(platform::log::server(), u"ListenerFanout.run", e);
            failed = true;
        }
        if (failed) {
            for (const auto& d : account)
                finish(d, true);
            continue;
        }
        const auto view = viewOf(docs);
        // Listeners that were told the same before get the same now: what
        // is new to them is found once.
        std::map<std::tuple<bool, qint64, const ListenerView*>, Told> told;
        for (const auto& d : account) {
            co_await turn();
            if (!*alive)
                co_return;
            tell(d, docs, view, told);
            finish(d, false);
        }
    }
    --running_;
    schedule();
}

void ListenerFanout::tell(const Due& d, const std::vector<docstore::StoredDocument>& docs, const std::shared_ptr<const ListenerView>& view,
    std::map<std::tuple<bool, qint64, const ListenerView*>, Told>& told)
{
    Listener& l = *d.listener;
    const auto c = d.connection.lock();
    if (!c || l.removed)
        return;
    // What was read is dropped, and read again once the client has taken
    // what it was sent: nothing of it is counted as told.
    if (hooks_.overBound && hooks_.overBound(*c)) {
        l.deferred = true;
        return;
    }
    const auto key = std::make_tuple(l.pushed, l.seen, l.view.get());
    auto it = told.find(key);
    if (it == told.end()) {
        Told t;
        t.before = l.view;
        t.sequence = l.seen;
        const ListenerView* before = l.view.get();
        std::vector<docstore::StoredDocument> upserts;
        for (const auto& doc : docs) {
            t.sequence = std::max(t.sequence, doc.version);
            // A document whose version the client has may still be new to
            // it: back in the answer, or now in another form (a private
            // expense reduced, or shown whole), once who shares in it
            // changed.
            const bool reduced = view->withheld.contains(doc.path);
            const bool wasReduced = before && before->withheld.contains(doc.path);
            const bool reformed = reduced != wasReduced || (!l.pushed && reduced);
            const bool returned = l.pushed && before && !before->paths.contains(doc.path);
            if (doc.version > l.seen || reformed || returned)
                upserts.push_back(doc);
        }
        t.push = !l.pushed || !upserts.empty() || !before || view->current != before->current;
        t.upserts = wire::toCbor(upserts);
        it = told.emplace(key, std::move(t)).first;
    }
    const Told& t = it->second;
    l.view = view;
    if (!t.push)
        return;
    l.pushed = true;
    l.seen = t.sequence;
    hooks_.push(c,
        wire::Push {QString(wire::pushes::kChanges),
            QCborMap {{QLatin1String("listenId"), l.id}, {QLatin1String("sequence"), t.sequence}, {QLatin1String("upserts"), t.upserts},
                {QLatin1String("current"), view->currentCbor}}}
            .toMap());
}

} // namespace orvello::server
