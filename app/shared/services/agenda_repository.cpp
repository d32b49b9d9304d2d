/*
 * Stores a group's agenda: its items, their comments, votes and attachments, and a location for
 * each day. The methods that change something share one course: ids are checked while the document
 * reference is built, the group document is read to settle what the signed-in user may do, and
 * only then is the change written. Where a plain member has limited rights, the stored item or
 * comment is read as well and compared with the request. Live streams rebuild their full result on
 * every snapshot and pass it to the caller's handler.
 */
#include "app/shared/services/agenda_repository.h"

#include "app/shared/services/group_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/models/document_fields.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/object_storage.h"

#include <algorithm>
#include <utility>

namespace orvello {

namespace {

using docstore::FieldValue;

// Looked up on each use and throws when no storage is registered. The deleting methods call it
// inside their try blocks, so missing storage does not stop them, while uploads and download
// addresses fail with this error.
std::shared_ptr<platform::ObjectStorage> agendaFiles()
{
    auto s = PlatformServices::get<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage));
    if (!s)
        throw docstore::StoreError::unavailable(QStringLiteral("object storage is not available"));
    return s;
}

docstore::StoreError agendaRefusal(const QString& message) { return {QStringLiteral("permission-denied"), message}; }

// What the signed-in user is in the group: nothing, a member or an
// administrator.
struct AgendaStanding {
    QString uid;
    bool member = false;
    bool admin = false;
};

// Settles the rights of the signed-in user from the group as it is stored now, and throws for a
// missing group or an outsider. A caller that gets a result therefore knows the user is at least a
// member; any stricter rule is the caller's to apply.
QCoro::Task<AgendaStanding> agendaStandingIn(QString groupId, QStringView where)
{
    AgendaStanding s;
    s.uid = requireSignedInUser(where);
    const docstore::DocumentReference group = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await group.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(QStringLiteral("This group no longer exists."));
    const docstore::Map data = snapshot.data();
    s.admin = GroupRepository::adminsFromData(data).contains(s.uid);
    // An administrator counts as a member even when the members list does not name them, so the
    // refusal below cannot hit one.
    s.member = s.admin || fields::stringList(data, "members").contains(s.uid);
    if (!s.member)
        throw agendaRefusal(QStringLiteral("Only the group's members can change its agenda."));
    co_return s;
}

// The action must be a phrase that completes the sentence: "delete an item" gives "Only the
// group's administrators can delete an item."
void requireAgendaAdmin(const AgendaStanding& s, const char* action)
{
    if (!s.admin)
        throw agendaRefusal(QStringLiteral("Only the group's administrators can %1.").arg(QLatin1String(action)));
}

// The editable fields an update would change on the stored item, by name.
QStringList agendaEditsOf(const AgendaItem& stored, const AgendaItem& edited)
{
    // updateItem rests its member check on this list, so a field it writes must be compared here
    // too; otherwise a member could change that field without it counting as an edit.
    QStringList out;
    auto differs = [&out](bool changed, const char* name) {
        if (changed)
            out << QLatin1String(name);
    };
    differs(stored.title != edited.title, "title");
    differs(stored.category != edited.category, "category");
    differs(stored.description != edited.description, "description");
    differs(stored.scheduledDate != edited.scheduledDate, "scheduledDate");
    // A missing start or end time in the edited item does not count as a change, unlike a missing
    // description or date. Stored 09:00 against none gives no entry, and against 10:00 gives
    // "startTime".
    differs(edited.startTime && stored.startTime != edited.startTime, "startTime");
    differs(edited.endTime && stored.endTime != edited.endTime, "endTime");
    differs(stored.locationName != edited.locationName, "locationName");
    differs(stored.estimatedCost != edited.estimatedCost, "estimatedCost");
    differs(stored.costCurrency != edited.costCurrency, "costCurrency");
    differs(stored.splitAmongUids != edited.splitAmongUids, "splitAmongUids");
    return out;
}

