/*
 * Reads, writes and tidies the contacts stored under the signed-in user's own id. Lists come from
 * one path: a snapshot becomes contacts, which are filtered by archive state, sorted, and reduced
 * to one per linked user. Changes go out as maps of fields, and a key left out of the map keeps
 * its stored value, so removing something takes an explicit delete marker. The larger operations,
 * such as upserting a contact or syncing a household, are built from the finders, addContact and
 * updateContact.
 */
#include "app/shared/services/contact_repository.h"

#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/household_paths.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/request_rules.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <map>

namespace orvello {

using namespace Qt::StringLiterals;
using docstore::FieldValue;

namespace {

// Hands the sign-in check a label such as "ContactRepository.addContact" and returns the user's
// id, which the paths below are built from.
QString requireUser(const char* method)
{
    return requireSignedInUser(u"ContactRepository."_s + QLatin1String(method));
}

// The id is checked as a path segment before a path is built from it.
docstore::CollectionReference contactsOf(const QString& uid)
{
    docstore::DocumentStore::checkSegment(uid);
    return users::contacts(uid);
}

docstore::CollectionReference myContacts(const char* method) { return contactsOf(requireUser(method)); }

// Settles the user first, then checks contactId before it becomes part of the path. Methods that
// touch a single known contact get their reference here.
docstore::DocumentReference contactDoc(const char* method, const QString& contactId)
{
    const docstore::CollectionReference contacts = myContacts(method);
    docstore::DocumentStore::checkSegment(contactId);
    return contacts.doc(contactId);
}

// The id comes from the document's key, so it is passed beside the data.
std::vector<Contact> contactsFrom(const docstore::QuerySnapshot& snapshot)
{
    std::vector<Contact> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(Contact::fromJson(doc.data(), doc.id()));
    return out;
}

// A contact with no relationship counts as not family.
bool familyFirst(const Contact& c) { return c.relationship && isFamily(*c.relationship); }

// Character codes, not the locale: an accented initial sorts after "z".
bool byName(const Contact& a, const Contact& b) { return a.displayName.toLower() < b.displayName.toLower(); }

// Family first, then by name within each half: a family "Zoe" stands before an unrelated "Adam".
// The sort is stable, so equal names keep the snapshot's order. The order also decides which twin
// deduplicated() keeps.
std::vector<Contact> sorted(std::vector<Contact> contacts)
{
    std::stable_sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
        if (familyFirst(a) != familyFirst(b))
            return familyFirst(a);
        return byName(a, b);
    });
    return contacts;
}

// Of several contacts for one linked user, the first in list order stays.
std::vector<Contact> deduplicated(const std::vector<Contact>& contacts)
{
    std::vector<Contact> out;
    QSet<QString> seen;
    for (const Contact& c : contacts) {
        // Contacts without a linked user have nothing to be compared by and all stay, even with
        // equal names.
        if (c.linkedUid) {
            if (seen.contains(*c.linkedUid))
                continue;
            seen.insert(*c.linkedUid);
        }
        out.push_back(c);
    }
    return out;
}

// Which contacts a list takes by their archived flag: excluded for the normal list, only for the
// archive, included for both together.
enum class Archived { excluded, only, included };

// The order of steps matters. Filtering comes first, so an archived twin cannot push out the
// active contact of the same linked user; sorting comes before deduplication, which keeps the
// first it meets.
std::vector<Contact> listed(std::vector<Contact> contacts, Archived archived)
{
    if (archived != Archived::included) {
        const bool wanted = archived == Archived::only;
        std::erase_if(contacts, [wanted](const Contact& c) { return c.archived != wanted; });
    }
    return deduplicated(sorted(std::move(contacts)));
}

// Each snapshot rebuilds the whole list from its documents, so handlers receive complete lists and
// not differences. The callback outlives this call and therefore owns copies of what it uses.
docstore::ListenerRegistration streamListed(const char* method, Archived archived,
    ContactRepository::ContactsHandler onContacts, ContactRepository::ErrorHandler onError)
{
    return myContacts(method).listen(
        [archived, onContacts = std::move(onContacts)](const docstore::QuerySnapshot& snapshot) {
            onContacts(listed(contactsFrom(snapshot), archived));
        },
        std::move(onError));
}

