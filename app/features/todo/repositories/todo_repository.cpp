/*
 * Reads, streams, creates, edits, links, orders and deletes to-do lists in the document store, and
 * supplies the membership check, snapshot conversions and batched removal shared with the task
 * operations. Methods that change one existing list follow one path: find the signed-in user,
 * check the id, load the list with requireListMember, then write through that snapshot's
 * reference. The conversions log and drop documents that cannot be read, so one bad record does
 * not empty a screen. Linking, unlinking and group syncs pass the new members through
 * keepingCreator.
 */
#include "app/features/todo/repositories/todo_repository.h"

#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/repositories/todo_paths.h"
#include "app/features/todo/repositories/todo_repository_access.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/household_paths.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/object_storage.h"

#include <QSet>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace orvello {

// ---- Shared with the task operations ----

namespace todo {

docstore::StoreError notAuthorised()
{
    return {QStringLiteral("permission-denied"), QStringLiteral("Not authorised to modify this list")};
}

QStringList storedMembers(const docstore::Map& data) { return fields::stringList(data, "members"); }

// A missing list and a list without `uid` among its members give the same error, so the caller
// cannot tell them apart. The snapshot is handed back so that callers take the reference, and the
// stored members and creator, from the same read that passed the check.
QCoro::Task<docstore::DocumentSnapshot> requireListMember(QString listId, QString uid)
{
    const docstore::DocumentReference doc = list(listId);
    docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists() || !storedMembers(snapshot.data()).contains(uid))
        throw notAuthorised();
    co_return snapshot;
}

namespace {
void skipped(QStringView where, const char* what, const docstore::DocumentSnapshot& doc)
{
    platform::log::logFailure(platform::log::store(), where,
        QStringLiteral("skipped an unreadable %1 at %2").arg(QString::fromLatin1(what), doc.reference().path()));
}
} // namespace

// Keeps the snapshot's order. A list that fromJson refuses is logged and left out, so the result
// can be shorter than the snapshot.
QList<TodoList> listsFrom(const docstore::QuerySnapshot& snapshot, QStringView where)
{
    QList<TodoList> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (std::optional<TodoList> list = TodoList::fromJson(doc.id(), doc.data()))
            out << std::move(*list);
        else
            skipped(where, "list", doc);
    }
    return out;
}

QList<TodoTask> tasksFrom(const docstore::QuerySnapshot& snapshot, QStringView where, const std::optional<QString>& listId)
{
    QList<TodoTask> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (std::optional<TodoTask> task = TodoTask::fromJson(doc.id(), doc.data(), listId))
            out << std::move(*task);
        else
            skipped(where, "task", doc);
    }
    return out;
}

QList<TodoComment> commentsFrom(const docstore::QuerySnapshot& snapshot, QStringView where)
{
    QList<TodoComment> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (std::optional<TodoComment> comment = TodoComment::fromJson(doc.id(), doc.data()))
            out << std::move(*comment);
        else
            skipped(where, "comment", doc);
    }
    return out;
}

std::optional<QString> voiceNoteObject(
    const platform::ObjectStorage& storage, const QString& audioUrl, const QString& listId)
{
    const std::optional<QString> path = storage.pathFromDownloadUrl(audioUrl);
    if (!path)
        return std::nullopt;
    const QStringList parts = path->split(u'/');
    if (parts.size() < 5 || parts[0] != QLatin1String("todo_voice_notes") || parts[2] != listId)
        return std::nullopt;
    return path;
}

namespace {
constexpr int kBatchLimit = docstore::detail::WriteQueue::kMaxWrites;
} // namespace

