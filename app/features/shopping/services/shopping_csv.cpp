/*
 * Writes shopping lists and templates as CSV text and reads such text back into rows for a
 * preview. An export sorts the items, finds each one's product group through a ShoppingGroupLookup
 * built once per call, and quotes field by field. An import passes the bytes through
 * decodeShoppingCsv and parseShoppingCsv, which calls readRecord, and readShoppingCsv then gives
 * each named record its quantity and group. Line breaks must be turned into LF before readRecord
 * runs, as it knows no other record end. A failed import returns no rows and an error text.
 */
#include "app/features/shopping/services/shopping_csv.h"

#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/safe_file_name.h"

#include <QStringDecoder>

#include <algorithm>

namespace orvello {

namespace {

constexpr char16_t quote = u'"';

// Stable, so items with an equal sortOrder keep the order they came in.
template <typename Item>
void sortByOrder(std::vector<Item>& items)
{
    std::stable_sort(
        items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sortOrder < b.sortOrder; });
}

// The columns both exports share. The category is looked up by the item's name, and a missing
// quantity or group gives an empty field, so later columns keep their position.
template <typename Item>
QString commonFields(const Item& item, const ShoppingGroupLookup& groups)
{
    const std::optional<ProductGroup> group = groups.holding(item.name);
    return quoteShoppingCsvField(item.name) + u',' + quoteShoppingCsvField(item.quantityLabel().value_or(QString()))
        + u',' + quoteShoppingCsvField(group ? group->name : QString());
}

// What readRecord hands back: `next` is where the following read starts, and `unclosed` tells the
// caller to read again from the same place with `lineOnly`.
struct Record {
    QStringList cells;
    bool blank = true; // nothing but blanks, no quote or comma either
    bool unclosed = false;
    qsizetype next = 0;
};

bool isBlank(QChar c)
{
    // isSpace() does not count U+FEFF, the byte-order mark, so it is tested separately.
    return c.isSpace() || c == QChar(0xFEFF);
}

// One record from `from` of a text whose line breaks are all LF. With
// `lineOnly`, a line feed ends the record even inside quotes: the reading
// used again when a quote is never closed.
Record readRecord(const QString& text, qsizetype from, bool lineOnly)
{
    Record record;
    QString cell;
    bool inQuotes = false;
    qsizetype at = from;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (inQuotes) {
            // The pair must be tested before the single quote, or the first of the two would close
            // the cell. `"a ""b"""` reads as `a "b"`.
            if (c == quote && at + 1 < text.size() && text.at(at + 1) == quote) {
                cell += c;
                at += 2;
                continue;
            }
            if (c == quote)
                inQuotes = false;
            else if (lineOnly && c == u'\n')
                break;
            else
                cell += c;
            ++at;
            continue;
        }
        if (c == u'\n')
            break;
        if (c == quote) {
            inQuotes = true;
            record.blank = false;
        } else if (c == u',') {
            // Trimming comes after the quotes are taken off, so blanks at the edges of a quoted
            // cell are dropped as well.
            record.cells.append(trimBlanks(cell));
            cell.clear();
            record.blank = false;
        } else {
            cell += c;
            if (!isBlank(c))
                record.blank = false;
        }
        ++at;
    }
    // Runs for every record, even an empty one, so `cells` has at least one entry; readShoppingCsv
    // relies on this when it calls front().
    record.cells.append(trimBlanks(cell));
    // Not set in a `lineOnly` reading, so a record is read at most twice.
    record.unclosed = inQuotes && !lineOnly;
    // Steps over the LF that ended the record. `next` therefore lies beyond `from` whenever text
    // was left, which lets the loop in parseShoppingCsv finish.
    record.next = at < text.size() ? at + 1 : at;
    return record;
}

// Digits only, at least one, as a whole number of at least 1.
std::optional<qint64> countFrom(const QString& text)
{
    // Refuses signs, points and inner blanks before the conversion, so "-3" and "1.5" are no
    // counts. A number too large for qint64 fails in toLongLong and gives none as well.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 count = text.toLongLong(&ok);
    if (!ok || count < 1)
        return std::nullopt;
    return count;
}

