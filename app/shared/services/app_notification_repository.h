#pragma once

#include "app/shared/models/app_notification.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello {

// Every query and write on users/{uid}/notifications. Operations on the
// signed-in user's own inbox throw NoUserLoggedInError without one; store
// errors (a field update of a document that is gone among them) reach the
// caller. Bulk operations write one batch.
class AppNotificationRepository {
public:
    AppNotificationRepository() = default;
    // For tests: `currentUser` names the signed-in user.
    explicit AppNotificationRepository(CurrentUserId currentUser)
        : currentUser_(std::move(currentUser))
    {
    }

    // How many documents the lists look at, newest first.
    static constexpr int kListLimit = 200;
    // Archived and deleted items older than this are purged.
    static constexpr qint64 kPurgeAfterSeconds = 604800;

    // Writes into the recipient's inbox, unread, created at the server time
    // and stamped with the signed-in sender. A fixed id replaces the notice
    // with that id whole; an empty one adds a new document.
    QCoro::Task<> sendTo(QString recipientUid, AppNotification notification) const;
    // The same write queued on `batch`, for a notice that must land together
    // with the change it announces.
    void sendTo(docstore::WriteBatch& batch, QString recipientUid, AppNotification notification) const;
    // One batch, a new document per recipient except the sender.
    QCoro::Task<> sendToAll(QStringList recipientUids, AppNotification notification) const;

    // The unread items that are neither archived nor deleted, newest first,
    // on every change. A document that cannot be read is skipped with one
    // log line. Nobody signed in: onError once with the message and an
    // inactive registration.
    docstore::ListenerRegistration streamUnread(std::function<void(const std::vector<AppNotification>&)> onList,
                                                std::function<void(const QString&)> onError = {}) const;

    QCoro::Task<std::vector<AppNotification>> getAll() const;
    QCoro::Task<std::vector<AppNotification>> getArchived() const;
    QCoro::Task<std::vector<AppNotification>> getDeleted() const;

    QCoro::Task<> markRead(QString id) const;
    QCoro::Task<> markUnread(QString id) const;
    QCoro::Task<> markAllRead() const;
    QCoro::Task<> markReadByType(QString type) const;
    QCoro::Task<> archive(QString id) const;
    QCoro::Task<> unarchive(QString id) const;
    QCoro::Task<> archiveByType(QString type) const;
    // In `userUid`'s inbox, not necessarily the signed-in user's.
    QCoro::Task<> archiveByTypeAndGroupId(QString userUid, QString type, QString groupId) const;
    QCoro::Task<> softDelete(QString id) const;
    QCoro::Task<> undelete(QString id) const;
    QCoro::Task<> purgeExpiredArchived() const;
    QCoro::Task<> purgeExpiredDeleted() const;

    // The readable notifications of a snapshot, in its order. Each one that
    // cannot be read is logged once; with `reported`, only ids not in it yet
    // (a live stream passes the same set to every snapshot).
    static std::vector<AppNotification> fromSnapshot(const docstore::QuerySnapshot& snapshot, QStringView context,
                                                     QSet<QString>* reported = nullptr);

private:
    CurrentUserId currentUser_;
};

} // namespace orvello
