/*
 * Tests ContactRepository against a real document store and a local sign-in, both driven through
 * the fixture below. Most tests plant contacts straight into the signed-in user's collection, call
 * one repository operation, then read the raw document back, so they check what was written as
 * well as what was returned. Repository calls are coroutines resolved with await(), while the
 * streams report through callbacks that the tests wait for. The expectations fix the rules for
 * ordering, hiding and merging duplicates, which fields each kind of update may touch, and how
 * calls fail when an id is unknown, malformed or used while signed out.
 */
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/contact_repository.h"
#include "platform/auth/local/local_auth.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Alice is signed in and owns the book under test; Bob is another user id.
class ContactRepositoryTest : public AppFixture {
protected:
    // The base SetUp comes first because the lines after it use inherited members. The local auth
    // is put in registry_ under its plugin key, and creating the account also signs it in, so a
    // test body starts with a current user. The closing ASSERT is fatal: if nobody is signed in,
    // the test body does not run.
    void SetUp() override
    {
        AppFixture::SetUp();
        platform::LocalAuth::Options o;
        o.dataDirectory = dir_.path();
        o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        // The sender finishes at once, so creating an account waits for no mail delivery and sends
        // none.
        o.mailSender = [](platform::AccountMail) -> QCoro::Task<> { co_return; };
        auth_ = std::make_shared<platform::LocalAuth>(o);
        registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);
        alice_ = await(auth_->createUserWithEmailAndPassword(u"alice@example.com"_s, u"correct horse battery"_s)).uid;
        ASSERT_TRUE(auth_->currentUser());
    }

    void signOut() { await(auth_->signOut()); }

    // The defaults give a hand-entered contact: no relationship and no linked user. Tests set the
    // remaining fields themselves before storing it.
    static Contact contact(const QString& name, std::optional<Relationship> relationship = std::nullopt,
        std::optional<QString> linkedUid = std::nullopt)
    {
        Contact c(name, std::move(linkedUid));
        c.relationship = relationship;
        return c;
    }

    // Writes the document directly instead of going through addContact, which would return the
    // existing contact for a linked user already in the book. That is how tests can plant
    // duplicates. The store picks the id, which is returned for later lookups.
    QString add(const Contact& c)
    {
        const docstore::DocumentReference ref = store().collection(u"users/%1/contacts"_s.arg(alice_)).doc();
        await(ref.set(c.toJson()));
        return ref.id();
    }
    // Returns the raw map rather than a Contact, so a test can tell a removed key from one that
    // holds an empty value.
    Map stored(const QString& contactId) { return read(u"users/%1/contacts/%2"_s.arg(alice_, contactId)); }
    // Counts documents, so archived contacts and duplicates hidden from the lists are included.
    int bookSize() { return await(store().collection(u"users/%1/contacts"_s.arg(alice_)).get()).size(); }

    static QStringList names(const std::vector<Contact>& contacts)
    {
        QStringList out;
        for (const Contact& c : contacts)
            out << c.displayName;
        return out;
    }

    // The first list a stream delivers.
    template <typename Subscribe>
    std::vector<Contact> firstDelivery(Subscribe subscribe)
    {
        // The optional separates a stream that has not delivered yet from one that delivered an
        // empty list; the wait below ends in both an empty and a filled delivery, but not in
        // silence.
        std::optional<std::vector<Contact>> delivered;
        // The registration is held in a local so the subscription lasts through the wait. It is
        // declared after the list its callback writes to and is therefore destroyed before it.
        // Keep that order.
        docstore::ListenerRegistration registration
            = subscribe([&delivered](const std::vector<Contact>& contacts) { delivered = contacts; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return delivered.has_value(); }));
        return delivered.value_or(std::vector<Contact>{});
    }

    QString alice_;
    // No account is created for this id. Tests that need a profile for another user write the
    // users document themselves.
    const QString bob_ = u"bobUid"_s;
    // Built with the fixture, before SetUp registers the auth service, so the signed-in user has
    // to be found when an operation is called and not on construction.
    ContactRepository repository;
};

} // namespace

