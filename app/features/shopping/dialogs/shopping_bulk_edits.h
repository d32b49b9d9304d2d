#pragma once

// The bulk edits of the selected items and the household category sync,
// shared by the list and the template screen: each screen hands in plain
// values (its dialog context, the selection) and the two steps that change
// it, so one core serves both.

#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/shared/widgets/banner_queue.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

// What a bulk edit works on. `items.screen` closing stops every later step
// that would change the screen; `endSelection` and `items.replaceGroups`
// are called only while it is open.
struct ShoppingBulkEditContext {
    ShoppingItemDialogContext items;
    bool isTemplate = false;
    // In the order of selection.
    QStringList selectedIds;
    std::function<void()> endSelection;
};

// What the bulk edits ask the person; unset entries use the app's dialogs
// and banner queue.
struct ShoppingBulkEditPrompts {
    // The chosen group, or nothing when dismissed.
    std::function<QCoro::Task<std::optional<ProductGroup>>(QWidget* parent, std::vector<ProductGroup> groups)> pickCategory;
    // The quantity field's values on "Apply", nothing on "Cancel".
    std::function<QCoro::Task<std::optional<ShoppingItemQty>>(QWidget* parent, int count)> askQuantity;
    // true for "Sync now".
    std::function<QCoro::Task<bool>(QWidget* parent)> confirmSync;
    std::function<void(BannerRequest request)> showBanner;
    std::function<void()> hideBanner;
};

// "Set quantity for N items": Apply stores the entered quantity on every
// selected item, or clears theirs when the field is empty, then ends the
// selection. A failed write keeps the selection for another try.
QCoro::Task<> bulkEditShoppingQuantity(ShoppingBulkEditContext context, ShoppingBulkEditPrompts prompts = {});
// Files the selected items under the group picked, skipping those already
// in it; the household hand-on (lists) and the groups' reload follow in the
// background. A failed move hides "Saving…" and reports the error.
QCoro::Task<> bulkAssignShoppingCategory(ShoppingBulkEditContext context, ShoppingBulkEditPrompts prompts = {});
// "Sync categories to household" (lists with a household).
QCoro::Task<> syncAllShoppingCategories(ShoppingBulkEditContext context, ShoppingBulkEditPrompts prompts = {});

// The app's "Set quantity for N items" dialog.
QCoro::Task<std::optional<ShoppingItemQty>> showBulkQuantityDialog(QWidget* parent, int count);

} // namespace orvello
