/*
 * Changes the product groups of several household members on behalf of one of them. Both handlers
 * take the same path: the request is parsed, the caller and the listed members are checked against
 * the household, then each member's groups are read and the changes to them committed. A refusal
 * by these checks comes before the first write. After that, members are handled one after another
 * with commits of their own, so a failure partway leaves the earlier members already changed.
 */
#include "platform/functions/local/product_group_functions.h"

#include "platform/docstore/field_value.h"
#include "platform/functions/function_paths.h"
#include "platform/functions/local/local_functions.h"

#include <QHash>
#include <QSet>
#include <QVariantList>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

constexpr int kMaxWrites = 500;

QString key(const char* name) { return QString::fromLatin1(name); }

FunctionsError refused(const char* code, const QString& message) { return FunctionsError(key(code), message); }

// The request as the callers send it, checked before any read.
struct SyncRequest {
    QString householdId;
    QStringList memberUids;
};

// Accepts a text and nothing that would first need converting, so the number 5 is refused. A
// StoreError from checkSegment is translated here, because callAs would otherwise report it as
// "internal" instead of "invalid-argument".
QString segmentOrThrow(const QVariant& value, const char* what)
{
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        throw refused("invalid-argument", QStringLiteral("%1 must be a non-empty text.").arg(QLatin1String(what)));
    const QString text = value.toString();
    try {
        docstore::DocumentStore::checkSegment(text);
    } catch (const docstore::StoreError&) {
        throw refused("invalid-argument", QStringLiteral("%1 is not a valid id.").arg(QLatin1String(what)));
    }
    return text;
}

// A field that is absent and one that is null both count as not given, while an empty text is
// returned as a value.
std::optional<QString> optionalText(const QVariantMap& data, const char* name)
{
    const QVariant v = data.value(key(name));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() != QMetaType::QString)
        throw refused("invalid-argument", QStringLiteral("%1 must be a text.").arg(QLatin1String(name)));
    return v.toString();
}

SyncRequest parseRequest(const CallContext& context, const QVariantMap& data)
{
    if (!context.signedIn())
        throw refused("unauthenticated", QStringLiteral("Sign in to share product groups with your household."));
    SyncRequest request;
    request.householdId = segmentOrThrow(data.value(key("householdId")), "householdId");
    const QVariant members = data.value(key("memberUids"));
    // The type has to be exactly a variant list; the JSON conversion in callAs turns string lists
    // into one before the handler runs.
    if (members.typeId() != QMetaType::QVariantList)
        throw refused("invalid-argument", QStringLiteral("memberUids must be a list of user ids."));
    for (const QVariant& uid : members.toList()) {
        const QString id = segmentOrThrow(uid, "memberUids");
        // Repeated ids are dropped and the order is kept: a, b, a becomes a, b. Each member is
        // therefore checked and written once. An empty list is accepted and leads to no writes.
        if (!request.memberUids.contains(id))
            request.memberUids << id;
    }
    return request;
}

QStringList stringsOf(const docstore::Value& value)
{
    QStringList out;
    for (const docstore::Value& v : value.toArray()) {
        if (v.isString())
            out << v.toString();
    }
    return out;
}

docstore::Array arrayOf(const QStringList& names)
{
    docstore::Array out;
    for (const QString& name : names)
        out.emplace_back(name);
    return out;
}

// Whether `uid` joined the household themselves: listed in it, and linked to
// it from their own profile (householdId, else the older household_id),
// which only they write. A household's owner can put anyone in `members`
// by hand, but not that link.
QCoro::Task<bool> joinedHousehold(
    std::shared_ptr<docstore::DocumentStore> store, QString householdId, QStringList members, QString uid)
{
    // Tested first, so that no profile is read for someone the household does not list.
    if (!members.contains(uid))
        co_return false;
    const docstore::DocumentReference ref = paths::user(store, uid);
    const docstore::DocumentSnapshot profile = co_await ref.get();
    const QString current = profile.get("householdId").toString();
    // The older field counts only while the newer one is empty: with householdId "h2" and
    // household_id "h1" the user belongs to h2 and is refused for h1.
    co_return (current.isEmpty() ? profile.get("household_id").toString() : current) == householdId;
}

