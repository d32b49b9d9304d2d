#pragma once

// The text and selection rules behind the list and template screens' bulk
// inputs: pasted text, combining another list, and picking names from a
// list or a product group. Nothing here writes; the dialogs hand what these
// give to the repositories.

#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/shared/models/product_group.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// ---- pasted text ----

// One name per non-blank line, in order, repeats kept. A leading bullet
// (- * • ·) and then a leading "3." or "12)" are dropped; the number only
// when a blank or the line's end follows its mark, so "1.5 litres water"
// stays whole.
QStringList parsePastedItemNames(const QString& text);

struct PastedItem {
    QString name;
    std::optional<ProductGroup> parsedGroup; // the group holding the name when parsed
    std::optional<ProductGroup> chosenGroup; // where it will be filed

    friend bool operator==(const PastedItem&, const PastedItem&) = default;
};

// The pasted items of `text`, keeping the choices made on `current`: a
// name's noted choice (the later item's, for a repeated name) survives a
// change of the text, even when the user cleared it.
std::vector<PastedItem> reparsePastedItems(
    const QString& text, const std::vector<PastedItem>& current, const std::vector<ProductGroup>& groups);

// The group writes one pasted item needs once its name is on the list.
struct PastedItemGroupWrites {
    std::optional<QString> addToGroupId;
    std::optional<QString> removeFromGroupId;
    // For the household hand-on, which names groups rather than ids.
    std::optional<QString> syncAddToName;
    std::optional<QString> syncRemoveFromName;

    friend bool operator==(const PastedItemGroupWrites&, const PastedItemGroupWrites&) = default;
};
// Adding to an unchanged group is kept on purpose: the group may have lost
// the name since the text was parsed.
PastedItemGroupWrites pastedItemGroupWrites(const PastedItem& item);

// ---- labels shared by the four dialogs ----

// "1 item", "3 items".
QString shoppingItemCountText(qsizetype count);
// "Add 1 item", "Add 3 items"; "Add items" while there is nothing to add.
QString shoppingAddItemsLabel(qsizetype count);
// What a failed import, paste or combine shows; the dialog stays open.
QString shoppingImportFailedMessage(const QString& error);

// ---- combining lists ----

// How names are compared against the open list: outer blanks and case ignored.
QString shoppingNameKey(const QString& name);
QSet<QString> shoppingNameKeys(const std::vector<ShoppingListItem>& items);

// The lists another list can be combined with: those not archived, in order.
std::vector<ShoppingList> combineSourceLists(const std::vector<ShoppingList>& candidates);

// The rows of the combine dialog for one source list. Names already on the
// open list are flagged and start unticked; nothing is merged, so a flagged
// row ticked anyway is appended as a second item.
class ShoppingCombineSelection {
public:
    ShoppingCombineSelection() = default;
    ShoppingCombineSelection(std::vector<ShoppingListItem> sourceItems, const QSet<QString>& openListKeys);

    const std::vector<ShoppingListItem>& items() const { return items_; }
    bool isAlreadyOnList(qsizetype row) const;
    bool isTicked(qsizetype row) const;
    // Rows outside the source are ignored.
    void setTicked(qsizetype row, bool ticked);
    qsizetype tickedCount() const;
    // What is appended to the open list: the ticked items in source order.
    std::vector<ShoppingListItem> newItems() const;

private:
    std::vector<ShoppingListItem> items_;
    std::vector<bool> flagged_;
    std::vector<bool> ticked_;
};

// ---- importing names from a list or a product group ----

// The list screen never offers the open list; the template screen passes
// no id and offers every list.
std::vector<ShoppingList> importSourceLists(
    const std::vector<ShoppingList>& candidates, const std::optional<QString>& openListId);
// The drop-down entry: the name, with " (archived)" for an archived list.
QString importSourceLabel(const ShoppingList& list);

// Chosen names in the order they were chosen, each once, exact case: two
// source items named alike share one box and give one new item.
class ShoppingNameSelection {
public:
    bool contains(const QString& name) const { return names_.contains(name); }
    // A name already chosen keeps its place.
    void add(const QString& name);
    void remove(const QString& name);
    void setChosen(const QString& name, bool chosen);
    void addAll(const QStringList& names);
    void clear() { names_.clear(); }
    qsizetype size() const { return names_.size(); }
    bool isEmpty() const { return names_.isEmpty(); }
    // In the order handed to the bulk add.
    const QStringList& names() const { return names_; }

private:
    QStringList names_;
};

QStringList shoppingItemNames(const std::vector<ShoppingListItem>& items);

} // namespace orvello
