#pragma once

#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/shared/models/product_group.h"
#include "app/shared/widgets/banner_queue.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// Everything the list screen asks of the world outside it. The app's one
// forwards to the shopping, product-group and household repositories;
// tests answer from memory.
class ShoppingListDetailBackend {
public:
    virtual ~ShoppingListDetailBackend() = default;

    virtual docstore::ListenerRegistration streamListItems(
        QString listId, ShoppingRepository::ItemsHandler onItems, ShoppingRepository::ErrorHandler onError) = 0;
    virtual QCoro::Task<QStringList> getMyAllItems() = 0;
    virtual QCoro::Task<std::vector<ProductGroup>> getMyGroups() = 0;
    virtual QCoro::Task<std::vector<ShoppingList>> getMyAllLists() = 0;
    virtual QCoro::Task<QStringList> getShopLayout(QString shopName) = 0;
    virtual QCoro::Task<> saveShopLayout(QString shopName, QStringList groupOrder) = 0;
    // The household's members; nothing for a household that is not found.
    virtual QCoro::Task<std::optional<QStringList>> householdMembers(QString householdId) = 0;
    virtual QCoro::Task<std::vector<ShoppingTemplate>> getTemplatesForContext(std::optional<QString> householdId) = 0;
    virtual QCoro::Task<std::vector<ShoppingTemplateItem>> getTemplateItems(QString templateId) = 0;
    virtual QCoro::Task<QString> addListItem(QString listId, ShoppingItemFields fields) = 0;
    virtual QCoro::Task<> tickListItem(QString itemId, QString listId, bool ticked) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> loadItemImage(QString imageUrl) = 0;

    // What the item dialogs are handed; tests leave the defaults.
    virtual ShoppingRepository repository() const { return ShoppingRepository(); }
    virtual ProductGroupRepository productGroups() const { return ProductGroupRepository(); }
};

// The backend of the running app.
std::unique_ptr<ShoppingListDetailBackend> makeShoppingListDetailBackend(
    ShoppingRepository repository = ShoppingRepository(), ProductGroupRepository productGroups = ProductGroupRepository());

// The open items of one group as the list shows them; `group` is none for
// "Other".
struct ShoppingGroupBucket {
    std::optional<ProductGroup> group;
    std::vector<ShoppingListItem> items;

    // "__other__" for "Other": the collapsed set's and the drag's key.
    QString key() const;
    // The empty text for "Other": what the stored group order holds.
    QString orderEntry() const;
    QString label() const;
};

// One row of the list's single model-backed view.
struct ShoppingRow {
    enum class Kind { progress, allTicked, reorderHint, divider, groupHeader, item, basketHeader };
    Kind kind = Kind::item;
    // item rows: the item; basket items are never selectable.
    std::optional<ShoppingListItem> item;
    bool inBasket = false;
    // group headers and the items under them: the bucket's index in
    // groupData() (-1 for the ungrouped forms).
    int block = -1;
    // groupHeader: the key, the label as shown (with the count while
    // collapsed) and the chevron.
    QString groupKey;
    QString text;
    bool collapsed = false;
};

// What the screen asks the person; the view shows dialogs, tests record.
struct ShoppingListDetailPrompts {
    std::function<void(BannerRequest request)> showBanner;
    std::function<QCoro::Task<>(ShoppingItemDialogContext context)> addItem;
    std::function<QCoro::Task<>(ShoppingItemDialogContext context, ShoppingListItem item)> editItem;
    std::function<QCoro::Task<>(ShoppingItemDialogContext context, ShoppingListItem item)> deleteItem;
};

