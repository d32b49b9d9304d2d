
/*
 * Keeps shared households, their invitations, membership and budget data in the document store. An
 * operation first settles who is signed in, then reads the household through a helper that decides
 * what missing, hidden or foreign records mean, and only then writes. Membership is recorded
 * twice, in the household's lists and as a link in the user's profile, so the two sides are
 * changed together in one batch or transaction wherever an invitation or a departure touches both.
 * Creation is the exception: the household is stored first and linked afterwards. A profile link
 * may be stale, so it is compared with the household's id or checked against its member list
 * before it is acted on. The linked location group is adjusted after the household change has been
 * committed.
 */
#include "app/shared/models/app_notification.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/category_service.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/household_paths.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/location_paths.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"
#include "platform/functions/functions.h"

#include <QVariantMap>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Op;

QString key(const char* name) { return QString::fromLatin1(name); }

// The store takes at most 500 writes per batch.
constexpr int kBatchLimit = docstore::detail::WriteQueue::kMaxWrites;
// Caps how many month documents getBudgetHistory fetches; deleteEverything ignores it and removes
// the whole history, however long.
constexpr qint64 kHistoryMonths = 24;

// Shared wordings, so that the same refusal reads alike wherever it is raised: ownedHousehold and
// deleteHousehold use this one, for example. Callers tell errors apart by their code, not by this
// text.
QString ownerOnly() { return QStringLiteral("Only the household's owner can do that"); }
QString notAuthorisedToInvite() { return QStringLiteral("Not authorised to invite members to this household"); }
QString membersOnly() { return QStringLiteral("Only the household's members can do that"); }
QString householdGone() { return QStringLiteral("This household no longer exists"); }
QString invitationClosed() { return QStringLiteral("This invitation is no longer open"); }

docstore::StoreError permissionDenied(const QString& message) { return {QStringLiteral("permission-denied"), message}; }

// A malformed id ends in an exception before any request is made. createHousehold and
// deleteEverything rely on its code being "invalid-argument" to tell a useless stored id from a
// failed read.
docstore::DocumentReference householdDoc(const QString& id)
{
    checkId(id);
    return households::doc(id);
}

docstore::DocumentReference userDoc(const QString& uid)
{
    checkId(uid);
    return users::doc(uid);
}

docstore::DocumentReference groupDoc(const QString& id)
{
    checkId(id);
    return ledger::group(id);
}

// Array unions and removals take a list of values, so a single id or e-mail address is wrapped
// here.
docstore::Array oneId(const QString& id) { return docstore::Array{docstore::Value(id)}; }

// The creator is both `createdBy`, which the owner checks compare against, and the first entry of
// `members`, which the member checks look in; leaving out either would lock the creator out of
// part of the operations. The pending list, the linked groups and the spending cache start absent.
docstore::Map newHousehold(const QString& name, const QString& uid)
{
    docstore::Map data;
    data[key("name")] = name;
    data[key("createdBy")] = uid;
    data[key("members")] = oneId(uid);
    data[key("invitedEmails")] = docstore::Array{};
    data[key("budgetLimits")] = docstore::Map{};
    data[key("plannedSpend")] = docstore::Map{};
    data[key("createdAt")] = FieldValue::serverTimestamp();
    return data;
}

// The household a profile names: householdId, else the older household_id.
QString linkOf(const docstore::DocumentSnapshot& profile)
{
    // An empty householdId falls through to the older field: "" with household_id "h1" gives "h1",
    // while "h2" with "h1" gives "h2". Only createHousehold consults the older field; the code
    // that clears links looks at householdId alone.
    const QString current = profile.get("householdId").toString();
    return current.isEmpty() ? profile.get("household_id").toString() : current;
}

// Reads the raw document and skips entries that are not texts, so a damaged entry does not fail
// the membership check the way readHousehold would refuse the whole record.
QStringList membersOf(const docstore::DocumentSnapshot& household)
{
    QStringList out;
    for (const docstore::Value& v : household.get("members").toArray()) {
        if (v.isString())
            out << v.toString();
    }
    return out;
}

