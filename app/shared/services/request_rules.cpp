/*
 * Holds the checks and document shapes for requests from one user to another; callers name the
 * collection, so the rules do not depend on one kind of request. A request begins as pending with
 * a null respondedAt, and answered supplies the update that closes it. Before an answer is
 * written, loadIncoming reads the request again and confirms it against the sender's contact. User
 * ids are checked before a collection path is built from them.
 */
#include "app/shared/services/request_rules.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/log.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"

namespace orvello::requests {

namespace {

using docstore::StoreError;

// Builds the error without throwing it; the operation name in front tells which call was refused.
StoreError refused(const QString& operation, const QString& why)
{
    return {QStringLiteral("permission-denied"), operation + QStringLiteral(": ") + why};
}

// A missing field and a null one are treated alike, and `nullable` decides whether that passes.
// Any other value must be a timestamp: text in respondedAt fails although the field may be null.
bool hasTimestamp(const docstore::Map& data, const char* field, bool nullable)
{
    const auto it = data.find(QString::fromLatin1(field));
    if (it == data.end() || it->second.isNull())
        return nullable;
    return it->second.isTimestamp();
}

} // namespace

// Turns the exception from checkId into a plain answer. Errors of other types still reach the
// caller.
bool isSegment(const QString& id)
{
    try {
        checkId(id);
    } catch (const StoreError&) {
        return false;
    }
    return true;
}

bool isWellFormed(const docstore::DocumentSnapshot& doc, const QString& targetUid, const QString& context)
{
    const docstore::Map data = doc.data();
    const QString requesterId = fields::string(data, "requesterId");
    // requestedAt is required because the incoming list is ordered by it, while respondedAt is
    // null until there is an answer. A request naming its own target as sender is refused here, as
    // it is in loadIncoming.
    const bool ok = hasTimestamp(data, "requestedAt", false) && hasTimestamp(data, "respondedAt", true)
        && isSegment(requesterId) && requesterId != targetUid
        && isSegment(fields::string(data, "requesterContactId"));
    if (!ok)
        log::logFailure(log::contacts(), context, QStringLiteral("skipped malformed request ") + doc.id());
    return ok;
}

docstore::Map pendingRequest(const QString& requesterId, const QString& requesterName,
    const std::optional<QString>& requesterPhotoUrl, const QString& requesterContactId)
{
    docstore::Map m;
    m[QStringLiteral("requesterId")] = requesterId;
    m[QStringLiteral("requesterName")] = requesterName;
    // Without a photo the field is stored as null and not left out.
    m[QStringLiteral("requesterPhotoUrl")] = requesterPhotoUrl ? docstore::Value(*requesterPhotoUrl) : docstore::Value();
    m[QStringLiteral("requesterContactId")] = requesterContactId;
    m[QStringLiteral("status")] = QStringLiteral("pending");
    // Taken from the server, so the order of requests does not depend on the clocks of the
    // senders' devices.
    m[QStringLiteral("requestedAt")] = docstore::FieldValue::serverTimestamp();
    m[QStringLiteral("respondedAt")] = docstore::Value();
    return m;
}

// Meant for an update: the other fields of the request stay as they are. The time set here is the
// one by which accepted requests are later ranked.
docstore::Map answered(const char* status)
{
    return fieldsOf(QStringLiteral("status"), QString::fromLatin1(status), QStringLiteral("respondedAt"),
        docstore::FieldValue::serverTimestamp());
}

// Only for contacts being created. Merged into an existing one, the empty arrays would replace its
// handles and tags, and createdAt would be reset.
void addNewContactDefaults(docstore::Map& contact)
{
    contact[QStringLiteral("messagingHandles")] = docstore::Array{};
    contact[QStringLiteral("socialHandles")] = docstore::Array{};
    contact[QStringLiteral("tags")] = docstore::Array{};
    contact[QStringLiteral("doNotContact")] = docstore::Map{};
    contact[QStringLiteral("visibility")] = docstore::Map{};
    contact[QStringLiteral("createdAt")] = docstore::FieldValue::serverTimestamp();
}

// `what` names the id in the message, as in "user id is not a usable id".
void checkRequestId(const QString& id, const char* what)
{
    if (!isSegment(id))
        throw StoreError::invalidArgument(
            QStringLiteral("%1 is not a usable id: \"%2\"").arg(QLatin1String(what), id));
}

docstore::CollectionReference requestsOf(const QString& uid, const char* collectionId)
{
    checkRequestId(uid, "user id");
    return users::requests(uid, QString::fromLatin1(collectionId));
}

// A request leaves this query as soon as its status changes, whether it was accepted, rejected or
// superseded.
docstore::Query pendingIncoming(const QString& uid, const char* collectionId)
{
    return requestsOf(uid, collectionId)
        .where(QStringLiteral("status"), docstore::Op::Equal, QStringLiteral("pending"))
        .orderBy(QStringLiteral("requestedAt"), docstore::Direction::Descending);
}

docstore::CollectionReference contactsOf(const QString& uid)
{
    checkRequestId(uid, "user id");
    return users::contacts(uid);
}

// Runs from cheap checks to reads: the account and id first, then the stored request, then the
// sender's contact. It writes nothing, so a throw at any step leaves the store unchanged, and the
// caller gets the references it needs for its batch.
QCoro::Task<IncomingRequest> loadIncoming(QString operation, const char* collectionId, QString requestId,
    QString passedRequesterId, QString passedContactId)
{
    IncomingRequest in;
    in.uid = requireSignedInUser(operation);
    checkRequestId(requestId, "request id");
    // Looked up under the signed-in user, so an account can answer only requests addressed to it.
    in.request = requestsOf(in.uid, collectionId).doc(requestId);

    const docstore::DocumentSnapshot snapshot = co_await in.request.get();
    if (!snapshot.exists())
        throw StoreError::notFound(operation + QStringLiteral(": no such request ") + requestId);
    in.stored = snapshot.data();
    in.requesterId = fields::string(in.stored, "requesterId");
    in.requesterContactId = fields::string(in.stored, "requesterContactId");

    // The caller's object may be out of date; a mismatch means that the answer was meant for
    // something other than what is stored.
    if (in.requesterId != passedRequesterId || in.requesterContactId != passedContactId)
        throw refused(operation, QStringLiteral("the request does not match the one stored under ") + requestId);
    // These ids come from a document and form the path to the sender's contact below, so they are
    // checked before use.
    checkRequestId(in.requesterId, "requester id");
    checkRequestId(in.requesterContactId, "requester contact id");
    if (in.requesterId == in.uid)
        throw refused(operation, QStringLiteral("a request cannot come from its own target"));
    // This makes an answer final: a second accept or reject stops here, and so does answering a
    // superseded request.
    if (fields::string(in.stored, "status") != QLatin1String("pending"))
        throw StoreError::failedPrecondition(operation + QStringLiteral(": the request was already answered"));

    in.senderContact = contactsOf(in.requesterId).doc(in.requesterContactId);
    const docstore::DocumentSnapshot contact = co_await in.senderContact.get();
    if (!contact.exists())
        throw StoreError::notFound(operation + QStringLiteral(": the sender's contact no longer exists"));
    // Handed back with the result, so that rejectRequest can compare the relationship without
    // another read.
    in.senderContactData = contact.data();
    // Only the sender writes their own book, so a contact there that stands
    // for this user shows the request really came from them.
    if (fields::string(in.senderContactData, "linkedUid") != in.uid)
        throw refused(operation, QStringLiteral("the sender's contact does not stand for this account"));
    co_return in;
}

} // namespace orvello::requests
