/*
 * Checks the CSV export and import of shopping lists and templates. On the way out, items are put
 * in order, labelled with their quantity, matched to a product group by name and quoted where
 * needed. On the way in, bytes become text, text becomes records, and records become rows with a
 * name, quantity and group. The tests take these steps one at a time, then send an exported list
 * through the reader and compare the two ends. They share fixtures but no mutable state, so they
 * can run in any order.
 */
#include "app/features/shopping/services/shopping_csv.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_csv_test {

using namespace orvello;

// Decodes as UTF-8 explicitly, so literals such as "Café" or "2 × 500g" compare as characters and
// not as single bytes.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// As the screens load them, by sortOrder. Drinks holds milk as well, so a
// lookup that takes the last holder instead of the first files it there.
std::vector<ProductGroup> groups()
{
    // The names are chosen for the lookups: "Milk" and "milk" differ only in case and sit in two
    // groups, and "Crisps, salted" has a comma that must survive quoting before it can match.
    return {
        ProductGroup(s("g-dairy"), s("Dairy"), 1, {s("Milk"), s("Cheese")}, false),
        ProductGroup(s("g-snacks"), s("Snacks"), 2, {s("Crisps, salted")}, false),
        ProductGroup(s("g-baking"), s("Baking"), 3, {s("Salt"), s("Flour")}, false),
        ProductGroup(s("g-drinks"), s("Drinks"), 5, {s("milk"), s("Juice")}, false),
    };
}

// The name doubles as the id, so two items of one name also share an id. An argument left out
// stays nullopt, which means no value and not zero.
ShoppingListItem listItem(const char* name, qint64 sortOrder, std::optional<qint64> count = std::nullopt,
    std::optional<double> size = std::nullopt, std::optional<QString> unit = std::nullopt, bool ticked = false)
{
    ShoppingListItem item;
    item.id = s(name);
    item.name = s(name);
    item.itemCount = count;
    item.size = size;
    item.sizeUnit = unit;
    item.ticked = ticked;
    item.sortOrder = sortOrder;
    return item;
}

// A quote inside a value is doubled and the whole field wrapped, so 5" pizza becomes "5"" pizza".
// A lone carriage return and outer blanks do not cause quoting.
TEST(ShoppingCsv, AFieldIsQuotedOnlyForACommaAQuoteOrALineFeed)
{
    const struct {
        const char* value;
        const char* field;
    } cases[] = {
        {"Milk", "Milk"},
        {"", ""},
        {"Crisps, salted", "\"Crisps, salted\""},
        {"5\" pizza", "\"5\"\" pizza\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "carriage\rreturn"},
        {"  outer blanks  ", "  outer blanks  "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(quoteShoppingCsvField(s(k.value)), s(k.field));
    }
}

// Covers the four forms of a quantity: none (Salt), a count (2), a size (1.5kg) and both (2 ×
// 500g). A missing one still leaves its empty cell, so the later columns stay in place.
TEST(ShoppingCsv, AListIsWrittenInSortOrderWithItsLabelsCategoriesAndTicks)
{
    // Given out of order: the file follows sortOrder, not the vector.
    const std::vector<ShoppingListItem> items {
        listItem("Salt", 3),
        listItem("Milk", 1, 2),
        listItem("Crisps, salted", 2, 6, std::nullopt, std::nullopt, true),
        listItem("Flour bag", 4, 2, 500.0, s("g")),
        listItem("cheese", 5, std::nullopt, 1.5, s("kg"), true),
    };
    // Milk goes to Dairy, the first group that holds it, and "cheese" finds "Cheese" whatever the
    // case. "Flour bag" gets no category although Baking holds "Flour", because only the whole
    // name counts.
    EXPECT_EQ(shoppingListCsv(items, groups()),
        s("Name,Quantity,Category,Ticked\n"
          "Milk,2,Dairy,false\n"
          "\"Crisps, salted\",6,Snacks,true\n"
          "Salt,,Baking,false\n"
          "Flour bag,2 × 500g,,false\n"
          "cheese,1.5kg,Dairy,true\n"));
    // An empty list still gives the header line with its line feed, not an empty text.
    EXPECT_EQ(shoppingListCsv({}, groups()), s("Name,Quantity,Category,Ticked\n"));
}

TEST(ShoppingCsv, ATemplateIsWrittenWithoutTheTickedColumn)
{
    // The variables are named after their sortOrder and passed the other way round, so the export
    // has to sort them.
    ShoppingTemplateItem second;
    second.name = s("Juice");
    second.itemCount = 2;
    second.size = 1.0;
    second.sizeUnit = s("l");
    second.sortOrder = 2;
    ShoppingTemplateItem first;
    first.name = s("Bread \"sliced\"");
    first.sortOrder = 1;
    // Bread has neither quantity nor group, so its line ends in two commas. The size 1.0 is
    // written as 1, without a decimal part.
    EXPECT_EQ(shoppingTemplateCsv({second, first}, groups()),
        s("Name,Quantity,Category\n"
          "\"Bread \"\"sliced\"\"\",,\n"
          "Juice,2 × 1l,Drinks\n"));
}

TEST(ShoppingCsv, AFileNameReplacesWhatFileSystemsRefuseAndNeverNamesAFolder)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"My/List: Week 1", "My_List_ Week 1.csv"},
        {"a<b>c\\d|e?f*g\"h", "a_b_c_d_e_f_g_h.csv"},
        {"Fish & Chips", "Fish _ Chips.csv"},
        {"../../etc/passwd", "_.._etc_passwd.csv"},
        {".hidden", "hidden.csv"},
        {"  Weekly shop  ", "Weekly shop.csv"},
        {"line\nbreak", "line_break.csv"},
        {"Café", "Café.csv"},
        {"", "shopping.csv"},
        {"   ", "shopping.csv"},
        {"..", "shopping.csv"},
        {"\u2603", "_.csv"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(shoppingCsvFileName(s(k.name)), s(k.file));
    }
    // A subject is not a file name, so the slash stays as typed.
    EXPECT_EQ(shoppingCsvSubject(s("My/List"), ShoppingCsvKind::list), s("My/List — shopping list"));
    EXPECT_EQ(shoppingCsvSubject(s("Weekly"), ShoppingCsvKind::shoppingTemplate), s("Weekly — shopping template"));
}

