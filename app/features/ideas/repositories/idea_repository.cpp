/*
 * Reads and writes idea lists and their ideas in the document store on behalf of the signed-in
 * user. Changes to an existing list or its ideas go through requireListMember first and write only
 * once it has returned; createList has no list to check and needs just a signed-in user. Streams
 * hand raw snapshots to the caller's handler, which can turn them into sorted models with
 * listsFromSnapshot and ideasFromSnapshot. Deleting an idea only flags it, and liveIdeas filters
 * on that flag. The object holds nothing but the source of the user id, so calls share no state
 * except the store.
 */
#include "app/features/ideas/repositories/idea_repository.h"

#include "app/features/ideas/repositories/idea_paths.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

using docstore::FieldValue;

// Taken from the write queue's own limit so that the batches cut in deleteList cannot outgrow what
// it accepts.
constexpr int kBatchLimit = docstore::detail::WriteQueue::kMaxWrites;

QString key(const char* name) { return QString::fromLatin1(name); }

// Tests presence only: an empty string is stored as an empty string, unlike in textOrNull.
docstore::Value orNull(const std::optional<QString>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

// An idea's optional texts: nothing worth keeping is kept as null, so that
// "no context" has one form in the store.
docstore::Value textOrNull(const std::optional<QString>& value)
{
    // Trimming serves the test alone; a text with content is stored with its spaces.
    if (!value || value->trimmed().isEmpty())
        return docstore::Value(nullptr);
    return docstore::Value(*value);
}

// arrayUnion and arrayRemove take an array of elements, so a single id has to be wrapped.
docstore::Array one(const QString& id) { return docstore::Array{docstore::Value(id)}; }

docstore::StoreError notAuthorised()
{
    return {QStringLiteral("permission-denied"), QStringLiteral("Not authorised to modify this list")};
}

// The member check every change runs before it writes. The server hides a
// list from those it does not share it with, and a missing one from
// everybody, so its refusal to read means the same as not being listed.
QCoro::Task<docstore::DocumentSnapshot> requireListMember(QString listId, QString uid)
{
    // Callers pass an empty uid when nobody is signed in. Refusing it here saves them a test of
    // their own and costs no read.
    if (uid.isEmpty())
        throw notAuthorised();
    checkId(listId);
    const docstore::DocumentReference doc = ideas::list(listId);
    // Stays empty when the read is refused, which sends that case into the same test as a missing
    // list.
    std::optional<docstore::DocumentSnapshot> snapshot;
    try {
        snapshot = co_await doc.get();
    } catch (const docstore::StoreError& e) {
        // Other failures, such as a lost connection, go on to the caller unchanged instead of
        // being reported as a lack of rights.
        if (e.code() != QLatin1String("permission-denied"))
            throw;
    }
    // The order matters: data is looked at only after the snapshot is known to be there and to
    // exist.
    if (!snapshot || !snapshot->exists() || !fields::stringList(snapshot->data(), "members").contains(uid))
        throw notAuthorised();
    co_return *snapshot;
}

// Replaces the stored member array as a whole, so whoever is not in `members` loses the list.
// addMember and removeMember change single entries instead.
docstore::Map membersField(const QStringList& members)
{
    return fieldsOf(key("members"), fields::stringArray(members), key("updatedAt"), FieldValue::serverTimestamp());
}

// Shared by new and edited ideas. The three keys are always written, so leaving out the context or
// tag in an edit clears the stored one.
docstore::Map ideaEditFields(
    const QString& idea, const std::optional<QString>& context, const std::optional<QString>& tag)
{
    return {{key("idea"), idea}, {key("context"), textOrNull(context)}, {key("tag"), textOrNull(tag)}};
}

docstore::Map newIdeaFields(const QString& idea, const std::optional<QString>& context,
    const std::optional<QString>& tag, const QString& uid, const QString& addedByName)
{
    docstore::Map m = ideaEditFields(idea, context, tag);
    m[key("addedBy")] = uid;
    m[key("addedByName")] = addedByName;
    m[key("createdAt")] = FieldValue::serverTimestamp();
    // Both reaction arrays start empty, so a new idea has the same shape as one whose reactions
    // were all withdrawn.
    m[key("thumbsUp")] = docstore::Array{};
    m[key("thumbsDown")] = docstore::Array{};
    m[key("convertedToTaskListId")] = nullptr;
    m[key("convertedToTaskId")] = nullptr;
    // Has to be written as false and not left out: liveIdeas asks for equality with false, and an
    // idea without the field would not match.
    m[key("deleted")] = false;
    m[key("deletedAt")] = nullptr;
    return m;
}

// The one definition of an idea that still counts, used by both streamIdeas and getTagsForList so
// that the tags offered match the ideas shown.
docstore::Query liveIdeas(const QString& listId)
{
    return ideas::ideas(listId).where(key("deleted"), docstore::Op::Equal, false);
}

docstore::Map newListFields(const QString& name, qint64 colorValue, const QStringList& members,
    const std::optional<QString>& linkedGroupId, const std::optional<QString>& description,
    const std::optional<QString>& householdId, const QString& uid, qint64 sortOrder)
{
    // Absent optionals are written as null rather than omitted, so a new list document has all its
    // keys. The two times are filled in by the server, not from this device's clock.
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("createdBy"), uid},
        {QStringLiteral("members"), fields::stringArray(members)},
        {QStringLiteral("colorValue"), colorValue},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("createdAt"), docstore::FieldValue::serverTimestamp()},
        {QStringLiteral("updatedAt"), docstore::FieldValue::serverTimestamp()},
        {QStringLiteral("linkedGroupId"), orNull(linkedGroupId)},
        {QStringLiteral("householdId"), orNull(householdId)},
    };
}

} // namespace

