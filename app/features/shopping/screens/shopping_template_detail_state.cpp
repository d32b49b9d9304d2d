/*
 * Runs the template screen's data by putting a list state, grouping_, to work on template items.
 * Adapter presents the template backend to grouping_ as a list backend, but sends streamed items
 * to ShoppingTemplateDetailState::applyItems instead of to the list's own handlers. There they are
 * sorted, kept in items_ as template items, turned into list rows and handed to grouping_, after
 * which itemsChanged goes out. Grouping and selection are then read from grouping_, while the
 * dialogs look items up in items_ by the id both sides share. Saving details and creating a list
 * go straight to the shared backend.
 */
#include "app/features/shopping/screens/shopping_template_detail_state.h"

#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/log.h"

#include <algorithm>

namespace orvello {

namespace {

// The backend over the app's repositories. It holds both repositories by value, and repository()
// and productGroups() return copies of them.
class AppBackend : public ShoppingTemplateDetailBackend {
public:
    AppBackend(ShoppingRepository repository, ProductGroupRepository productGroups)
        : shopping_(std::move(repository))
        , groups_(std::move(productGroups))
    {
    }

    docstore::ListenerRegistration streamTemplateItems(QString templateId,
        ShoppingRepository::TemplateItemsHandler onItems, ShoppingRepository::ErrorHandler onError) override
    {
        return shopping_.streamTemplateItems(std::move(templateId), std::move(onItems), std::move(onError));
    }
    QCoro::Task<QStringList> getMyAllItems() override { return groups_.getMyAllItems(); }
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() override { return groups_.getMyGroups(); }
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() override { return shopping_.getMyAllLists(); }
    QCoro::Task<QStringList> getShopLayout(QString shopName) override { return shopping_.getShopLayout(std::move(shopName)); }
    QCoro::Task<> saveShopLayout(QString shopName, QStringList groupOrder) override
    {
        return shopping_.saveShopLayout(std::move(shopName), std::move(groupOrder));
    }
    QCoro::Task<> updateTemplate(QString templateId, QString name, QString shopName, ShoppingPeriod period) override
    {
        return shopping_.updateTemplate(std::move(templateId), std::move(name), std::move(shopName), period);
    }
    QCoro::Task<QString> createList(QString name, ShoppingPeriod period, QString shopName, ShoppingListOptions options) override
    {
        return shopping_.createList(std::move(name), period, std::move(shopName), std::move(options));
    }
    ShoppingRepository repository() const override { return shopping_; }
    ProductGroupRepository productGroups() const override { return groups_; }

private:
    ShoppingRepository shopping_;
    ProductGroupRepository groups_;
};

// A template item as the list's grouping reads it: an item never ticked.
ShoppingListItem asListItem(const ShoppingTemplateItem& item)
{
    // Fields not set here keep the defaults of ShoppingListItem. The id is carried over unchanged,
    // which is what lets a selected row be traced back to its template item through item().
    ShoppingListItem row;
    row.id = item.id;
    row.name = item.name;
    row.itemCount = item.itemCount;
    row.size = item.size;
    row.sizeUnit = item.sizeUnit;
    row.notes = item.notes;
    row.barcode = item.barcode;
    row.sortOrder = item.sortOrder;
    row.imageUrl = item.imageUrl;
    return row;
}

// This and the next helper are coroutines that finish with an empty vector, so an Adapter override
// can stay a plain function and return their task.
QCoro::Task<std::vector<ShoppingTemplate>> noTemplates()
{
    co_return std::vector<ShoppingTemplate>();
}

QCoro::Task<std::vector<ShoppingTemplateItem>> noTemplateItems()
{
    co_return std::vector<ShoppingTemplateItem>();
}

} // namespace

std::unique_ptr<ShoppingTemplateDetailBackend> makeShoppingTemplateDetailBackend(
    ShoppingRepository repository, ProductGroupRepository productGroups)
{
    return std::make_unique<AppBackend>(std::move(repository), std::move(productGroups));
}

// The list state's backend over the template's: the items are the
// template's, and what a template has no use for (ticks, quick add,
// households, template names) answers nothing.
class ShoppingTemplateDetailState::Adapter : public ShoppingListDetailBackend {
public:
    // The adapter takes its own share of the backend. It is owned by grouping_, a QObject child
    // that is deleted only after the members of ShoppingTemplateDetailState are gone, so a bare
    // reference to backend_ would dangle in between.
    Adapter(std::shared_ptr<ShoppingTemplateDetailBackend> backend, ShoppingTemplateDetailState* owner)
        : backend_(std::move(backend))
        , owner_(owner)
    {
    }

