#pragma once

#include "app/shared/models/relationship.h"
#include "app/shared/models/relationship_request.h"
#include "platform/docstore/document_store.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

// Relationship requests between linked contacts, in
// users/{target}/relationshipRequests. A target holds at most one pending
// request from each sender: sending supersedes the older ones. Errors reach
// the caller; nothing is written when nobody is signed in.
class RelationshipRequestRepository {
public:
    using RequestsHandler = std::function<void(const QList<RelationshipRequest>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // The sender is always the signed-in account; returns the new id.
    QCoro::Task<QString> sendRequest(QString targetUid, Relationship relationship, QString requesterName,
        std::optional<QString> requesterPhotoUrl, QString requesterContactId) const;
    // The signed-in user's pending requests, newest first; malformed
    // documents are left out with one log line. Throws at once when nobody
    // is signed in.
    docstore::ListenerRegistration streamIncoming(RequestsHandler onRequests, ErrorHandler onError = {}) const;
    // Records the requested relationship on both contacts; the acceptor's
    // existing contact for the sender keeps its other fields.
    QCoro::Task<> acceptRequest(RelationshipRequest request) const;
    // The sender's contact goes back to the relationship the two last agreed
    // on (none when they never did), unless the sender changed it since the
    // request.
    QCoro::Task<> rejectRequest(RelationshipRequest request) const;

    static QList<RelationshipRequest> fromSnapshot(const docstore::QuerySnapshot& snapshot, const QString& targetUid);

private:
    QCoro::Task<std::optional<QString>> lastAgreedRelationship(QString uid, QString otherUid) const;
};

} // namespace orvello