IdeaRepository::IdeaRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

QCoro::Task<QString> IdeaRepository::createList(QString name, qint64 colorValue, std::optional<QStringList> members,
    std::optional<QString> linkedGroupId, std::optional<QString> description, std::optional<QString> householdId) const
{
    // Throws when signed out. The other list changes use signedInUserId and leave the refusal to
    // requireListMember, which has nothing to check here.
    const QString uid = requireSignedInUser(u"IdeaRepository.createList", currentUserId_);
    // The new list goes after every list the user sees, shared ones
    // included, since that is the order the ideas home shows.
    const docstore::Query seen = ideas::lists().where(QStringLiteral("members"), docstore::Op::ArrayContains, uid);
    // Positions start at 0, so the count is the next one: with lists at 0, 1 and 2 the new list
    // gets 3.
    const qint64 count = co_await seen.count();
    // The creator stands in only when no members are given. A given list is taken as it is, and
    // the creator is not added to it.
    const QStringList memberIds = members ? *members : QStringList{uid};
    // The reference has its id before anything is written, so the id can be returned without
    // reading the document back.
    const docstore::DocumentReference doc = ideas::lists().doc();
    const docstore::Map fields
        = newListFields(name, colorValue, memberIds, linkedGroupId, description, householdId, uid, count);
    co_await doc.set(fields);
    co_return doc.id();
}

QCoro::Task<std::optional<IdeaList>> IdeaRepository::getList(QString listId) const
{
    // The path is built inside the try as well, because a malformed id throws there and has to end
    // as an empty result too.
    try {
        const docstore::DocumentReference doc = ideas::list(listId);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (!snapshot.exists())
            co_return std::nullopt;
        co_return IdeaList::fromJson(snapshot.id(), snapshot.data());
    } catch (const std::exception& e) {
        log::logFailure(platform::log::store(), u"IdeaRepository.getList", e);
    }
    co_return std::nullopt;
}

docstore::ListenerRegistration IdeaRepository::streamHouseholdLists(
    QString householdId, SnapshotHandler onSnapshot, ErrorHandler onError) const
{
    // signedInUserId gives an empty id when nobody is signed in; without the early return the
    // query would look for a member with an empty id.
    const QString uid = signedInUserId(currentUserId_);
    if (uid.isEmpty())
        return {};
    // Both conditions must hold: a list of the household that does not name the user is not
    // delivered.
    const docstore::Query household = ideas::lists()
                                          .where(QStringLiteral("householdId"), docstore::Op::Equal, householdId)
                                          .where(QStringLiteral("members"), docstore::Op::ArrayContains, uid);
    return household.listen(std::move(onSnapshot), std::move(onError));
}