// An empty text and a value of another type both count as no location group, so the caller never
// builds a path from them.
std::optional<QString> locationGroupOf(const docstore::DocumentSnapshot& household)
{
    const docstore::Value v = household.get("locationGroupId");
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

// The cast goes to the base ServiceError and gives null for an exception of another kind, which
// then simply does not match. This lets callers pass in whatever they caught.
bool isStoreError(const std::exception& e, QStringView code)
{
    const auto* service = dynamic_cast<const platform::ServiceError*>(&e);
    return service && service->code() == code;
}

// A household the caller may not see (a server refuses to show a household
// to someone it does not list) counts as one that does not list them.
bool meansNotVisible(const std::exception& e) { return isStoreError(e, u"permission-denied") || isStoreError(e, u"not-found"); }

// Falls back from display name to e-mail to "Someone". A display name made of blanks only is
// passed over, but one that is used keeps its own surrounding spaces, since trimming serves just
// the test.
QString inviterNameOf(const std::optional<User>& user)
{
    if (user) {
        if (user->displayName && !user->displayName->trimmed().isEmpty())
            return *user->displayName;
        if (!user->email.isEmpty())
            return user->email;
    }
    return QStringLiteral("Someone");
}

// The uid is taken by value, as in the other coroutines here: a reference could outlive the
// caller's string once the coroutine has suspended.
QCoro::Task<QString> inviterName(QString uid)
{
    const UserRepository users;
    const std::optional<User> user = co_await users.getUserById(uid);
    co_return inviterNameOf(user);
}

// The data fields repeat in machine-readable form what the body says in words, and add the two
// ids, so that the receiver need not parse the text.
AppNotification inviteNotice(const QString& householdId, const QString& householdName, const QString& ownerUid,
                             const QString& ownerName)
{
    AppNotification n;
    n.type = QStringLiteral("household_invite");
    n.title = QStringLiteral("Household Invitation");
    n.body = ownerName + QStringLiteral(" has invited you to join \"") + householdName + QStringLiteral("\".");
    n.data[key("householdId")] = householdId;
    n.data[key("householdName")] = householdName;
    n.data[key("ownerUid")] = ownerUid;
    n.data[key("ownerName")] = ownerName;
    return n;
}

// A union rather than an append: inviting the same user twice leaves one entry in the list.
docstore::Map pendingAdded(const QString& uid) { return fieldsOf(key("pendingMemberUids"), FieldValue::arrayUnion(oneId(uid))); }

// The invitation, its link in the invitee's profile and its notice land
// together, so that nobody is left listed as invited without the means to
// answer.
docstore::WriteBatch stagedInvite(const QString& householdId, const QString& householdName, const QString& invitee,
                                  const QString& ownerUid, const QString& ownerName, docstore::Map householdChange)
{
    // Nothing is stored until the caller commits the returned batch. The household change is the
    // caller's: stageInvite only adds a pending uid, while claimEmailInvitations also takes the
    // e-mail address off the list. The profile is merged, so its other fields stay; its link field
    // holds a single id, so a later invitation replaces an earlier one there, which is why links
    // are compared before they are cleared.
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(householdDoc(householdId), std::move(householdChange));
    batch.set(userDoc(invitee), fieldsOf(key("pendingHouseholdInviteId"), householdId), docstore::SetOptions::merge());
    const AppNotificationRepository notices;
    notices.sendTo(batch, invitee, inviteNotice(householdId, householdName, ownerUid, ownerName));
    return batch;
}

// Commits as well, despite the name. The inviter's name has to be read beforehand because the
// notice in the batch carries it.
QCoro::Task<> stageInvite(Household household, QString invitee, QString me)
{
    const QString inviter = co_await inviterName(me);
    docstore::WriteBatch batch = stagedInvite(household.id, household.name, invitee, me, inviter, pendingAdded(invitee));
    co_await batch.commit();
}

// What the server knows of the invitee's household, which the inviter may
// not read: "free", "member" or "inAnotherHousehold". A stale link is
// removed on the way.
QCoro::Task<InviteResult> inviteeVerdict(QString householdId, QString uid)
{
    // An installation may have no functions plug-in; the null is turned into an "unavailable"
    // error that the caller can report.
    const std::shared_ptr<platform::Functions> functions = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("Inviting is not available on this installation."));
    QVariantMap data;
    data.insert(key("householdId"), householdId);
    data.insert(key("uid"), uid);
    const QString name = QStringLiteral("householdInviteeStatus");
    const QVariantMap answer = co_await functions->call(name, data);
    const QString status = answer.value(key("status")).toString();
    // "free" becomes `pending` before anything has been written: the answer means that the caller
    // may go ahead, and it is true only once stageInvite has committed.
    if (status == u"free")
        co_return InviteResult::pending;
    if (status == u"member")
        co_return InviteResult::alreadyMember;
    if (status == u"inAnotherHousehold")
        co_return InviteResult::inAnotherHousehold;
    // Reached for an unknown status and for an answer without one, whose text is empty. Taking
    // either as "free" would invite someone the server had not cleared.
    throw platform::FunctionsError(QStringLiteral("internal"), QStringLiteral("The invitation check gave no answer."));
}

// `where` is a view that is still used after the read has suspended, so callers must pass text
// that lives on, as the string literals in this code do. A missing document gives none; a failed
// read throws.
QCoro::Task<std::optional<Household>> readHousehold(QString id, QStringView where)
{
    const docstore::DocumentReference ref = householdDoc(id);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    QStringList wrong;
    Household household = Household::fromJson(id, snapshot.data(), &wrong);
    // A record with fields of the wrong type is refused whole. Working with a half-read one could,
    // for instance, make a member look absent and let a later step act on that.
    if (!wrong.isEmpty()) {
        const QString message = QStringLiteral("households/%1 cannot be read: %2 stored with the wrong type")
                                    .arg(id, wrong.join(QStringLiteral(", ")));
        log::logFailure(log::user(), where, message);
        throw docstore::StoreError::dataLoss(message);
    }
    co_return household;
}

// As readHousehold, but none as well for a household the caller is not
// allowed to see.
QCoro::Task<std::optional<Household>> visibleHousehold(QString id, QStringView where)
{
    // Three cases give none: no such document, "permission-denied" and "not-found". Other errors,
    // among them data loss and an id that cannot name a household, still reach the caller, so none
    // never stands for a failed connection.
    try {
        std::optional<Household> household = co_await readHousehold(id, where);
        co_return household;
    } catch (const docstore::StoreError& e) {
        if (!meansNotVisible(e))
            throw;
    }
    co_return std::nullopt;
}

// Existence is checked before ownership, so a deleted household gives "not-found" and not a
// misleading refusal. Ownership means `createdBy`; being listed as a member is not enough.
QCoro::Task<Household> ownedHousehold(QString id, QString me, QStringView where)
{
    std::optional<Household> household = co_await readHousehold(id, where);
    if (!household)
        throw docstore::StoreError::notFound(householdGone());
    if (household->createdBy != me)
        throw permissionDenied(ownerOnly());
    Household owned = std::move(*household);
    co_return owned;
}

