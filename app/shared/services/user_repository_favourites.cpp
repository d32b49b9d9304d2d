/*
 * Keeps a user's favourites as one array under a single key of the user document, and reads,
 * watches and changes it there. A whole-list save replaces the array through updateUserFields,
 * while the star's toggle reads and rewrites it inside one transaction. The one-off read and the
 * live stream share one parser, so both skip the same damaged entries. The toggle works on the raw
 * stored entries instead, so what the parser skips survives it. All three refuse a stored value
 * that is neither null nor an array.
 */
#include "app/shared/services/user_repository.h"

#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

const QString kFavourites = QStringLiteral("favourites");

// The readable entries of a stored `favourites` array, in order. Entries of
// another kind are passed over; maps that do not read as a favourite are
// skipped with a log line, so the rest of the list still shows.
std::vector<FavouriteItem> readableItems(const docstore::Array& entries, QStringView where)
{
    std::vector<FavouriteItem> items;
    items.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].isMap())
            continue;
        // The logged index is the position in the stored array, counted from 0 with skipped
        // entries included. A good map, a number and a damaged map give one item and a log line
        // for favourite 2.
        if (std::optional<FavouriteItem> item = FavouriteItem::fromJson(entries[i].toMap()))
            items.push_back(std::move(*item));
        else
            log::logFailure(log::user(), where, QStringLiteral("favourite %1 cannot be read; skipped").arg(i));
    }
    return items;
}

docstore::Array arrayOf(const std::vector<FavouriteItem>& items)
{
    docstore::Array array;
    array.reserve(items.size());
    for (const FavouriteItem& item : items)
        array.emplace_back(item.toJson());
    return array;
}

// The id an entry stands for, also for a map that does not read as a whole
// favourite, so that turning a star off removes it all the same.
std::optional<QString> storedId(const docstore::Value& entry)
{
    if (!entry.isMap())
        return std::nullopt;
    const auto& map = entry.toMap();
    const auto it = map.find(QStringLiteral("id"));
    // An id that is not a string counts as no id, so such an entry never matches a removal and
    // stays stored.
    if (it == map.end() || !it->second.isString())
        return std::nullopt;
    return it->second.toString();
}

// `doc` and `item` are taken by value because the coroutine frame must keep them across the
// co_await; `tx` is only referenced and has to outlive the task.
QCoro::Task<> toggleIn(docstore::Transaction& tx, docstore::DocumentReference doc, FavouriteItem item, bool on)
{
    const docstore::DocumentSnapshot snapshot = co_await tx.get(doc);
    const docstore::Value stored = snapshot.get(kFavourites);
    // Throwing here comes before any write, so a value of another kind is not overwritten by a new
    // array.
    if (!stored.isNull() && !stored.isArray())
        throw docstore::StoreError::failedPrecondition(
            QStringLiteral("the stored favourites are not a list, so they are left as they are"));

    // Entries are carried over as stored, readable or not: a save from the
    // star must not lose what it does not understand.
    docstore::Array entries;
    for (const docstore::Value& entry : stored.toArray()) {
        // An empty optional never equals an id, so entries without a readable id are kept. Turning
        // off a in the ids a, b, a leaves only b.
        if (!on && storedId(entry) == item.id)
            continue;
        entries.push_back(entry);
    }
    if (on)
        entries.emplace_back(item.toJson());

    docstore::Map fields;
    fields[kFavourites] = std::move(entries);
    fields[QStringLiteral("updatedAt")] = docstore::FieldValue::serverTimestamp();
    tx.set(doc, std::move(fields), docstore::SetOptions::merge());
}

} // namespace

QCoro::Task<> UserRepository::saveFavourites(std::vector<FavouriteItem> items) const
{
    // The given items become the whole array. Entries that getFavourites skipped are therefore
    // lost once its result is saved back; setFavourite avoids that.
    docstore::Map fields;
    fields[kFavourites] = arrayOf(items);
    co_await updateUserFields(std::move(fields));
}

QCoro::Task<std::vector<FavouriteItem>> UserRepository::getFavourites() const
{
    try {
        const std::optional<docstore::Map> data = co_await readCurrentUserData();
        if (!data)
            co_return std::vector<FavouriteItem>{};
        const auto it = data->find(kFavourites);
        if (it == data->end() || it->second.isNull())
            co_return std::vector<FavouriteItem>{};
        // Thrown inside the try so that a wrong form takes the same path as a failed read: one log
        // line, then the empty list.
        if (!it->second.isArray())
            throw docstore::StoreError::dataLoss(QStringLiteral("the stored favourites are not a list"));
        co_return readableItems(it->second.toArray(), u"UserRepository.getFavourites");
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.getFavourites", e);
    }
    co_return std::vector<FavouriteItem>{};
}

docstore::ListenerRegistration UserRepository::streamFavourites(
    FavouritesHandler onList, std::function<void(const QString&)> onError) const
{
    const QString uid = signedInUserId();
    // The handler runs before this function returns, so it must not rely on the caller already
    // holding the registration.
    if (uid.isEmpty()) {
        if (onList)
            onList({});
        return {};
    }
    try {
        // The callbacks hold copies of the handlers and not `this`, so the repository object may
        // go away while the stream runs. The stream stays on the document of the user signed in at
        // this call.
        return userDoc(uid).listen(
            [onList, onError](const docstore::DocumentSnapshot& snapshot) {
                const docstore::Value stored = snapshot.get(kFavourites);
                if (!stored.isNull() && !stored.isArray()) {
                    if (onError)
                        onError(QStringLiteral("the stored favourites are not a list"));
                    return;
                }
                if (onList)
                    onList(readableItems(stored.toArray(), u"UserRepository.streamFavourites"));
            },
            [onError](const docstore::StoreError& error) {
                if (onError)
                    onError(QString::fromUtf8(error.what()));
            });
    } catch (const std::exception& e) {
        if (onError)
            onError(QString::fromUtf8(e.what()));
    }
    return {};
}

QCoro::Task<> UserRepository::setFavourite(FavouriteConfig config, bool on) const
{
    const QString uid = requireSignedInUser(u"UserRepository.setFavourite");
    const docstore::DocumentReference doc = userDoc(uid);
    const FavouriteItem item = config.toItem();
    // The lambda is a plain function that copies its captures into toggleIn's parameters. Were it
    // a coroutine itself, its captures would live in the closure and not in the frame.
    const std::function<QCoro::Task<>(docstore::Transaction&)> body
        = [doc, item, on](docstore::Transaction& tx) { return toggleIn(tx, doc, item, on); };
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    co_await store->runTransaction<void>(body);
}

} // namespace orvello
