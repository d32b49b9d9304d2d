#pragma once

#include "app/shared/models/contact_request.h"
#include "platform/docstore/document_store.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

// Contact requests: the sender writes into users/{target}/contactRequests;
// the target lists the pending ones and answers each with one batch that
// also updates the sender's contact for the target and, on acceptance, adds
// the target's contact for the sender. Errors reach the caller; nothing is
// written when nobody is signed in.
class ContactRequestRepository {
public:
    using RequestsHandler = std::function<void(const QList<ContactRequest>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // The sender is always the signed-in account; returns the new id.
    QCoro::Task<QString> sendRequest(QString targetUid, QString requesterName, QString requesterEmail,
        std::optional<QString> requesterPhotoUrl, QString requesterContactId) const;
    [[nodiscard]] QCoro::Task<bool> hasPendingRequestTo(QString targetUid) const;
    // The signed-in user's pending requests, newest first. A document that
    // cannot be a request (times that are not timestamps, a sender id that
    // names no user) is left out of the list with one log line. Throws at
    // once when nobody is signed in.
    docstore::ListenerRegistration streamIncomingRequests(RequestsHandler onRequests, ErrorHandler onError = {}) const;
    // Both answer from the stored request, not from the record passed in,
    // and refuse one that is not pending or whose sender's contact does not
    // stand for the signed-in user.
    QCoro::Task<> acceptRequest(ContactRequest request) const;
    QCoro::Task<> rejectRequest(ContactRequest request) const;

    static QList<ContactRequest> fromSnapshot(const docstore::QuerySnapshot& snapshot, const QString& targetUid);
};

} // namespace orvello