// One invalid sequence makes the whole input Latin-1: in the last case the lone C3 at the end
// turns into Ã instead of being lost. The Latin-1 literal is split before "che" because a hex
// escape takes every hex digit that follows, and c is one.
TEST(ShoppingCsv, BytesAreReadAsUtf8WithoutItsSignatureElseAsLatin1)
{
    const struct {
        const char* what;
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {"plain UTF-8", QByteArray("Cr\xC3\xA8me"), "Crème"},
        {"UTF-8 with a signature", QByteArray("\xEF\xBB\xBFName"), "Name"},
        {"Latin-1", QByteArray("Cr\xE8" "me fra\xEE" "che"), "Crème fraîche"},
        {"UTF-8 cut off at the end", QByteArray("Caf\xC3"), "CafÃ"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(decodeShoppingCsv(k.bytes), s(k.text));
    }
}

// Quotes may open and close in the middle of a cell and only protect what lies between them, so
// a"b,c"d,2 gives the two cells "ab,cd" and "2". Blanks are trimmed even inside quotes. A quoted
// empty cell is a record with one empty cell, while a blank line gives no record.
TEST(ShoppingCsv, RecordsAreReadWithQuotesCommasAndLineBreaks)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<QStringList> records;
    } cases[] = {
        {"a quote opened and closed inside a cell", "a\"b,c\"d,2", {{s("ab,cd"), s("2")}}},
        {"a doubled quote", "\"x\"\"y\"", {{s("x\"y")}}},
        {"blanks around cells, inside quotes too", "  Milk  , \" 2 \" ", {{s("Milk"), s("2")}}},
        {"an empty quoted cell", "\"\"", {{s("")}}},
        {"empty cells", ",,", {{s(""), s(""), s("")}}},
        {"a quoted line feed stays in its cell", "\"two\nlines\",3\nnext", {{s("two\nlines"), s("3")}, {s("next")}}},
        {"CR LF, CR and LF", "a\r\nb\rc\nd", {{s("a")}, {s("b")}, {s("c")}, {s("d")}}},
        {"blank lines give nothing", "\n  \r\n\ta\n\n \n", {{s("a")}}},
        {"a signature is a blank", "\xEF\xBB\xBFName,Qty", {{s("Name"), s("Qty")}}},
        // Read across lines, the stray quote would take every later item.
        {"an unclosed quote runs to the end of its line", "5\" pizza,1\nMilk,2\nEggs",
            {{s("5 pizza,1")}, {s("Milk"), s("2")}, {s("Eggs")}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(parseShoppingCsv(s(k.text)), k.records);
    }
    // A null text gives no records, not one empty record.
    EXPECT_TRUE(parseShoppingCsv(QString()).empty());
}

// A whole number alone is a count, while 1.5 can only be a size. A decimal comma is accepted. Text
// that fits only in part is refused whole: "2 packs of 6" does not become 2, and a zero count
// voids the size beside it. The 20-digit number is beyond the 64-bit range, and its nearest double
// is 1e20.
TEST(ShoppingCsv, AQuantityIsReadBackAsTheExportWroteIt)
{
    const struct {
        const char* text;
        std::optional<ShoppingItemQty> quantity;
    } cases[] = {
        {"2 × 500g", ShoppingItemQty {2, 500.0, s("g")}},
        {"2×1.5kg", ShoppingItemQty {2, 1.5, s("kg")}},
        {"3 x 1 l", ShoppingItemQty {3, 1.0, s("l")}},
        {"2 × 1 box", ShoppingItemQty {2, 1.0, s("box")}},
        {"3", ShoppingItemQty {3, std::nullopt, std::nullopt}},
        {" 12 ", ShoppingItemQty {12, std::nullopt, std::nullopt}},
        {"500g", ShoppingItemQty {std::nullopt, 500.0, s("g")}},
        {"1,5 kg", ShoppingItemQty {std::nullopt, 1.5, s("kg")}},
        {"1.5", ShoppingItemQty {std::nullopt, 1.5, std::nullopt}},
        {"0", std::nullopt},
        {"0 × 500g", std::nullopt},
        {"2 × ", std::nullopt},
        {"1/2", std::nullopt},
        {"2 packs of 6", std::nullopt},
        {"", std::nullopt},
        // Too long for a count: read as the size the quantity reader makes of it.
        {"99999999999999999999", ShoppingItemQty {std::nullopt, 1e20, std::nullopt}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(readShoppingCsvQuantity(s(k.text)), k.quantity);
    }
}

// The first cell of the first record decides, compared whole and without regard to case. "NAME"
// alone is therefore a header, while "Names tag" is an item. Blank lines and a signature before it
// do not hide the header.
TEST(ShoppingCsv, AHeaderIsDroppedOnlyWhenItsFirstCellIsName)
{
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"the list header", "Name,Quantity,Category,Ticked\nMilk,2\n", {s("Milk")}},
        {"a header of one cell in capitals", "NAME\nMilk\n", {s("Milk")}},
        {"a header in mixed case with other cells", "nAmE,Qty\nMilk\n", {s("Milk")}},
        {"a header after blank lines and a signature", "\xEF\xBB\xBF\n\nName,Quantity\r\nMilk\r\n", {s("Milk")}},
        {"an item first", "Milk,2\nEggs\n", {s("Milk"), s("Eggs")}},
        {"a name that only starts like the header", "Names tag\n", {s("Names tag")}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ShoppingCsvImport read = readShoppingCsv(k.bytes, groups());
        EXPECT_TRUE(read.error.isEmpty());
        QStringList names;
        for (const ShoppingCsvRow& row : read.rows)
            names.append(row.name);
        EXPECT_EQ(names, k.names);
    }
}

// The two messages tell apart a file that yields no records and one whose records hold no usable
// name. A header alone belongs to the second kind, as do names that are quoted but empty or only
// blanks.
TEST(ShoppingCsv, AFileWithNothingToAddSaysWhy)
{
    const struct {
        const char* what;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"no bytes", "", "CSV file is empty"},
        {"blank lines only", "\n  \r\n\t\n", "CSV file is empty"},
        {"a header only", "Name,Quantity\n", "No valid items found in CSV"},
        {"no line with a name", ",2,Dairy\n\"\",3\n  ,\n", "No valid items found in CSV"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ShoppingCsvImport read = readShoppingCsv(k.bytes, groups());
        EXPECT_TRUE(read.rows.empty());
        EXPECT_EQ(read.error, s(k.error));
    }
}

// The last line has five cells: the tick and the extra cell do not spoil the row. The two Kale
// lines stay two rows, as duplicates are not merged.
TEST(ShoppingCsv, ARowTakesTheGroupItsCategoryNamesElseTheOneHoldingItsName)
{
    const ShoppingCsvImport read = readShoppingCsv("Milk,,snacks\n"    // named, case aside, over the holder
                                                   "Cheese,1,Nowhere\n" // no such group: the holder
                                                   "Flour\n"            // no category: the holder
                                                   "Kale,2,\n"          // neither
                                                   "Kale,,,true,extra\n",
        groups());
    // Has to stop the test on a mismatch, because the loop below indexes expected by the number of
    // rows read.
    ASSERT_EQ(read.rows.size(), 5u);
    const struct {
        const char* name;
        std::optional<QString> quantityText;
        const char* chip;
    } expected[] = {
        {"Milk", std::nullopt, "Snacks"},
        {"Cheese", s("1"), "Dairy"},
        {"Flour", std::nullopt, "Baking"},
        {"Kale", s("2"), "Tap to assign category"},
        {"Kale", std::nullopt, "Tap to assign category"},
    };
    for (size_t i = 0; i < read.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.rows[i].name, s(expected[i].name));
        EXPECT_EQ(read.rows[i].quantityText, expected[i].quantityText);
        EXPECT_EQ(read.rows[i].chipText(), s(expected[i].chip));
    }
    EXPECT_EQ(read.rows[0].group->id, s("g-snacks"));
    EXPECT_FALSE(read.rows[3].group.has_value());
    // An unrecognised quantity keeps its text for the preview but adds none.
    const ShoppingCsvImport odd = readShoppingCsv("Eggs,half a dozen\n", groups());
    ASSERT_EQ(odd.rows.size(), 1u);
    EXPECT_EQ(odd.rows[0].quantityText, s("half a dozen"));
    EXPECT_FALSE(odd.rows[0].quantity.has_value());
}