// Commits in the order given, one batch after another; when a commit throws, earlier batches stay
// removed and later ones are not tried. Callers therefore order the documents so that a partial
// result can be retried. An empty vector commits nothing.
QCoro::Task<> removeAll(std::vector<docstore::DocumentReference> docs)
{
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    for (std::size_t from = 0; from < docs.size(); from += kBatchLimit) {
        docstore::WriteBatch batch = store->batch();
        // Were the limit 3, seven documents would go as 0 to 2, 3 to 5 and 6 alone, with min()
        // ending the last batch at 7.
        const std::size_t to = std::min(docs.size(), from + kBatchLimit);
        for (std::size_t i = from; i < to; ++i)
            batch.remove(docs[i]);
        co_await batch.commit();
    }
}

} // namespace todo

namespace {

// Gives an explicit null, so the key is still written and, in an update, an earlier text is
// overwritten.
docstore::Value orNull(const std::optional<QString>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

// `uid` becomes the creator, the key ownedBy searches by. The creation time is left to the server,
// so a wrong device clock does not affect it.
docstore::Map newListFields(const QString& name, qint64 colorValue, const QStringList& members,
    const std::optional<QString>& linkedGroupId, const TodoListOptions& options, const QString& uid,
    qint64 sortOrder)
{
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), orNull(options.description)},
        {QStringLiteral("createdBy"), uid},
        {QStringLiteral("householdId"), orNull(options.householdId)},
        {QStringLiteral("members"), fields::stringArray(members)},
        {QStringLiteral("colorValue"), colorValue},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("createdAt"), docstore::FieldValue::serverTimestamp()},
        {QStringLiteral("linkedGroupId"), orNull(linkedGroupId)},
        {QStringLiteral("isTemplate"), options.isTemplate},
    };
}

// Leaves out members, creator, group and order, so an edit cannot overwrite them. An absent
// description is written as null and clears the old one.
docstore::Map listEditFields(const QString& name, const std::optional<QString>& description, qint64 colorValue, bool isTemplate)
{
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("colorValue"), colorValue},
        {QStringLiteral("isTemplate"), isTemplate},
    };
}

docstore::Map membersField(const QStringList& members)
{
    return {{QStringLiteral("members"), fields::stringArray(members)}};
}

// A list's creator never loses it to someone else's change of its members:
// `ids` with the stored `createdBy` added when the stored members hold them
// (or, with `always`, whenever the list names a creator).
QStringList keepingCreator(const docstore::Map& stored, QStringList ids, bool always = false)
{
    const QString creator = fields::string(stored, "createdBy");
    // With creator a, stored members [a, b] and ids [b, c], the result is [a, b, c]. With stored
    // [b] the creator had already left, so ids come back as they are unless `always` is set. A
    // list naming no creator adds nobody.
    if (!creator.isEmpty() && !ids.contains(creator) && (always || todo::storedMembers(stored).contains(creator)))
        ids.prepend(creator);
    return ids;
}

docstore::StoreError creatorStays()
{
    return {QStringLiteral("permission-denied"), QStringLiteral("The list's creator cannot be removed")};
}

// Matches on the creator, not on membership: lists that others share with the user come from
// streamSharedLists.
docstore::Query ownedBy(const QString& uid)
{
    return todo::lists().where(QStringLiteral("createdBy"), docstore::Op::Equal, uid);
}

docstore::ListenerRegistration streamLists(
    const docstore::Query& query, const char* where, TodoRepository::ListsHandler onLists, TodoRepository::ErrorHandler onError)
{
    // `where` is captured as a bare pointer and read on each snapshot, after this call has
    // returned, so it must be a string literal or live as long as the listener. The registration
    // goes to the caller.
    return query.listen(
        [where, onLists = std::move(onLists)](const docstore::QuerySnapshot& snapshot) {
            onLists(todo::listsFrom(snapshot, QString::fromLatin1(where)));
        },
        std::move(onError));
}

bool sameMembers(const QStringList& a, const QStringList& b)
{
    // Compares as sets, so order and repeats do not count: [a, b, b] equals [b, a]. Otherwise a
    // mere reordering would cause a write.
    return QSet<QString>(a.begin(), a.end()) == QSet<QString>(b.begin(), b.end());
}

} // namespace

TodoRepository::TodoRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

