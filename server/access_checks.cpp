/*
 * Settles what one caller may do by alternating between a policy that reads nothing itself and an
 * engine that supplies what the policy says it lacks. Each pass either ends in a verdict or names
 * documents, account facts, group memberships or contact books, which read() fetches into state
 * shared by the later decisions of the request. A batch calls beginBatch() first and judged()
 * after each write, so that later writes are judged on what earlier ones left. Answers to a
 * FilterEach verdict go through readable(), which drops documents, while shown() keeps every
 * document and trims other people's profiles.
 */
#include "server/access_checks.h"

#include "server/profile_views.h"
#include "server/store_paths.h"

#include "platform/docstore/errors.h"

namespace orvello::server {

namespace {

// Rules ask for a few documents (a group, a profile or two); a request whose
// rules would read more is refused rather than made to cost the server.
constexpr std::size_t kMaxReadsPerRequest = 512;
// A rule often learns which document it needs next only from the one before. Creating a place in a
// group takes all four rounds: the group, the caller's profile, the household it links to, then
// the profiles of the group's other members. With three, that household's owner would be refused.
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
    // Marked as known even when there is no identify_, otherwise the rule would ask again on every
    // round until the request was denied.
    if (decision.needAccount && !caller_.accountKnown) {
        caller_.accountKnown = true;
        if (identify_)
            identify_(caller_);
    }
    for (const QString& uid : decision.accounts)
        if (!caller_.accounts.contains(uid))
            caller_.accounts.insert(uid, !accountExists_ || accountExists_(uid));
    const QStringList paths = decision.needed;
    // Checked before anything is fetched, and counted over the whole request: with 500 documents
    // held, a decision that needs 13 more is refused.
    if (documents_.size() + std::size_t(paths.size()) > kMaxReadsPerRequest)
        co_return false;
    const auto engine = engine_;
    for (const QString& uid : decision.memberships) {
        if (caller_.groupsListing.contains(uid))
            continue;
        docstore::QueryDefinition q;
        q.collectionPath = paths::groups();
        q.filters.push_back(
            docstore::Filter::field(docstore::FieldPath(QStringLiteral("members")), docstore::Op::ArrayContains, docstore::Value(uid)));
        q.limit = kMaxGroupsListing;
        std::vector<docstore::StoredDocument> groups = co_await engine->runQuery(q);
        if (documents_.size() + groups.size() > kMaxReadsPerRequest)
            co_return false;
        QStringList listing;
        for (docstore::StoredDocument& group : groups) {
            listing << group.path;
            // Kept beside the listing because the rule next looks up each listed path in the
            // documents, and would otherwise need another round to fetch them.
            documents_[group.path] = std::move(group.data);
        }
        caller_.groupsListing.insert(uid, listing);
    }
    for (const QString& owner : decision.contactBooks) {
        if (caller_.contactOf.contains(owner))
            continue;
        // The rules name the owner from one path segment; anything else
        // links nobody.
        if (owner.isEmpty() || owner.contains(u'/') || owner == u"." || owner == u"..") {
            // An answer has to be recorded even here, since an owner without an entry is asked for
            // again on the next pass.
            caller_.contactOf.insert(owner, false);
            continue;
        }
        docstore::QueryDefinition q;
        q.collectionPath = paths::contacts(owner);
        q.filters.push_back(docstore::Filter::field(
            docstore::FieldPath(QStringLiteral("linkedUid")), docstore::Op::Equal, docstore::Value(caller_.uid)));
        // One match settles whether the owner keeps the caller as a contact.
        q.limit = 1;
        const std::vector<docstore::StoredDocument> linked = co_await engine->runQuery(q);
        caller_.contactOf.insert(owner, !linked.empty());
    }
    for (const QString& path : paths) {
        std::optional<docstore::StoredDocument> doc = co_await engine->getDocument(path);
        versions_[path] = doc ? doc->version : 0;
        // A missing document is stored as an empty entry, not left out: the policy takes an absent
        // entry as "not read yet" and would ask for it again.
        documents_[path] = doc ? std::optional<docstore::Map>(std::move(doc->data)) : std::nullopt;
    }
    co_return true;
}

void AccessChecks::beginBatch(AccessPolicy::Documents whole)
{
    // Replaces any earlier batch together with the results judged so far in it.
    batch_.emplace();
    batch_->whole = std::move(whole);
}

void AccessChecks::judged(const QString& path, std::optional<docstore::Map> after)
{
    // Outside a batch this does nothing. An empty `after` records a deletion, which later rules
    // see as a missing document even if the stored one was read before.
    if (batch_)
        batch_->sofar[path] = std::move(after);
}

QCoro::Task<AccessPolicy::Verdict> AccessChecks::decide(AccessPolicy::Request request)
{
    // Points into this object, so beginBatch() must not be called while a decision is still
    // running.
    if (batch_)
        request.batch = &*batch_;
    // The policy is asked up to five times with at most four reads between, so what the last read
    // brought is still judged.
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
    // Running out of rounds or over the read limit ends in a refusal, never in an undecided
    // answer.
    co_return AccessPolicy::Verdict::Deny;
}

QCoro::Task<AccessPolicy::Verdict> AccessChecks::require(AccessPolicy::Request request, bool filterable)
{
    // Operation and path are taken before the request is moved away, as the error message needs
    // them. A collection-group query has no path and is named by its collection id.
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
    // Each document is judged as if it were fetched by itself. What one needs stays cached for the
    // next, so fifty answers from one group read that group once. A document whose rules cannot be
    // settled is left out, and the rest are still judged in their original order.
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

QCoro::Task<bool> AccessChecks::sharesGroupWith(QString uid)
{
    // Built from the groups that list the caller in `members`, so a former member of such a group
    // counts as a mate, but groups where the caller is only archived add nobody. The set is kept
    // even when empty, so the query is not repeated.
    if (!groupMates_) {
        docstore::QueryDefinition mine;
        mine.collectionPath = paths::groups();
        mine.filters.push_back(docstore::Filter::field(
            docstore::FieldPath(QStringLiteral("members")), docstore::Op::ArrayContains, docstore::Value(caller_.uid)));
        const auto engine = engine_;
        const std::vector<docstore::StoredDocument> groups = co_await engine->runQuery(mine);
        QSet<QString> mates;
        for (const auto& group : groups)
            for (const char* field : {"members", "archivedMembers"}) {
                const auto it = group.data.find(QLatin1String(field));
                if (it == group.data.end())
                    continue;
                for (const docstore::Value& id : it->second.toArray())
                    if (id.isString())
                        mates.insert(id.toString());
            }
        groupMates_ = std::move(mates);
    }
    co_return groupMates_->contains(uid);
}

QCoro::Task<bool> AccessChecks::inHousehold(QString householdId)
{
    // The id becomes a path segment, so anything that would change the shape of the path is
    // answered without a read.
    if (householdId.isEmpty() || householdId.contains(u'/') || householdId == u"." || householdId == u"..")
        co_return false;
    if (const auto it = households_.constFind(householdId); it != households_.constEnd())
        co_return *it;
    const auto engine = engine_;
    const std::optional<docstore::StoredDocument> household = co_await engine->getDocument(paths::household(householdId));
    bool member = false;
    if (household) {
        const auto it = household->data.find(QStringLiteral("members"));
        if (it != household->data.end())
            for (const docstore::Value& id : it->second.toArray())
                member = member || (id.isString() && id.toString() == caller_.uid);
    }
    // A missing household is remembered as "not a member" too, which saves a read for each further
    // profile that names it.
    households_.insert(householdId, member);
    co_return member;
}

QCoro::Task<std::vector<docstore::StoredDocument>> AccessChecks::shown(std::vector<docstore::StoredDocument> documents)
{
    for (auto& doc : documents) {
        const QString owner = profileOwnerOf(doc.path);
        // The caller's own profile and documents that are not profiles pass through unchanged.
        if (owner.isEmpty() || owner == caller_.uid)
            continue;
        ProfileViewer viewer;
        viewer.uid = caller_.uid;
        // Only asked when there is something to give.
        if (doc.data.count(QStringLiteral("paypalEmail")))
            viewer.sharesGroup = co_await sharesGroupWith(owner);
        // The viewer is told only of households that this profile names and the caller belongs to,
        // not of all the caller's households.
        for (const QString& household : householdsNamedBy(doc.data))
            if (co_await inHousehold(household))
                viewer.households << household;
        doc.data = profileShownTo(doc.data, viewer);
    }
    co_return documents;
}

QCoro::Task<std::optional<docstore::StoredDocument>> AccessChecks::shown(std::optional<docstore::StoredDocument> document)
{
    if (!document)
        co_return document;
    std::vector<docstore::StoredDocument> one;
    one.push_back(std::move(*document));
    std::vector<docstore::StoredDocument> seen = co_await shown(std::move(one));
    // Relies on the list form returning exactly one document for each it was given; if it ever
    // dropped one, front() would be called on an empty vector.
    co_return std::move(seen.front());
}

} // namespace orvello::server
