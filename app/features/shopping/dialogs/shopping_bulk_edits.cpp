/*
 * Runs the shopping bulk edits as coroutines: ask the person, write through a repository, then
 * update the screen or tell the outcome in a banner. The run functions at the end turn a list or
 * template screen into a plain context, and the cores above them work on that context alone. A
 * screen can close during an await, so the edits hold it in a QPointer and look again before they
 * change it. Prompts given by the caller replace the dialogs and banners. A category move has a
 * second part, followCategoryMove, which starts later from the event loop.
 */
#include "app/features/shopping/dialogs/shopping_bulk_edits.h"

#include "app/features/shopping/dialogs/shopping_list_actions.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/screens/shopping_template_detail_screen.h"
#include "app/features/shopping/screens/shopping_template_detail_state.h"
#include "app/features/shopping/services/shopping_category_move.h"
#include "app/features/shopping/widgets/item_quantity_field.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"


#include <QCoreApplication>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

using namespace std::chrono_literals;

// The text is also the key: hide passes it to the queue's dismiss, so a banner has to be shown and
// hidden with the same constant.
const QString kSaving = QStringLiteral("Saving…");
const QString kSyncing = QStringLiteral("Syncing categories…");

void show(const ShoppingBulkEditPrompts& prompts, BannerRequest request)
{
    if (prompts.showBanner)
        prompts.showBanner(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

// The caller's hook gets no text, while the queue is told which banner to drop.
void hide(const ShoppingBulkEditPrompts& prompts, const QString& text)
{
    if (prompts.hideBanner)
        prompts.hideBanner();
    else
        BannerQueue::instance().dismiss(text);
}

BannerRequest banner(QString text, std::chrono::milliseconds duration = 4s, bool error = false)
{
    BannerRequest request;
    request.text = std::move(text);
    request.duration = duration;
    request.error = error;
    return request;
}

// Each call gets its repository by value, so a write still running after
// the screen (and its services) went away keeps what it uses.
QCoro::Task<> setQuantities(ShoppingRepository repository, bool isTemplate, QString containerId, QStringList ids,
    std::optional<ShoppingItemQty> quantity)
{
    if (isTemplate) {
        // The two repository calls take their arguments in different orders: quantity before
        // container here, container before quantity for lists.
        QCoro::Task<> pending = repository.bulkSetTemplateQuantity(ids, quantity, containerId);
        co_await std::move(pending);
    } else {
        QCoro::Task<> pending = repository.bulkSetQuantity(ids, containerId, quantity);
        co_await std::move(pending);
    }
}

// The selected items' names, in the order the store gives the items.
QCoro::Task<QStringList> selectedNames(ShoppingRepository repository, bool isTemplate, QString containerId, QStringList ids)
{
    // The ids go into a set for quick lookup, and the store's items are walked instead. An id the
    // store no longer has yields no name, so the result can be shorter than the selection.
    const QSet<QString> selected(ids.begin(), ids.end());
    QStringList names;
    if (isTemplate) {
        QCoro::Task<std::vector<ShoppingTemplateItem>> pending = repository.getTemplateItems(containerId);
        const std::vector<ShoppingTemplateItem> items = co_await std::move(pending);
        for (const ShoppingTemplateItem& item : items)
            if (selected.contains(item.id))
                names << item.name;
    } else {
        QCoro::Task<std::vector<ShoppingListItem>> pending = repository.getListItems(containerId);
        const std::vector<ShoppingListItem> items = co_await std::move(pending);
        for (const ShoppingListItem& item : items)
            if (selected.contains(item.id))
                names << item.name;
    }
    co_return names;
}

// Taking everything by value puts the arguments in this coroutine's frame, where they last until
// the write has ended.
QCoro::Task<> moveNames(ProductGroupRepository groups, QStringList names, QString targetId, ProductGroupRepository::Removals removals)
{
    QCoro::Task<> pending = groups.bulkMoveItemsToGroup(names, targetId, removals);
    co_await std::move(pending);
}

// After a move: each item's change handed on to the household, one after
// another (lists only), then the groups as stored. Nothing is reported.
QCoro::Task<> followCategoryMove(ShoppingBulkEditContext context, QString chosenName, std::vector<ShoppingCategoryMove::Move> moves)
{
    const QPointer<QWidget> screen = context.items.screen;
    // Tells a context that never had a screen from one whose screen has closed since; only the
    // second stops the work. The null pointer alone would look the same in both cases.
    const bool hadScreen = !screen.isNull();
    if (!context.isTemplate) {
        for (const ShoppingCategoryMove::Move& move : moves) {
            // The try sits inside the loop, so one item's failure is logged and the next item
            // still gets its turn.
            try {
                QCoro::Task<> pending = syncShoppingCategoryToHousehold(context.items, chosenName, move.name, move.oldGroupName);
                co_await std::move(pending);
            } catch (...) {
                log::logFailure(log::ui(), u"ShoppingBulkEdits.syncCategoryToHousehold", std::current_exception());
            }
        }
    }
    std::vector<ProductGroup> groups;
    try {
        const ProductGroupRepository productGroups = context.items.productGroups;
        QCoro::Task<std::vector<ProductGroup>> pending = productGroups.getMyGroups();
        groups = co_await std::move(pending);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingBulkEdits.reloadGroups", std::current_exception());
        // Without the stored groups the screen keeps the ones it already has from applyTo.
        co_return;
    }
    // The hand-on above carries on after the screen closes; only the replacing of its groups is
    // skipped.
    if (hadScreen && screen.isNull())
        co_return;
    if (context.items.replaceGroups)
        context.items.replaceGroups(std::move(groups));
}

} // namespace

// The dialog's own result only says that "Apply" was pressed. The values travel beside it in a
// shared holder, which the button's handler fills before it closes the dialog.
QCoro::Task<std::optional<ShoppingItemQty>> showBulkQuantityDialog(QWidget* parent, int count)
{
    auto* dialog = new AppDialog(shopping_bulk::quantityTitle(count), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("bulkQuantityDialog"));
    auto* field = new ItemQuantityField(std::nullopt, std::nullopt, std::nullopt, dialog);
    field->setObjectName(QStringLiteral("bulkQuantityField"));
    dialog->setBody(field);
    // Cancel carries no value, which the check after the wait turns into an empty return.
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)->setObjectName(QStringLiteral("cancel"));
    // The field's values as "Apply" finds them.
    const auto entered = std::make_shared<std::optional<ShoppingItemQty>>();
    QPointer<ItemQuantityField> reported(field);
    QPointer<AppDialog> self(dialog);
    // The handler holds the dialog and the field weakly but shares ownership of the holder, so it
    // acts on live widgets or not at all.
    dialog->addButton(QStringLiteral("Apply"), ButtonVariant::filled, [self, reported, entered] {
        if (!self || !reported)
            return;
        *entered = reported->value();
        self->finishWith(QVariant::fromValue(true));
    })->setObjectName(QStringLiteral("apply"));
    QCoro::Task<std::optional<QVariant>> shown = dialog->showAndWait();
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (!answer)
        co_return std::nullopt;
    std::optional<ShoppingItemQty> result = *entered;
    co_return result;
}

