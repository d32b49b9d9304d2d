// The ingredients tab: what typing a quantity stores (fractions read, an
// unreadable one kept in the form with a message, an edit keeping the
// stored number), moves within a section, grouping, the section choices,
// the unit suggestions, when conversion is offered, and pasting.
#include "app/features/cookbook/screens/conversion_dialog.h"
#include "app/features/cookbook/screens/ingredient_paste_dialog.h"
#include "app/features/cookbook/screens/ingredients_tab.h"
#include "app/features/cookbook/screens/ingredients_tab_state.h"
#include "app/features/cookbook/services/recipe_parser.h"
#include "app/features/cookbook/services/recipe_unit_service.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/row_actions.h"
#include "tests/app/features/cookbook/recipe_editor_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTimeZone>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace ingredients_tab_test {

using namespace orvello;

namespace {

// Decodes the literal as UTF-8, so the "½" typed in the quantity cases reaches the state as a
// single character.
QString s(const char* text) { return QString::fromUtf8(text); }

// Builds the plainest item: originalText equals the name, while quantity, unit and prep are left
// for a test to fill in. A section of std::nullopt means the ingredient belongs to no section,
// which the list shows under "General" once another item has one.
RecipeIngredient ingredient(const char* id, const char* name, std::optional<QString> section = std::nullopt)
{
    RecipeIngredient item;
    item.id = s(id);
    item.ingredientName = s(name);
    item.originalText = s(name);
    item.section = std::move(section);
    return item;
}

// Numbers the items 0, 1, 2 by position, so a test can tell a list that was renumbered from one
// that kept its old numbers. The vector is taken by value, so the caller's list stays as it was.
std::vector<RecipeIngredient> withSortOrders(std::vector<RecipeIngredient> items)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].sortOrder = int(i);
    return items;
}

// Reduces a list to its names in order, so a failed comparison prints something readable.
QStringList names(const std::vector<RecipeIngredient>& items)
{
    QStringList out;
    for (const RecipeIngredient& item : items)
        out << item.ingredientName;
    return out;
}

// Reads the stored numbers rather than the positions; the two differ after a removal, which leaves
// a gap.
std::vector<int> sortOrders(const std::vector<RecipeIngredient>& items)
{
    std::vector<int> out;
    for (const RecipeIngredient& item : items)
        out.push_back(item.sortOrder);
    return out;
}

using Handed = recipe_editor_test_support::Handed<RecipeIngredient>;

} // namespace

// A null originalText means that the text is not checked for this case. An empty stored value has
// two meanings: with added true the ingredient is saved without a quantity, and with added false
// the value is not looked at.
struct QuantityCase {
    const char* typed;
    bool added;
    std::optional<double> stored;
    const char* originalText;
};

// Each case fills a fresh form and submits it once. The stored quantity and the readable text are
// checked apart because they differ in precision: "0.333" stores 0.333 but reads "0.3 cup flour,
// sifted", while "1 1/2" stores 1.5 and reads "1.5 cup flour, sifted". An empty quantity is valid
// and simply drops out of the text.
TEST(IngredientsTabState, QuantityFieldReadsDecimalsAndFractionsAndKeepsWhatItCannotRead)
{
    const std::vector<QuantityCase> cases {
        {"0.25", true, 0.25, nullptr},
        {"0.333", true, 0.333, "0.3 cup flour, sifted"},
        {"1/2", true, 0.5, "0.5 cup flour, sifted"},
        {"1 1/2", true, 1.5, "1.5 cup flour, sifted"},
        {"½", true, 0.5, "0.5 cup flour, sifted"},
        {"2", true, 2.0, "2 cup flour, sifted"},
        {"", true, std::nullopt, "cup flour, sifted"},
        {"abc", false, std::nullopt, nullptr},
    };
    for (const QuantityCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Handed handed;
        IngredientsTabState state({}, handed.callback());
        state.setQuantityText(s(c.typed));
        // The spaces around unit and name are deliberate: the stored item must have them trimmed,
        // while the form keeps the text exactly as typed.
        state.setUnitText(s(" cup "));
        state.setNameText(s(" flour "));
        state.setPrepText(s("sifted"));
        EXPECT_EQ(state.addOrUpdate(), c.added);
        // A refused add must change nothing outside the form: no item appears and the callback is
        // not run.
        if (!c.added) {
            EXPECT_TRUE(state.items().empty());
            EXPECT_EQ(handed.calls, 0);
            EXPECT_TRUE(state.quantityNotUnderstood());
            // Nothing typed is lost.
            EXPECT_EQ(state.form().quantity, s(c.typed));
            EXPECT_EQ(state.form().name, s(" flour "));
            // "ab" is no more readable than "abc", yet the message goes. The flag records the
            // outcome of the last attempt to add, not the state of the current text, so a change
            // to the quantity clears it.
            state.setQuantityText(s("ab"));
            EXPECT_FALSE(state.quantityNotUnderstood());
            continue;
        }
        // This has to be an ASSERT, since front() on an empty list is undefined.
        ASSERT_EQ(state.items().size(), 1u);
        const RecipeIngredient& item = state.items().front();
        EXPECT_EQ(item.quantity, c.stored);
        EXPECT_EQ(item.unit, std::optional<QString>(s("cup")));
        EXPECT_EQ(item.ingredientName, s("flour"));
        if (c.originalText) {
            EXPECT_EQ(item.originalText, s(c.originalText));
        }
        EXPECT_EQ(handed.calls, 1);
        // A successful add empties these fields for the next ingredient, where the refused one
        // above left them filled.
        EXPECT_TRUE(state.form().name.isEmpty());
        EXPECT_TRUE(state.form().quantity.isEmpty());
    }
}