// The caller and every listed member must belong to the household: these
// functions write into other users' data.
QCoro::Task<> checkHousehold(std::shared_ptr<docstore::DocumentStore> store, QString callerUid, SyncRequest request)
{
    const docstore::DocumentReference ref = paths::household(store, request.householdId);
    const docstore::DocumentSnapshot household = co_await ref.get();
    const QStringList members = stringsOf(household.get("members"));
    // A household that does not exist and one the caller has not joined give the same refusal, so
    // the answer does not reveal which ids are in use.
    if (!household.exists() || !co_await joinedHousehold(store, request.householdId, members, callerUid))
        throw refused("permission-denied", QStringLiteral("You are not a member of this household."));
    // The first listed user who has not joined ends the whole request, before anything is written
    // for the others.
    for (const QString& uid : request.memberUids) {
        if (!co_await joinedHousehold(store, request.householdId, members, uid))
            throw refused("permission-denied", QStringLiteral("Only members of the household can share its product groups."));
    }
}

// A group as it was read, with the reference needed to write to it. The fields besides ref are a
// snapshot and do not follow later writes.
struct StoredGroup {
    docstore::DocumentReference ref;
    QString name;
    qint64 sortOrder = 0;
    docstore::Map data;
};

qint64 sortOrderOf(const docstore::Map& data)
{
    const auto it = data.find(key("sortOrder"));
    if (it == data.end())
        return 0;
    if (it->second.isInteger())
        return it->second.toInteger();
    if (it->second.isDouble()) {
        const double d = it->second.toDouble();
        // The self-comparison rules out NaN, and the bounds keep the value inside what qint64
        // holds, since converting a larger double is undefined. 2.7 becomes 2, while 1e19 falls
        // through to 0.
        if (d == d && d > -9.0e18 && d < 9.0e18)
            return qint64(d);
    }
    return 0;
}

QCoro::Task<std::vector<StoredGroup>> groupsOf(std::shared_ptr<docstore::DocumentStore> store, QString uid)
{
    const docstore::CollectionReference groups
        = paths::productGroups(store, uid);
    const docstore::QuerySnapshot snapshot = co_await groups.get();
    std::vector<StoredGroup> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        out.push_back(StoredGroup{doc.reference(), doc.get("name").toString(), sortOrderOf(data), data});
    }
    // Callers rely on this order: the last group has the highest sortOrder, and the first of
    // several groups with one name wins a search. The sort is stable, so groups with equal numbers
    // stay in the order the query returned them.
    std::stable_sort(out.begin(), out.end(), [](const StoredGroup& a, const StoredGroup& b) { return a.sortOrder < b.sortOrder; });
    co_return out;
}

QStringList itemsOf(const docstore::Map& data)
{
    const auto it = data.find(key("items"));
    return it == data.end() ? QStringList() : stringsOf(it->second);
}

// Names the items field alone, so an update built from it carries no name or sortOrder that may
// have changed since the read.
docstore::Map itemsChange(docstore::Value transform)
{
    docstore::Map change;
    change[key("items")] = std::move(transform);
    return change;
}

docstore::Map newGroup(const QString& name, qint64 sortOrder, const QStringList& items)
{
    docstore::Map group;
    group[key("name")] = name;
    group[key("sortOrder")] = sortOrder;
    group[key("items")] = arrayOf(items);
    group[key("isSystem")] = false;
    return group;
}

// Writes in commits of at most kMaxWrites, in order.
class Writes {
public:
    explicit Writes(std::shared_ptr<docstore::DocumentStore> store)
        : store_(std::move(store))
    {
    }
    // Just queues the operation; nothing reaches the store until commit runs.
    void set(const docstore::DocumentReference& ref, docstore::Map data) { ops_.push_back({ref, std::move(data), Kind::Set}); }
    void update(const docstore::DocumentReference& ref, docstore::Map data)
    {
        ops_.push_back({ref, std::move(data), Kind::Update});
    }

