/*
 * Sends relationship requests, streams the incoming ones and records the answers. Accepting and
 * rejecting both start with requests::loadIncoming, which checks the stored request and the
 * sender's contact, and end with one batch that changes the request and the contacts together. The
 * object passed by the caller only identifies the request; the relationship applied is the stored
 * one. Rejecting may also search earlier accepted requests, in both directions, for the value to
 * put back.
 */
#include "app/shared/services/relationship_request_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/request_rules.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

using docstore::FieldValue;

QString key(const char* name) { return QString::fromLatin1(name); }

// Adds the one field particular to this kind of request to the fields that
// requests::pendingRequest sets.
docstore::Map requestDocument(const QString& uid, Relationship relationship, const QString& name,
    const std::optional<QString>& photoUrl, const QString& contactId)
{
    docstore::Map m = requests::pendingRequest(uid, name, photoUrl, contactId);
    m[key("relationship")] = relationshipName(relationship);
    return m;
}

// Merged into the acceptor's contact for the sender; a new contact also gets
// the sender's name and photo and the empty defaults.
docstore::Map acceptorContact(const RelationshipRequest& r, bool isNew)
{
    docstore::Map m;
    // acceptRequest searches by this field, so a later request from the same sender finds this
    // contact again.
    m[key("linkedUid")] = r.requesterId;
    m[key("relationship")] = relationshipName(r.relationship);
    m[key("contactStatus")] = QStringLiteral("accepted");
    m[key("updatedAt")] = FieldValue::serverTimestamp();
    // For an existing contact these fields stay out of the map, and the merge then keeps the name,
    // photo and lists the acceptor already has.
    if (isNew) {
        m[key("displayName")] = r.requesterName;
        if (r.requesterPhotoUrl)
            m[key("photoUrl")] = *r.requesterPhotoUrl;
        m[key("emailNormalised")] = QString();
        requests::addNewContactDefaults(m);
    }
    return m;
}

// The relationship of the latest accepted request among `snapshots`.
std::optional<QString> latestAccepted(const std::vector<docstore::QuerySnapshot>& snapshots)
{
    // Both variables change together: `latest` is the answer time belonging to `relationship`.
    std::optional<QString> relationship;
    std::optional<docstore::Timestamp> latest;
    for (const docstore::QuerySnapshot& s : snapshots) {
        for (const docstore::DocumentSnapshot& doc : s.docs()) {
            const auto at = doc.get("respondedAt").asTimestamp();
            const std::optional<QString> name = fields::optString(doc.data(), "relationship");
            // A request without an answer time cannot be ranked, and one without a relationship
            // has nothing to give back.
            if (!at || !name)
                continue;
            // With answers at 10:00 and 12:00 the second wins, whichever snapshot holds it. On
            // equal times the first one seen stays.
            if (!latest || *at > *latest) {
                latest = at;
                relationship = relationshipName(relationshipFromFirestore(name));
            }
        }
    }
    return relationship;
}

} // namespace

QCoro::Task<QString> RelationshipRequestRepository::sendRequest(QString targetUid, Relationship relationship,
    QString requesterName, std::optional<QString> requesterPhotoUrl, QString requesterContactId) const
{
    const QString uid = requireSignedInUser(u"RelationshipRequestRepository.sendRequest");
    // Checked before anything is written, since loadIncoming would refuse to answer a request with
    // an unusable contact id.
    requests::checkRequestId(requesterContactId, "requester contact id");
    const docstore::CollectionReference target = requests::requestsOf(targetUid, requests::kRelationshipRequests);

    // The target's collection holds requests from other senders too; the filter on the sender
    // leaves those untouched.
    const docstore::Query older = target.where(key("requesterId"), docstore::Op::Equal, uid)
                                      .where(key("status"), docstore::Op::Equal, QStringLiteral("pending"));
    const docstore::QuerySnapshot pending = co_await older.get();
    if (!pending.empty()) {
        // One batch, so that the older requests are superseded together or not at all.
        docstore::WriteBatch batch = defaultStore()->batch();
        for (const docstore::DocumentSnapshot& doc : pending.docs())
            batch.update(doc.reference(), fieldsOf(key("status"), QStringLiteral("superseded")));
        co_await batch.commit();
    }

    // The new request is written after the older ones were superseded, so the query above cannot
    // pick it up and supersede it as well.
    const docstore::DocumentReference ref = target.doc();
    const docstore::Map document
        = requestDocument(uid, relationship, requesterName, requesterPhotoUrl, requesterContactId);
    co_await ref.set(document);
    co_return ref.id();
}

QList<RelationshipRequest> RelationshipRequestRepository::fromSnapshot(
    const docstore::QuerySnapshot& snapshot, const QString& targetUid)
{
    return requests::wellFormed<RelationshipRequest>(snapshot, targetUid, QStringLiteral("RelationshipRequestRepository.streamIncoming"));
}