// Parent and sibling count as family and lead the list, in name order between themselves; a friend
// is sorted with everyone else. Lower-casing matters for adam and Bob: compared as typed, the
// capital B would come before the small a.
TEST_F(ContactRepositoryTest, listsFamilyFirstThenByLowerCasedNameWithOneContactPerLinkedUser)
{
    add(contact(u"Zoe"_s, Relationship::sibling));
    add(contact(u"adam"_s));
    add(contact(u"Bob"_s, Relationship::friend_));
    add(contact(u"\u00c9mile"_s));
    // Mum and Alice share one linked user, so one of them must be hidden. The parent is the one
    // listed, although Alice would come earlier by name.
    add(contact(u"Mum"_s, Relationship::parent, u"uid-mum"_s));
    add(contact(u"Alice"_s, std::nullopt, u"uid-mum"_s));
    Contact archived = contact(u"Carl"_s);
    archived.archived = true;
    add(archived);

    const QStringList expected {u"Mum"_s, u"Zoe"_s, u"adam"_s, u"Bob"_s, u"\u00c9mile"_s};
    EXPECT_EQ(names(firstDelivery([this](auto onContacts) { return repository.streamContacts(onContacts); })),
        expected);
    EXPECT_EQ(names(firstDelivery([this](auto onContacts) { return repository.streamArchivedContacts(onContacts); })),
        QStringList {u"Carl"_s});
    // Unlike the two streams, getContacts mixes active and archived contacts, so Carl appears in
    // his place by name. Of the seven stored contacts it lists six, leaving out only the
    // duplicate.
    EXPECT_EQ(names(await(repository.getContacts())),
        QStringList({u"Mum"_s, u"Zoe"_s, u"adam"_s, u"Bob"_s, u"Carl"_s, u"\u00c9mile"_s}));
    EXPECT_EQ(bookSize(), 7) << "hiding a duplicate deletes nothing";
}

// Each stream hides duplicates only among the contacts it lists itself, so an archived contact
// does not push out the active one of the same user, or the reverse. getContacts covers both kinds
// and has to choose; here it gives the active one.
TEST_F(ContactRepositoryTest, anArchivedAndAnActiveContactOfOneUserAreEachListedWhereTheyBelong)
{
    Contact old = contact(u"Old Bob"_s, std::nullopt, bob_);
    old.archived = true;
    add(old);
    add(contact(u"Bob"_s, std::nullopt, bob_));

    EXPECT_EQ(names(firstDelivery([this](auto onContacts) { return repository.streamContacts(onContacts); })),
        QStringList {u"Bob"_s});
    EXPECT_EQ(names(firstDelivery([this](auto onContacts) { return repository.streamArchivedContacts(onContacts); })),
        QStringList {u"Old Bob"_s});
    EXPECT_EQ(names(await(repository.getContacts())), QStringList {u"Bob"_s});
}

TEST_F(ContactRepositoryTest, theStreamFollowsArchivingAndUnarchiving)
{
    const QString id = add(contact(u"Bob"_s));
    add(contact(u"Ann"_s));
    // Both variables are captured by reference and must outlive the registration, which is why
    // they are declared before it.
    std::vector<Contact> latest;
    int deliveries = 0;
    const docstore::ListenerRegistration registration = repository.streamContacts([&](const auto& contacts) {
        latest = contacts;
        ++deliveries;
    });
    // Waiting for the initial delivery first means the later lists come from changes the open
    // stream noticed, not from a first read made after archiving.
    ASSERT_TRUE(testing_support::waitUntil([&] { return deliveries >= 1; }));

    await(repository.archiveContact(id));
    ASSERT_TRUE(testing_support::waitUntil([&] { return latest.size() == 1; }));
    EXPECT_TRUE(stored(id).at(u"archived"_s).toBool());
    EXPECT_TRUE(stored(id).at(u"archivedAt"_s).isTimestamp());

    await(repository.unarchiveContact(id));
    ASSERT_TRUE(testing_support::waitUntil([&] { return latest.size() == 2; }));
    EXPECT_EQ(names(latest), QStringList({u"Ann"_s, u"Bob"_s}));
    // Unarchiving sets the flag to false but removes the archivedAt key altogether, so no stale
    // time is left behind.
    const Map after = stored(id);
    EXPECT_FALSE(after.at(u"archived"_s).toBool());
    EXPECT_EQ(after.count(u"archivedAt"_s), 0u);
}

