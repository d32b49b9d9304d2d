/*
 * Checks how lists, templates and their items are read from docstore maps, along with the text
 * rules for periods, quantities and shop layout keys. Each fromJson takes an id and a map and
 * gives a whole record or no value: a missing optional key gets a default, but a key the record
 * reads as the wrong kind rejects the document. An item's older quantity text is the exception, as
 * it is ignored when it is not text. One test pins Clock, because a list without a creation time
 * takes the current one.
 */
#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/features/shopping/models/shopping_list.h"
#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_period.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/shared/utils/clock.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_records_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;

// Holds just the three required texts. Entries in extra overwrite these as well as add to them, so
// a case can swap a required key for one of the wrong kind.
Map listDoc(Map extra = {})
{
    Map doc {{QStringLiteral("name"), QStringLiteral("Weekly shop")}, {QStringLiteral("shopName"), QStringLiteral("Tesco")},
        {QStringLiteral("createdBy"), QStringLiteral("alice")}};
    for (auto& [k, v] : extra)
        doc[k] = v;
    return doc;
}

TEST(ShoppingRecords, AListWithOnlyItsRequiredKeysIsAnActiveAdhocListOfNoItemsCreatedNow)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    Clock::setFixed(now);
    const std::optional<ShoppingList> list = ShoppingList::fromJson(QStringLiteral("l"), listDoc());
    // The clock is released before the first ASSERT, which leaves the test on failure and would
    // otherwise keep the fixed time for tests that run later.
    Clock::reset();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->status, QStringLiteral("active"));
    EXPECT_FALSE(list->isArchived());
    EXPECT_EQ(list->period, ShoppingPeriod::adhoc);
    EXPECT_EQ(list->itemCount, 0);
    EXPECT_EQ(list->tickedCount, 0);
    EXPECT_EQ(list->createdAt, now);
    EXPECT_FALSE(list->householdId.has_value());

    // Number kinds are interchangeable where no value is lost: the integer 42 is read as a double
    // cost and 3.0 as a whole count. A null groupName counts as absent rather than as a wrong
    // kind.
    const std::optional<ShoppingList> full = ShoppingList::fromJson(QStringLiteral("l"),
        listDoc({{QStringLiteral("status"), QStringLiteral("archived")}, {QStringLiteral("period"), QStringLiteral("weekly")},
            {QStringLiteral("totalCost"), qint64(42)}, {QStringLiteral("householdId"), QStringLiteral("h")},
            {QStringLiteral("itemCount"), 3.0}, {QStringLiteral("groupName"), nullptr}}));
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(full->isArchived());
    EXPECT_EQ(full->period, ShoppingPeriod::weekly);
    EXPECT_EQ(full->totalCost, 42.0);
    EXPECT_EQ(full->householdId, QStringLiteral("h"));
    EXPECT_EQ(full->itemCount, 3);
    EXPECT_FALSE(full->groupName.has_value());
}