// The raw document, for the budget store, which reads fields the record
// does not hold.
QCoro::Task<docstore::DocumentSnapshot> memberHousehold(QString id, QString me)
{
    // Callers use the returned snapshot twice over: for the fields they need and for its
    // reference() to write back to, so that the write goes to the very document whose members were
    // checked.
    const docstore::DocumentReference ref = householdDoc(id);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(householdGone());
    if (!membersOf(snapshot).contains(me))
        throw permissionDenied(membersOnly());
    co_return snapshot;
}

// One of the plan's maps as the budget reads it: the 13 parent categories
// only (another client may have stored other keys), numbers as doubles; a
// value of another type is skipped rather than failing the whole plan.
QMap<QString, double> householdPlanAmounts(const docstore::Value& stored)
{
    // For a known category, a stored 200 gives 200.0 and a stored text "200" leaves the category
    // out; a key that is no parent category is left out too. A plan that is absent or not a map
    // gives an empty result, not an error.
    QMap<QString, double> out;
    if (!stored.isMap())
        return out;
    const docstore::Map map = stored.toMap();
    for (const auto& [id, label] : CategoryService::parents()) {
        Q_UNUSED(label);
        const auto it = map.find(id);
        if (it != map.end() && it->second.isNumber())
            out.insert(id, it->second.toDouble());
    }
    return out;
}

// Keys are written as given. The restriction to parent categories applies on reading alone, so an
// amount under another key would be stored but not come back from householdPlanAmounts.
docstore::Map householdPlanMap(const QMap<QString, double>& amounts)
{
    docstore::Map out;
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it)
        out[it.key()] = it.value();
    return out;
}

// Removes a profile's field only while it still names `householdId`: a
// newer household or invitation of the same user is left alone.
QCoro::Task<bool> namesHousehold(QString uid, const char* field, QString householdId)
{
    // A missing profile names nothing and gives false, so that callers do not go on to update a
    // document that is not there, which would fail.
    const docstore::DocumentReference ref = userDoc(uid);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    co_return snapshot.exists() && snapshot.get(field).toString() == householdId;
}

// `field` is a bare pointer kept across two suspensions, so it must be a literal or live equally
// long.
QCoro::Task<> clearIfNamed(QString uid, const char* field, QString householdId)
{
    const bool named = co_await namesHousehold(uid, field, householdId);
    if (!named)
        co_return;
    const docstore::DocumentReference ref = userDoc(uid);
    docstore::Map fields = fieldsOf(key(field), FieldValue::deleteField());
    co_await ref.update(std::move(fields));
}

QCoro::Task<> removeFromTx(docstore::Transaction& tx, docstore::DocumentReference household,
                           docstore::DocumentReference member, QString uid, QString householdId)
{
    // The profile is read inside the transaction and ahead of both updates, so the decision about
    // the link rests on the same state the writes apply to. `tx` is held by reference and has to
    // outlive this task; the other arguments are copies.
    const docstore::DocumentSnapshot profile = co_await tx.get(member);
    tx.update(household, fieldsOf(key("members"), FieldValue::arrayRemove(oneId(uid))));
    // The member leaves the list in either case, but the link goes only if it still says this
    // household. With a link to "h2", removing the user from "h1" leaves the profile untouched.
    if (profile.exists() && profile.get("householdId").toString() == householdId)
        tx.update(member, fieldsOf(key("householdId"), FieldValue::deleteField()));
}

// Every write of a deletion, in the order the server can judge them: it
// checks each against the stored household, which must therefore go last.
QCoro::Task<> deleteEverything(Household household)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference ref = householdDoc(household.id);
    const docstore::CollectionReference history = ref.collection(key("budgetHistory"));
    // The months are documents of their own below the household, so each one is looked up here and
    // removed by its reference.
    const docstore::QuerySnapshot months = co_await history.get();

    // Collects only the profiles that exist and still point here. One update of a missing profile
    // would fail the final batch, and clearing unchecked would wipe out a newer invitation.
    std::vector<docstore::DocumentReference> invitees;
    for (const QString& uid : household.pendingMemberUids) {
        try {
            if (co_await namesHousehold(uid, "pendingHouseholdInviteId", household.id))
                invitees.push_back(userDoc(uid));
        } catch (const docstore::StoreError& e) {
            // Other failures stop the deletion while nothing has been written yet, so the
            // household is still whole and the call can be repeated.
            if (!isStoreError(e, u"invalid-argument"))
                throw;
            // An id that cannot name a profile links nobody.
        }
    }
    std::vector<docstore::DocumentReference> members;
    for (const QString& uid : household.members) {
        try {
            if (co_await namesHousehold(uid, "householdId", household.id))
                members.push_back(userDoc(uid));
        } catch (const docstore::StoreError& e) {
            if (!isStoreError(e, u"invalid-argument"))
                throw;
        }
    }

    // Very long histories go ahead in batches of their own, so that the
    // links and the household still fall together.
    const int fixedWrites = int(invitees.size() + members.size()) + 1;
    // What one batch can hold besides the links and the household itself. With 3 invitees and 4
    // members the fixed writes are 3 + 4 + 1 = 8, which leaves room for 492 months.
    const int room = kBatchLimit - fixedWrites;
    // With no room left, the loop below would commit empty batches without ever advancing, so this
    // check must stay ahead of it.
    if (room <= 0)
        throw docstore::StoreError::failedPrecondition(
            QStringLiteral("This household has too many members and invitations to be deleted at once"));
    std::size_t next = 0;
    // Runs until the remaining months fit beside the fixed writes. With 1000 months and 8 fixed
    // writes: 1008 exceeds 500, so 492 go; 508 + 8 = 516 still exceeds it, so 492 more go; the
    // last 16 + 8 = 24 fit and are left to the final batch.
    while (int(months.docs().size() - next) + fixedWrites > kBatchLimit) {
        docstore::WriteBatch chunk = store->batch();
        for (int n = 0; n < room && next < months.docs().size(); ++n, ++next)
            chunk.remove(months.docs()[next].reference());
        // Each chunk is final once committed. If a later step fails, those months are gone while
        // the links and the household remain, and a repeated call reads the history afresh and
        // carries on with the rest.
        co_await chunk.commit();
    }
    docstore::WriteBatch batch = store->batch();
    for (; next < months.docs().size(); ++next)
        batch.remove(months.docs()[next].reference());
    for (const docstore::DocumentReference& invitee : invitees)
        batch.update(invitee, fieldsOf(key("pendingHouseholdInviteId"), FieldValue::deleteField()));
    for (const docstore::DocumentReference& member : members)
        batch.update(member, fieldsOf(key("householdId"), FieldValue::deleteField()));
    // The household is in the same commit as the links, so no profile is left pointing at a
    // deleted household and none is unlinked from one that survived.
    batch.remove(ref);
    co_await batch.commit();
}

