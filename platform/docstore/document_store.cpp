/*
 * Turns calls on references, queries, batches and transactions into checked write operations and
 * query definitions for a storage engine, and turns the engine's answers into snapshots. StoreCore
 * is the shared hub: it owns the engine and keeps weak links to the listeners. A change reported
 * by the engine reaches StoreCore::onChanges, which schedules the affected listeners; a scheduled
 * listener reads again and calls back unless the result is the one it last delivered. Set and
 * update data is checked when the write is made, a query when it is run. A transaction reads
 * before it writes, and its commit sends the versions it read along with the writes.
 */
#include "platform/docstore/document_store.h"

#include "platform/core/log.h"
#include "platform/docstore/document_ops.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace docstore {

namespace {

// Works for documents and collections alike: "users/u1/posts" gives "users/u1". A path of one
// segment, such as "users", has no parent and gives an empty string, which callers test for.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString lastSegment(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Checks a slash-separated path and answers its segment count.
qsizetype checkPath(const QString& path)
{
    if (path.isEmpty())
        throw StoreError::invalidArgument(QStringLiteral("A path may not be empty"));
    // Empty parts are kept by split, so a leading, trailing or doubled slash shows up as an empty
    // segment: "users//u1" splits into "users", "" and "u1" and is refused.
    const QStringList segments = path.split(u'/');
    for (const QString& s : segments) {
        if (s.isEmpty() || s == u"." || s == u"..")
            throw StoreError::invalidArgument(QStringLiteral("Invalid path \"%1\": empty, \".\" and \"..\" segments are refused").arg(path));
        ops::checkIdText(s);
    }
    // The callers judge the count by parity: "users/u1" has 2 segments and is a document,
    // "users/u1/posts" has 3 and is a collection.
    return segments.size();
}

// Without merge the operation keeps its default kind. Throws before anything is queued or sent
// when checkWrite refuses the data.
WriteOperation makeSet(const QString& path, Map data, const SetOptions& options)
{
    WriteOperation w;
    w.path = path;
    w.data = std::move(data);
    if (options.isMerge()) {
        w.kind = WriteOperation::Kind::Merge;
        // Kept apart from the list itself, so that a merge of an explicitly empty field list is
        // not taken for a merge of everything in the data.
        w.hasMergeFields = options.hasFields();
        w.mergeFields = options.fields();
    }
    ops::checkWrite(w);
    return w;
}

// Only the shape of the update is checked here; whether the document exists is decided when the
// write is applied.
WriteOperation makeUpdate(const QString& path, Map fields)
{
    WriteOperation w;
    w.kind = WriteOperation::Kind::Update;
    w.path = path;
    w.data = std::move(fields);
    ops::checkWrite(w);
    return w;
}

// Carries no data, so there is nothing for checkWrite to look at.
WriteOperation makeDelete(const QString& path)
{
    WriteOperation w;
    w.kind = WriteOperation::Kind::Delete;
    w.path = path;
    return w;
}

void requireValid(const DocumentReference& doc)
{
    if (!doc.isValid())
        throw StoreError::invalidArgument(QStringLiteral("The document reference is empty"));
}

} // namespace

namespace detail {

// Common part of the two listeners: it moves refreshes to the registering thread, runs them one at
// a time and ends them on stop or failure. It must be owned by a shared_ptr, because schedule()
// and kick() take references to it from itself. The subclass decides what to read, which changes
// matter and what counts as news.
class ListenerBase : public std::enable_shared_from_this<ListenerBase> {
public:
    explicit ListenerBase(std::shared_ptr<StoreCore> core)
        : core_(std::move(core))
        , context_(new QObject())
    {
    }
    virtual ~ListenerBase()
    {
        // The last reference may be dropped on another thread, for instance by onChanges()
        // releasing its targets, so the object is left for its own thread to delete. Deleting it
        // also discards calls still queued on it.
        if (context_)
            context_->deleteLater();
    }

    virtual bool affectedBy(const QStringList& paths) const = 0;

    // Queues a re-evaluation on the registering thread; calls arriving while
    // one runs are folded into one more pass.
    void schedule()
    {
        // A queued call must not keep a dropped listener alive, so it holds a weak reference and
        // does nothing when the listener is gone or stopped. Being queued even on the same thread,
        // the first snapshot does not arrive from inside listen().
        std::weak_ptr<ListenerBase> weak = weak_from_this();
        QMetaObject::invokeMethod(context_, [weak] {
            if (auto self = weak.lock(); self && self->active_)
                self->kick();
        }, Qt::QueuedConnection);
    }

    void stop() { active_ = false; }
    bool active() const { return active_; }