// What a duplicate holds that its twins may not; the highest survives.
int score(const Contact& c)
{
    // A family contact with a non-empty note, two tags and an e-mail scores 10 + 4 + 4 + 2 = 20.
    // Tags have no upper limit: six of them (12) already outweigh a family relationship (10).
    int points = 0;
    if (c.relationship)
        points += isFamily(*c.relationship) ? 10 : 5;
    if (c.notes && !c.notes->isEmpty())
        points += 4;
    points += 2 * int(c.tags.size());
    if (c.email)
        points += 2;
    if (c.phoneNumber)
        points += 2;
    if (c.photoUrl)
        points += 1;
    if (c.homeAddress)
        points += 1;
    if (c.company)
        points += 1;
    return points;
}

// The personal-data keys a contact form may empty. The archive state and the
// request fields belong to other flows and are never removed here.
docstore::Map withEmptiedFieldsRemoved(docstore::Map fields, const Contact& c)
{
    // Replaces whatever toJson() put under the key with a delete marker; merely leaving the key
    // out would keep the stored value.
    const auto drop = [&fields](const char* key, bool empty) {
        if (empty)
            fields[QString::fromLatin1(key)] = FieldValue::deleteField();
    };
    drop("email", !c.email);
    drop("phoneNumber", !c.phoneNumber);
    // An address can be present yet hold nothing, so both cases count as emptied.
    drop("homeAddress", !c.homeAddress || c.homeAddress->isEmpty());
    drop("workAddress", !c.workAddress || c.workAddress->isEmpty());
    drop("whatsappNumber", !c.whatsappNumber);
    drop("birthdayDay", !c.birthdayDay);
    drop("birthdayMonth", !c.birthdayMonth);
    drop("birthYear", !c.birthYear);
    drop("photoUrl", !c.photoUrl);
    drop("company", !c.company);
    drop("jobTitle", !c.jobTitle);
    drop("department", !c.department);
    drop("website", !c.website);
    drop("relationship", !c.relationship);
    drop("notes", !c.notes);
    drop("preferredContactMethod", !c.preferredContactMethod);
    drop("timeZone", !c.timeZone);
    return fields;
}

// Builds the update for a whole contact. With EmptyFields::remove, a missing personal value
// deletes the stored one, as when a form was cleared; otherwise missing values leave the store as
// it is, which suits callers that know only part of the contact.
docstore::Map updateFieldsOf(const Contact& c, ContactRepository::EmptyFields emptyFields)
{
    docstore::Map fields = c.toJson();
    fields[u"updatedAt"_s] = FieldValue::serverTimestamp();
    if (emptyFields == ContactRepository::EmptyFields::remove)
        return withEmptiedFieldsRemoved(std::move(fields), c);
    // A contact without an e-mail leaves the stored one in place, so its
    // normalised form must stay with it.
    if (!c.email)
        fields.erase(u"emailNormalised"_s);
    return fields;
}

// Covers what the owner keeps about a linked contact, such as tags, notes and relationship. Name,
// e-mail and phone numbers are left out; refreshLinkedContact brings those from the linked user's
// profile.
docstore::Map linkedContextOf(const Contact& c, bool clearRelationship, std::optional<Relationship> pending)
{
    docstore::Map fields;
    docstore::Array tags;
    for (const QString& tag : c.tags)
        tags.emplace_back(tag);
    // Written even when empty, so that removing the last tag replaces the stored list.
    fields[u"tags"_s] = std::move(tags);
    fields[u"doNotContact"_s] = c.doNotContact.toJson();
    fields[u"updatedAt"_s] = FieldValue::serverTimestamp();
    // Clearing wins over a pending relationship if both are given. A pending one is stored
    // together with its "pending" status, whereas a plain one leaves the stored status alone. With
    // none of the three, neither key is sent and the stored relationship stays.
    if (clearRelationship) {
        fields[u"relationship"_s] = FieldValue::deleteField();
        fields[u"relationshipRequestStatus"_s] = FieldValue::deleteField();
    } else if (pending) {
        fields[u"relationship"_s] = relationshipName(*pending);
        fields[u"relationshipRequestStatus"_s] = u"pending"_s;
    } else if (c.relationship) {
        fields[u"relationship"_s] = relationshipName(*c.relationship);
    }
    // The owner emptying a note, method or time zone means it is gone.
    const auto textOrRemove = [&fields](const char* key, const std::optional<QString>& value) {
        fields[QString::fromLatin1(key)]
            = value && !value->isEmpty() ? docstore::Value(*value) : FieldValue::deleteField();
    };
    textOrRemove("notes", c.notes);
    textOrRemove("timeZone", c.timeZone);
    fields[u"preferredContactMethod"_s] = c.preferredContactMethod
        ? docstore::Value(preferredContactMethodName(*c.preferredContactMethod))
        : FieldValue::deleteField();
    return fields;
}

