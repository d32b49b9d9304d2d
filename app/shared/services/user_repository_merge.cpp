// Merging a duplicate or guest account into the account that stays.
#include "app/shared/models/document_fields.h"
#include "app/shared/services/account_references.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Op;

QString key(const char* name) { return QString::fromLatin1(name); }

docstore::Array one(const QString& id) { return docstore::Array{docstore::Value(id)}; }

// Used for the refusals that come before mergeUsers has written anything. Once groups are being
// changed, the failures it catches become entries in `notMerged` instead, so the caller learns
// what was left behind.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// The id is part of the label even for a named group, because two groups may share a name: an
// unnamed g7 gives Group g7, one named Trip gives Group “Trip” (g7).
QString groupLabel(const QString& groupId, const docstore::Map& group)
{
    const QString name = fields::string(group, "name");
    if (name.isEmpty())
        return QStringLiteral("Group ") + groupId;
    return QStringLiteral("Group \u201C") + name + QStringLiteral("\u201D (") + groupId + u')';
}

// A guest profile stands for someone without an account (isPending, or the
// older is_pending).
bool isGuestProfile(const docstore::DocumentSnapshot& profile)
{
    // A missing profile is not a guest, so code that wants to treat "no profile" as open, as
    // mergeUsers does for the kept account, has to test for existence itself.
    if (!profile.exists())
        return false;
    const docstore::Map data = profile.data();
    const docstore::Value* pending = fields::find(data, {"isPending", "is_pending"});
    return pending && pending->toBool();
}

// The single-document updates that move `removed` to `kept` in one group, in
// order; every test uses the group as read before the merge started.
std::vector<docstore::Map> membershipUpdates(const docstore::Map& group, const QString& kept, const QString& removed)
{
    const QStringList members = accounts::idList(group, "members");
    const QStringList archived = accounts::idList(group, "archivedMembers");
    // Membership is judged over both lists together, so an account already in either is never
    // added to the other. With members [G, A] and archivedMembers [K], merging G into K only takes
    // G out of members; K stays archived.
    const bool keptListed = members.contains(kept) || archived.contains(kept);
    std::vector<docstore::Map> updates;
    // The addition comes before the removal: if the second write fails, the group still names
    // `removed`, so a later merge can find it again. They are separate updates because a map holds
    // one value per field name and both target the same field.
    const auto move = [&](const char* field, bool addKept) {
        if (addKept)
            updates.push_back(fieldsOf(key(field), FieldValue::arrayUnion(one(kept))));
        updates.push_back(fieldsOf(key(field), FieldValue::arrayRemove(one(removed))));
    };
    if (members.contains(removed))
        move("members", !keptListed);
    if (archived.contains(removed))
        move("archivedMembers", !keptListed);
    // Unlike membership, the admin and split-exclusion roles are each checked against their own
    // list, so `kept` takes over a role it lacks even where it was already a member.
    const QStringList admins = accounts::idList(group, "admins");
    if (admins.contains(removed))
        move("admins", !admins.contains(kept));
    const QStringList excluded = accounts::idList(group, "splitExcludedMembers");
    if (excluded.contains(removed))
        move("splitExcludedMembers", !excluded.contains(kept));
    // A rate already recorded for `kept` wins, and the one of `removed` is then just deleted. With
    // rates {G: 40} and no entry for K, the updates set memberRates.K to 40 and then delete
    // memberRates.G. A null rate of `removed` is left untouched.
    if (const docstore::Map* rates = fields::optMap(group, "memberRates")) {
        const auto removedRate = rates->find(removed);
        if (removedRate != rates->end() && !removedRate->second.isNull()) {
            if (rates->find(kept) == rates->end())
                updates.push_back(fieldsOf(QStringLiteral("memberRates.") + kept, removedRate->second));
            updates.push_back(fieldsOf(QStringLiteral("memberRates.") + removed, FieldValue::deleteField()));
        }
    }
    return updates;
}

// Collects the results of several group queries without repeats. `order` keeps the sequence of
// first sight, which QHash does not, so groups are processed and reported in a stable order.
struct FoundGroups {
    QStringList order;
    QHash<QString, docstore::Map> data;
    void add(const docstore::QuerySnapshot& snapshot)
    {
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            // A group found by both queries is listed once but takes the data of the later
            // snapshot: g1, g2 followed by g2, g3 gives the order g1, g2, g3, with g2 as the
            // second query read it.
            if (!data.contains(doc.id()))
                order << doc.id();
            data.insert(doc.id(), doc.data());
        }
    }
};

