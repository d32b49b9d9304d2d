#pragma once

// The checks shared by the contact and relationship requests. A request is
// written by one user into another user's collection, and answering it writes
// into the sender's contact book, so nothing an answer writes may come from
// the record the caller hands in: it comes from the stored request, and the
// stored request must agree with the collection it sits in and with the
// sender's own book.

#include "platform/docstore/document_store.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello::requests {

inline constexpr const char* kContactRequests = "contactRequests";
inline constexpr const char* kRelationshipRequests = "relationshipRequests";

// users/{uid}/{collectionId}; `uid` must be a single path segment.
docstore::CollectionReference requestsOf(const QString& uid, const char* collectionId);
docstore::CollectionReference contactsOf(const QString& uid);

// True when `id` can name one document (and one key of a dotted path).
bool isSegment(const QString& id);

// Throws "invalid-argument" naming `what` unless `id` is one path segment.
void checkRequestId(const QString& id, const char* what);

// False, with one log line under `context`, for a document that cannot be a
// request addressed to `targetUid`: times that are not timestamps, or a
// sender or sender's contact that is not a single path segment.
bool isWellFormed(const docstore::DocumentSnapshot& doc, const QString& targetUid, const QString& context);

// What every new request holds about its sender, with `status` "pending",
// `requestedAt` at the server time and `respondedAt` null; each kind of
// request adds its own fields.
docstore::Map pendingRequest(const QString& requesterId, const QString& requesterName,
    const std::optional<QString>& requesterPhotoUrl, const QString& requesterContactId);

// The well-formed requests of `snapshot` (see isWellFormed), read with
// Record::fromFirestore.
template <typename Record>
QList<Record> wellFormed(const docstore::QuerySnapshot& snapshot, const QString& targetUid, const QString& context)
{
    QList<Record> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (isWellFormed(doc, targetUid, context))
            out.append(Record::fromFirestore(doc.id(), doc.data()));
    }
    return out;
}

// The pending requests in users/{uid}/{collectionId}, newest first.
docstore::Query pendingIncoming(const QString& uid, const char* collectionId);

// `status` and `respondedAt` of an answered request.
docstore::Map answered(const char* status);

// Adds what a contact made for a linked user starts with: empty handle and
// tag lists, empty do-not-contact and visibility maps (all flags false) and
// `createdAt` at the server time.
void addNewContactDefaults(docstore::Map& contact);

// A request addressed to the signed-in user, read back from their own
// collection and checked before an answer writes anything.
struct IncomingRequest {
    QString uid; // the signed-in user, the request's target
    docstore::DocumentReference request;
    docstore::Map stored;
    QString requesterId;
    QString requesterContactId;
    // users/{requesterId}/contacts/{requesterContactId}, which links to `uid`.
    docstore::DocumentReference senderContact;
    docstore::Map senderContactData;
};

// Reads users/{me}/{collectionId}/{requestId} and checks that the record the
// caller holds is that document (same sender and sender's contact), that it
// is still pending, that its ids are single path segments, that the sender is
// not the target, and that the sender's named contact exists and links to the
// target. Fails with "unauthenticated", "invalid-argument", "not-found",
// "failed-precondition" or "permission-denied" before anything is written.
QCoro::Task<IncomingRequest> loadIncoming(QString operation, const char* collectionId, QString requestId,
    QString passedRequesterId, QString passedContactId);

} // namespace orvello::requests
