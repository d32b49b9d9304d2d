/*
 * Checks the input for a shopping item's quantity: a count, a size and a unit typed as text, with
 * a row of chips for common units. The tests build a field from stored values, edit its texts or
 * click its chips, and read the result from `value()` or from the last `quantityChanged` signal.
 * The text and the value can differ: a stored size may be shown rounded or blank, yet it is
 * reported exactly until its own text is edited. Unit text and chips follow each other in both
 * directions.
 */
#include "app/features/shopping/widgets/item_quantity_field.h"
#include "app/shared/widgets/chip.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace item_quantity_field_test {

using orvello::Chip;
using orvello::ItemQuantityField;
using orvello::ShoppingItemQty;

// Found by object name, which is compared exactly, so "KG" gives null although "kg" has a chip.
Chip* chip(ItemQuantityField& field, const QString& unit)
{
    return field.findChild<Chip*>(QStringLiteral("unitChip_") + unit);
}

// Collects all checked chips and not just the first, so a second one left on by mistake fails the
// comparison.
QStringList selectedChips(ItemQuantityField& field)
{
    QStringList selected;
    for (const QString& unit : ItemQuantityField::unitChoices()) {
        if (chip(field, unit)->isChecked())
            selected << unit;
    }
    return selected;
}

// Needs at least one recorded signal, as `last()` must not be called on an empty list.
ShoppingItemQty lastReported(const QSignalSpy& spy)
{
    return spy.last().at(0).value<ShoppingItemQty>();
}

TEST(ItemQuantityFieldTest, OffersTheTwelveUnitsInOrder)
{
    const QStringList expected {"g", "kg", "ml", "l", "oz", "lb", "cup", "tbsp", "tsp", "pkt", "can", "each"};
    EXPECT_EQ(ItemQuantityField::unitChoices(), expected);
    ItemQuantityField field(std::nullopt, std::nullopt, std::nullopt);
    for (const QString& unit : expected)
        EXPECT_NE(chip(field, unit), nullptr) << unit.toStdString();
}

struct InitialCase {
    const char* name;
    std::optional<qint64> count;
    std::optional<double> size;
    std::optional<QString> unit;
    QString countText, sizeText, unitText;
    QStringList selected;
};

TEST(ItemQuantityFieldTest, OpensWithTheStoredQuantityAsText)
{
    // The size is shown with at most one decimal: 1.26 becomes "1.3" and 2.0 becomes "2". Zero and
    // negative numbers are shown as blank, and "KG" appears as text but checks no chip.
    const std::vector<InitialCase> cases {
        {"two of 500 g", 2, 500.0, QStringLiteral("g"), "2", "500", "g", {"g"}},
        {"zeros are blank", 0, 0.0, std::nullopt, "", "", "", {}},
        {"a negative size is blank", 1, -3.0, std::nullopt, "1", "", "", {}},
        {"one decimal", std::nullopt, 1.26, std::nullopt, "", "1.3", "", {}},
        {"a whole size has none", std::nullopt, 2.0, QStringLiteral("kg"), "", "2", "kg", {"kg"}},
        {"a unit of another case selects nothing", std::nullopt, std::nullopt, QStringLiteral("KG"), "", "", "KG", {}},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, "", "", "", {}},
    };
    for (const InitialCase& c : cases) {
        SCOPED_TRACE(c.name);
        ItemQuantityField field(c.count, c.size, c.unit);
        EXPECT_EQ(field.countField()->text(), c.countText);
        EXPECT_EQ(field.sizeField()->text(), c.sizeText);
        EXPECT_EQ(field.unitField()->text(), c.unitText);
        EXPECT_EQ(selectedChips(field), c.selected);
        // What is shown rounded or blank is still what the item holds.
        EXPECT_EQ(field.value(), (ShoppingItemQty {c.count, c.size, c.unit}));
    }
}

TEST(ItemQuantityFieldTest, KeepsTheStoredSizeUntilItsTextIsEdited)
{
    ItemQuantityField field(std::nullopt, 1.26, std::nullopt);
    QSignalSpy spy(&field, &ItemQuantityField::quantityChanged);
    field.countField()->setText(QStringLiteral("3"));
    ASSERT_EQ(spy.count(), 1);
    // The size field shows "1.3" at this point, but editing the count must not turn the stored
    // 1.26 into the rounded number.
    EXPECT_EQ(lastReported(spy), (ShoppingItemQty {3, 1.26, std::nullopt}));

    chip(field, QStringLiteral("kg"))->click();
    EXPECT_EQ(lastReported(spy), (ShoppingItemQty {3, 1.26, QStringLiteral("kg")}));

    // Once the person touches the size, the text is the size, even when
    // they type back what was shown.
    field.sizeField()->setCursorPosition(3);
    // The text is "1.3" with the cursor at its end, so this leaves "1.", which is read as 1.0.
    // Typing the 3 again shows the same text as before, but the value is now 1.3 and no longer
    // 1.26.
    QTest::keyClick(field.sizeField(), Qt::Key_Backspace);
    EXPECT_EQ(lastReported(spy).size, 1.0);
    QTest::keyClicks(field.sizeField(), QStringLiteral("3"));
    EXPECT_EQ(lastReported(spy), (ShoppingItemQty {3, 1.3, QStringLiteral("kg")}));
    EXPECT_EQ(field.value(), lastReported(spy));
}