// Each case has its own linked user, u1 to u4, so a single deduplicateContacts call settles all of
// them without one affecting another. The score decides first and the name only breaks a tie.
TEST_F(ContactRepositoryTest, deduplicateKeepsTheHighestScoringContactOfEachLinkedUser)
{
    struct Case {
        const char* what;
        Contact keep;
        Contact drop;
    };
    Contact tagged = contact(u"Tagged"_s, std::nullopt, u"u2"_s);
    tagged.tags = {u"a"_s, u"b"_s, u"c"_s};
    Contact reachable = contact(u"Reachable"_s, std::nullopt, u"u2"_s);
    // The address is set but empty, and the case label still counts it towards the 4 points. The
    // three tags at 2 points each make 6 and win either way.
    reachable.email = u""_s;
    reachable.phoneNumber = u"123"_s;
    Contact noted = contact(u"Noted"_s, std::nullopt, u"u3"_s);
    noted.notes = u"n"_s;
    noted.photoUrl = u"p"_s;
    // Both contacts of u3 come to 5 points, so the names are compared and Friendly stays because
    // it sorts before Noted.
    Contact friendly = contact(u"Friendly"_s, Relationship::friend_, u"u3"_s);
    // Zed sorts after Active and is archived, so it can only be kept for its higher score: a
    // spouse outranks a friend.
    Contact archivedBest = contact(u"Zed"_s, Relationship::spouse, u"u4"_s);
    archivedBest.archived = true;
    const Case cases[] = {
        {"family beats nothing", contact(u"Mum"_s, Relationship::parent, u"u1"_s),
            contact(u"Alice"_s, std::nullopt, u"u1"_s)},
        {"three tags (6) beat e-mail and phone (4)", tagged, reachable},
        {"notes and photo (5) tie with a friend (5): the name decides", friendly, noted},
        {"archived contacts count too", archivedBest, contact(u"Active"_s, Relationship::friend_, u"u4"_s)},
    };
    std::vector<std::pair<QString, QString>> ids;
    for (const Case& c : cases) {
        // The contact to be dropped is stored first, so simply keeping whichever was written first
        // would fail the test.
        const QString drop = add(c.drop);
        ids.emplace_back(add(c.keep), drop);
    }
    // These two are alike in every field the test sets. Without a linked user they are not taken
    // for duplicates, as two people may share a name.
    const QString manual1 = add(contact(u"Same"_s));
    const QString manual2 = add(contact(u"Same"_s));

    await(repository.deduplicateContacts());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(exists(u"users/%1/contacts/%2"_s.arg(alice_, ids[i].first))) << cases[i].what;
        EXPECT_FALSE(exists(u"users/%1/contacts/%2"_s.arg(alice_, ids[i].second))) << cases[i].what;
    }
    EXPECT_TRUE(exists(u"users/%1/contacts/%2"_s.arg(alice_, manual1)));
    EXPECT_TRUE(exists(u"users/%1/contacts/%2"_s.arg(alice_, manual2))) << "contacts without a linked user stay";
}

