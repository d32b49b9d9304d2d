// Linking guest profiles to the account that signed in with their address.
#include "app/shared/models/document_fields.h"
#include "app/shared/services/account_references.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/request_rules.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

#include <optional>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Op;

QString key(const char* name) { return QString::fromLatin1(name); }

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

docstore::Array one(const QString& id) { return docstore::Array{docstore::Value(id)}; }

QStringList invitedGroups(const docstore::Map& pending)
{
    const docstore::Array* list = fields::optArray(pending, "invitedToGroups");
    if (!list)
        list = fields::optArray(pending, "invited_to_groups");
    return list ? fields::strings(*list) : QStringList();
}

// `displayName`, else the older `full_name`; empty when neither holds text.
QString nameOf(const docstore::Map& profile)
{
    const QString name = fields::string(profile, "displayName");
    return name.isEmpty() ? fields::string(profile, "full_name") : name;
}

// The contact the new account gets for someone whose book linked to the
// guest.
docstore::Map reverseContact(const User& owner)
{
    docstore::Map m;
    m[key("linkedUid")] = owner.id;
    m[key("displayName")] = owner.displayLabel();
    if (!owner.email.isEmpty()) {
        m[key("email")] = owner.email;
        m[key("emailNormalised")] = owner.email.trimmed().toLower();
    }
    if (owner.photoUrl && !owner.photoUrl->isEmpty())
        m[key("photoUrl")] = *owner.photoUrl;
    m[key("contactStatus")] = QStringLiteral("accepted");
    requests::addNewContactDefaults(m);
    return m;
}

// The guest's place in an idea list that was made for it, by the id the
// list's members screen recorded: false when there is no such list to read.
// Two writes, like a group's, so that a member added in between is kept:
// the server lets the account add itself where it takes a guest's place,
// and then, as a member, take the guest out.
[[nodiscard]] QCoro::Task<bool> moveIdeaList(QString uid, QString pendingId, QString listId)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // The ideas feature builds this path too; app/shared may not include it.
    const docstore::DocumentReference list = store->collection(QStringLiteral("ideaLists")).doc(listId);
    std::optional<docstore::DocumentSnapshot> found;
    try {
        found = co_await list.get();
    } catch (const docstore::StoreError& e) {
        if (e.code() != QLatin1String("permission-denied"))
            throw;
    }
    if (!found || !found->exists())
        co_return false;
    const QStringList members = fields::stringList(found->data(), "members");
    if (members.contains(pendingId)) {
        const docstore::Map join = fieldsOf(key("members"), FieldValue::arrayUnion(one(uid)));
        const docstore::Map leave = fieldsOf(key("members"), FieldValue::arrayRemove(one(pendingId)));
        co_await list.update(join);
        co_await list.update(leave);
    } else if (!members.contains(uid)) {
        log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
            QStringLiteral("the idea list ") + listId + QStringLiteral(" does not list the guest ") + pendingId);
    }
    co_return true;
}

// Moves the guest's membership and ledger in each group that invited it,
// and its place in each idea list that did.
// False when a group that still names the guest could not be changed.
[[nodiscard]] QCoro::Task<bool> moveGroups(QString uid, QString pendingId, QStringList groupIds)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    bool complete = true;
    for (const QString& groupId : groupIds) {
        if (!requests::isSegment(groupId)) {
            log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
                QStringLiteral("skipped the group id \"") + groupId + QStringLiteral("\", which names no group"));
            continue;
        }
        const docstore::DocumentReference group = ledger::group(groupId);
        bool moveLedger = false;
        try {
            // The server hides a group that does not exist; the id may then
            // be an idea list's, told apart by which of the two exists.
            std::optional<docstore::DocumentSnapshot> found;
            bool groupRefused = false;
            try {
                found = co_await group.get();
            } catch (const docstore::StoreError& e) {
                if (e.code() != QLatin1String("permission-denied"))
                    throw;
                groupRefused = true;
            }
            if (!found || !found->exists()) {
                const bool list = co_await moveIdeaList(uid, pendingId, groupId);
                if (!list && groupRefused)
                    throw docstore::StoreError(QStringLiteral("permission-denied"),
                        QStringLiteral("neither a group nor an idea list could be read"));
                continue;
            }
            const docstore::DocumentSnapshot snapshot = *found;
            const docstore::Map data = snapshot.data();
            const QStringList members = accounts::idList(data, "members");
            const QStringList archived = accounts::idList(data, "archivedMembers");
            // Only a group whose own member list names the guest invited it;
            // one that already names this account was moved by an earlier run.
            if (members.contains(pendingId) || archived.contains(pendingId)) {
                const docstore::Map join = fieldsOf(key("members"), FieldValue::arrayUnion(one(uid)));
                const docstore::Map leave = fieldsOf(key("members"), FieldValue::arrayRemove(one(pendingId)),
                    key("archivedMembers"), FieldValue::arrayRemove(one(pendingId)));
                co_await group.update(join);
                co_await group.update(leave);
                moveLedger = true;
            } else if (members.contains(uid) || archived.contains(uid)) {
                moveLedger = true;
            } else {
                log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
                    QStringLiteral("the group ") + groupId + QStringLiteral(" does not list the guest ") + pendingId);
            }
        } catch (const std::exception& e) {
            log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
                QStringLiteral("group ") + groupId + QStringLiteral(" skipped: ") + what(e));
            complete = false;
        }
        if (moveLedger)
            co_await accounts::moveGroupLedger(groupId, pendingId, uid);
    }
    co_return complete;
}