    // Operations go out in the order they were queued, each batch finishing before the next is
    // built; 1100 of them make batches of 500, 500 and 100. The order matters because a group may
    // be set and then updated in the same queue. Call this once per object: the queue is not
    // emptied, so a second call would send it all again.
    QCoro::Task<> commit()
    {
        const auto store = store_;
        std::size_t next = 0;
        while (next < ops_.size()) {
            docstore::WriteBatch batch = store->batch();
            for (int n = 0; n < kMaxWrites && next < ops_.size(); ++n, ++next) {
                const Op& op = ops_[next];
                switch (op.kind) {
                case Kind::Set: batch.set(op.ref, op.data); break;
                case Kind::Update: batch.update(op.ref, op.data); break;
                }
            }
            co_await batch.commit();
        }
    }

private:
    enum class Kind { Set, Update };
    struct Op {
        docstore::DocumentReference ref;
        docstore::Map data;
        Kind kind;
    };
    std::shared_ptr<docstore::DocumentStore> store_;
    std::vector<Op> ops_;
};

// A missing provider and a provider that returns null are treated alike.
std::shared_ptr<docstore::DocumentStore> storeOrThrow(const DocumentStoreProvider& provider)
{
    auto store = provider ? provider() : nullptr;
    if (!store)
        throw refused("unavailable", QStringLiteral("The document store is not available."));
    return store;
}

QCoro::Task<QVariantMap> syncItemCategory(std::shared_ptr<docstore::DocumentStore> store, CallContext context, QVariantMap data)
{
    const SyncRequest request = parseRequest(context, data);
    const QVariant itemValue = data.value(key("itemName"));
    // Trimming serves this test alone; the name is filed as sent, with any blanks around it.
    if (itemValue.typeId() != QMetaType::QString || itemValue.toString().trimmed().isEmpty())
        throw refused("invalid-argument", QStringLiteral("itemName must be a non-empty text."));
    const QString item = itemValue.toString();
    const std::optional<QString> addTo = optionalText(data, "addToGroupName");
    std::optional<QString> removeFrom = optionalText(data, "removeFromGroupName");
    // With the same group on both sides only the adding is kept. Otherwise the removal, queued
    // after the addition, would be aimed at the very group the product was just put into.
    if (addTo && removeFrom && *addTo == *removeFrom)
        removeFrom.reset();
    co_await checkHousehold(store, context.uid, request);

    for (const QString& uid : request.memberUids) {
        const std::vector<StoredGroup> groups = co_await groupsOf(store, uid);
        // The addition and the removal for one member share a batch, so the move is sent in a
        // single commit.
        docstore::WriteBatch batch = store->batch();
        if (addTo) {
            // Names are compared exactly, case included. If several groups carry the name, the
            // product goes into the one with the lowest sortOrder, whereas the removal below
            // covers each group of its name.
            const auto target = std::find_if(groups.begin(), groups.end(), [&](const StoredGroup& g) { return g.name == *addTo; });
            if (target != groups.end()) {
                batch.update(target->ref, itemsChange(docstore::FieldValue::arrayUnion(arrayOf(QStringList(item)))));
            } else {
                // A new group goes to the end: after groups numbered 0, 1 and 4 it gets 5, and for
                // a member without groups it gets 0.
                const qint64 sortOrder = groups.empty() ? 0 : groups.back().sortOrder + 1;
                const docstore::CollectionReference collection
                    = paths::productGroups(store, uid);
                batch.set(collection.doc(), newGroup(*addTo, sortOrder, QStringList(item)));
            }
        }
        if (removeFrom) {
            for (const StoredGroup& g : groups) {
                if (g.name == *removeFrom)
                    batch.update(g.ref, itemsChange(docstore::FieldValue::arrayRemove(arrayOf(QStringList(item)))));
            }
        }
        // The batch stays empty when, for instance, just a removal was asked for and the member
        // has no group of that name.
        if (batch.size() > 0)
            co_await batch.commit();
    }
    co_return QVariantMap{};
}

