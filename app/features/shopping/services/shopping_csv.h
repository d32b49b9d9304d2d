#pragma once

// The text side of a shopping list's or template's CSV file: what an export
// writes and what an import reads back, with no screen or store behind it, so
// the list and template screens share one reading of the format.

#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/shared/models/product_group.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// The value as one field: between double quotes, inner quotes doubled, when
// it holds a comma, a double quote or a line feed; otherwise unchanged.
QString quoteShoppingCsvField(const QString& value);

// The product groups as the CSV rows look them up, built once per file:
// with thousands of rows a walk through every group's names per row would
// cost more than the writes. Groups are taken in the order given (the
// screens load them by ascending sortOrder) and names compared lower-cased.
class ShoppingGroupLookup {
public:
    explicit ShoppingGroupLookup(const std::vector<ProductGroup>& groups);
    // The first group whose item names hold `name`.
    std::optional<ProductGroup> holding(const QString& name) const;
    // The first group called `category`.
    std::optional<ProductGroup> named(const QString& category) const;

private:
    std::vector<ProductGroup> groups_;
    QHash<QString, qsizetype> byItem_;
    QHash<QString, qsizetype> byName_;
};

// The whole file, header "Name,Quantity,Category,Ticked", one line per item
// in ascending sort order, every line ending in a line feed.
QString shoppingListCsv(std::vector<ShoppingListItem> items, const std::vector<ProductGroup>& groups);
// As the list's, without the Ticked column.
QString shoppingTemplateCsv(std::vector<ShoppingTemplateItem> items, const std::vector<ProductGroup>& groups);

// "<name>.csv", the name made safe by the shared file-name rule (so
// "My/List: Week 1" gives "My_List_ Week 1.csv"); "shopping.csv" when nothing
// of the name is left.
QString shoppingCsvFileName(const QString& name);
enum class ShoppingCsvKind { list, shoppingTemplate };
// "<name> — shopping list" or "<name> — shopping template".
QString shoppingCsvSubject(const QString& name, ShoppingCsvKind kind);

// The file's text: UTF-8 (a leading byte-order mark dropped) when the bytes
// are valid UTF-8, else Latin-1, which reads any bytes.
QString decodeShoppingCsv(const QByteArray& bytes);

// The records of a CSV text, cells trimmed of blanks (the byte-order mark
// included). A quote may open and close anywhere in a cell; a quoted cell
// keeps its commas, doubled quotes and line feeds (CR LF and CR read as LF
// there too). A quote that is never closed runs to the end of its line only,
// so one stray quote cannot swallow the rest of the file. CR LF, CR and LF
// all end a record; blank lines give no record.
std::vector<QStringList> parseShoppingCsv(const QString& text);

// A quantity cell as the export writes it: "2 × 500g" (or "2 x 500g") is a
// count and a size, a bare whole number such as "3" a count, and "500g",
// "1,5 kg" or "1.5" a size. Anything else, or a quantity that would show
// nothing (a count of 0), gives none.
std::optional<ShoppingItemQty> readShoppingCsvQuantity(const QString& text);

// One accepted line of an import, as its preview shows it.
struct ShoppingCsvRow {
    QString name;                        // never empty
    std::optional<QString> quantityText; // the cell as written, when not empty
    std::optional<ShoppingItemQty> quantity;
    std::optional<ProductGroup> group; // the user may change it before adding

    // The group's name, or the prompt to pick one.
    QString chipText() const;
};

struct ShoppingCsvImport {
    std::vector<ShoppingCsvRow> rows;
    // "CSV file is empty" or "No valid items found in CSV" when there is
    // nothing to preview; empty otherwise.
    QString error;
};

// Reads a picked file. The first record is a header, and dropped, when its
// first cell is "name" in any case. Per record: cell 1 the name (records
// without one are skipped), cell 2 the quantity, cell 3 the category; later
// cells, a list's Ticked among them, are not read, so imported items are
// never ticked. The row's group is the one named by the category (case
// aside), else the one holding the name.
ShoppingCsvImport readShoppingCsv(const QByteArray& bytes, const std::vector<ProductGroup>& groups);

// "Import 1 item", "Import 3 items".
QString shoppingCsvPreviewTitle(qsizetype rowCount);
// "Add 1 item", "Add 3 items".
QString shoppingCsvAddLabel(qsizetype rowCount);

} // namespace orvello