QCoro::Task<> bulkEditShoppingQuantity(ShoppingBulkEditContext context, ShoppingBulkEditPrompts prompts)
{
    const QPointer<QWidget> screen = context.items.screen;
    const bool hadScreen = !screen.isNull();
    const QStringList ids = context.selectedIds;
    if (ids.isEmpty())
        co_return;
    // A prompt from the caller takes the dialog's place; both are given the number of selected
    // items.
    QCoro::Task<std::optional<ShoppingItemQty>> asking
        = prompts.askQuantity ? prompts.askQuantity(screen, int(ids.size())) : showBulkQuantityDialog(screen, int(ids.size()));
    const std::optional<ShoppingItemQty> reported = co_await std::move(asking);
    // No answer means cancelled. A screen that closed while the question was open also ends the
    // edit, before anything is written.
    if (!reported || (hadScreen && screen.isNull()))
        co_return;
    // Two levels of "nothing" meet here: a missing answer has already returned, so an empty
    // quantity from now on means "clear it" and is written like any other.
    const std::optional<ShoppingItemQty> quantity = shopping_bulk::enteredQuantity(*reported);
    try {
        QCoro::Task<> writing
            = setQuantities(context.items.repository, context.isTemplate, context.items.containerId, ids, quantity);
        co_await std::move(writing);
    } catch (...) {
        // The selection stays, so "Quantity" can be tried again.
        log::logFailure(log::ui(), u"ShoppingBulkEdits.bulkEditQuantity", std::current_exception());
        co_return;
    }
    // The quantities are stored by now; with the screen closed there is just no selection left to
    // end.
    if (hadScreen && screen.isNull())
        co_return;
    if (context.endSelection)
        context.endSelection();
}

