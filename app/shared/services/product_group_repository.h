#pragma once

#include "app/shared/models/product_group.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// The signed-in user's product groups (users/{uid}/productGroups), seeded
// from the shared built-in set in systemProductGroups. A light object: make
// one where it is needed. Without a signed-in user the operations do nothing
// or give empty results, except addCustomGroup, which fails with
// "Not signed in". Store and server-function errors reach the caller.
class ProductGroupRepository {
public:
    using GroupsHandler = std::function<void(const std::vector<ProductGroup>& groups)>;
    using ErrorHandler = std::function<void(const docstore::StoreError& error)>;

    // The names a product is taken out of, per source group, applied in the
    // order given.
    using Removals = std::vector<std::pair<QString, QStringList>>;

    // What syncItemCategoryAcrossMembers hands to the household's other
    // members; either group name may be absent.
    struct ItemCategorySync {
        QString householdId;
        QStringList memberUids;
        QString itemName;
        std::optional<QString> addToGroupName;
        std::optional<QString> removeFromGroupName;
    };

    // Without a source of its own, the signed-in user is the account
    // service's current one.
    explicit ProductGroupRepository(CurrentUserId currentUserId = {});

    // The ten built-in groups with their 499 product names, in order; each
    // carries the fixed document id it is stored under in systemProductGroups.
    static const std::vector<ProductGroup>& builtInGroups();

    // Writes the built-in set when systemProductGroups is empty. The ids are
    // fixed, so two clients that seed at once write the same ten documents.
    static QCoro::Task<> seedSystemGroups();
    // Gives a user without groups a copy of the built-in set; never fails.
    // Two clients seeding the same user at once leave one copy.
    static QCoro::Task<> seedUserGroups(QString uid);

    // Ordered by sortOrder ascending (ties keep the store's order).
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() const;
    // The same list, delivered whole at every change; signed out, an
    // inactive registration that never delivers.
    docstore::ListenerRegistration streamMyGroups(GroupsHandler onGroups, ErrorHandler onError = {}) const;

    // Appends a custom group after the user's last one; returns its id.
    QCoro::Task<QString> addCustomGroup(QString name) const;
    QCoro::Task<> deleteGroup(QString groupId) const;
    // Replaces all of the user's groups with a fresh copy of the built-in set
    // under new ids, in one commit: when the copy cannot be made the old
    // groups stay and the error reaches the caller.
    QCoro::Task<> resetToSystemDefaults() const;

    // Both fail with "not-found" when the group does not exist.
    QCoro::Task<> addItemToGroup(QString groupId, QString productName) const;
    QCoro::Task<> removeItemFromGroup(QString groupId, QString productName) const;
    // One commit: all names into the target, then each source's names out of
    // that source.
    QCoro::Task<> bulkMoveItemsToGroup(QStringList productNames, QString targetGroupId, Removals removals) const;

    // Every product name of every group, sorted without regard to case;
    // duplicates stay.
    QCoro::Task<QStringList> getMyAllItems() const;

    // The server functions "syncItemCategoryToMembers" and
    // "syncHouseholdCategories"; their answers are not read.
    QCoro::Task<> syncItemCategoryAcrossMembers(ItemCategorySync request) const;
    QCoro::Task<> syncAllCategoriesToMembers(QStringList memberUids, QString householdId) const;

private:
    QString currentUid() const;
    // Applies an array transform to one group's `items`.
    QCoro::Task<> changeItems(QString groupId, docstore::Value transform) const;

    CurrentUserId currentUserId_;
};

} // namespace orvello