QCoro::Task<QList<TodoListSummary>> TodoRepository::getLists() const
{
    const QString uid = requireSignedInUser(u"TodoRepository.getLists", currentUserId_);
    const docstore::Query mine = ownedBy(uid);
    const docstore::QuerySnapshot snapshot = co_await mine.get();
    std::vector<std::pair<qint64, TodoListSummary>> ordered;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        TodoListSummary summary;
        summary.id = doc.id();
        summary.name = fields::string(data, "name", QStringLiteral("Untitled"));
        summary.colorValue = fields::optInteger(data, "colorValue").value_or(TodoList::kDefaultColorValue);
        ordered.emplace_back(fields::optInteger(data, "sortOrder").value_or(0), std::move(summary));
    }
    // Stable, because order numbers can repeat; ties stay as the query gave them.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TodoListSummary> out;
    for (auto& entry : ordered)
        out << std::move(entry.second);
    co_return out;
}

QCoro::Task<QList<TodoList>> TodoRepository::getTemplateLists() const
{
    const QString uid = requireSignedInUser(u"TodoRepository.getTemplateLists", currentUserId_);
    const docstore::Query templates = ownedBy(uid).where(QStringLiteral("isTemplate"), docstore::Op::Equal, true);
    const docstore::QuerySnapshot snapshot = co_await templates.get();
    QList<TodoList> out = todo::listsFrom(snapshot, u"TodoRepository.getTemplateLists");
    co_return out;
}

docstore::ListenerRegistration TodoRepository::streamMyLists(ListsHandler onLists, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.streamMyLists", currentUserId_);
    return streamLists(ownedBy(uid), "TodoRepository.streamMyLists", std::move(onLists), std::move(onError));
}

docstore::ListenerRegistration TodoRepository::streamSharedLists(ListsHandler onLists, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.streamSharedLists", currentUserId_);
    const docstore::Query shared = todo::lists().where(QStringLiteral("members"), docstore::Op::ArrayContains, uid);
    return streamLists(shared, "TodoRepository.streamSharedLists", std::move(onLists), std::move(onError));
}

docstore::ListenerRegistration TodoRepository::streamHouseholdLists(
    QString householdId, ListsHandler onLists, ErrorHandler onError) const
{
    const docstore::Query household
        = todo::lists().where(QStringLiteral("householdId"), docstore::Op::Equal, householdId);
    return streamLists(household, "TodoRepository.streamHouseholdLists", std::move(onLists), std::move(onError));
}

QCoro::Task<std::optional<TodoList>> TodoRepository::getList(QString listId) const
{
    checkId(listId);
    const docstore::DocumentReference doc = todo::list(listId);
    // No list and an unreadable one both give nothing, and neither is logged here.
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    std::optional<TodoList> list;
    if (snapshot.exists())
        list = TodoList::fromJson(snapshot.id(), snapshot.data());
    co_return list;
}

QCoro::Task<QString> TodoRepository::createList(QString name, qint64 colorValue, std::optional<QStringList> memberIds,
    std::optional<QString> linkedGroupId, TodoListOptions options) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.createList", currentUserId_);
    const docstore::Query mine = ownedBy(uid);
    // The count places the new list last: with lists at 0, 1 and 2 it gets 3. After a deletion the
    // count may repeat a number in use, which the stable sort in getLists allows for.
    const qint64 owned = co_await mine.count();
    // An empty list would leave the list without anyone allowed to change
    // it, its creator included: it means the creator alone, as no list does.
    const QStringList members = memberIds && !memberIds->isEmpty() ? *memberIds : QStringList{uid};
    const docstore::DocumentReference doc = todo::lists().doc();
    const docstore::Map fields = newListFields(name, colorValue, members, linkedGroupId, options, uid, owned);
    co_await doc.set(fields);
    co_return doc.id();
}

