/*
 * Turns an import or export action chosen on a list or template detail screen into a running
 * coroutine. The two public entry points copy what they need from the screen and its state into a
 * ShoppingImportTarget, then hand it to one shared runner. The runner builds the services for that
 * target and starts the matching import or export. Everything is read from the screen before the
 * first co_await, so the raw screen pointer is not touched after a suspension.
 */
#include "app/features/shopping/dialogs/shopping_list_actions.h"

// Ahead of the template screen's header, whose open-dialog accessor needs
// the whole class.
#include <QDialog>

#include "app/features/shopping/dialogs/shopping_import_dialogs.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/screens/shopping_template_detail_screen.h"
#include "app/features/shopping/screens/shopping_template_detail_state.h"

#include <QPointer>

namespace orvello {

namespace {

QCoro::Task<> startImport(ShoppingImportTarget target, ShoppingImportAction action, ShoppingImportServices services)
{
    // With no default branch, a compiler can warn when an enumerator is added but not handled;
    // exportCsv breaks out to the return below so that every path returns a task.
    switch (action) {
    case ShoppingImportAction::products:
        return importFromProductGroup(std::move(target), std::move(services));
    case ShoppingImportAction::list:
        return importFromShoppingList(std::move(target), std::move(services));
    case ShoppingImportAction::combine:
        return combineShoppingLists(std::move(target), std::move(services));
    case ShoppingImportAction::paste:
        return pasteShoppingItems(std::move(target), std::move(services));
    case ShoppingImportAction::importCsv:
        return importShoppingCsv(std::move(target), std::move(services));
    case ShoppingImportAction::exportCsv:
        break;
    }
    return exportShoppingCsv(std::move(target), std::move(services));
}

QCoro::Task<> runImport(ShoppingImportTarget target, ShoppingImportAction action)
{
    // Combining appends another list's items, notes and quantities to a
    // list; templates are filled by name only.
    if (action == ShoppingImportAction::combine && !target.isList())
        co_return;
    // The services must be built before the next statement, which moves the target away.
    ShoppingImportServices services = ShoppingImportServices::forTarget(target);
    QCoro::Task<> running = startImport(std::move(target), action, std::move(services));
    co_await std::move(running);
}

} // namespace

QCoro::Task<> runShoppingImportAction(ShoppingListDetailScreen* screen, ShoppingImportAction action)
{
    if (!screen)
        co_return;
    ShoppingListDetailState* state = screen->state();
    ShoppingImportTarget target;
    target.kind = ShoppingImportTarget::Kind::list;
    target.id = screen->args().listId;
    target.name = screen->args().listName;
    target.context = state->dialogContext(screen);
    // The list screen offers otherLists() while the template screen offers allLists(), since a
    // template is not itself one of the lists to import from.
    target.candidateLists = state->otherLists();
    QCoro::Task<> running = runImport(std::move(target), action);
    co_await std::move(running);
}

QCoro::Task<> runTemplateImportAction(ShoppingTemplateDetailScreen* screen, ShoppingImportAction action)
{
    if (!screen)
        co_return;
    ShoppingTemplateDetailState* state = screen->state();
    ShoppingImportTarget target;
    target.kind = ShoppingImportTarget::Kind::shoppingTemplate;
    target.id = screen->args().templateId;
    target.name = screen->args().templateName;
    target.context = state->dialogContext(screen);
    target.candidateLists = state->allLists();
    QCoro::Task<> running = runImport(std::move(target), action);
    co_await std::move(running);
}

} // namespace orvello
