/*
 * Reads, streams and changes shopping lists, templates, their items and the items' photos. A
 * typical change finds the signed-in user, checks through requireList or requireTemplate that this
 * user may write, and then commits. A list document carries counters of its items and ticked
 * items, so writes that add, remove or tick an item change the counter in the same batch;
 * templates have no counters. Photos live in a separate object store that no batch covers, so the
 * order of photo and document steps matters. Readers skip documents they cannot parse and log
 * them.
 */
#include "app/features/shopping/repositories/shopping_repository.h"

#include "app/features/shopping/repositories/shopping_paths.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/household_paths.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/clock.h"
#include "platform/core/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/object_storage.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace orvello {

namespace {

// The most writes one batch may hold. Writers that put the list or template document into the same
// batch as its items plan with one less.
constexpr int kBatchLimit = docstore::detail::WriteQueue::kMaxWrites;

docstore::StoreError listRefused()
{
    return {QStringLiteral("permission-denied"), QStringLiteral("Not authorised to modify this list")};
}

docstore::StoreError templateRefused()
{
    return {QStringLiteral("permission-denied"), QStringLiteral("Not authorised to modify this template")};
}

docstore::StoreError householdRefused()
{
    return {QStringLiteral("permission-denied"), QStringLiteral("Not a member of this household")};
}

// Looks the plugin up at the time of use and throws when there is none, so callers can use the
// result without a null test.
std::shared_ptr<platform::ObjectStorage> storage()
{
    auto s = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    if (!s)
        throw docstore::StoreError::unavailable(QStringLiteral("No object storage"));
    return s;
}

// Stores an absent value as an explicit null. In an update this overwrites an earlier value, which
// leaving the key out would not do.
docstore::Value orNull(const std::optional<QString>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

docstore::Value orNull(const std::optional<qint64>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

docstore::Value orNull(const std::optional<double>& value)
{
    return value ? docstore::Value(*value) : docstore::Value(nullptr);
}

// ---- who may write ----

QCoro::Task<bool> inHousehold(QString householdId, QString uid)
{
    // No household means a personal record, which is answered here without a read.
    if (householdId.isEmpty())
        co_return false;
    checkId(householdId);
    const docstore::DocumentReference doc = households::doc(householdId);
    try {
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        // A household document that does not exist has no members, so it gives false just like one
        // that does not name the user.
        co_return snapshot.exists() && fields::stringList(snapshot.data(), "members").contains(uid);
    } catch (const docstore::StoreError& e) {
        // The server hides a household from those outside it.
        if (e.code() != QLatin1String("permission-denied"))
            throw;
    }
    co_return false;
}

// Used where a record is put into a household: the user must belong to the household it goes to.
QCoro::Task<> requireHouseholdMember(QString householdId, QString uid)
{
    const bool member = co_await inHousehold(householdId, uid);
    if (!member)
        throw householdRefused();
}

// The creator's, and with a household its members'.
QCoro::Task<bool> mayWrite(docstore::Map data, QString uid)
{
    // The creator is let in first, which saves the household read. It also means a creator keeps
    // write access to a record whose household they have left.
    if (fields::string(data, "createdBy") == uid)
        co_return true;
    const QString household = fields::string(data, "householdId");
    const bool member = co_await inHousehold(household, uid);
    co_return member;
}

// Turns the server's permission-denied into the same refusal this code gives itself; other errors
// pass through unchanged. Parameters are taken by value, here and in the other coroutines, because
// a reference could dangle once the coroutine is suspended.
QCoro::Task<docstore::DocumentSnapshot> readRefusing(docstore::DocumentReference doc, bool isList)
{
    try {
        docstore::DocumentSnapshot snapshot = co_await doc.get();
        co_return snapshot;
    } catch (const docstore::StoreError& e) {
        if (e.code() != QLatin1String("permission-denied"))
            throw;
    }
    // Reached only after a permission-denied, since the other ways out return or rethrow.
    if (isList)
        throw listRefused();
    throw templateRefused();
}

// The gate before a list is changed. It returns the snapshot it read, so that callers can take the
// document reference from it.
QCoro::Task<docstore::DocumentSnapshot> requireList(QString listId, QString uid)
{
    checkId(listId);
    const docstore::DocumentReference doc = shopping::list(listId);
    docstore::DocumentSnapshot snapshot = co_await readRefusing(doc, true);
    // A missing list is refused in the same words as a forbidden one, so the caller cannot tell
    // the two apart.
    if (!snapshot.exists())
        throw listRefused();
    const bool allowed = co_await mayWrite(snapshot.data(), uid);
    if (!allowed)
        throw listRefused();
    co_return snapshot;
}

// The counterpart of requireList for templates, with the same rules and its own refusal text.
QCoro::Task<docstore::DocumentSnapshot> requireTemplate(QString templateId, QString uid)
{
    checkId(templateId);
    const docstore::DocumentReference doc = shopping::templateDoc(templateId);
    docstore::DocumentSnapshot snapshot = co_await readRefusing(doc, false);
    if (!snapshot.exists())
        throw templateRefused();
    const bool allowed = co_await mayWrite(snapshot.data(), uid);
    if (!allowed)
        throw templateRefused();
    co_return snapshot;
}

// ---- readers that skip what they cannot read ----

void skipped(QStringView where, const char* what, const docstore::DocumentSnapshot& doc)
{
    platform::log::logFailure(platform::log::store(), where,
        QStringLiteral("skipped an unreadable %1 at %2").arg(QString::fromLatin1(what), doc.reference().path()));
}

// Record needs a static fromJson(id, data) that returns an optional. One unreadable document costs
// only itself, and the rest keep the order of the snapshot.
template <typename Record>
std::vector<Record> recordsFrom(const docstore::QuerySnapshot& snapshot, QStringView where, const char* what)
{
    std::vector<Record> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        if (std::optional<Record> record = Record::fromJson(doc.id(), doc.data()))
            out.push_back(std::move(*record));
        else
            skipped(where, what, doc);
    }
    return out;
}

// The stable sort keeps items with equal numbers in the order they came in. Items stored without a
// number were read as 0 and so sort with the first.
template <typename Item>
void bySortOrder(std::vector<Item>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sortOrder < b.sortOrder; });
}

