/*
 * Checks the rules for pasting, combining and importing shopping items by calling plain functions
 * and selection types, with no store. Pasted text becomes names, each name gets a parsed and a
 * chosen product group, and that pair decides which groups are written to. Combining works on rows
 * and compares names by a normalised key, while importing works on exact names and remembers the
 * order of choosing. Both kinds of selection feed their count to the same label function.
 */
#include "app/features/shopping/services/shopping_paste.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_paste_test {

using namespace orvello;

// Shares milk with bakery(), spelled in another case, so a lookup that ignores case finds the name
// in both and the order of the groups decides.
ProductGroup dairy()
{
    return ProductGroup(QStringLiteral("g-dairy"), QStringLiteral("Dairy"), 1, {QStringLiteral("milk"), QStringLiteral("Cheese")}, false);
}

ProductGroup bakery()
{
    return ProductGroup(QStringLiteral("g-bakery"), QStringLiteral("Bakery"), 2, {QStringLiteral("Bread"), QStringLiteral("Milk")}, false);
}

ShoppingListItem item(const QString& id, const QString& name)
{
    ShoppingListItem it;
    it.id = id;
    it.name = name;
    return it;
}

// Unless archived is asked for, the status stays whatever a new ShoppingList starts with.
ShoppingList list(const QString& id, const QString& name, bool archived = false)
{
    ShoppingList l;
    l.id = id;
    l.name = name;
    if (archived)
        l.status = QStringLiteral("archived");
    return l;
}

struct PasteCase {
    const char* line;
    const char* name; // nullptr: no item
};

// The bullet is taken off first and the number second, each at most once. So "- 1. Cheese" loses
// both, but "1. - Cheese" loses only the number and keeps its dash. A bullet needs no blank after
// it, whereas a number's point or parenthesis must be followed by a blank or the end of the line:
// "3." is an empty entry and "3.Apples" is a name.
TEST(ShoppingPaste, EachLineGivesTheNameLeftAfterOneBulletAndOneListNumber)
{
    const PasteCase cases[] = {
        {"Milk", "Milk"},
        {"  - Bread  ", "Bread"},
        {"-Bread", "Bread"},
        {"\u2022 Eggs", "Eggs"},
        {"\u00B7 Flour", "Flour"},
        {"* Jam", "Jam"},
        {"3. Apples", "Apples"},
        {"12) Pears", "Pears"},
        {"3.\tPlums", "Plums"},
        {"- 1. Cheese", "Cheese"},
        {"1. - Cheese", "- Cheese"},
        {"2 x Milk", "2 x Milk"},
        {"10 eggs", "10 eggs"},
        // A point or parenthesis straight before more text is part of it.
        {"1.5 litres water", "1.5 litres water"},
        {"3.Apples", "3.Apples"},
        {"12)Pears", "12)Pears"},
        {"1) 2) Figs", "2) Figs"},
        {"--x", "-x"},
        {"Rice, brown; 1kg", "Rice, brown; 1kg"},
        {"\uFEFFTea\r", "Tea"},
        {"3.", nullptr},
        {"12)", nullptr},
        {"", nullptr},
        {"   \t ", nullptr},
        {"- ", nullptr},
        {"4. ", nullptr},
        {"\u2022", nullptr},
    };
    for (const PasteCase& c : cases) {
        // Some of the bullets lie outside ASCII, so the lines are decoded as UTF-8.
        const QStringList names = parsePastedItemNames(QString::fromUtf8(c.line));
        // A line without an item gives an empty list, not a list holding an empty name.
        if (c.name)
            EXPECT_EQ(names, QStringList {QString::fromUtf8(c.name)}) << c.line;
        else
            EXPECT_TRUE(names.isEmpty()) << c.line << " gave " << names.join(u'|').toStdString();
    }
}

// Blank lines give no item, while a repeated name stays a separate item: Milk, an empty line,
// Bread and Milk make three names.
TEST(ShoppingPaste, LinesKeepTheirOrderAndRepeatsAndCarriageReturnsGoWithTheTrim)
{
    EXPECT_EQ(parsePastedItemNames(QStringLiteral("Milk\r\n\r\n- Bread\r\nMilk\n")),
        (QStringList {QStringLiteral("Milk"), QStringLiteral("Bread"), QStringLiteral("Milk")}));
    EXPECT_TRUE(parsePastedItemNames(QString()).isEmpty());
}