// The match is on the linked user alone. The different name, relationship and phone number of the
// second contact are discarded, not merged, and the caller receives the id of the contact already
// there.
TEST_F(ContactRepositoryTest, addContactReturnsTheExistingContactOfALinkedUserAndWritesNothing)
{
    const QString existing = add(contact(u"Bob"_s, std::nullopt, bob_));
    Contact other = contact(u"Robert"_s, Relationship::sibling, bob_);
    other.phoneNumber = u"999"_s;

    EXPECT_EQ(await(repository.addContact(other)), existing);
    EXPECT_EQ(bookSize(), 1);
    EXPECT_EQ(stored(existing).at(u"displayName"_s).toString(), u"Bob"_s);
    EXPECT_EQ(stored(existing).count(u"phoneNumber"_s), 0u);

    Contact manual = contact(u"Carol"_s);
    // A date far in the past shows whose clock wins: if the contact's own createdAt were written,
    // the stored year would be 2001 and the check below would fail.
    manual.createdAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    const QString added = await(repository.addContact(manual));
    EXPECT_NE(added, existing);
    EXPECT_EQ(Contact::fromJson(stored(added), added).displayName, u"Carol"_s);
    EXPECT_GT(stored(added).at(u"createdAt"_s).asTimestamp()->toDateTime().date().year(), 2001)
        << "createdAt is the store's time";
}

// A match by linked user or by e-mail reuses the existing document and its id; with neither, a new
// one is made. Writing over is a merge by key, so the outcome for a field depends on whether the
// new contact's map contains it.
TEST_F(ContactRepositoryTest, upsertWritesOverTheContactOfTheSameLinkedUserOrEmail)
{
    Contact old = contact(u"Bobby"_s, std::nullopt, bob_);
    old.tags = {u"climbing"_s};
    old.phoneNumber = u"0123"_s;
    const QString bobsId = add(old);
    Contact byMail = contact(u"Dan"_s);
    byMail.email = u"dan@example.com"_s;
    byMail.company = u"Acme"_s;
    const QString dansId = add(byMail);

    // This contact has no phone number and no tags. An unset phone number is left out of the map,
    // so the stored 0123 survives, whereas tags and createdAt are always in the map and replace
    // the stored values, leaving an empty tag list.
    Contact fresh = contact(u"Bob Smith"_s, Relationship::friend_, bob_);
    fresh.email = u"bob@example.com"_s;
    EXPECT_EQ(await(repository.upsertContact(fresh)), bobsId);
    const Contact bob = Contact::fromJson(stored(bobsId), bobsId);
    EXPECT_EQ(bob.displayName, u"Bob Smith"_s);
    EXPECT_EQ(bob.relationship, Relationship::friend_);
    EXPECT_EQ(bob.phoneNumber, u"0123"_s);
    EXPECT_TRUE(bob.tags.isEmpty());
    EXPECT_EQ(bob.createdAt, fresh.createdAt);

    Contact dan = contact(u"Daniel"_s);
    dan.email = u" Dan@Example.com "_s;
    EXPECT_EQ(await(repository.upsertContact(dan)), dansId);
    EXPECT_EQ(Contact::fromJson(stored(dansId), dansId).company, u"Acme"_s);

    // Eve has neither a linked user nor an address to match on, so she becomes the third document.
    const QString newId = await(repository.upsertContact(contact(u"Eve"_s)));
    EXPECT_NE(newId, bobsId);
    EXPECT_EQ(bookSize(), 3);
}

TEST_F(ContactRepositoryTest, findByEmailMatchesTheStoredAddressExactlyAfterNormalisingTheQuery)
{
    Contact lower = contact(u"Lower"_s);
    lower.email = u"ann@example.com"_s;
    add(lower);
    Contact upper = contact(u"Upper"_s);
    upper.email = u"Ben@Example.com"_s;
    add(upper);

    const auto found = await(repository.findByEmail(u"  ANN@example.COM "_s));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->displayName, u"Lower"_s);
    EXPECT_FALSE(await(repository.findByEmail(u"Ben@Example.com"_s)));
    EXPECT_FALSE(await(repository.findByUid(bob_)));
}

