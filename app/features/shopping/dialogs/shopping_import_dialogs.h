#pragma once

// Filling a list or template from a CSV file, pasted text, another list or a
// product group, combining lists, and writing a CSV file out. The list and
// template screens hand in plain values (a target); everything here runs on
// those, so both screens share one behaviour, and tests drive it without a
// screen behind it.

#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/features/shopping/services/shopping_csv.h"
#include "app/features/shopping/services/shopping_paste.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/widgets/banner_queue.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

class AppDialog;

// What an import works on: the open list or template, as its screen knows it.
struct ShoppingImportTarget {
    enum class Kind { list, shoppingTemplate };
    Kind kind = Kind::list;
    QString id;
    QString name;
    // The screen, its groups (ascending sortOrder), household, members and
    // the hand-back of fresh groups; the screen going away stops every step
    // that would touch it.
    ShoppingItemDialogContext context;
    // The user's lists the dialogs offer (the list screen leaves out its own).
    std::vector<ShoppingList> candidateLists;

    bool isList() const { return kind == Kind::list; }
};

// The outside calls, so tests can record them or make one fail.
struct ShoppingImportServices {
    // addListItemsBulk or addTemplateItemsBulk, by the target's kind.
    std::function<QCoro::Task<>(QString containerId, QStringList names, std::vector<std::optional<ShoppingItemQty>>)>
        addItemsBulk;
    std::function<QCoro::Task<>(std::vector<ShoppingListItem> items, QString listId)> appendItemsToList;
    std::function<QCoro::Task<std::vector<ShoppingListItem>>(QString listId)> getListItems;
    std::function<QCoro::Task<std::vector<ShoppingTemplateItem>>(QString templateId)> getTemplateItems;
    // One write for all the names a group gains.
    std::function<QCoro::Task<>(QString groupId, QStringList names)> addItemsToGroup;
    std::function<QCoro::Task<>(QString groupId, QString name)> addItemToGroup;
    std::function<QCoro::Task<>(QString groupId, QString name)> removeItemFromGroup;
    std::function<QCoro::Task<std::vector<ProductGroup>>()> getMyGroups;
    std::function<QCoro::Task<>(ProductGroupRepository::ItemCategorySync request)> syncItemCategory;
    std::function<QCoro::Task<std::optional<PickedFile>>(QStringList extensions)> pickFile;
    // Writes the bytes under the file name and hands them to the share step.
    std::function<QCoro::Task<>(QByteArray bytes, QString fileName, QString subject)> share;
    std::function<void(BannerRequest request)> banner;

    static ShoppingImportServices forTarget(const ShoppingImportTarget& target);
};

// Test seam: while set, forTarget hands its services to this to change.
void setShoppingImportServicesHook(std::function<void(ShoppingImportServices&)> hook);

// "Import failed: " and the error: what a failed add shows; its dialog stays.
QString shoppingImportFailure(const std::exception_ptr& failure);

// ---- the writes behind the add buttons; failures reach the caller ----

// The rows in file order, one bulk write; then each group its new names in
// one write (groups in the order their first row comes); then the groups
// read again for the screen.
QCoro::Task<> addShoppingCsvRows(ShoppingImportTarget target, std::vector<ShoppingCsvRow> rows,
    ShoppingImportServices services);
// The names in one bulk write; then per item its group writes and, on a
// household list, the hand-on; then the groups read again.
QCoro::Task<> addShoppingPastedItems(ShoppingImportTarget target, std::vector<PastedItem> items,
    ShoppingImportServices services);
// Names only, in the order given.
QCoro::Task<> addShoppingNames(ShoppingImportTarget target, QStringList names, ShoppingImportServices services);

// ---- the preview's rows, drawn by one view however long the file ----

class ShoppingCsvPreviewModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { nameRole = Qt::UserRole + 1, quantityRole, chipRole, assignedRole };
    explicit ShoppingCsvPreviewModel(std::vector<ShoppingCsvRow> rows, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const std::vector<ShoppingCsvRow>& rows() const { return rows_; }
    void setGroup(int row, std::optional<ProductGroup> group);

private:
    std::vector<ShoppingCsvRow> rows_;
};

// ---- the dialogs; each completes when it has closed ----

// Builds the preview of `rows` (not shown): the bench and the screenshots
// use it as the import does.
AppDialog* buildShoppingCsvPreview(ShoppingImportTarget target, std::vector<ShoppingCsvRow> rows,
    ShoppingImportServices services, QWidget* parent);

QCoro::Task<> importShoppingCsv(ShoppingImportTarget target, ShoppingImportServices services);
QCoro::Task<> exportShoppingCsv(ShoppingImportTarget target, ShoppingImportServices services);
QCoro::Task<> pasteShoppingItems(ShoppingImportTarget target, ShoppingImportServices services);
QCoro::Task<> combineShoppingLists(ShoppingImportTarget target, ShoppingImportServices services);
QCoro::Task<> importFromShoppingList(ShoppingImportTarget target, ShoppingImportServices services);
QCoro::Task<> importFromProductGroup(ShoppingImportTarget target, ShoppingImportServices services);

} // namespace orvello
