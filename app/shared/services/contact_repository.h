#pragma once

#include "app/shared/models/contact.h"
#include "app/shared/models/relationship.h"
#include "platform/docstore/document_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The signed-in user's contact book, users/{uid}/contacts. A light object
// holding nothing between calls: make one where it is needed. Every
// operation asks the account service for the signed-in user and fails with
// "unauthenticated" before it reads or writes when there is none. Read and
// write errors reach the caller; only syncHouseholdMembers turns them into 0.
//
// Lists come family first, then by lower-cased display name (character
// codes, no locale), and show one contact per linked user: the first in
// that order. Nothing is deleted to hide the others; deduplicateContacts
// does that.
class ContactRepository {
public:
    using ContactsHandler = std::function<void(const std::vector<Contact>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    ContactRepository() = default;

    // The contacts that are not archived, at every change of the book.
    docstore::ListenerRegistration streamContacts(ContactsHandler onContacts, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamArchivedContacts(ContactsHandler onContacts, ErrorHandler onError = {}) const;
    // Archived contacts included.
    QCoro::Task<std::vector<Contact>> getContacts() const;

    QCoro::Task<std::optional<Contact>> findByUid(QString uid) const;
    // Matches the stored `email` against the address trimmed and
    // lower-cased; a stored address with capitals is not found.
    QCoro::Task<std::optional<Contact>> findByEmail(QString email) const;

    // When a contact for the same linked user exists (archived or not),
    // returns its id and writes nothing; otherwise adds the contact, created
    // at the store's time, and returns the new id.
    QCoro::Task<QString> addContact(Contact contact) const;
    // Writes the contact over the one for the same linked user, else the one
    // with the same e-mail, else adds it. Fields the contact leaves empty
    // keep what the stored one holds.
    QCoro::Task<QString> upsertContact(Contact contact) const;

    // What updateContact does with a personal-data field the contact holds
    // no value for.
    enum class EmptyFields {
        keepStored, // a contact written over an existing one
        remove, // the contact form's save: an emptied field is gone
    };
    // Updates the document named by the contact's id with its fields and
    // updatedAt; the archive state and the request fields are never removed.
    QCoro::Task<> updateContact(Contact contact, EmptyFields emptyFields = EmptyFields::keepStored) const;
    // Nothing happens for an id that names no contact.
    QCoro::Task<> deleteContact(QString contactId) const;
    QCoro::Task<> archiveContact(QString contactId) const;
    QCoro::Task<> unarchiveContact(QString contactId) const;
    // The contact request for this contact is now pending under `requestId`.
    QCoro::Task<> updateContactStatus(QString contactId, QString requestId) const;

    // Saves only the owner's own context of a linked contact: tags,
    // do-not-contact flags, notes, preferred method, time zone and the
    // relationship; the details that come from the other user's profile are
    // never written. An emptied note, method or time zone is removed.
    QCoro::Task<> updateLinkedContactContext(Contact contact, bool clearRelationship = false,
        std::optional<Relationship> pendingRelationship = std::nullopt) const;
    // Copies what the linked user lets the signed-in user see into the
    // contact; what the profile hides stays as it was. Nothing when the user
    // has no profile.
    QCoro::Task<> refreshLinkedContact(QString contactId, QString linkedUid) const;

    // The signed-in user's own net balance summed over every group both
    // users belong to (archived membership counts), in the signed-in user's
    // default currency. 0 when they share no group.
    QCoro::Task<double> getContactBalance(QString contactUid) const;
    // Adds the household's other members as linked contacts, or links an
    // existing contact with the same e-mail. Returns how many were added; 0
    // on any failure (what was done before it stays).
    [[nodiscard]] QCoro::Task<int> syncHouseholdMembers(QString householdId) const;
    // Keeps the best contact of each linked user and deletes the others,
    // archived or not; stops at the first failed delete.
    QCoro::Task<> deduplicateContacts() const;
};

} // namespace orvello
