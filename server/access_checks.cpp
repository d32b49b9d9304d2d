#include "server/access_checks.h"

#include "platform/docstore/errors.h"

namespace orvello::server {

namespace {

// Rules ask for a few documents (a group, a profile or two); a request whose
// rules would read more is refused rather than made to cost the server.
constexpr std::size_t kMaxReadsPerRequest = 512;
constexpr int kMaxRounds = 4;
// The groups that list one person, looked for by a rule: more than anyone
// is in, so a request never stops short of one.
constexpr qint64 kMaxGroupsListing = 256;

} // namespace

AccessChecks::AccessChecks(
    AccessPolicy policy, std::shared_ptr<docstore::StorageEngine> engine, AccessPolicy::Caller caller, Identify identify,
    AccountExists accountExists)
    : policy_(std::move(policy))
    , engine_(std::move(engine))
    , caller_(std::move(caller))
    , identify_(std::move(identify))
    , accountExists_(std::move(accountExists))
{
}

QCoro::Task<bool> AccessChecks::read(AccessPolicy::Decision decision)
{
    if (decision.needAccount && !caller_.accountKnown) {
        caller_.accountKnown = true;
        if (identify_)
            identify_(caller_);
    }
    for (const QString& uid : decision.accounts)
        if (!caller_.accounts.contains(uid))
            caller_.accounts.insert(uid, !accountExists_ || accountExists_(uid));
    const QStringList paths = decision.needed;
    if (documents_.size() + std::size_t(paths.size()) > kMaxReadsPerRequest)
        co_return false;
    const auto engine = engine_;
    for (const QString& uid : decision.memberships) {
        if (caller_.groupsListing.contains(uid))
            continue;
        docstore::QueryDefinition q;
        q.collectionPath = QStringLiteral("groups");
        q.filters.push_back(
            docstore::Filter::field(docstore::FieldPath(QStringLiteral("members")), docstore::Op::ArrayContains, docstore::Value(uid)));
        q.limit = kMaxGroupsListing;
        std::vector<docstore::StoredDocument> groups = co_await engine->runQuery(q);
        if (documents_.size() + groups.size() > kMaxReadsPerRequest)
            co_return false;
        QStringList listing;
        for (docstore::StoredDocument& group : groups) {
            listing << group.path;
            documents_[group.path] = std::move(group.data);
        }
        caller_.groupsListing.insert(uid, listing);
    }
    for (const QString& path : paths) {
        std::optional<docstore::StoredDocument> doc = co_await engine->getDocument(path);
        documents_[path] = doc ? std::optional<docstore::Map>(std::move(doc->data)) : std::nullopt;
    }
    co_return true;
}

void AccessChecks::beginBatch(AccessPolicy::Documents whole)
{
    batch_.emplace();
    batch_->whole = std::move(whole);
}

void AccessChecks::judged(const QString& path, std::optional<docstore::Map> after)
{
    if (batch_)
        batch_->sofar[path] = std::move(after);
}

QCoro::Task<AccessPolicy::Verdict> AccessChecks::decide(AccessPolicy::Request request)
{
    if (batch_)
        request.batch = &*batch_;
    for (int round = 0; round <= kMaxRounds; ++round) {
        AccessPolicy::Decision d = policy_.decide(caller_, request, documents_);
        if (d.verdict != AccessPolicy::Verdict::NeedDocuments)
            co_return d.verdict;
        if (round == kMaxRounds)
            break;
        const bool wasRead = co_await read(std::move(d));
        if (!wasRead)
            break;
    }
    co_return AccessPolicy::Verdict::Deny;
}

QCoro::Task<AccessPolicy::Verdict> AccessChecks::require(AccessPolicy::Request request, bool filterable)
{
    const AccessPolicy::Operation operation = request.operation;
    const QString path = request.path.isEmpty() && request.query ? request.query->collectionGroup : request.path;
    const AccessPolicy::Verdict v = co_await decide(std::move(request));
    if (v == AccessPolicy::Verdict::Allow || (filterable && v == AccessPolicy::Verdict::FilterEach))
        co_return v;
    std::rethrow_exception(AccessPolicy::denied(operation, path));
}

QCoro::Task<std::vector<docstore::StoredDocument>> AccessChecks::readable(std::vector<docstore::StoredDocument> documents)
{
    std::vector<docstore::StoredDocument> kept;
    for (auto& doc : documents) {
        bool allowed = false;
        for (int round = 0; round <= kMaxRounds; ++round) {
            AccessPolicy::Decision d = policy_.filterVerdict(caller_, doc, documents_);
            if (d.verdict != AccessPolicy::Verdict::NeedDocuments) {
                allowed = d.verdict == AccessPolicy::Verdict::Allow;
                break;
            }
            if (round == kMaxRounds)
                break;
            const bool wasRead = co_await read(std::move(d));
            if (!wasRead)
                break;
        }
        if (allowed)
            kept.push_back(std::move(doc));
    }
    co_return kept;
}

} // namespace orvello::server
