/*
 * Connects the kit list's backend interface to the app's store. The group document is read
 * directly, users come from the user repository, and the item stream and all writes go through one
 * trip admin repository. The coroutines take their arguments by value, so these live as long as
 * the call does. Nothing here catches a failure: it is left to whoever awaits the call, while the
 * stream reports its own through the error handler.
 */
#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/screens/group_kit_list_state.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"

namespace orvello {

namespace {

class AppGroupKitListBackend final : public GroupKitListBackend {
public:
    QString currentUserId() const override { return signedInUserId(); }

    QCoro::Task<std::optional<docstore::Map>> getGroup(QString groupId) override
    {
        // Read here rather than through the group repository, which turns a
        // failed read into "no group": the screen would then wait for ever.
        const docstore::DocumentReference group = ledger::group(groupId);
        const docstore::DocumentSnapshot snapshot = co_await group.get();
        // An empty result means just one thing, that the group does not exist; a read that fails
        // must not end up here.
        if (!snapshot.exists())
            co_return std::nullopt;
        docstore::Map data = snapshot.data();
        co_return data;
    }

    QCoro::Task<std::vector<User>> getUsersByIds(QStringList uids) override
    {
        const UserRepository users;
        std::vector<User> found = co_await users.getUsersByIds(uids);
        co_return found;
    }

    // Both handlers are moved into the stream's callbacks, so they must stay valid for as long as
    // the stream runs. The registration goes to the caller, which decides how long to listen. An
    // error is passed on as its message text only.
    docstore::ListenerRegistration streamItems(QString groupId, ItemsHandler onItems, ErrorHandler onError) override
    {
        return trip_.streamGroupKitList(
            groupId,
            [onItems = std::move(onItems)](const std::vector<GroupKitItem>& items) { onItems(items); },
            [onError = std::move(onError)](const docstore::StoreError& error) { onError(error.message()); });
    }

    QCoro::Task<> setProvided(QString groupId, QString itemId, bool provided) override
    {
        // The copy lives in the coroutine's own frame. A write still under way when the screen
        // closes can outlast this backend, and using the member after the wait would then touch a
        // destroyed object. The other writes below do the same.
        const TripAdminRepository repository = trip_;
        co_await repository.setGroupKitItemProvided(groupId, itemId, provided);
    }

    QCoro::Task<> addItem(QString groupId, GroupKitItem item) override
    {
        const TripAdminRepository repository = trip_;
        // The interface only promises that the add has finished, so the repository's result is
        // dropped on purpose.
        static_cast<void>(co_await repository.addGroupKitItem(groupId, item));
    }

    QCoro::Task<> addItems(QString groupId, std::vector<GroupKitItem> items) override
    {
        const TripAdminRepository repository = trip_;
        co_await repository.addGroupKitItemsBatch(groupId, items);
    }

    QCoro::Task<> updateItem(QString groupId, GroupKitItem item) override
    {
        const TripAdminRepository repository = trip_;
        co_await repository.updateGroupKitItem(groupId, item);
    }

    QCoro::Task<> deleteItem(QString groupId, QString itemId) override
    {
        const TripAdminRepository repository = trip_;
        co_await repository.deleteGroupKitItem(groupId, itemId);
    }

    QCoro::Task<> reorder(QString groupId, QStringList itemIds) override
    {
        const TripAdminRepository repository = trip_;
        co_await repository.reorderGroupKitList(groupId, itemIds);
    }

private:
    TripAdminRepository trip_;
};

} // namespace

// Screenshots, and tests of what the store cannot be made to do on cue, hand
// the screen a backend of their own.
std::unique_ptr<GroupKitListBackend> makeGroupKitListBackend() { return std::make_unique<AppGroupKitListBackend>(); }

} // namespace orvello