// `where` and `what` are kept as plain pointers by the listener, so they must outlive it; the
// callers pass string literals.
template <typename Record, typename Handler>
docstore::ListenerRegistration streamRecords(const docstore::Query& query, const char* where, const char* what, bool sorted,
    Handler onRecords, ShoppingRepository::ErrorHandler onError)
{
    return query.listen(
        [where, what, sorted, onRecords = std::move(onRecords)](const docstore::QuerySnapshot& snapshot) {
            // The QString made from `where` lasts until this call is over, which is as long as the
            // view of it is used.
            std::vector<Record> records = recordsFrom<Record>(snapshot, QString::fromLatin1(where), what);
            // Lists and templates have no sortOrder member, so the sort is not compiled for them
            // and `sorted` has no effect there.
            if constexpr (requires(Record r) { r.sortOrder; }) {
                if (sorted)
                    bySortOrder(records);
            }
            onRecords(records);
        },
        std::move(onError));
}

// ---- what the writers store ----

docstore::Map newListFields(const QString& name, ShoppingPeriod period, const QString& shopName,
    const ShoppingListOptions& options, const QString& uid, qint64 itemCount)
{
    // A new list is active and has no `totalCost` or `archivedAt`; archiveList adds those.
    // `itemCount` must be the number of items written in the same batch, and `tickedCount` can
    // start at 0 because new items are unticked.
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("shopName"), shopName},
        {QStringLiteral("period"), shoppingPeriodName(period)},
        {QStringLiteral("status"), QStringLiteral("active")},
        {QStringLiteral("createdBy"), uid},
        {QStringLiteral("templateId"), orNull(options.templateId)},
        {QStringLiteral("groupId"), orNull(options.groupId)},
        {QStringLiteral("groupName"), orNull(options.groupName)},
        {QStringLiteral("householdId"), orNull(options.householdId)},
        {QStringLiteral("itemCount"), itemCount},
        {QStringLiteral("tickedCount"), qint64(0)},
        {QStringLiteral("createdAt"), docstore::FieldValue::serverTimestamp()},
    };
}

docstore::Map newTemplateFields(
    const QString& name, const QString& shopName, ShoppingPeriod period, const std::optional<QString>& householdId, const QString& uid)
{
    // Unlike a list, a template gets no status and no counters, so later item writes need not
    // touch this document.
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("shopName"), shopName},
        {QStringLiteral("period"), shoppingPeriodName(period)},
        {QStringLiteral("createdBy"), uid},
        {QStringLiteral("householdId"), orNull(householdId)},
        {QStringLiteral("createdAt"), docstore::FieldValue::serverTimestamp()},
    };
}

// Holds what a user edits and leaves out `ticked`, `sortOrder` and `imageUrl`. An update made with
// this map therefore keeps those three, while unset optional fields are overwritten with null.
docstore::Map itemFields(const ShoppingItemFields& f)
{
    return {
        {QStringLiteral("name"), f.name},
        {QStringLiteral("itemCount"), orNull(f.itemCount)},
        {QStringLiteral("size"), orNull(f.size)},
        {QStringLiteral("sizeUnit"), orNull(f.sizeUnit)},
        {QStringLiteral("notes"), orNull(f.notes)},
        {QStringLiteral("barcode"), orNull(f.barcode)},
    };
}

// Accepts list items and template items alike. The id, the position, the tick and the photo are
// dropped: a copy starts without a photo, since a photo's path names the one item it belongs to.
// The values are positional and must keep the order of ShoppingItemFields.
template <typename Item>
ShoppingItemFields fieldsOfItem(const Item& item)
{
    return {item.name, item.itemCount, item.size, item.sizeUnit, item.notes, item.barcode};
}

// A new item document; list items start unticked, template items have no
// such key.
docstore::Map newItem(docstore::Map fields, qint64 sortOrder, bool listItem)
{
    if (listItem)
        fields[QStringLiteral("ticked")] = false;
    // `fields` is this function's own copy, so the caller's map is not changed by these additions.
    fields[QStringLiteral("sortOrder")] = sortOrder;
    fields[QStringLiteral("createdAt")] = docstore::FieldValue::serverTimestamp();
    return fields;
}

docstore::Map bulkItem(const QString& name, const std::vector<std::optional<ShoppingItemQty>>& quantities, std::size_t i,
    qint64 sortOrder, bool listItem)
{
    docstore::Map fields {{QStringLiteral("name"), name}};
    // `quantities` may be shorter than the names or have gaps. An item without an entry gets no
    // quantity keys, one with an entry gets all three, nulls included.
    if (i < quantities.size() && quantities[i]) {
        for (auto& [key, value] : quantities[i]->toFields())
            fields[key] = value;
    }
    return newItem(std::move(fields), sortOrder, listItem);
}

// Gives increments instead of totals, and leaves out a counter that does not change: (1, 0)
// touches `itemCount` alone, (-1, -1) lowers both.
docstore::Map counterChange(qint64 items, qint64 ticked)
{
    docstore::Map fields;
    if (items != 0)
        fields[QStringLiteral("itemCount")] = docstore::FieldValue::increment(items);
    if (ticked != 0)
        fields[QStringLiteral("tickedCount")] = docstore::FieldValue::increment(ticked);
    return fields;
}

// A given quantity replaces all three keys, so a part it does not set becomes null and no old unit
// survives beside a new size. No quantity removes the keys.
docstore::Map quantityChange(const std::optional<ShoppingItemQty>& quantity)
{
    if (quantity)
        return quantity->toFields();
    return {
        {QStringLiteral("itemCount"), docstore::FieldValue::deleteField()},
        {QStringLiteral("size"), docstore::FieldValue::deleteField()},
        {QStringLiteral("sizeUnit"), docstore::FieldValue::deleteField()},
    };
}

docstore::Map imageField(const QString& url) { return {{QStringLiteral("imageUrl"), url}}; }

docstore::Map noImageField() { return {{QStringLiteral("imageUrl"), docstore::FieldValue::deleteField()}}; }

// Starting from -1 makes the next free number 0 for an empty list. With stored numbers 0, 1 and 5
// the result is 5 and the next item gets 6.
qint64 highestSortOrder(const docstore::QuerySnapshot& snapshot)
{
    qint64 highest = -1;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        highest = std::max(highest, fields::optInteger(doc.data(), "sortOrder").value_or(0));
    return highest;
}

// ---- photos ----

// Deletes the object `url` names when it is this item's own photo; any
// failure is only logged, since the item's change has been made already.
QCoro::Task<> dropPhoto(QString url, QString holderId, QString itemId, QStringView where)
{
    try {
        const std::shared_ptr<platform::ObjectStorage> s = storage();
        const std::optional<QString> path = s->pathFromDownloadUrl(url);
        // An address that is not of this store, or that names another item's object, ends the work
        // here without an error.
        if (!path || !shopping::isItemPhoto(*path, holderId, itemId))
            co_return;
        co_await s->remove(*path);
    } catch (const std::exception& e) {
        platform::log::logFailure(platform::log::store(), where, e);
    }
}