    // Called once, before the first refresh.
    void startWatching(const ListenTarget& target);

protected:
    virtual QCoro::Task<> refreshOnce() = 0;
    void fail(const StoreError& error, const std::function<void(const StoreError&)>& onError)
    {
        // Cleared before the callback, so a failure is final: loop() makes no further pass, later
        // scheduled calls do nothing, and StoreCore drops the listener at the next change. To go
        // on, the caller has to listen again.
        active_ = false;
        if (onError)
            onError(error);
        else
            platform::log::logFailure(platform::log::store(), u"DocumentStore.listen", error);
    }
    StorageEngine& engine() const;
    // How a refresh reads: from what the engine keeps current for this
    // listener.
    ReadOptions readOptions() const
    {
        ReadOptions o;
        // A raw pointer that does not own the watch; refreshOnce() therefore holds its own shared
        // reference until the read is finished.
        o.watch = watch_.get();
        return o;
    }
    std::shared_ptr<StoreCore> core_;
    std::shared_ptr<Watch> watch_;

private:
    // Reached only through the queued call in schedule(). Three changes arriving during one read
    // set pending_ three times but cause a single extra pass, since that pass reads the state
    // after all of them.
    void kick()
    {
        if (running_) {
            pending_ = true;
            return;
        }
        loop(shared_from_this());
    }

    // Static with the listener as a parameter, so the coroutine frame owns it and the listener
    // survives each suspension even when its registration is dropped meanwhile.
    static QCoro::Task<> loop(std::shared_ptr<ListenerBase> self)
    {
        self->running_ = true;
        do {
            // Cleared before the read, not after it: a change arriving during the read must set it
            // again and bring another pass.
            self->pending_ = false;
            try {
                co_await self->refreshOnce();
            } catch (const std::exception& e) {
                // The task is not awaited, so an exception leaving it would reach nobody. This
                // catches what refreshOnce() does not handle itself, such as an exception thrown
                // by a callback; the listener stays active.
                platform::log::logFailure(platform::log::store(), u"DocumentStore.listen", e);
            }
        } while (self->pending_ && self->active_);
        self->running_ = false;
    }

    QObject* context_;
    // Atomic because onChanges() may look at it on a different thread from the one that stops the
    // listener.
    std::atomic<bool> active_ {true};
    bool running_ = false;
    bool pending_ = false;
};

// State shared by a store and every reference, query and batch made from it, so these stay usable
// for as long as they hold it.
class StoreCore : public std::enable_shared_from_this<StoreCore> {
public:
    explicit StoreCore(std::shared_ptr<StorageEngine> e)
        : engine(std::move(e))
    {
    }

    // Separate from the constructor because weak_from_this() gives an empty reference until a
    // shared_ptr owns the object. The observer holds the core weakly: the core owns the engine,
    // and a strong reference back would keep both alive forever.
    void attach()
    {
        std::weak_ptr<StoreCore> weak = weak_from_this();
        engine->setChangeObserver([weak](const QStringList& paths) {
            if (auto self = weak.lock())
                self->onChanges(paths);
        });
    }

    // An empty list of paths means that anything may have changed; both kinds of listener then
    // count themselves affected.
    void onChanges(const QStringList& paths)
    {
        std::vector<std::shared_ptr<ListenerBase>> targets;
        {
            std::lock_guard lock(mutex);
            // Ended listeners are removed here and nowhere else, so an entry may outlive its
            // registration until the next change.
            std::erase_if(listeners, [](const std::weak_ptr<ListenerBase>& w) {
                auto l = w.lock();
                return !l || !l->active();
            });
            for (const auto& w : listeners) {
                if (auto l = w.lock(); l && l->affectedBy(paths))
                    targets.push_back(std::move(l));
            }
        }
        // Done after the lock is released; the shared references in targets keep the listeners
        // alive until then.
        for (const auto& l : targets)
            l->schedule();
    }

    void addListener(const std::shared_ptr<ListenerBase>& l)
    {
        std::lock_guard lock(mutex);
        listeners.push_back(l);
    }

    // Does not tell the listeners anything itself; they hear of a write only through the engine's
    // change observer.
    QCoro::Task<> commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected = {})
    {
        co_await engine->commit(std::move(writes), std::move(expected));
    }

    std::shared_ptr<StorageEngine> engine;
    // Guards listeners, which registering and change reports both touch.
    std::mutex mutex;
    // Weak, so that the ListenerRegistration decides how long a listener lives. The listener holds
    // the core strongly, and a strong link here would form a cycle.
    std::vector<std::weak_ptr<ListenerBase>> listeners;
};

// Defined down here because StoreCore is still an incomplete type inside ListenerBase.
StorageEngine& ListenerBase::engine() const { return *core_->engine; }

void ListenerBase::startWatching(const ListenTarget& target) { watch_ = core_->engine->watch(target); }

