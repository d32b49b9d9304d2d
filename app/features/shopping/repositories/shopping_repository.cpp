#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "app/features/shopping/repositories/shopping_repository.h"

// Stub: the data helper replaces this file.
namespace orvello {

ShoppingRepository::ShoppingRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

QCoro::Task<std::vector<ShoppingTemplate>> ShoppingRepository::getTemplatesForContext(std::optional<QString> householdId) const
{
    co_return {};
}

QCoro::Task<std::vector<ShoppingTemplateItem>> ShoppingRepository::getTemplateItems(QString templateId) const
{
    co_return {};
}

QCoro::Task<std::vector<ShoppingListItem>> ShoppingRepository::getListItems(QString listId) const
{
    co_return {};
}

QCoro::Task<std::vector<ShoppingList>> ShoppingRepository::getMyAllLists() const
{
    co_return {};
}

QCoro::Task<QStringList> ShoppingRepository::getShopLayout(QString shopName) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::saveShopLayout(QString shopName, QStringList groupOrder) const
{
    co_return;
}

docstore::ListenerRegistration ShoppingRepository::streamMyActiveLists(ListsHandler onLists, ErrorHandler onError) const
{
    return {};
}

docstore::ListenerRegistration ShoppingRepository::streamMyArchivedLists(ListsHandler onLists, ErrorHandler onError) const
{
    return {};
}

docstore::ListenerRegistration ShoppingRepository::streamHouseholdActiveLists(QString householdId, ListsHandler onLists, ErrorHandler onError) const
{
    return {};
}

docstore::ListenerRegistration ShoppingRepository::streamHouseholdArchivedLists(QString householdId, ListsHandler onLists, ErrorHandler onError) const
{
    return {};
}

docstore::ListenerRegistration ShoppingRepository::streamMyTemplates(TemplatesHandler onTemplates, ErrorHandler onError) const
{
    return {};
}

docstore::ListenerRegistration ShoppingRepository::streamHouseholdTemplates(QString householdId, TemplatesHandler onTemplates, ErrorHandler onError) const
{
    return {};
}

docstore::ListenerRegistration ShoppingRepository::streamListItems(QString listId, ItemsHandler onItems, ErrorHandler onError) const
{
    return {};
}

docstore::ListenerRegistration ShoppingRepository::streamTemplateItems(QString templateId, TemplateItemsHandler onItems, ErrorHandler onError) const
{
    return {};
}

QCoro::Task<QString> ShoppingRepository::createList(QString name, ShoppingPeriod period, QString shopName, ShoppingListOptions options) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::archiveList(QString listId, std::optional<double> totalCost) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::unarchiveList(QString listId) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::deleteList(QString listId) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::updateListLocation(QString listId, std::optional<QString> householdId) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::copyItemsToList(std::vector<ShoppingListItem> items, QString targetListId) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::appendItemsToList(std::vector<ShoppingListItem> items, QString targetListId) const
{
    co_return;
}

QCoro::Task<QString> ShoppingRepository::createTemplate(QString name, QString shopName, ShoppingPeriod period, std::optional<QString> householdId) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::updateTemplate(QString templateId, QString name, QString shopName, ShoppingPeriod period) const
{
    co_return;
}

QCoro::Task<QString> ShoppingRepository::copyTemplate(QString name, ShoppingPeriod period, QString shopName, QString sourceTemplateId, std::optional<QString> householdId) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::deleteTemplate(QString templateId) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::updateTemplateLocation(QString templateId, std::optional<QString> householdId) const
{
    co_return;
}

QCoro::Task<QString> ShoppingRepository::addListItem(QString listId, ShoppingItemFields fields) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::updateListItem(QString listId, QString itemId, ShoppingItemFields fields) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::tickListItem(QString itemId, QString listId, bool ticked) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::deleteListItem(QString itemId, QString listId, bool wasTicked) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::addListItemsBulk(QString listId, QStringList names, std::vector<std::optional<ShoppingItemQty>> quantities) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::bulkSetQuantity(QStringList itemIds, QString listId, std::optional<ShoppingItemQty> quantity) const
{
    co_return;
}

QCoro::Task<QString> ShoppingRepository::addTemplateItem(QString templateId, ShoppingItemFields fields) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::updateTemplateItem(QString templateId, QString itemId, ShoppingItemFields fields) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::deleteTemplateItem(QString itemId, QString templateId) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::addTemplateItemsBulk(QStringList names, QString templateId, std::vector<std::optional<ShoppingItemQty>> quantities) const
{
    co_return;
}

QCoro::Task<> ShoppingRepository::bulkSetTemplateQuantity(QStringList itemIds, std::optional<ShoppingItemQty> quantity, QString templateId) const
{
    co_return;
}

QCoro::Task<QString> ShoppingRepository::uploadItemImage(QByteArray bytes, QString itemId, QString listId, std::optional<QString> existingImageUrl) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::removeItemImage(QString imageUrl, QString itemId, QString listId) const
{
    co_return;
}

QCoro::Task<QString> ShoppingRepository::uploadTemplateItemImage(QByteArray bytes, QString itemId, QString templateId, std::optional<QString> existingImageUrl) const
{
    co_return {};
}

QCoro::Task<> ShoppingRepository::removeTemplateItemImage(QString imageUrl, QString itemId, QString templateId) const
{
    co_return;
}

QCoro::Task<std::optional<QByteArray>> ShoppingRepository::loadItemImage(QString imageUrl) const
{
    co_return {};
}

} // namespace orvello