// Choices are carried over by name, not by row, so all rows of one name end up with the same
// choice. A cleared choice counts as a choice: it must not fall back to the parsed group, which is
// what a name without an earlier item gets.
TEST(ShoppingPaste, ReparsingKeepsTheLaterChoiceOfANameEvenWhenItWasCleared)
{
    const std::vector<ProductGroup> groups {dairy(), bakery()};
    // With no earlier items, each chosen group starts out equal to the parsed one.
    std::vector<PastedItem> items = reparsePastedItems(QStringLiteral("Milk\nBread\nMilk\nSoap"), {}, groups);
    ASSERT_EQ(items.size(), 4u);
    // The first group in order holding the name, compared without case.
    EXPECT_EQ(items[0].parsedGroup, dairy());
    EXPECT_EQ(items[0].chosenGroup, dairy());
    EXPECT_EQ(items[1].chosenGroup, bakery());
    EXPECT_FALSE(items[3].parsedGroup.has_value());

    items[0].chosenGroup = bakery();
    items[2].chosenGroup = std::nullopt; // the later Milk wins
    items[1].chosenGroup = std::nullopt; // "Remove category" on Bread
    // The edited items go in as the earlier ones. Milk was set to Bakery in row 0 and cleared in
    // row 2, so both Milk rows come back cleared, while parsedGroup is worked out afresh as Dairy.
    // Cheese is new and takes Dairy for both.
    items = reparsePastedItems(QStringLiteral("Milk\nBread\nMilk\nSoap\nCheese"), items, groups);
    ASSERT_EQ(items.size(), 5u);
    for (size_t i : {size_t(0), size_t(2)}) {
        EXPECT_EQ(items[i].parsedGroup, dairy());
        EXPECT_FALSE(items[i].chosenGroup.has_value()) << i;
    }
    EXPECT_EQ(items[1].parsedGroup, bakery());
    EXPECT_FALSE(items[1].chosenGroup.has_value());
    EXPECT_EQ(items[4].chosenGroup, dairy());
}

TEST(ShoppingPaste, GroupWritesAddToTheChosenGroupAndTakeTheNameFromAnotherParsedOne)
{
    struct Case {
        const char* what;
        std::optional<ProductGroup> parsed;
        std::optional<ProductGroup> chosen;
        // The values are the id of the group to add to, the id of the group to take the name from,
        // then the names of those two groups. Moving Milk from Dairy to Bakery fills all four; an
        // unchanged group fills only the adding half, since taking the name from the same group
        // would undo the add.
        PastedItemGroupWrites want;
    };
    const Case cases[] = {
        {"unchanged still adds", dairy(), dairy(), {QStringLiteral("g-dairy"), {}, QStringLiteral("Dairy"), {}}},
        {"moved", dairy(), bakery(),
            {QStringLiteral("g-bakery"), QStringLiteral("g-dairy"), QStringLiteral("Bakery"), QStringLiteral("Dairy")}},
        {"cleared", dairy(), std::nullopt, {{}, QStringLiteral("g-dairy"), {}, QStringLiteral("Dairy")}},
        {"newly filed", std::nullopt, bakery(), {QStringLiteral("g-bakery"), {}, QStringLiteral("Bakery"), {}}},
        {"never filed", std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        PastedItem pasted {QStringLiteral("Milk"), c.parsed, c.chosen};
        EXPECT_EQ(pastedItemGroupWrites(pasted), c.want) << c.what;
    }
}

// Zero drops the number from the button label, and one takes the singular.
TEST(ShoppingPaste, CountLabelsAndTheFailureMessage)
{
    EXPECT_EQ(shoppingItemCountText(1), QStringLiteral("1 item"));
    EXPECT_EQ(shoppingItemCountText(3), QStringLiteral("3 items"));
    EXPECT_EQ(shoppingAddItemsLabel(0), QStringLiteral("Add items"));
    EXPECT_EQ(shoppingAddItemsLabel(1), QStringLiteral("Add 1 item"));
    EXPECT_EQ(shoppingAddItemsLabel(2), QStringLiteral("Add 2 items"));
    EXPECT_EQ(shoppingImportFailedMessage(QStringLiteral("offline")), QStringLiteral("Import failed: offline"));
}

TEST(ShoppingCombine, NamesAlreadyOnTheListIgnoringCaseAndOuterBlanksAreFlaggedAndStartUnticked)
{
    // Outer blanks appear on both sides, " Milk " here and a trailing tab on the source's "MILK",
    // so both names have to be normalised before they can match.
    const QSet<QString> open = shoppingNameKeys({item(QStringLiteral("o1"), QStringLiteral(" Milk ")),
        item(QStringLiteral("o2"), QStringLiteral("Crème fraîche"))});
    ShoppingCombineSelection rows({item(QStringLiteral("s1"), QStringLiteral("MILK\t")),
        item(QStringLiteral("s2"), QStringLiteral("Bread")), item(QStringLiteral("s3"), QStringLiteral("creme fraiche")),
        item(QStringLiteral("s4"), QStringLiteral("CRÈME FRAÎCHE"))},
        open);
    // Accents are not folded: "creme fraiche" is a new name.
    const bool flagged[] = {true, false, false, true};
    for (qsizetype row = 0; row < 4; ++row) {
        EXPECT_EQ(rows.isAlreadyOnList(row), flagged[row]) << row;
        EXPECT_EQ(rows.isTicked(row), !flagged[row]) << row;
    }
    EXPECT_EQ(rows.tickedCount(), 2);

    // Ticked anyway, a flagged row is appended again; the order is the source's.
    rows.setTicked(3, true);
    // Rows 1 and 2 started ticked. With row 3 added and row 1 taken off, rows 2 and 3 remain,
    // which are s3 and s4.
    rows.setTicked(1, false);
    // Rows outside the range are ignored, both past the end and below zero, so the number of new
    // items stays 2.
    rows.setTicked(9, true);
    rows.setTicked(-1, true);
    std::vector<ShoppingListItem> added = rows.newItems();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].id, QStringLiteral("s3"));
    EXPECT_EQ(added[1].id, QStringLiteral("s4"));
    EXPECT_FALSE(rows.isTicked(9));
}

