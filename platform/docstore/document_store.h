#pragma once

#include "platform/docstore/errors.h"
#include "platform/docstore/field_path.h"
#include "platform/docstore/field_value.h"
#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"
#include "platform/docstore/value.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace docstore {

class CollectionReference;
class DocumentReference;
class DocumentSnapshot;
class Transaction;

namespace detail {
class StoreCore;
class ListenerBase;

// runTransaction's result type: named by the caller, or the value type of
// the task the callable returns.
struct DeducedResult { };
template <typename T, typename F>
struct TransactionResult {
    using type = T;
};
template <typename F>
struct TransactionResult<DeducedResult, F> {
    using type = typename std::invoke_result_t<F&, Transaction&>::value_type;
};
template <typename T, typename F>
using TransactionResultT = typename TransactionResult<T, F>::type;

// A callable that can be handed over inside a co_await expression without
// meeting GCC 12's double destruction of temporaries: a named one, or one
// whose destruction does nothing (captures by reference only).
template <typename F>
concept SafeToAwaitWith = std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>;
} // namespace detail

class SetOptions {
public:
    static SetOptions merge();
    static SetOptions mergeFields(std::vector<FieldPath> fields);

    bool isMerge() const { return merge_; }
    bool hasFields() const { return hasFields_; }
    const std::vector<FieldPath>& fields() const { return fields_; }

private:
    bool merge_ = false;
    bool hasFields_ = false;
    std::vector<FieldPath> fields_;
};

class DocumentReference {
public:
    DocumentReference() = default;

    QString id() const;
    QString path() const { return path_; }
    CollectionReference parent() const;
    CollectionReference collection(const QString& id) const;
    bool isValid() const { return core_ != nullptr; }

    QCoro::Task<DocumentSnapshot> get(Source source = Source::Default) const;
    QCoro::Task<> set(Map data) const;
    QCoro::Task<> set(Map data, SetOptions options) const;
    // Keys are dotted field paths; fails with "not-found" when the document
    // does not exist.
    QCoro::Task<> update(Map fields) const;
    QCoro::Task<> remove() const;

    class ListenerRegistration listen(std::function<void(const DocumentSnapshot&)> onSnapshot,
        std::function<void(const StoreError&)> onError = {}) const;

    friend bool operator==(const DocumentReference& a, const DocumentReference& b) { return a.path_ == b.path_; }

private:
    friend class detail::StoreCore;
    friend class CollectionReference;
    friend class DocumentStore;
    DocumentReference(std::shared_ptr<detail::StoreCore> core, QString path)
        : core_(std::move(core))
        , path_(std::move(path))
    {
    }
    std::shared_ptr<detail::StoreCore> core_;
    QString path_;
};

class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(DocumentReference reference, std::optional<Map> data, SnapshotMetadata metadata = {},
        Timestamp updateTime = {}, qint64 version = 0);

    DocumentSnapshot(DocumentReference reference, std::shared_ptr<const EncodedDocument> encoded, SnapshotMetadata metadata,
        Timestamp updateTime, qint64 version);

    bool exists() const { return data_ != nullptr || encoded_ != nullptr; }
    QString id() const { return reference_.id(); }
    const DocumentReference& reference() const { return reference_; }
    // Empty when the document does not exist.
    Map data() const
    {
        const Map* fields = fieldsOrNull();
        return fields ? *fields : Map {};
    }
    // Null when missing.
    Value get(const FieldPath& field) const;
    Value get(const QString& dotted) const { return get(FieldPath(dotted)); }
    Value get(const char* dotted) const { return get(FieldPath(dotted)); }
    bool contains(const FieldPath& field) const;
    bool contains(const QString& dotted) const { return contains(FieldPath(dotted)); }
    bool contains(const char* dotted) const { return contains(FieldPath(dotted)); }
    const SnapshotMetadata& metadata() const { return metadata_; }
    Timestamp updateTime() const { return updateTime_; }
    // The commit sequence of the document's last write (0 when missing).
    qint64 version() const { return version_; }

private:
    const Map* fieldsOrNull() const { return data_ ? data_.get() : encoded_ ? &encoded_->fields() : nullptr; }

    DocumentReference reference_;
    // Shared, so that a snapshot copied into a change list or a listener's
    // last result does not copy the document.
    std::shared_ptr<const Map> data_;
    // Or the document as stored, decoded on first use.
    std::shared_ptr<const EncodedDocument> encoded_;
    SnapshotMetadata metadata_;
    Timestamp updateTime_;
    qint64 version_ = 0;
};

struct DocumentChange {
    enum class Type { Added, Modified, Removed };
    Type type = Type::Added;
    DocumentSnapshot document;
    int oldIndex = -1; // -1 for Added
    int newIndex = -1; // -1 for Removed
};

