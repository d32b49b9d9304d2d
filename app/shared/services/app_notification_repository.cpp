/*
 * Sends notifications to users' inboxes, streams the unread ones, lists, flags and purges them. No
 * notifications are kept between calls; currentUser_ is the only member state, read to find the
 * signed-in user before a path is built. Changes to a single item go through updateOwn, while bulk
 * changes run a query, collect document references and pass them to commitUpdates or
 * commitRemovals. Archiving and deleting only set flags and a server time; the document itself
 * goes when a later purge call finds that time old enough.
 */
#include "app/shared/services/app_notification_repository.h"

#include "app/shared/services/user_paths.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

#include <QSet>

#include <exception>
#include <optional>

namespace orvello {

namespace {

using docstore::FieldValue;
using docstore::Op;

QString key(const char* name) { return QString::fromLatin1(name); }

// Every inbox path in this code is built here, so checkId sees the uid before it becomes part of a
// path.
docstore::CollectionReference inboxOf(const QString& uid)
{
    checkId(uid);
    return users::notifications(uid);
}

docstore::Query newestFirst(const QString& uid)
{
    return inboxOf(uid).orderBy(key("createdAt"), docstore::Direction::Descending);
}

// Shared by the three archive methods so they stay alike. Setting isRead as well takes the item
// out of the isRead query behind streamUnread, and archivedAt is the time purgeExpiredArchived
// measures from.
docstore::Map archiveFields(const docstore::Value& at)
{
    return fieldsOf(key("isArchived"), true, key("isRead"), true, key("archivedAt"), at);
}

// A missing field or one that is not a boolean counts as false, so a document without the flag is
// treated as neither archived nor deleted.
bool flagOf(const docstore::DocumentSnapshot& doc, const char* name)
{
    const docstore::Value v = doc.get(name);
    return v.isBool() && v.toBool();
}

// The store takes at most 500 writes per batch; a larger set goes in
// several batches, each all or nothing.
constexpr int kBatchLimit = 500;

// Batches are committed one after another, so a failure stops the rest but leaves earlier batches
// written. An update of a document that has gone since the query fails its whole batch. The
// arguments are taken by value because the coroutine still needs them after it suspends.
QCoro::Task<> commitUpdates(std::vector<docstore::DocumentReference> docs, docstore::Map fields)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    std::size_t at = 0;
    while (at < docs.size()) {
        docstore::WriteBatch batch = store->batch();
        // `at` runs on across batches while `n` restarts: 1200 documents go as 500, 500 and 200.
        // An empty list never enters the outer loop, so nothing is committed.
        for (int n = 0; n < kBatchLimit && at < docs.size(); ++n, ++at)
            batch.update(docs[at], fields);
        co_await batch.commit();
    }
}

// Same batching as commitUpdates. After a failure part way, calling the purge again picks up what
// is left, since its query finds only documents that still exist.
QCoro::Task<> commitRemovals(std::vector<docstore::DocumentReference> docs)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    std::size_t at = 0;
    while (at < docs.size()) {
        docstore::WriteBatch batch = store->batch();
        for (int n = 0; n < kBatchLimit && at < docs.size(); ++n, ++at)
            batch.remove(docs[at]);
        co_await batch.commit();
    }
}

std::vector<docstore::DocumentReference> referencesOf(const docstore::QuerySnapshot& snapshot)
{
    std::vector<docstore::DocumentReference> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(doc.reference());
    return out;
}

// Items whose time under `timeKey` is strictly before the cut-off; one
// without the time stays.
std::vector<docstore::DocumentReference> expired(const docstore::QuerySnapshot& snapshot, const char* timeKey,
                                                 const docstore::Timestamp& cutOff)
{
    std::vector<docstore::DocumentReference> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const std::optional<docstore::Timestamp> at = doc.get(timeKey).asTimestamp();
        if (at && *at < cutOff)
            out.push_back(doc.reference());
    }
    return out;
}

// The query selects on the flag alone and expired() then compares the times here. Both keys are
// raw pointers used after a suspension, so callers must pass string literals or other text that
// outlives the task.
QCoro::Task<> purge(QString uid, const char* flagKey, const char* timeKey)
{
    // 604800 seconds is seven days: at noon on the 8th the cut-off is noon on the 1st, and an item
    // stamped exactly then is kept. The cut-off comes from Clock, whereas the stamps are server
    // times.
    const docstore::Timestamp cutOff
        = docstore::Timestamp::fromDateTime(Clock::now().addSecs(-AppNotificationRepository::kPurgeAfterSeconds));
    const docstore::Query query = inboxOf(uid).where(key(flagKey), Op::Equal, true);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    const std::vector<docstore::DocumentReference> docs = expired(snapshot, timeKey, cutOff);
    if (!docs.empty())
        co_await commitRemovals(docs);
}

} // namespace

