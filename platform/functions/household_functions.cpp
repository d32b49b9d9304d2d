/*
 * Answers whether a person can be invited to a household, and clears a dead household link from
 * their profile on the way. A call passes through sign-in, argument and store checks, then proves
 * that the caller is listed in the inviting household before the invitee's profile is read. The
 * household that profile names decides the verdict: it counts only if it exists and lists the
 * invitee. Any other link is stale, and a transaction removes it before "free" is answered.
 */
#include "platform/functions/household_functions.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"
#include "platform/functions/function_paths.h"
#include "platform/functions/functions.h"

#include <optional>

namespace platform {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

FunctionsError refused(const char* code, const QString& message) { return FunctionsError(key(code), message); }

// Returns the text when it can serve as a single path segment; otherwise the call fails with a
// message naming the argument through `what`.
QString segmentOrThrow(const QVariant& value, const char* what)
{
    // The type is tested first because QVariant would turn a number into text: 42 would pass as
    // "42".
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

bool lists(const docstore::DocumentSnapshot& household, const QString& uid)
{
    for (const docstore::Value& v : household.get("members").toArray()) {
        if (v.isString() && v.toString() == uid)
            return true;
    }
    return false;
}

// The household a profile names: householdId, else the older household_id.
QString linkOf(const docstore::DocumentSnapshot& profile)
{
    const QString current = profile.get("householdId").toString();
    return current.isEmpty() ? profile.get("household_id").toString() : current;
}

// The non-throwing counterpart of segmentOrThrow, for ids that come from stored data and not from
// the caller.
bool isSegment(const QString& text)
{
    try {
        docstore::DocumentStore::checkSegment(text);
        return true;
    } catch (const docstore::StoreError&) {
        return false;
    }
}

QVariantMap status(const char* value)
{
    QVariantMap answer;
    answer.insert(key("status"), key(value));
    return answer;
}

// Removes the link only while it still names the stale household: the
// invitee may have joined one in the meantime.
QCoro::Task<> dropLink(docstore::Transaction& tx, docstore::DocumentReference profile, QString stale)
{
    const docstore::DocumentSnapshot now = co_await tx.get(profile);
    if (now.exists() && now.get("householdId").toString() == stale) {
        docstore::Map fields;
        fields[key("householdId")] = docstore::FieldValue::deleteField();
        tx.update(profile, std::move(fields));
    }
}

QCoro::Task<QVariantMap> inviteeStatus(std::shared_ptr<docstore::DocumentStore> store, CallContext context, QVariantMap data)
{
    if (!context.signedIn())
        throw refused("unauthenticated", QStringLiteral("Sign in to invite members to a household."));
    const QString householdId = segmentOrThrow(data.value(key("householdId")), "householdId");
    const QString uid = segmentOrThrow(data.value(key("uid")), "uid");
    if (!store)
        throw refused("unavailable", QStringLiteral("The document store is not available."));

    const docstore::CollectionReference households = paths::households(store);
    const docstore::DocumentReference inviting = households.doc(householdId);
    const docstore::DocumentSnapshot household = co_await inviting.get();
    // A household that does not exist and one that does not list the caller get the same answer,
    // so the reply does not tell them apart.
    if (!household.exists() || !lists(household, context.uid))
        throw refused("permission-denied", QStringLiteral("Not authorised to invite members to this household"));

    const docstore::DocumentReference profileRef = paths::user(store, uid);
    const docstore::DocumentSnapshot profile = co_await profileRef.get();
    const QString link = linkOf(profile);
    if (link.isEmpty())
        co_return status("free");

    // A link to the inviting household that does not list the invitee falls through and is treated
    // as stale.
    if (link == householdId) {
        if (lists(household, uid))
            co_return status("member");
    } else if (isSegment(link)) {
        // Reached only with a valid segment; a malformed link skips the lookup and counts as
        // stale.
        const docstore::DocumentReference otherRef = households.doc(link);
        const docstore::DocumentSnapshot other = co_await otherRef.get();
        if (other.exists() && lists(other, uid))
            co_return status("inAnotherHousehold");
    }

    // Stale. Only householdId is ever removed: nothing writes the older key.
    if (profile.contains("householdId")) {
        // May be empty, when the link came from household_id. dropLink then removes the empty
        // field, as both sides compare equal.
        const QString stale = profile.get("householdId").toString();
        // dropLink takes the reference and the text by value, so its coroutine owns them while it
        // is suspended.
        const std::function<QCoro::Task<>(docstore::Transaction&)> body
            = [profileRef, stale](docstore::Transaction& tx) { return dropLink(tx, profileRef, stale); };
        co_await store->runTransaction<void>(body);
    }
    co_return status("free");
}

} // namespace

void registerHouseholdFunctions(Functions& functions, UserDataStoreProvider store)
{
    functions.registerHandler(QStringLiteral("householdInviteeStatus"), [store](CallContext context, QVariantMap data) {
        // The provider is asked on each call; without one the store is null and the call ends as
        // "unavailable".
        return inviteeStatus(store ? store() : nullptr, std::move(context), std::move(data));
    });
}

} // namespace platform
