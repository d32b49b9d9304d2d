#pragma once

// The list and template screens' actions that live beside them, each in a file of its own:
// filling the list from other lists, product groups, pasted text and CSV
// files, and writing it out (shopping_import_actions.cpp); completing the
// trip (shopping_completion.cpp); the bulk edits of the selected items and
// the household category sync (shopping_bulk_edits.cpp). Each works on the
// screen it is given and changes nothing on it once it has closed.

#include <QCoro/QCoroTask>

namespace orvello {

class ShoppingListDetailScreen;
class ShoppingTemplateDetailScreen;

// The entries of the list screen's "Import / Export" menu.
enum class ShoppingImportAction { products, list, combine, paste, importCsv, exportCsv };

QCoro::Task<> runShoppingImportAction(ShoppingListDetailScreen* screen, ShoppingImportAction action);
QCoro::Task<> runCompleteShopping(ShoppingListDetailScreen* screen);
QCoro::Task<> runBulkCategory(ShoppingListDetailScreen* screen);
QCoro::Task<> runBulkQuantity(ShoppingListDetailScreen* screen);
QCoro::Task<> runSyncAllCategories(ShoppingListDetailScreen* screen);

// The template screen's own: its "Import items" menu holds every entry of
// the list's but "Combine with list".
QCoro::Task<> runTemplateImportAction(ShoppingTemplateDetailScreen* screen, ShoppingImportAction action);
QCoro::Task<> runTemplateBulkCategory(ShoppingTemplateDetailScreen* screen);
QCoro::Task<> runTemplateBulkQuantity(ShoppingTemplateDetailScreen* screen);

} // namespace orvello