// Starting an edit turns the number into text, and updating parses that text again, so the text
// must carry enough digits to give back the identical double. 0.1 + 0.2 is the telling case: it is
// 0.30000000000000004, and a form that showed 0.3 would silently change the stored value on an
// update that touched nothing.
TEST(IngredientsTabState, EditingAndUpdatingLeavesTheStoredQuantityAsItWas)
{
    for (const double stored : {0.333, 1.0 / 3.0, 2.0, 0.1 + 0.2, 1234.5678}) {
        SCOPED_TRACE(stored);
        RecipeIngredient item = ingredient("a", "sugar");
        item.quantity = stored;
        item.unit = s("g");
        Handed handed;
        IngredientsTabState state({item}, handed.callback());
        state.startEdit(0);
        EXPECT_EQ(state.editingIndex(), std::optional<int>(0));
        // Compares exactly, without a tolerance, because the least drift would build up over
        // repeated edits.
        EXPECT_EQ(RecipeParser::parseQuantity(state.form().quantity), std::optional<double>(stored));
        ASSERT_TRUE(state.addOrUpdate());
        EXPECT_EQ(handed.last.front().quantity, std::optional<double>(stored));
        EXPECT_EQ(handed.last.front().id, s("a"));
    }
    // The other half of the rule: the text must also stay short. 0.333 has to appear as typed, not
    // with a tail of binary digits.
    RecipeIngredient item = ingredient("a", "sugar");
    item.quantity = 0.333;
    IngredientsTabState state({item}, {});
    state.startEdit(0);
    EXPECT_EQ(state.form().quantity, s("0.333"));
}

// The first item fills each optional field and has a sortOrder of 7 at position 0. That odd number
// shows that an update copies the old order and does not derive it from the position.
TEST(IngredientsTabState, AnUpdateKeepsIdAndPlaceAndClearsWhatTheFormLeavesEmpty)
{
    RecipeIngredient first = ingredient("a", "salt", s("Main"));
    first.quantity = 1;
    first.unit = s("tsp");
    first.prep = s("fine");
    first.sortOrder = 7;
    Handed handed;
    IngredientsTabState state({first, ingredient("b", "pepper")}, handed.callback());
    state.startEdit(0);
    EXPECT_EQ(state.form().section, std::optional<QString>(s("Main")));
    // Emptying a field during an edit must remove the stored value. An update that only copied the
    // filled fields would leave "tsp" and "fine" behind.
    state.setQuantityText(QString());
    state.setUnitText(QString());
    state.setPrepText(QString());
    state.setSection(std::nullopt);
    state.setNameText(s("sea salt"));
    state.setOptional(true);
    ASSERT_TRUE(state.addOrUpdate());
    const RecipeIngredient& updated = handed.last.front();
    EXPECT_EQ(updated.id, s("a"));
    EXPECT_EQ(updated.sortOrder, 7);
    EXPECT_EQ(updated.ingredientName, s("sea salt"));
    // These are optionals, so the test is for presence: a quantity stored as 0 would count as set
    // and fail here.
    EXPECT_FALSE(updated.quantity || updated.unit || updated.prep || updated.section);
    EXPECT_TRUE(updated.optional);
    // The text is rebuilt from the form, and with quantity, unit and prep gone only the name
    // remains.
    EXPECT_EQ(updated.originalText, s("sea salt"));
    EXPECT_FALSE(state.editingIndex());
}