// What dropPhoto needs to know about one item, collected while the item documents can still be
// read.
struct Photo {
    QString holderId;
    QString itemId;
    QString url;
};

// Works on the raw documents, so the photo of an item that fromJson would reject is found too.
std::vector<Photo> photosOf(const docstore::QuerySnapshot& items, const QString& holderId)
{
    std::vector<Photo> out;
    for (const docstore::DocumentSnapshot& doc : items.docs()) {
        if (const std::optional<QString> url = fields::optString(doc.data(), "imageUrl"))
            out.push_back({holderId, doc.id(), *url});
    }
    return out;
}

// Removes the photos one after the other. dropPhoto logs a failure instead of passing it on, so
// one bad photo does not keep the rest from being tried.
QCoro::Task<> dropPhotos(std::vector<Photo> photos, QStringView where)
{
    for (const Photo& photo : photos)
        co_await dropPhoto(photo.url, photo.holderId, photo.itemId, where);
}

// Writes `total` items in as many commits as the store takes, at least one:
// `fill` adds items [from, to) to each, and with the first what holds them.
using BatchFill = std::function<void(docstore::WriteBatch&, std::size_t from, std::size_t to)>;
// Each commit stands alone: when a later one fails, the earlier ones stay. A `fill` may refer to
// the caller's locals, because the caller awaits this task and its frame lives until the task
// ends.
QCoro::Task<> writeInBatches(std::size_t total, BatchFill fill)
{
    std::size_t from = 0;
    // The body runs once even for no items, which is how a list without items still gets its own
    // document.
    do {
        // One slot stays free for the list or template document. Were the limit 10, 20 items would
        // go as 9, 9 and 2.
        const std::size_t to = std::min(total, from + std::size_t(kBatchLimit - 1));
        docstore::WriteBatch batch = defaultStore()->batch();
        fill(batch, from, to);
        co_await batch.commit();
        from = to;
    } while (from < total);
}

// Deletes the items and then their holder, in batches the store accepts;
// the holder goes with the last batch, so it is never left without a way
// to find items that are still there.
QCoro::Task<> removeWithItems(docstore::QuerySnapshot items, docstore::DocumentReference holder)
{
    // `items` is a by-value parameter and so part of this coroutine, which keeps the documents
    // alive across the commits.
    const std::vector<docstore::DocumentSnapshot>& docs = items.docs();
    const BatchFill fill = [&](docstore::WriteBatch& batch, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            batch.remove(docs[i].reference());
        // True in the last batch, and also in the single batch of a holder without items, where
        // the loop above does nothing. The slot that writeInBatches keeps free is used here.
        if (to == docs.size())
            batch.remove(holder);
    };
    co_await writeInBatches(docs.size(), fill);
}

} // namespace

ShoppingRepository::ShoppingRepository() = default;

// The provider is kept and handed to requireSignedInUser in the methods that need the user.
ShoppingRepository::ShoppingRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

// ---- one-shot reads ----

QCoro::Task<std::vector<ShoppingTemplate>> ShoppingRepository::getTemplatesForContext(std::optional<QString> householdId) const
{
    // Only the chosen branch runs, so a household's templates are fetched without looking up the
    // signed-in user. The personal branch filters by creator alone and therefore also returns
    // templates the user has placed in a household.
    docstore::Query query = householdId
        ? shopping::templates().where(QStringLiteral("householdId"), docstore::Op::Equal, *householdId)
        : shopping::templates().where(QStringLiteral("createdBy"), docstore::Op::Equal,
            requireSignedInUser(u"ShoppingRepository.getTemplatesForContext", currentUserId_));
    const docstore::QuerySnapshot snapshot = co_await query.get();
    std::vector<ShoppingTemplate> out
        = recordsFrom<ShoppingTemplate>(snapshot, u"ShoppingRepository.getTemplatesForContext", "template");
    co_return out;
}

QCoro::Task<std::vector<ShoppingTemplateItem>> ShoppingRepository::getTemplateItems(QString templateId) const
{
    // The id becomes part of a document path, so it is checked before the path is built.
    checkId(templateId);
    const docstore::CollectionReference items = shopping::templateItems(templateId);
    const docstore::QuerySnapshot snapshot = co_await items.get();
    std::vector<ShoppingTemplateItem> out
        = recordsFrom<ShoppingTemplateItem>(snapshot, u"ShoppingRepository.getTemplateItems", "template item");
    // Sorting here rather than in the query keeps items without a stored number in the result.
    bySortOrder(out);
    co_return out;
}

QCoro::Task<std::vector<ShoppingListItem>> ShoppingRepository::getListItems(QString listId) const
{
    checkId(listId);
    const docstore::CollectionReference items = shopping::listItems(listId);
    const docstore::QuerySnapshot snapshot = co_await items.get();
    std::vector<ShoppingListItem> out = recordsFrom<ShoppingListItem>(snapshot, u"ShoppingRepository.getListItems", "item");
    // Puts the items in list order, whatever order the store returned them in.
    bySortOrder(out);
    co_return out;
}

QCoro::Task<std::vector<ShoppingList>> ShoppingRepository::getMyAllLists() const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.getMyAllLists", currentUserId_);
    // There is no filter on status, so active and archived lists come back together.
    const docstore::Query mine = shopping::lists().where(QStringLiteral("createdBy"), docstore::Op::Equal, uid);
    const docstore::QuerySnapshot snapshot = co_await mine.get();
    std::vector<ShoppingList> out = recordsFrom<ShoppingList>(snapshot, u"ShoppingRepository.getMyAllLists", "list");
    // Newest first. A list whose server time is still pending was read with the present time and
    // so lands at the front.
    std::stable_sort(out.begin(), out.end(), [](const ShoppingList& a, const ShoppingList& b) { return a.createdAt > b.createdAt; });
    co_return out;
}

QCoro::Task<QStringList> ShoppingRepository::getShopLayout(QString shopName) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.getShopLayout", currentUserId_);
    // Every character of a name yields one in the key, so the key is empty only for an empty shop
    // name. Such a name has no document to read and gets an empty order.
    if (shopLayoutKey(shopName).isEmpty())
        co_return QStringList();
    checkId(uid);
    const docstore::DocumentReference doc = shopping::shopLayout(uid, shopName);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    QStringList order;
    // A shop whose layout was never saved gives an empty order, not an error.
    if (snapshot.exists())
        order = fields::stringList(snapshot.data(), "groupOrder");
    co_return order;
}