namespace {

DocumentSnapshot toSnapshot(const std::shared_ptr<StoreCore>& core, const QString& path, std::optional<StoredDocument> doc,
    bool fromCache = false);

class DocumentListener final : public ListenerBase {
public:
    DocumentListener(std::shared_ptr<StoreCore> core, QString path, std::function<void(const DocumentSnapshot&)> onSnapshot,
        std::function<void(const StoreError&)> onError)
        : ListenerBase(std::move(core))
        , path_(std::move(path))
        , onSnapshot_(std::move(onSnapshot))
        , onError_(std::move(onError))
    {
    }

    bool affectedBy(const QStringList& paths) const override { return paths.isEmpty() || paths.contains(path_); }

protected:
    QCoro::Task<> refreshOnce() override
    {
        DocumentRead read;
        try {
            // Keeps the watch alive while its read runs, should the listener
            // be stopped meanwhile.
            const std::shared_ptr<Watch> watch = watch_;
            read = co_await engine().readDocument(path_, readOptions());
        } catch (const StoreError& e) {
            if (active())
                fail(e, onError_);
            co_return;
        }
        // The listener may have been stopped while the read was suspended, and a stopped listener
        // must not call back.
        if (!active())
            co_return;
        std::optional<StoredDocument>& doc = read.document;
        const SnapshotMetadata metadata {doc && doc->hasPendingWrites, read.metadata.isFromCache};
        // A copy, because the document itself is moved into the snapshot below while these fields
        // are kept for the next comparison.
        std::optional<Map> data = doc ? std::optional(doc->data) : std::nullopt;
        // delivered_ forces the first callback even for a missing document, which would otherwise
        // equal the initial empty state. Afterwards a pass is silent when metadata, existence and
        // all fields are unchanged; a write going from pending to confirmed still counts as news.
        if (delivered_ && metadata == lastMetadata_ && data.has_value() == last_.has_value() && (!data || ops::identical(*data, *last_)))
            co_return;
        // The state is recorded before the callback, so if the callback throws, the same result is
        // not offered a second time.
        delivered_ = true;
        last_ = std::move(data);
        lastMetadata_ = metadata;
        onSnapshot_(toSnapshot(core_, path_, std::move(doc), metadata.isFromCache));
    }

private:
    QString path_;
    std::function<void(const DocumentSnapshot&)> onSnapshot_;
    std::function<void(const StoreError&)> onError_;
    bool delivered_ = false;
    std::optional<Map> last_;
    SnapshotMetadata lastMetadata_;
};

class QueryListener final : public ListenerBase {
public:
    QueryListener(std::shared_ptr<StoreCore> core, QueryDefinition definition, std::function<void(const QuerySnapshot&)> onSnapshot,
        std::function<void(const StoreError&)> onError)
        : ListenerBase(std::move(core))
        , definition_(std::move(definition))
        , onSnapshot_(std::move(onSnapshot))
        , onError_(std::move(onError))
    {
    }