// The quantity is readable, so the refusal can only come from the name, and a name of spaces
// counts as empty. The quantity message must stay off, or it would point the person at the wrong
// field.
TEST(IngredientsTabState, AnEmptyNameAddsNothing)
{
    Handed handed;
    IngredientsTabState state({}, handed.callback());
    state.setQuantityText(s("2"));
    state.setNameText(s("   "));
    EXPECT_FALSE(state.addOrUpdate());
    EXPECT_TRUE(state.items().empty());
    EXPECT_EQ(handed.calls, 0);
    EXPECT_FALSE(state.quantityNotUnderstood());
}

// Ids come from the clock in milliseconds. With the clock held still, both adds see 1700000000000,
// so the second must step to 1700000000001 to stay distinct. Two quick adds on a real clock can
// meet in the same way.
TEST(IngredientsTabState, NewIngredientsGetDistinctIdsFromTheClockAndTheNextSortOrder)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    Clock::setFixed(at);
    IngredientsTabState state({ingredient("x", "oil")}, {});
    for (const char* name : {"egg", "milk"}) {
        state.setNameText(s(name));
        ASSERT_TRUE(state.addOrUpdate());
    }
    // The fixed time is shared by the whole process, so it is released as soon as the ids have
    // been made.
    Clock::reset();
    EXPECT_EQ(state.items()[1].id, s("1700000000000"));
    EXPECT_EQ(state.items()[2].id, s("1700000000001"));
    EXPECT_EQ(state.items()[1].sortOrder, 1);
    EXPECT_EQ(state.items()[2].sortOrder, 2);
}

// A move looks for the nearest item of the same section, not the adjacent row. From garlic at 2,
// moving up passes over beef at 1 and swaps with tomato at 0, so beef keeps its place.
TEST(IngredientsTabState, MovesSwapWithinTheGroupAndRenumberTheWholeList)
{
    // A "Main" ingredient stands between the two "Sauce" ones.
    Handed handed;
    IngredientsTabState state(withSortOrders({ingredient("a", "tomato", s("Sauce")),
                                  ingredient("m", "beef", s("Main")), ingredient("b", "garlic", s("Sauce"))}),
        handed.callback());
    // Tomato is first and garlic last of "Sauce", so each can go one way only. Beef is alone in
    // "Main" and can go neither way, although it has a neighbour on both sides.
    EXPECT_FALSE(state.canMoveUp(0));
    EXPECT_TRUE(state.canMoveDown(0));
    EXPECT_FALSE(state.canMoveUp(1));
    EXPECT_FALSE(state.canMoveDown(1));
    EXPECT_TRUE(state.canMoveUp(2));
    EXPECT_FALSE(state.canMoveDown(2));

    state.moveUp(2);
    EXPECT_EQ(names(handed.last), (QStringList {s("garlic"), s("beef"), s("tomato")}));
    // The numbers follow the new positions; had they travelled with the swapped items, this would
    // read 2, 1, 0.
    EXPECT_EQ(sortOrders(handed.last), (std::vector<int> {0, 1, 2}));

    state.moveDown(0);
    EXPECT_EQ(names(handed.last), (QStringList {s("tomato"), s("beef"), s("garlic")}));

    // Ends of a group do not move, and tell nobody.
    const int calls = handed.calls;
    // Three ways to have no move: beef has no partner in its section, garlic is already last in
    // its own, and index 5 lies beyond the three items. The out-of-range index must be ignored,
    // not read.
    state.moveUp(1);
    state.moveDown(2);
    state.moveUp(5);
    EXPECT_EQ(handed.calls, calls);
}