// Like streamHouseholdLists but across households, so lists without a household or shared from
// elsewhere arrive too.
docstore::ListenerRegistration IdeaRepository::streamMyLists(SnapshotHandler onSnapshot, ErrorHandler onError) const
{
    const QString uid = signedInUserId(currentUserId_);
    if (uid.isEmpty())
        return {};
    const docstore::Query mine = ideas::lists().where(key("members"), docstore::Op::ArrayContains, uid);
    return mine.listen(std::move(onSnapshot), std::move(onError));
}

std::vector<IdeaList> IdeaRepository::listsFromSnapshot(const docstore::QuerySnapshot& snapshot)
{
    std::vector<IdeaList> lists;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        lists.push_back(IdeaList::fromJson(doc.id(), doc.data()));
    // Lists equal in both sortOrder and createdAt keep their order from the snapshot, so they do
    // not swap places at random between updates.
    std::stable_sort(lists.begin(), lists.end(), [](const IdeaList& a, const IdeaList& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.createdAt < b.createdAt;
    });
    return lists;
}

docstore::ListenerRegistration IdeaRepository::streamIdeas(
    QString listId, SnapshotHandler onSnapshot, ErrorHandler onError) const
{
    // A screen subscribes from its constructor: an id that names no list is
    // reported like a refused query, not thrown at it.
    try {
        checkId(listId);
    } catch (const docstore::StoreError& e) {
        log::logFailure(platform::log::store(), u"IdeaRepository.streamIdeas", e);
        // The handler runs before this function returns, so the caller does not hold the
        // registration yet when it is told of the error.
        if (onError)
            onError(e);
        return {};
    }
    return liveIdeas(listId).listen(std::move(onSnapshot), std::move(onError));
}

std::vector<Idea> IdeaRepository::ideasFromSnapshot(const docstore::QuerySnapshot& snapshot)
{
    std::vector<Idea> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(Idea::fromJson(doc.id(), doc.data()));
    // The comparison is reversed to put the newest first. An idea still without a server time was
    // given the current time by Idea::fromJson and therefore leads.
    std::stable_sort(out.begin(), out.end(), [](const Idea& a, const Idea& b) { return a.createdAt > b.createdAt; });
    return out;
}

QCoro::Task<QStringList> IdeaRepository::getTagsForList(QString listId) const
{
    checkId(listId);
    const docstore::Query live = liveIdeas(listId);
    const docstore::QuerySnapshot snapshot = co_await live.get();
    QStringList tags;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        // Reads the one field straight from the document, since building whole ideas would be
        // wasted here. A missing, null or empty tag adds nothing.
        const std::optional<QString> tag = fields::optString(doc.data(), "tag");
        if (tag && !tag->isEmpty())
            tags << *tag;
    }
    tags.removeDuplicates();
    // By character code, as QString compares: "A" before "a".
    std::sort(tags.begin(), tags.end());
    co_return tags;
}