TEST(ShoppingCombine, ASourceWhollyOnTheListHasNothingToAddUntilARowIsTicked)
{
    // The flag only sets the starting tick: the single row begins unticked with a count of 0, yet
    // can still be ticked and added. A default-made selection has no rows and so nothing to add.
    ShoppingCombineSelection rows({item(QStringLiteral("s1"), QStringLiteral("milk"))},
        shoppingNameKeys({item(QStringLiteral("o1"), QStringLiteral("Milk"))}));
    EXPECT_EQ(rows.tickedCount(), 0);
    EXPECT_EQ(shoppingAddItemsLabel(rows.tickedCount()), QStringLiteral("Add items"));
    rows.setTicked(0, true);
    EXPECT_EQ(rows.newItems().size(), 1u);
    EXPECT_TRUE(ShoppingCombineSelection().newItems().empty());
}

TEST(ShoppingImport, SourcesSkipArchivedListsForCombiningAndTheOpenListForImporting)
{
    // One ordinary list, one that plays the open list and one archived.
    const std::vector<ShoppingList> mine {list(QStringLiteral("a"), QStringLiteral("Weekly")),
        list(QStringLiteral("open"), QStringLiteral("Today")), list(QStringLiteral("b"), QStringLiteral("Old"), true)};
    const auto ids = [](const std::vector<ShoppingList>& lists) {
        QStringList out;
        for (const ShoppingList& l : lists)
            out.append(l.id);
        return out;
    };
    // The list screen drops the open list from its candidates before either.
    const std::vector<ShoppingList> listScreen = importSourceLists(mine, QStringLiteral("open"));
    EXPECT_EQ(ids(listScreen), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(ids(combineSourceLists(listScreen)), QStringList {QStringLiteral("a")});
    // Without an open list nothing is left out, and the archived list stays in as well.
    EXPECT_EQ(ids(importSourceLists(mine, std::nullopt)), ids(mine));
    EXPECT_EQ(importSourceLabel(mine[0]), QStringLiteral("Weekly"));
    EXPECT_EQ(importSourceLabel(mine[2]), QStringLiteral("Old (archived)"));
}

// The selection is an ordered set of exact names. Starting from Tea and Eggs, adding Eggs, Milk,
// Eggs and Tea appends only Milk, so four source rows give a count of 3.
TEST(ShoppingImport, SelectedNamesAreHandedOnInTheOrderTheyWereChosenEachOnce)
{
    const std::vector<ShoppingListItem> source {item(QStringLiteral("1"), QStringLiteral("Eggs")),
        item(QStringLiteral("2"), QStringLiteral("Milk")), item(QStringLiteral("3"), QStringLiteral("Eggs")),
        item(QStringLiteral("4"), QStringLiteral("Tea"))};
    ShoppingNameSelection chosen;
    chosen.setChosen(QStringLiteral("Tea"), true);
    chosen.setChosen(QStringLiteral("Eggs"), true);
    // "Select all" keeps the places of names already chosen; two Eggs rows share one name.
    chosen.addAll(shoppingItemNames(source));
    EXPECT_EQ(chosen.names(), (QStringList {QStringLiteral("Tea"), QStringLiteral("Eggs"), QStringLiteral("Milk")}));
    EXPECT_EQ(shoppingAddItemsLabel(chosen.size()), QStringLiteral("Add 3 items"));

    // Unticking either Eggs row unticks both; ticking again puts it last.
    chosen.setChosen(QStringLiteral("Eggs"), false);
    EXPECT_FALSE(chosen.contains(QStringLiteral("Eggs")));
    chosen.setChosen(QStringLiteral("Eggs"), true);
    EXPECT_EQ(chosen.names(), (QStringList {QStringLiteral("Tea"), QStringLiteral("Milk"), QStringLiteral("Eggs")}));

    // Names differing only in case are different names to copy.
    chosen.add(QStringLiteral("tea"));
    EXPECT_EQ(chosen.size(), 4);

    // Choosing another group or list starts from nothing.
    chosen.clear();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(shoppingAddItemsLabel(chosen.size()), QStringLiteral("Add items"));
}

} // namespace shopping_paste_test