std::vector<AppNotification> AppNotificationRepository::fromSnapshot(const docstore::QuerySnapshot& snapshot,
                                                                     QStringView context, QSet<QString>* reported)
{
    std::vector<AppNotification> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        // An id already reported is parsed with an empty context, which keeps the log to one line
        // per document. It is still parsed, so a document that becomes readable later appears in
        // the result.
        const bool quiet = reported && reported->contains(doc.id());
        std::optional<AppNotification> n = quiet ? AppNotification::tryFromJson(doc.id(), doc.data(), {})
                                                 : AppNotification::tryFromJson(doc.id(), doc.data(), context);
        if (n)
            out.push_back(std::move(*n));
        else if (reported)
            reported->insert(doc.id());
    }
    return out;
}

// Being a coroutine, it hands a missing sign-in or a bad id to whoever awaits the task, before
// anything is written.
QCoro::Task<> AppNotificationRepository::sendTo(QString recipientUid, AppNotification notification) const
{
    const QString sender = requireSignedInUser(u"AppNotificationRepository.sendTo", currentUser_);
    const docstore::CollectionReference inbox = inboxOf(recipientUid);
    docstore::Map map = notification.toJson();
    // These three are set after toJson so that they replace whatever the notification carried
    // under the same keys; a caller cannot choose the sender or the creation time.
    map[key("createdAt")] = FieldValue::serverTimestamp();
    map[key("isRead")] = false;
    map[key("senderUid")] = sender;
    if (!notification.id.isEmpty()) {
        checkId(notification.id);
        const docstore::DocumentReference doc = inbox.doc(notification.id);
        co_await doc.set(map);
    } else {
        const docstore::DocumentReference doc = inbox.doc();
        co_await doc.set(map);
    }
}

// Only queues the write: nothing reaches the store until the caller commits the batch. This
// overload is no coroutine, so its exceptions are thrown straight from the call.
void AppNotificationRepository::sendTo(docstore::WriteBatch& batch, QString recipientUid, AppNotification notification) const
{
    const QString sender = requireSignedInUser(u"AppNotificationRepository.sendTo", currentUser_);
    const docstore::CollectionReference inbox = inboxOf(recipientUid);
    docstore::Map map = notification.toJson();
    map[key("createdAt")] = FieldValue::serverTimestamp();
    map[key("isRead")] = false;
    map[key("senderUid")] = sender;
    // Checked before the batch is touched, so an exception here leaves the batch as the caller had
    // it.
    if (!notification.id.isEmpty())
        checkId(notification.id);
    batch.set(notification.id.isEmpty() ? inbox.doc() : inbox.doc(notification.id), std::move(map));
}

// Each recipient gets a document with a new id; notification.id is not used to pick one. A uid
// listed twice gets two notices.
QCoro::Task<> AppNotificationRepository::sendToAll(QStringList recipientUids, AppNotification notification) const
{
    const QString sender = requireSignedInUser(u"AppNotificationRepository.sendToAll", currentUser_);
    // Drops every occurrence of the sender. If nobody else was listed, the method ends without a
    // commit.
    recipientUids.removeAll(sender);
    if (recipientUids.isEmpty())
        co_return;
    docstore::Map map = notification.toJson();
    map[key("createdAt")] = FieldValue::serverTimestamp();
    map[key("senderUid")] = sender;
    // One batch for all recipients, so either all of them get the notice or none does.
    docstore::WriteBatch batch = defaultStore()->batch();
    for (const QString& uid : recipientUids)
        batch.set(inboxOf(uid).doc(), map);
    co_await batch.commit();
}