// An unset field in the edited contact is ambiguous: untouched or emptied by the user. An ordinary
// update takes it as untouched and keeps the stored value, while EmptyFields::remove deletes the
// key.
TEST_F(ContactRepositoryTest, updateContactKeepsOrRemovesEmptiedFieldsAsAsked)
{
    Contact c = contact(u"Carol"_s, Relationship::friend_);
    c.email = u"carol@example.com"_s;
    c.phoneNumber = u"0123"_s;
    c.notes = u"notes"_s;
    c.homeAddress = PostalAddress(u"1 High St"_s);
    c.contactStatus = ContactRequestStatus::pending;
    c.relationshipRequestStatus = u"pending"_s;
    c.archived = true;
    c.id = add(c);

    Contact edited = Contact::fromJson(stored(c.id), c.id);
    edited.phoneNumber.reset();
    edited.email.reset();
    edited.contactStatus.reset();
    edited.archived = false;
    edited.tags = {u"new"_s};
    await(repository.updateContact(edited));
    Map m = stored(c.id);
    EXPECT_EQ(m.at(u"phoneNumber"_s).toString(), u"0123"_s) << "an ordinary update removes nothing";
    EXPECT_EQ(m.at(u"email"_s).toString(), u"carol@example.com"_s);
    // A contact's map carries emailNormalised even without an address, as empty text. An ordinary
    // update must not write that, or the kept address would stand beside an empty search key.
    EXPECT_EQ(m.at(u"emailNormalised"_s).toString(), u"carol@example.com"_s) << "stays with the kept address";
    EXPECT_EQ(m.at(u"tags"_s).toArray().size(), 1u);
    EXPECT_TRUE(m.at(u"updatedAt"_s).isTimestamp());

    // An address object with nothing in it counts as emptied, just like an unset optional. The
    // phone number and e-mail are still unset from the first edit, so the next call removes five
    // keys.
    edited.homeAddress = PostalAddress();
    edited.relationship.reset();
    edited.notes.reset();
    await(repository.updateContact(edited, ContactRepository::EmptyFields::remove));
    m = stored(c.id);
    for (const char* key : {"phoneNumber", "email", "homeAddress", "relationship", "notes"})
        EXPECT_EQ(m.count(QString::fromLatin1(key)), 0u) << key;
    // The email key is gone, yet emailNormalised is still there and reads as empty text, in line
    // with a contact that never had an address.
    EXPECT_EQ(m.at(u"emailNormalised"_s).toString(), QString());
    EXPECT_EQ(m.at(u"contactStatus"_s).toString(), u"pending"_s) << "request state is not the form's to remove";
    EXPECT_EQ(m.at(u"relationshipRequestStatus"_s).toString(), u"pending"_s);
    // The edited contact said archived = false in both updates and the stored flag did not move:
    // updateContact leaves it alone, and archiving goes through archiveContact and
    // unarchiveContact.
    EXPECT_TRUE(m.at(u"archived"_s).toBool());
}

// An update needs an existing document and must not bring one into being from its partial fields.
// Deleting is repeatable: an id that is already gone yields an empty error code, meaning success.
TEST_F(ContactRepositoryTest, updatesOfAMissingContactFailAndDeletingOneSucceeds)
{
    Contact ghost = contact(u"Ghost"_s);
    ghost.id = u"nope"_s;
    EXPECT_EQ(errorCodeOf(repository.updateContact(ghost)), u"not-found"_s);
    EXPECT_EQ(errorCodeOf(repository.archiveContact(u"nope"_s)), u"not-found"_s);
    EXPECT_EQ(errorCodeOf(repository.updateContactStatus(u"nope"_s, u"r1"_s)), u"not-found"_s);
    EXPECT_EQ(errorCodeOf(repository.deleteContact(u"nope"_s)), QString());
    EXPECT_EQ(bookSize(), 0) << "a failed update creates nothing";

    const QString id = add(contact(u"Bob"_s));
    // The caller passes only the request id; the status pending is set along with it.
    await(repository.updateContactStatus(id, u"req-7"_s));
    EXPECT_EQ(stored(id).at(u"contactStatus"_s).toString(), u"pending"_s);
    EXPECT_EQ(stored(id).at(u"contactRequestId"_s).toString(), u"req-7"_s);
    await(repository.deleteContact(id));
    EXPECT_EQ(bookSize(), 0);
}