    // The list id passed in is really the template's id, because the constructor puts templateId
    // into listArgs.listId. The caller's two handlers are left unnamed and are never called:
    // results reach the list state through the owner, which has to see the template items first.
    docstore::ListenerRegistration streamListItems(
        QString listId, ShoppingRepository::ItemsHandler, ShoppingRepository::ErrorHandler) override
    {
        // A result can arrive after the state has been destroyed. The handlers therefore capture a
        // QPointer, which turns null by then, and not this or owner_.
        QPointer<ShoppingTemplateDetailState> owner(owner_);
        return backend_->streamTemplateItems(
            std::move(listId),
            [owner](const std::vector<ShoppingTemplateItem>& items) {
                if (owner)
                    owner->applyItems(items);
            },
            [owner](const docstore::StoreError& error) {
                // Logged before the owner is checked, so a failure is recorded even when the
                // screen has already gone.
                log::logFailure(log::ui(), u"ShoppingTemplateDetailState.streamTemplateItems", error);
                if (owner)
                    owner->applyItemsError();
            });
    }
    QCoro::Task<QStringList> getMyAllItems() override { return backend_->getMyAllItems(); }
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() override { return backend_->getMyGroups(); }
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() override { return backend_->getMyAllLists(); }
    QCoro::Task<QStringList> getShopLayout(QString shopName) override { return backend_->getShopLayout(std::move(shopName)); }
    QCoro::Task<> saveShopLayout(QString shopName, QStringList groupOrder) override
    {
        return backend_->saveShopLayout(std::move(shopName), std::move(groupOrder));
    }
    QCoro::Task<std::optional<QStringList>> householdMembers(QString) override
    {
        // No value, as opposed to an empty list: the template view has no household members to
        // offer.
        co_return std::nullopt;
    }
    QCoro::Task<std::vector<ShoppingTemplate>> getTemplatesForContext(std::optional<QString>) override
    {
        return noTemplates();
    }
    QCoro::Task<std::vector<ShoppingTemplateItem>> getTemplateItems(QString) override { return noTemplateItems(); }
    QCoro::Task<QString> addListItem(QString, ShoppingItemFields) override
    {
        // There is no co_return here, so this is an ordinary function and the error is thrown by
        // the call itself, before any task exists to await. The same holds for tickListItem.
        throw docstore::StoreError::failedPrecondition(QStringLiteral("A template has no quick add."));
    }
    QCoro::Task<> tickListItem(QString, QString, bool) override
    {
        throw docstore::StoreError::failedPrecondition(QStringLiteral("A template's items are not ticked."));
    }
    QCoro::Task<std::optional<QByteArray>> loadItemImage(QString) override
    {
        co_return std::nullopt;
    }
    ShoppingRepository repository() const override { return backend_->repository(); }
    ProductGroupRepository productGroups() const override { return backend_->productGroups(); }

private:
    std::shared_ptr<ShoppingTemplateDetailBackend> backend_;
    // Not owned. The owner is the QObject parent of the list state that holds this adapter.
    ShoppingTemplateDetailState* owner_;
};

// Builds the list state on an adapter over the same backend, with the template's id, name, shop
// and period standing in for a list's. Nothing is requested from the backend by this code until
// start() or loadSupportingData() is called.
ShoppingTemplateDetailState::ShoppingTemplateDetailState(
    ShoppingTemplateArgs args, std::unique_ptr<ShoppingTemplateDetailBackend> backend, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , backend_(std::move(backend))
{
    ShoppingListArgs listArgs;
    listArgs.listId = args_.templateId;
    listArgs.listName = args_.templateName;
    listArgs.shopName = args_.shopName;
    listArgs.period = args_.period;
    auto adapter = std::make_unique<Adapter>(backend_, this);
    // The raw pointer has to be taken before the unique_ptr is moved into the list state on the
    // next line, since the local is null afterwards.
    adapter_ = adapter.get();
    grouping_ = new ShoppingListDetailState(std::move(listArgs), std::move(adapter), this);
    grouping_->setTemplateForm(true);
    // Has to come after grouping_ exists, because setPrompts passes a banner handler on to it.
    // With empty prompts, banners go to the BannerQueue.
    setPrompts({});
}

ShoppingTemplateDetailState::~ShoppingTemplateDetailState() = default;

// Replaces the whole set, so a prompt left unset in the new one loses its earlier handler. The
// list state is given only a banner prompt, which leads back to showBanner() here; its banners
// thus follow the same choice between prompt and queue.
void ShoppingTemplateDetailState::setPrompts(ShoppingTemplateDetailPrompts prompts)
{
    prompts_ = std::move(prompts);
    ShoppingListDetailPrompts inner;
    QPointer<ShoppingTemplateDetailState> self(this);
    inner.showBanner = [self](BannerRequest request) {
        if (self)
            self->showBanner(std::move(request));
    };
    grouping_->setPrompts(std::move(inner));
}

void ShoppingTemplateDetailState::start()
{
    grouping_->start();
}

QCoro::Task<> ShoppingTemplateDetailState::loadSupportingData()
{
    return grouping_->loadSupportingData();
}

QString ShoppingTemplateDetailState::subtitle() const
{
    return grouping_->subtitle();
}

const QStringList& ShoppingTemplateDetailState::productHistory() const { return grouping_->productHistory(); }
const std::vector<ProductGroup>& ShoppingTemplateDetailState::productGroups() const { return grouping_->productGroups(); }
// No list has the template's id, so the list state's "other lists" are all of them.
const std::vector<ShoppingList>& ShoppingTemplateDetailState::allLists() const { return grouping_->otherLists(); }
const QStringList& ShoppingTemplateDetailState::groupOrder() const { return grouping_->groupOrder(); }

void ShoppingTemplateDetailState::replaceGroups(std::vector<ProductGroup> groups)
{
    grouping_->replaceGroups(std::move(groups));
}

bool ShoppingTemplateDetailState::isWaiting() const { return grouping_->isWaiting(); }
bool ShoppingTemplateDetailState::isEmpty() const { return grouping_->isEmpty(); }

// A linear search that returns a copy, so the result stays valid when the next applyItems replaces
// items_. An unknown id gives no value.
std::optional<ShoppingTemplateItem> ShoppingTemplateDetailState::item(const QString& itemId) const
{
    for (const ShoppingTemplateItem& item : items_)
        if (item.id == itemId)
            return item;
    return std::nullopt;
}

void ShoppingTemplateDetailState::applyItems(const std::vector<ShoppingTemplateItem>& items)
{
    items_ = items;
    // The sort is stable, so items with equal sortOrder keep the order they arrived in: A(2),
    // B(1), C(1) becomes B, C, A.
    std::stable_sort(items_.begin(), items_.end(),
        [](const ShoppingTemplateItem& a, const ShoppingTemplateItem& b) { return a.sortOrder < b.sortOrder; });
    std::vector<ShoppingListItem> rows;
    rows.reserve(items_.size());
    for (const ShoppingTemplateItem& item : items_)
        rows.push_back(asListItem(item));
    // items_ is already complete at this point, so code that reacts to the list state's update can
    // find each row through item(). itemsChanged follows last, when both sides agree.
    grouping_->applyItems(rows);
    emit itemsChanged();
}

void ShoppingTemplateDetailState::applyItemsError()
{
    // An error drops the items shown so far instead of keeping the last good result, and the list
    // state is told before itemsChanged is emitted.
    items_.clear();
    grouping_->applyItemsError();
    emit itemsChanged();
}

bool ShoppingTemplateDetailState::selectionMode() const { return grouping_->selectionMode(); }
const QStringList& ShoppingTemplateDetailState::selectedIds() const { return grouping_->selectedIds(); }

std::vector<ShoppingTemplateItem> ShoppingTemplateDetailState::selectedItems() const
{
    std::vector<ShoppingTemplateItem> chosen;
    // Follows the order of the ids, not of items_. If the ids are c, x, a and x has left the
    // template, the result is c, a.
    for (const QString& id : grouping_->selectedIds())
        if (std::optional<ShoppingTemplateItem> found = item(id))
            chosen.push_back(std::move(*found));
    return chosen;
}

void ShoppingTemplateDetailState::exitSelection()
{
    grouping_->exitSelection();
}

ShoppingItemDialogContext ShoppingTemplateDetailState::dialogContext(QWidget* screen) const
{
    return grouping_->dialogContext(screen);
}

ShoppingRepository ShoppingTemplateDetailState::repository() const { return backend_->repository(); }
ProductGroupRepository ShoppingTemplateDetailState::productGroupRepository() const { return backend_->productGroups(); }

void ShoppingTemplateDetailState::showBanner(BannerRequest request)
{
    if (prompts_.showBanner)
        prompts_.showBanner(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

QCoro::Task<> ShoppingTemplateDetailState::openAddDialog()
{
    // dialogScreen_ is a QPointer, so a screen widget that was never set or has been destroyed is
    // passed on as null.
    ShoppingItemDialogContext context = dialogContext(dialogScreen_);
    if (prompts_.addItem) {
        // The function is copied to the coroutine's frame because setPrompts may replace prompts_
        // while the dialog is open, which would destroy the callable, and whatever it captured, in
        // mid-run. The edit and delete dialogs do the same.
        const auto prompt = prompts_.addItem;
        co_await prompt(std::move(context));
    } else {
        co_await showAddTemplateItemDialog(std::move(context));
    }
}

QCoro::Task<> ShoppingTemplateDetailState::openEditDialog(QString itemId)
{
    // The dialog gets the item as it is now; updates streamed in while it is open do not change
    // this copy. An id no longer in the template opens nothing.
    std::optional<ShoppingTemplateItem> found = item(itemId);
    if (!found)
        co_return;
    ShoppingItemDialogContext context = dialogContext(dialogScreen_);
    if (prompts_.editItem) {
        const auto prompt = prompts_.editItem;
        co_await prompt(std::move(context), std::move(*found));
    } else {
        co_await showEditTemplateItemDialog(std::move(context), std::move(*found));
    }
}

QCoro::Task<> ShoppingTemplateDetailState::openDeleteDialog(QString itemId)
{
    // Looked up before anything is awaited, as for editing, so a stale id ends here without a
    // dialog.
    std::optional<ShoppingTemplateItem> found = item(itemId);
    if (!found)
        co_return;
    ShoppingItemDialogContext context = dialogContext(dialogScreen_);
    if (prompts_.deleteItem) {
        const auto prompt = prompts_.deleteItem;
        co_await prompt(std::move(context), std::move(*found));
    } else {
        co_await showDeleteTemplateItemDialog(std::move(context), std::move(*found));
    }
}

// ---- the template's own dialogs ----

ShoppingTemplateDetails ShoppingTemplateDetailState::editStart() const
{
    return {args_.templateName, args_.shopName, args_.period};
}

ShoppingTemplateDetails ShoppingTemplateDetailState::createListStart() const
{
    // Joins shop and period with one space. The template's own name is not used.
    return {args_.shopName + QLatin1Char(' ') + shoppingPeriodLabel(args_.period), args_.shopName, args_.period};
}

bool ShoppingTemplateDetailState::isComplete(const ShoppingTemplateDetails& details)
{
    // Both names must have something left after trimming: "Party" with a shop of two spaces is
    // incomplete. The period is not checked.
    return !trimBlanks(details.name).isEmpty() && !trimBlanks(details.shopName).isEmpty();
}

QCoro::Task<bool> ShoppingTemplateDetailState::saveDetails(ShoppingTemplateDetails details)
{
    if (!isComplete(details))
        co_return false;
    // The local share keeps the backend alive if the screen closes during the write. After the
    // await no member is touched, so resuming without this object does no harm.
    std::shared_ptr<ShoppingTemplateDetailBackend> backend = backend_;
    // args_ is left as it was, so editStart() gives the old values again even after a successful
    // save.
    co_await backend->updateTemplate(args_.templateId, trimBlanks(details.name), trimBlanks(details.shopName), details.period);
    co_return true;
}

QCoro::Task<std::optional<ShoppingCreatedList>> ShoppingTemplateDetailState::createList(ShoppingTemplateDetails details)
{
    if (!isComplete(details))
        co_return std::nullopt;
    std::shared_ptr<ShoppingTemplateDetailBackend> backend = backend_;
    ShoppingCreatedList created;
    created.name = trimBlanks(details.name);
    created.shopName = trimBlanks(details.shopName);
    created.period = details.period;
    // No group and no household: a list made from a household's template is
    // the user's own.
    ShoppingListOptions options;
    options.templateId = args_.templateId;
    // The names are passed as copies because created is still returned to the caller. The id is
    // filled in last, and a throwing write leaves the coroutine before any list is returned.
    created.id = co_await backend->createList(created.name, created.period, created.shopName, std::move(options));
    co_return created;
}

void ShoppingTemplateDetailState::openCreatedList(const ShoppingCreatedList& list)
{
    // Unlike the other prompts this one has no fallback: with openList unset, nothing opens.
    if (prompts_.openList)
        prompts_.openList(list);
}

} // namespace orvello