class QuerySnapshot {
public:
    QuerySnapshot() = default;
    QuerySnapshot(std::vector<DocumentSnapshot> docs, std::vector<DocumentChange> changes, SnapshotMetadata metadata = {})
        : docs_(std::move(docs))
        , changes_(std::move(changes))
        , metadata_(metadata)
    {
    }

    // A plain get()'s answer, whose changes (every document as Added) are
    // listed when first asked for: most callers never ask.
    static QuerySnapshot allAdded(std::vector<DocumentSnapshot> docs, SnapshotMetadata metadata)
    {
        QuerySnapshot s(std::move(docs), {}, metadata);
        s.allAdded_ = std::make_shared<AllAdded>();
        return s;
    }

    const std::vector<DocumentSnapshot>& docs() const { return docs_; }
    // For a plain get(), every document as Added.
    const std::vector<DocumentChange>& docChanges() const
    {
        if (!allAdded_)
            return changes_;
        std::call_once(allAdded_->listed, [this] {
            allAdded_->changes.reserve(docs_.size());
            for (size_t i = 0; i < docs_.size(); ++i)
                allAdded_->changes.push_back({DocumentChange::Type::Added, docs_[i], -1, int(i)});
        });
        return allAdded_->changes;
    }
    int size() const { return int(docs_.size()); }
    bool empty() const { return docs_.empty(); }
    const SnapshotMetadata& metadata() const { return metadata_; }

private:
    // Shared by copies, which hold the same documents.
    struct AllAdded {
        std::once_flag listed;
        std::vector<DocumentChange> changes;
    };

    std::vector<DocumentSnapshot> docs_;
    std::vector<DocumentChange> changes_;
    std::shared_ptr<AllAdded> allAdded_;
    SnapshotMetadata metadata_;
};

// Owns a live listener: destroying it or calling remove() stops delivery at
// once, including a snapshot already queued. A dropped one stops the
// listener before its first snapshot, which is never what a caller meant.
class [[nodiscard]] ListenerRegistration {
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::shared_ptr<detail::ListenerBase> listener);
    ListenerRegistration(ListenerRegistration&& other) noexcept;
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration();

    void remove();
    bool isActive() const { return listener_ != nullptr; }

private:
    std::shared_ptr<detail::ListenerBase> listener_;
};

class Query {
public:
    using Op = docstore::Op;
    using Direction = docstore::Direction;

    Query() = default;

    Query where(const FieldPath& field, Op op, Value value) const;
    Query where(Filter filter) const;
    Query orderBy(const FieldPath& field, Direction direction = Direction::Ascending) const;
    Query limit(qint64 n) const;
    Query limitToLast(qint64 n) const;
    Query startAt(Array values) const;
    Query startAfter(Array values) const;
    Query endAt(Array values) const;
    Query endBefore(Array values) const;
    Query startAt(const DocumentSnapshot& doc) const;
    Query startAfter(const DocumentSnapshot& doc) const;
    Query endAt(const DocumentSnapshot& doc) const;
    Query endBefore(const DocumentSnapshot& doc) const;

    QCoro::Task<QuerySnapshot> get(Source source = Source::Default) const;
    QCoro::Task<qint64> count() const;
    ListenerRegistration listen(std::function<void(const QuerySnapshot&)> onSnapshot,
        std::function<void(const StoreError&)> onError = {}) const;

    const QueryDefinition& definition() const { return definition_; }

protected:
    friend class DocumentStore;
    friend class detail::StoreCore;
    Query(std::shared_ptr<detail::StoreCore> core, QueryDefinition definition)
        : core_(std::move(core))
        , definition_(std::move(definition))
    {
    }
    Bound boundFrom(const DocumentSnapshot& doc, bool inclusive) const;

    std::shared_ptr<detail::StoreCore> core_;
    QueryDefinition definition_;
};

class CollectionReference : public Query {
public:
    CollectionReference() = default;

    QString id() const;
    QString path() const { return definition_.collectionPath; }
    // The document holding this collection; invalid for a top-level one.
    std::optional<DocumentReference> parent() const;
    // A new document with a generated id.
    DocumentReference doc() const;
    DocumentReference doc(const QString& id) const;
    QCoro::Task<DocumentReference> add(Map data) const;

private:
    friend class DocumentStore;
    friend class DocumentReference;
    CollectionReference(std::shared_ptr<detail::StoreCore> core, QString path);
};

namespace detail {
// The writes a batch or a transaction has queued, in order.
class WriteQueue {
public:
    static constexpr int kMaxWrites = 500;