// entries() is the list as displayed. While no item has a section it holds items only; once one
// has, a header entry comes before each group, and the items without a section get a header of
// their own.
TEST(IngredientsTabState, ASectionGroupsTheListWithGeneralForTheRest)
{
    IngredientsTabState state({ingredient("a", "pasta"), ingredient("b", "salt")}, {});
    EXPECT_FALSE(state.hasSections());
    const std::vector<IngredientEntry> flat = state.entries();
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_FALSE(flat[0].isHeader || flat[1].isHeader);

    state.setSection(s("Sauce"));
    for (const char* name : {"tomato", "basil", "oil"}) {
        state.setNameText(s(name));
        ASSERT_TRUE(state.addOrUpdate());
    }
    // The form's section stays for the next ingredient.
    EXPECT_EQ(state.form().section, std::optional<QString>(s("Sauce")));
    // Starts at 2 because pasta and salt were there before the section was chosen. The section was
    // set once, so the later two items prove that it survives an add.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(state.items()[i].section, std::optional<QString>(s("Sauce")));
    }

    QStringList shown;
    // A header carries its section and an item entry carries an index into items(), so index is
    // read only for entries that are not headers. The header of the ungrouped items has no
    // section; the word "General" is supplied here, not by the state.
    for (const IngredientEntry& entry : state.entries()) {
        shown << (entry.isHeader ? s("# ") + entry.section.value_or(s("General"))
                                 : state.items()[std::size_t(entry.index)].ingredientName);
    }
    EXPECT_EQ(shown, (QStringList {s("# General"), s("pasta"), s("salt"), s("# Sauce"), s("tomato"), s("basil"),
                         s("oil")}));
}

// The choices come in a fixed order without repeats: no section, the built-in ones, the list's own
// in order of first use, then the form's. "Dough" is used twice but listed once, and "Main" is not
// added again because it is built in.
TEST(IngredientsTabState, SectionChoicesAreNoneTheBuiltInsTheListsOwnAndTheFormsLast)
{
    IngredientsTabState state({ingredient("a", "flour", s("Dough")), ingredient("b", "beef", s("Main")),
                                  ingredient("c", "yeast", s("Dough")), ingredient("d", "sugar", s("Icing")),
                                  ingredient("e", "salt")},
        {});
    // The new name is trimmed and becomes the form's section at once. The blank one after it is
    // ignored and must not replace "Extra".
    state.addNewSection(s("  Extra  "));
    state.addNewSection(s("   "));
    EXPECT_EQ(state.form().section, std::optional<QString>(s("Extra")));

    std::vector<std::optional<QString>> expected {std::nullopt};
    for (const QString& section : IngredientsTabState::builtInSections())
        expected.emplace_back(section);
    expected.emplace_back(s("Dough"));
    expected.emplace_back(s("Icing"));
    expected.emplace_back(s("Extra"));
    EXPECT_EQ(state.availableSections(), expected);
    // Pins the size and both ends of the built-in list, since the expected choices above are built
    // from that same list and would follow a change to it unnoticed.
    EXPECT_EQ(IngredientsTabState::builtInSections().size(), 10);
    EXPECT_EQ(IngredientsTabState::builtInSections().front(), s("Main"));
    EXPECT_EQ(IngredientsTabState::builtInSections().back(), s("Other"));
}

