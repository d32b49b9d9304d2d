#pragma once

#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What createList takes beyond its name, period and shop.
struct ShoppingListOptions {
    std::optional<QString> templateId;
    std::optional<QString> groupId;
    std::optional<QString> groupName;
    std::optional<QString> householdId;
};

// The fields of one item as the dialogs write them; absent values are
// written as null.
struct ShoppingItemFields {
    QString name;
    std::optional<qint64> itemCount;
    std::optional<double> size;
    std::optional<QString> sizeUnit;
    std::optional<QString> notes;
    std::optional<QString> barcode;
};

// The one gateway to shoppingLists, shoppingTemplates (with their items),
// users/{uid}/shopLayouts and the item photos (shoppingItems/{uid}/...).
// Cheap: whoever needs one makes their own. Every failure reaches the
// caller; without a signed-in user the operations that need one throw
// NoUserLoggedInError and write nothing.
//
// A list or template, its items and photos belong to its creator and, with
// a `householdId`, to that household's members; deleting a list stays its
// creator's ("Not authorised to modify this list"). Item writes change the
// list's counters in the same commit, so the counters never drift.
class ShoppingRepository {
public:
    using ListsHandler = std::function<void(const std::vector<ShoppingList>&)>;
    using TemplatesHandler = std::function<void(const std::vector<ShoppingTemplate>&)>;
    using ItemsHandler = std::function<void(const std::vector<ShoppingListItem>&)>;
    using TemplateItemsHandler = std::function<void(const std::vector<ShoppingTemplateItem>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // Not explicit, so a `ShoppingRepository repository = {}` default
    // argument gives the signed-in account's repository.
    ShoppingRepository();
    explicit ShoppingRepository(CurrentUserId currentUserId);

    // ---- one-shot reads ----
    // The user's own templates, or a household's.
    QCoro::Task<std::vector<ShoppingTemplate>> getTemplatesForContext(std::optional<QString> householdId) const;
    QCoro::Task<std::vector<ShoppingTemplateItem>> getTemplateItems(QString templateId) const;
    QCoro::Task<std::vector<ShoppingListItem>> getListItems(QString listId) const;
    // Every list the user created, newest createdAt first.
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() const;
    // users/{uid}/shopLayouts/{shopLayoutKey(shopName)}.groupOrder; empty
    // when there is none.
    QCoro::Task<QStringList> getShopLayout(QString shopName) const;
    QCoro::Task<> saveShopLayout(QString shopName, QStringList groupOrder) const;

    // ---- live queries: the whole result at every change, unordered unless
    // said; documents that are not valid records are left out (and logged) ----
    docstore::ListenerRegistration streamMyActiveLists(ListsHandler onLists, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamMyArchivedLists(ListsHandler onLists, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamHouseholdActiveLists(
        QString householdId, ListsHandler onLists, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamHouseholdArchivedLists(
        QString householdId, ListsHandler onLists, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamMyTemplates(TemplatesHandler onTemplates, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamHouseholdTemplates(
        QString householdId, TemplatesHandler onTemplates, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamListItems(QString listId, ItemsHandler onItems, ErrorHandler onError = {}) const;
    // By sortOrder.
    docstore::ListenerRegistration streamTemplateItems(
        QString templateId, TemplateItemsHandler onItems, ErrorHandler onError = {}) const;

    // ---- lists ----
    // One commit: the list and, from a template, its items (no photos).
    QCoro::Task<QString> createList(QString name, ShoppingPeriod period, QString shopName, ShoppingListOptions options = {}) const;
    QCoro::Task<> archiveList(QString listId, std::optional<double> totalCost = std::nullopt) const;
    QCoro::Task<> unarchiveList(QString listId) const;
    // The creator's alone; items and their photos go too.
    QCoro::Task<> deleteList(QString listId) const;
    QCoro::Task<> updateListLocation(QString listId, std::optional<QString> householdId) const;
    QCoro::Task<> copyItemsToList(std::vector<ShoppingListItem> items, QString targetListId) const;
    // A new active list holding copies of `items` (unticked, numbered from
    // 0, no photos), written in one commit with the list, so a failure
    // leaves no empty list behind. More items than one commit takes are
    // refused ("invalid-argument") and nothing is written.
    QCoro::Task<QString> createListWithItems(QString name, ShoppingPeriod period, QString shopName,
        std::optional<QString> householdId, std::vector<ShoppingListItem> items) const;
    QCoro::Task<> appendItemsToList(std::vector<ShoppingListItem> items, QString targetListId) const;

    // ---- templates ----
    QCoro::Task<QString> createTemplate(
        QString name, QString shopName, ShoppingPeriod period, std::optional<QString> householdId = std::nullopt) const;
    QCoro::Task<> updateTemplate(QString templateId, QString name, QString shopName, ShoppingPeriod period) const;
    QCoro::Task<QString> copyTemplate(QString name, ShoppingPeriod period, QString shopName, QString sourceTemplateId,
        std::optional<QString> householdId = std::nullopt) const;
    // Items and their photos go too.
    QCoro::Task<> deleteTemplate(QString templateId) const;
    QCoro::Task<> updateTemplateLocation(QString templateId, std::optional<QString> householdId) const;

    // ---- list items ----
    QCoro::Task<QString> addListItem(QString listId, ShoppingItemFields fields) const;
    QCoro::Task<> updateListItem(QString listId, QString itemId, ShoppingItemFields fields) const;
    // A tick that changes nothing (the item is ticked already) writes
    // nothing, so it is never counted twice; a missing item: "not-found".
    QCoro::Task<> tickListItem(QString itemId, QString listId, bool ticked) const;
    // Its photo goes too. The counters follow the item as stored, so a
    // stale `wasTicked` or a second delete cannot put them out.
    QCoro::Task<> deleteListItem(QString itemId, QString listId, bool wasTicked) const;
    // Quantities match the names by position; a shorter list or a null
    // entry gives that name no quantity keys.
    QCoro::Task<> addListItemsBulk(
        QString listId, QStringList names, std::vector<std::optional<ShoppingItemQty>> quantities = {}) const;
    // Without a quantity the three keys are removed.
    QCoro::Task<> bulkSetQuantity(QStringList itemIds, QString listId, std::optional<ShoppingItemQty> quantity) const;

    // ---- template items ----
    QCoro::Task<QString> addTemplateItem(QString templateId, ShoppingItemFields fields) const;
    QCoro::Task<> updateTemplateItem(QString templateId, QString itemId, ShoppingItemFields fields) const;
    QCoro::Task<> deleteTemplateItem(QString itemId, QString templateId) const;
    QCoro::Task<> addTemplateItemsBulk(
        QStringList names, QString templateId, std::vector<std::optional<ShoppingItemQty>> quantities = {}) const;
    QCoro::Task<> bulkSetTemplateQuantity(
        QStringList itemIds, std::optional<ShoppingItemQty> quantity, QString templateId) const;

    // ---- photos: the new download address; an old photo is deleted only
    // when the store resolves its address to this item's own object ----
    QCoro::Task<QString> uploadItemImage(
        QByteArray bytes, QString itemId, QString listId, std::optional<QString> existingImageUrl = std::nullopt) const;
    QCoro::Task<> removeItemImage(QString imageUrl, QString itemId, QString listId) const;
    QCoro::Task<QString> uploadTemplateItemImage(QByteArray bytes, QString itemId, QString templateId,
        std::optional<QString> existingImageUrl = std::nullopt) const;
    QCoro::Task<> removeTemplateItemImage(QString imageUrl, QString itemId, QString templateId) const;

    // The photo bytes of an address this store gave out; nothing for any
    // other address (tiles load only the store's own photos).
    QCoro::Task<std::optional<QByteArray>> loadItemImage(QString imageUrl) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
