#pragma once

#include "app/shared/models/agenda_item.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvello {

// One group's agenda: its items (groups/{groupId}/agenda/{itemId}), their
// comments and attached files (agenda/{groupId}/{itemId}/ in file storage),
// and the days' locations (groups/{groupId}/agenda_day_info/{yyyy-MM-dd}).
// It keeps nothing between calls. Failures of the store reach the caller.
//
// Who may do what is checked here first, so that a person gets a clear
// "permission-denied" before anything is written, and again by the server:
// every member reads, adds items, votes, comments, attaches and moves any
// item's date; the rest of an item is its administrators' to change, and
// its proposer's while it is still proposed; day locations, status changes,
// the agreement and deleting items are the administrators'. A member may
// confirm an agreed item whose booking task is done.
class AgendaRepository {
public:
    using ItemsHandler = std::function<void(std::vector<AgendaItem>)>;
    using CommentsHandler = std::function<void(std::vector<AgendaComment>)>;
    using DayLocationsHandler = std::function<void(std::map<QString, QString>)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    explicit AgendaRepository(QString groupId);

    const QString& groupId() const { return groupId_; }

    // Every item, in agendaItemBefore order, on each change.
    docstore::ListenerRegistration streamItems(ItemsHandler onItems, ErrorHandler onError = {}) const;
    QCoro::Task<std::optional<AgendaItem>> getItem(QString itemId) const;
    // Proposed by the signed-in user, whoever the item names; the new id.
    QCoro::Task<QString> addItem(AgendaItem item) const;
    // Writes the editable fields only: title, category, description, date,
    // times, location, cost and who shares it. A description, date, location
    // or cost the item lacks is removed; a missing time keeps the stored one.
    QCoro::Task<> updateItem(AgendaItem item) const;
    // With its stored files and its comments.
    QCoro::Task<> deleteItem(QString itemId) const;
    // The signed-in user's own vote; none withdraws it.
    QCoro::Task<> updateVote(QString itemId, std::optional<AgendaVoteValue> vote) const;
    // Writes the item's `status` and nothing else; fails when the item is
    // gone rather than creating a stray one.
    QCoro::Task<> updateStatus(QString itemId, AgendaStatus status) const;
    QCoro::Task<> setAgreedWithTask(QString itemId, QString taskListId, QString taskId) const;
    // The member's own booking link; none removes it.
    QCoro::Task<> updateLinkedBooking(QString itemId, QString userId, std::optional<QString> bookingId) const;

    // Oldest first.
    docstore::ListenerRegistration streamComments(
        QString itemId, CommentsHandler onComments, ErrorHandler onError = {}) const;
    // The comment and the item's counter change together or not at all.
    QCoro::Task<> addComment(QString itemId, QString text) const;
    QCoro::Task<> deleteComment(QString itemId, QString commentId) const;

    // The stored file's full path.
    QCoro::Task<QString> uploadAttachment(QString itemId, QByteArray bytes, QString fileName, QString contentType) const;
    QCoro::Task<QString> getAttachmentDownloadUrl(QString path) const;
    QCoro::Task<> deleteAttachment(QString itemId, QString path) const;
    QCoro::Task<> addAttachmentUrl(QString itemId, QString url) const;
    QCoro::Task<> removeAttachmentUrl(QString itemId, QString url) const;

    // A blank location removes the day's.
    QCoro::Task<> setDayLocation(QDate day, QString location) const;
    // By day key, on each change.
    docstore::ListenerRegistration streamDayLocations(DayLocationsHandler onLocations, ErrorHandler onError = {}) const;

    // A file name as one safe path segment: anything but ASCII letters,
    // digits, "_", "." and "-" becomes "_".
    static QString safeFileName(const QString& fileName);

    // The item's document, for a screen that follows its changes.
    docstore::DocumentReference item(const QString& itemId) const;

private:
    docstore::CollectionReference items() const;

    QString groupId_;
};

} // namespace orvello