TEST(ShoppingRecords, ADocumentMissingARequiredTextOrHoldingAWrongKindIsNoRecord)
{
    struct Case {
        const char* what;
        Map doc;
        bool templateToo; // the key is one a template has as well
    };
    // The last three rows spoil keys that a template does not read, so the same map is no list but
    // still a template. Text is not converted, so "3" is refused as a count, and so is 1.5,
    // although 3.0 is accepted above.
    const Case cases[] = {
        {"no name", Map {{QStringLiteral("shopName"), QStringLiteral("Tesco")}, {QStringLiteral("createdBy"), QStringLiteral("a")}},
            true},
        {"no creator", Map {{QStringLiteral("name"), QStringLiteral("L")}, {QStringLiteral("shopName"), QStringLiteral("Tesco")}},
            true},
        {"a numeric shop", listDoc({{QStringLiteral("shopName"), qint64(7)}}), true},
        {"a numeric household", listDoc({{QStringLiteral("householdId"), qint64(1)}}), true},
        {"a text creation time", listDoc({{QStringLiteral("createdAt"), QStringLiteral("yesterday")}}), true},
        {"a text count", listDoc({{QStringLiteral("itemCount"), QStringLiteral("3")}}), false},
        {"a fractional count", listDoc({{QStringLiteral("tickedCount"), 1.5}}), false},
        {"a text total", listDoc({{QStringLiteral("totalCost"), QStringLiteral("12.50")}}), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(ShoppingList::fromJson(QStringLiteral("l"), k.doc).has_value());
        // Checks both directions: a template must fail on a key it shares with lists and must
        // succeed when only a list key is bad.
        EXPECT_EQ(ShoppingTemplate::fromJson(QStringLiteral("t"), k.doc).has_value(), !k.templateToo);
    }
    // The first map lacks the name; the others hold a value of the wrong kind. Both item types
    // must refuse all of them.
    const Map badItems[] = {
        {{QStringLiteral("shopName"), QStringLiteral("x")}},
        {{QStringLiteral("name"), qint64(1)}},
        {{QStringLiteral("name"), QStringLiteral("Milk")}, {QStringLiteral("size"), QStringLiteral("500")}},
        {{QStringLiteral("name"), QStringLiteral("Milk")}, {QStringLiteral("imageUrl"), qint64(3)}},
    };
    for (const Map& doc : badItems) {
        EXPECT_FALSE(ShoppingListItem::fromJson(QStringLiteral("i"), doc).has_value());
        EXPECT_FALSE(ShoppingTemplateItem::fromJson(QStringLiteral("i"), doc).has_value());
    }
    // A template item has no `ticked`, so only a list item is spoiled by one.
    const Map badTick {{QStringLiteral("name"), QStringLiteral("Milk")}, {QStringLiteral("ticked"), QStringLiteral("yes")}};
    EXPECT_FALSE(ShoppingListItem::fromJson(QStringLiteral("i"), badTick).has_value());
    EXPECT_TRUE(ShoppingTemplateItem::fromJson(QStringLiteral("i"), badTick).has_value());
}

// An unknown name, or a known one in another case, becomes adhoc instead of failing, so "Weekly"
// does not read as weekly.
TEST(ShoppingRecords, PeriodsReadByTheirExactName)
{
    const std::pair<const char*, ShoppingPeriod> cases[] = {{"monthly", ShoppingPeriod::monthly}, {"weekly", ShoppingPeriod::weekly},
        {"daily", ShoppingPeriod::daily}, {"adhoc", ShoppingPeriod::adhoc}, {"Weekly", ShoppingPeriod::adhoc},
        {"", ShoppingPeriod::adhoc}, {"yearly", ShoppingPeriod::adhoc}};
    for (const auto& [name, period] : cases)
        EXPECT_EQ(shoppingPeriodFromName(QString::fromLatin1(name)), period) << name;
    // Each listed period must survive being written and read back; a name the reader did not know
    // would silently return as adhoc.
    for (const ShoppingPeriod p : kShoppingPeriods)
        EXPECT_EQ(shoppingPeriodFromName(shoppingPeriodName(p)), p);
    EXPECT_EQ(shoppingPeriodLabel(ShoppingPeriod::adhoc), QStringLiteral("Ad-hoc"));
    // A period stored as a number is a wrong kind, not an ad-hoc list.
    EXPECT_FALSE(ShoppingList::fromJson(QStringLiteral("l"), listDoc({{QStringLiteral("period"), qint64(1)}})).has_value());
}

TEST(ShoppingRecords, TheQuantityLabel)
{
    // The label joins the count and the size with its unit, and leaves out a part that is absent
    // or not above zero. So 2, 500 and "g" give both parts, while a count of 0 with 1.5 and "kg"
    // gives just "1.5kg". A unit without a size is dropped: 3 and "kg" give "3". Sizes show at
    // most one decimal, so 1.26 becomes 1.3 and 12.0 becomes 12.
    struct Case {
        std::optional<qint64> count;
        std::optional<double> size;
        std::optional<QString> unit;
        std::optional<QString> label;
    };
    const QString times = QStringLiteral(" \u00D7 ");
    const Case cases[] = {
        {2, 500, QStringLiteral("g"), QStringLiteral("2") + times + QStringLiteral("500g")},
        {3, 2, std::nullopt, QStringLiteral("3") + times + QStringLiteral("2")},
        {3, std::nullopt, QStringLiteral("kg"), QStringLiteral("3")},
        {std::nullopt, 1.26, std::nullopt, QStringLiteral("1.3")},
        {std::nullopt, 12.0, QStringLiteral(""), QStringLiteral("12")},
        {std::nullopt, 0.5, QStringLiteral("l"), QStringLiteral("0.5l")},
        {0, 0, QStringLiteral("kg"), std::nullopt},
        {std::nullopt, std::nullopt, QStringLiteral("kg"), std::nullopt},
        {-1, -5, std::nullopt, std::nullopt},
        {0, 1.5, QStringLiteral("kg"), QStringLiteral("1.5kg")},
    };
    for (const Case& k : cases)
        EXPECT_EQ(shoppingQuantityLabel(k.count, k.size, k.unit), k.label) << k.label.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(ShoppingRecords, ATextQuantityGivesASizeAndUnitButNeverACount)
{
    struct Case {
        std::optional<QString> text;
        std::optional<double> size;
        std::optional<QString> unit;
    };
    const Case cases[] = {
        {QStringLiteral("500g"), 500, QStringLiteral("g")},
        {QStringLiteral("1,5 kg"), 1.5, QStringLiteral("kg")},
        {QStringLiteral("  750 g  "), 750, QStringLiteral("g")},
        {QStringLiteral("2"), 2, std::nullopt},
        {QStringLiteral("750 g."), std::nullopt, std::nullopt},
        {QStringLiteral("2 x 500g"), std::nullopt, std::nullopt},
        {QStringLiteral("half"), std::nullopt, std::nullopt},
        {QStringLiteral("1.5.2kg"), std::nullopt, std::nullopt},
        {QStringLiteral("500 ml\u00B2"), std::nullopt, std::nullopt},
        {QStringLiteral("\u0665\u0660\u0660g"), std::nullopt, std::nullopt}, // digits of another script
        {QStringLiteral("   "), std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.value_or(QStringLiteral("(absent)")).toStdString());
        const std::optional<ShoppingItemQty> qty = ShoppingItemQty::fromString(k.text);
        // A case without a size stands for text that gives no quantity; the continue keeps the
        // checks below from reading an empty optional.
        if (!k.size) {
            EXPECT_FALSE(qty.has_value());
            continue;
        }
        ASSERT_TRUE(qty.has_value());
        EXPECT_FALSE(qty->itemCount.has_value());
        EXPECT_EQ(qty->size, k.size);
        EXPECT_EQ(qty->sizeUnit, k.unit);
    }

    // All three keys are written even when only the size is set, with null for the absent ones, so
    // the result has 3 entries and not 1.
    const Map fields = ShoppingItemQty {std::nullopt, 500.0, std::nullopt}.toFields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields.at(QStringLiteral("itemCount")).isNull());
    EXPECT_EQ(fields.at(QStringLiteral("size")).toDouble(), 500.0);
    EXPECT_TRUE(fields.at(QStringLiteral("sizeUnit")).isNull());
}

TEST(ShoppingRecords, AnItemFallsBackToItsOlderQuantityTextOnlyWithoutTheThreeKeys)
{
    struct Case {
        const char* what;
        Map extra;
        std::optional<QString> label;
    };
    // The older text is used only when the stored keys yield nothing, and nulls count as nothing.
    // A count of 4 beside "1kg" gives "4", not a mix of the two. Text that cannot be parsed, such
    // as "2 x 500g", leaves the item without a label but does not reject it.
    const Case cases[] = {
        {"250 ml", {{QStringLiteral("quantity"), QStringLiteral("250 ml")}}, QStringLiteral("250ml")},
        {"0,5", {{QStringLiteral("quantity"), QStringLiteral("0,5")}}, QStringLiteral("0.5")},
        {"2 x 500g", {{QStringLiteral("quantity"), QStringLiteral("2 x 500g")}}, std::nullopt},
        {"nulls leave the fallback",
            {{QStringLiteral("itemCount"), nullptr}, {QStringLiteral("size"), nullptr}, {QStringLiteral("quantity"), QStringLiteral("1kg")}},
            QStringLiteral("1kg")},
        {"a count wins over the text", {{QStringLiteral("itemCount"), qint64(4)}, {QStringLiteral("quantity"), QStringLiteral("1kg")}},
            QStringLiteral("4")},
        {"a numeric old quantity is ignored", {{QStringLiteral("quantity"), qint64(3)}}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Works on a copy because the cases are const, and adds the name without which neither
        // item type would be read.
        Map doc = k.extra;
        doc[QStringLiteral("name")] = QStringLiteral("Milk");
        const std::optional<ShoppingListItem> item = ShoppingListItem::fromJson(QStringLiteral("i"), doc);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->quantityLabel(), k.label);
        EXPECT_FALSE(item->ticked);
        EXPECT_EQ(item->sortOrder, 0);
        // The same map goes through the template item, as both types must give the same label for
        // the same stored quantity.
        const std::optional<ShoppingTemplateItem> templateItem = ShoppingTemplateItem::fromJson(QStringLiteral("i"), doc);
        ASSERT_TRUE(templateItem.has_value());
        EXPECT_EQ(templateItem->quantityLabel(), k.label);
    }
}

// The key is the lower-cased name with each character other than an ASCII letter or digit replaced
// by an underscore, so "Co-op", "co op" and "CO/OP" all meet at "co_op". Marks are not merged: in
// the last check the accented letter, the blank and the emoji give three, the emoji counting once
// although it takes two QChars.
TEST(ShoppingRecords, ShopNamesThatDifferInCaseOrPunctuationShareALayout)
{
    const std::pair<const char*, const char*> cases[] = {{"Co-op", "co_op"}, {"co op", "co_op"}, {"CO/OP", "co_op"},
        {"Sainsbury's", "sainsbury_s"}, {"TESCO", "tesco"}, {"Lidl 24", "lidl_24"}};
    for (const auto& [name, key] : cases)
        EXPECT_EQ(shopLayoutKey(QString::fromUtf8(name)), QString::fromLatin1(key)) << name;
    // One mark per character, so a shop name outside ASCII still gives a
    // key of its own length and never a path separator.
    EXPECT_EQ(shopLayoutKey(QStringLiteral("Caf\u00E9 \U0001F600")), QStringLiteral("caf___"));
}

} // namespace shopping_records_test