docstore::ListenerRegistration AppNotificationRepository::streamUnread(
    std::function<void(const std::vector<AppNotification>&)> onList, std::function<void(const QString&)> onError) const
{
    QString uid;
    docstore::Query query;
    // This method returns a registration rather than a task, so a missing sign-in is turned into
    // an onError call here instead of an exception for the caller.
    try {
        uid = requireSignedInUser(u"AppNotificationRepository.streamUnread", currentUser_);
        query = newestFirst(uid).where(key("isRead"), Op::Equal, false);
    } catch (const std::exception& e) {
        if (onError)
            onError(QString::fromUtf8(e.what()));
        return {};
    }
    std::function<void(const docstore::StoreError&)> errors;
    if (onError)
        errors = [onError](const docstore::StoreError& e) { onError(QString::fromUtf8(e.what())); };
    // The set of reported ids sits behind a shared_ptr so that every snapshot of this listener,
    // and any copy of the handler, works on the same one. It lives as long as the handler, so a
    // new stream logs unreadable documents afresh.
    return query.listen(
        [onList = std::move(onList), reported = std::make_shared<QSet<QString>>()](
            const docstore::QuerySnapshot& snapshot) {
            std::vector<AppNotification> unread;
            for (AppNotification& n : fromSnapshot(snapshot, u"AppNotificationRepository.streamUnread", reported.get())) {
                // The query filters on isRead only. An archived or deleted item can be unread
                // again through markUnread, so both flags are checked here.
                if (!n.isArchived && !n.isDeleted)
                    unread.push_back(std::move(n));
            }
            // Called for an empty list too, which is how a screen learns that the last unread item
            // has gone.
            if (onList)
                onList(unread);
        },
        std::move(errors));
}

namespace {

enum class ListKind { all, archived, deleted };

// Deleted takes precedence over archived: an item with both flags is in the deleted list only.
// Each item therefore belongs to exactly one list.
bool belongsTo(ListKind kind, const AppNotification& n)
{
    return kind == ListKind::all ? !n.isDeleted && !n.isArchived
        : kind == ListKind::archived ? n.isArchived && !n.isDeleted
                                     : n.isDeleted;
}

// One read of the newest 200, sorted into the lists here: an item older
// than those is in no list, whichever flags it has, so the three lists
// always split the same 200 between them.
QCoro::Task<std::vector<AppNotification>> listOf(QString uid, ListKind kind, QStringView context)
{
    const docstore::Query query = newestFirst(uid).limit(AppNotificationRepository::kListLimit);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    std::vector<AppNotification> out;
    for (AppNotification& n : AppNotificationRepository::fromSnapshot(snapshot, context)) {
        if (belongsTo(kind, n))
            out.push_back(std::move(n));
    }
    co_return out;
}

} // namespace

// The limit applies before the sorting, so the result may be well short of 200: if 30 of the
// newest 200 are deleted and 50 more are archived, 120 come back.
QCoro::Task<std::vector<AppNotification>> AppNotificationRepository::getAll() const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.getAll", currentUser_);
    co_return co_await listOf(uid, ListKind::all, u"AppNotificationRepository.getAll");
}

QCoro::Task<std::vector<AppNotification>> AppNotificationRepository::getArchived() const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.getArchived", currentUser_);
    co_return co_await listOf(uid, ListKind::archived, u"AppNotificationRepository.getArchived");
}

QCoro::Task<std::vector<AppNotification>> AppNotificationRepository::getDeleted() const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.getDeleted", currentUser_);
    co_return co_await listOf(uid, ListKind::deleted, u"AppNotificationRepository.getDeleted");
}

namespace {

// Uses update, which changes only the given fields and fails for a document that is gone, where a
// set would create a stray one.
QCoro::Task<> updateOwn(QString uid, QString id, docstore::Map fields)
{
    checkId(id);
    const docstore::DocumentReference doc = inboxOf(uid).doc(id);
    co_await doc.update(fields);
}

} // namespace

QCoro::Task<> AppNotificationRepository::markRead(QString id) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.markRead", currentUser_);
    const docstore::Map fields = fieldsOf(key("isRead"), true);
    co_await updateOwn(uid, std::move(id), fields);
}

// Leaves the other flags alone, so an archived or deleted item stays out of the unread stream even
// when marked unread.
QCoro::Task<> AppNotificationRepository::markUnread(QString id) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.markUnread", currentUser_);
    const docstore::Map fields = fieldsOf(key("isRead"), false);
    co_await updateOwn(uid, std::move(id), fields);
}

QCoro::Task<> AppNotificationRepository::markAllRead() const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.markAllRead", currentUser_);
    const docstore::Query query = inboxOf(uid).where(key("isRead"), Op::Equal, false);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    std::vector<docstore::DocumentReference> docs;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        // Archived and deleted items keep their state, so the documents changed are the ones
        // streamUnread would show, along with any that cannot be parsed.
        if (!flagOf(doc, "isArchived") && !flagOf(doc, "isDeleted"))
            docs.push_back(doc.reference());
    }
    if (docs.empty())
        co_return;
    const docstore::Map fields = fieldsOf(key("isRead"), true);
    co_await commitUpdates(docs, fields);
}