QCoro::Task<> ShoppingRepository::saveShopLayout(QString shopName, QStringList groupOrder) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.saveShopLayout", currentUserId_);
    checkId(uid);
    // The key is made from free text and ends up as a document id, so it is checked like one
    // before the path is built.
    checkId(shopLayoutKey(shopName));
    const docstore::DocumentReference doc = shopping::shopLayout(uid, shopName);
    // A set, not an update, so the first save for a shop works without an existing document.
    co_await doc.set(fieldsOf(QStringLiteral("groupOrder"), fields::stringArray(groupOrder)));
}

// ---- live queries ----

docstore::ListenerRegistration ShoppingRepository::streamMyActiveLists(ListsHandler onLists, ErrorHandler onError) const
{
    // Looked up before the listener exists, so a failure here reaches the caller directly and not
    // through `onError`.
    const QString uid = requireSignedInUser(u"ShoppingRepository.streamMyActiveLists", currentUserId_);
    const docstore::Query query = shopping::lists()
                                      .where(QStringLiteral("createdBy"), docstore::Op::Equal, uid)
                                      .where(QStringLiteral("status"), docstore::Op::Equal, QStringLiteral("active"));
    // `false` because lists have no position of their own; they arrive in the order of the
    // snapshot.
    return streamRecords<ShoppingList>(
        query, "ShoppingRepository.streamMyActiveLists", "list", false, std::move(onLists), std::move(onError));
}

docstore::ListenerRegistration ShoppingRepository::streamMyArchivedLists(ListsHandler onLists, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.streamMyArchivedLists", currentUserId_);
    // Differs from the active stream in the status alone, so archiveList and unarchiveList move a
    // list from one stream to the other.
    const docstore::Query query = shopping::lists()
                                      .where(QStringLiteral("createdBy"), docstore::Op::Equal, uid)
                                      .where(QStringLiteral("status"), docstore::Op::Equal, QStringLiteral("archived"));
    return streamRecords<ShoppingList>(
        query, "ShoppingRepository.streamMyArchivedLists", "list", false, std::move(onLists), std::move(onError));
}

docstore::ListenerRegistration ShoppingRepository::streamHouseholdActiveLists(
    QString householdId, ListsHandler onLists, ErrorHandler onError) const
{
    // Selects by household whoever created the lists, and needs no signed-in user for that.
    const docstore::Query query = shopping::lists()
                                      .where(QStringLiteral("householdId"), docstore::Op::Equal, householdId)
                                      .where(QStringLiteral("status"), docstore::Op::Equal, QStringLiteral("active"));
    return streamRecords<ShoppingList>(
        query, "ShoppingRepository.streamHouseholdActiveLists", "list", false, std::move(onLists), std::move(onError));
}

docstore::ListenerRegistration ShoppingRepository::streamHouseholdArchivedLists(
    QString householdId, ListsHandler onLists, ErrorHandler onError) const
{
    const docstore::Query query = shopping::lists()
                                      .where(QStringLiteral("householdId"), docstore::Op::Equal, householdId)
                                      .where(QStringLiteral("status"), docstore::Op::Equal, QStringLiteral("archived"));
    return streamRecords<ShoppingList>(
        query, "ShoppingRepository.streamHouseholdArchivedLists", "list", false, std::move(onLists), std::move(onError));
}

docstore::ListenerRegistration ShoppingRepository::streamMyTemplates(TemplatesHandler onTemplates, ErrorHandler onError) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.streamMyTemplates", currentUserId_);
    // Filters by creator alone, so a template the user shares with a household appears here as
    // well as in streamHouseholdTemplates.
    const docstore::Query query = shopping::templates().where(QStringLiteral("createdBy"), docstore::Op::Equal, uid);
    return streamRecords<ShoppingTemplate>(
        query, "ShoppingRepository.streamMyTemplates", "template", false, std::move(onTemplates), std::move(onError));
}

docstore::ListenerRegistration ShoppingRepository::streamHouseholdTemplates(
    QString householdId, TemplatesHandler onTemplates, ErrorHandler onError) const
{
    const docstore::Query query = shopping::templates().where(QStringLiteral("householdId"), docstore::Op::Equal, householdId);
    return streamRecords<ShoppingTemplate>(
        query, "ShoppingRepository.streamHouseholdTemplates", "template", false, std::move(onTemplates), std::move(onError));
}

docstore::ListenerRegistration ShoppingRepository::streamListItems(QString listId, ItemsHandler onItems, ErrorHandler onError) const
{
    checkId(listId);
    const docstore::Query query = shopping::listItems(listId);
    // `false` hands the items over in snapshot order, unlike getListItems. A handler that needs
    // them by position has to sort them.
    return streamRecords<ShoppingListItem>(
        query, "ShoppingRepository.streamListItems", "item", false, std::move(onItems), std::move(onError));
}

docstore::ListenerRegistration ShoppingRepository::streamTemplateItems(
    QString templateId, TemplateItemsHandler onItems, ErrorHandler onError) const
{
    checkId(templateId);
    const docstore::Query query = shopping::templateItems(templateId);
    // `true` has each snapshot sorted by position before the handler sees it, as getTemplateItems
    // does.
    return streamRecords<ShoppingTemplateItem>(
        query, "ShoppingRepository.streamTemplateItems", "template item", true, std::move(onItems), std::move(onError));
}

// ---- lists ----

QCoro::Task<QString> ShoppingRepository::createList(
    QString name, ShoppingPeriod period, QString shopName, ShoppingListOptions options) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.createList", currentUserId_);
    // Membership is settled before anything is written, so a refusal leaves no half-made list
    // behind.
    if (options.householdId)
        co_await requireHouseholdMember(*options.householdId, uid);
    std::vector<ShoppingTemplateItem> templateItems;
    // Template items that cannot be read are skipped by this call and so are neither copied nor
    // counted.
    if (options.templateId)
        templateItems = co_await getTemplateItems(*options.templateId);
    // The new document has its id before it is written, which lets the items' paths be built and
    // the list and items share a batch.
    const docstore::DocumentReference doc = shopping::lists().doc();
    const docstore::CollectionReference items = shopping::listItems(doc.id());
    // The list goes with the first of the items; each commit carries its
    // own share of the counter, so a failure part way leaves the count true
    // to the items written.
    const BatchFill fill = [&](docstore::WriteBatch& batch, std::size_t from, std::size_t to) {
        // With a batch limit of 10 and 20 items, the first batch creates the list with a count of
        // 9, and the next two add 9 and 2.
        if (from == 0)
            batch.set(doc, newListFields(name, period, shopName, options, uid, qint64(to)));
        else
            batch.update(doc, counterChange(qint64(to - from), 0));
        // Positions are numbered afresh from 0, which closes any gaps in the template's own
        // numbering. `i` runs on across batches, so the numbers do too.
        for (std::size_t i = from; i < to; ++i)
            batch.set(items.doc(), newItem(itemFields(fieldsOfItem(templateItems[i])), qint64(i), true));
    };
    co_await writeInBatches(templateItems.size(), fill);
    co_return doc.id();
}