// The match may fall anywhere in the word and ignores case: "sp" finds "tsp" as well as "splash",
// "OZ" finds "fl oz", and "uk" finds "pint (UK)". Only the empty text falls back to the first
// eight words, so a text without a match gives an empty list and not the defaults.
TEST(IngredientsTabState, UnitSuggestionsAreTheFirstEightOrEveryWordContainingTheText)
{
    struct Case {
        const char* typed;
        QStringList expected;
    };
    const std::vector<Case> cases {
        {"", {s("tsp"), s("tbsp"), s("fl oz"), s("cup"), s("cup (metric)"), s("ml"), s("l"), s("pint")}},
        {"sp", {s("tsp"), s("tbsp"), s("splash"), s("sprig"), s("sprigs")}},
        {"OZ", {s("fl oz"), s("oz")}},
        {"uk", {s("pint (UK)")}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(IngredientsTabState::unitSuggestions(s(c.typed)), c.expected);
    }
    EXPECT_EQ(IngredientsTabState::unitWords().size(), 33);
}

// The name is not needed: a cup of nothing can still become another unit of its own kind. "pinch"
// fails although its quantity is readable, because there is nothing to convert it to.
TEST(IngredientsTabState, ConversionIsOfferedForAReadableQuantityAndAUnitWithTargets)
{
    struct Case {
        const char* quantity;
        const char* unit;
        const char* name;
        bool canConvert;
    };
    const std::vector<Case> cases {
        {"2", "cup", "plain flour", true},
        {"1/2", " cup ", "", true},
        {"2", "g", "mystery", true},
        {"", "cup", "flour", false},
        {"abc", "cup", "flour", false},
        {"2", "", "flour", false},
        {"2", "pinch", "salt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " " + c.unit + " " + c.name);
        IngredientsTabState state({}, {});
        state.setQuantityText(s(c.quantity));
        state.setUnitText(s(c.unit));
        state.setNameText(s(c.name));
        EXPECT_EQ(state.canConvert(), c.canConvert);
    }
    // A name with a density adds the other group's units; one without does not.
    IngredientsTabState state({}, {});
    // Only the name changes between the two checks. Cup to g goes from volume to weight, which
    // needs a density: "plain flour" has one and "mystery" does not.
    state.setQuantityText(s("2"));
    state.setUnitText(s("cup"));
    state.setNameText(s("plain flour"));
    EXPECT_TRUE(state.conversionTargets().contains(s("g")));
    state.setNameText(s("mystery"));
    EXPECT_FALSE(state.conversionTargets().contains(s("g")));
}

// A conversion acts like typing: it replaces quantity and unit in the form, and the list and its
// listener learn of it only when the edit is submitted.
TEST(IngredientsTabState, AConversionFillsOnlyTheForm)
{
    Handed handed;
    RecipeIngredient item = ingredient("a", "flour");
    item.quantity = 2;
    item.unit = s("cup");
    IngredientsTabState state({item}, handed.callback());
    state.startEdit(0);
    // 250/3 is 83.333 without end, so it cannot be written out in full and shows what the
    // formatting does to the stored number.
    state.applyConversion(250.0 / 3.0, s("g"));
    EXPECT_EQ(state.form().quantity, RecipeUnitService::fmtQty(250.0 / 3.0));
    EXPECT_EQ(state.form().unit, s("g"));
    EXPECT_EQ(state.items().front().unit, std::optional<QString>(s("cup")));
    EXPECT_EQ(handed.calls, 0);
    ASSERT_TRUE(state.addOrUpdate());
    EXPECT_EQ(handed.last.front().unit, std::optional<QString>(s("g")));
    // What is stored is the number parsed back from the formatted text, so the precision that
    // fmtQty keeps is the precision that is saved.
    EXPECT_EQ(handed.last.front().quantity, RecipeParser::parseQuantity(RecipeUnitService::fmtQty(250.0 / 3.0)));
}

// Three separate cases, each on a fresh state: appending during an edit, replacing, and pasting
// ids that clash.
TEST(IngredientsTabState, PastingAppendsAfterTheListOrReplacesItAndEndsAnEdit)
{
    const std::vector<RecipeIngredient> four = withSortOrders(
        {ingredient("a", "a"), ingredient("b", "b"), ingredient("c", "c"), ingredient("d", "d")});
    const std::vector<RecipeIngredient> three {ingredient("x", "x"), ingredient("y", "y"), ingredient("z", "z")};
    {
        Handed handed;
        IngredientsTabState state(four, handed.callback());
        state.startEdit(1);
        // Typed over "b" during its edit. The paste ends the edit but leaves the text in the form,
        // so submitting it afterwards would add a new item and not change "b".
        state.setNameText(s("typed"));
        state.applyPaste(false, three);
        EXPECT_EQ(names(handed.last), (QStringList {s("a"), s("b"), s("c"), s("d"), s("x"), s("y"), s("z")}));
        // The pasted items bring no useful order of their own, so numbering goes on from the four
        // existing ones: 4, 5, 6.
        EXPECT_EQ(sortOrders(handed.last), (std::vector<int> {0, 1, 2, 3, 4, 5, 6}));
        EXPECT_FALSE(state.editingIndex());
        EXPECT_EQ(state.form().name, s("typed"));
    }
    {
        Handed handed;
        IngredientsTabState state(four, handed.callback());
        state.applyPaste(true, three);
        EXPECT_EQ(names(handed.last), (QStringList {s("x"), s("y"), s("z")}));
        EXPECT_EQ(sortOrders(handed.last), (std::vector<int> {0, 1, 2}));
    }
    {
        // Lines pasted with ids the list already has, or twice, get new ones.
        IngredientsTabState state(four, {});
        // "a" clashes with the list and the second "q" with the first. Only the later comer is
        // given a new id: the first "q", at index 5 after four old items and "again", keeps its
        // own.
        state.applyPaste(false, {ingredient("a", "again"), ingredient("q", "q"), ingredient("q", "q2")});
        QStringList ids;
        for (const RecipeIngredient& item : state.items())
            ids << item.id;
        EXPECT_EQ(ids.size(), 7);
        // removeDuplicates() returns how many entries it took out, so 0 means that the seven ids
        // all differ.
        EXPECT_EQ(ids.removeDuplicates(), 0);
        EXPECT_EQ(state.items()[5].id, s("q"));
    }
}

// Unlike a move or a paste, a removal does not renumber: taking out the middle item leaves 0 and
// 2. The gap does no harm to the order, since 0 still comes before 2.
TEST(IngredientsTabState, RemovingKeepsTheOthersSortOrderAndEndsTheEditOfTheRemovedOne)
{
    Handed handed;
    IngredientsTabState state(withSortOrders({ingredient("a", "a"), ingredient("b", "b"), ingredient("c", "c")}),
        handed.callback());
    state.startEdit(1);
    state.remove(1);
    EXPECT_FALSE(state.editingIndex());
    EXPECT_TRUE(state.form().name.isEmpty());
    EXPECT_EQ(names(handed.last), (QStringList {s("a"), s("c")}));
    EXPECT_EQ(sortOrders(handed.last), (std::vector<int> {0, 2}));

    // Removing another one leaves the edit alone.
    state.startEdit(1);
    state.remove(0);
    EXPECT_EQ(state.editingIndex(), std::optional<int>(0));
    EXPECT_EQ(state.form().name, s("c"));
}

// ---- what a person sees ----

namespace {

// Finds a widget at any depth by its object name. The result is null when no widget has both that
// name and that type, so renaming an object in the tab breaks the tests that look it up.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(s(name));
}

using recipe_editor_test_support::visibleTexts;

} // namespace

// Drives the real widgets to show that the state's flag reaches the label. Widgets report
// isVisible() only once their window is shown, hence the show() before the checks.
TEST(IngredientsTab, AnUnreadableQuantitySaysSoUntilTheNextKeystroke)
{
    std::vector<RecipeIngredient> handed;
    IngredientsTab tab({}, [&handed](const std::vector<RecipeIngredient>& items) { handed = items; });
    tab.resize(700, 600);
    tab.show();
    auto* quantity = child<QLineEdit>(&tab, "quantityField");
    auto* name = child<QLineEdit>(&tab, "nameField");
    auto* error = child<QLabel>(&tab, "quantityError");
    EXPECT_FALSE(visibleTexts(&tab, "emptyLabel").isEmpty());
    EXPECT_EQ(visibleTexts(&tab, "emptyLabel").value(0), s("No ingredients yet."));

    QTest::keyClicks(quantity, s("abc"));
    QTest::keyClicks(name, s("flour"));
    // Return in the name field submits the form just as the button does.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(handed.empty());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), s("Quantity not understood"));
    EXPECT_EQ(quantity->text(), s("abc"));
    EXPECT_EQ(name->text(), s("flour"));

    // Leaves "ab", which is still unreadable; the message goes because of the keystroke, not
    // because the text became valid.
    QTest::keyClick(quantity, Qt::Key_Backspace);
    EXPECT_FALSE(error->isVisible());
    // With the text selected, the typed characters replace "ab" and are not added to it.
    quantity->selectAll();
    QTest::keyClicks(quantity, s("1 1/2"));
    child<QPushButton>(&tab, "addButton")->click();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.front().quantity, std::optional<double>(1.5));
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(visibleTexts(&tab, "ingredientTitle"), (QStringList {s("1.5 flour")}));
}

