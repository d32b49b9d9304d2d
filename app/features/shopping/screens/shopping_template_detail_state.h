#pragma once

#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_period.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/models/product_group.h"
#include "app/shared/widgets/banner_queue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

class ShoppingListDetailState;

// What the template screen is opened with; fixed for its life, whatever
// "Edit template" saves.
struct ShoppingTemplateArgs {
    QString templateId;
    QString templateName;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::adhoc;
};

// Everything the template screen asks of the world outside it; tests
// answer from memory.
class ShoppingTemplateDetailBackend {
public:
    virtual ~ShoppingTemplateDetailBackend() = default;

    virtual docstore::ListenerRegistration streamTemplateItems(QString templateId,
        ShoppingRepository::TemplateItemsHandler onItems, ShoppingRepository::ErrorHandler onError) = 0;
    virtual QCoro::Task<QStringList> getMyAllItems() = 0;
    virtual QCoro::Task<std::vector<ProductGroup>> getMyGroups() = 0;
    virtual QCoro::Task<std::vector<ShoppingList>> getMyAllLists() = 0;
    virtual QCoro::Task<QStringList> getShopLayout(QString shopName) = 0;
    virtual QCoro::Task<> saveShopLayout(QString shopName, QStringList groupOrder) = 0;
    virtual QCoro::Task<> updateTemplate(QString templateId, QString name, QString shopName, ShoppingPeriod period) = 0;
    virtual QCoro::Task<QString> createList(QString name, ShoppingPeriod period, QString shopName, ShoppingListOptions options) = 0;

    // What the item dialogs and the actions are handed; tests leave the defaults.
    virtual ShoppingRepository repository() const { return ShoppingRepository(); }
    virtual ProductGroupRepository productGroups() const { return ProductGroupRepository(); }
};

std::unique_ptr<ShoppingTemplateDetailBackend> makeShoppingTemplateDetailBackend(
    ShoppingRepository repository = ShoppingRepository(), ProductGroupRepository productGroups = ProductGroupRepository());

// The entries of "Edit template" and "Create list from template".
struct ShoppingTemplateDetails {
    QString name;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::adhoc;
};

// The list made from the template, as the list screen is opened with it.
struct ShoppingCreatedList {
    QString id;
    QString name;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::adhoc;
};

// What the screen asks the person; the view shows dialogs, tests record.
struct ShoppingTemplateDetailPrompts {
    std::function<void(BannerRequest request)> showBanner;
    std::function<QCoro::Task<>(ShoppingItemDialogContext context)> addItem;
    std::function<QCoro::Task<>(ShoppingItemDialogContext context, ShoppingTemplateItem item)> editItem;
    std::function<QCoro::Task<>(ShoppingItemDialogContext context, ShoppingTemplateItem item)> deleteItem;
    // Opens the list screen for the list just made.
    std::function<void(ShoppingCreatedList list)> openList;
};

// The template screen's data and modes, without widgets. Grouping, the
// shop's group order, collapsing, A–Z, reorder and selection are the list
// screen's own, run by a list state in its template form (grouping()).
class ShoppingTemplateDetailState : public QObject {
    Q_OBJECT
public:
    ShoppingTemplateDetailState(ShoppingTemplateArgs args, std::unique_ptr<ShoppingTemplateDetailBackend> backend,
        QObject* parent = nullptr);
    ~ShoppingTemplateDetailState() override;

    // Unset prompts fall back to the app's dialogs and banner queue.
    void setPrompts(ShoppingTemplateDetailPrompts prompts);
    // Follows the items and loads the supporting data.
    void start();
    // Run once on opening; a failure replaces nothing and is not reported.
    QCoro::Task<> loadSupportingData();

    const ShoppingTemplateArgs& args() const { return args_; }
    // "Tesco · Weekly".
    QString subtitle() const;
    // The list state in its template form, which the view draws from.
    ShoppingListDetailState* grouping() const { return grouping_; }

    // ---- supporting data ----
    const QStringList& productHistory() const;
    const std::vector<ProductGroup>& productGroups() const;
    // Every list the user created, active or archived.
    const std::vector<ShoppingList>& allLists() const;
    const QStringList& groupOrder() const;
    // A dialog's fresh (or locally updated) copy of the groups.
    void replaceGroups(std::vector<ProductGroup> groups);

    // ---- the items, ascending sortOrder ----
    bool isWaiting() const;
    bool isEmpty() const;
    const std::vector<ShoppingTemplateItem>& items() const { return items_; }
    std::optional<ShoppingTemplateItem> item(const QString& itemId) const;

    // ---- selection (the list screen's) ----
    bool selectionMode() const;
    // In the order the ids were selected.
    const QStringList& selectedIds() const;
    // The selected items in selection order; ids gone from the template are skipped.
    std::vector<ShoppingTemplateItem> selectedItems() const;
    void exitSelection();

    // What the item dialogs and the actions work with.
    ShoppingItemDialogContext dialogContext(QWidget* screen) const;
    void setDialogScreen(QWidget* screen) { dialogScreen_ = screen; }
    ShoppingRepository repository() const;
    ProductGroupRepository productGroupRepository() const;
    void showBanner(BannerRequest request);

    QCoro::Task<> openAddDialog();
    QCoro::Task<> openEditDialog(QString itemId);
    QCoro::Task<> openDeleteDialog(QString itemId);

    // ---- the template's own dialogs ----
    // What the dialogs start from: the screen's arguments, every time.
    ShoppingTemplateDetails editStart() const;
    // "Tesco Weekly".
    ShoppingTemplateDetails createListStart() const;
    // Nothing is written (false) while a name or a shop name is blank.
    static bool isComplete(const ShoppingTemplateDetails& details);
    // "Save": throws what the write threw; false when there was nothing to save.
    QCoro::Task<bool> saveDetails(ShoppingTemplateDetails details);
    // "Create": a personal list filled from the template, or nothing when
    // incomplete; throws what the write threw.
    QCoro::Task<std::optional<ShoppingCreatedList>> createList(ShoppingTemplateDetails details);
    // After the dialog has closed: opens the list screen while this one is open.
    void openCreatedList(const ShoppingCreatedList& list);

    // Test seams: a result or an error of the item query.
    void applyItems(const std::vector<ShoppingTemplateItem>& items);
    void applyItemsError();

signals:
    // The items arrived or went (the spinner, the empty state).
    void itemsChanged();

private:
    class Adapter;

    ShoppingTemplateArgs args_;
    // Shared with running reads and writes, which may outlive the screen.
    std::shared_ptr<ShoppingTemplateDetailBackend> backend_;
    ShoppingTemplateDetailPrompts prompts_;
    QPointer<QWidget> dialogScreen_;
    ShoppingListDetailState* grouping_ = nullptr;
    Adapter* adapter_ = nullptr;
    bool waiting_ = true;
    std::vector<ShoppingTemplateItem> items_;
};

} // namespace orvello