// "2 × 500g" as the export writes it, or "2 x 500g" as people type it.
std::optional<ShoppingItemQty> countTimesSize(const QString& text)
{
    // "2 x 500g" has its sign at index 2, leaving "2 " for the count and " 500g" for the size. A
    // sign at index 0 has no count before it and gives none, as does "box 3", where "bo" is not a
    // number.
    qsizetype sign = text.indexOf(u'\u00D7');
    if (sign < 0)
        sign = text.indexOf(u'x', 0, Qt::CaseInsensitive);
    if (sign <= 0)
        return std::nullopt;
    const std::optional<qint64> count = countFrom(trimBlanks(text.left(sign)));
    if (!count)
        return std::nullopt;
    std::optional<ShoppingItemQty> quantity = ShoppingItemQty::fromString(text.mid(sign + 1));
    if (quantity)
        quantity->itemCount = count;
    return quantity;
}

QString itemsText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

} // namespace

// The hashes store indices into the lookup's own copy of the groups, so the caller's vector need
// not outlive it. Keys are lower-cased here and again in holding() and named(); the two sides must
// stay alike.
ShoppingGroupLookup::ShoppingGroupLookup(const std::vector<ProductGroup>& groups)
    : groups_(groups)
{
    // Last to first, each entry overwriting: what stays is the first group's.
    for (qsizetype g = qsizetype(groups_.size()) - 1; g >= 0; --g) {
        const ProductGroup& group = groups_[size_t(g)];
        byName_.insert(group.name.toLower(), g);
        for (const QString& item : group.items)
            byItem_.insert(item.toLower(), g);
    }
}

std::optional<ProductGroup> ShoppingGroupLookup::holding(const QString& name) const
{
    const auto found = byItem_.constFind(name.toLower());
    if (found == byItem_.constEnd())
        return std::nullopt;
    return groups_[size_t(*found)];
}

std::optional<ProductGroup> ShoppingGroupLookup::named(const QString& category) const
{
    const auto found = byName_.constFind(category.toLower());
    if (found == byName_.constEnd())
        return std::nullopt;
    return groups_[size_t(*found)];
}

QString quoteShoppingCsvField(const QString& value)
{
    if (!value.contains(u',') && !value.contains(quote) && !value.contains(u'\n'))
        return value;
    // `Fish, "fresh"` becomes `"Fish, ""fresh"""`, which readRecord turns back into the same
    // value.
    QString doubled = value;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return quote + doubled + quote;
}

QString shoppingListCsv(std::vector<ShoppingListItem> items, const std::vector<ProductGroup>& groups)
{
    sortByOrder(items);
    const ShoppingGroupLookup lookup(groups);
    QString text = QStringLiteral("Name,Quantity,Category,Ticked\n");
    for (const ShoppingListItem& item : items)
        text += commonFields(item, lookup) + (item.ticked ? QStringLiteral(",true\n") : QStringLiteral(",false\n"));
    return text;
}

QString shoppingTemplateCsv(std::vector<ShoppingTemplateItem> items, const std::vector<ProductGroup>& groups)
{
    sortByOrder(items);
    const ShoppingGroupLookup lookup(groups);
    QString text = QStringLiteral("Name,Quantity,Category\n");
    for (const ShoppingTemplateItem& item : items)
        text += commonFields(item, lookup) + u'\n';
    return text;
}

QString shoppingCsvFileName(const QString& name)
{
    return safeFileBaseName(name, QStringLiteral("shopping")) + QStringLiteral(".csv");
}

QString shoppingCsvSubject(const QString& name, ShoppingCsvKind kind)
{
    return name
        + (kind == ShoppingCsvKind::list ? QStringLiteral(" \u2014 shopping list")
                                         : QStringLiteral(" \u2014 shopping template"));
}