// Store failures are not passed on, because the caller has already left the household and must not
// see that reported as failed. The order matters: first the member's position, then the membership
// that gives access to it.
QCoro::Task<> leaveLocationGroup(std::optional<QString> groupId, QString me)
{
    if (!groupId)
        co_return;
    docstore::DocumentReference group;
    // A stored id that cannot form a path refers to no group, so there is nothing to leave.
    try {
        group = groupDoc(*groupId);
    } catch (...) {
        co_return;
    }
    try {
        // The shared position goes with its member, while they may still
        // reach it; they leave the group whatever becomes of it.
        co_await location_paths::memberLocation(*groupId, me).remove();
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"HouseholdRepository.leaveHousehold", e);
    }
    try {
        docstore::Map fields = fieldsOf(key("members"), FieldValue::arrayRemove(oneId(me)));
        co_await group.update(std::move(fields));
    } catch (...) {
        // The household is left either way; a group that is gone keeps nobody.
    }
}

// Open to any member, not just the owner. `field` and `where` are kept across suspensions, which
// the literals passed by setLocationGroup and setBillSplitGroup allow.
QCoro::Task<> setLinkedGroup(QString householdId, const char* field, std::optional<QString> groupId, QStringView where)
{
    const QString me = requireSignedInUser(where);
    // Checked before the household is read, so a malformed group id costs no request and never
    // reaches the document.
    if (groupId)
        checkId(*groupId);
    const docstore::DocumentSnapshot household = co_await memberHousehold(householdId, me);
    const docstore::DocumentReference ref = household.reference();
    // No group means that the field is deleted, not emptied, so readers find it absent.
    docstore::Value value = groupId ? docstore::Value(*groupId) : FieldValue::deleteField();
    docstore::Map fields = fieldsOf(key(field), std::move(value));
    co_await ref.update(std::move(fields));
}

} // namespace

// ---- Creating, reading, following --------------------------------------------------

QCoro::Task<QString> HouseholdRepository::createHousehold(QString name) const
{
    // The user is fixed here once and compared again after the store calls, since the signed-in
    // account can change while this coroutine is suspended.
    const QString uid = requireSignedInUser(u"HouseholdRepository.createHousehold");
    const docstore::DocumentReference me = userDoc(uid);
    const docstore::DocumentSnapshot profile = co_await me.get();
    const QString link = linkOf(profile);
    // A link alone does not prove membership, as the household may have been deleted or the user
    // removed. Only a household that can be seen and lists the user blocks creation; otherwise the
    // new link written below replaces the stale one.
    if (!link.isEmpty()) {
        std::optional<Household> current;
        try {
            current = co_await visibleHousehold(link, u"HouseholdRepository.createHousehold");
        } catch (const docstore::StoreError& e) {
            // A link that cannot name a household is as stale as one to a
            // household that is gone.
            if (!isStoreError(e, u"invalid-argument"))
                throw;
        }
        if (current && current->members.contains(uid))
            throw docstore::StoreError::failedPrecondition(QStringLiteral("You are already in a household"));
    }

    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // Without an argument, doc() makes a reference with a new id, which is read back below as the
    // result.
    const docstore::DocumentReference ref = households::collection(store).doc();
    docstore::Map data = newHousehold(name, uid);
    // The household is stored before the link, so the profile never names one that does not exist
    // yet. The account check that follows can therefore withhold just the link, not undo the
    // household.
    co_await ref.set(std::move(data));
    const QString id = ref.id();
    // The link is written for whoever is signed in now: after a sign-out or a
    // change of account meanwhile it would be lost or land on someone else.
    if (signedInUserId() != uid)
        throw docstore::StoreError::aborted(
            QStringLiteral("The account changed before the new household could be linked to it"));
    const UserRepository users;
    docstore::Map linkFields = fieldsOf(key("householdId"), id);
    co_await users.updateUserFields(std::move(linkFields));
    co_return id;
}

QCoro::Task<std::optional<Household>> HouseholdRepository::getHousehold(QString id) const
{
    // Unlike the paths that use visibleHousehold, a refusal by the store reaches the caller here
    // as an error; none means just that the document does not exist.
    requireSignedInUser(u"HouseholdRepository.getHousehold");
    std::optional<Household> household = co_await readHousehold(id, u"HouseholdRepository.getHousehold");
    co_return household;
}

