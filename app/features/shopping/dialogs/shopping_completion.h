#pragma once

// "Complete shopping": the trip's cost, the group it may go to and the
// items carried over, then the archive, the remainder list and the expense
// offer.

#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/services/shopping_completion_rules.h"
#include "app/shared/widgets/banner_queue.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What the dialog is opened with, read when the action is pressed.
struct ShoppingCompletionData {
    // The user's groups that are not archived, in the query's order.
    std::vector<ShoppingExpenseGroup> groups;
    QString currencyCode;
    QString currencySymbol;
    // "ukUs" or "european": how the cost is typed and shown.
    QString numberFormat;
    // The unticked items in sortOrder, as they stand at that moment.
    std::vector<ShoppingListItem> remainder;
};

// The list screen the trip is completed on. `screen` closing before the
// dialog opens stops everything.
struct ShoppingCompletionContext {
    QPointer<QWidget> screen;
    ShoppingListArgs args;
    ShoppingRepository repository;
};

// What completing asks of the world; unset entries use the app's reads,
// dialog, banner queue and navigator.
struct ShoppingCompletionPrompts {
    std::function<QCoro::Task<ShoppingCompletionData>(ShoppingCompletionContext context)> load;
    std::function<QCoro::Task<std::optional<ShoppingCompletionAnswer>>(
        QWidget* parent, ShoppingCompletionData data, ShoppingListArgs args)>
        ask;
    std::function<void(BannerRequest request)> showBanner;
    std::function<void()> closeScreen;
    // The add-expense screen's parameters (app/shared/utils/screen_registry.h).
    std::function<void(QVariantMap params)> openExpense;
};

// The whole sequence; nothing on an archived list or a closed screen.
QCoro::Task<> completeShoppingTrip(ShoppingCompletionContext context, ShoppingCompletionPrompts prompts = {});

// The three reads, side by side; throws when the groups or the items cannot
// be read.
QCoro::Task<ShoppingCompletionData> loadShoppingCompletionData(ShoppingRepository repository, QString listId);

// The "Complete shopping" dialog; nothing when cancelled or dismissed.
QCoro::Task<std::optional<ShoppingCompletionAnswer>> showCompleteShoppingDialog(
    QWidget* parent, ShoppingCompletionData data, ShoppingListArgs args);

} // namespace orvello