QString decodeShoppingCsv(const QByteArray& bytes)
{
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    // Stateless: a sequence cut off at the end is an error too, not a
    // character left waiting for bytes that never come.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a lazy result, and converting it to QString does the work. With `auto`
    // here, hasError() would be asked before anything was decoded.
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

std::vector<QStringList> parseShoppingCsv(const QString& text)
{
    QString lines = text;
    // CR LF goes first; otherwise the CR replacement would make two line feeds of each pair, which
    // would show inside quoted cells.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    std::vector<QStringList> records;
    qsizetype at = 0;
    while (at < lines.size()) {
        // For `5" nails,2` followed by a line `Milk`, the first reading runs to the end of the
        // text. The second stops at the line feed with the single cell `5 nails,2`, and Milk stays
        // a record of its own.
        Record record = readRecord(lines, at, false);
        if (record.unclosed)
            record = readRecord(lines, at, true);
        if (!record.blank)
            records.push_back(std::move(record.cells));
        at = record.next;
    }
    return records;
}

std::optional<ShoppingItemQty> readShoppingCsvQuantity(const QString& text)
{
    const QString trimmed = trimBlanks(text);
    std::optional<ShoppingItemQty> quantity;
    // The whole-number test comes first so that "3" becomes a count and is not offered to the size
    // reading.
    if (const std::optional<qint64> count = countFrom(trimmed))
        quantity = ShoppingItemQty {count, std::nullopt, std::nullopt};
    else
        quantity = countTimesSize(trimmed);
    // A size whose unit holds an x ("500 xl") is still a size.
    if (!quantity)
        quantity = ShoppingItemQty::fromString(trimmed);
    if (!quantity || !shoppingQuantityLabel(quantity->itemCount, quantity->size, quantity->sizeUnit))
        return std::nullopt;
    return quantity;
}

QString ShoppingCsvRow::chipText() const
{
    return group ? group->name : QStringLiteral("Tap to assign category");
}

ShoppingCsvImport readShoppingCsv(const QByteArray& bytes, const std::vector<ProductGroup>& groups)
{
    ShoppingCsvImport result;
    std::vector<QStringList> records = parseShoppingCsv(decodeShoppingCsv(bytes));
    if (records.empty()) {
        result.error = QStringLiteral("CSV file is empty");
        return result;
    }
    const ShoppingGroupLookup lookup(groups);
    // Both front() calls hold: the empty case has returned above, and a record has at least one
    // cell.
    const bool header = records.front().front().toLower() == QStringLiteral("name");
    result.rows.reserve(records.size());
    for (auto record = records.begin() + (header ? 1 : 0); record != records.end(); ++record) {
        const QStringList& cells = *record;
        // Drops records such as ",2", which are not blank to the parser but have no name.
        if (cells.front().isEmpty())
            continue;
        ShoppingCsvRow row;
        row.name = cells.front();
        // The text is kept even when no quantity can be read from it, so a row can show an
        // unreadable cell apart from an empty one.
        if (cells.size() > 1 && !cells.at(1).isEmpty()) {
            row.quantityText = cells.at(1);
            row.quantity = readShoppingCsvQuantity(cells.at(1));
        }
        const QString category = cells.size() > 2 ? cells.at(2) : QString();
        if (!category.isEmpty())
            row.group = lookup.named(category);
        // Also reached when the category names no known group: "Milk,,Dairy" without a Dairy group
        // gets the group that lists milk, if there is one.
        if (!row.group)
            row.group = lookup.holding(row.name);
        result.rows.push_back(std::move(row));
    }
    // A file with nothing but a header ends here, not in the "empty" case above.
    if (result.rows.empty())
        result.error = QStringLiteral("No valid items found in CSV");
    return result;
}

QString shoppingCsvPreviewTitle(qsizetype rowCount)
{
    return QStringLiteral("Import ") + itemsText(rowCount);
}

QString shoppingCsvAddLabel(qsizetype rowCount)
{
    return QStringLiteral("Add ") + itemsText(rowCount);
}

} // namespace orvello