docstore::ListenerRegistration HouseholdRepository::streamHousehold(QString id,
    std::function<void(const std::optional<Household>&)> onChange, std::function<void(const QString&)> onError) const
{
    // Failures while setting up go to onError, before this function returns, and give an empty
    // registration; callers therefore need no try block, but their handler must be ready before
    // they call.
    docstore::DocumentReference ref;
    try {
        requireSignedInUser(u"HouseholdRepository.streamHousehold");
        ref = householdDoc(id);
    } catch (const std::exception& e) {
        if (onError)
            onError(QString::fromUtf8(e.what()));
        return {};
    }
    std::function<void(const docstore::StoreError&)> errors;
    // onError is copied, not moved, because the snapshot handler below reports unreadable records
    // through it as well.
    if (onError)
        errors = [onError](const docstore::StoreError& e) { onError(QString::fromUtf8(e.what())); };
    return ref.listen(
        [id, onChange = std::move(onChange), onError](const docstore::DocumentSnapshot& snapshot) {
            // A deleted household arrives as a change to none, not as an error, and the listener
            // stays registered.
            if (!snapshot.exists()) {
                if (onChange)
                    onChange(std::nullopt);
                return;
            }
            QStringList wrong;
            const Household household = Household::fromJson(id, snapshot.data(), &wrong);
            // onChange is not called for an unreadable record, so the receiver keeps the last good
            // one; the next readable snapshot is delivered as usual.
            if (!wrong.isEmpty()) {
                const QString message = QStringLiteral("households/%1 cannot be read: %2 stored with the wrong type")
                                            .arg(id, wrong.join(QStringLiteral(", ")));
                log::logFailure(log::user(), u"HouseholdRepository.streamHousehold", message);
                if (onError)
                    onError(message);
                return;
            }
            if (onChange)
                onChange(household);
        },
        std::move(errors));
}

// ---- Invitations -----------------------------------------------------------------

QCoro::Task<InviteResult> HouseholdRepository::inviteByEmail(QString email, QString householdId) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.inviteByEmail");
    // The lookup below and the invitedEmails list use this trimmed, lower-case form. revokeInvite
    // and claimEmailInvitations normalise in the same way; if one of them differed, its exact
    // comparison would miss the stored address.
    const QString address = email.trimmed().toLower();
    if (!isValidEmail(address))
        throw docstore::StoreError::invalidArgument(QStringLiteral("Invalid email address"));
    const std::optional<Household> household = co_await readHousehold(householdId, u"HouseholdRepository.inviteByEmail");
    // A household that is missing and one that does not list the caller get the same refusal. Any
    // member may invite, not just the owner.
    if (!household || !household->members.contains(me))
        throw permissionDenied(notAuthorisedToInvite());

    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // Looks for a registered account with this address. Whether one is found decides the route: a
    // pending uid with a notice in the app, or a stored address with an e-mail.
    const docstore::Query byAddress = users::collection(store)
                                          .where(key("emailNormalised"), Op::Equal, address)
                                          .where(key("isPending"), Op::Equal, false)
                                          .limit(1);
    const docstore::QuerySnapshot found = co_await byAddress.get();
    if (!found.empty()) {
        const QString invitee = found.docs().front().id();
        if (household->members.contains(invitee))
            co_return InviteResult::alreadyMember;
        // A user who is already pending is not turned away here, as inviteContactByUid does; the
        // server is asked, and on "free" the invitation is staged again, with the union keeping
        // one list entry.
        const InviteResult verdict = co_await inviteeVerdict(householdId, invitee);
        if (verdict != InviteResult::pending)
            co_return verdict;
        co_await stageInvite(*household, invitee, me);
        co_return InviteResult::pending;
    }

    const QString inviter = co_await inviterName(me);
    const docstore::DocumentReference ref = householdDoc(householdId);
    // The address is stored before the e-mail goes out, so whoever receives the message finds an
    // invitation that claimEmailInvitations can turn into a pending one.
    docstore::Map invited = fieldsOf(key("invitedEmails"), FieldValue::arrayUnion(oneId(address)));
    co_await ref.update(std::move(invited));
    try {
        const EmailService mail;
        co_await mail.sendHouseholdInvitation(household->name, inviter, address);
    } catch (const std::exception& e) {
        // The invitation stands without its e-mail; the owner can resend it.
        log::logFailure(log::user(), u"HouseholdRepository.inviteByEmail", e);
    }
    // Reports the stored invitation; when the e-mail failed, the result is the same and the log
    // holds the reason.
    co_return InviteResult::pendingEmailSent;
}

QCoro::Task<InviteResult> HouseholdRepository::inviteContactByUid(QString householdId, QString uid) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.inviteContactByUid");
    checkId(uid);
    const std::optional<Household> household = co_await readHousehold(householdId, u"HouseholdRepository.inviteContactByUid");
    if (!household)
        co_return InviteResult::inAnotherHousehold;
    if (!household->members.contains(me))
        throw permissionDenied(notAuthorisedToInvite());
    // Somebody already invited is answered like a member, which spares the server call and a
    // second notice.
    if (household->members.contains(uid) || household->pendingMemberUids.contains(uid))
        co_return InviteResult::alreadyMember;
    const InviteResult verdict = co_await inviteeVerdict(householdId, uid);
    if (verdict != InviteResult::pending)
        co_return verdict;
    co_await stageInvite(*household, uid, me);
    co_return InviteResult::pending;
}