    // Looks at the collection alone, not at the filters, because a document that has just stopped
    // matching must also cause a refresh. For "rooms/r1/messages/m1" the parent is
    // "rooms/r1/messages": a plain query compares that whole path, a group query only its last
    // segment "messages".
    bool affectedBy(const QStringList& paths) const override
    {
        if (paths.isEmpty())
            return true;
        for (const QString& p : paths) {
            const QString parent = parentOf(p);
            if (definition_.isCollectionGroup() ? lastSegment(parent) == definition_.collectionGroup : parent == definition_.collectionPath)
                return true;
        }
        return false;
    }

protected:
    QCoro::Task<> refreshOnce() override
    {
        QueryRead read;
        try {
            const std::shared_ptr<Watch> watch = watch_;
            read = co_await engine().readQuery(definition_, readOptions());
        } catch (const StoreError& e) {
            if (active())
                fail(e, onError_);
            co_return;
        }
        if (!active())
            co_return;
        std::vector<StoredDocument>& docs = read.documents;
        const SnapshotMetadata metadata = read.metadata;
        // Compared position by position, so a mere change of order counts as a difference too.
        const auto same = [](const StoredDocument& a, const StoredDocument& b) {
            return a.path == b.path && a.hasPendingWrites == b.hasPendingWrites && ops::identical(a.data, b.data);
        };
        if (delivered_ && metadata == lastMetadata_ && docs.size() == last_.size() && std::equal(docs.begin(), docs.end(), last_.begin(), same))
            co_return;
        // Kept for the next comparison, since the loop below moves the documents out of docs.
        std::vector<StoredDocument> current = docs;
        std::vector<DocumentSnapshot> snaps;
        snaps.reserve(docs.size());
        for (auto& d : docs) {
            // Copied first: toSnapshot() takes the path by reference and the document by value, so
            // d.path would already be moved from when it is read.
            const QString path = d.path;
            snaps.push_back(toSnapshot(core_, path, std::move(d), metadata.isFromCache));
        }
        // Indexes refer to the whole old list and the whole new one, not to a list edited step by
        // step. From a, b, c to b, c, d: a is Removed at 0, b is Modified from 1 to 0, c is
        // Modified from 2 to 1, and d is Added at 2.
        std::vector<DocumentChange> changes;
        QHash<QString, int> oldIndex;
        for (int i = 0; i < int(last_.size()); ++i)
            oldIndex.insert(last_[size_t(i)].path, i);
        QHash<QString, int> newIndex;
        for (int i = 0; i < int(current.size()); ++i)
            newIndex.insert(current[size_t(i)].path, i);
        for (int i = 0; i < int(last_.size()); ++i) {
            // A removed document is reported with the snapshot last delivered for it, as the new
            // result no longer holds it.
            if (!newIndex.contains(last_[size_t(i)].path))
                changes.push_back({DocumentChange::Type::Removed, lastSnaps_[size_t(i)], i, -1});
        }
        for (int i = 0; i < int(current.size()); ++i) {
            const auto it = oldIndex.constFind(current[size_t(i)].path);
            if (it == oldIndex.cend())
                changes.push_back({DocumentChange::Type::Added, snaps[size_t(i)], -1, i});
            else if (!ops::identical(last_[size_t(*it)].data, current[size_t(i)].data) || *it != i
                || last_[size_t(*it)].hasPendingWrites != current[size_t(i)].hasPendingWrites)
                changes.push_back({DocumentChange::Type::Modified, snaps[size_t(i)], *it, i});
        }
        delivered_ = true;
        last_ = std::move(current);
        lastSnaps_ = snaps;
        lastMetadata_ = metadata;
        // The change list may be empty, as when only the query's metadata changed. On the first
        // delivery last_ is empty, so every document is reported as Added.
        onSnapshot_(QuerySnapshot(std::move(snaps), std::move(changes), metadata));
    }

private:
    QueryDefinition definition_;
    std::function<void(const QuerySnapshot&)> onSnapshot_;
    std::function<void(const StoreError&)> onError_;
    bool delivered_ = false;
    std::vector<StoredDocument> last_;
    std::vector<DocumentSnapshot> lastSnaps_;
    SnapshotMetadata lastMetadata_;
};

DocumentSnapshot toSnapshot(const std::shared_ptr<StoreCore>& core, const QString& path, std::optional<StoredDocument> doc,
    bool fromCache)
{
    DocumentReference ref = DocumentStore::docIn(core, path);
    // A missing document still gives a snapshot with its reference, so the caller knows which path
    // was asked for.
    if (!doc)
        return DocumentSnapshot(std::move(ref), std::nullopt, SnapshotMetadata {false, fromCache});
    const SnapshotMetadata metadata {doc->hasPendingWrites, fromCache};
    // The encoded form wins when the engine supplied one. The get() calls ask for it through
    // encodedFields; listeners do not, because they compare the decoded fields.
    if (doc->encoded)
        return DocumentSnapshot(std::move(ref), std::move(doc->encoded), metadata, doc->updateTime, doc->version);
    return DocumentSnapshot(std::move(ref), std::move(doc->data), metadata, doc->updateTime, doc->version);
}

} // namespace

} // namespace detail

// ---- SetOptions

SetOptions SetOptions::merge()
{
    SetOptions o;
    o.merge_ = true;
    return o;
}

SetOptions SetOptions::mergeFields(std::vector<FieldPath> fields)
{
    SetOptions o;
    o.merge_ = true;
    o.hasFields_ = true;
    o.fields_ = std::move(fields);
    return o;
}

// ---- Filter

Filter Filter::field(const FieldPath& field, Op op, Value value)
{
    Filter f;
    f.kind = Kind::Field;
    f.fieldPath = field;
    f.op = op;
    f.value = std::move(value);
    return f;
}

Filter Filter::andOf(std::vector<Filter> filters)
{
    Filter f;
    f.kind = Kind::And;
    f.children = std::move(filters);
    return f;
}

Filter Filter::orOf(std::vector<Filter> filters)
{
    Filter f;
    f.kind = Kind::Or;
    f.children = std::move(filters);
    return f;
}

// ---- DocumentReference

QString DocumentReference::id() const { return lastSegment(path_); }

CollectionReference DocumentReference::parent() const { return CollectionReference(core_, parentOf(path_)); }

CollectionReference DocumentReference::collection(const QString& id) const
{
    // One segment only: an id containing a slash would turn the result into a path of another
    // kind.
    DocumentStore::checkSegment(id);
    return CollectionReference(core_, path_ + u'/' + id);
}