// Only the display name and the time are sent unconditionally. A value that is empty or missing in
// the profile is skipped, so what the contact already holds for it survives a refresh.
docstore::Map visibleProfileFieldsOf(const User& user)
{
    docstore::Map fields;
    fields[u"displayName"_s] = user.displayLabel();
    fields[u"updatedAt"_s] = FieldValue::serverTimestamp();
    if (!user.email.isEmpty()) {
        fields[u"email"_s] = user.email;
        // The pair stays in step, as every writer of a contact keeps it.
        fields[u"emailNormalised"_s] = user.email.trimmed().toLower();
    }
    const std::pair<const char*, const std::optional<QString>*> texts[]
        = {{"phoneNumber", &user.phoneNumber}, {"whatsappNumber", &user.whatsappNumber}, {"photoUrl", &user.photoUrl}};
    // Here value points at the user's optional: *value is the optional itself and **value its
    // text.
    for (const auto& [key, value] : texts) {
        if (*value && !(*value)->isEmpty())
            fields[QString::fromLatin1(key)] = **value;
    }
    // The handles go out as one array that takes the place of the stored list; a profile without
    // handles leaves that list untouched.
    if (!user.socialHandles.empty()) {
        docstore::Array handles;
        for (const SocialHandle& h : user.socialHandles)
            handles.emplace_back(h.toJson());
        fields[u"socialHandles"_s] = std::move(handles);
    }
    return fields;
}

// A missing list gives false, and entries that are not strings are passed over. The comparison of
// ids is exact.
bool listsUser(const docstore::Map& group, const char* key, const QString& uid)
{
    if (const docstore::Array* list = fields::optArray(group, key)) {
        for (const docstore::Value& v : *list) {
            if (v.isString() && v.toString() == uid)
                return true;
        }
    }
    return false;
}

// The group data yields an ordered map, while the balance calculation is given a hash.
QHash<QString, double> toHash(const std::map<QString, double>& rates)
{
    QHash<QString, double> out;
    for (const auto& [code, rate] : rates)
        out.insert(code, rate);
    return out;
}


// The signed-in user's balance in one group, from its whole ledger.
QCoro::Task<double> balanceIn(QString groupId, docstore::Map group, QString uid, QString currency)
{
    const QHash<QString, double> rates = toHash(exchangeRatesFromGroupData(group));
    const FirestoreExpenseRepository expenseRepository;
    const FirestoreExpenseSplitRepository splitRepository;
    const FirestorePaymentRepository paymentRepository;
    std::vector<Expense> expenses;
    std::vector<ExpenseSplit> splits;
    std::vector<Payment> payments;
    std::exception_ptr failure;
    // The three reads run together.
    QCoro::Task<> expensesRead = collect(expenseRepository.getExpenses(groupId), expenses, failure);
    QCoro::Task<> splitsRead = collect(splitRepository.getSplitsForGroup(groupId), splits, failure);
    QCoro::Task<> paymentsRead = collect(paymentRepository.getPayments(groupId), payments, failure);
    // The reads fill the local vectors and failure, so all three must finish before this function
    // may leave, even when one has failed. That is why the failure is looked at only after the
    // last await.
    co_await std::move(expensesRead);
    co_await std::move(splitsRead);
    co_await std::move(paymentsRead);
    if (failure)
        std::rethrow_exception(failure);
    const std::optional<QString> displayCurrency = currency;
    // A payment that records no currency counts in the group's first one.
    const QString paymentFallback = fields::stringList(group, "currencies").value(0, QStringLiteral("GBP"));
    // Balances come back for the group's users together; only the signed-in user's entry is
    // wanted.
    for (const Balance& b
        : BalanceService::calculateBalances(expenses, splits, payments, displayCurrency, rates, paymentFallback)) {
        if (b.userId == uid)
            co_return b.amount;
    }
    // A user without an entry in the result counts as having a balance of zero.
    co_return 0.0;
}