// Overwrites name, description and colour together, so the caller has to pass the values it wants
// to keep. Without a description the stored one becomes null.
QCoro::Task<> IdeaRepository::updateList(
    QString listId, QString name, std::optional<QString> description, qint64 colorValue) const
{
    const QString caller = signedInUserId(currentUserId_);
    const docstore::DocumentSnapshot checked = co_await requireListMember(listId, caller);
    const docstore::Map fields = fieldsOf(key("name"), name, key("description"), orNull(description),
        key("colorValue"), colorValue, key("updatedAt"), FieldValue::serverTimestamp());
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> IdeaRepository::linkGroup(QString listId, QString groupId, QStringList members) const
{
    // Checked before the membership read, so a malformed group id fails without touching the
    // store.
    checkId(groupId);
    const QString caller = signedInUserId(currentUserId_);
    const docstore::DocumentSnapshot checked = co_await requireListMember(listId, caller);
    // Members and link go out in one update, so other members do not see the list tied to a group
    // while it still has its former members.
    docstore::Map fields = membersField(members);
    fields[key("linkedGroupId")] = groupId;
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> IdeaRepository::unlinkGroup(QString listId, QString uid) const
{
    const QString caller = signedInUserId(currentUserId_);
    const docstore::DocumentSnapshot checked = co_await requireListMember(listId, caller);
    // The member who stays is the `uid` passed in, which need not be the caller; only the caller's
    // membership is checked.
    docstore::Map fields = membersField(QStringList{uid});
    // Removes the key itself, whereas a list created without a group holds null there. IdeaList
    // reads both as no group.
    fields[key("linkedGroupId")] = FieldValue::deleteField();
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<> IdeaRepository::reorderLists(QStringList listIds) const
{
    const QString uid = signedInUserId(currentUserId_);
    // Ids are validated before the first read. An empty order then ends quietly, even when nobody
    // is signed in.
    for (const QString& id : std::as_const(listIds))
        checkId(id);
    if (listIds.isEmpty())
        co_return;
    // Every list before the batch, so a refused one leaves the order as it was.
    for (const QString& id : std::as_const(listIds)) {
        QCoro::Task<docstore::DocumentSnapshot> check = requireListMember(id, uid);
        static_cast<void>(co_await std::move(check));
    }
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    docstore::WriteBatch batch = store->batch();
    // The position in the argument becomes the sort key: the order c, a, b stores 0 for c, 1 for a
    // and 2 for b. As a shared field of the list document, it changes the order for the other
    // members too.
    for (qsizetype i = 0; i < listIds.size(); ++i)
        batch.update(ideas::list(listIds[i]), fieldsOf(key("sortOrder"), qint64(i)));
    co_await batch.commit();
}

QCoro::Task<> IdeaRepository::deleteList(QString listId) const
{
    const QString caller = signedInUserId(currentUserId_);
    const docstore::DocumentSnapshot checked = co_await requireListMember(listId, caller);
    // The whole collection and not liveIdeas, or ideas flagged as deleted would be left behind
    // below a list that is gone.
    const docstore::CollectionReference all = ideas::ideas(listId);
    const docstore::QuerySnapshot ideaDocs = co_await all.get();
    std::vector<docstore::DocumentReference> doomed;
    // One more than the ideas, for the list itself.
    doomed.reserve(ideaDocs.docs().size() + 1);
    for (const docstore::DocumentSnapshot& idea : ideaDocs.docs())
        doomed.push_back(idea.reference());
    // The list goes last, in the last batch. A list with more ideas than one
    // batch holds is taken in several: should one of them fail, the list is
    // still there with the ideas left, its members still see and change it,
    // and deleting it again finishes the work.
    doomed.push_back(checked.reference());
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    // With a limit of 3, for example, seven ideas and the list make eight entries, taken as 3, 3
    // and 2, with the list last in the third batch. A list without ideas still gives one batch,
    // holding just the list.
    for (std::size_t from = 0; from < doomed.size(); from += kBatchLimit) {
        docstore::WriteBatch batch = store->batch();
        const std::size_t to = std::min(doomed.size(), from + kBatchLimit);
        for (std::size_t i = from; i < to; ++i)
            batch.remove(doomed[i]);
        // Awaited before the next batch is built, so a failure ends the loop and the list document
        // is not reached.
        co_await batch.commit();
    }
}

QCoro::Task<> IdeaRepository::addMember(QString listId, QString uid) const
{
    checkId(uid);
    const QString caller = signedInUserId(currentUserId_);
    const docstore::DocumentSnapshot checked = co_await requireListMember(listId, caller);
    // Sends only the added id instead of the array read by the check, so a member added by someone
    // else in between is not overwritten.
    const docstore::Map fields
        = fieldsOf(key("members"), FieldValue::arrayUnion(one(uid)), key("updatedAt"), FieldValue::serverTimestamp());
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

// The check concerns the caller, not `uid`, so members can take out themselves as well as others.
// Once the caller is removed, their next change to this list is refused.
QCoro::Task<> IdeaRepository::removeMember(QString listId, QString uid) const
{
    const QString caller = signedInUserId(currentUserId_);
    const docstore::DocumentSnapshot checked = co_await requireListMember(listId, caller);
    const docstore::Map fields
        = fieldsOf(key("members"), FieldValue::arrayRemove(one(uid)), key("updatedAt"), FieldValue::serverTimestamp());
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

// Writes the same member fields as linkGroup but leaves linkedGroupId alone, for a list whose link
// stands while the group's people change. The given members replace the stored ones entirely.
QCoro::Task<> IdeaRepository::syncMembersFromGroup(QString listId, QStringList members) const
{
    const QString caller = signedInUserId(currentUserId_);
    const docstore::DocumentSnapshot checked = co_await requireListMember(listId, caller);
    const docstore::Map fields = membersField(members);
    const docstore::DocumentReference doc = checked.reference();
    co_await doc.update(fields);
}

QCoro::Task<QString> IdeaRepository::addIdea(QString listId, QString idea, std::optional<QString> context,
    std::optional<QString> tag, QString addedByName) const
{
    const QString uid = signedInUserId(currentUserId_);
    // The snapshot is dropped because only the check matters; the write goes to a new document
    // below the list.
    static_cast<void>(co_await requireListMember(listId, uid));
    const docstore::DocumentReference doc = ideas::ideas(listId).doc();
    const docstore::Map fields = newIdeaFields(idea, context, tag, uid, addedByName);
    co_await doc.set(fields);
    co_return doc.id();
}

QCoro::Task<> IdeaRepository::updateIdea(
    QString listId, QString ideaId, QString idea, std::optional<QString> context, std::optional<QString> tag) const
{
    checkId(ideaId);
    const QString caller = signedInUserId(currentUserId_);
    static_cast<void>(co_await requireListMember(listId, caller));
    const docstore::DocumentReference doc = ideas::ideas(listId).doc(ideaId);
    const docstore::Map fields = ideaEditFields(idea, context, tag);
    // An update, not a set: the reactions, the author and the conversion marks of the idea are not
    // in these fields and have to survive the edit.
    co_await doc.update(fields);
}

QCoro::Task<> IdeaRepository::deleteIdea(QString listId, QString ideaId) const
{
    checkId(ideaId);
    const QString caller = signedInUserId(currentUserId_);
    static_cast<void>(co_await requireListMember(listId, caller));
    const docstore::DocumentReference doc = ideas::ideas(listId).doc(ideaId);
    // The flag is what takes the idea out of liveIdeas; its text and reactions stay in the
    // document until deleteList removes it.
    const docstore::Map fields = fieldsOf(key("deleted"), true, key("deletedAt"), FieldValue::serverTimestamp());
    co_await doc.update(fields);
}

QCoro::Task<> IdeaRepository::toggleReaction(QString listId, QString ideaId, bool thumbsUp) const
{
    const QString uid = requireSignedInUser(u"IdeaRepository.toggleReaction", currentUserId_);
    checkId(ideaId);
    static_cast<void>(co_await requireListMember(listId, uid));
    const docstore::DocumentReference doc = ideas::ideas(listId).doc(ideaId);
    // Read afresh because the stored reaction decides the direction of the change; the caller only
    // says which thumb was pressed.
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        throw docstore::StoreError::notFound(QStringLiteral("This idea no longer exists"));
    const char* chosen = thumbsUp ? "thumbsUp" : "thumbsDown";
    const char* other = thumbsUp ? "thumbsDown" : "thumbsUp";
    // Someone in thumbsUp who presses down has `had` false, so they are added to thumbsDown and
    // removed from thumbsUp. Pressing down again finds `had` true and removes them from both.
    const bool had = fields::stringList(snapshot.data(), chosen).contains(uid);
    // One update, so the user never holds both reactions, not even for a
    // moment another member could see.
    const docstore::Value change = had ? FieldValue::arrayRemove(one(uid)) : FieldValue::arrayUnion(one(uid));
    const docstore::Map fields = fieldsOf(key(chosen), change, key(other), FieldValue::arrayRemove(one(uid)));
    co_await doc.update(fields);
}

// Records where the idea went without touching its text or its place in the list.
// Idea::isConverted looks at the task list id alone, and a second call replaces both ids.
QCoro::Task<> IdeaRepository::markConverted(QString listId, QString ideaId, QString taskListId, QString taskId) const
{
    checkId(ideaId);
    const QString caller = signedInUserId(currentUserId_);
    static_cast<void>(co_await requireListMember(listId, caller));
    const docstore::DocumentReference doc = ideas::ideas(listId).doc(ideaId);
    const docstore::Map fields = fieldsOf(key("convertedToTaskListId"), taskListId, key("convertedToTaskId"), taskId);
    co_await doc.update(fields);
}

} // namespace orvello