QCoro::Task<> ShoppingRepository::archiveList(QString listId, std::optional<double> totalCost) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.archiveList", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(listId, uid);
    const docstore::DocumentReference doc = snapshot.reference();
    // An unknown cost is stored as null, which also replaces a cost left from before. The items
    // and their ticks stay as they are.
    co_await doc.update(fieldsOf(QStringLiteral("status"), QStringLiteral("archived"), QStringLiteral("totalCost"),
        orNull(totalCost), QStringLiteral("archivedAt"), docstore::FieldValue::serverTimestamp()));
}

QCoro::Task<> ShoppingRepository::unarchiveList(QString listId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.unarchiveList", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(listId, uid);
    const docstore::DocumentReference doc = snapshot.reference();
    // Removes what archiveList added, so the list reads like one that was not archived before.
    co_await doc.update(fieldsOf(QStringLiteral("status"), QStringLiteral("active"), QStringLiteral("archivedAt"),
        docstore::FieldValue::deleteField(), QStringLiteral("totalCost"), docstore::FieldValue::deleteField()));
}

QCoro::Task<> ShoppingRepository::deleteList(QString listId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.deleteList", currentUserId_);
    checkId(listId);
    const docstore::DocumentReference doc = shopping::list(listId);
    const docstore::DocumentSnapshot snapshot = co_await readRefusing(doc, true);
    // Stricter than requireList: members of the household may change a list, but only its creator
    // may delete it. That is why the check is written out here.
    if (!snapshot.exists() || fields::string(snapshot.data(), "createdBy") != uid)
        throw listRefused();
    const docstore::CollectionReference items = shopping::listItems(listId);
    // Read once and used twice: for the photo addresses and for the item documents to delete.
    const docstore::QuerySnapshot stored = co_await items.get();
    // The photos first: a shared server lets the list's people remove them
    // only while the list is there to say who they are.
    co_await dropPhotos(photosOf(stored, listId), u"ShoppingRepository.deleteList");
    co_await removeWithItems(stored, doc);
}

QCoro::Task<> ShoppingRepository::updateListLocation(QString listId, std::optional<QString> householdId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.updateListLocation", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(listId, uid);
    // Moving takes two rights: to change the list as it stands, checked above, and to be a member
    // of the household it goes to. No household makes the list personal and needs just the first.
    if (householdId)
        co_await requireHouseholdMember(*householdId, uid);
    const docstore::DocumentReference doc = snapshot.reference();
    co_await doc.update(fieldsOf(QStringLiteral("householdId"), orNull(householdId)));
}

QCoro::Task<> ShoppingRepository::copyItemsToList(std::vector<ShoppingListItem> items, QString targetListId) const
{
    if (items.empty())
        co_return;
    const QString uid = requireSignedInUser(u"ShoppingRepository.copyItemsToList", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(targetListId, uid);
    // The copy goes in one batch, with one slot for the list, so it cannot be split. Too many
    // items are refused before anything is written.
    if (items.size() > std::size_t(kBatchLimit - 1))
        throw docstore::StoreError(QStringLiteral("invalid-argument"), QStringLiteral("Too many items to copy at once"));
    const docstore::DocumentReference doc = snapshot.reference();
    const docstore::CollectionReference target = shopping::listItems(targetListId);
    docstore::WriteBatch batch = defaultStore()->batch();
    for (std::size_t i = 0; i < items.size(); ++i)
        batch.set(target.doc(), newItem(itemFields(fieldsOfItem(items[i])), qint64(i), true));
    // The counter is set, not incremented, and the positions start at 0, so the target is expected
    // to hold no items yet. appendItemsToList is the one for a list that has some.
    batch.update(doc, fieldsOf(QStringLiteral("itemCount"), qint64(items.size())));
    co_await batch.commit();
}

QCoro::Task<QString> ShoppingRepository::createListWithItems(QString name, ShoppingPeriod period, QString shopName,
    std::optional<QString> householdId, std::vector<ShoppingListItem> items) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.createListWithItems", currentUserId_);
    // Tested before the household is read, since a list too long for one batch is refused in any
    // case.
    if (items.size() > std::size_t(kBatchLimit - 1))
        throw docstore::StoreError(QStringLiteral("invalid-argument"), QStringLiteral("Too many items to copy at once"));
    if (householdId)
        co_await requireHouseholdMember(*householdId, uid);
    // Only the household is filled in; the list is not linked to a template or group by this
    // method.
    ShoppingListOptions options;
    options.householdId = householdId;
    const docstore::DocumentReference doc = shopping::lists().doc();
    const docstore::CollectionReference target = shopping::listItems(doc.id());
    docstore::WriteBatch batch = defaultStore()->batch();
    // The list and its items share one commit, so the stored count matches the items from the
    // start.
    batch.set(doc, newListFields(name, period, shopName, options, uid, qint64(items.size())));
    for (std::size_t i = 0; i < items.size(); ++i)
        batch.set(target.doc(), newItem(itemFields(fieldsOfItem(items[i])), qint64(i), true));
    co_await batch.commit();
    co_return doc.id();
}