// Unlike markAllRead it does not look at the archived and deleted flags; an unread item of the
// type is marked whichever list it is in.
QCoro::Task<> AppNotificationRepository::markReadByType(QString type) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.markReadByType", currentUser_);
    const docstore::Query query
        = inboxOf(uid).where(key("isRead"), Op::Equal, false).where(key("type"), Op::Equal, type);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    if (snapshot.empty())
        co_return;
    const std::vector<docstore::DocumentReference> docs = referencesOf(snapshot);
    const docstore::Map fields = fieldsOf(key("isRead"), true);
    co_await commitUpdates(docs, fields);
}

QCoro::Task<> AppNotificationRepository::archive(QString id) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.archive", currentUser_);
    const docstore::Map fields = archiveFields(FieldValue::serverTimestamp());
    co_await updateOwn(uid, std::move(id), fields);
}

// The item comes back as read, because archiving set isRead and this does not undo it. The old
// archivedAt stays but has no effect: purging selects on isArchived, and archiving again
// overwrites the time.
QCoro::Task<> AppNotificationRepository::unarchive(QString id) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.unarchive", currentUser_);
    const docstore::Map fields = fieldsOf(key("isArchived"), false);
    co_await updateOwn(uid, std::move(id), fields);
}

// Deleted items of the type are archived as well. They stay in the deleted list, but their new
// archivedAt also makes them subject to purgeExpiredArchived.
QCoro::Task<> AppNotificationRepository::archiveByType(QString type) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.archiveByType", currentUser_);
    const docstore::Query query
        = inboxOf(uid).where(key("type"), Op::Equal, type).where(key("isArchived"), Op::Equal, false);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    if (snapshot.empty())
        co_return;
    const std::vector<docstore::DocumentReference> docs = referencesOf(snapshot);
    const docstore::Map fields = archiveFields(FieldValue::serverTimestamp());
    co_await commitUpdates(docs, fields);
}

// Works on the uid it is given and does not ask for a signed-in user itself. Deleted items are
// left out, unlike in archiveByType.
QCoro::Task<> AppNotificationRepository::archiveByTypeAndGroupId(QString userUid, QString type,
                                                                 QString groupId) const
{
    const docstore::Query query = inboxOf(userUid)
                                      .where(key("type"), Op::Equal, type)
                                      .where(key("isArchived"), Op::Equal, false)
                                      .where(key("isDeleted"), Op::Equal, false);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    if (snapshot.empty())
        co_return;
    std::vector<docstore::DocumentReference> docs;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        // Reads groupId inside the nested data map. A notification without one, or with one that
        // is not a string, is passed over, even when `groupId` is empty.
        const docstore::Value group = doc.get("data.groupId");
        if (group.isString() && group.toString() == groupId)
            docs.push_back(doc.reference());
    }
    if (docs.empty())
        co_return;
    const docstore::Map fields = archiveFields(FieldValue::serverTimestamp());
    co_await commitUpdates(docs, fields);
}

// Leaves isArchived as it is, so undelete can return the item to the list it came from.
QCoro::Task<> AppNotificationRepository::softDelete(QString id) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.softDelete", currentUser_);
    const docstore::Map fields = fieldsOf(key("isDeleted"), true, key("isRead"), true, key("deletedAt"),
                                          FieldValue::serverTimestamp());
    co_await updateOwn(uid, std::move(id), fields);
}

// An item archived before it was deleted goes back to the archived list, any other to the main
// one. It stays read, since the earlier isRead is not stored. Clearing deletedAt leaves no old
// deletion time behind.
QCoro::Task<> AppNotificationRepository::undelete(QString id) const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.undelete", currentUser_);
    const docstore::Map fields = fieldsOf(key("isDeleted"), false, key("deletedAt"), nullptr);
    co_await updateOwn(uid, std::move(id), fields);
}

// Goes by archivedAt whether or not the item is also deleted, so an archived item deleted
// yesterday is removed once its archiving is more than seven days old.
QCoro::Task<> AppNotificationRepository::purgeExpiredArchived() const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.purgeExpiredArchived", currentUser_);
    co_await purge(uid, "isArchived", "archivedAt");
}

QCoro::Task<> AppNotificationRepository::purgeExpiredDeleted() const
{
    const QString uid = requireSignedInUser(u"AppNotificationRepository.purgeExpiredDeleted", currentUser_);
    co_await purge(uid, "isDeleted", "deletedAt");
}

} // namespace orvello