QCoro::Task<DocumentSnapshot> DocumentReference::get(Source source) const
{
    requireValid(*this);
    // The reference may be a temporary that is gone when the read resumes, so the core and the
    // path are copied into the coroutine frame and nothing after the read uses this object.
    auto core = core_;
    const QString path = path_;
    ReadOptions options;
    options.source = source;
    options.encodedFields = true;
    DocumentRead read = co_await core->engine->readDocument(path, options);
    co_return detail::toSnapshot(core, path, std::move(read.document), read.metadata.isFromCache);
}

QCoro::Task<> DocumentReference::set(Map data) const { return set(std::move(data), SetOptions()); }

QCoro::Task<> DocumentReference::set(Map data, SetOptions options) const
{
    requireValid(*this);
    auto core = core_;
    std::vector<WriteOperation> writes {makeSet(path_, std::move(data), options)};
    co_await core->commit(std::move(writes));
}

QCoro::Task<> DocumentReference::update(Map fields) const
{
    requireValid(*this);
    auto core = core_;
    std::vector<WriteOperation> writes {makeUpdate(path_, std::move(fields))};
    co_await core->commit(std::move(writes));
}

QCoro::Task<> DocumentReference::remove() const
{
    requireValid(*this);
    auto core = core_;
    std::vector<WriteOperation> writes {makeDelete(path_)};
    co_await core->commit(std::move(writes));
}

ListenerRegistration DocumentReference::listen(std::function<void(const DocumentSnapshot&)> onSnapshot,
    std::function<void(const StoreError&)> onError) const
{
    // This is no coroutine, so an empty reference throws straight to the caller rather than
    // through onError.
    requireValid(*this);
    auto l = std::make_shared<detail::DocumentListener>(core_, path_, std::move(onSnapshot), std::move(onError));
    ListenTarget target;
    target.documentPath = path_;
    // The order matters. The watch must exist before any refresh reads through it, and the
    // listener must be registered before its first read, or a change falling between the two would
    // go unnoticed.
    l->startWatching(target);
    core_->addListener(l);
    l->schedule();
    return ListenerRegistration(l);
}

// ---- DocumentSnapshot

DocumentSnapshot::DocumentSnapshot(DocumentReference reference, std::optional<Map> data, SnapshotMetadata metadata,
    Timestamp updateTime, qint64 version)
    : reference_(std::move(reference))
    , data_(data ? std::make_shared<const Map>(std::move(*data)) : nullptr)
    , metadata_(metadata)
    , updateTime_(updateTime)
    , version_(version)
{
}

DocumentSnapshot::DocumentSnapshot(DocumentReference reference, std::shared_ptr<const EncodedDocument> encoded,
    SnapshotMetadata metadata, Timestamp updateTime, qint64 version)
    : reference_(std::move(reference))
    , encoded_(std::move(encoded))
    , metadata_(metadata)
    , updateTime_(updateTime)
    , version_(version)
{
}

Value DocumentSnapshot::get(const FieldPath& field) const
{
    // Answered from the reference, so it works for a missing document as well.
    if (field.isDocumentId())
        return DocumentPath(reference_.path());
    const Map* fields = fieldsOrNull();
    if (!fields)
        return {};
    // An absent field gives a default Value; contains() tells whether the field is really there.
    return ops::lookup(*fields, field).value_or(Value());
}

bool DocumentSnapshot::contains(const FieldPath& field) const
{
    const Map* fields = fieldsOrNull();
    return fields && ops::lookup(*fields, field).has_value();
}

// ---- ListenerRegistration

ListenerRegistration::ListenerRegistration(std::shared_ptr<detail::ListenerBase> listener)
    : listener_(std::move(listener))
{
}

ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : listener_(std::move(other.listener_))
{
}

// Stops the listener held so far before taking over the other one. Without the self check,
// assigning a registration to itself would stop its own listener.
ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept
{
    if (this != &other) {
        remove();
        listener_ = std::move(other.listener_);
    }
    return *this;
}

ListenerRegistration::~ListenerRegistration() { remove(); }

// Dropping the registration ends the listening, so it must be kept for as long as snapshots are
// wanted. A repeated call, or one on a moved-from registration, does nothing.
void ListenerRegistration::remove()
{
    if (listener_) {
        listener_->stop();
        listener_.reset();
    }
}

// ---- Query

Query Query::where(const FieldPath& field, Op op, Value value) const { return where(Filter::field(field, op, std::move(value))); }

// Works on a copy, as the other builder methods do, so one base query can be refined in several
// ways. The parts of an And are added one by one, the same as separate where() calls; only the
// outermost And is opened, and an And within it stays a single filter.
Query Query::where(Filter filter) const
{
    Query q = *this;
    if (filter.kind == Filter::Kind::And) {
        for (Filter& f : filter.children)
            q.definition_.filters.push_back(std::move(f));
    } else {
        q.definition_.filters.push_back(std::move(filter));
    }
    return q;
}