// The contacts of each linked user held by two or more, best first: highest
// score, then by name.
std::vector<std::vector<Contact>> duplicateGroups(std::vector<Contact> contacts)
{
    std::vector<std::vector<Contact>> groups;
    // Maps a linked user to a position in groups. A position stays valid when the vector grows,
    // where a pointer or reference to a group would not.
    QHash<QString, std::size_t> index;
    for (Contact& c : contacts) {
        // Contacts without a linked user never form a group, so deduplicateContacts never removes
        // them.
        if (!c.linkedUid)
            continue;
        const auto it = index.constFind(*c.linkedUid);
        if (it == index.constEnd()) {
            // The size before growing is the new group's position: the first linked user gets 0,
            // the next new one 1.
            index.insert(*c.linkedUid, groups.size());
            groups.emplace_back();
            groups.back().push_back(std::move(c));
        } else {
            groups[*it].push_back(std::move(c));
        }
    }
    // Users with a single contact have no duplicates. Erasing shifts the groups, so the positions
    // in index must not be used after this.
    std::erase_if(groups, [](const std::vector<Contact>& g) { return g.size() < 2; });
    for (std::vector<Contact>& group : groups) {
        std::stable_sort(group.begin(), group.end(), [](const Contact& a, const Contact& b) {
            const int sa = score(a);
            const int sb = score(b);
            if (sa != sb)
                return sa > sb;
            return byName(a, b);
        });
    }
    return groups;
}

Contact linkedTo(const Contact& contact, const QString& uid) { return contact.copyWith({.linkedUid = uid}); }

// Falls back from display name to e-mail to user id, so the contact has something to show. A name
// of spaces alone counts as missing; any other name is returned as it is, untrimmed.
QString newMemberName(const User& member)
{
    if (member.displayName && !member.displayName->trimmed().isEmpty())
        return *member.displayName;
    if (!member.email.isEmpty())
        return member.email;
    return member.id;
}

} // namespace

docstore::ListenerRegistration ContactRepository::streamContacts(ContactsHandler onContacts, ErrorHandler onError) const
{
    return streamListed("streamContacts", Archived::excluded, std::move(onContacts), std::move(onError));
}

docstore::ListenerRegistration ContactRepository::streamArchivedContacts(
    ContactsHandler onContacts, ErrorHandler onError) const
{
    return streamListed("streamArchivedContacts", Archived::only, std::move(onContacts), std::move(onError));
}

// A single read that, unlike the two streams, takes active and archived contacts together. They
// are still sorted and reduced to one per linked user.
QCoro::Task<std::vector<Contact>> ContactRepository::getContacts() const
{
    const docstore::CollectionReference contacts = myContacts("getContacts");
    const docstore::QuerySnapshot snapshot = co_await contacts.get();
    co_return listed(contactsFrom(snapshot), Archived::included);
}

// The query does not look at the archive state, so an archived contact is found too. When several
// contacts share the linked user, one of them is returned, not necessarily the one that
// duplicateGroups would rank best.
QCoro::Task<std::optional<Contact>> ContactRepository::findByUid(QString uid) const
{
    const docstore::Query query
        = myContacts("findByUid").where(docstore::FieldPath(u"linkedUid"_s), docstore::Op::Equal, uid).limit(1);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    if (snapshot.empty())
        co_return std::nullopt;
    const docstore::DocumentSnapshot& doc = snapshot.docs().front();
    co_return Contact::fromJson(doc.data(), doc.id());
}

QCoro::Task<std::optional<Contact>> ContactRepository::findByEmail(QString email) const
{
    const QString wanted = email.trimmed().toLower();
    const docstore::Query query
        = myContacts("findByEmail").where(docstore::FieldPath(u"email"_s), docstore::Op::Equal, wanted).limit(1);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    if (snapshot.empty())
        co_return std::nullopt;
    const docstore::DocumentSnapshot& doc = snapshot.docs().front();
    co_return Contact::fromJson(doc.data(), doc.id());
}

// For a linked user who already has a contact, returns that contact's id and writes nothing; the
// given data is dropped. Use upsertContact when the data should reach the existing contact. A
// contact without a linked user is added without such a lookup.
QCoro::Task<QString> ContactRepository::addContact(Contact contact) const
{
    const docstore::CollectionReference contacts = myContacts("addContact");
    if (contact.linkedUid) {
        const docstore::Query existing
            = contacts.where(docstore::FieldPath(u"linkedUid"_s), docstore::Op::Equal, *contact.linkedUid).limit(1);
        const docstore::QuerySnapshot found = co_await existing.get();
        if (!found.empty())
            co_return found.docs().front().id();
    }
    docstore::Map data = contact.toJson();
    // Set after toJson(), so the server's time takes the place of any creation time in the
    // contact.
    data[u"createdAt"_s] = FieldValue::serverTimestamp();
    const docstore::DocumentReference added = co_await contacts.add(std::move(data));
    co_return added.id();
}

