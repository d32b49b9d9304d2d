#include "server/commit_records.h"

#include "server/document_quota.h"

#include "platform/core/log.h"
#include "platform/docstore/query_definition.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace orvello::server {

namespace {

using docstore::Map;
using docstore::Value;

const QString kCollection = QStringLiteral("_server/commitLog/appliedCommits");
// Where servers before this one kept them, a collection per account.
const QString kOldForm = QStringLiteral("_server/commits/");

// Accounts the sweep looks at for old records in one pass: each is a query.
constexpr int kAccountsPerPass = 200;
// After a full batch the next pass follows soon, not at once: other
// requests take their turn between.
constexpr std::chrono::milliseconds kBacklogPause {50};

docstore::WriteOperation deletion(const QString& path)
{
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Delete;
    w.path = path;
    return w;
}

docstore::QueryDefinition inCollection(const QString& collection, int limit)
{
    docstore::QueryDefinition q;
    q.collectionPath = collection;
    q.limit = limit;
    return q;
}

// Ends the pass's running state however the pass ends.
struct Running {
    bool& flag;
    std::weak_ptr<int> alive;
    ~Running()
    {
        if (!alive.expired())
            flag = false;
    }
};

} // namespace

CommitRecords::CommitRecords(
    std::shared_ptr<docstore::StorageEngine> engine, std::function<QDateTime()> clock, std::chrono::milliseconds horizon)
    : engine_(std::move(engine))
    , clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , horizon_(horizon)
{
}

void CommitRecords::noOldFormLeft() const { *oldFormLeft_ = false; }

QString CommitRecords::path(const QString& uid, const QString& commitId)
{
    // An account id is letters and digits, and a commit id has no '/':
    // the two never run into each other.
    return kCollection + u'/' + uid + u':' + commitId;
}

qint64 CommitRecords::cutoff() const { return clock_().toMSecsSinceEpoch() - horizon_.count(); }

QCoro::Task<std::optional<CommitRecords::Applied>> CommitRecords::find(QString uid, QString commitId) const
{
    const auto engine = engine_;
    const auto oldFormLeft = oldFormLeft_;
    if (const auto doc = co_await engine->getDocument(path(uid, commitId))) {
        // One moved from the old form says what its commit was answered;
        // its own time and version are the move's.
        const auto time = doc->data.find(QStringLiteral("time"));
        const auto sequence = doc->data.find(QStringLiteral("sequence"));
        if (time != doc->data.end() && time->second.isTimestamp() && sequence != doc->data.end() && sequence->second.isInteger())
            co_return Applied {*time->second.asTimestamp(), sequence->second.toInteger()};
        co_return Applied {doc->updateTime, doc->version};
    }
    if (!*oldFormLeft)
        co_return std::nullopt;
    if (const auto old = co_await engine->getDocument(kOldForm + uid + u'/' + commitId))
        co_return Applied {old->updateTime, old->version};
    co_return std::nullopt;
}

docstore::WriteOperation CommitRecords::record(const QString& uid, const QString& commitId) const
{
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Set;
    w.path = path(uid, commitId);
    w.data = Map {{QStringLiteral("uid"), Value(uid)}, {QStringLiteral("at"), Value(clock_().toMSecsSinceEpoch())}};
    return w;
}

QCoro::Task<int> CommitRecords::pruneExpired(int limit) const
{
    const auto engine = engine_;
    docstore::QueryDefinition q = inCollection(kCollection, limit);
    q.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("at")), docstore::Op::Less, Value(cutoff())));
    q.orderBy.push_back(docstore::OrderBy {docstore::FieldPath(QStringLiteral("at")), docstore::Direction::Ascending});
    const auto expired = co_await engine->runQuery(std::move(q));
    if (expired.empty())
        co_return 0;
    std::vector<docstore::WriteOperation> writes;
    writes.reserve(expired.size());
    for (const auto& doc : expired)
        writes.push_back(deletion(doc.path));
    co_await engine->commit(std::move(writes), {});
    co_return int(expired.size());
}