// The submit and cancel buttons depend on whether an edit is running, while the convert button
// depends on the contents of the fields. The empty form offers no conversion and explains none, so
// the tooltip is empty too.
TEST(IngredientsTab, TheButtonsFollowAnEditAndTheConvertButtonFollowsTheFields)
{
    RecipeIngredient item = ingredient("a", "plain flour");
    item.quantity = 2;
    item.unit = s("cup");
    IngredientsTab tab({item}, {});
    tab.resize(700, 600);
    tab.show();
    auto* submit = child<QPushButton>(&tab, "addButton");
    auto* cancel = child<QPushButton>(&tab, "cancelButton");
    auto* convert = child<QToolButton>(&tab, "convertButton");
    EXPECT_EQ(submit->text(), s("Add"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_TRUE(convert->toolTip().isEmpty());

    tab.findChild<QToolButton*>(s("editButton"))->click();
    EXPECT_EQ(submit->text(), s("Update"));
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(child<QLineEdit>(&tab, "quantityField")->text(), s("2"));
    EXPECT_EQ(child<QLineEdit>(&tab, "unitField")->text(), s("cup"));
    EXPECT_TRUE(convert->isEnabled());
    EXPECT_EQ(convert->toolTip(), s("Convert unit"));

    // Removing the ingredient being edited turns the form back to adding.
    QApplication::processEvents();
    tab.findChild<QToolButton*>(s("removeButton"))->click();
    EXPECT_EQ(submit->text(), s("Add"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(child<QLineEdit>(&tab, "nameField")->text().isEmpty());
}

// The headings follow the list both ways: one item with a section brings them up, for the
// ungrouped items as well, and replacing the list with one that has no sections takes them away.
TEST(IngredientsTab, SectionHeadingsShowOnceASectionIsUsed)
{
    IngredientsTab tab({ingredient("a", "pasta"), ingredient("b", "tomato", s("Sauce"))}, {});
    tab.resize(700, 600);
    tab.show();
    QApplication::processEvents();
    EXPECT_EQ(visibleTexts(&tab, "ingredientSectionHeader"), (QStringList {s("General"), s("Sauce")}));
    tab.setItems({ingredient("a", "pasta")});
    QApplication::processEvents();
    EXPECT_TRUE(visibleTexts(&tab, "ingredientSectionHeader").isEmpty());
    EXPECT_EQ(visibleTexts(&tab, "ingredientTitle"), (QStringList {s("pasta")}));
}

// Checks the path from keystroke to completer to stored form text, using the completer's own
// pop-up as a person would.
TEST(IngredientsTab, TheUnitFieldSuggestsAsTypedAndTakesAChoice)
{
    IngredientsTab tab({}, {});
    tab.resize(700, 600);
    tab.show();
    auto* unit = child<QLineEdit>(&tab, "unitField");
    QCompleter* completer = unit->completer();
    ASSERT_NE(completer, nullptr);
    // This only limits how many rows show before the list scrolls; the model may hold more, as it
    // does for the eight default words.
    EXPECT_EQ(completer->maxVisibleItems(), 6);
    // The field takes a choice only while it has the focus, as it does
    // when a person types into it.
    QApplication::setActiveWindow(&tab);
    unit->setFocus();
    QTest::keyClicks(unit, s("sp"));
    QStringList offered;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        offered << completer->completionModel()->index(row, 0).data().toString();
    EXPECT_EQ(offered, IngredientsTabState::unitSuggestions(s("sp")));
    ASSERT_TRUE(completer->popup()->isVisible());
    QAbstractItemView* popup = completer->popup();
    // Row 1 of the matches for "sp" is "tbsp", after "tsp".
    const QModelIndex tbsp = completer->completionModel()->index(1, 0);
    // visualRect() is in the viewport's coordinates, so the click must go to the viewport and not
    // to the pop-up itself.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(tbsp).center());
    EXPECT_EQ(unit->text(), s("tbsp"));
    // The state must hear of the choice as well as the field; otherwise the field would show
    // "tbsp" while an add stored the "sp" that was typed.
    EXPECT_EQ(tab.state().form().unit, s("tbsp"));
}

// The empty field offers the common units when it gains the focus; once
// closed the pop-up stays closed, though the focus comes back to the field
// from it.
TEST(IngredientsTab, TheUnitSuggestionsCloseWhenDismissed)
{
    IngredientsTab tab({}, {});
    tab.resize(700, 600);
    tab.show();
    QApplication::setActiveWindow(&tab);
    auto* unit = child<QLineEdit>(&tab, "unitField");
    // The reason matters: focus gained by a click opens the list, while the PopupFocusReason sent
    // further down must not.
    unit->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QAbstractItemView* popup = unit->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    // Handling one event can post another, so several rounds are run to catch a pop-up that is
    // reopened late.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    // The returning focus is sent by hand, so this case is covered whether or not the platform
    // delivers such an event itself.
    QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
    QApplication::sendEvent(unit, &back);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
}

// The first row cannot move up, yet the entry stays in the menu, disabled, so the other entries
// keep their places.
TEST(IngredientsTab, RowsOfferEditMoveAndRemoveInTheirMenu)
{
    IngredientsTab tab({ingredient("a", "salt"), ingredient("b", "pepper")}, {});
    tab.resize(700, 600);
    tab.show();
    QWidget* first = tab.findChild<QWidget*>(s("ingredientRow"));
    ASSERT_NE(first, nullptr);
    QStringList entries;
    QList<bool> enabled;
    for (const RowAction& action : RowActions::of(first)->actions()) {
        entries << action.text;
        enabled << action.enabled;
    }
    EXPECT_EQ(entries, (QStringList {s("Edit"), s("Move up"), s("Move down"), s("Remove")}));
    EXPECT_EQ(enabled, (QList<bool> {true, false, true, true}));
}

// The two dialogs are modal: a person answers them once they are up.
namespace {

// Call this before the click that opens the dialog, because that click does not return until the
// dialog closes. The zero timer fires inside the dialog's own event loop, when it is the active
// modal widget. The answer is captured by copy, since this function has returned by then.
template <typename Dialog>
void answerNextDialog(std::function<void(Dialog*)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dialog open";
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // If a dialog of another type is up, nobody would answer it and the test would
                // hang, so whatever is open gets rejected after the failure is recorded.
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
            }
            return;
        }
        answer(dialog);
    });
}

} // namespace