// Gives the new account a contact for everyone whose book linked to the
// guest; their own contacts are left to them.
QCoro::Task<> addReverseContacts(UserRepository repo, QString uid, QString pendingId)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::CollectionReference mine = requests::contactsOf(uid);
    const docstore::Query linked = store->collectionGroup(QStringLiteral("contacts"))
                                       .where(key("linkedUid"), Op::Equal, pendingId);
    const docstore::QuerySnapshot found = co_await linked.get();
    for (const docstore::DocumentSnapshot& doc : found.docs()) {
        const QString ownerId = users::ownerOfContact(doc.reference().path());
        if (ownerId.isEmpty() || ownerId == uid || !requests::isSegment(ownerId))
            continue;
        const docstore::Query already = mine.where(key("linkedUid"), Op::Equal, ownerId).limit(1);
        const docstore::QuerySnapshot existing = co_await already.get();
        if (!existing.empty())
            continue;
        const std::optional<User> owner = co_await repo.getUserById(ownerId);
        if (!owner)
            continue;
        const docstore::DocumentReference ref = mine.doc();
        const docstore::Map contact = reverseContact(*owner);
        co_await ref.set(contact);
    }
}

// Everything of one guest profile; the profile itself goes only once nothing
// names it any more, so that a later run can finish what failed.
QCoro::Task<> linkOne(UserRepository repo, QString uid, QString pendingId, docstore::Map pending)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    bool complete = co_await moveGroups(uid, pendingId, invitedGroups(pending));

    const docstore::Query splits = store->collectionGroup(ledger::splitsCollectionId());
    const docstore::CollectionReference ownContacts = requests::contactsOf(uid);
    const docstore::CollectionReference netWorth = store->collection(QStringLiteral("netWorthItems"));
    const QString userIdField = key("userId");
    const QString linkedField = key("linkedUid");
    const QString coOwnerField = key("coOwnerUid");
    try {
        co_await accounts::moveField(splits, userIdField, pendingId, uid);
    } catch (const std::exception&) {
        log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
            QStringLiteral("splits migration skipped (index missing)"));
        complete = false;
    }
    try {
        co_await accounts::moveField(ownContacts, linkedField, pendingId, uid);
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
            QStringLiteral("own contacts skipped: ") + what(e));
        complete = false;
    }
    try {
        co_await addReverseContacts(repo, uid, pendingId);
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
            QStringLiteral("reverse contacts skipped: ") + what(e));
        complete = false;
    }
    try {
        co_await accounts::moveField(netWorth, coOwnerField, pendingId, uid);
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
            QStringLiteral("net-worth co-ownerships skipped: ") + what(e));
        complete = false;
    }

    const QString pendingName = nameOf(pending);
    if (!pendingName.isEmpty()) {
        const docstore::DocumentReference own = users::doc(uid, store);
        const docstore::DocumentSnapshot profile = co_await own.get();
        if (nameOf(profile.data()).isEmpty()) {
            const docstore::Map name = fieldsOf(key("displayName"), pendingName);
            co_await repo.updateUserFields(name);
        }
    }

    if (!complete) {
        log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
            QStringLiteral("kept the guest profile ") + pendingId + QStringLiteral(" until everything has moved"));
        co_return;
    }
    const docstore::DocumentReference guest = users::doc(pendingId, store);
    co_await guest.remove();
}

} // namespace

QCoro::Task<> UserRepository::linkPendingAccounts(QString email) const
{
    const std::optional<platform::AuthUser> account = signedInAccount();
    if (!account || account->uid.isEmpty())
        co_return;
    const QString uid = account->uid;
    const QString normalised = email.trimmed().toLower();
    // Invitations move only to the account that proved it owns the address.
    if (!account->emailVerified || normalised.isEmpty() || normalised != account->email.trimmed().toLower()) {
        log::logFailure(log::user(), u"UserRepository.linkPendingAccounts",
            QStringLiteral("the address is not the signed-in account's verified address; nothing was linked"));
        co_return;
    }

    // The server answers look-ups of profiles a page at a time. Each guest
    // linked is deleted, so any left over are linked at the next sign-in.
    constexpr qint64 kGuestsPerLookup = 50;
    const docstore::Query current = usersCollection()
                                        .where(key("emailNormalised"), Op::Equal, normalised)
                                        .where(key("isPending"), Op::Equal, true)
                                        .limit(kGuestsPerLookup);
    const docstore::Query older = usersCollection()
                                      .where(key("email"), Op::Equal, email)
                                      .where(key("is_pending"), Op::Equal, true)
                                      .limit(kGuestsPerLookup);
    const docstore::QuerySnapshot found = co_await current.get();
    const docstore::QuerySnapshot foundOlder = co_await older.get();

    std::vector<docstore::DocumentSnapshot> pending = found.docs();
    pending.insert(pending.end(), foundOlder.docs().begin(), foundOlder.docs().end());
    for (const docstore::DocumentSnapshot& doc : pending) {
        // The account's own profile is never a guest to fold away.
        if (doc.id() == uid)
            continue;
        const QString pendingId = doc.id();
        const docstore::Map data = doc.data();
        co_await linkOne(*this, uid, pendingId, data);
    }
}

} // namespace orvello
