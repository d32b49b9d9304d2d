/*
 * Turns pasted text into item names with suggested groups, and keeps the choices made while items
 * are picked from other lists. parsePastedItemNames strips each line to a name, reparsePastedItems
 * adds the groups and carries earlier choices over, and pastedItemGroupWrites turns found and
 * chosen group into the changes to store. ShoppingCombineSelection matches items against the open
 * list by shoppingNameKey, so case and outer blanks do not matter there, whereas
 * ShoppingNameSelection compares names exactly.
 */
#include "app/features/shopping/services/shopping_paste.h"

#include "app/features/shopping/services/shopping_csv.h"
#include "app/shared/utils/blank_trim.h"

#include <QHash>

namespace orvello {

namespace {

bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

// Returns line.size() when nothing but blanks is left, for which mid() gives an empty string.
qsizetype skipBlanks(const QString& line, qsizetype at)
{
    while (at < line.size() && isBlank(line.at(at)))
        ++at;
    return at;
}

// Takes off one bullet, with or without a blank after it: "-Milk" gives "Milk", and "- - Milk"
// gives "- Milk". The bullet must be the first character, so the caller trims beforehand.
QString withoutBullet(const QString& line)
{
    if (line.isEmpty())
        return line;
    const QChar first = line.at(0);
    if (first != u'-' && first != u'*' && first != QChar(0x2022) && first != QChar(0x00B7))
        return line;
    return line.mid(skipBlanks(line, 1));
}

// "3. Apples" and "12) Pears" lose their number, and a line of only "4."
// is an empty entry; "1.5 litres" and "3.Apples" keep it, as a point
// straight before more text belongs to that text.
QString withoutNumber(const QString& line)
{
    // In "12) Pears" the scan stops at index 2 on the bracket and the name starts at index 4. "12
    // eggs" stops on a blank and "500" runs to the end, so both stay whole.
    qsizetype at = 0;
    while (at < line.size() && line.at(at) >= u'0' && line.at(at) <= u'9')
        ++at;
    if (at == 0 || at >= line.size())
        return line;
    const QChar mark = line.at(at);
    if (mark != u'.' && mark != u')')
        return line;
    if (at + 1 < line.size() && !isBlank(line.at(at + 1)))
        return line;
    return line.mid(skipBlanks(line, at + 1));
}

} // namespace

QStringList parsePastedItemNames(const QString& text)
{
    QStringList names;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        // The bullet goes before the number, so "- 3. Apples" gives "Apples", while "3. - Apples"
        // keeps its dash. Repeated names are kept, one entry per line.
        const QString name = trimBlanks(withoutNumber(withoutBullet(trimBlanks(raw))));
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

std::vector<PastedItem> reparsePastedItems(
    const QString& text, const std::vector<PastedItem>& current, const std::vector<ProductGroup>& groups)
{
    // Keyed by the exact name, so editing a name in the text loses its choice. When a name occurs
    // twice in `current`, the later item's choice is the one kept.
    QHash<QString, std::optional<ProductGroup>> noted;
    for (const PastedItem& item : current)
        noted.insert(item.name, item.chosenGroup);

    const ShoppingGroupLookup lookup(groups);
    std::vector<PastedItem> items;
    const QStringList names = parsePastedItemNames(text);
    items.reserve(size_t(names.size()));
    for (const QString& name : names) {
        PastedItem item;
        item.name = name;
        item.parsedGroup = lookup.holding(name);
        const auto choice = noted.constFind(name);
        // Tests whether the name was noted, not whether it has a group: an item left without a
        // group stays that way instead of getting the parsed group back.
        item.chosenGroup = choice != noted.constEnd() ? *choice : item.parsedGroup;
        items.push_back(std::move(item));
    }
    return items;
}

// Found in Dairy and moved to Bakery, an item is added to Bakery and removed from Dairy; with the
// choice cleared it is just removed from Dairy. If Dairy is kept, the add is still set but no
// removal, since the ids match.
PastedItemGroupWrites pastedItemGroupWrites(const PastedItem& item)
{
    PastedItemGroupWrites writes;
    if (item.chosenGroup) {
        writes.addToGroupId = item.chosenGroup->id;
        writes.syncAddToName = item.chosenGroup->name;
    }
    if (item.parsedGroup && (!item.chosenGroup || item.chosenGroup->id != item.parsedGroup->id)) {
        writes.removeFromGroupId = item.parsedGroup->id;
        writes.syncRemoveFromName = item.parsedGroup->name;
    }
    return writes;
}

QString shoppingItemCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

QString shoppingAddItemsLabel(qsizetype count)
{
    // Nothing to add gives the label without a number.
    if (count <= 0)
        return QStringLiteral("Add items");
    return QStringLiteral("Add ") + shoppingItemCountText(count);
}

QString shoppingImportFailedMessage(const QString& error)
{
    return QStringLiteral("Import failed: ") + error;
}

QString shoppingNameKey(const QString& name)
{
    return trimBlanks(name).toLower();
}

QSet<QString> shoppingNameKeys(const std::vector<ShoppingListItem>& items)
{
    QSet<QString> keys;
    for (const ShoppingListItem& item : items)
        keys.insert(shoppingNameKey(item.name));
    return keys;
}

std::vector<ShoppingList> combineSourceLists(const std::vector<ShoppingList>& candidates)
{
    std::vector<ShoppingList> sources;
    for (const ShoppingList& list : candidates) {
        if (!list.isArchived())
            sources.push_back(list);
    }
    return sources;
}

// `flagged_` and `ticked_` run parallel to `items_`, one entry per row, and newItems() depends on
// that. The loop reads `items_` because `sourceItems` has been moved from. Items already on the
// open list start unticked, the others ticked.
ShoppingCombineSelection::ShoppingCombineSelection(
    std::vector<ShoppingListItem> sourceItems, const QSet<QString>& openListKeys)
    : items_(std::move(sourceItems))
{
    flagged_.reserve(items_.size());
    ticked_.reserve(items_.size());
    for (const ShoppingListItem& item : items_) {
        const bool onList = openListKeys.contains(shoppingNameKey(item.name));
        flagged_.push_back(onList);
        ticked_.push_back(!onList);
    }
}

bool ShoppingCombineSelection::isAlreadyOnList(qsizetype row) const
{
    return row >= 0 && size_t(row) < flagged_.size() && flagged_[size_t(row)];
}

bool ShoppingCombineSelection::isTicked(qsizetype row) const
{
    return row >= 0 && size_t(row) < ticked_.size() && ticked_[size_t(row)];
}

// Rows out of range are ignored. The flag stays as it was, so an item already on the list can be
// ticked and is then part of newItems().
void ShoppingCombineSelection::setTicked(qsizetype row, bool ticked)
{
    if (row >= 0 && size_t(row) < ticked_.size())
        ticked_[size_t(row)] = ticked;
}

qsizetype ShoppingCombineSelection::tickedCount() const
{
    qsizetype count = 0;
    for (bool ticked : ticked_)
        count += ticked ? 1 : 0;
    return count;
}

std::vector<ShoppingListItem> ShoppingCombineSelection::newItems() const
{
    std::vector<ShoppingListItem> out;
    for (size_t row = 0; row < items_.size(); ++row) {
        if (ticked_[row])
            out.push_back(items_[row]);
    }
    return out;
}

// Without an open list every candidate stays. Archived lists are kept, unlike in
// combineSourceLists, and importSourceLabel marks them.
std::vector<ShoppingList> importSourceLists(
    const std::vector<ShoppingList>& candidates, const std::optional<QString>& openListId)
{
    std::vector<ShoppingList> sources;
    for (const ShoppingList& list : candidates) {
        if (!openListId || list.id != *openListId)
            sources.push_back(list);
    }
    return sources;
}

QString importSourceLabel(const ShoppingList& list)
{
    return list.isArchived() ? list.name + QStringLiteral(" (archived)") : list.name;
}

// Adding a name twice has no effect, so names stay unique and in the order they were first chosen.
// "Milk" and "milk" count as two names.
void ShoppingNameSelection::add(const QString& name)
{
    if (!names_.contains(name))
        names_.append(name);
}

void ShoppingNameSelection::remove(const QString& name)
{
    names_.removeAll(name);
}

void ShoppingNameSelection::setChosen(const QString& name, bool chosen)
{
    if (chosen)
        add(name);
    else
        remove(name);
}

void ShoppingNameSelection::addAll(const QStringList& names)
{
    for (const QString& name : names)
        add(name);
}

QStringList shoppingItemNames(const std::vector<ShoppingListItem>& items)
{
    QStringList names;
    for (const ShoppingListItem& item : items)
        names.append(item.name);
    return names;
}

} // namespace orvello