QCoro::Task<QVariantMap> syncHouseholdCategories(std::shared_ptr<docstore::DocumentStore> store, CallContext context, QVariantMap data)
{
    const SyncRequest request = parseRequest(context, data);
    co_await checkHousehold(store, context.uid, request);
    // Read once before the loop, so the listed members are all given the same state of the
    // caller's groups.
    const std::vector<StoredGroup> mine = co_await groupsOf(store, context.uid);

    for (const QString& uid : request.memberUids) {
        // The caller may be in the list too; their groups are the source and need no copy.
        if (uid == context.uid)
            continue;
        const std::vector<StoredGroup> theirs = co_await groupsOf(store, uid);
        const docstore::CollectionReference collection
            = paths::productGroups(store, uid);
        // The member keeps every assignment of theirs: a product they have
        // filed anywhere, in any case, stays where they put it, and only the
        // products they have not filed yet are added.
        QSet<QString> filed;
        qint64 nextSortOrder = 0;
        for (const StoredGroup& group : theirs) {
            // Lower-cased for comparison only, so a member's "milk" blocks the caller's "Milk"
            // while the stored spelling stays.
            for (const QString& item : itemsOf(group.data))
                filed.insert(item.toLower());
            // Ends one above the member's highest number: groups at 0 and 3 give 4. It never drops
            // below 0, even if their numbers are all negative.
            nextSortOrder = std::max(nextSortOrder, group.sortOrder + 1);
        }
        Writes writes(store);
        QHash<QString, docstore::DocumentReference> made;
        for (const StoredGroup& group : mine) {
            QStringList added;
            for (const QString& item : itemsOf(group.data)) {
                if (filed.contains(item.toLower()))
                    continue;
                // Recorded at once, so a product the caller has in two groups is copied to the
                // first only. Say the caller has Dairy with Milk and Cheese, then Breakfast with
                // Milk and Oats, and the member has filed cheese: Dairy receives Milk and
                // Breakfast receives Oats.
                filed.insert(item.toLower());
                added << item;
            }
            // A group with nothing new to offer is passed over, so the caller's empty groups are
            // not created for the member.
            if (added.isEmpty())
                continue;
            // Matched by name, so the member's ids, which their shop layouts
            // refer to, stay as they are.
            const auto match = std::find_if(theirs.begin(), theirs.end(), [&](const StoredGroup& g) { return g.name == group.name; });
            if (match != theirs.end()) {
                writes.update(match->ref, itemsChange(docstore::FieldValue::arrayUnion(arrayOf(added))));
            } else if (made.contains(group.name)) {
                // Reached when the caller has two groups of one name. The group created for the
                // first is not in theirs, which was read earlier, so made supplies its reference
                // and no second group is added.
                writes.update(made.value(group.name), itemsChange(docstore::FieldValue::arrayUnion(arrayOf(added))));
            } else {
                const docstore::DocumentReference fresh = collection.doc();
                made.insert(group.name, fresh);
                // The number advances only when a group is created. As mine is sorted, the new
                // groups keep the caller's relative order behind the member's own.
                writes.set(fresh, newGroup(group.name, nextSortOrder++, added));
            }
        }
        co_await writes.commit();
    }
    co_return QVariantMap{};
}

} // namespace

void registerProductGroupFunctions(LocalFunctions& functions, DocumentStoreProvider store)
{
    functions.registerHandler(QStringLiteral("syncItemCategoryToMembers"), [store](CallContext context, QVariantMap data) {
        // storeOrThrow runs when the handler is called, which callAs does inside its try block, so
        // its "unavailable" reaches the caller unchanged.
        return syncItemCategory(storeOrThrow(store), std::move(context), std::move(data));
    });
    functions.registerHandler(QStringLiteral("syncHouseholdCategories"), [store](CallContext context, QVariantMap data) {
        return syncHouseholdCategories(storeOrThrow(store), std::move(context), std::move(data));
    });
}

} // namespace platform