struct TypedCase {
    const char* name;
    QString count, size, unit;
    ShoppingItemQty expected;
};

TEST(ItemQuantityFieldTest, ReportsTheParsedTextsAfterEveryEdit)
{
    const std::vector<TypedCase> cases {
        {"a decimal comma", "", "1,5", "", {std::nullopt, 1.5, std::nullopt}},
        {"two points are no size", "", "1.2.3", "", {std::nullopt, std::nullopt, std::nullopt}},
        {"blanks are trimmed", " 4 ", " 250 ", "  ml  ", {4, 250.0, QStringLiteral("ml")}},
        {"a lone point", "", ".", "", {std::nullopt, std::nullopt, std::nullopt}},
        {"a unit is kept as typed", "", "", "KG", {std::nullopt, std::nullopt, QStringLiteral("KG")}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All three parts start filled, so a part whose new text is blank or unreadable has to
        // lose its old value and not keep it.
        ItemQuantityField field(7, 9.0, QStringLiteral("g"));
        QSignalSpy spy(&field, &ItemQuantityField::quantityChanged);
        // `setText` is not held back by a validator, so texts that could not be typed, such as " 4
        // ", reach the parser too.
        field.countField()->setText(c.count);
        field.sizeField()->setText(c.size);
        field.unitField()->setText(c.unit);
        // One signal for each of the three edits. This relies on each row's texts differing from
        // the "7", "9" and "g" shown at first, since setting the same text again is no change.
        ASSERT_EQ(spy.count(), 3);
        EXPECT_EQ(lastReported(spy), c.expected);
    }
}

TEST(ItemQuantityFieldTest, TypingKeepsToTheCharactersEachFieldTakes)
{
    ItemQuantityField field(std::nullopt, std::nullopt, std::nullopt);
    // Key presses go through the field's own filter, unlike `setText`. The count drops the letter
    // and the point, so "1a2." becomes "12"; the size keeps the comma but not the letters.
    QTest::keyClicks(field.countField(), QStringLiteral("1a2."));
    QTest::keyClicks(field.sizeField(), QStringLiteral("1,5kg"));
    EXPECT_EQ(field.countField()->text(), QStringLiteral("12"));
    EXPECT_EQ(field.sizeField()->text(), QStringLiteral("1,5"));
    EXPECT_EQ(field.value(), (ShoppingItemQty {12, 1.5, std::nullopt}));
}

TEST(ItemQuantityFieldTest, UnitChipsFollowTheTextAndToggleIt)
{
    ItemQuantityField field(std::nullopt, std::nullopt, std::nullopt);
    QSignalSpy spy(&field, &ItemQuantityField::quantityChanged);

    // Upper case is kept as typed and matches no chip.
    QTest::keyClicks(field.unitField(), QStringLiteral("KG"));
    EXPECT_TRUE(selectedChips(field).isEmpty());
    EXPECT_EQ(lastReported(spy).sizeUnit, QStringLiteral("KG"));

    // The chip replaces the typed "KG" with its own spelling instead of treating it as already
    // chosen.
    chip(field, QStringLiteral("kg"))->click();
    EXPECT_EQ(field.unitField()->text(), QStringLiteral("kg"));
    EXPECT_EQ(selectedChips(field), QStringList {"kg"});
    EXPECT_EQ(lastReported(spy).sizeUnit, QStringLiteral("kg"));

    // Tapping the selected chip clears the unit.
    chip(field, QStringLiteral("kg"))->click();
    EXPECT_EQ(field.unitField()->text(), QString());
    EXPECT_TRUE(selectedChips(field).isEmpty());
    // A cleared unit is reported as no unit at all, not as an empty string.
    EXPECT_EQ(lastReported(spy).sizeUnit, std::nullopt);

    // A typed unit with blanks around it still selects its chip.
    field.unitField()->setText(QStringLiteral(" tsp "));
    EXPECT_EQ(selectedChips(field), QStringList {"tsp"});
    // Choosing another chip replaces the unit text, which also unchecks the chip chosen before.
    chip(field, QStringLiteral("can"))->click();
    EXPECT_EQ(selectedChips(field), QStringList {"can"});
    EXPECT_EQ(lastReported(spy).sizeUnit, QStringLiteral("can"));
}

TEST(ItemQuantityFieldTest, ClearingAllThreeReportsNothing)
{
    ItemQuantityField field(2, 500.0, QStringLiteral("g"));
    QSignalSpy spy(&field, &ItemQuantityField::quantityChanged);
    field.countField()->clear();
    field.sizeField()->clear();
    field.unitField()->clear();
    // Only the last report is empty in all parts: after the first `clear()` the size of 500 and
    // the unit g are still there.
    EXPECT_EQ(lastReported(spy), (ShoppingItemQty {std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(selectedChips(field).isEmpty());
}

} // namespace item_quantity_field_test
