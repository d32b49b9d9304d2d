/*
 * Sends, watches and answers the request documents with which one user asks another to become a
 * linked contact. sendRequest writes a pending document under the target; streamIncomingRequests
 * shows the target the pending ones; acceptRequest and rejectRequest, run by the target, load the
 * stored document through requests::loadIncoming and commit one batch. That batch reaches into
 * both users' data, because the request carries the id of the sender's own contact. The class
 * keeps no state: each operation asks for the signed-in user again.
 */
#include "app/shared/services/contact_request_repository.h"

#include "app/shared/services/request_rules.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

using docstore::FieldValue;

QString key(const char* name) { return QString::fromLatin1(name); }

// `contactId` names the sender's contact for the target. It travels in the request so that the
// target's answer can update that contact later. The fields come from the shared request builder;
// only the e-mail is added here.
docstore::Map requestDocument(const QString& uid, const QString& name, const QString& email,
    const std::optional<QString>& photoUrl, const QString& contactId)
{
    docstore::Map m = requests::pendingRequest(uid, name, photoUrl, contactId);
    m[key("requesterEmail")] = email;
    return m;
}

// The acceptor's new contact for the sender, from the stored request.
docstore::Map acceptorContact(const ContactRequest& r)
{
    docstore::Map m;
    m[key("linkedUid")] = r.requesterId;
    m[key("displayName")] = r.requesterName;
    if (!r.requesterEmail.isEmpty())
        m[key("email")] = r.requesterEmail;
    m[key("emailNormalised")] = r.requesterEmail.trimmed().toLower();
    // An absent photo and an empty address are treated alike: the field is left out.
    if (r.requesterPhotoUrl && !r.requesterPhotoUrl->isEmpty())
        m[key("photoUrl")] = *r.requesterPhotoUrl;
    // This contact is created by the acceptance itself, so it starts out accepted and never passes
    // through a pending state.
    m[key("contactStatus")] = QStringLiteral("accepted");
    m[key("contactRequestId")] = r.id;
    requests::addNewContactDefaults(m);
    return m;
}

} // namespace

QCoro::Task<QString> ContactRequestRepository::sendRequest(QString targetUid, QString requesterName,
    QString requesterEmail, std::optional<QString> requesterPhotoUrl, QString requesterContactId) const
{
    const QString uid = requireSignedInUser(u"ContactRequestRepository.sendRequest");
    // Checked before the document is built, so a refused contact id leaves nothing written.
    requests::checkRequestId(requesterContactId, "requester contact id");
    const docstore::DocumentReference ref = requests::requestsOf(targetUid, requests::kContactRequests).doc();
    const docstore::Map document
        = requestDocument(uid, requesterName, requesterEmail, requesterPhotoUrl, requesterContactId);
    co_await ref.set(document);
    // The id belongs to the reference made before the write, but the caller gets it only once the
    // write has succeeded.
    co_return ref.id();
}

QCoro::Task<bool> ContactRequestRepository::hasPendingRequestTo(QString targetUid) const
{
    const QString uid = requireSignedInUser(u"ContactRequestRepository.hasPendingRequestTo");
    // One match answers the question, hence the limit. Accepted and rejected requests do not
    // count, so an answered request does not make this true.
    const docstore::Query query = requests::requestsOf(targetUid, requests::kContactRequests)
                                      .where(key("requesterId"), docstore::Op::Equal, uid)
                                      .where(key("status"), docstore::Op::Equal, QStringLiteral("pending"))
                                      .limit(1);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    co_return !snapshot.empty();
}

QList<ContactRequest> ContactRequestRepository::fromSnapshot(
    const docstore::QuerySnapshot& snapshot, const QString& targetUid)
{
    return requests::wellFormed<ContactRequest>(snapshot, targetUid, QStringLiteral("ContactRequestRepository.streamIncomingRequests"));
}

docstore::ListenerRegistration ContactRequestRepository::streamIncomingRequests(
    RequestsHandler onRequests, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"ContactRequestRepository.streamIncomingRequests");
    // The uid and the handler are captured by value because the listener outlives this call. The
    // list stays that of the user who was signed in when listening began.
    return requests::pendingIncoming(uid, requests::kContactRequests)
        .listen([uid, onRequests = std::move(onRequests)](
                    const docstore::QuerySnapshot& s) { onRequests(fromSnapshot(s, uid)); },
            std::move(onError));
}

QCoro::Task<> ContactRequestRepository::acceptRequest(ContactRequest request) const
{
    const QString operation = QStringLiteral("ContactRequestRepository.acceptRequest");
    const requests::IncomingRequest in = co_await requests::loadIncoming(
        operation, requests::kContactRequests, request.id, request.requesterId, request.requesterContactId);
    // Parsed from the loaded document, so the name, e-mail and photo in the new contact are the
    // stored ones; the argument supplies only ids for the lookup.
    const ContactRequest stored = ContactRequest::fromFirestore(request.id, in.stored);

    // One batch, so the request, the sender's contact and the acceptor's new contact change
    // together or not at all.
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(in.request, requests::answered("accepted"));
    batch.update(in.senderContact,
        fieldsOf(key("contactStatus"), QStringLiteral("accepted"), key("linkedUid"), in.uid,
            key("updatedAt"), FieldValue::serverTimestamp()));
    batch.set(requests::contactsOf(in.uid).doc(), acceptorContact(stored));
    co_await batch.commit();
}

QCoro::Task<> ContactRequestRepository::rejectRequest(ContactRequest request) const
{
    const QString operation = QStringLiteral("ContactRequestRepository.rejectRequest");
    const requests::IncomingRequest in = co_await requests::loadIncoming(
        operation, requests::kContactRequests, request.id, request.requesterId, request.requesterContactId);

    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(in.request, requests::answered("rejected"));
    // The sender keeps the contact: only its status changes and its link to the signed-in user is
    // removed.
    batch.update(in.senderContact,
        fieldsOf(key("contactStatus"), QStringLiteral("rejected"), key("linkedUid"),
            FieldValue::deleteField(), key("updatedAt"), FieldValue::serverTimestamp()));
    co_await batch.commit();
}

} // namespace orvello