docstore::ListenerRegistration RelationshipRequestRepository::streamIncoming(
    RequestsHandler onRequests, ErrorHandler onError) const
{
    // The handler captures this uid, so the listener goes on judging requests against the account
    // it was started for.
    const QString uid = requireSignedInUser(u"RelationshipRequestRepository.streamIncoming");
    return requests::pendingIncoming(uid, requests::kRelationshipRequests)
        .listen([uid, onRequests = std::move(onRequests)](
                    const docstore::QuerySnapshot& s) { onRequests(fromSnapshot(s, uid)); },
            std::move(onError));
}

QCoro::Task<> RelationshipRequestRepository::acceptRequest(RelationshipRequest request) const
{
    const QString operation = QStringLiteral("RelationshipRequestRepository.acceptRequest");
    const requests::IncomingRequest in = co_await requests::loadIncoming(
        operation, requests::kRelationshipRequests, request.id, request.requesterId, request.requesterContactId);
    // Parsed from the stored data, so a changed relationship in the caller's object has no effect
    // on what is recorded.
    const RelationshipRequest stored = RelationshipRequest::fromFirestore(request.id, in.stored);
    const QString relationship = relationshipName(stored.relationship);

    const docstore::CollectionReference myContacts = requests::contactsOf(in.uid);
    // Reusing a contact already linked to the sender avoids a second entry for the same person. If
    // several are linked, one of them is updated.
    const docstore::Query existingQuery
        = myContacts.where(key("linkedUid"), docstore::Op::Equal, stored.requesterId).limit(1);
    const docstore::QuerySnapshot existing = co_await existingQuery.get();
    const bool isNew = existing.empty();
    const docstore::DocumentReference mine = isNew ? myContacts.doc() : existing.docs().front().reference();

    // The answer and both contacts are committed together, so a request cannot read as accepted
    // while a contact still lacks the relationship.
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(in.request, requests::answered("accepted"));
    // Deleting the request status ends the waiting state on the sender's side; rejectRequest does
    // the same.
    batch.update(in.senderContact,
        fieldsOf(key("relationship"), relationship, key("relationshipRequestStatus"),
            FieldValue::deleteField(), key("updatedAt"), FieldValue::serverTimestamp()));
    // Set with merge serves both cases: it creates a new contact, and in an existing one it
    // changes only the fields named in the map.
    batch.set(mine, acceptorContact(stored, isNew), docstore::SetOptions::merge());
    co_await batch.commit();
}

QCoro::Task<std::optional<QString>> RelationshipRequestRepository::lastAgreedRelationship(
    QString uid, QString otherUid) const
{
    // Agreements in both directions: the other user's requests that this
    // user accepted, and this user's requests that the other accepted.
    const docstore::Query theirs = requests::requestsOf(uid, requests::kRelationshipRequests)
                                       .where(key("requesterId"), docstore::Op::Equal, otherUid)
                                       .where(key("status"), docstore::Op::Equal, QStringLiteral("accepted"));
    // Requests are stored under their target, so those this user sent have to be looked up in the
    // other user's collection.
    const docstore::Query ours = requests::requestsOf(otherUid, requests::kRelationshipRequests)
                                     .where(key("requesterId"), docstore::Op::Equal, uid)
                                     .where(key("status"), docstore::Op::Equal, QStringLiteral("accepted"));
    std::vector<docstore::QuerySnapshot> snapshots;
    snapshots.push_back(co_await theirs.get());
    snapshots.push_back(co_await ours.get());
    // The two directions are ranked together, so the later agreement counts no matter who proposed
    // it.
    co_return latestAccepted(snapshots);
}

QCoro::Task<> RelationshipRequestRepository::rejectRequest(RelationshipRequest request) const
{
    const QString operation = QStringLiteral("RelationshipRequestRepository.rejectRequest");
    const requests::IncomingRequest in = co_await requests::loadIncoming(
        operation, requests::kRelationshipRequests, request.id, request.requesterId, request.requesterContactId);
    const RelationshipRequest stored = RelationshipRequest::fromFirestore(request.id, in.stored);

    // These two fields are written in either case; the relationship is added below only if it has
    // to be put back.
    docstore::Map contactFields = fieldsOf(
        key("relationshipRequestStatus"), FieldValue::deleteField(), key("updatedAt"), FieldValue::serverTimestamp());
    // The sender's contact carries the proposal while it waits; a value the
    // sender set since is theirs to keep.
    const std::optional<QString> current = fields::optString(in.senderContactData, "relationship");
    // Suppose the request proposed A. If the contact still says A, or has no value, the last
    // agreed value is restored; if it says B, the field is left out of the update and B stays.
    if (!current || *current == relationshipName(stored.relationship)) {
        // The request being rejected is still pending at this point, so it cannot be found as an
        // agreement itself.
        const std::optional<QString> agreed = co_await lastAgreedRelationship(in.uid, in.requesterId);
        if (agreed)
            contactFields[key("relationship")] = *agreed;
        else
            contactFields[key("relationship")] = FieldValue::deleteField();
    }

    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(in.request, requests::answered("rejected"));
    batch.update(in.senderContact, std::move(contactFields));
    co_await batch.commit();
}

} // namespace orvello