// The list screen's data, grouping, modes and quick add, without widgets.
class ShoppingListDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr int kUnlistedPosition = 9999;
    static constexpr int kOtherSortOrder = 9999;

    ShoppingListDetailState(ShoppingListArgs args, std::unique_ptr<ShoppingListDetailBackend> backend,
        QObject* parent = nullptr);
    ~ShoppingListDetailState() override;

    // Unset prompts fall back to the app's dialogs and banner queue.
    void setPrompts(ShoppingListDetailPrompts prompts) { prompts_ = std::move(prompts); }
    // A template's items (the template screen): nothing is ticked, so there
    // is no progress line and no basket, and a failed supporting load goes
    // unreported. Set before start().
    void setTemplateForm(bool on) { templateForm_ = on; }
    bool isTemplateForm() const { return templateForm_; }
    // Follows the items and loads the supporting data.
    void start();
    // The supporting reads (the refresh action too); a failure is a banner.
    QCoro::Task<> loadSupportingData();
    // The desktop's pull-down: a load already running is the one asked for.
    QCoro::Task<> refreshSupportingData();
    bool isLoadingSupportingData() const { return loading_; }

    const ShoppingListArgs& args() const { return args_; }
    QString subtitle() const;

    // ---- supporting data ----
    const QStringList& productHistory() const { return productHistory_; }
    const QStringList& templateNames() const { return templateNames_; }
    const std::vector<ProductGroup>& productGroups() const { return groups_; }
    const std::vector<ShoppingList>& otherLists() const { return otherLists_; }
    const QStringList& householdMembers() const { return members_; }
    const QStringList& groupOrder() const { return groupOrder_; }
    // The item dialogs' fresh groups.
    void replaceGroups(std::vector<ProductGroup> groups);

    // ---- the items ----
    // Before the first result and after an error: the spinner.
    bool isWaiting() const { return !items_.has_value(); }
    bool isEmpty() const { return items_ && items_->empty(); }
    // Ascending sortOrder.
    const std::vector<ShoppingListItem>& openItems() const { return open_; }
    const std::vector<ShoppingListItem>& basketItems() const { return basket_; }
    int totalCount() const { return int(open_.size() + basket_.size()); }
    bool allTicked() const { return !isWaiting() && totalCount() > 0 && open_.empty(); }
    // "3 / 12".
    QString progressText() const;
    double progressFraction() const;
    std::vector<ShoppingGroupBucket> groupData() const;
    // The body as the view lists it.
    const std::vector<ShoppingRow>& rows() const { return rows_; }

    // ---- the screen's rules, for the view and for tests ----
    // Later group wins; only groups with items; A–Z sorts inside buckets.
    static std::vector<ShoppingGroupBucket> buildGroupData(const std::vector<ShoppingListItem>& openItems,
        const std::vector<ProductGroup>& groups, const QStringList& groupOrder, bool sortAZ);
    static bool groupComesBefore(const ShoppingGroupBucket& a, const ShoppingGroupBucket& b, const QStringList& groupOrder);
    // A drop: `newIndex` counts places before the block was taken out.
    template <typename T>
    static std::vector<T> movedBlock(std::vector<T> blocks, int oldIndex, int newIndex);
    static QString headerLabel(const ShoppingGroupBucket& bucket, bool collapsed);
    // The header buttons' tooltips.
    static QString azToolTip(bool on);
    static QString reorderToolTip(bool on, const QString& shopName);

    // ---- modes ----
    bool sortAZ() const { return sortAZ_; }
    bool reorderMode() const { return reorder_; }
    bool selectionMode() const { return selectionMode_; }
    const QStringList& selectedIds() const { return selected_; }
    bool isSelected(const QString& itemId) const { return selected_.contains(itemId); }
    QString selectionTitle() const;
    const QSet<QString>& collapsedGroups() const { return collapsed_; }
    void toggleSortAZ();
    void toggleReorder();
    void toggleCollapsed(const QString& groupKey);
    // Moves block `oldIndex` of groupData() and stores the shown order,
    // followed by the stored entries of the groups not shown.
    void dropGroup(int oldIndex, int newIndex);
    // The long press of an open item; nothing in selection mode.
    void enterSelection(const QString& itemId);
    void toggleSelection(const QString& itemId);
    void exitSelection();

    // ---- items ----
    QCoro::Task<> tick(ShoppingListItem item);
    // The quick-add bar.
    const std::vector<ShoppingSuggestion>& suggestions() const { return suggestions_; }
    void setQuickAddText(const QString& text);
    const QString& quickAddText() const { return quickAddText_; }
    QCoro::Task<> quickAdd(QString text);
    // The tune button: no suggestions, the add dialog, the bar's text kept.
    QCoro::Task<> openAddDialog();
    QCoro::Task<> openEditDialog(ShoppingListItem item);
    QCoro::Task<> openDeleteDialog(ShoppingListItem item);
    ShoppingItemDialogContext dialogContext(QWidget* screen) const;
    void setDialogScreen(QWidget* screen) { dialogScreen_ = screen; }

    // ---- thumbnails: each address read once; a failure is kept ----
    enum class ImageState { none, loading, loaded, failed };
    ImageState imageState(const QString& url) const;
    QImage image(const QString& url) const { return images_.value(url); }
    void requestImage(const QString& url);
    QCoro::Task<std::optional<QImage>> loadImage(QString url);

    // Test seams: a result or an error of the item query.
    void applyItems(const std::vector<ShoppingListItem>& items);
    void applyItemsError();

signals:
    // The rows changed (items, groups, modes).
    void changed();
    // Only the header and the bars: selection count, the flags.
    void modesChanged();
    void suggestionsChanged();
    void quickAddCleared();
    // A failed quick add hands the typed text back.
    void quickAddRestored(const QString& text);
    void imageReady(const QString& url);
    void loadingChanged(bool loading);

private:
    void rebuild();
    void showBanner(BannerRequest request);

    ShoppingListArgs args_;
    // Shared with running reads, which may outlive the screen.
    std::shared_ptr<ShoppingListDetailBackend> backend_;
    ShoppingListDetailPrompts prompts_;
    QPointer<QWidget> dialogScreen_;
    docstore::ListenerRegistration itemsListener_;
    bool loading_ = false;
    bool templateForm_ = false;

    QStringList productHistory_;
    QStringList templateNames_;
    std::vector<ProductGroup> groups_;
    std::vector<ShoppingList> otherLists_;
    QStringList members_;
    QStringList groupOrder_;

    std::optional<std::vector<ShoppingListItem>> items_;
    std::vector<ShoppingListItem> open_;
    std::vector<ShoppingListItem> basket_;
    std::vector<ShoppingRow> rows_;

    QSet<QString> collapsed_;
    bool sortAZ_ = false;
    bool reorder_ = false;
    bool selectionMode_ = false;
    QStringList selected_;
    QString quickAddText_;
    std::vector<ShoppingSuggestion> suggestions_;

    QHash<QString, ImageState> imageStates_;
    QHash<QString, QImage> images_;
};

template <typename T>
std::vector<T> ShoppingListDetailState::movedBlock(std::vector<T> blocks, int oldIndex, int newIndex)
{
    const int n = int(blocks.size());
    if (oldIndex < 0 || oldIndex >= n || newIndex < 0 || newIndex > n)
        return blocks;
    T taken = std::move(blocks[size_t(oldIndex)]);
    blocks.erase(blocks.begin() + oldIndex);
    const int at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    blocks.insert(blocks.begin() + at, std::move(taken));
    return blocks;
}

} // namespace orvello