Query Query::orderBy(const FieldPath& field, Direction direction) const
{
    Query q = *this;
    q.definition_.orderBy.push_back({field, direction});
    return q;
}

// Shares one slot with limitToLast(), so the later call replaces the earlier: limit(10) then
// limitToLast(5) leaves the last 5. The number is not checked until the query runs.
Query Query::limit(qint64 n) const
{
    Query q = *this;
    q.definition_.limit = n;
    q.definition_.limitToLast = false;
    return q;
}

Query Query::limitToLast(qint64 n) const
{
    Query q = *this;
    q.definition_.limit = n;
    q.definition_.limitToLast = true;
    return q;
}

// The values stand for the orderBy fields in their order. startAt() and startAfter() fill the same
// slot, and the last call wins.
Query Query::startAt(Array values) const
{
    Query q = *this;
    q.definition_.start = Bound {std::move(values), true};
    return q;
}

Query Query::startAfter(Array values) const
{
    Query q = *this;
    q.definition_.start = Bound {std::move(values), false};
    return q;
}

Query Query::endAt(Array values) const
{
    Query q = *this;
    q.definition_.end = Bound {std::move(values), true};
    return q;
}

Query Query::endBefore(Array values) const
{
    Query q = *this;
    q.definition_.end = Bound {std::move(values), false};
    return q;
}

// Takes one value for each field of the full order, ending with the document id, so ties are
// settled. Ordered by score with "a" and "b" both at 10, startAfter(a) holds 10 and the path of
// "a", and "b" still follows. The order is read at this moment, so orderBy() and filters that
// affect it must come before the cursor.
Bound Query::boundFrom(const DocumentSnapshot& doc, bool inclusive) const
{
    if (!doc.exists())
        throw StoreError::invalidArgument(QStringLiteral("A cursor cannot start from a missing document"));
    // A document of another collection has no place in this query's order.
    const QString docCollection = parentOf(doc.reference().path());
    if (definition_.isCollectionGroup() ? lastSegment(docCollection) != definition_.collectionGroup
                                        : docCollection != definition_.collectionPath)
        throw StoreError::invalidArgument(QStringLiteral("The cursor document %1 is not in the queried collection %2")
                                              .arg(doc.reference().path(),
                                                  definition_.isCollectionGroup() ? definition_.collectionGroup : definition_.collectionPath));
    Bound b;
    b.inclusive = inclusive;
    b.fromDocument = true;
    for (const OrderBy& o : ops::normalizedOrder(definition_)) {
        // contains() looks only among the fields, so the document id has to be exempted here;
        // get() answers it from the path.
        if (!o.field.isDocumentId() && !doc.contains(o.field))
            throw StoreError::invalidArgument(QStringLiteral("The cursor document has no field \"%1\"").arg(o.field.toString()));
        b.values.push_back(doc.get(o.field));
    }
    return b;
}

Query Query::startAt(const DocumentSnapshot& doc) const
{
    Query q = *this;
    q.definition_.start = boundFrom(doc, true);
    return q;
}

Query Query::startAfter(const DocumentSnapshot& doc) const
{
    Query q = *this;
    q.definition_.start = boundFrom(doc, false);
    return q;
}

Query Query::endAt(const DocumentSnapshot& doc) const
{
    Query q = *this;
    q.definition_.end = boundFrom(doc, true);
    return q;
}

Query Query::endBefore(const DocumentSnapshot& doc) const
{
    Query q = *this;
    q.definition_.end = boundFrom(doc, false);
    return q;
}

QCoro::Task<QuerySnapshot> Query::get(Source source) const
{
    if (!core_)
        throw StoreError::invalidArgument(QStringLiteral("The query has no store"));
    // Builder methods accept any combination, so the query is checked as a whole just before use.
    // Here in a coroutine the refusal reaches the caller when the task is awaited.
    ops::checkQuery(definition_);
    auto core = core_;
    ReadOptions options;
    options.source = source;
    options.encodedFields = true;
    QueryRead read = co_await core->engine->readQuery(definition_, options);
    std::vector<DocumentSnapshot> snaps;
    snaps.reserve(read.documents.size());
    for (auto& d : read.documents) {
        const QString path = d.path;
        snaps.push_back(detail::toSnapshot(core, path, std::move(d), read.metadata.isFromCache));
    }
    co_return QuerySnapshot::allAdded(std::move(snaps), read.metadata);
}

QCoro::Task<qint64> Query::count() const
{
    if (!core_)
        throw StoreError::invalidArgument(QStringLiteral("The query has no store"));
    ops::checkQuery(definition_);
    auto core = core_;
    co_return co_await core->engine->count(definition_);
}