// An id becomes one segment of a document path, so a slash in it would point at a different
// document or collection. Such ids are refused before the store is addressed; the household sync
// reports zero additions instead of an error.
TEST_F(ContactRepositoryTest, refusesIdsThatAreNotOneDocument)
{
    Contact sneaky = contact(u"Sneaky"_s);
    sneaky.id = u"../../bob/contacts/x"_s;
    EXPECT_EQ(errorCodeOf(repository.updateContact(sneaky)), u"invalid-argument"_s);
    EXPECT_EQ(errorCodeOf(repository.deleteContact(u"a/b"_s)), u"invalid-argument"_s);
    EXPECT_EQ(await(repository.syncHouseholdMembers(u"x/y"_s)), 0);
}

// For a linked contact, name and phone number belong to the other user, while relationship, tags,
// notes, time zone and contact preferences are the owner's. The call writes the second group only.
// Here an emptied field is removed, whether it is unset or, like notes, an empty string.
TEST_F(ContactRepositoryTest, linkedContextWritesOnlyTheOwnersContext)
{
    Contact c = contact(u"Bob"_s, Relationship::friend_, bob_);
    c.phoneNumber = u"0123"_s;
    c.notes = u"old note"_s;
    c.timeZone = u"Europe/London"_s;
    c.preferredContactMethod = PreferredContactMethod::email;
    c.id = add(c);

    Contact edit = c;
    edit.phoneNumber = u"changed"_s;
    edit.displayName = u"Changed"_s;
    edit.notes = u""_s;
    edit.timeZone.reset();
    edit.preferredContactMethod.reset();
    edit.tags = {u"t"_s};
    edit.doNotContact = DoNotContactFlags().copyWith({.email = true});
    // The requested relationship wins over the one in the contact: edit still says friend, but
    // sibling is stored, and the request status becomes pending.
    await(repository.updateLinkedContactContext(edit, false, Relationship::sibling));
    Map m = stored(c.id);
    EXPECT_EQ(m.at(u"phoneNumber"_s).toString(), u"0123"_s);
    EXPECT_EQ(m.at(u"displayName"_s).toString(), u"Bob"_s);
    EXPECT_EQ(m.at(u"relationship"_s).toString(), u"sibling"_s);
    EXPECT_EQ(m.at(u"relationshipRequestStatus"_s).toString(), u"pending"_s);
    EXPECT_EQ(m.at(u"tags"_s).toArray().size(), 1u);
    EXPECT_TRUE(m.at(u"doNotContact"_s).toMap().at(u"email"_s).toBool());
    for (const char* key : {"notes", "timeZone", "preferredContactMethod"})
        EXPECT_EQ(m.count(QString::fromLatin1(key)), 0u) << key << " was emptied by the owner";

    // Without a requested relationship the contact's own value is written, so sibling turns into
    // parent.
    edit.relationship = Relationship::parent;
    edit.notes = u"new note"_s;
    await(repository.updateLinkedContactContext(edit));
    m = stored(c.id);
    EXPECT_EQ(m.at(u"relationship"_s).toString(), u"parent"_s);
    EXPECT_EQ(m.at(u"relationshipRequestStatus"_s).toString(), u"pending"_s) << "left alone without a new request";
    EXPECT_EQ(m.at(u"notes"_s).toString(), u"new note"_s);

    // The clear flag beats a relationship requested in the same call: child is not stored, and
    // both the relationship and its request status disappear.
    await(repository.updateLinkedContactContext(edit, true, Relationship::child));
    m = stored(c.id);
    EXPECT_EQ(m.count(u"relationship"_s), 0u);
    EXPECT_EQ(m.count(u"relationshipRequestStatus"_s), 0u);
}