QCoro::Task<> ShoppingRepository::appendItemsToList(std::vector<ShoppingListItem> items, QString targetListId) const
{
    if (items.empty())
        co_return;
    const QString uid = requireSignedInUser(u"ShoppingRepository.appendItemsToList", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(targetListId, uid);
    if (items.size() > std::size_t(kBatchLimit - 1))
        throw docstore::StoreError(QStringLiteral("invalid-argument"), QStringLiteral("Too many items to add at once"));
    const docstore::CollectionReference target = shopping::listItems(targetListId);
    // Every item is read, not the top one of an ordered query: an item
    // without a number would not be in such an answer, yet counts as 0.
    const docstore::QuerySnapshot stored = co_await target.get();
    // New items follow the highest stored number: after 0, 1 and 5 two items get 6 and 7. Gaps
    // left by deleted items are not filled.
    const qint64 next = highestSortOrder(stored) + 1;
    const docstore::DocumentReference doc = snapshot.reference();
    docstore::WriteBatch batch = defaultStore()->batch();
    for (std::size_t i = 0; i < items.size(); ++i)
        batch.set(target.doc(), newItem(itemFields(fieldsOfItem(items[i])), next + qint64(i), true));
    // An increment, since the list may hold items already. The new items are unticked, so
    // `tickedCount` stays.
    batch.update(doc, counterChange(qint64(items.size()), 0));
    co_await batch.commit();
}

// ---- templates ----

QCoro::Task<QString> ShoppingRepository::createTemplate(
    QString name, QString shopName, ShoppingPeriod period, std::optional<QString> householdId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.createTemplate", currentUserId_);
    if (householdId)
        co_await requireHouseholdMember(*householdId, uid);
    const docstore::DocumentReference doc = shopping::templates().doc();
    // Without items or counters to keep in step, a single write is enough.
    co_await doc.set(newTemplateFields(name, shopName, period, householdId, uid));
    co_return doc.id();
}

QCoro::Task<> ShoppingRepository::updateTemplate(QString templateId, QString name, QString shopName, ShoppingPeriod period) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.updateTemplate", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireTemplate(templateId, uid);
    const docstore::DocumentReference doc = snapshot.reference();
    // Only these three fields change; the creator, the household and the items keep their values.
    co_await doc.update(fieldsOf(QStringLiteral("name"), name, QStringLiteral("shopName"), shopName,
        QStringLiteral("period"), shoppingPeriodName(period)));
}

QCoro::Task<QString> ShoppingRepository::copyTemplate(
    QString name, ShoppingPeriod period, QString shopName, QString sourceTemplateId, std::optional<QString> householdId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.copyTemplate", currentUserId_);
    if (householdId)
        co_await requireHouseholdMember(*householdId, uid);
    // Asks for no right to change the source, as copying does not touch it. Unreadable items are
    // left out of the copy.
    const std::vector<ShoppingTemplateItem> sourceItems = co_await getTemplateItems(sourceTemplateId);
    const docstore::DocumentReference doc = shopping::templates().doc();
    const docstore::CollectionReference items = shopping::templateItems(doc.id());
    // The template goes with the first of the items.
    const BatchFill fill = [&](docstore::WriteBatch& batch, std::size_t from, std::size_t to) {
        // Later batches add items alone, because a template has no counter to raise.
        if (from == 0)
            batch.set(doc, newTemplateFields(name, shopName, period, householdId, uid));
        for (std::size_t i = from; i < to; ++i)
            batch.set(items.doc(), newItem(itemFields(fieldsOfItem(sourceItems[i])), qint64(i), false));
    };
    co_await writeInBatches(sourceItems.size(), fill);
    co_return doc.id();
}

QCoro::Task<> ShoppingRepository::deleteTemplate(QString templateId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.deleteTemplate", currentUserId_);
    // Household members pass this check as well, whereas deleteList accepts the creator alone.
    const docstore::DocumentSnapshot snapshot = co_await requireTemplate(templateId, uid);
    const docstore::CollectionReference items = shopping::templateItems(templateId);
    // One read serves both the photos and the deletion below.
    const docstore::QuerySnapshot stored = co_await items.get();
    // As for a list: the photos while the template still names its people.
    co_await dropPhotos(photosOf(stored, templateId), u"ShoppingRepository.deleteTemplate");
    co_await removeWithItems(stored, snapshot.reference());
}

QCoro::Task<> ShoppingRepository::updateTemplateLocation(QString templateId, std::optional<QString> householdId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.updateTemplateLocation", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireTemplate(templateId, uid);
    // As for a list, the user must also belong to the household the template moves to; without one
    // it becomes personal.
    if (householdId)
        co_await requireHouseholdMember(*householdId, uid);
    const docstore::DocumentReference doc = snapshot.reference();
    co_await doc.update(fieldsOf(QStringLiteral("householdId"), orNull(householdId)));
}

// ---- list items ----

QCoro::Task<QString> ShoppingRepository::addListItem(QString listId, ShoppingItemFields fields) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.addListItem", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(listId, uid);
    const docstore::CollectionReference items = shopping::listItems(listId);
    // The number of stored items becomes the new position: with three items numbered 0 to 2, the
    // new one gets 3.
    const qint64 count = co_await items.count();
    const docstore::DocumentReference item = items.doc();
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.set(item, newItem(itemFields(fields), count, true));
    // In the same batch as the item, so that the item and its count succeed or fail together.
    batch.update(snapshot.reference(), counterChange(1, 0));
    co_await batch.commit();
    co_return item.id();
}

QCoro::Task<> ShoppingRepository::updateListItem(QString listId, QString itemId, ShoppingItemFields fields) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.updateListItem", currentUserId_);
    // Awaited for the check alone. The list document itself is not written, as editing an item
    // changes no counter.
    co_await requireList(listId, uid);
    checkId(itemId);
    const docstore::DocumentReference item = shopping::listItems(listId).doc(itemId);
    // The tick, the position and the photo are not in this map and keep their stored values.
    co_await item.update(itemFields(fields));
}

QCoro::Task<> ShoppingRepository::tickListItem(QString itemId, QString listId, bool ticked) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.tickListItem", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(listId, uid);
    checkId(itemId);
    const docstore::DocumentReference item = shopping::listItems(listId).doc(itemId);
    // The stored tick decides whether the counter moves, so the item is read before anything is
    // written.
    const docstore::DocumentSnapshot stored = co_await item.get();
    if (!stored.exists())
        throw docstore::StoreError(QStringLiteral("not-found"), QStringLiteral("This item no longer exists"));
    // A second tick of a ticked item (a double click, another member a
    // moment earlier) changes nothing, so it must not count again.
    if (fields::boolean(stored.data(), "ticked") == ticked)
        co_return;
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.update(item, fieldsOf(QStringLiteral("ticked"), ticked));
    // The tick and its count go in one batch; separate writes could leave the counter off by one
    // when the second failed.
    batch.update(snapshot.reference(), counterChange(0, ticked ? 1 : -1));
    co_await batch.commit();
}