    void set(const DocumentReference& doc, Map data, const SetOptions& options);
    void update(const DocumentReference& doc, Map fields);
    void remove(const DocumentReference& doc);
    int size() const { return int(writes_.size()); }
    bool empty() const { return writes_.empty(); }
    // Hands the writes over and leaves the queue empty; throws
    // "invalid-argument" past kMaxWrites (`what` names the holder).
    std::vector<WriteOperation> take(const char* what);

private:
    std::vector<WriteOperation> writes_;
};
} // namespace detail

// Writes committed together: all or nothing, at most 500.
class WriteBatch {
public:
    WriteBatch& set(const DocumentReference& doc, Map data, SetOptions options = {});
    WriteBatch& update(const DocumentReference& doc, Map fields);
    WriteBatch& remove(const DocumentReference& doc);
    QCoro::Task<> commit();
    int size() const { return writes_.size(); }

private:
    friend class DocumentStore;
    explicit WriteBatch(std::shared_ptr<detail::StoreCore> core)
        : core_(std::move(core))
    {
    }
    std::shared_ptr<detail::StoreCore> core_;
    detail::WriteQueue writes_;
};

// Reads first, then writes; committed all or nothing, and only if nothing
// it read has changed since.
class Transaction {
public:
    QCoro::Task<DocumentSnapshot> get(const DocumentReference& doc);
    Transaction& set(const DocumentReference& doc, Map data, SetOptions options = {});
    Transaction& update(const DocumentReference& doc, Map fields);
    Transaction& remove(const DocumentReference& doc);

private:
    friend class DocumentStore;
    explicit Transaction(std::shared_ptr<detail::StoreCore> core)
        : core_(std::move(core))
    {
    }
    QCoro::Task<> commit();
    std::shared_ptr<detail::StoreCore> core_;
    detail::WriteQueue writes_;
    std::vector<ReadVersion> reads_;
};

// The client the app holds: one per data file.
class DocumentStore {
public:
    explicit DocumentStore(std::shared_ptr<StorageEngine> engine);
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    CollectionReference collection(const QString& path) const;
    DocumentReference doc(const QString& path) const;
    Query collectionGroup(const QString& collectionId) const;
    WriteBatch batch() const;

    static constexpr int kMaxTransactionAttempts = 5;

    // Runs `body` (a callable taking Transaction& and returning a
    // QCoro::Task) and commits its writes; when another writer changed what
    // it read, runs it again, up to kMaxTransactionAttempts times in all,
    // then fails with "aborted". The result type comes from the callable;
    // runTransaction<T>(...) still names it.
    //
    // A callable that owns captures must be a named local: GCC 12 destroys
    // such a temporary twice when it stands inside a co_await expression,
    // which releases whatever it captured (a store, a reference) one time
    // too many. The compiler refuses the temporary form.
    template <typename T = detail::DeducedResult, typename F>
        requires std::invocable<F&, Transaction&> && detail::SafeToAwaitWith<F>
    QCoro::Task<detail::TransactionResultT<T, F>> runTransaction(F&& body) const
    {
        using R = detail::TransactionResultT<T, F>;
        return runTransactionWith<R>(std::function<QCoro::Task<R>(Transaction&)>(std::forward<F>(body)));
    }
    template <typename T = detail::DeducedResult, typename F>
        requires std::invocable<F&, Transaction&> && (!detail::SafeToAwaitWith<F>)
    void runTransaction(F&& body) const = delete;

    // A fresh 20-character id of [A-Za-z0-9] from a cryptographic source.
    static QString generateId();
    // Throws "invalid-argument" unless `segment` is usable as one path segment.
    static void checkSegment(const QString& segment);

    StorageEngine& engine() const;

    // A reference without checks, for paths that came from the store itself.
    static DocumentReference docIn(const std::shared_ptr<detail::StoreCore>& core, const QString& path);

private:
    template <typename T>
    QCoro::Task<T> runTransactionWith(std::function<QCoro::Task<T>(Transaction&)> body) const
    {
        for (int attempt = 1;; ++attempt) {
            Transaction tx(core_);
            QCoro::Task<T> pass = body(tx);
            if constexpr (std::is_void_v<T>) {
                co_await pass;
                QCoro::Task<bool> committed = tryCommit(tx, attempt);
                if (co_await committed)
                    co_return;
            } else {
                T result = co_await pass;
                QCoro::Task<bool> committed = tryCommit(tx, attempt);
                if (co_await committed)
                    co_return result;
            }
        }
    }

    // True when committed; false when it should be retried; throws otherwise.
    QCoro::Task<bool> tryCommit(Transaction& tx, int attempt) const;
    std::shared_ptr<detail::StoreCore> core_;
};

} // namespace docstore