TEST_F(ContactRepositoryTest, refreshCopiesOnlyWhatTheLinkedProfileShows)
{
    // Starts from the default visibility and opens the phone number only. The e-mail and display
    // name still come across, while the WhatsApp number, present in the profile, does not.
    Map visibility = ContactFieldVisibility().toJson();
    visibility[u"phoneNumber"_s] = true;
    put(u"users/"_s + bob_,
        Map {{u"email"_s, u"Bob@Example.com"_s}, {u"displayName"_s, u"Bob B"_s}, {u"phoneNumber"_s, u"0777"_s},
            {u"whatsappNumber"_s, u"0888"_s}, {u"visibility"_s, visibility}});
    Contact c = contact(u"Bob"_s, std::nullopt, bob_);
    c.whatsappNumber = u"old"_s;
    c.id = add(c);

    await(repository.refreshLinkedContact(c.id, bob_));
    const Contact refreshed = Contact::fromJson(stored(c.id), c.id);
    EXPECT_EQ(refreshed.displayName, u"Bob B"_s);
    EXPECT_EQ(refreshed.email, u"Bob@Example.com"_s);
    // The address is copied with its capitals, and the normalised key has to be rewritten with it
    // or it would no longer belong to the same address.
    EXPECT_EQ(stored(c.id).at(u"emailNormalised"_s).toString(), u"bob@example.com"_s);
    EXPECT_EQ(refreshed.phoneNumber, u"0777"_s);
    EXPECT_EQ(refreshed.whatsappNumber, u"old"_s) << "a hidden field stays as it was";
    EXPECT_TRUE(refreshed.updatedAt);

    // A user without a profile leaves the contact as the previous refresh made it, and the call
    // does not fail.
    await(repository.refreshLinkedContact(c.id, u"nobody"_s));
    EXPECT_EQ(Contact::fromJson(stored(c.id), c.id).displayName, u"Bob B"_s);
}

TEST_F(ContactRepositoryTest, contactBalanceSumsTheSignedInUsersBalanceOverSharedGroups)
{
    // With no shared group yet the answer is zero, not an error.
    EXPECT_EQ(await(repository.getContactBalance(bob_)), 0.0);

    // Bob left the trip group but it still counts; the third group is not shared.
    put(u"groups/trip"_s, Map {{u"members"_s, docstore::Array {docstore::Value(alice_)}},
        {u"archivedMembers"_s, docstore::Array {docstore::Value(bob_)}}});
    put(u"groups/home"_s, Map {{u"members"_s, docstore::Array {docstore::Value(alice_), docstore::Value(bob_)}},
        {u"defaultExchangeRates"_s, Map {{u"EUR"_s, 0.5}}}});
    put(u"groups/other"_s, Map {{u"members"_s, docstore::Array {docstore::Value(alice_), docstore::Value(u"carol"_s)}}});
    const FirestoreExpenseRepository expenses;
    const QDateTime when(QDate(2025, 3, 1), QTime(10, 0));
    // Alice pays and the amount is halved between her and the other person, so each expense leaves
    // her owed half: 30 gives 15 and 40 gives 20. The expenses go through the expense repository,
    // not through put().
    const auto addExpense = [&](const QString& group, double amount, const QString& currency, const QString& other) {
        Expense e(QString(), group, u"Dinner"_s, amount, alice_, when);
        e.currencyCode = currency;
        std::vector<ExpenseSplit> splits {
            ExpenseSplit(QString(), QString(), alice_, amount / 2), ExpenseSplit(QString(), QString(), other, amount / 2)};
        await(expenses.addExpenseWithSplits(group, e, splits));
    };
    addExpense(u"trip"_s, 30, u"GBP"_s, bob_);
    addExpense(u"home"_s, 40, u"EUR"_s, bob_);
    // Half of this would add 500 to the result, so counting a group Bob is not in would be plain
    // to see.
    addExpense(u"other"_s, 1000, u"GBP"_s, u"carol"_s);

    // Alice is owed 15 in the trip and 20 EUR = 10 GBP at home.
    EXPECT_NEAR(await(repository.getContactBalance(bob_)), 25.0, 1e-9);
}