QCoro::Task<> ShoppingRepository::deleteListItem(QString itemId, QString listId, bool wasTicked) const
{
    static_cast<void>(wasTicked); // the stored state decides, it cannot be stale
    const QString uid = requireSignedInUser(u"ShoppingRepository.deleteListItem", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(listId, uid);
    checkId(itemId);
    const docstore::DocumentReference item = shopping::listItems(listId).doc(itemId);
    const docstore::DocumentSnapshot stored = co_await item.get();
    // Already gone: its count went with it.
    if (!stored.exists())
        co_return;
    // Read from the document before it is removed. Deleting a ticked item lowers both counters by
    // 1, an unticked one lowers only `itemCount`.
    const bool ticked = fields::boolean(stored.data(), "ticked");
    docstore::WriteBatch batch = defaultStore()->batch();
    batch.remove(item);
    batch.update(snapshot.reference(), counterChange(-1, ticked ? -1 : 0));
    co_await batch.commit();
    // The photo goes after the commit: if the commit fails, the item is still there with its photo
    // intact.
    if (const std::optional<QString> url = fields::optString(stored.data(), "imageUrl"))
        co_await dropPhoto(*url, listId, itemId, u"ShoppingRepository.deleteListItem");
}

QCoro::Task<> ShoppingRepository::addListItemsBulk(
    QString listId, QStringList names, std::vector<std::optional<ShoppingItemQty>> quantities) const
{
    // Leaving early also avoids the one batch writeInBatches would commit for zero items.
    if (names.isEmpty())
        co_return;
    const QString uid = requireSignedInUser(u"ShoppingRepository.addListItemsBulk", currentUserId_);
    const docstore::DocumentSnapshot snapshot = co_await requireList(listId, uid);
    const docstore::CollectionReference items = shopping::listItems(listId);
    // Counted once, before the first batch, because the batches themselves raise the count. With 5
    // stored items, 20 new names get the positions 5 to 24.
    const qint64 count = co_await items.count();
    // Each commit carries its own share of the counter, so a failure part
    // way leaves the count true to the items written.
    const BatchFill fill = [&](docstore::WriteBatch& batch, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            batch.set(items.doc(), bulkItem(names[qsizetype(i)], quantities, i, count + qint64(i), true));
        // Takes the slot that writeInBatches leaves free in each batch.
        batch.update(snapshot.reference(), counterChange(qint64(to - from), 0));
    };
    co_await writeInBatches(std::size_t(names.size()), fill);
}

QCoro::Task<> ShoppingRepository::bulkSetQuantity(
    QStringList itemIds, QString listId, std::optional<ShoppingItemQty> quantity) const
{
    if (itemIds.isEmpty())
        co_return;
    const QString uid = requireSignedInUser(u"ShoppingRepository.bulkSetQuantity", currentUserId_);
    co_await requireList(listId, uid);
    // All ids are checked before the first commit, so a malformed one cannot stop the work after
    // part of the items have changed.
    for (const QString& id : itemIds)
        checkId(id);
    const docstore::CollectionReference items = shopping::listItems(listId);
    // The same map serves all the items; without a quantity it removes the three keys from them.
    const docstore::Map change = quantityChange(quantity);
    // The list document is not written here, so a batch may be filled up to the full limit.
    for (qsizetype from = 0; from < itemIds.size(); from += kBatchLimit) {
        docstore::WriteBatch batch = defaultStore()->batch();
        // The bound is the smaller of the two ends, which keeps the last, shorter batch inside the
        // list of ids.
        for (qsizetype i = from; i < std::min(itemIds.size(), from + kBatchLimit); ++i)
            batch.update(items.doc(itemIds[i]), change);
        co_await batch.commit();
    }
}

// ---- template items ----

QCoro::Task<QString> ShoppingRepository::addTemplateItem(QString templateId, ShoppingItemFields fields) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.addTemplateItem", currentUserId_);
    co_await requireTemplate(templateId, uid);
    const docstore::CollectionReference items = shopping::templateItems(templateId);
    const qint64 count = co_await items.count();
    const docstore::DocumentReference item = items.doc();
    // A plain write is enough where addListItem needs a batch, because no counter has to change
    // with it.
    co_await item.set(newItem(itemFields(fields), count, false));
    co_return item.id();
}

QCoro::Task<> ShoppingRepository::updateTemplateItem(QString templateId, QString itemId, ShoppingItemFields fields) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.updateTemplateItem", currentUserId_);
    co_await requireTemplate(templateId, uid);
    checkId(itemId);
    const docstore::DocumentReference item = shopping::templateItems(templateId).doc(itemId);
    // Position and photo are left alone, as for list items.
    co_await item.update(itemFields(fields));
}

QCoro::Task<> ShoppingRepository::deleteTemplateItem(QString itemId, QString templateId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.deleteTemplateItem", currentUserId_);
    co_await requireTemplate(templateId, uid);
    checkId(itemId);
    const docstore::DocumentReference item = shopping::templateItems(templateId).doc(itemId);
    const docstore::DocumentSnapshot stored = co_await item.get();
    // An item that is already gone needs no further work, so deleting it twice is not an error.
    if (!stored.exists())
        co_return;
    co_await item.remove();
    // The address comes from the snapshot read before the removal, as the document no longer
    // exists by now.
    if (const std::optional<QString> url = fields::optString(stored.data(), "imageUrl"))
        co_await dropPhoto(*url, templateId, itemId, u"ShoppingRepository.deleteTemplateItem");
}

QCoro::Task<> ShoppingRepository::addTemplateItemsBulk(
    QStringList names, QString templateId, std::vector<std::optional<ShoppingItemQty>> quantities) const
{
    if (names.isEmpty())
        co_return;
    const QString uid = requireSignedInUser(u"ShoppingRepository.addTemplateItemsBulk", currentUserId_);
    co_await requireTemplate(templateId, uid);
    const docstore::CollectionReference items = shopping::templateItems(templateId);
    const qint64 count = co_await items.count();
    const std::size_t total = std::size_t(names.size());
    // Full batches, unlike writeInBatches, since the template document is not part of them.
    for (std::size_t from = 0; from < total; from += std::size_t(kBatchLimit)) {
        const std::size_t to = std::min(total, from + std::size_t(kBatchLimit));
        docstore::WriteBatch batch = defaultStore()->batch();
        // The position is counted over the whole run, not per batch, so later batches continue the
        // numbering of earlier ones.
        for (std::size_t i = from; i < to; ++i)
            batch.set(items.doc(), bulkItem(names[qsizetype(i)], quantities, i, count + qint64(i), false));
        co_await batch.commit();
    }
}