QCoro::Task<> HouseholdRepository::acceptHouseholdInvite(QString householdId) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.acceptHouseholdInvite");
    const std::optional<Household> household = co_await visibleHousehold(householdId, u"HouseholdRepository.acceptHouseholdInvite");
    // A household that is gone, one that is hidden and one that no longer lists the user as
    // invited all mean a closed invitation. Without this check, anyone who knew the id could try
    // to add themselves.
    if (!household || !household->pendingMemberUids.contains(me))
        throw docstore::StoreError::failedPrecondition(invitationClosed());

    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference ref = householdDoc(householdId);
    docstore::WriteBatch batch = store->batch();
    // Both list changes sit in one update, so the user is never in both lists or in neither.
    batch.update(ref, fieldsOf(key("members"), FieldValue::arrayUnion(oneId(me)), key("pendingMemberUids"),
                               FieldValue::arrayRemove(oneId(me))));
    // Merged rather than updated: an account whose profile was never saved
    // can still join.
    batch.set(userDoc(me), fieldsOf(key("householdId"), householdId, key("pendingHouseholdInviteId"), FieldValue::deleteField()),
              docstore::SetOptions::merge());
    co_await batch.commit();

    // Read again after joining, so that the location group is the one set now and not the one from
    // before the commit.
    const docstore::DocumentSnapshot joined = co_await ref.get();
    const std::optional<QString> locationGroup = locationGroupOf(joined);
    if (locationGroup) {
        const docstore::DocumentReference group = groupDoc(*locationGroup);
        docstore::Map fields = fieldsOf(key("members"), FieldValue::arrayUnion(oneId(me)));
        // The join is already committed here: a failure reaches the caller with the user a member
        // of the household but not yet of the location group.
        co_await group.update(std::move(fields));
    }
}

QCoro::Task<> HouseholdRepository::rejectHouseholdInvite(QString householdId) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.rejectHouseholdInvite");
    const docstore::DocumentReference ref = householdDoc(householdId);
    try {
        // Removing an id that is not in the list changes nothing, so declining twice does no harm.
        docstore::Map fields = fieldsOf(key("pendingMemberUids"), FieldValue::arrayRemove(oneId(me)));
        co_await ref.update(std::move(fields));
    } catch (const docstore::StoreError& e) {
        // An invitation that is gone (its household deleted, or revoked, which
        // a server refuses to let the former invitee touch) is declined all
        // the same: only the user's own link is left to clear.
        if (!meansNotVisible(e))
            throw;
    }
    const UserRepository users;
    const std::optional<QString> pending = co_await users.getPendingHouseholdInviteId();
    // The profile may meanwhile hold an invitation to another household, which must survive this
    // refusal; no pending invitation compares unequal and is skipped.
    if (pending == householdId)
        co_await users.clearPendingHouseholdInvite();
}

QCoro::Task<> HouseholdRepository::revokeInvite(QString email, QString householdId) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.revokeInvite");
    const Household household = co_await ownedHousehold(householdId, me, u"HouseholdRepository.revokeInvite");
    const docstore::DocumentReference ref = householdDoc(household.id);
    const QString address = email.trimmed().toLower();
    // Withdraws an invitation that is still waiting under its address. Once claimed, it is listed
    // by uid instead and is withdrawn by revokePendingUidInvite.
    docstore::Map fields = fieldsOf(key("invitedEmails"), FieldValue::arrayRemove(oneId(address)));
    co_await ref.update(std::move(fields));
}

QCoro::Task<> HouseholdRepository::revokePendingUidInvite(QString householdId, QString uid) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.revokePendingUidInvite");
    checkId(uid);
    const Household household = co_await ownedHousehold(householdId, me, u"HouseholdRepository.revokePendingUidInvite");
    const bool linked = co_await namesHousehold(uid, "pendingHouseholdInviteId", householdId);
    // Together, and judged while the household still lists the invitee.
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    // When the profile names another invitation or does not exist, only the household's list is
    // changed; an update of a missing profile would fail the whole batch.
    if (linked)
        batch.update(userDoc(uid), fieldsOf(key("pendingHouseholdInviteId"), FieldValue::deleteField()));
    batch.update(householdDoc(household.id), fieldsOf(key("pendingMemberUids"), FieldValue::arrayRemove(oneId(uid))));
    co_await batch.commit();
}

// ---- Membership ------------------------------------------------------------------

QCoro::Task<> HouseholdRepository::leaveHousehold(QString householdId) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.leaveHousehold");
    const std::optional<Household> household = co_await visibleHousehold(householdId, u"HouseholdRepository.leaveHousehold");
    // Also taken when the household is gone or hidden. Leaving then succeeds as a clean-up, so a
    // user who was removed is not stuck with a dead link.
    if (!household || !household->members.contains(me)) {
        // Nothing to leave but the user's own stale link.
        co_await clearIfNamed(me, "householdId", householdId);
        co_return;
    }
    // Kept aside because the household document may be deleted before the group is left.
    const std::optional<QString> locationGroup = household->locationGroupId;
    QStringList others = household->members;
    others.removeAll(me);
    // The last member takes the household along, whether or not they created it; otherwise a
    // household without members would remain that nobody could open.
    if (others.isEmpty()) {
        co_await deleteEverything(*household);
        co_await leaveLocationGroup(locationGroup, me);
        co_return;
    }
    // Checked after the case of the last member, so an owner who is alone can still leave.
    if (household->createdBy == me)
        throw docstore::StoreError::failedPrecondition(
            QStringLiteral("The owner cannot leave while others remain: remove them or delete the household"));

    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    batch.update(householdDoc(householdId), fieldsOf(key("members"), FieldValue::arrayRemove(oneId(me))));
    batch.set(userDoc(me), fieldsOf(key("householdId"), FieldValue::deleteField()), docstore::SetOptions::merge());
    co_await batch.commit();
    co_await leaveLocationGroup(locationGroup, me);
}