QCoro::Task<> TodoRepository::updateList(
    QString listId, QString name, std::optional<QString> description, qint64 colorValue, bool isTemplate) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.updateList", currentUserId_);
    checkId(listId);
    const docstore::DocumentSnapshot checked = co_await todo::requireListMember(listId, uid);
    const docstore::Map fields = listEditFields(name, description, colorValue, isTemplate);
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> TodoRepository::reorderLists(QStringList listIds) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.reorderLists", currentUserId_);
    // Checks the form of each id before the first read, then membership of each list before the
    // first write, so one bad entry leaves every list as it was.
    for (const QString& id : listIds)
        checkId(id);
    for (const QString& id : listIds) {
        QCoro::Task<docstore::DocumentSnapshot> check = todo::requireListMember(id, uid);
        static_cast<void>(co_await std::move(check));
    }
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    // The position becomes the order: [c, a, b] stores c = 0, a = 1, b = 2. Lists not named keep
    // their old number.
    for (qsizetype i = 0; i < listIds.size(); ++i)
        batch.update(todo::list(listIds[i]), fieldsOf(QStringLiteral("sortOrder"), qint64(i)));
    co_await batch.commit();
}

QCoro::Task<> TodoRepository::deleteList(QString listId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.deleteList", currentUserId_);
    checkId(listId);
    const docstore::DocumentSnapshot checked = co_await todo::requireListMember(listId, uid);
    // Everything is gathered before anything is removed: comments are found through their tasks
    // and recordings through their comments, so neither could be traced once the documents are
    // gone.
    const docstore::CollectionReference tasks = todo::tasks(listId);
    const docstore::QuerySnapshot taskDocs = co_await tasks.get();

    const std::shared_ptr<platform::ObjectStorage> storage
        = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    std::vector<docstore::DocumentReference> doomed;
    QStringList recordings;
    for (const docstore::DocumentSnapshot& task : taskDocs.docs()) {
        const docstore::CollectionReference comments = todo::comments(listId, task.id());
        const docstore::QuerySnapshot commentDocs = co_await comments.get();
        for (const docstore::DocumentSnapshot& comment : commentDocs.docs()) {
            doomed.push_back(comment.reference());
            const std::optional<QString> audio = fields::optString(comment.data(), "audioUrl");
            // Without a storage service no recording is collected, so the loop at the end, which
            // uses `storage` without a test, has nothing to run on.
            if (audio && storage) {
                if (const std::optional<QString> object = todo::voiceNoteObject(*storage, *audio, listId))
                    recordings << *object;
            }
        }
    }
    // Comments before their tasks and tasks before the list: should a batch
    // fail, what is left still hangs together and a retry finishes it.
    for (const docstore::DocumentSnapshot& task : taskDocs.docs())
        doomed.push_back(task.reference());
    // The list goes last because requireListMember needs it: while it stands, a member can call
    // deleteList again.
    doomed.push_back(checked.reference());
    co_await todo::removeAll(std::move(doomed));

    // The documents are gone; a recording that cannot be removed now only
    // takes space, so it is logged rather than failing the deletion.
    recordings.removeDuplicates();
    // Two comments may name the same object; with repeats gone it is removed once. The try sits
    // inside the loop, so one failure does not stop the rest.
    for (const QString& object : std::as_const(recordings)) {
        try {
            co_await storage->remove(object);
        } catch (const std::exception& e) {
            platform::log::logFailure(platform::log::store(), u"TodoRepository.deleteList", e);
        }
    }
}