QCoro::Task<> ShoppingRepository::bulkSetTemplateQuantity(
    QStringList itemIds, std::optional<ShoppingItemQty> quantity, QString templateId) const
{
    if (itemIds.isEmpty())
        co_return;
    const QString uid = requireSignedInUser(u"ShoppingRepository.bulkSetTemplateQuantity", currentUserId_);
    co_await requireTemplate(templateId, uid);
    // As in bulkSetQuantity, checked up front so that a malformed id is found before anything has
    // changed.
    for (const QString& id : itemIds)
        checkId(id);
    const docstore::CollectionReference items = shopping::templateItems(templateId);
    const docstore::Map change = quantityChange(quantity);
    for (qsizetype from = 0; from < itemIds.size(); from += kBatchLimit) {
        docstore::WriteBatch batch = defaultStore()->batch();
        for (qsizetype i = from; i < std::min(itemIds.size(), from + kBatchLimit); ++i)
            batch.update(items.doc(itemIds[i]), change);
        co_await batch.commit();
    }
}

// ---- photos ----

namespace {

// Uploads the new photo, points the item at it, and only then lets the old
// one go: a failure on the way leaves the item with the photo it had.
QCoro::Task<QString> replacePhoto(QByteArray bytes, QString uid, QString holderId, docstore::DocumentReference item,
    std::optional<QString> existingImageUrl, QStringView where)
{
    // The user and item ids become parts of the object path. The holder's id has been checked by
    // requireList or requireTemplate before this is called.
    checkId(uid);
    checkId(item.id());
    const std::shared_ptr<platform::ObjectStorage> s = storage();
    // The time in the name gives a new upload its own object, so the old photo survives until the
    // item points at the new one. The path has the shape isItemPhoto looks for, which lets the
    // photo be removed later.
    const QString path = shopping::photoPath(uid, holderId, item.id(), Clock::now().toMSecsSinceEpoch());
    // Outside the try block: if the upload fails, the error goes straight to the caller and the
    // item is unchanged.
    co_await s->putData(path, bytes, QStringLiteral("image/jpeg"));
    QString url;
    // A co_await is not allowed inside a catch handler, so the exception is kept here and dealt
    // with after the block.
    std::exception_ptr failure;
    try {
        url = co_await s->downloadUrl(path);
        co_await item.update(imageField(url));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing points at the new object yet; it is taken back.
        try {
            co_await s->remove(path);
        } catch (const std::exception& e) {
            platform::log::logFailure(platform::log::store(), where, e);
        }
        // The caller gets the error that stopped the change; one from the clean-up is only logged.
        std::rethrow_exception(failure);
    }
    // The comparison keeps the new object from being deleted when the old address is the same.
    // dropPhoto in turn leaves an old address alone if it is not this item's photo.
    if (existingImageUrl && *existingImageUrl != url)
        co_await dropPhoto(*existingImageUrl, holderId, item.id(), where);
    co_return url;
}

} // namespace

QCoro::Task<QString> ShoppingRepository::uploadItemImage(
    QByteArray bytes, QString itemId, QString listId, std::optional<QString> existingImageUrl) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.uploadItemImage", currentUserId_);
    // Comes before the upload, so a refused user leaves no object in the store.
    co_await requireList(listId, uid);
    checkId(itemId);
    const docstore::DocumentReference item = shopping::listItems(listId).doc(itemId);
    const QString url = co_await replacePhoto(bytes, uid, listId, item, existingImageUrl, u"ShoppingRepository.uploadItemImage");
    co_return url;
}

QCoro::Task<> ShoppingRepository::removeItemImage(QString imageUrl, QString itemId, QString listId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.removeItemImage", currentUserId_);
    co_await requireList(listId, uid);
    checkId(itemId);
    // A failed removal is only logged, so the item loses its address below in any case.
    co_await dropPhoto(imageUrl, listId, itemId, u"ShoppingRepository.removeItemImage");
    const docstore::DocumentReference item = shopping::listItems(listId).doc(itemId);
    co_await item.update(noImageField());
}

QCoro::Task<QString> ShoppingRepository::uploadTemplateItemImage(
    QByteArray bytes, QString itemId, QString templateId, std::optional<QString> existingImageUrl) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.uploadTemplateItemImage", currentUserId_);
    // The template check stands in for the list check; the rest is shared with uploadItemImage
    // through replacePhoto.
    co_await requireTemplate(templateId, uid);
    checkId(itemId);
    const docstore::DocumentReference item = shopping::templateItems(templateId).doc(itemId);
    const QString url
        = co_await replacePhoto(bytes, uid, templateId, item, existingImageUrl, u"ShoppingRepository.uploadTemplateItemImage");
    co_return url;
}

QCoro::Task<> ShoppingRepository::removeTemplateItemImage(QString imageUrl, QString itemId, QString templateId) const
{
    const QString uid = requireSignedInUser(u"ShoppingRepository.removeTemplateItemImage", currentUserId_);
    co_await requireTemplate(templateId, uid);
    checkId(itemId);
    co_await dropPhoto(imageUrl, templateId, itemId, u"ShoppingRepository.removeTemplateItemImage");
    const docstore::DocumentReference item = shopping::templateItems(templateId).doc(itemId);
    // Deletes the key instead of storing null, so the item reads as one without a photo.
    co_await item.update(noImageField());
}

QCoro::Task<std::optional<QByteArray>> ShoppingRepository::loadItemImage(QString imageUrl) const
{
    const std::shared_ptr<platform::ObjectStorage> s = storage();
    const std::optional<QString> path = s->pathFromDownloadUrl(imageUrl);
    // Only item photos: an address that names some other object of the
    // store (a receipt, a profile photo) is not a tile's to show.
    if (!path || !path->startsWith(shopping::kPhotoFolder + u'/'))
        co_return std::nullopt;
    // The cap handed to getData: 10 MiB, which is 10,485,760 bytes.
    constexpr qint64 kMaxPhotoBytes = 10 * 1024 * 1024;
    try {
        QByteArray bytes = co_await s->getData(*path, kMaxPhotoBytes);
        co_return bytes;
    } catch (const platform::StorageError& e) {
        // A photo that has been deleted counts as no image. Other storage errors go on to the
        // caller, so a failed load is not mistaken for a missing photo.
        if (e.code() != QLatin1String("object-not-found"))
            throw;
    }
    co_return std::nullopt;
}

} // namespace orvello