// An update leaves alone the fields it does not name, so clearing a text needs an explicit delete
// marker; merely omitting the key would keep the old text.
void putOrRemoveText(docstore::Map& m, const char* key, const std::optional<QString>& value)
{
    m[QString::fromLatin1(key)] = value ? docstore::Value(*value) : FieldValue::deleteField();
}

} // namespace

AgendaRepository::AgendaRepository(QString groupId)
    : groupId_(std::move(groupId))
{
}

// The group id is checked before it becomes part of a document path. Since item() builds on this
// method, the item methods get the same check before their first read.
docstore::CollectionReference AgendaRepository::items() const
{
    checkId(groupId_);
    return ledger::group(groupId_).collection(QStringLiteral("agenda"));
}

docstore::DocumentReference AgendaRepository::item(const QString& itemId) const
{
    checkId(itemId);
    return items().doc(itemId);
}

QString AgendaRepository::safeFileName(const QString& fileName)
{
    // Works in place, one UTF-16 unit at a time, so the length is kept: "my plan.pdf" becomes
    // "my_plan.pdf" and "a/b" becomes "a_b". Replacing the slash keeps the name a single path
    // segment, which deleteAttachment counts on.
    QString out = fileName;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '.' || u == '-';
        if (!kept)
            c = u'_';
    }
    // "." and ".." would name a folder, not a file in the item's.
    if (out.isEmpty() || out == u"." || out == u"..")
        out = QStringLiteral("file");
    return out;
}

docstore::ListenerRegistration AgendaRepository::streamItems(ItemsHandler onItems, ErrorHandler onError) const
{
    // The callback holds only the moved handler and nothing of this object, so it does not depend
    // on the repository living as long as the listener.
    return items().listen(
        [onItems = std::move(onItems)](const docstore::QuerySnapshot& snapshot) {
            std::vector<AgendaItem> out;
            out.reserve(snapshot.docs().size());
            for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                out.push_back(AgendaItem::fromFirestore(doc.id(), doc.data()));
            // A stable sort leaves items that agendaItemBefore ranks as equal in the order the
            // snapshot gave them, so they do not swap places from one update to the next.
            std::stable_sort(out.begin(), out.end(), agendaItemBefore);
            if (onItems)
                onItems(std::move(out));
        },
        std::move(onError));
}