QString notAdminMessage(const QString& caller, const QString& removed)
{
    return QStringLiteral("mergeUsers: caller (") + caller
        + QStringLiteral(") is not an admin of any group containing the account being removed (") + removed
        + QStringLiteral("). Merge aborted.");
}

} // namespace

// Works from the groups outwards: find the groups listing the removed account, check the caller's
// rights, move membership and ledger group by group, then the splits, then contacts and
// co-ownerships, and last the two profiles. Each stage relies on the earlier ones: `handled`
// decides which splits may change, and `notMerged` decides whether the guest profile may go. The
// steps are separate writes, not one transaction, so a merge can end partly done.
QCoro::Task<UserRepository::MergeResult> UserRepository::mergeUsers(
    QString keptUid, QString removedUid, QString displayName, QString email) const
{
    MergeResult result;
    // Without this return, equal ids would count as "kept already listed", and the updates would
    // only remove the account from its own groups.
    if (keptUid == removedUid)
        co_return result;
    // Both ids become document names and keys of memberRates.
    checkId(keptUid);
    checkId(removedUid);

    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::CollectionReference groups = ledger::groups();
    const docstore::Query asMember = groups.where(key("members"), Op::ArrayContains, removedUid);
    const docstore::Query asArchived = groups.where(key("archivedMembers"), Op::ArrayContains, removedUid);
    FoundGroups found;
    const docstore::QuerySnapshot members = co_await asMember.get();
    found.add(members);
    const docstore::QuerySnapshot archived = co_await asArchived.get();
    found.add(archived);

    const QString caller = signedInUserId();
    if (caller.isEmpty())
        fail(QStringLiteral("mergeUsers: caller is not authenticated"));
    // Rights are taken from the groups as read before any change. One administered group is enough
    // to go on; the others are reported further down and left alone.
    QStringList administered;
    for (const QString& groupId : found.order) {
        if (accounts::idList(found.data.value(groupId), "admins").contains(caller))
            administered << groupId;
    }
    // Also reached when no group lists the removed account at all, since `administered` is then
    // empty too.
    if (administered.isEmpty())
        fail(notAdminMessage(caller, removedUid));

    // A registered account's own profile and the links to it in other
    // people's books are not the caller's to rewrite.
    const docstore::DocumentReference removedDoc = userDoc(removedUid);
    // Read before the first write, because the answer governs two later steps: whether links in
    // other people's records move, and whether the removed profile may be deleted.
    const docstore::DocumentSnapshot removedProfile = co_await removedDoc.get();
    const bool removedIsGuest = isGuestProfile(removedProfile);

    QSet<QString> handled;
    for (const QString& groupId : found.order) {
        const docstore::Map group = found.data.value(groupId);
        const QString label = groupLabel(groupId, group);
        if (!administered.contains(groupId)) {
            result.notMerged << label
                    + QStringLiteral(": you are not an administrator of this group, so its members and ledger "
                                     "still name the removed account.");
            continue;
        }
        const docstore::DocumentReference groupDoc = groups.doc(groupId);
        const std::vector<docstore::Map> updates = membershipUpdates(group, keptUid, removedUid);
        bool updated = true;
        QString error;
        // The first failing update ends this group's sequence, while those already written stay.
        // The group then skips its ledger move and stays out of `handled`, and the loop goes on
        // with the next one.
        try {
            for (const docstore::Map& update : updates)
                co_await groupDoc.update(update);
        } catch (const std::exception& e) {
            updated = false;
            error = QString::fromUtf8(e.what());
        }
        if (!updated) {
            log::logFailure(log::user(), u"UserRepository.mergeUsers", label + QStringLiteral(": ") + error);
            result.notMerged << label + QStringLiteral(": the group could not be updated (") + error
                    + QStringLiteral("), so its members and ledger still name the removed account.");
            continue;
        }
        co_await accounts::moveGroupLedger(groupId, removedUid, keptUid);
        handled.insert(groupId);
    }

    // Splits are found across every group; only those of the groups moved
    // above change, so a group that was left alone stays consistent.
    const docstore::Query splits = store->collectionGroup(ledger::splitsCollectionId());
    const QString userIdField = key("userId");
    int splitsLeft = 0;
    // Returns true for a split that may be moved and counts those it turns down. It captures
    // `handled` by reference and must run after the group loop has filled it: if only g1 was
    // handled, a split under g3 is refused and `splitsLeft` becomes 1.
    const accounts::Keep inHandledGroup = [&handled, &splitsLeft](const docstore::DocumentSnapshot& doc) {
        const bool keep = handled.contains(ledger::groupOfSplit(doc.reference().path()));
        if (!keep)
            ++splitsLeft;
        return keep;
    };
    bool splitsMoved = true;
    try {
        co_await accounts::moveField(splits, userIdField, removedUid, keptUid, inHandledGroup);
    } catch (const std::exception&) {
        log::logFailure(log::user(), u"UserRepository.mergeUsers", QStringLiteral("splits migration skipped (index missing)"));
        splitsMoved = false;
        result.notMerged << QStringLiteral("Expense shares: they could not be searched, so they still name the "
                                           "removed account.");
    }
    if (splitsLeft > 0) {
        result.notMerged << QStringLiteral("Expense shares: %1 in groups that were not merged still name the "
                                           "removed account.")
                                .arg(splitsLeft);
    }

    bool linksMoved = true;
    if (removedIsGuest) {
        const docstore::Query contacts = store->collectionGroup(QStringLiteral("contacts"));
        const docstore::CollectionReference netWorth = store->collection(QStringLiteral("netWorthItems"));
        const QString linkedField = key("linkedUid");
        const QString coOwnerField = key("coOwnerUid");
        // Contacts and co-ownerships have a try block each, so a failure in one does not stop the
        // other; either one clears `linksMoved` and so keeps the guest profile.
        try {
            co_await accounts::moveField(contacts, linkedField, removedUid, keptUid);
        } catch (const std::exception& e) {
            linksMoved = false;
            log::logFailure(log::user(), u"UserRepository.mergeUsers", QStringLiteral("contacts: ") + QString::fromUtf8(e.what()));
        }
        try {
            co_await accounts::moveField(netWorth, coOwnerField, removedUid, keptUid);
        } catch (const std::exception& e) {
            linksMoved = false;
            log::logFailure(log::user(), u"UserRepository.mergeUsers", QStringLiteral("net worth: ") + QString::fromUtf8(e.what()));
        }
        if (!linksMoved)
            result.notMerged << QStringLiteral("Contacts and net-worth co-ownerships: some could not be moved, so "
                                               "they still name the removed account.");
    } else {
        result.notMerged << QStringLiteral("Contacts and net-worth co-ownerships: the removed account is a "
                                           "registered account, so other people's contacts and co-ownerships "
                                           "still link to it.");
    }

    const docstore::DocumentReference keptDoc = userDoc(keptUid);
    // The chosen name and address go only into a profile that stands for
    // nobody yet (a guest, or none at all) or into the caller's own: a
    // registered account's identity is its owner's, and administering a
    // group with them gives no right to rewrite it.
    const docstore::DocumentSnapshot keptProfile = co_await keptDoc.get();
    // The existence test is needed beside isGuestProfile, which answers false for a profile that
    // is not there.
    const bool keptIsOpen = keptUid == caller || !keptProfile.exists() || isGuestProfile(keptProfile);
    // Clearing `isPending` turns a guest into an ordinary profile, which linkPendingAccounts no
    // longer finds through its `emailNormalised` query. The normalised address is trimmed and
    // lower-cased the same way as there.
    const docstore::Map profile = fieldsOf(key("displayName"), displayName, key("email"), email,
        key("emailNormalised"), email.trimmed().toLower(), key("isPending"), false, key("updatedAt"),
        FieldValue::serverTimestamp());
    if (keptIsOpen)
        co_await keptDoc.set(profile, docstore::SetOptions::merge());

    if (!removedIsGuest) {
        // The guest is deleted only when nothing at all was reported up to here, so a single
        // skipped group or refused split is enough to keep it.
        result.notMerged << QStringLiteral("The removed account's profile was kept: it belongs to a registered "
                                           "account.");
    } else if (result.notMerged.isEmpty() && splitsMoved && linksMoved) {
        co_await removedDoc.remove();
    } else {
        result.notMerged << QStringLiteral("The removed guest profile was kept, because some records above still "
                                           "name it; merging again finishes the move.");
    }
    // Added after the deletion decision on purpose: this entry concerns only the kept profile, and
    // placed earlier it would make `notMerged` non-empty and keep a guest that has been moved
    // completely.
    if (!keptIsOpen)
        result.notMerged << QStringLiteral("The kept account's name and e-mail address were left as they are: it is "
                                           "a registered account, and only its owner changes them.");
    co_return result;
}

} // namespace orvello