// The items stand in sortOrder already, so row i of the file belongs to item i. Between them the
// names hold a comma, a quote and a line feed, each of which would shift or split the rows if
// quoting and reading disagreed.
TEST(ShoppingCsv, AnExportedListIsReadBackWhole)
{
    const std::vector<ShoppingListItem> items {
        listItem("Milk", 1, 2, std::nullopt, std::nullopt, true),
        listItem("Crisps, salted", 2, 6),
        listItem("5\" pizza", 3, std::nullopt, 1.0, std::nullopt),
        listItem("Note\nwith a line feed", 4, 2, 500.0, s("g")),
        listItem("Flour", 5, std::nullopt, 1.5, s("kg"), true),
        listItem("Salt", 6),
        listItem("Kale", 7, 3, 250.0, s("g")),
        listItem("Milk", 8, 1),
    };
    const QByteArray bytes = shoppingListCsv(items, groups()).toUtf8();
    const ShoppingCsvImport read = readShoppingCsv(bytes, groups());
    ASSERT_TRUE(read.error.isEmpty());
    ASSERT_EQ(read.rows.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const ShoppingListItem& item = items[i];
        const ShoppingCsvRow& row = read.rows[i];
        SCOPED_TRACE(item.name.toStdString());
        EXPECT_EQ(row.name, item.name);
        // An item without a quantity has no label, so its empty cell must come back as no text and
        // not as an empty one.
        EXPECT_EQ(row.quantityText, item.quantityLabel());
        // The label it shows again; "1" for a size of 1 without a unit comes
        // back as a count of 1, which reads the same.
        const std::optional<QString> label = row.quantity
            ? shoppingQuantityLabel(row.quantity->itemCount, row.quantity->size, row.quantity->sizeUnit)
            : std::nullopt;
        EXPECT_EQ(label, item.quantityLabel());
        // The file carries only the group's name, so the expected group is looked up again from
        // the item's name. Both Milk rows must end up in the same one.
        const std::optional<ProductGroup> filed = ShoppingGroupLookup(groups()).holding(item.name);
        EXPECT_EQ(row.group.has_value(), filed.has_value());
        // When both are missing there is nothing to compare; when just one is, the check above has
        // already failed.
        if (row.group && filed) {
            EXPECT_EQ(row.group->id, filed->id);
        }
    }
    // Equal labels do not prove equal parts, so two rows are also checked field by field.
    EXPECT_EQ(read.rows[0].quantity, (ShoppingItemQty {2, std::nullopt, std::nullopt}));
    EXPECT_EQ(read.rows[3].quantity, (ShoppingItemQty {2, 500.0, s("g")}));
}

// Only a count of one takes the singular; zero takes the plural.
TEST(ShoppingCsv, ThePreviewCountsItsRows)
{
    EXPECT_EQ(shoppingCsvPreviewTitle(1), s("Import 1 item"));
    EXPECT_EQ(shoppingCsvPreviewTitle(3), s("Import 3 items"));
    EXPECT_EQ(shoppingCsvAddLabel(1), s("Add 1 item"));
    EXPECT_EQ(shoppingCsvAddLabel(0), s("Add 0 items"));
}

} // namespace shopping_csv_test