QCoro::Task<std::optional<AgendaItem>> AgendaRepository::getItem(QString itemId) const
{
    const docstore::DocumentReference doc = item(itemId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    // A missing item is an ordinary answer here, not an error as it is in the editing methods.
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return AgendaItem::fromFirestore(snapshot.id(), snapshot.data());
}

QCoro::Task<QString> AgendaRepository::addItem(AgendaItem added) const
{
    const QString groupId = groupId_;
    const AgendaStanding s = co_await agendaStandingIn(groupId, u"AgendaRepository.addItem");
    // Whatever proposer the caller filled in is replaced by the signed-in user, because updateItem
    // later grants the proposer editing rights on the strength of this field.
    added.proposedBy = s.uid;
    docstore::Map data = added.toFirestore();
    // Set after the conversion so that it overrides any creation time the item carried; the time
    // is the server's and not that of the device.
    data[QStringLiteral("createdAt")] = FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = items().doc();
    co_await doc.set(std::move(data));
    co_return doc.id();
}

QCoro::Task<> AgendaRepository::updateItem(AgendaItem edited) const
{
    const docstore::DocumentReference doc = item(edited.id);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.updateItem");
    // Administrators skip this block and its extra read. For others the edit is compared with the
    // item as stored now, not with what the caller last saw.
    if (!s.admin) {
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            throw docstore::StoreError::notFound(QStringLiteral("This item no longer exists."));
        const AgendaItem stored = AgendaItem::fromFirestore(snapshot.id(), snapshot.data());
        // Both halves are needed: once the item has left the proposed state, its proposer is held
        // to the same rule as any other member.
        const bool ownProposal = stored.proposedBy == s.uid && stored.status == AgendaStatus::proposed;
        // Any member reschedules: moving a batch of items is everyone's.
        const QStringList edits = agendaEditsOf(stored, edited);
        // Edits of [] or ["scheduledDate"] pass for every member, while ["title", "scheduledDate"]
        // is refused as a whole; no part of a mixed edit is saved.
        if (!ownProposal && !(edits.isEmpty() || edits == QStringList {QStringLiteral("scheduledDate")}))
            throw agendaRefusal(QStringLiteral(
                "Only the group's administrators, or whoever proposed it while it is still proposed, can edit this item."));
    }
    // Only the editable fields go into the update. Status, votes, comment count and attachments
    // are left out on purpose of the partial write, so an outdated copy in the caller's hands
    // cannot undo changes made to them meanwhile.
    docstore::Map m;
    m[QStringLiteral("title")] = edited.title;
    m[QStringLiteral("category")] = agendaCategoryName(edited.category);
    m[QStringLiteral("splitAmongUids")] = fields::stringArray(edited.splitAmongUids);
    putOrRemoveText(m, "description", edited.description);
    m[QStringLiteral("scheduledDate")]
        = edited.scheduledDate ? fields::timestamp(*edited.scheduledDate) : FieldValue::deleteField();
    putOrRemoveText(m, "locationName", edited.locationName);
    m[QStringLiteral("estimatedCost")]
        = edited.estimatedCost ? docstore::Value(*edited.estimatedCost) : FieldValue::deleteField();
    putOrRemoveText(m, "costCurrency", edited.costCurrency);
    fields::put(m, "startTime", edited.startTime);
    fields::put(m, "endTime", edited.endTime);
    m[QStringLiteral("updatedAt")] = FieldValue::serverTimestamp();
    co_await doc.update(std::move(m));
}

// Clears what hangs on the item before the item itself: files, then comments, then the document.
// If a step fails on the way, the item is still there and the deletion can be started again.
QCoro::Task<> AgendaRepository::deleteItem(QString itemId) const
{
    const docstore::DocumentReference doc = item(itemId);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.deleteItem");
    requireAgendaAdmin(s, "delete an item");
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (snapshot.exists()) {
        const QStringList paths = fields::stringList(snapshot.data(), "attachmentPaths");
        for (const QString& path : paths) {
            // A file already gone, or one that cannot be removed now, does
            // not keep the item.
            try {
                // The storage lookup sits inside the try as well, so its failure is passed over
                // like that of a removal, and the loop goes on to the next path.
                const std::shared_ptr<platform::ObjectStorage> files = agendaFiles();
                co_await files->remove(path);
            } catch (...) {
            }
        }
    }
    const docstore::CollectionReference comments = doc.collection(QStringLiteral("comments"));
    const docstore::QuerySnapshot all = co_await comments.get();
    // A batch holds at most this many writes.
    constexpr std::size_t kBatch = 400;
    // With 900 comments the batches cover 0 to 399, 400 to 799 and 800 to 899. The comments are a
    // collection of their own, so they need removing one by one; with none, the loop does not run.
    for (std::size_t from = 0; from < all.docs().size(); from += kBatch) {
        docstore::WriteBatch batch = defaultStore()->batch();
        for (std::size_t i = from; i < std::min(all.docs().size(), from + kBatch); ++i)
            batch.remove(all.docs()[i].reference());
        co_await batch.commit();
    }
    // Must come last, because the attachment paths are known only from this document.
    co_await doc.remove();
}

QCoro::Task<> AgendaRepository::updateVote(QString itemId, std::optional<AgendaVoteValue> vote) const
{
    const docstore::DocumentReference doc = item(itemId);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.updateVote");
    checkId(s.uid);
    docstore::Map m;
    // The dotted name addresses one entry inside the votes map, so the votes of others stay as
    // they are even when several people vote at once. No vote deletes the user's own entry.
    m[QStringLiteral("votes.") + s.uid] = vote ? docstore::Value(agendaVoteName(*vote)) : FieldValue::deleteField();
    co_await doc.update(std::move(m));
}

QCoro::Task<> AgendaRepository::updateStatus(QString itemId, AgendaStatus status) const
{
    const docstore::DocumentReference doc = item(itemId);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.updateStatus");
    // For a member both ends of the change must match: from agreedPendingBooking to confirmed.
    // Setting confirmed on an item that is still proposed is refused, and so is moving a confirmed
    // one back.
    if (!s.admin) {
        // A member's one status change: confirming an agreed item once its
        // booking task is done, from the to-do list.
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            throw docstore::StoreError::notFound(QStringLiteral("This item no longer exists."));
        const AgendaItem stored = AgendaItem::fromFirestore(snapshot.id(), snapshot.data());
        if (!(status == AgendaStatus::confirmed && stored.status == AgendaStatus::agreedPendingBooking))
            throw agendaRefusal(QStringLiteral("Only the group's administrators can change an item's status."));
    }
    docstore::Map fields = fieldsOf(QStringLiteral("status"), agendaStatusName(status));
    co_await doc.update(std::move(fields));
}

QCoro::Task<> AgendaRepository::setAgreedWithTask(QString itemId, QString taskListId, QString taskId) const
{
    const docstore::DocumentReference doc = item(itemId);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.setAgreedWithTask");
    requireAgendaAdmin(s, "agree to an item");
    // The status and both task ids go in one update, so the item does not show as agreed without
    // the link to its booking task.
    docstore::Map m;
    m[QStringLiteral("status")] = agendaStatusName(AgendaStatus::agreedPendingBooking);
    m[QStringLiteral("linkedTaskListId")] = taskListId;
    m[QStringLiteral("linkedTaskId")] = taskId;
    m[QStringLiteral("updatedAt")] = FieldValue::serverTimestamp();
    co_await doc.update(std::move(m));
}

QCoro::Task<> AgendaRepository::updateLinkedBooking(
    QString itemId, QString userId, std::optional<QString> bookingId) const
{
    const docstore::DocumentReference doc = item(itemId);
    checkId(userId);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.updateLinkedBooking");
    // Everyone may set or remove the entry under their own id; an entry under another member's id
    // takes an administrator.
    if (!s.admin && userId != s.uid)
        throw agendaRefusal(QStringLiteral("Only the group's administrators can link another member's booking."));
    docstore::Map m;
    // Each member has a separate entry under linkedBookings, reached by a dotted name as with
    // votes, so linking one booking leaves the others in place. An absent bookingId removes the
    // entry.
    m[QStringLiteral("linkedBookings.") + userId] = bookingId ? docstore::Value(*bookingId) : FieldValue::deleteField();
    co_await doc.update(std::move(m));
}

docstore::ListenerRegistration AgendaRepository::streamComments(
    QString itemId, CommentsHandler onComments, ErrorHandler onError) const
{
    // The store does the ordering here, by creation time, so the handler gets the comments in
    // snapshot order without a sort as in streamItems.
    return item(itemId)
        .collection(QStringLiteral("comments"))
        .orderBy(docstore::FieldPath(QStringLiteral("createdAt")))
        .listen(
            [onComments = std::move(onComments)](const docstore::QuerySnapshot& snapshot) {
                std::vector<AgendaComment> out;
                out.reserve(snapshot.docs().size());
                for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                    out.push_back(AgendaComment::fromFirestore(doc.id(), doc.data()));
                if (onComments)
                    onComments(std::move(out));
            },
            std::move(onError));
}

QCoro::Task<> AgendaRepository::addComment(QString itemId, QString text) const
{
    const docstore::DocumentReference doc = item(itemId);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.addComment");
    docstore::Map comment;
    comment[QStringLiteral("text")] = text;
    comment[QStringLiteral("createdBy")] = s.uid;
    comment[QStringLiteral("createdAt")] = FieldValue::serverTimestamp();
    // The comment and the counter share a batch so that they succeed or fail together; written
    // apart, a failure between them would leave commentCount wrong.
    docstore::WriteBatch batch = defaultStore()->batch();
    // The comment first: the counter's change is judged beside it.
    batch.set(doc.collection(QStringLiteral("comments")).doc(), std::move(comment));
    // An increment is worked out by the store, not from a count read here: two comments added at
    // once to a count of 4 give 6, where two written totals could both say 5.
    batch.update(doc, fieldsOf(QStringLiteral("commentCount"), FieldValue::increment(1)));
    co_await batch.commit();
}

QCoro::Task<> AgendaRepository::deleteComment(QString itemId, QString commentId) const
{
    const docstore::DocumentReference doc = item(itemId);
    checkId(commentId);
    const docstore::DocumentReference comment = doc.collection(QStringLiteral("comments")).doc(commentId);
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.deleteComment");
    // The author is known only from the stored comment, so a member's request needs this read
    // first; an administrator's does not.
    if (!s.admin) {
        const docstore::DocumentSnapshot snapshot = co_await comment.get();
        if (snapshot.exists() && fields::string(snapshot.data(), "createdBy") != s.uid)
            throw agendaRefusal(QStringLiteral("Only its author or the group's administrators can delete a comment."));
    }
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.remove(comment);
    batch.update(doc, fieldsOf(QStringLiteral("commentCount"), FieldValue::increment(-1)));
    co_await batch.commit();
}

// Stores the file first and records its path second, so a failed upload leaves no entry pointing
// at nothing. The returned path is the recorded one, which deleteAttachment needs to find the
// entry again.
QCoro::Task<QString> AgendaRepository::uploadAttachment(
    QString itemId, QByteArray bytes, QString fileName, QString contentType) const
{
    const docstore::DocumentReference doc = item(itemId);
    static_cast<void>(co_await agendaStandingIn(groupId_, u"AgendaRepository.uploadAttachment"));
    // For group g1, item i7 and "my plan.pdf" this gives "agenda/g1/i7/my_plan.pdf".
    // deleteAttachment builds the same folder prefix, so the two layouts must change together.
    const QString path = QStringLiteral("agenda/%1/%2/%3").arg(groupId_, itemId, safeFileName(fileName));
    const std::shared_ptr<platform::ObjectStorage> files = agendaFiles();
    const platform::ObjectMetadata stored = co_await files->putData(path, bytes, contentType);
    // The storage's own path is preferred when it reports one. Leading slashes are dropped because
    // "/agenda/g1/i7/a.pdf" would fail the folder test in deleteAttachment.
    QString full = stored.fullPath.isEmpty() ? path : stored.fullPath;
    while (full.startsWith(u'/'))
        full.remove(0, 1);
    docstore::Map m;
    m[QStringLiteral("attachmentPaths")] = FieldValue::arrayUnion(docstore::Array {docstore::Value(full)});
    co_await doc.update(std::move(m));
    co_return full;
}

QCoro::Task<QString> AgendaRepository::getAttachmentDownloadUrl(QString path) const
{
    const std::shared_ptr<platform::ObjectStorage> files = agendaFiles();
    const QString url = co_await files->downloadUrl(path);
    co_return url;
}

QCoro::Task<> AgendaRepository::deleteAttachment(QString itemId, QString path) const
{
    const docstore::DocumentReference doc = item(itemId);
    static_cast<void>(co_await agendaStandingIn(groupId_, u"AgendaRepository.deleteAttachment"));
    // Only this item's own files: a path from the document names nothing
    // outside its folder.
    const QString folder = QStringLiteral("agenda/%1/%2/").arg(groupId_, itemId);
    // For item i7 of group g1, "agenda/g1/i7/a.pdf" is removed, while "agenda/g1/i8/a.pdf" and
    // "agenda/g1/i7/x/a.pdf" are left in storage. The entry in the item's list goes in each case.
    if (path.startsWith(folder) && !path.mid(folder.size()).contains(u'/')) {
        // A failed removal is passed over so that the entry below can still be dropped from the
        // item.
        try {
            const std::shared_ptr<platform::ObjectStorage> files = agendaFiles();
            co_await files->remove(path);
        } catch (...) {
        }
    }
    docstore::Map m;
    m[QStringLiteral("attachmentPaths")] = FieldValue::arrayRemove(docstore::Array {docstore::Value(path)});
    co_await doc.update(std::move(m));
}

QCoro::Task<> AgendaRepository::addAttachmentUrl(QString itemId, QString url) const
{
    const docstore::DocumentReference doc = item(itemId);
    static_cast<void>(co_await agendaStandingIn(groupId_, u"AgendaRepository.addAttachmentUrl"));
    docstore::Map m;
    // Links live in their own list, apart from attachmentPaths, so deleting the item does not try
    // to remove them from storage.
    m[QStringLiteral("attachmentUrls")] = FieldValue::arrayUnion(docstore::Array {docstore::Value(url)});
    co_await doc.update(std::move(m));
}

QCoro::Task<> AgendaRepository::removeAttachmentUrl(QString itemId, QString url) const
{
    const docstore::DocumentReference doc = item(itemId);
    static_cast<void>(co_await agendaStandingIn(groupId_, u"AgendaRepository.removeAttachmentUrl"));
    docstore::Map m;
    // The entry is found by its value, so the url must be given exactly as it was added. No file
    // is touched.
    m[QStringLiteral("attachmentUrls")] = FieldValue::arrayRemove(docstore::Array {docstore::Value(url)});
    co_await doc.update(std::move(m));
}

QCoro::Task<> AgendaRepository::setDayLocation(QDate day, QString location) const
{
    checkId(groupId_);
    // An invalid date has no usable day key, so it is refused before any read.
    if (!day.isValid())
        throw docstore::StoreError::invalidArgument(QStringLiteral("A day location needs a valid date."));
    const AgendaStanding s = co_await agendaStandingIn(groupId_, u"AgendaRepository.setDayLocation");
    requireAgendaAdmin(s, "set a day's location");
    // The day key serves as the document id, so a day has one location and setting it again
    // replaces the earlier one.
    const docstore::DocumentReference doc
        = ledger::group(groupId_).collection(QStringLiteral("agenda_day_info")).doc(agendaDayKey(day));
    const QString trimmed = location.trimmed();
    // Blank text means no location: "  " removes the day's document, while " Rome " is stored as
    // "Rome".
    if (trimmed.isEmpty()) {
        co_await doc.remove();
        co_return;
    }
    co_await doc.set(fieldsOf(QStringLiteral("location"), trimmed));
}

docstore::ListenerRegistration AgendaRepository::streamDayLocations(
    DayLocationsHandler onLocations, ErrorHandler onError) const
{
    checkId(groupId_);
    return ledger::group(groupId_)
        .collection(QStringLiteral("agenda_day_info"))
        .listen(
            [onLocations = std::move(onLocations)](const docstore::QuerySnapshot& snapshot) {
                // Built anew from each snapshot, so a day whose location was removed drops out.
                // The keys are the day keys that setDayLocation used as document ids.
                std::map<QString, QString> out;
                for (const docstore::DocumentSnapshot& doc : snapshot.docs())
                    out[doc.id()] = fields::string(doc.data(), "location");
                if (onLocations)
                    onLocations(std::move(out));
            },
            std::move(onError));
}

} // namespace orvello