// Goes through the real dialog, from the enabled button to the changed fields, while the list's
// listener hears nothing.
TEST(IngredientsTab, ConvertingPutsTheResultInTheFieldsOnly)
{
    std::vector<RecipeIngredient> handed;
    IngredientsTab tab({}, [&handed](const std::vector<RecipeIngredient>& items) { handed = items; });
    tab.resize(700, 600);
    tab.show();
    QTest::keyClicks(child<QLineEdit>(&tab, "quantityField"), s("2"));
    QTest::keyClicks(child<QLineEdit>(&tab, "unitField"), s("cup"));
    QTest::keyClicks(child<QLineEdit>(&tab, "nameField"), s("plain flour"));
    auto* convert = child<QToolButton>(&tab, "convertButton");
    ASSERT_TRUE(convert->isEnabled());
    std::optional<double> expected;
    // Capturing by reference works here because click() returns only after the answer has run,
    // while the local is still alive.
    answerNextDialog<ConversionDialog>([&expected](ConversionDialog* dialog) {
        dialog->targetBox()->setCurrentIndex(dialog->targetBox()->findText(s("g")));
        expected = RecipeUnitService::convert(2, s("cup"), s("g"), s("plain flour"));
        dialog->applyButton()->click();
    });
    convert->click();
    // Still empty if the dialog never came up, so this stops the test before the value is
    // dereferenced.
    ASSERT_TRUE(expected);
    EXPECT_EQ(child<QLineEdit>(&tab, "quantityField")->text(), RecipeUnitService::fmtQty(*expected));
    EXPECT_EQ(child<QLineEdit>(&tab, "unitField")->text(), s("g"));
    EXPECT_TRUE(handed.empty());
}