QCoro::Task<> HouseholdRepository::deleteHousehold(QString householdId) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.deleteHousehold");
    const std::optional<Household> household = co_await readHousehold(householdId, u"HouseholdRepository.deleteHousehold");
    // A household that is already gone counts as deleted, so repeating the call is harmless.
    if (!household)
        co_return;
    // Lets the one remaining member delete a household created by somebody who has since gone. The
    // list must be exactly that one id.
    const bool soleMember = household->members == QStringList{me};
    if (household->createdBy != me && !soleMember)
        throw permissionDenied(ownerOnly());
    co_await deleteEverything(*household);
}

QCoro::Task<> HouseholdRepository::removeMember(QString householdId, QString uid) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.removeMember");
    checkId(uid);
    const Household household = co_await ownedHousehold(householdId, me, u"HouseholdRepository.removeMember");
    // ownedHousehold has established that the caller is the owner, so this refuses owners who name
    // themselves; they go through leaveHousehold or deleteHousehold.
    if (uid == household.createdBy)
        throw docstore::StoreError::failedPrecondition(QStringLiteral("The owner cannot be removed from the household"));

    const docstore::DocumentReference ref = householdDoc(householdId);
    const docstore::DocumentReference member = userDoc(uid);
    // The profile is read inside: a member whose account is gone is still
    // removed, and a newer household of theirs is not unlinked.
    const std::function<QCoro::Task<>(docstore::Transaction&)> body
        = [ref, member, uid, householdId](docstore::Transaction& tx) { return removeFromTx(tx, ref, member, uid, householdId); };
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // The body captures copies and hands them on to removeFromTx, so it depends on nothing but
    // `tx` and can be called more than once.
    co_await store->runTransaction<void>(body);

    // Runs once the member is out of the household. A failed group update still reaches the
    // caller, while a failure to remove the position is only logged.
    if (household.locationGroupId && !household.locationGroupId->isEmpty()) {
        const docstore::DocumentReference group = groupDoc(*household.locationGroupId);
        docstore::Map fields = fieldsOf(key("members"), FieldValue::arrayRemove(oneId(uid)));
        co_await group.update(std::move(fields));
        // Nobody sees a former member's record any more; it is not kept. The
        // member is out either way.
        try {
            co_await location_paths::memberLocation(*household.locationGroupId, uid).remove();
        } catch (const std::exception& e) {
            log::logFailure(log::user(), u"HouseholdRepository.removeMember", e);
        }
    }
}

QCoro::Task<> HouseholdRepository::renameHousehold(QString householdId, QString name) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.renameHousehold");
    const Household household = co_await ownedHousehold(householdId, me, u"HouseholdRepository.renameHousehold");
    const docstore::DocumentReference ref = householdDoc(household.id);
    docstore::Map fields = fieldsOf(key("name"), name);
    co_await ref.update(std::move(fields));
}

QCoro::Task<> HouseholdRepository::setLocationGroup(QString householdId, std::optional<QString> groupId) const
{
    co_await setLinkedGroup(std::move(householdId), "locationGroupId", std::move(groupId), u"HouseholdRepository.setLocationGroup");
}

QCoro::Task<> HouseholdRepository::setBillSplitGroup(QString householdId, std::optional<QString> groupId) const
{
    co_await setLinkedGroup(std::move(householdId), "billSplitGroupId", std::move(groupId), u"HouseholdRepository.setBillSplitGroup");
}

// ---- The budget store --------------------------------------------------------------
//
// The budget tracker treats the cache and the history as a cache of its
// own: every failure there (a refusal among them) gives the neutral value,
// with one log line. The plan is the members' shared record, so its
// failures reach the caller, who must not take a refusal for an empty plan.

QCoro::Task<std::optional<HouseholdRepository::BudgetPlan>> HouseholdRepository::getBudgetPlan(QString householdId) const
{
    // memberHousehold is not used here because it throws for a missing household, while this
    // method answers none. A non-member gets an exception, so none never hides a refusal.
    const QString me = requireSignedInUser(u"HouseholdRepository.getBudgetPlan");
    const docstore::DocumentReference ref = householdDoc(householdId);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    if (!membersOf(snapshot).contains(me))
        throw permissionDenied(membersOnly());
    BudgetPlan plan;
    plan.limits = householdPlanAmounts(snapshot.get("budgetLimits"));
    plan.planned = householdPlanAmounts(snapshot.get("plannedSpend"));
    co_return plan;
}

QCoro::Task<> HouseholdRepository::saveBudgetPlan(QString householdId, QMap<QString, double> limits, QMap<QString, double> planned) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.saveBudgetPlan");
    // An update, never a set: an edit must not bring back a household that
    // its last member has deleted, which would leave one without members.
    const docstore::DocumentSnapshot household = co_await memberHousehold(householdId, me);
    // Both maps are written whole, so a category missing from the arguments disappears from the
    // stored plan; callers pass the complete plan, not just the changed amounts.
    docstore::Map fields = fieldsOf(key("budgetLimits"), householdPlanMap(limits), key("plannedSpend"), householdPlanMap(planned));
    const docstore::DocumentReference ref = household.reference();
    co_await ref.update(std::move(fields));
}