// Looks for an existing contact by linked user first and by e-mail only if that finds none, then
// updates or adds. The returned id is that of the stored document in either case.
QCoro::Task<QString> ContactRepository::upsertContact(Contact contact) const
{
    // Checked here so that the label names this method and not the helper that would check next.
    requireUser("upsertContact");
    std::optional<Contact> existing;
    if (contact.linkedUid)
        existing = co_await findByUid(*contact.linkedUid);
    if (!existing && contact.email)
        existing = co_await findByEmail(*contact.email);
    if (!existing) {
        const QString added = co_await addContact(std::move(contact));
        co_return added;
    }
    const QString id = existing->id;
    // updateContact picks its document by contact.id, so the id the caller passed in must give way
    // to the stored one. Keeping stored values matters here: the caller may hold fewer details
    // than the existing contact.
    contact.id = id;
    co_await updateContact(std::move(contact), EmptyFields::keepStored);
    co_return id;
}

// contact.id selects the document, and emptyFields decides whether missing values delete the
// stored ones or leave them.
QCoro::Task<> ContactRepository::updateContact(Contact contact, EmptyFields emptyFields) const
{
    const docstore::DocumentReference doc = contactDoc("updateContact", contact.id);
    docstore::Map fields = updateFieldsOf(contact, emptyFields);
    co_await doc.update(std::move(fields));
}

QCoro::Task<> ContactRepository::deleteContact(QString contactId) const
{
    const docstore::DocumentReference doc = contactDoc("deleteContact", contactId);
    co_await doc.remove();
}

// Touches the two archive fields only and leaves updatedAt as it was.
QCoro::Task<> ContactRepository::archiveContact(QString contactId) const
{
    const docstore::DocumentReference doc = contactDoc("archiveContact", contactId);
    docstore::Map fields = fieldsOf(u"archived"_s, true, u"archivedAt"_s, FieldValue::serverTimestamp());
    co_await doc.update(std::move(fields));
}

QCoro::Task<> ContactRepository::unarchiveContact(QString contactId) const
{
    const docstore::DocumentReference doc = contactDoc("unarchiveContact", contactId);
    // The time is removed together with the flag, so an active contact carries no archive time.
    docstore::Map fields = fieldsOf(u"archived"_s, false, u"archivedAt"_s, FieldValue::deleteField());
    co_await doc.update(std::move(fields));
}

// The status written is always pending; the caller supplies only the id of the request it belongs
// to.
QCoro::Task<> ContactRepository::updateContactStatus(QString contactId, QString requestId) const
{
    const docstore::DocumentReference doc = contactDoc("updateContactStatus", contactId);
    docstore::Map fields = fieldsOf(u"contactStatus"_s, contactRequestStatusName(ContactRequestStatus::pending),
        u"contactRequestId"_s, requestId, u"updatedAt"_s, FieldValue::serverTimestamp());
    co_await doc.update(std::move(fields));
}

// Updates the owner's own notes on a linked contact through linkedContextOf, where
// clearRelationship takes precedence over pendingRelationship.
QCoro::Task<> ContactRepository::updateLinkedContactContext(
    Contact contact, bool clearRelationship, std::optional<Relationship> pendingRelationship) const
{
    const docstore::DocumentReference doc = contactDoc("updateLinkedContactContext", contact.id);
    docstore::Map fields = linkedContextOf(contact, clearRelationship, pendingRelationship);
    co_await doc.update(std::move(fields));
}

// Copies the linked user's profile, as far as it is visible to the signed-in user, into the
// contact. If no visible user comes back, nothing is written and the contact keeps its old
// details.
QCoro::Task<> ContactRepository::refreshLinkedContact(QString contactId, QString linkedUid) const
{
    const QString uid = requireUser("refreshLinkedContact");
    const docstore::DocumentReference doc = contactDoc("refreshLinkedContact", contactId);
    const UserRepository users;
    const std::optional<User> visible = co_await users.getVisibleUser(linkedUid, uid);
    if (!visible)
        co_return;
    docstore::Map fields = visibleProfileFieldsOf(*visible);
    co_await doc.update(std::move(fields));
}