ListenerRegistration Query::listen(std::function<void(const QuerySnapshot&)> onSnapshot, std::function<void(const StoreError&)> onError) const
{
    if (!core_)
        throw StoreError::invalidArgument(QStringLiteral("The query has no store"));
    // Thrown directly to the caller, before a listener exists; onError receives only failures of
    // later reads.
    ops::checkQuery(definition_);
    auto l = std::make_shared<detail::QueryListener>(core_, definition_, std::move(onSnapshot), std::move(onError));
    ListenTarget target;
    target.query = definition_;
    l->startWatching(target);
    core_->addListener(l);
    l->schedule();
    return ListenerRegistration(l);
}

// ---- CollectionReference

CollectionReference::CollectionReference(std::shared_ptr<detail::StoreCore> core, QString path)
    : Query(std::move(core), QueryDefinition {})
{
    definition_.collectionPath = std::move(path);
}

QString CollectionReference::id() const { return lastSegment(definition_.collectionPath); }

// "users/u1/posts" gives the document "users/u1"; a top-level collection such as "users" has no
// parent document and gives nothing.
std::optional<DocumentReference> CollectionReference::parent() const
{
    const QString p = parentOf(definition_.collectionPath);
    if (p.isEmpty())
        return std::nullopt;
    return DocumentReference(core_, p);
}

// The id is made locally without asking the engine, so the reference is available before anything
// is written.
DocumentReference CollectionReference::doc() const { return DocumentReference(core_, definition_.collectionPath + u'/' + DocumentStore::generateId()); }

DocumentReference CollectionReference::doc(const QString& id) const
{
    DocumentStore::checkSegment(id);
    return DocumentReference(core_, definition_.collectionPath + u'/' + id);
}

QCoro::Task<DocumentReference> CollectionReference::add(Map data) const
{
    // A named local, so it lives in the coroutine frame until the write is done and can then be
    // returned. Nothing here checks that the id is unused; it relies on generateId() being random.
    const DocumentReference ref = doc();
    co_await ref.set(std::move(data));
    co_return ref;
}

// ---- WriteQueue

void detail::WriteQueue::set(const DocumentReference& doc, Map data, const SetOptions& options)
{
    requireValid(doc);
    // makeSet() may throw, and then nothing is added and the writes queued earlier remain.
    writes_.push_back(makeSet(doc.path(), std::move(data), options));
}

void detail::WriteQueue::update(const DocumentReference& doc, Map fields)
{
    requireValid(doc);
    writes_.push_back(makeUpdate(doc.path(), std::move(fields)));
}

void detail::WriteQueue::remove(const DocumentReference& doc)
{
    requireValid(doc);
    writes_.push_back(makeDelete(doc.path()));
}

// The limit is enforced here, not while queuing. Over the limit it throws before moving anything,
// so the queue stays as it was; otherwise the queue is left empty, and committing again does not
// repeat the writes.
std::vector<WriteOperation> detail::WriteQueue::take(const char* what)
{
    if (writes_.size() > size_t(kMaxWrites))
        throw StoreError::invalidArgument(QStringLiteral("A %1 holds at most %2 writes, not %3").arg(QLatin1String(what)).arg(kMaxWrites).arg(writes_.size()));
    std::vector<WriteOperation> out = std::move(writes_);
    writes_.clear();
    return out;
}

// ---- WriteBatch

WriteBatch& WriteBatch::set(const DocumentReference& doc, Map data, SetOptions options)
{
    writes_.set(doc, std::move(data), options);
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& doc, Map fields)
{
    writes_.update(doc, std::move(fields));
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& doc)
{
    writes_.remove(doc);
    return *this;
}

QCoro::Task<> WriteBatch::commit()
{
    auto core = core_;
    auto writes = writes_.take("batch");
    // An empty batch succeeds without reaching the engine.
    if (writes.empty())
        co_return;
    co_await core->commit(std::move(writes));
}

// ---- Transaction

QCoro::Task<DocumentSnapshot> Transaction::get(const DocumentReference& doc)
{
    requireValid(doc);
    // A read after a write could not show the queued write, which the engine has not seen yet.
    if (!writes_.empty())
        throw StoreError::invalidArgument(QStringLiteral("A transaction must do every read before its first write"));
    auto core = core_;
    // Copied because doc is a reference that may be gone after the suspension. The transaction
    // itself must outlive the read, as reads_ is filled in afterwards.
    const QString path = doc.path();
    ReadOptions options;
    options.source = Source::Server;
    options.transactional = true;
    DocumentRead read = co_await core->engine->readDocument(path, options);
    // Version 0 records that the document was missing, so its absence is among the expectations
    // handed over at commit.
    reads_.push_back({path, read.document ? read.document->version : 0});
    co_return detail::toSnapshot(core, path, std::move(read.document));
}

