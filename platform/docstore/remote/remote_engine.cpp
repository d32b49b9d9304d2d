#include "platform/docstore/remote/remote_engine.h"

#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/docstore/local/value_codec.h"
#include "platform/docstore/remote/commit_waiter.h"
#include "platform/docstore/remote/pending_queue.h"
#include "platform/wire/protocol.h"
#include "platform/wire/remote/server_connection.h"
#include "platform/wire/store_messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <limits>
#include <map>
#include <mutex>

namespace docstore {

namespace {

using DocsByPath = std::vector<std::pair<QString, std::optional<StoredDocument>>>;

QString parentOf(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/'))); }
QString lastSegment(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool inCollectionOf(const QueryDefinition& q, const QString& docPath)
{
    const QString parent = parentOf(docPath);
    return q.isCollectionGroup() ? lastSegment(parent) == q.collectionGroup : parent == q.collectionPath;
}

bool isUnavailable(const StoreError& e) { return e.code() == QLatin1String("unavailable"); }

// The server did not refuse the write: there was no one to ask, or no user
// to ask as. It goes out again with the next connection or sign-in.
bool staysQueued(const StoreError& e) { return isUnavailable(e) || e.code() == QLatin1String("unauthenticated"); }

// Queued commits carry no expected versions, so "aborted" for one says that
// the documents the server decided it on changed while it was written: the
// commit is not refused, and goes again shortly to be decided anew.
bool isConflict(const StoreError& e) { return e.code() == QLatin1String("aborted"); }

// The cache holds the server's documents with the server's versions, so a
// version and time that match are the same document.
bool sameVersion(const std::optional<StoredDocument>& a, const std::optional<StoredDocument>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->version == b->version && a->updateTime == b->updateTime && a->createTime == b->createTime;
}

// The document after `w` as this computer shows it until the server answers.
// An update of a document the cache does not hold is the server's to judge.
std::optional<StoredDocument> applyLocally(std::optional<StoredDocument> doc, const WriteOperation& w, Timestamp now)
{
    std::optional<Map> after;
    try {
        after = ops::applyWrite(doc ? std::optional<Map>(doc->data) : std::nullopt, w, now);
    } catch (const StoreError& e) {
        if (e.code() == QLatin1String("not-found"))
            return doc;
        throw;
    }
    if (!after)
        return std::nullopt;
    if (doc) {
        doc->data = std::move(*after);
        doc->updateTime = now;
        return doc;
    }
    StoredDocument made;
    made.path = w.path;
    made.data = std::move(*after);
    made.createTime = now;
    made.updateTime = now;
    return made;
}

void checkStorable(const StoredDocument& doc)
{
    ops::validate(doc.data);
    const qsizetype size = codec::encodeDocument(doc.data).size();
    if (size > ops::kMaxDocumentBytes)
        throw StoreError::invalidArgument(QStringLiteral("The document %1 is too large (%2 bytes; at most %3)")
                .arg(doc.path).arg(size).arg(ops::kMaxDocumentBytes));
}

QStringList distinctPaths(const std::vector<WriteOperation>& writes)
{
    QStringList out;
    QSet<QString> seen;
    for (const WriteOperation& w : writes) {
        if (!seen.contains(w.path)) {
            seen.insert(w.path);
            out << w.path;
        }
    }
    return out;
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The uid names a file: used as it is when it is a plain name, otherwise
// (it comes from the server) hashed, so that no uid reaches another folder.
QString accountStem(const QString& uid)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return plain.match(uid).hasMatch() ? uid : QStringLiteral("u-") + sha256Hex(uid).left(32);
}

// The requests below take the connection by pointer and do not touch it
// once they have asked: a request still on its way must not keep the
// connection alive, as only the connection's end (failing what it was
// asked) lets such a request finish once the event loop is gone.

// Sends a request whose answer nobody waits for.
QCoro::Task<> sendQuietly(wire::ServerConnection* connection, QString op, QCborMap args)
{
    try {
        co_await connection->request(std::move(op), std::move(args));
    } catch (const std::exception& e) {
        if (const auto* s = dynamic_cast<const StoreError*>(&e); !s || !staysQueued(*s))
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.unwatch", e);
    }
}

QCoro::Task<std::optional<StoredDocument>> serverGet(wire::ServerConnection* connection, QString path)
{
    wire::GetArgs args;
    args.path = std::move(path);
    const QCborValue answer = co_await connection->request(QString(wire::ops::kGet), args.toMap());
    co_return wire::GetResult::fromMap(answer.toMap()).doc;
}

QCoro::Task<std::vector<StoredDocument>> serverQuery(wire::ServerConnection* connection, QueryDefinition query)
{
    wire::QueryArgs args;
    args.query = std::move(query);
    const QCborValue answer = co_await connection->request(QString(wire::ops::kQuery), args.toMap());
    co_return wire::QueryResult::fromMap(answer.toMap()).docs;
}

// Sent only under `uid`'s session: another account's session may have taken
// the connection since the write was made.
QCoro::Task<wire::CommitResult> serverCommit(wire::ServerConnection* connection, QString commitId,
    std::vector<WriteOperation> writes, std::vector<ReadVersion> expected, QString uid)
{
    wire::CommitArgs args;
    args.commitId = std::move(commitId);
    args.writes = std::move(writes);
    args.expected = std::move(expected);
    const QCborValue answer = co_await connection->request(QString(wire::ops::kCommit), args.toMap(), std::move(uid));
    co_return wire::CommitResult::fromMap(answer.toMap());
}

struct WatchState {
    qint64 listenId = 0;
    ListenTarget target;
    // The commit sequence the server has sent everything up to.
    qint64 seen = 0;
    bool current = false;
    // A "listen" is on its way and its first push has not come yet.
    bool awaiting = false;
    // What the server's last push said the target matches.
    QSet<QString> matching;
    // The server would not listen (the target is refused): the listener's
    // reads fail as it answered.
    std::exception_ptr refusal;
    WatchBeacon beacon;
};

// How long a listener's read waits for the server's first answer before it
// is served from the cache as it is.
constexpr std::chrono::seconds kFirstAnswerWait {10};

// How soon a queue the server could not take is offered again.
constexpr std::chrono::milliseconds kRetryAfter {500};

} // namespace

class RemoteEngine::Impl {
public:
    // Lets coroutines and watches that outlive the engine tell it is gone.
    using Life = std::shared_ptr<Impl*>;

    class RemoteWatch final : public Watch {
    public:
        RemoteWatch(Life life, std::shared_ptr<WatchState> state)
            : life_(std::move(life))
            , state_(std::move(state))
        {
        }
        ~RemoteWatch() override
        {
            if (Impl* impl = *life_)
                impl->unwatch(state_->listenId);
        }
        bool isCurrent() const override { return state_->current; }
        const std::shared_ptr<WatchState>& state() const { return state_; }

    private:
        Life life_;
        std::shared_ptr<WatchState> state_;
    };

    Impl(RemoteEngine* q, Options options)
        : q_(q)
        , sync_(new ServerSync(q))
        , connection_(std::move(options.connection))
        , cacheDirectory_(std::move(options.cacheDirectory))
        , maxInFlight_(options.maxCommitsInFlight)
        , life_(std::make_shared<Impl*>(this))
    {
    }

    ~Impl()
    {
        *life_ = nullptr;
        settleWaiters();
        for (auto& [id, w] : watches_)
            w->beacon.fire();
    }

    // ---- the account's files ----

    void setAccount(const QString& uid)
    {
        if (uid == uid_) {
            // Signed in again as the same user (after the server ended the
            // session, say): what waited for a signed-in connection goes now.
            if (!uid_.isEmpty() && connection_->isConnected()) {
                sendQueue();
                listenAgain();
            }
            return;
        }
        settleWaiters();
        view_.reset();
        queue_.reset();
        known_.clear();
        pushedAt_.clear();
        pushedSequence_.clear();
        sending_ = false;
        ++epoch_;
        uid_ = uid;
        if (!uid_.isEmpty())
            openAccount();
        tellWaiting();
        // The server drops a connection's listeners when its user changes:
        // each watch listens again, from scratch, under a new id.
        std::map<qint64, std::shared_ptr<WatchState>> renamed;
        for (auto& [id, w] : watches_) {
            w->listenId = nextListenId_++;
            w->seen = 0;
            w->current = false;
            w->awaiting = false;
            w->refusal = nullptr;
            renamed[w->listenId] = w;
        }
        watches_ = std::move(renamed);
        if (!uid_.isEmpty())
            for (auto& [id, w] : watches_)
                listen(w);
        for (auto& [id, w] : watches_)
            w->beacon.fire();
        notify({});
        if (connection_->isConnected())
            sendQueue();
    }

    void openAccount()
    {
        const QString folder = QDir(cacheDirectory_).filePath(sha256Hex(connection_->url().toString(QUrl::FullyEncoded)).left(16));
        if (!QDir().mkpath(folder)) {
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.setAccount",
                QStringLiteral("Could not make the cache folder %1; reading and writing through the server only").arg(folder));
            return;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString stem = QDir(folder).filePath(accountStem(uid_));
        try {
            SqliteEngine::Options eo;
            // Nothing but this engine writes the cache.
            eo.pollIntervalMs = 60'000;
            // What a crash could lose of it is on the server, or in the
            // queue, which the cache is worked out from again at start.
            eo.syncEachCommit = false;
            auto view = std::make_unique<SqliteEngine>(stem + QStringLiteral(".db"), eo);
            auto queue = std::make_unique<PendingQueue>(stem + QStringLiteral(".queue.db"));
            view_ = std::move(view);
            queue_ = std::move(queue);
            // The cache's own polls tell from its thread, which is this
            // one; anything else is brought here, where the engine lives.
            view_->setChangeObserver([life = life_, q = QPointer<RemoteEngine>(q_)](const QStringList& paths) {
                if (q && QThread::currentThread() != q->thread()) {
                    QMetaObject::invokeMethod(q.data(), [life, paths] {
                        if (Impl* impl = *life)
                            impl->notify(paths);
                    });
                    return;
                }
                if (Impl* impl = *life)
                    impl->notify(paths);
            });
            // A crash may have come between queueing a write and applying it
            // to the cache: work the cache out again from the queue.
            QStringList pending;
            for (const QString& path : queue_->basePaths())
                if (queue_->isPending(path))
                    pending << path;
            rebuild(pending);
        } catch (const StoreError& e) {
            // Unusable files are left as they are; the account still works,
            // only not offline.
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.setAccount", e);
            view_.reset();
            queue_.reset();
        }
    }

    // ---- the change observer ----

    void setObserver(ChangeObserver observer)
    {
        std::lock_guard lock(observerMutex_);
        observer_ = std::move(observer);
    }

    void notify(const QStringList& paths)
    {
        ChangeObserver observer;
        {
            std::lock_guard lock(observerMutex_);
            observer = observer_;
        }
        if (observer)
            observer(paths);
    }

    // ---- the cache ----

    bool pending(const QString& path) const { return queue_ && queue_->isPending(path); }

    std::optional<StoredDocument> viewDocument(const QString& path)
    {
        std::optional<StoredDocument> doc = view_->getDocumentNow(path);
        if (doc)
            doc->hasPendingWrites = pending(path);
        return doc;
    }

    DocumentRead readFromView(const QString& path, bool fromCache)
    {
        DocumentRead read;
        read.document = viewDocument(path);
        read.metadata.hasPendingWrites = pending(path);
        read.metadata.isFromCache = fromCache;
        return read;
    }

    QueryRead queryFromView(const QueryDefinition& query, bool fromCache)
    {
        QueryRead read;
        read.documents = view_->runQueryNow(query);
        for (StoredDocument& doc : read.documents) {
            doc.hasPendingWrites = pending(doc.path);
            read.metadata.hasPendingWrites = read.metadata.hasPendingWrites || doc.hasPendingWrites;
        }
        read.metadata.isFromCache = fromCache;
        return read;
    }

    // The server's version of a document the cache holds as the server has
    // it, so that an answer that changes nothing costs no read of the cache.
    struct KnownVersion {
        bool exists = false;
        qint64 version = 0;
        Timestamp createTime, updateTime;
        bool matches(const std::optional<StoredDocument>& doc) const
        {
            if (!doc)
                return !exists;
            return exists && doc->version == version && doc->createTime == createTime && doc->updateTime == updateTime;
        }
    };
    // Bounds the memory of known versions; past it they are read again.
    static constexpr qsizetype kMaxKnownVersions = 20000;

    void remember(const QString& path, const std::optional<StoredDocument>& doc)
    {
        if (known_.size() >= kMaxKnownVersions)
            known_.clear();
        KnownVersion k;
        if (doc)
            k = KnownVersion {true, doc->version, doc->createTime, doc->updateTime};
        known_.insert(path, k);
    }

    // Writes to the cache what the server does not have (yet).
    void putLocal(const std::vector<StoredDocument>& upserts, const QStringList& removals)
    {
        for (const StoredDocument& d : upserts)
            known_.remove(d.path);
        for (const QString& p : removals)
            known_.remove(p);
        view_->putDocumentsNow(upserts, removals);
    }

    // Stamps what a request's answer is compared with: the pushes that came
    // after it was sent.
    quint64 requestStamp() const { return pushClock_; }
    static constexpr quint64 kPushed = std::numeric_limits<quint64>::max();

    // Takes documents as the server has them (nothing: missing there). A
    // document with queued writes keeps showing them over the new version.
    //
    // Answers to requests and pushes are heard in another order than the
    // server sent them (an answer resumes its waiter from the event loop, a
    // reply to several reads is taken at once), so an answer never replaces
    // what a push told since the request left (`sentAt`; kPushed for a
    // push), nor a newer version of the document.
    void accept(const DocsByPath& docs, quint64 sentAt = kPushed)
    {
        if (docs.empty())
            return;
        std::vector<StoredDocument> upserts;
        QStringList removals, resolved, rebuilt;
        for (const auto& [path, doc] : docs) {
            if (sentAt != kPushed && pushedAt_.value(path) > sentAt)
                continue;
            if (queue_->isPending(path)) {
                const std::optional<StoredDocument> base = queue_->base(path);
                if (base && doc && base->version > doc->version)
                    continue;
                if (!sameVersion(base, doc)) {
                    queue_->setBase(path, doc);
                    rebuilt << path;
                }
                continue;
            }
            if (queue_->hasBase(path)) {
                resolved << path; // answered: the cache shows the local guess until now
            } else {
                const auto k = known_.constFind(path);
                if (k != known_.cend()) {
                    if (k->matches(doc) || (doc && k->exists && k->version > doc->version))
                        continue;
                } else {
                    const std::optional<StoredDocument> mine = view_->getDocumentNow(path);
                    if (sameVersion(mine, doc)) {
                        remember(path, doc);
                        continue;
                    }
                    if (mine && doc && mine->version > doc->version)
                        continue;
                }
            }
            if (doc) {
                upserts.push_back(*doc);
                upserts.back().hasPendingWrites = false;
            } else {
                removals << path;
            }
        }
        putLocal(upserts, removals); // forgotten first, should the write fail
        for (const StoredDocument& d : upserts)
            remember(d.path, d);
        for (const QString& p : removals)
            remember(p, std::nullopt);
        queue_->dropBases(resolved);
        if (!rebuilt.isEmpty())
            rebuild(rebuilt);
    }

    // Works the cache's version of `paths` out again: the base with the
    // queued writes on top, in order. A path nothing is queued for any more
    // goes back to its base, which is then dropped.
    void rebuild(const QStringList& paths)
    {
        std::map<QString, std::optional<StoredDocument>> state;
        for (const QString& path : paths)
            if (queue_->hasBase(path))
                state[path] = queue_->base(path);
        if (state.empty())
            return;
        const Timestamp now = Timestamp::now();
        for (const PendingCommit& c : queue_->commits()) {
            for (const WriteOperation& w : c.writes) {
                const auto it = state.find(w.path);
                if (it == state.end())
                    continue;
                try {
                    it->second = applyLocally(std::move(it->second), w, now);
                } catch (const StoreError& e) {
                    platform::log::logFailure(platform::log::store(), u"RemoteEngine.rebuild", e);
                }
            }
        }
        std::vector<StoredDocument> upserts;
        QStringList removals, resolved;
        for (auto& [path, doc] : state) {
            if (doc)
                upserts.push_back(std::move(*doc));
            else
                removals << path;
            if (!queue_->isPending(path))
                resolved << path;
        }
        putLocal(upserts, removals);
        queue_->dropBases(resolved);
    }

    // Reads `paths` from the server into the cache; what cannot be read now
    // is read at the next chance.
    QCoro::Task<> refresh(QStringList paths)
    {
        if (paths.isEmpty())
            co_return;
        const Life life = life_;
        const quint64 epoch = epoch_;
        const quint64 sentAt = requestStamp();
        std::vector<QCoro::Task<std::optional<StoredDocument>>> gets;
        gets.reserve(size_t(paths.size()));
        for (const QString& path : paths)
            gets.push_back(serverGet(connection_.get(), path));
        DocsByPath got;
        for (size_t i = 0; i < gets.size(); ++i) {
            try {
                std::optional<StoredDocument> doc = co_await std::move(gets[i]);
                got.emplace_back(paths[qsizetype(i)], std::move(doc));
            } catch (const std::exception& e) {
                const auto* s = dynamic_cast<const StoreError*>(&e);
                if (s && s->code() == QLatin1String("permission-denied")) {
                    // Written but not ours to read (a notice left in another
                    // user's inbox): the cache must not keep our guess of it,
                    // and asking again would only be refused again.
                    got.emplace_back(paths[qsizetype(i)], std::nullopt);
                } else if (!s || !staysQueued(*s)) {
                    platform::log::logFailure(platform::log::store(), u"RemoteEngine.refresh", e);
                }
            }
        }
        if (!*life || epoch_ != epoch || !view_)
            co_return;
        try {
            accept(got, sentAt);
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.refresh", e);
        }
    }

    // ---- reads ----

    // A listener's first read, while connected, waits for the server's
    // first answer, so that the listener starts from what the server has
    // rather than from a cache that may be behind.
    QCoro::Task<> awaitFirstAnswer(const Watch* watch)
    {
        const auto* remote = dynamic_cast<const RemoteWatch*>(watch);
        if (!remote)
            co_return;
        const std::shared_ptr<WatchState> state = remote->state();
        if (state->awaiting && !state->current && connection_->isConnected())
            co_await qCoro(&state->beacon, &WatchBeacon::fired, kFirstAnswerWait);
        if (state->refusal)
            std::rethrow_exception(state->refusal);
    }

    QCoro::Task<DocumentRead> readDocument(QString path, ReadOptions options)
    {
        if (view_ && options.watch) {
            const Life life = life_;
            co_await awaitFirstAnswer(options.watch);
            if (!*life)
                throw StoreError::unavailable(QStringLiteral("The store was closed"));
        }
        if (view_ && !options.transactional) {
            if (options.watch)
                co_return readFromView(path, !options.watch->isCurrent());
            if (options.source == Source::Cache || (options.source == Source::Default && !connection_->isConnected()))
                co_return readFromView(path, true);
        }
        const Life life = life_;
        const quint64 epoch = epoch_;
        const quint64 sentAt = requestStamp();
        std::optional<StoredDocument> doc;
        try {
            doc = co_await serverGet(connection_.get(), path);
        } catch (const StoreError& e) {
            if (*life && epoch_ == epoch && view_ && isUnavailable(e) && options.source == Source::Default && !options.transactional)
                co_return readFromView(path, true);
            throw;
        }
        DocumentRead read;
        read.document = doc;
        if (!*life || epoch_ != epoch || !view_)
            co_return read;
        try {
            accept({{path, doc}}, sentAt);
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.readDocument", e);
        }
        if (!options.transactional && pending(path))
            co_return readFromView(path, false);
        co_return read;
    }

    QCoro::Task<QueryRead> readQuery(QueryDefinition query, ReadOptions options)
    {
        if (view_ && options.watch) {
            const Life life = life_;
            co_await awaitFirstAnswer(options.watch);
            if (!*life)
                throw StoreError::unavailable(QStringLiteral("The store was closed"));
        }
        if (view_ && !options.transactional) {
            if (options.watch)
                co_return queryFromView(query, !options.watch->isCurrent());
            if (options.source == Source::Cache || (options.source == Source::Default && !connection_->isConnected()))
                co_return queryFromView(query, true);
        }
        const Life life = life_;
        const quint64 epoch = epoch_;
        const quint64 sentAt = requestStamp();
        std::vector<StoredDocument> docs;
        try {
            docs = co_await serverQuery(connection_.get(), query);
        } catch (const StoreError& e) {
            if (*life && epoch_ == epoch && view_ && isUnavailable(e) && options.source == Source::Default && !options.transactional)
                co_return queryFromView(query, true);
            throw;
        }
        if (!*life || epoch_ != epoch || !view_ || options.transactional) {
            if (*life && epoch_ == epoch && view_)
                writeThrough(query, docs, sentAt);
            QueryRead read;
            read.documents = std::move(docs);
            co_return read;
        }
        writeThrough(query, docs, sentAt);
        co_return overlay(query, std::move(docs));
    }

    // Keeps what a query's answer says in the cache, and drops what the
    // cache matched and the server no longer has. With a limit, a document
    // left out may only have been pushed out by others, so it stays.
    void writeThrough(const QueryDefinition& query, const std::vector<StoredDocument>& docs, quint64 sentAt)
    {
        try {
            DocsByPath got;
            got.reserve(docs.size());
            QSet<QString> answered;
            for (const StoredDocument& d : docs) {
                got.emplace_back(d.path, d);
                answered.insert(d.path);
            }
            QStringList left;
            if (!query.limit) {
                for (const StoredDocument& d : view_->runQueryNow(query)) {
                    if (!answered.contains(d.path) && !pending(d.path)) {
                        got.emplace_back(d.path, std::nullopt);
                        left << d.path;
                    }
                }
            }
            accept(got, sentAt);
            // Gone from the answer, or only no longer matching it.
            refresh(left);
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.readQuery", e);
        }
    }

    // The server's answer as this computer sees it: with the queued writes
    // on top, which may change, add or remove documents.
    QueryRead overlay(const QueryDefinition& query, std::vector<StoredDocument> docs)
    {
        QueryRead read;
        bool changed = false;
        QSet<QString> answered;
        std::vector<StoredDocument> candidates;
        candidates.reserve(docs.size());
        for (StoredDocument& d : docs) {
            answered.insert(d.path);
            if (pending(d.path)) {
                changed = true;
                if (auto mine = viewDocument(d.path))
                    candidates.push_back(std::move(*mine));
            } else {
                candidates.push_back(std::move(d));
            }
        }
        for (const QString& path : queue_->pendingPaths()) {
            if (answered.contains(path) || !inCollectionOf(query, path))
                continue;
            if (auto mine = viewDocument(path)) {
                changed = true;
                candidates.push_back(std::move(*mine));
            }
        }
        read.documents = changed ? ops::evaluate(query, std::move(candidates)) : std::move(candidates);
        for (const StoredDocument& d : read.documents)
            read.metadata.hasPendingWrites = read.metadata.hasPendingWrites || d.hasPendingWrites;
        return read;
    }

    // ---- writes ----

    QCoro::Task<Timestamp> commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
    {
        if (!view_ || !expected.empty())
            co_return co_await commitDirect(std::move(writes), std::move(expected));
        if (writes.empty())
            co_return Timestamp::now();
        const Timestamp now = Timestamp::now();
        std::map<QString, std::optional<StoredDocument>> after;
        DocsByPath bases;
        for (const WriteOperation& w : writes) {
            auto it = after.find(w.path);
            if (it == after.end()) {
                std::optional<StoredDocument> current = view_->getDocumentNow(w.path);
                // What the server has, as far as this computer knows; a path
                // already queued keeps the base it has.
                if (!queue_->isPending(w.path))
                    bases.emplace_back(w.path, current);
                it = after.emplace(w.path, std::move(current)).first;
            }
            it->second = applyLocally(std::move(it->second), w, now);
            if (it->second)
                checkStorable(*it->second);
        }
        PendingCommit c;
        c.commitId = DocumentStore::generateId();
        c.writes = std::move(writes);
        queue_->append(c, bases);
        tellWaiting();
        std::vector<StoredDocument> upserts;
        QStringList removals;
        for (auto& [path, doc] : after) {
            if (doc)
                upserts.push_back(std::move(*doc));
            else
                removals << path;
        }
        try {
            putLocal(upserts, removals);
        } catch (const StoreError&) {
            // Not shown, so not sent either: the caller hears it failed.
            queue_->remove(c.commitId);
            tellWaiting();
            throw;
        }
        if (stopped_ || !connection_->isConnected())
            co_return now;
        auto waiter = std::make_unique<CommitWaiter>();
        waiters_[c.commitId] = waiter.get();
        sendQueue();
        co_await qCoro(waiter.get(), &CommitWaiter::done);
        if (waiter->error)
            std::rethrow_exception(waiter->error);
        co_return waiter->time.value_or(now);
    }

    QCoro::Task<Timestamp> commitDirect(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
    {
        const Life life = life_;
        const quint64 epoch = epoch_;
        const QStringList paths = distinctPaths(writes);
        const wire::CommitResult result = co_await serverCommit(connection_.get(), DocumentStore::generateId(), std::move(writes), std::move(expected), uid_);
        const Timestamp time = result.time;
        if (*life && epoch_ == epoch && view_)
            co_await refresh(paths);
        co_return time;
    }

    void settleWaiter(const QString& commitId, std::optional<Timestamp> time, std::exception_ptr error = {})
    {
        const auto it = waiters_.find(commitId);
        if (it == waiters_.end()) {
            if (error)
                platform::log::logFailure(platform::log::store(), u"RemoteEngine.sendQueue", error);
            return;
        }
        CommitWaiter* waiter = it->second;
        waiters_.erase(it);
        waiter->settle(time, error);
    }

    // The commits still waiting stay queued; their callers go on.
    void settleWaiters()
    {
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto& [id, waiter] : waiters)
            waiter->settle(std::nullopt);
    }

    // Some current watch gets the path's changes pushed.
    bool watched(const QString& path) const
    {
        for (const auto& [id, w] : watches_) {
            if (!w->current)
                continue;
            if (w->target.isDocument() ? w->target.documentPath == path : inCollectionOf(w->target.query, path))
                return true;
        }
        return false;
    }

    // After the server applied a commit at `sequence`: the paths it wrote
    // that nothing else is queued for show the server's version from now on.
    // A base the server pushed since is that version already; a watched
    // path gets it pushed. Returns the paths to read from the server.
    QStringList resolveAnswered(const QStringList& paths, qint64 sequence)
    {
        QStringList unknown;
        DocsByPath known;
        for (const QString& p : paths) {
            if (queue_->isPending(p) || !queue_->hasBase(p))
                continue;
            const std::optional<StoredDocument> base = queue_->base(p);
            // A base pushed as missing carries no version: the push's
            // sequence tells whether it came after this commit.
            if ((base && base->version >= sequence) || (!base && pushedSequence_.value(p, -1) >= sequence))
                known.emplace_back(p, base);
            else if (!watched(p))
                unknown << p;
        }
        try {
            accept(known);
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.sendQueue", e);
        }
        return unknown;
    }

    // Sends the queue in order while connected, up to maxInFlight_ commits
    // on their way at once: the server applies one connection's commits in
    // the order they came, and the answers are taken in that order too.
    // Queued commits carry no expected versions, so each is applied or
    // refused on its own, as when they went one at a time. A commit that
    // cannot be sent now (no connection, no user, not this account's
    // session) stops the sending; those sent after it are sent again with
    // the next attempt, their ids keeping them applied once.
    QCoro::Task<> sendQueue()
    {
        if (sending_ || stopped_ || !queue_)
            co_return;
        sending_ = true;
        const Life life = life_;
        const quint64 epoch = epoch_;
        auto gone = [&] { return !*life || epoch_ != epoch || stopped_; };
        bool sent = false;
        bool retry = false;
        for (;;) {
            bool stopped = false;
            while (!stopped && connection_->isConnected() && !queue_->empty()) {
                // The first commits of the queue go out together; those
                // queued meanwhile wait for the next round.
                std::vector<PendingCommit> window;
                std::vector<QCoro::Task<wire::CommitResult>> answers;
                const auto& queued = queue_->commits();
                const size_t n = std::min(queued.size(), size_t(std::max(1, maxInFlight_)));
                window.reserve(n);
                answers.reserve(n);
                for (size_t i = 0; i < n; ++i) {
                    window.push_back(queued[i]);
                    answers.push_back(serverCommit(connection_.get(), window.back().commitId, window.back().writes, {}, uid_));
                }
                for (size_t i = 0; i < window.size() && !stopped; ++i) {
                    const PendingCommit& c = window[i];
                    std::optional<wire::CommitResult> answer;
                    std::exception_ptr refusal;
                    try {
                        answer = co_await std::move(answers[i]);
                    } catch (const wire::RemoteStoreError& e) {
                        if (staysQueued(e) || isConflict(e)) {
                            stopped = true;
                            retry = isUnavailable(e) || isConflict(e);
                        } else {
                            refusal = std::current_exception();
                        }
                    } catch (const std::exception& e) {
                        // An answer that cannot be read does not say whether the
                        // commit was applied; its id makes sending it again safe.
                        platform::log::logFailure(platform::log::store(), u"RemoteEngine.sendQueue", e);
                        stopped = true;
                    }
                    if (gone())
                        co_return;
                    if (stopped)
                        break;
                    sent = true;
                    const QStringList paths = distinctPaths(c.writes);
                    try {
                        queue_->remove(c.commitId);
                        if (refusal)
                            rebuild(paths);
                    } catch (const StoreError& e) {
                        platform::log::logFailure(platform::log::store(), u"RemoteEngine.sendQueue", e);
                    }
                    tellWaiting();
                    if (refusal) {
                        settleWaiter(c.commitId, std::nullopt, refusal);
                        continue;
                    }
                    const QStringList unknown = resolveAnswered(paths, answer->sequence);
                    if (waiters_.count(c.commitId)) {
                        // Its caller reads next: the server's version (and time)
                        // should be what it finds.
                        co_await refresh(unknown);
                        if (gone())
                            co_return;
                    }
                    settleWaiter(c.commitId, answer->time);
                }
                // The answers after a stop are not waited for: what they
                // were for is still queued, and goes again.
            }
            if (stopped || !connection_->isConnected() || !queue_->empty())
                break;
            QStringList unresolved;
            for (const QString& p : queue_->unresolvedPaths())
                if (!watched(p))
                    unresolved << p;
            if (unresolved.isEmpty())
                break;
            co_await refresh(unresolved);
            if (gone())
                co_return;
            if (queue_->empty())
                break;
        }
        sending_ = false;
        settleWaiters();
        // A connection lost and back before its failure was heard, or a
        // server that could not take the commit for now: nothing else would
        // start the queue again.
        if (retry && connection_->isConnected())
            QTimer::singleShot(kRetryAfter, q_, [this] { sendQueue(); });
        if (sent && queue_->empty())
            emit q_->pendingWritesSent();
    }

    // The program is closing: nothing more is sent, and the callers of
    // commits still on their way hear that their writes stay queued, for
    // the next start.
    void stop()
    {
        stopped_ = true;
        settleWaiters();
    }

    int waitingCount() const { return queue_ ? int(queue_->commits().size()) : 0; }
    void tellWaiting() { sync_->setWaitingWrites(waitingCount()); }

    // ---- watches ----

    std::shared_ptr<Watch> watch(const ListenTarget& target)
    {
        auto state = std::make_shared<WatchState>();
        state->listenId = nextListenId_++;
        state->target = target;
        watches_[state->listenId] = state;
        listen(state);
        return std::make_shared<RemoteWatch>(life_, state);
    }

    void listen(const std::shared_ptr<WatchState>& w)
    {
        if (!connection_->isConnected())
            return;
        wire::ListenArgs args;
        args.listenId = w->listenId;
        if (w->target.isDocument())
            args.path = w->target.documentPath;
        else
            args.query = w->target.query;
        args.sinceSequence = w->seen;
        w->awaiting = true;
        sendListen(connection_.get(), w, args.toMap());
    }

    static QCoro::Task<> sendListen(wire::ServerConnection* connection, std::weak_ptr<WatchState> watch, QCborMap args)
    {
        std::exception_ptr failure;
        try {
            co_await connection->request(QString(wire::ops::kListen), std::move(args));
            co_return;
        } catch (const StoreError& e) {
            // Unavailable or signed out: listened to again with the next
            // connection or account. Anything else is the server's answer
            // about this target.
            if (!staysQueued(e)) {
                platform::log::logFailure(platform::log::store(), u"RemoteEngine.listen", e);
                failure = std::current_exception();
            }
        } catch (const std::exception& e) {
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.listen", e);
        }
        // Its reads wait no longer.
        if (const auto w = watch.lock()) {
            w->awaiting = false;
            if (failure)
                w->refusal = failure;
            w->beacon.fire();
        }
    }

    // Listens again, under new ids, for the watches that have no listen on
    // the server (it was refused as unauthenticated).
    void listenAgain()
    {
        std::map<qint64, std::shared_ptr<WatchState>> renamed;
        std::vector<std::shared_ptr<WatchState>> idle;
        for (auto& [id, w] : watches_) {
            if (!w->current && !w->awaiting && !w->refusal) {
                w->listenId = nextListenId_++;
                idle.push_back(w);
            }
            renamed[w->listenId] = w;
        }
        watches_ = std::move(renamed);
        for (const auto& w : idle)
            listen(w);
    }

    void unwatch(qint64 listenId)
    {
        if (!watches_.erase(listenId) || !connection_->isConnected())
            return;
        wire::UnlistenArgs args;
        args.listenId = listenId;
        sendQuietly(connection_.get(), QString(wire::ops::kUnlisten), args.toMap());
    }

    // What the target matches is more than this client takes in one push:
    // the listener fails as a refused one does, and the server is told to
    // stop, rather than the same push coming again and again.
    void onChangesDropped(qint64 listenId, const QString& reason)
    {
        const auto it = watches_.find(listenId);
        if (it == watches_.end())
            return;
        const std::shared_ptr<WatchState> w = it->second;
        w->refusal = std::make_exception_ptr(wire::RemoteStoreError(QStringLiteral("resource-exhausted"), reason));
        w->awaiting = false;
        w->beacon.fire();
        if (connection_->isConnected()) {
            wire::UnlistenArgs args;
            args.listenId = listenId;
            sendQuietly(connection_.get(), QString(wire::ops::kUnlisten), args.toMap());
        }
        notify(w->target.isDocument() ? QStringList {w->target.documentPath} : QStringList(w->matching.begin(), w->matching.end()));
    }

    void onChanges(const QCborMap& args)
    {
        wire::ChangesPush push;
        try {
            push = wire::ChangesPush::fromMap(args);
        } catch (const StoreError& e) {
            platform::log::logFailure(platform::log::store(), u"RemoteEngine.onChanges", e);
            return;
        }
        const auto it = watches_.find(push.listenId);
        if (it == watches_.end())
            return; // unlistened while the push was on its way
        const std::shared_ptr<WatchState> w = it->second;
        if (w->refusal)
            return; // dropped before, and unlistened since
        const bool becameCurrent = !w->current;
        if (view_) {
            try {
                const quint64 stamp = ++pushClock_;
                if (pushedAt_.size() >= kMaxKnownVersions)
                    pushedAt_.clear();
                DocsByPath got;
                got.reserve(push.upserts.size());
                if (pushedSequence_.size() >= kMaxKnownVersions)
                    pushedSequence_.clear();
                for (StoredDocument& d : push.upserts) {
                    QString path = d.path;
                    pushedAt_.insert(path, stamp);
                    pushedSequence_.insert(path, push.sequence);
                    got.emplace_back(std::move(path), std::move(d));
                }
                accept(got);
                // What the cache matched that the server does not. The
                // first push is checked against the whole cache; after it,
                // what the server matched before is enough.
                QSet<QString> current(push.current.begin(), push.current.end());
                DocsByPath gone;
                QStringList left;
                if (w->target.isDocument()) {
                    // Missing on the server; with writes queued for it, that
                    // is its new base.
                    const QString& path = w->target.documentPath;
                    if (!current.contains(path) && (pending(path) || view_->getDocumentNow(path)))
                        gone.emplace_back(path, std::nullopt);
                } else {
                    QStringList matched;
                    if (becameCurrent) {
                        for (const StoredDocument& d : view_->runQueryNow(w->target.query))
                            matched << d.path;
                    } else {
                        matched = QStringList(w->matching.begin(), w->matching.end());
                    }
                    for (const QString& path : matched) {
                        if (current.contains(path))
                            continue;
                        // With writes queued for it, only a read tells what
                        // the server has of it now (its new base).
                        if (!pending(path))
                            gone.emplace_back(path, std::nullopt);
                        left << path;
                    }
                }
                for (const auto& [path, doc] : gone) {
                    pushedAt_.insert(path, stamp);
                    pushedSequence_.insert(path, push.sequence);
                }
                accept(gone);
                w->matching = std::move(current);
                // A document that left a query's answer may only have
                // stopped matching: read what the server has of it now.
                refresh(left);
            } catch (const StoreError& e) {
                platform::log::logFailure(platform::log::store(), u"RemoteEngine.onChanges", e);
                // Not kept: served from the cache as it is, and the next
                // listen asks for everything again.
                w->seen = 0;
                w->matching.clear();
                w->awaiting = false;
                w->beacon.fire();
                return;
            }
        }
        w->seen = std::max(w->seen, push.sequence);
        w->current = true;
        w->awaiting = false;
        if (becameCurrent) {
            w->beacon.fire();
            // Its listeners read again, now no longer from a stale cache.
            notify(w->target.isDocument() ? QStringList {w->target.documentPath} : push.current);
        }
    }

    void onConnected()
    {
        sendQueue();
        for (auto& [id, w] : watches_)
            if (!w->refusal)
                listen(w);
    }

    void onDisconnected()
    {
        bool any = false;
        for (auto& [id, w] : watches_) {
            any = any || w->current;
            w->current = false;
            w->awaiting = false;
            w->beacon.fire();
        }
        if (any)
            notify({});
    }

    RemoteEngine* q_;
    // A child of q_, so that a QPointer held by the app sees it go with the
    // engine.
    ServerSync* sync_;
    std::shared_ptr<wire::ServerConnection> connection_;
    QString cacheDirectory_;
    QString uid_;
    std::unique_ptr<SqliteEngine> view_;
    std::unique_ptr<PendingQueue> queue_;
    // Bumped with each account change, so that work begun for one account
    // leaves the next one's files alone.
    quint64 epoch_ = 0;
    bool sending_ = false;
    // Closing: nothing is sent any more.
    bool stopped_ = false;
    int maxInFlight_ = 32;
    std::map<QString, CommitWaiter*> waiters_;
    std::map<qint64, std::shared_ptr<WatchState>> watches_;
    qint64 nextListenId_ = 1;
    QHash<QString, KnownVersion> known_;
    // Counts pushes, and for each path the push that last told of it.
    quint64 pushClock_ = 0;
    QHash<QString, quint64> pushedAt_;
    // For each path, the commit sequence of the push that last told of it.
    QHash<QString, qint64> pushedSequence_;
    std::mutex observerMutex_;
    ChangeObserver observer_;
    Life life_;
};

RemoteEngine::RemoteEngine(Options options)
    : d_(std::make_unique<Impl>(this, std::move(options)))
{
    wire::ServerConnection* connection = d_->connection_.get();
    Impl::Life life = d_->life_;
    connection->subscribe(QString(wire::pushes::kChanges), this, [life](const QCborMap& args) {
        if (Impl* impl = *life)
            impl->onChanges(args);
    });
    connect(connection, &wire::ServerConnection::pushDropped, this, [this](const QString& name, qint64 listenId, const QString& reason) {
        if (name == wire::pushes::kChanges)
            d_->onChangesDropped(listenId, reason);
    });
    connect(connection, &wire::ServerConnection::connected, this, [this] { d_->onConnected(); });
    connect(connection, &wire::ServerConnection::disconnected, this, [this] { d_->onDisconnected(); });
    d_->sync_->setReachable(connection->isReachable());
    connect(connection, &wire::ServerConnection::reachableChanged, d_->sync_, &ServerSync::setReachable);
}

RemoteEngine::~RemoteEngine() = default;

void RemoteEngine::setAccount(const QString& uid) { d_->setAccount(uid); }

void RemoteEngine::stop() { d_->stop(); }

QString RemoteEngine::account() const { return d_->uid_; }

QCoro::Task<std::optional<StoredDocument>> RemoteEngine::getDocument(QString path)
{
    DocumentRead read = co_await d_->readDocument(std::move(path), ReadOptions {});
    co_return std::move(read.document);
}

QCoro::Task<std::vector<StoredDocument>> RemoteEngine::runQuery(QueryDefinition query)
{
    QueryRead read = co_await d_->readQuery(std::move(query), ReadOptions {});
    co_return std::move(read.documents);
}

QCoro::Task<qint64> RemoteEngine::count(QueryDefinition query)
{
    wire::QueryArgs args;
    args.query = std::move(query);
    const QCborValue answer = co_await d_->connection_->request(QString(wire::ops::kCount), args.toMap());
    co_return wire::CountResult::fromMap(answer.toMap()).count;
}

QCoro::Task<Timestamp> RemoteEngine::commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
{
    return d_->commit(std::move(writes), std::move(expected));
}

void RemoteEngine::setChangeObserver(ChangeObserver observer) { d_->setObserver(std::move(observer)); }

QCoro::Task<DocumentRead> RemoteEngine::readDocument(QString path, ReadOptions options)
{
    return d_->readDocument(std::move(path), options);
}

QCoro::Task<QueryRead> RemoteEngine::readQuery(QueryDefinition query, ReadOptions options)
{
    return d_->readQuery(std::move(query), options);
}

QCoro::Task<Timestamp> RemoteEngine::commitTransaction(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected)
{
    return d_->commitDirect(std::move(writes), std::move(expected));
}

std::shared_ptr<Watch> RemoteEngine::watch(const ListenTarget& target) { return d_->watch(target); }

int RemoteEngine::pendingCommits() const { return d_->waitingCount(); }

ServerSync* RemoteEngine::serverSync() { return d_->sync_; }

QString RemoteEngine::cacheFilePath() const { return d_->view_ ? d_->view_->filePath() : QString(); }

} // namespace docstore