QCoro::Task<> TodoRepository::linkGroup(QString listId, QString groupId, QStringList memberIds) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.linkGroup", currentUserId_);
    checkId(listId);
    const docstore::DocumentSnapshot checked = co_await todo::requireListMember(listId, uid);
    // The group's members replace the list's own and go out in the same update as the group id, so
    // neither is stored without the other.
    docstore::Map fields = membersField(keepingCreator(checked.data(), memberIds));
    fields[QStringLiteral("linkedGroupId")] = groupId;
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> TodoRepository::unlinkGroup(QString listId, QString userId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.unlinkGroup", currentUserId_);
    checkId(listId);
    const docstore::DocumentSnapshot checked = co_await todo::requireListMember(listId, uid);
    // Members shrink to `userId`, plus the creator if still a member: creator a, members [a, b, c]
    // and userId b leave [a, b].
    docstore::Map fields = membersField(keepingCreator(checked.data(), QStringList{userId}));
    fields[QStringLiteral("linkedGroupId")] = docstore::FieldValue::deleteField();
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> TodoRepository::addMember(QString listId, QString userId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.addMember", currentUserId_);
    checkId(listId);
    const docstore::DocumentSnapshot checked = co_await todo::requireListMember(listId, uid);
    // Array(1, value) is the count form, one element holding the user id. The union adds to what
    // is stored when the write lands, so an id already there is not repeated and someone else's
    // addition since the check is kept.
    const docstore::Map fields = fieldsOf(
        QStringLiteral("members"), docstore::FieldValue::arrayUnion(docstore::Array(1, docstore::Value(userId))));
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> TodoRepository::removeMember(QString listId, QString userId) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.removeMember", currentUserId_);
    checkId(listId);
    const docstore::DocumentSnapshot checked = co_await todo::requireListMember(listId, uid);
    // A list without a stored creator reads as an empty text here, and the isEmpty test keeps an
    // empty `userId` from matching it.
    if (!userId.isEmpty() && userId == fields::string(checked.data(), "createdBy"))
        throw creatorStays();
    const docstore::Map fields = fieldsOf(
        QStringLiteral("members"), docstore::FieldValue::arrayRemove(docstore::Array(1, docstore::Value(userId))));
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> TodoRepository::syncMembersFromGroup(QString listId, QStringList memberIds) const
{
    const QString uid = requireSignedInUser(u"TodoRepository.syncMembersFromGroup", currentUserId_);
    checkId(listId);
    const docstore::DocumentSnapshot checked = co_await todo::requireListMember(listId, uid);
    // `always` is set here, so a creator missing from the stored members comes back: creator a,
    // stored [b] and group [b, c] give [a, b, c].
    const docstore::Map fields = membersField(keepingCreator(checked.data(), memberIds, true));
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> TodoRepository::syncHouseholdListMembers(QString householdId, QStringList memberIds) const
{
    // An empty list means nothing to do, before the user is even looked up; writing it would leave
    // the lists without members.
    if (memberIds.isEmpty())
        co_return;
    const QString uid = requireSignedInUser(u"TodoRepository.syncHouseholdListMembers", currentUserId_);
    checkId(householdId);
    // Only someone in the household may say who its members are: a former
    // member still listed on its lists could otherwise hand them to anyone.
    const std::shared_ptr<docstore::DocumentStore> householdStore = defaultStore();
    const docstore::DocumentReference householdDoc
        = households::doc(householdId, householdStore);
    const docstore::DocumentSnapshot householdSnapshot = co_await householdDoc.get();
    if (!householdSnapshot.exists() || !fields::stringList(householdSnapshot.data(), "members").contains(uid))
        throw docstore::StoreError(
            QStringLiteral("permission-denied"), QStringLiteral("Not authorised to change this household's lists"));
    const docstore::Query household
        = todo::lists().where(QStringLiteral("householdId"), docstore::Op::Equal, householdId);
    const docstore::QuerySnapshot snapshot = co_await household.get();
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        if (fields::optString(data, "linkedGroupId"))
            continue; // follows its group instead
        // With user a and new members [a, c], a list holding [c, a] is left alone, [a, b] is
        // rewritten, and [b] is skipped because a is not on it.
        const QStringList stored = todo::storedMembers(data);
        // Only a member may change a list; another member's sync fixes it.
        if (!stored.contains(uid) || sameMembers(stored, memberIds))
            continue;
        batch.update(doc.reference(), membersField(memberIds));
    }
    // The changes go out together in one commit; with no list to change, nothing is sent.
    if (batch.size() > 0)
        co_await batch.commit();
}

} // namespace orvello