QCoro::Task<int> CommitRecords::moveOldRecords(QString uid, int limit) const
{
    const auto engine = engine_;
    const qint64 oldest = cutoff();
    const auto old = co_await engine->runQuery(inCollection(kOldForm + uid, limit));
    if (old.empty())
        co_return 0;
    std::vector<docstore::WriteOperation> writes;
    for (const auto& doc : old) {
        writes.push_back(deletion(doc.path));
        const qint64 at = doc.updateTime.toMillis();
        if (at < oldest)
            continue;
        docstore::WriteOperation moved;
        moved.kind = docstore::WriteOperation::Kind::Set;
        moved.path = path(uid, doc.path.section(u'/', -1));
        moved.data = Map {{QStringLiteral("uid"), Value(uid)}, {QStringLiteral("at"), Value(at)},
            {QStringLiteral("time"), Value(doc.updateTime)}, {QStringLiteral("sequence"), Value(doc.version)}};
        writes.push_back(std::move(moved));
    }
    // The record leaves its old place and takes its new one in one commit:
    // a resend finds it in one or the other.
    co_await engine->commit(std::move(writes), {});
    co_return int(old.size());
}

QCoro::Task<> CommitRecords::forgetAccount(QString uid) const
{
    const auto engine = engine_;
    docstore::QueryDefinition mine = inCollection(kCollection, CommitRecordSweep::kBatch);
    mine.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("uid")), docstore::Op::Equal, Value(uid)));
    std::vector<docstore::QueryDefinition> queries;
    queries.push_back(mine);
    queries.push_back(inCollection(kOldForm + uid, CommitRecordSweep::kBatch));
    try {
        for (const auto& q : queries) {
            for (;;) {
                const auto found = co_await engine->runQuery(q);
                if (found.empty())
                    break;
                std::vector<docstore::WriteOperation> writes;
                for (const auto& doc : found)
                    writes.push_back(deletion(doc.path));
                co_await engine->commit(std::move(writes), {});
                // An account of years holds many: the others' requests go
                // on between the batches.
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            }
        }
        std::vector<docstore::WriteOperation> count;
        count.push_back(deletion(DocumentQuota::recordPath(uid)));
        co_await engine->commit(std::move(count), {});
    } catch (const std::exception& e) {
        // The account is gone all the same; what is left of its records
        // goes with the horizon.
        platform::log::logFailure(platform::log::server(), u"CommitRecords.forgetAccount", e);
    }
}

CommitRecordSweep::CommitRecordSweep(CommitRecords records, std::function<QStringList()> accounts)
    : records_(std::move(records))
    , accounts_(std::move(accounts))
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { scheduled(); });
}

CommitRecordSweep::~CommitRecordSweep() = default;

void CommitRecordSweep::start(std::chrono::milliseconds every)
{
    every_ = every;
    if (every_.count() > 0)
        timer_.start(every_);
}

void CommitRecordSweep::stop()
{
    every_ = std::chrono::milliseconds(0);
    timer_.stop();
}

void CommitRecordSweep::scheduled()
{
    [](CommitRecordSweep* self) -> QCoro::Task<> {
        const std::weak_ptr<int> alive = self->lifetime_;
        int done = 0;
        try {
            done = co_await self->pass();
        } catch (const std::exception& e) {
            if (alive.expired())
                co_return;
            platform::log::logFailure(platform::log::server(), u"CommitRecordSweep.pass", e);
        }
        if (alive.expired() || self->every_.count() <= 0)
            co_return;
        const bool backlog = done >= kBatch || !self->oldForm_.empty();
        self->timer_.start(backlog ? std::min(kBacklogPause, self->every_) : self->every_);
    }(this);
}

QCoro::Task<int> CommitRecordSweep::pass()
{
    if (running_)
        co_return 0;
    running_ = true;
    const std::weak_ptr<int> alive = lifetime_;
    const Running running {running_, alive};
    const CommitRecords records = records_;
    int done = co_await records.pruneExpired(kBatch);
    if (alive.expired())
        co_return done;
    if (!listed_) {
        listed_ = true;
        for (const QString& uid : accounts_())
            oldForm_.push_back(uid);
    }
    int budget = kBatch;
    for (int accounts = 0; accounts < kAccountsPerPass && budget > 0 && !oldForm_.empty(); ++accounts) {
        const QString uid = oldForm_.front();
        const int seen = co_await records.moveOldRecords(uid, budget);
        if (alive.expired())
            co_return done + seen;
        // A full batch may have left more of this account's for the next.
        if (seen < budget && !oldForm_.empty() && oldForm_.front() == uid)
            oldForm_.pop_front();
        budget -= seen;
        done += seen;
    }
    // Every account has been looked at: resends need not look there again.
    if (oldForm_.empty())
        records.noOldFormLeft();
    co_return done;
}

} // namespace orvello::server