QCoro::Task<std::vector<docstore::Map>> HouseholdRepository::getBudgetHistory(QString householdId) const
{
    std::vector<docstore::Map> months;
    // The sign-in check is inside too, so even a signed-out user gets an empty history and a log
    // line instead of an exception.
    try {
        const QString me = requireSignedInUser(u"HouseholdRepository.getBudgetHistory");
        const docstore::DocumentSnapshot household = co_await memberHousehold(householdId, me);
        // Descending order before the limit keeps the newest months: of 30 stored, the 24 latest
        // come back, newest first. The order follows the stored `month` field, not the document
        // id.
        const docstore::Query newest = household.reference()
                                           .collection(key("budgetHistory"))
                                           .orderBy(key("month"), docstore::Direction::Descending)
                                           .limit(kHistoryMonths);
        const docstore::QuerySnapshot snapshot = co_await newest.get();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            docstore::Map month = doc.data();
            // A stored id wins over the document's.
            if (!month.count(key("id")))
                month[key("id")] = doc.id();
            months.push_back(std::move(month));
        }
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"HouseholdRepository.getBudgetHistory", e);
        // Drops what had been collected, so the caller sees either the full result or nothing, not
        // a part that looks complete.
        months.clear();
    }
    co_return months;
}

QCoro::Task<> HouseholdRepository::saveBudgetHistoryMonth(QString householdId, QString month, docstore::Map data) const
{
    try {
        const QString me = requireSignedInUser(u"HouseholdRepository.saveBudgetHistoryMonth");
        // The month is the document's id, so it must be one that can stand in a path. A bad one is
        // logged by the handler below and nothing is written.
        checkId(month);
        const docstore::DocumentSnapshot household = co_await memberHousehold(householdId, me);
        const docstore::DocumentReference ref = household.reference().collection(key("budgetHistory")).doc(month);
        // A set, not an update: the month's document need not exist yet, and saving the same month
        // again replaces it.
        co_await ref.set(std::move(data));
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"HouseholdRepository.saveBudgetHistoryMonth", e);
    }
}

QCoro::Task<> HouseholdRepository::saveSpendingCache(QString householdId, docstore::Map cache) const
{
    try {
        const QString me = requireSignedInUser(u"HouseholdRepository.saveSpendingCache");
        const docstore::DocumentSnapshot household = co_await memberHousehold(householdId, me);
        const docstore::DocumentReference ref = household.reference();
        docstore::Map fields = fieldsOf(key("spendingCache"), std::move(cache));
        // The cache is one field of the household document, so it is replaced as a whole and
        // everyone listening to the household is notified of the change.
        co_await ref.update(std::move(fields));
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"HouseholdRepository.saveSpendingCache", e);
    }
}

QCoro::Task<std::optional<docstore::Map>> HouseholdRepository::getSpendingCache(QString householdId) const
{
    std::optional<docstore::Map> cache;
    try {
        const QString me = requireSignedInUser(u"HouseholdRepository.getSpendingCache");
        const docstore::DocumentSnapshot household = co_await memberHousehold(householdId, me);
        const docstore::Value stored = household.get("spendingCache");
        // An absent cache and one that is not a map give none without a log line; only a failure
        // is logged.
        if (stored.isMap())
            cache = stored.toMap();
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"HouseholdRepository.getSpendingCache", e);
        cache.reset();
    }
    co_return cache;
}

// ---- Invitations sent before the account existed -------------------------------------

QCoro::Task<int> HouseholdRepository::claimEmailInvitations(QString email) const
{
    const QString me = requireSignedInUser(u"HouseholdRepository.claimEmailInvitations");
    const QString address = email.trimmed().toLower();
    const std::optional<platform::AuthUser> account = signedInAccount();
    // The address must match the account's own, and the account must have proved it. The test for
    // an empty address is needed because an account without one would otherwise match an empty
    // argument.
    if (!account || !account->emailVerified || account->email.trimmed().toLower() != address || address.isEmpty())
        throw permissionDenied(QStringLiteral("Only a verified address of your own can claim its invitations"));

    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // Finds the households where inviteByEmail stored this address; the match is exact, which the
    // common normalisation makes possible.
    const docstore::Query waiting
        = households::collection(store).where(key("invitedEmails"), Op::ArrayContains, address);
    const docstore::QuerySnapshot snapshot = co_await waiting.get();
    int claimed = 0;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        // Each household is handled on its own: an unreadable record or a failed commit is logged
        // and the next one is still tried.
        try {
            QStringList wrong;
            const Household household = Household::fromJson(doc.id(), doc.data(), &wrong);
            if (!wrong.isEmpty())
                throw docstore::StoreError::dataLoss(wrong.join(QStringLiteral(", ")) + QStringLiteral(" stored with the wrong type"));
            // Nothing is left to claim here, so the household is neither changed nor counted, and
            // the address stays in its list.
            if (household.members.contains(me) || household.pendingMemberUids.contains(me))
                continue;
            const QString owner = household.createdBy;
            // The household keeps only the address, not who invited it, so the notice speaks in
            // the owner's name. The default covers a record without an owner, for whom no profile
            // can be read.
            QString ownerName = QStringLiteral("Someone");
            if (!owner.isEmpty())
                ownerName = co_await inviterName(owner);
            // Swaps the address for the uid in the same batch that writes the link and the notice,
            // so the invitation cannot be lost halfway or claimed twice.
            docstore::Map change = fieldsOf(key("invitedEmails"), FieldValue::arrayRemove(oneId(address)),
                                            key("pendingMemberUids"), FieldValue::arrayUnion(oneId(me)));
            docstore::WriteBatch batch = stagedInvite(household.id, household.name, me, owner, ownerName, std::move(change));
            co_await batch.commit();
            // Counted only after the commit. With two households waiting, the result is 2 and both
            // list the user as pending, while the profile's single link names the one handled
            // last.
            ++claimed;
        } catch (const std::exception& e) {
            log::logFailure(log::user(), u"HouseholdRepository.claimEmailInvitations", doc.id() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    co_return claimed;
}

} // namespace orvello