// "Dough:" is read as a heading and not as an ingredient: its two lines join "salt" to make three
// items, and both fall under that section.
TEST(IngredientsTab, PastedLinesJoinTheListInTheirSections)
{
    std::vector<RecipeIngredient> handed;
    IngredientsTab tab({ingredient("a", "salt")}, [&handed](const std::vector<RecipeIngredient>& items) { handed = items; });
    tab.resize(700, 600);
    tab.show();
    answerNextDialog<IngredientPasteDialog>([](IngredientPasteDialog* dialog) {
        dialog->textField()->setPlainText(s("Dough:\n500 g flour\n2 tsp yeast"));
        ASSERT_TRUE(dialog->addButton()->isEnabled());
        dialog->addButton()->click();
    });
    child<QPushButton>(&tab, "pasteListButton")->click();
    ASSERT_EQ(handed.size(), 3u);
    // Compares in lower case, so the test does not depend on how the parser capitalises a name.
    EXPECT_EQ(handed[1].ingredientName.toLower(), s("flour"));
    EXPECT_EQ(handed[1].section, std::optional<QString>(s("Dough")));
    EXPECT_EQ(sortOrders(handed), (std::vector<int> {0, 1, 2}));
    // "salt" had no heading while it was alone; the pasted section brings up "General" for it.
    EXPECT_EQ(visibleTexts(&tab, "ingredientSectionHeader"), (QStringList {s("General"), s("Dough")}));
}

} // namespace ingredients_tab_test