Transaction& Transaction::set(const DocumentReference& doc, Map data, SetOptions options)
{
    writes_.set(doc, std::move(data), options);
    return *this;
}

Transaction& Transaction::update(const DocumentReference& doc, Map fields)
{
    writes_.update(doc, std::move(fields));
    return *this;
}

Transaction& Transaction::remove(const DocumentReference& doc)
{
    writes_.remove(doc);
    return *this;
}

QCoro::Task<> Transaction::commit()
{
    auto core = core_;
    auto writes = writes_.take("transaction");
    // Both lists are emptied by a commit, whether it succeeds or not, so a retry has to read and
    // queue everything again.
    auto reads = std::move(reads_);
    // A transaction that only read ends here, and its recorded versions are not sent to the
    // engine.
    if (writes.empty())
        co_return;
    co_await core->engine->commitTransaction(std::move(writes), std::move(reads));
}

// ---- DocumentStore

DocumentStore::DocumentStore(std::shared_ptr<StorageEngine> engine)
    : core_(std::make_shared<detail::StoreCore>(std::move(engine)))
{
    core_->attach();
}

// References and listeners may keep the core and its engine alive after the store is gone;
// clearing the observer ends change reports to them.
DocumentStore::~DocumentStore() { core_->engine->setChangeObserver({}); }

CollectionReference DocumentStore::collection(const QString& path) const
{
    if (checkPath(path) % 2 != 1)
        throw StoreError::invalidArgument(QStringLiteral("\"%1\" is not a collection path (it has an even number of segments)").arg(path));
    return CollectionReference(core_, path);
}

DocumentReference DocumentStore::doc(const QString& path) const
{
    if (checkPath(path) % 2 != 0)
        throw StoreError::invalidArgument(QStringLiteral("\"%1\" is not a document path (it has an odd number of segments)").arg(path));
    return DocumentReference(core_, path);
}

// Skips the path checks of doc(); toSnapshot() uses it for paths that were already read.
DocumentReference DocumentStore::docIn(const std::shared_ptr<detail::StoreCore>& core, const QString& path)
{
    return DocumentReference(core, path);
}

// Takes a bare collection id, not a path: "messages" covers "rooms/r1/messages" as well as a
// top-level "messages".
Query DocumentStore::collectionGroup(const QString& collectionId) const
{
    checkSegment(collectionId);
    QueryDefinition definition;
    definition.collectionGroup = collectionId;
    return Query(core_, std::move(definition));
}

WriteBatch DocumentStore::batch() const { return WriteBatch(core_); }

StorageEngine& DocumentStore::engine() const { return *core_->engine; }

QString DocumentStore::generateId()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    auto* random = QRandomGenerator::system();
    // Each 32-bit draw offers four bytes, so 20 characters take at least five draws, and more when
    // bytes are rejected.
    while (id.size() < 20) {
        const quint32 r = random->generate();
        for (int shift = 0; shift < 32 && id.size() < 20; shift += 8) {
            const quint32 byte = (r >> shift) & 0xff;
            // Byte 65 gives 65 % 62 = 3, the letter D, while 250 is skipped. If 248 to 255 were
            // kept, the first eight letters would come up for five byte values each and the others
            // for four.
            if (byte < 248) // 248 = 4 * 62: no bias
                id += QLatin1Char(kAlphabet[byte % 62]);
        }
    }
    return id;
}

void DocumentStore::checkSegment(const QString& segment)
{
    // The slash is refused because it would shift the segment count: "a/b" under "users" gives
    // "users/a/b", which has three segments and is a collection path, not a document.
    if (segment.isEmpty() || segment == u"." || segment == u".." || segment.contains(u'/'))
        throw StoreError::invalidArgument(
            QStringLiteral("Invalid id \"%1\": an id may not be empty, \".\" or \"..\", nor contain \"/\"").arg(segment));
    ops::checkIdText(segment);
}

// Answers true when committed and false when the caller may run the transaction again. Only
// "aborted" leads to a retry; other errors pass through unchanged.
QCoro::Task<bool> DocumentStore::tryCommit(Transaction& tx, int attempt) const
{
    bool retry = false;
    QString why;
    try {
        co_await tx.commit();
    } catch (const StoreError& e) {
        if (e.code() != QLatin1String("aborted"))
            throw;
        retry = true;
        why = e.message();
    }
    if (!retry)
        co_return true;
    // Attempts count from 1, so the attempt numbered kMaxTransactionAttempts is the last, and its
    // failure is thrown with the engine's reason instead of answering false.
    if (attempt >= kMaxTransactionAttempts)
        throw StoreError::aborted(QStringLiteral("The transaction failed after %1 attempts: %2").arg(kMaxTransactionAttempts).arg(why));
    co_return false;
}

} // namespace docstore
