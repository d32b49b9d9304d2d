/*
 * Checks the rules behind finishing a shopping trip and editing several items at once, as plain
 * calls with no screen or store. The completion tests cover reading the typed cost, wording the
 * offer, deciding whether an expense is offered and building the parameters handed to the expense
 * screen. The category tests first plan a move, which works out what has to change, and then apply
 * the plan to a local copy of the groups. Several tests are tables of cases whose failure message
 * names the inputs.
 */
#include "app/features/shopping/services/shopping_category_move.h"
#include "app/features/shopping/services/shopping_completion_rules.h"

#include <gtest/gtest.h>

// The readings and texts of completing a trip and of the bulk edits.
namespace shopping_trip_rules_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;

// Decodes as UTF-8, which the pound and euro signs, the dash and the no-break space in the texts
// below depend on.
QString s(const char* text) { return QString::fromUtf8(text); }

ProductGroup group(const char* id, const char* name, int sortOrder, QStringList items)
{
    return ProductGroup(s(id), s(name), sortOrder, std::move(items), false);
}

TEST(ShoppingCompletionRules, TheCostIsReadInTheUsersNumberFormat)
{
    struct Case {
        const char* format;
        const char* text;
        // Two levels of answer: the outer optional is empty when the text is refused, the inner
        // one is empty when the field is blank and there is simply no cost. Callers have to keep
        // the two apart, since only the first is an error.
        std::optional<std::optional<double>> read;
    };
    // A typed empty value, because std::nullopt in the table would empty the outer optional and so
    // mean refused instead of blank.
    const std::optional<double> blank;
    // Separators swap their roles with the format: "1,234.56" in ukUs and "1.234,56" in european
    // both read 1234.56. In european "12.50" is refused, not taken as 1250, because the point
    // there only groups thousands. Signs, exponents and currency symbols are refused too.
    const Case cases[] = {
        {"ukUs", "", blank},
        {"ukUs", " \u00a0 ", blank},
        {"ukUs", "42.50", 42.5},
        {"ukUs", " 12.5 ", 12.5},
        {"ukUs", "1,234.56", 1234.56},
        {"ukUs", ".5", 0.5},
        {"ukUs", "7", 7.0},
        // A decimal comma is not this format's: 12,5 is refused, never 125.
        {"ukUs", "12,5", std::nullopt},
        {"ukUs", "£12.50", std::nullopt},
        {"ukUs", "-3", std::nullopt},
        {"ukUs", "1e3", std::nullopt},
        {"ukUs", "12.5.0", std::nullopt},
        {"european", "42,50", 42.5},
        {"european", "1.234,56", 1234.56},
        {"european", "12.50", std::nullopt},
        {"european", "12,5 €", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shopping_completion::readCost(s(c.text), s(c.format)), c.read) << c.format << " " << c.text;
}

TEST(ShoppingCompletionRules, TheOfferAndTheRemainderAreWordedAsTheDialogSaysThem)
{
    // The amount is written with two decimals in the user's format, so 42.5 becomes 42.50 and 12.5
    // becomes 12,50 in european; the currency symbol stays in front in both.
    EXPECT_EQ(shopping_completion::offerText(s("£"), 42.5, s("Flat 3"), s("ukUs")), s("Shopping complete! Add £42.50 to Flat 3?"));
    EXPECT_EQ(shopping_completion::offerText(s("€"), 12.5, s("Flat"), s("european")), s("Shopping complete! Add €12,50 to Flat?"));
    EXPECT_EQ(shopping_completion::remainderName(s("Weekly shop")), s("Weekly shop – remaining"));
    // An emptied name field falls back to the remainder name.
    EXPECT_EQ(shopping_completion::newListName(s("  "), s("Weekly shop")), s("Weekly shop – remaining"));
    EXPECT_EQ(shopping_completion::newListName(s(" Top-up "), s("Weekly shop")), s("Top-up"));
    EXPECT_EQ(shopping_completion::moveRemainderLabel(1), s("Move 1 unticked item to a new list"));
    EXPECT_EQ(shopping_completion::moveRemainderLabel(3), s("Move 3 unticked items to a new list"));
    EXPECT_EQ(shopping_completion::groupNote(s("Flat 3")), s("The cost will be added as an expense to Flat 3 for splitting."));
}

TEST(ShoppingCompletionRules, OnlyAGroupAndACostTogetherLeadToTheExpenseOffer)
{
    ShoppingExpenseGroup flat;
    flat.id = s("g1");
    flat.name = s("Flat 3");
    ShoppingCompletionAnswer answer;
    EXPECT_FALSE(shopping_completion::offersExpense(answer));
    answer.cost = 42.5;
    EXPECT_FALSE(shopping_completion::offersExpense(answer)) << "a cost without a group";
    // Cleared before the group is set, otherwise this step would already test the complete pair.
    answer.cost.reset();
    answer.group = flat;
    EXPECT_FALSE(shopping_completion::offersExpense(answer)) << "a group without a cost";
    answer.cost = 42.5;
    EXPECT_TRUE(shopping_completion::offersExpense(answer));
}

TEST(ShoppingCompletionRules, ArchivedGroupsAreNotOfferedAndTheOthersKeepTheirMoney)
{
    // archivedAt is present but null, and the group still counts as live. Below, a group is left
    // out when archived is true or when archivedAt holds a value.
    Map live {{s("name"), s("Flat 3")}, {s("type"), s("home")}, {s("archivedAt"), Value(nullptr)}};
    docstore::Array currencies;
    currencies.emplace_back(s("EUR"));
    currencies.emplace_back(s("GBP"));
    live[s("currencies")] = Value(currencies);
    live[s("defaultExchangeRates")] = Value(Map {{s("EUR"), 0.86}});
    const std::optional<ShoppingExpenseGroup> flat = ShoppingExpenseGroup::fromDocument(s("g1"), live);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->name, s("Flat 3"));
    EXPECT_EQ(flat->type, GroupType::home);
    EXPECT_EQ(flat->currencies, (QStringList {s("EUR"), s("GBP")}));
    EXPECT_EQ(flat->exchangeRates.at(s("EUR")), 0.86);

    // A document with only a name is still offered: its type falls back to other and its
    // currencies to GBP alone.
    const std::optional<ShoppingExpenseGroup> bare = ShoppingExpenseGroup::fromDocument(s("g2"), Map {{s("name"), s("Trip")}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->type, GroupType::other);
    EXPECT_EQ(bare->currencies, QStringList {s("GBP")});

    EXPECT_FALSE(ShoppingExpenseGroup::fromDocument(s("g3"), Map {{s("name"), s("Old")}, {s("archived"), true}}));
    EXPECT_FALSE(ShoppingExpenseGroup::fromDocument(s("g4"), Map {{s("name"), s("Old")}, {s("archivedAt"), s("2026-01-01")}}));

    // The title joins shop and list name, "Tesco Weekly shop". The base currency is the one passed
    // in here, while currencies and exchange rates come from the group.
    const QVariantMap params = shopping_completion::expenseParams(*flat, 42.5, s("Tesco"), s("Weekly shop"), s("EUR"));
    EXPECT_EQ(params.value(s("groupId")).toString(), s("g1"));
    EXPECT_EQ(params.value(s("type")).toString(), s("home"));
    EXPECT_FALSE(params.contains(s("groupName")));
    EXPECT_EQ(params.value(s("initialTitle")).toString(), s("Tesco Weekly shop"));
    EXPECT_EQ(params.value(s("initialAmount")).toDouble(), 42.5);
    EXPECT_EQ(params.value(s("currencies")).toStringList(), (QStringList {s("EUR"), s("GBP")}));
    EXPECT_EQ(params.value(s("exchangeRates")).toMap().value(s("EUR")).toDouble(), 0.86);
    EXPECT_EQ(params.value(s("baseCurrency")).toString(), s("EUR"));
}

// Dairy (1) and Breakfast (5) both hold milk; Bakery holds bread.
class ShoppingCategoryMoveTest : public ::testing::Test {
protected:
    // Listed in ascending sortOrder, so the tests can address the results by position: 0 is Dairy,
    // 1 Bakery, 2 Breakfast.
    std::vector<ProductGroup> groups {group("dairy", "Dairy", 1, {s("milk"), s("Cheese")}),
        group("bakery", "Bakery", 2, {s("bread")}), group("breakfast", "Breakfast", 5, {s("milk"), s("Oats")})};
};

TEST_F(ShoppingCategoryMoveTest, ItemsAlreadyFiledUnderTheChosenGroupAreSkipped)
{
    // Names match without regard to case. "cheese" is in Dairy already and drops out, "Bread" has
    // to leave Bakery, and "soap" belongs to no group, so it is moved but causes no removal and
    // has no former group.
    const ShoppingCategoryMove move
        = ShoppingCategoryMove::plan({s("cheese"), s("Bread"), s("soap")}, groups, s("dairy"));
    EXPECT_EQ(move.names, (QStringList {s("Bread"), s("soap")}));
    ASSERT_EQ(move.removals.size(), 1u);
    EXPECT_EQ(move.removals[0].first, s("bakery"));
    // The removal carries the item's spelling "Bread", while Bakery holds "bread"; applyTo
    // therefore has to compare without case, and Bakery ends up empty below.
    EXPECT_EQ(move.removals[0].second, QStringList {s("Bread")});
    EXPECT_EQ(move.moves, (std::vector<ShoppingCategoryMove::Move> {{s("Bread"), s("Bakery")}, {s("soap"), std::nullopt}}));
    EXPECT_EQ(shopping_bulk::assignedText(int(move.names.size()), s("Dairy")), s("2 items assigned to Dairy"));
    EXPECT_EQ(shopping_bulk::assignedText(1, s("Dairy")), s("1 item assigned to Dairy"));

    // Locally the items move at once: Dairy gains them, Bakery loses bread in any case.
    const std::vector<ProductGroup> after = move.applyTo(groups, s("dairy"));
    // New names go to the end in the order of the plan, and the existing entries keep their
    // places.
    EXPECT_EQ(after[0].items, (QStringList {s("milk"), s("Cheese"), s("Bread"), s("soap")}));
    EXPECT_TRUE(after[1].items.isEmpty());
    EXPECT_EQ(after[2], groups[2]);

    EXPECT_TRUE(ShoppingCategoryMove::plan({s("Cheese"), s("MILK")}, groups, s("dairy")).isEmpty())
        << "every item in the chosen group already: nothing to write";
}

TEST_F(ShoppingCategoryMoveTest, TheFirstGroupInSortOrderIsTheOneAnItemLeaves)
{
    // Under Dairy already by the first-group rule, though the list shows it under Breakfast.
    EXPECT_TRUE(ShoppingCategoryMove::plan({s("milk")}, groups, s("dairy")).isEmpty());
    // Milk is held by Dairy (sortOrder 1) and Breakfast (5). The lowest sortOrder counts as its
    // present group, so moving it to Breakfast means removing it from Dairy, even though Breakfast
    // needs no new entry.
    const ShoppingCategoryMove toBreakfast = ShoppingCategoryMove::plan({s("milk")}, groups, s("breakfast"));
    ASSERT_EQ(toBreakfast.removals.size(), 1u);
    EXPECT_EQ(toBreakfast.removals[0].first, s("dairy"));
    const std::vector<ProductGroup> after = toBreakfast.applyTo(groups, s("breakfast"));
    EXPECT_EQ(after[0].items, QStringList {s("Cheese")});
    EXPECT_EQ(after[2].items, (QStringList {s("milk"), s("Oats")})) << "held already, not added twice";
}

TEST_F(ShoppingCategoryMoveTest, TwoItemsOfOneNameCountTwiceAndAreAddedOnce)
{
    // The two names differ only in case. Both stay in names, which gives the number of items for
    // the message, but the group gains one entry, in the spelling that came first.
    const ShoppingCategoryMove move = ShoppingCategoryMove::plan({s("soap"), s("Soap")}, groups, s("bakery"));
    EXPECT_EQ(move.names.size(), 2);
    EXPECT_TRUE(move.removals.empty()) << "items of Other leave no group";
    EXPECT_EQ(move.applyTo(groups, s("bakery"))[1].items, (QStringList {s("bread"), s("soap")}));
}

TEST(ShoppingBulkRules, AQuantityCountsAsEnteredWhenAnyPartIs)
{
    struct Case {
        std::optional<qint64> count;
        std::optional<double> size;
        std::optional<QString> unit;
        bool entered;
    };
    // A count and size of zero are treated like missing ones, so zeros alone do not make a
    // quantity.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {0, 0.0, s(""), false},
        {2, 500.0, s("g"), true},
        {2, std::nullopt, std::nullopt, true},
        {std::nullopt, 1.5, std::nullopt, true},
        // A unit alone is a quantity: count and size are stored as null.
        {std::nullopt, std::nullopt, s("kg"), true},
    };
    for (const Case& c : cases) {
        ShoppingItemQty reported;
        reported.itemCount = c.count;
        reported.size = c.size;
        reported.sizeUnit = c.unit;
        // Returns the reported quantity unchanged when something was entered and nothing
        // otherwise, so the caller can tell an untouched form from a real quantity.
        const std::optional<ShoppingItemQty> entered = shopping_bulk::enteredQuantity(reported);
        // In the failure message -1 stands for a part that was not given, to tell it from an
        // entered 0.
        EXPECT_EQ(entered.has_value(), c.entered) << c.count.value_or(-1) << " " << c.size.value_or(-1);
        if (entered) {
            EXPECT_EQ(*entered, reported);
        }
    }
    EXPECT_EQ(shopping_bulk::quantityTitle(1), s("Set quantity for 1 item"));
    EXPECT_EQ(shopping_bulk::quantityTitle(3), s("Set quantity for 3 items"));
}

} // namespace shopping_trip_rules_test