QCoro::Task<> bulkAssignShoppingCategory(ShoppingBulkEditContext context, ShoppingBulkEditPrompts prompts)
{
    const QPointer<QWidget> screen = context.items.screen;
    const bool hadScreen = !screen.isNull();
    const QStringList ids = context.selectedIds;
    if (ids.isEmpty())
        co_return;
    QCoro::Task<std::optional<ProductGroup>> picking = prompts.pickCategory
        ? prompts.pickCategory(screen, context.items.groups)
        : pickShoppingCategory(screen, context.items.groups, std::nullopt);
    const std::optional<ProductGroup> chosen = co_await std::move(picking);
    if (!chosen || (hadScreen && screen.isNull()))
        co_return;

    // Holds the error of either the read or the move, so both end in the single report further
    // down.
    std::exception_ptr failure;
    QStringList names;
    try {
        QCoro::Task<QStringList> reading
            = selectedNames(context.items.repository, context.isTemplate, context.items.containerId, ids);
        names = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (hadScreen && screen.isNull())
        co_return;
    // The plan is worked out from the groups in the context, not from a fresh read. After a failed
    // read the list of names is empty.
    const ShoppingCategoryMove move = ShoppingCategoryMove::plan(names, context.items.groups, chosen->id);
    // The failure has to be asked for first: an empty plan after a failed read would otherwise
    // pass for a move with nothing to do. A truly empty plan ends the selection without a write or
    // a banner.
    if (!failure && move.isEmpty()) {
        if (context.endSelection)
            context.endSelection();
        co_return;
    }

    if (!failure) {
        // The duration is generous because the banner is taken down by its text once the move has
        // ended.
        BannerRequest saving = banner(kSaving, 30s);
        saving.busy = true;
        show(prompts, std::move(saving));
        try {
            QCoro::Task<> moving = moveNames(context.items.productGroups, move.names, chosen->id, move.removals);
            co_await std::move(moving);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // The selection and the screen's groups stay as they were for another try.
        log::logFailure(log::ui(), u"ShoppingBulkEdits.bulkAssignCategory", failure);
        hide(prompts, kSaving);
        show(prompts, banner(QStringLiteral("Could not assign category: ") + log::shownText(failure), 4s, true));
        co_return;
    }
    if (hadScreen && screen.isNull())
        co_return;
    // The new groups are computed in memory from the old ones, so the screen shows the move at
    // once. The reload in followCategoryMove replaces them later with what the store holds.
    if (context.items.replaceGroups)
        context.items.replaceGroups(move.applyTo(context.items.groups, chosen->id));
    if (context.endSelection)
        context.endSelection();
    hide(prompts, kSaving);
    show(prompts, banner(shopping_bulk::assignedText(int(move.names.size()), chosen->name)));

    // After the work at hand: the hand-on and the reload are not waited for.
    QTimer::singleShot(0, QCoreApplication::instance(), [context, name = chosen->name, moves = move.moves] {
        // The lambda captures copies, because this coroutine may be gone when the timer fires. The
        // timer is tied to the application object and not to the screen, so closing the screen
        // does not cancel the hand-on.
        runInBackground(followCategoryMove(context, name, moves), QStringLiteral("ShoppingBulkEdits.followCategoryMove"));
    });
}

QCoro::Task<> syncAllShoppingCategories(ShoppingBulkEditContext context, ShoppingBulkEditPrompts prompts)
{
    const QPointer<QWidget> screen = context.items.screen;
    // Without a household there is nobody to copy to, and the dereference below relies on this
    // check.
    if (!context.items.householdId)
        co_return;
    const QString householdId = *context.items.householdId;
    const QStringList members = context.items.householdMembers;
    const ProductGroupRepository productGroups = context.items.productGroups;
    bool confirmed = false;
    if (prompts.confirmSync) {
        QCoro::Task<bool> asking = prompts.confirmSync(screen);
        confirmed = co_await std::move(asking);
    } else {
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Sync categories to household");
        options.message = QStringLiteral("This will copy all your current category assignments to the other members of "
                                         "this household. Their existing assignments will be kept — only new ones are added.");
        options.confirmText = QStringLiteral("Sync now");
        options.cancelText = QStringLiteral("Cancel");
        options.parent = screen;
        QCoro::Task<std::optional<bool>> asking = showConfirmDialog(options);
        const std::optional<bool> answer = co_await std::move(asking);
        // A dialog closed without an answer counts as a no.
        confirmed = answer.value_or(false);
    }
    if (!confirmed)
        co_return;

    show(prompts, banner(kSyncing, 60s));
    std::exception_ptr failure;
    try {
        QCoro::Task<> syncing = productGroups.syncAllCategoriesToMembers(members, householdId);
        co_await std::move(syncing);
    } catch (...) {
        // Kept instead of handled on the spot, so the progress banner is hidden in one place for
        // both outcomes.
        failure = std::current_exception();
    }
    // The banners are the app's, so the outcome is told even after the screen closed.
    hide(prompts, kSyncing);
    if (failure) {
        log::logFailure(log::ui(), u"ShoppingBulkEdits.syncAllCategories", failure);
        show(prompts, banner(QStringLiteral("Sync failed: ") + log::shownText(failure), 4s, true));
        co_return;
    }
    show(prompts, banner(QStringLiteral("Categories synced to household")));
}

// ---- the screens' actions ----

namespace {

// The screen must not be null; the run functions check that first. endSelection reaches the state
// through a QPointer, because it is called after several awaits, when the state may already be
// destroyed.
ShoppingBulkEditContext listContext(ShoppingListDetailScreen* screen)
{
    ShoppingListDetailState* state = screen->state();
    ShoppingBulkEditContext context;
    context.items = state->dialogContext(screen);
    context.selectedIds = state->selectedIds();
    QPointer<ShoppingListDetailState> guard(state);
    context.endSelection = [guard] {
        if (guard)
            guard->exitSelection();
    };
    return context;
}

// Works like listContext but sets isTemplate. That flag picks the template calls of the repository
// and keeps a category move from being handed on to a household.
ShoppingBulkEditContext templateContext(ShoppingTemplateDetailScreen* screen)
{
    ShoppingTemplateDetailState* state = screen->state();
    ShoppingBulkEditContext context;
    context.items = state->dialogContext(screen);
    context.isTemplate = true;
    context.selectedIds = state->selectedIds();
    QPointer<ShoppingTemplateDetailState> guard(state);
    context.endSelection = [guard] {
        if (guard)
            guard->exitSelection();
    };
    return context;
}

// The run functions are not coroutines themselves, so they need a finished task to return when
// there is no screen.
QCoro::Task<> nothingToDo() { co_return; }

} // namespace

// The context is built during the call itself, so the edit works on the selection of that moment;
// selecting other items while a dialog is open does not change it.
QCoro::Task<> runBulkCategory(ShoppingListDetailScreen* screen)
{
    if (!screen)
        return nothingToDo();
    return bulkAssignShoppingCategory(listContext(screen));
}

QCoro::Task<> runBulkQuantity(ShoppingListDetailScreen* screen)
{
    if (!screen)
        return nothingToDo();
    return bulkEditShoppingQuantity(listContext(screen));
}

// The context brings the selection along, but the sync ignores it and copies the categories as a
// whole.
QCoro::Task<> runSyncAllCategories(ShoppingListDetailScreen* screen)
{
    if (!screen)
        return nothingToDo();
    return syncAllShoppingCategories(listContext(screen));
}

// The template actions differ from the list's only in the context they build; dialogs, banners and
// the order of steps come from the same cores.
QCoro::Task<> runTemplateBulkCategory(ShoppingTemplateDetailScreen* screen)
{
    if (!screen)
        return nothingToDo();
    return bulkAssignShoppingCategory(templateContext(screen));
}

QCoro::Task<> runTemplateBulkQuantity(ShoppingTemplateDetailScreen* screen)
{
    if (!screen)
        return nothingToDo();
    return bulkEditShoppingQuantity(templateContext(screen));
}

} // namespace orvello