// Adds up the signed-in user's own balance in each group shared with the contact, each computed
// from that group's whole ledger. Balances of 12.50 and -4.00 in two shared groups give 8.50. A
// failure in one group ends the call instead of returning a partial sum.
QCoro::Task<double> ContactRepository::getContactBalance(QString contactUid) const
{
    const QString uid = requireUser("getContactBalance");
    const docstore::Query myGroups = ledger::groups().where(docstore::FieldPath(u"members"_s), docstore::Op::ArrayContains, uid);
    const docstore::QuerySnapshot groups = co_await myGroups.get();
    std::vector<docstore::DocumentSnapshot> shared;
    // The query finds the groups of the signed-in user; the contact is matched here, since being
    // listed under either of two keys is enough.
    for (const docstore::DocumentSnapshot& g : groups.docs()) {
        const docstore::Map data = g.data();
        if (listsUser(data, "members", contactUid) || listsUser(data, "archivedMembers", contactUid))
            shared.push_back(g);
    }
    if (shared.empty())
        co_return 0.0;

    const UserRepository users;
    // Fetched once and used for all groups, so that the balances are in one currency and can be
    // added.
    const QString currency = co_await users.getDefaultCurrency();
    double sum = 0;
    for (const docstore::DocumentSnapshot& g : shared) {
        const double balance = co_await balanceIn(g.id(), g.data(), uid, currency);
        sum += balance;
    }
    co_return sum;
}

// Gives each other household member a contact if there is none yet. The result counts newly added
// contacts only; an existing contact that merely gets linked is not included.
QCoro::Task<int> ContactRepository::syncHouseholdMembers(QString householdId) const
{
    int added = 0;
    std::exception_ptr failure;
    try {
        const QString uid = requireUser("syncHouseholdMembers");
        docstore::DocumentStore::checkSegment(householdId);
        const docstore::DocumentReference household = households::doc(householdId);
        const docstore::DocumentSnapshot snapshot = co_await household.get();
        if (!snapshot.exists())
            co_return 0;
        QStringList members;
        if (const docstore::Array* list = fields::optArray(snapshot.data(), "members")) {
            for (const docstore::Value& v : *list) {
                // Entries that are not strings cannot be user ids and are passed over.
                if (v.isString())
                    members << v.toString();
            }
        }
        const UserRepository users;
        for (const QString& member : members) {
            // The signed-in user is a member too, but gets no contact for themselves.
            if (member == uid)
                continue;
            const std::optional<Contact> linked = co_await findByUid(member);
            if (linked)
                continue;
            const std::optional<User> user = co_await users.getUserById(member);
            if (!user)
                continue;
            // A contact may exist from before it was linked to a user. If the e-mail matches one,
            // it is linked to the member and keeps its stored details, and no second contact is
            // made.
            if (!user->email.isEmpty()) {
                const std::optional<Contact> byEmail = co_await findByEmail(user->email);
                if (byEmail) {
                    Contact relinked = linkedTo(*byEmail, member);
                    co_await updateContact(std::move(relinked), EmptyFields::keepStored);
                    continue;
                }
            }
            Contact contact(newMemberName(*user), member);
            if (!user->email.isEmpty())
                contact.email = user->email;
            co_await addContact(std::move(contact));
            ++added;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Callers get 0 and a log entry instead of an exception, so a failed sync looks to them like
    // one that added nothing.
    if (failure) {
        log::logFailure(log::contacts(), u"ContactRepository.syncHouseholdMembers", failure);
        co_return 0;
    }
    co_return added;
}

// Removes surplus contacts of the same linked user. It reads the raw collection because listed()
// would already have hidden the twins, and it takes in archived contacts as well.
QCoro::Task<> ContactRepository::deduplicateContacts() const
{
    const docstore::CollectionReference contacts = myContacts("deduplicateContacts");
    const docstore::QuerySnapshot snapshot = co_await contacts.get();
    const std::vector<std::vector<Contact>> groups = duplicateGroups(contactsFrom(snapshot));
    for (const std::vector<Contact>& group : groups) {
        // Starts at 1 because position 0 holds the best-ranked contact, which stays. Nothing is
        // copied over from the removed ones. Removals run one after another; if one fails, the
        // rest remain and a later run groups them afresh.
        for (std::size_t i = 1; i < group.size(); ++i) {
            const docstore::DocumentReference doc = contacts.doc(group[i].id);
            co_await doc.remove();
        }
    }
}

} // namespace orvello