// Syncing adds a linked contact for each household member who has a profile and is not yet in the
// book. The signed-in user and members already linked are skipped, and the returned number counts
// additions only.
TEST_F(ContactRepositoryTest, householdMembersBecomeLinkedContacts)
{
    const QString carol = u"carolUid"_s;
    const QString dave = u"daveUid"_s;
    const QString erin = u"erinUid"_s;
    put(u"users/"_s + carol, Map {{u"email"_s, u"carol@example.com"_s}, {u"displayName"_s, u"Carol"_s}});
    put(u"users/"_s + dave, Map {{u"email"_s, u""_s}});
    put(u"users/"_s + erin, Map {{u"email"_s, u"erin@example.com"_s}});
    add(contact(u"Bob"_s, std::nullopt, bob_));
    Contact erinByMail = contact(u"Erin"_s);
    erinByMail.email = u"erin@example.com"_s;
    const QString erinsId = add(erinByMail);

    EXPECT_EQ(await(repository.syncHouseholdMembers(u"missing"_s)), 0);

    // Alice is the user herself and Bob is already linked, so there is nothing to add.
    put(u"households/h1"_s, Map {{u"members"_s, docstore::Array {docstore::Value(alice_), docstore::Value(bob_)}}});
    EXPECT_EQ(await(repository.syncHouseholdMembers(u"h1"_s)), 0);
    EXPECT_EQ(bookSize(), 2);

    put(u"households/h2"_s,
        Map {{u"members"_s,
            docstore::Array {docstore::Value(alice_), docstore::Value(bob_), docstore::Value(carol),
                docstore::Value(dave), docstore::Value(erin), docstore::Value(u"noProfile"_s)}}});
    // Of the six members only Carol and Dave are new. Erin's existing contact is found by her
    // e-mail and linked, which does not count, and the member without a profile is passed over.
    // The book grows from 2 to 4.
    EXPECT_EQ(await(repository.syncHouseholdMembers(u"h2"_s)), 2);
    EXPECT_EQ(bookSize(), 4);
    const auto carolsContact = await(repository.findByUid(carol));
    ASSERT_TRUE(carolsContact);
    EXPECT_EQ(carolsContact->displayName, u"Carol"_s);
    EXPECT_EQ(carolsContact->email, u"carol@example.com"_s);
    EXPECT_FALSE(carolsContact->contactStatus);
    const auto davesContact = await(repository.findByUid(dave));
    ASSERT_TRUE(davesContact);
    // Dave's profile has no name and an empty address, so the user id stands in as the name and
    // the e-mail stays unset instead of empty.
    EXPECT_EQ(davesContact->displayName, dave);
    EXPECT_FALSE(davesContact->email);
    EXPECT_EQ(Contact::fromJson(stored(erinsId), erinsId).linkedUid, erin) << "linked, not added";
}

// Signing out happens after planting a contact, so the last check can show that the refused calls
// neither added nor deleted anything. The sync gives zero rather than an error, and streamContacts
// throws from the call itself since it returns no task to carry the failure.
TEST_F(ContactRepositoryTest, everyOperationNeedsSomeoneSignedIn)
{
    const QString id = add(contact(u"Bob"_s));
    signOut();
    EXPECT_EQ(errorCodeOf(repository.getContacts()), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repository.addContact(contact(u"X"_s))), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repository.upsertContact(contact(u"X"_s))), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repository.deleteContact(id)), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repository.getContactBalance(bob_)), u"unauthenticated"_s);
    EXPECT_EQ(errorCodeOf(repository.deduplicateContacts()), u"unauthenticated"_s);
    EXPECT_EQ(await(repository.syncHouseholdMembers(u"h"_s)), 0);
    EXPECT_THROW(repository.streamContacts([](const auto&) {}), docstore::StoreError);
    EXPECT_EQ(bookSize(), 1);
}
