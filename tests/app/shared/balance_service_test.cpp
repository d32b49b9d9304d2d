/*
 * Checks how expenses, splits and payments become balances per person, and how those become a plan
 * of who pays whom. Two routes are compared: calculateBalances followed by simplifyDebts, which
 * nets across the whole group, and directSettlements, which keeps to the pairs who actually owe
 * each other. Later tests cover currency conversion, thresholds and rounding, and groupBalances,
 * which takes its rates from the group document. The small builders make the input, and the two
 * expect helpers compare results entry by entry, so the order of the results is part of what is
 * tested.
 */
#include "app/shared/services/balance_service.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace balance_service_test {

using namespace orvello;

namespace {

const QString A = QStringLiteral("a");
const QString B = QStringLiteral("b");
const QString C = QStringLiteral("c");

// Defaults to pounds with no rate of its own, so tests that are not about currency can leave both
// out.
Expense expense(const QString& id, const QString& paidBy, double total, const QString& currency = "GBP",
    std::optional<double> rate = std::nullopt)
{
    Expense e(id, QStringLiteral("g1"), QStringLiteral("t"), total, paidBy, QDateTime(QDate(2025, 1, 1), QTime(12, 0)));
    e.currencyCode = currency;
    e.exchangeRate = rate;
    return e;
}

// The id joins expense and user, so it is unique as long as a person has one split per expense.
ExpenseSplit split(const QString& expenseId, const QString& userId, double share)
{
    return ExpenseSplit(expenseId + userId, expenseId, userId, share);
}

// The money goes from the first person to the second: payment(B, A, 10) is B paying A.
Payment payment(const QString& from, const QString& to, double amount)
{
    return Payment(from + to, QStringLiteral("g1"), from, to, amount, QDateTime(QDate(2025, 1, 2), QTime(12, 0)));
}

using Expected = std::vector<std::tuple<QString, QString, double>>;

void expectSettlements(const std::vector<Settlement>& actual, const Expected& expected)
{
    // Stops before the loop indexes past the shorter list. ASSERT leaves this helper only; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].fromUserId, std::get<0>(expected[i])) << i;
        EXPECT_EQ(actual[i].toUserId, std::get<1>(expected[i])) << i;
        EXPECT_NEAR(actual[i].amount, std::get<2>(expected[i]), 1e-9) << i;
    }
}

// Order counts here too: people come in the order they are first met, those with splits ahead of
// those who only paid.
void expectBalances(const std::vector<Balance>& actual, const std::vector<std::pair<QString, double>>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].userId, expected[i].first) << i;
        EXPECT_NEAR(actual[i].amount, expected[i].second, 1e-9) << expected[i].first.toStdString();
    }
}

// 30.00 paid by A, 10.00 each for A, B and C.
struct ThreeWayDinner : ::testing::Test {
    // A is owed 30 - 10 = 20, and B and C owe 10 each.
    std::vector<Expense> expenses {expense("e1", A, 30)};
    std::vector<ExpenseSplit> splits {split("e1", A, 10), split("e1", B, 10), split("e1", C, 10)};
};

} // namespace

TEST_F(ThreeWayDinner, balancesAndPlansWithoutPayments)
{
    const auto balances = BalanceService::calculateBalances(expenses, splits, {});
    expectBalances(balances, {{A, 20}, {B, -10}, {C, -10}});
    expectSettlements(BalanceService::simplifyDebts(balances), {{B, A, 10}, {C, A, 10}});
    expectSettlements(
        BalanceService::directSettlements(expenses, splits, {}, "GBP", {}), {{B, A, 10}, {C, A, 10}});
}

TEST_F(ThreeWayDinner, aPaymentSettlesItsPair)
{
    const std::vector<Payment> payments {payment(B, A, 10)};
    const auto balances = BalanceService::calculateBalances(expenses, splits, payments);
    // B's 10 lifts B from -10 to 0 and lowers A from 20 to 10. B stays in the list at zero but
    // gets no line in either plan.
    expectBalances(balances, {{A, 10}, {B, 0}, {C, -10}});
    expectSettlements(BalanceService::simplifyDebts(balances), {{C, A, 10}});
    expectSettlements(BalanceService::directSettlements(expenses, splits, payments, "GBP", {}), {{C, A, 10}});
}

TEST_F(ThreeWayDinner, anOverpaymentIsReversed)
{
    // B owed 10 and paid 15, so the pair turns round and A owes B 5. The reversed debt comes after
    // the ordinary ones.
    const std::vector<Payment> payments {payment(B, A, 15)};
    expectSettlements(
        BalanceService::directSettlements(expenses, splits, payments, "GBP", {}), {{C, A, 10}, {A, B, 5}});
}

TEST(BalanceService, convertsExpensesIntoTheDisplayCurrency)
{
    struct Case {
        const char* name;
        std::optional<double> ownRate;
        QHash<QString, double> groupRates;
        std::optional<QString> display;
        // The converted value of the whole expense. A and B share it equally, so each side of the
        // result is half of it.
        double payerGets;
    };
    // The expense's own rate wins over the group's: 100 EUR at 0.85 is 85, not 90. With no rate at
    // all the amount counts one to one. If the display currency is the expense's own, or none is
    // given, the 0.85 is ignored.
    const Case cases[] = {
        {"ownRate", 0.85, {{"EUR", 0.9}}, QStringLiteral("GBP"), 85},
        {"groupRate", std::nullopt, {{"EUR", 0.9}}, QStringLiteral("GBP"), 90},
        {"noRateAtAll", std::nullopt, {}, QStringLiteral("GBP"), 100},
        {"sameCurrency", 0.85, {}, QStringLiteral("EUR"), 100},
        {"noDisplayCurrency", 0.85, {{"EUR", 0.9}}, std::nullopt, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Expense> expenses {expense("e1", A, 100, "EUR", c.ownRate)};
        const std::vector<ExpenseSplit> splits {split("e1", A, 50), split("e1", B, 50)};
        const auto balances = BalanceService::calculateBalances(expenses, splits, {}, c.display, c.groupRates);
        // The splits convert by the same rate as their expense.
        expectBalances(balances, {{A, c.payerGets / 2}, {B, -c.payerGets / 2}});
        // This call takes a plain currency, so the case without one passes EUR, the expense's own,
        // and the debt stays at 50.
        expectSettlements(
            BalanceService::directSettlements(expenses, splits, {}, c.display.value_or("EUR"), c.groupRates),
            {{B, A, c.display ? c.payerGets / 2 : 50}});
    }
}

TEST(BalanceService, paymentsCountUnconvertedInTheDisplayCurrency)
{
    // B's share of 100 EUR at 0.5 is 50, and the payment takes off a full 20, leaving 30. Had the
    // rate been applied to the payment too, 40 would remain.
    const std::vector<Expense> expenses {expense("e1", A, 100, "EUR", 0.5)};
    const std::vector<ExpenseSplit> splits {split("e1", B, 100)};
    const std::vector<Payment> payments {payment(B, A, 20)};
    expectBalances(BalanceService::calculateBalances(expenses, splits, payments, QStringLiteral("GBP")),
        {{B, -30}, {A, 30}});
    expectSettlements(BalanceService::directSettlements(expenses, splits, payments, "GBP", {}), {{B, A, 30}});
}

TEST(BalanceService, aSplitWithoutItsExpenseCountsOnlyInBalances)
{
    const std::vector<Expense> expenses {expense("e1", A, 10, "EUR", 2)};
    // The split of "gone" has no expense to give it a rate or a payer. C is still charged a plain
    // 5, so the balances add up to -5 instead of zero, and the direct plan has nobody for C to
    // pay.
    const std::vector<ExpenseSplit> splits {split("e1", B, 10), split("gone", C, 5)};
    expectBalances(BalanceService::calculateBalances(expenses, splits, {}, QStringLiteral("GBP")),
        {{B, -20}, {C, -5}, {A, 20}});
    expectSettlements(BalanceService::directSettlements(expenses, splits, {}, "GBP", {}), {{B, A, 20}});
}

TEST(BalanceService, directSettlementsAreNotNettedBetweenPairs)
{
    // B owes A 10 for e1 and A owes B 5 for e2. The direct plan lists both debts; the balances are
    // A 20 - 10 - 5 = 5 and B 10 - 10 - 5 = -5, which one transfer settles.
    const std::vector<Expense> expenses {expense("e1", A, 20), expense("e2", B, 10)};
    const std::vector<ExpenseSplit> splits {
        split("e1", A, 10), split("e1", B, 10), split("e2", A, 5), split("e2", B, 5)};
    expectSettlements(BalanceService::directSettlements(expenses, splits, {}, "GBP", {}), {{B, A, 10}, {A, B, 5}});
    expectSettlements(BalanceService::simplifyDebts(BalanceService::calculateBalances(expenses, splits, {})),
        {{B, A, 5}});
}

TEST(BalanceService, aPaymentWithoutDebtBecomesADebtTheOtherWay)
{
    // With no expense behind it, the 7.5 that A gave B is money B has to return.
    const std::vector<Payment> payments {payment(A, B, 7.5)};
    expectSettlements(BalanceService::directSettlements({}, {}, payments, "GBP", {}), {{B, A, 7.5}});
    expectBalances(BalanceService::calculateBalances({}, {}, payments), {{A, 7.5}, {B, -7.5}});
}

TEST(BalanceService, simplifyDebtsThresholdsAndOrder)
{
    struct Case {
        const char* name;
        std::vector<Balance> balances;
        Expected plan;
    };
    // In largestFirst, d's 20 goes to B, who is owed the most. C's 10 then covers the 5 still due
    // to B, and the last 5 goes to A. In tiesKeepInputOrder equal creditors are paid in the order
    // given, so an unstable sort would break that case.
    const Case cases[] = {
        {"belowHalfACentIsIgnored", {{A, 0.004}, {B, -0.004}}, {}},
        {"oneCentSettles", {{A, 0.01}, {B, -0.01}}, {{B, A, 0.01}}},
        {"tiesKeepInputOrder", {{A, 10}, {B, 10}, {C, 10}, {"d", -30}}, {{"d", A, 10}, {"d", B, 10}, {"d", C, 10}}},
        {"largestFirst", {{A, 5}, {B, 25}, {C, -10}, {"d", -20}}, {{"d", B, 20}, {C, B, 5}, {C, A, 5}}},
        {"roundsHalfAwayFromZero", {{A, 10.005}, {B, -10.005}}, {{B, A, 10.01}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSettlements(BalanceService::simplifyDebts(c.balances), c.plan);
    }
}

TEST(BalanceService, theFirstExpenseOfADuplicatedIdConvertsItsSplits)
{
    // B's split converts at the first rate, 10 x 2 = 20. A is credited for both expenses, each at
    // its own rate: 10 x 2 + 10 x 3 = 50.
    const std::vector<Expense> expenses {expense("e1", A, 10, "EUR", 2), expense("e1", A, 10, "EUR", 3)};
    const std::vector<ExpenseSplit> splits {split("e1", B, 10)};
    expectBalances(BalanceService::calculateBalances(expenses, splits, {}, QStringLiteral("GBP")), {{B, -20}, {A, 50}});
}

// The group document supplies the rates and, for a payment that records no
// currency, the currency it was made in.
TEST(BalanceService, groupBalancesTakeTheRatesAndFallbackFromTheGroupDocument)
{
    // An argument left out leaves the field out of the document, which keeps a missing field apart
    // from one of the wrong type.
    const auto groupWith = [](std::optional<docstore::Value> currencies, std::optional<docstore::Value> rates) {
        docstore::Map fields;
        if (currencies)
            fields[QStringLiteral("currencies")] = *currencies;
        if (rates)
            fields[QStringLiteral("defaultExchangeRates")] = *rates;
        return fields;
    };
    docstore::Map usdRate;
    usdRate[QStringLiteral("USD")] = 0.5;
    // The first currency listed is the one assumed for a payment that records none, so the order
    // of these two matters.
    const docstore::Value usdFirst = docstore::Array{docstore::Value(QStringLiteral("USD")), docstore::Value(QStringLiteral("GBP"))};
    const std::vector<Expense> expenses {expense("e1", A, 40, "USD")};
    const std::vector<ExpenseSplit> splits {split("e1", A, 20), split("e1", B, 20)};
    Payment back = payment(B, A, 10);
    // Clears the recorded currency, so that the group's fallback decides what the 10 is worth.
    back.currency.reset();
    const std::vector<Payment> payments {back};

    // A owed 20 USD = 10 GBP; B's 10 USD back counts 5 GBP.
    expectBalances(BalanceService::groupBalances(groupWith(usdFirst, docstore::Value(usdRate)), expenses, splits, payments,
                       QStringLiteral("GBP")),
        {{A, 5}, {B, -5}});
    // Without a currencies field the group is in pounds: the payment counts as is.
    expectBalances(BalanceService::groupBalances(groupWith(std::nullopt, docstore::Value(usdRate)), expenses, splits,
                       payments, QStringLiteral("GBP")),
        {{A, 0}, {B, 0}});
    // Payments count in a group that has no expenses.
    expectBalances(
        BalanceService::groupBalances(groupWith(usdFirst, docstore::Value(usdRate)), {}, {}, payments, QStringLiteral("GBP")),
        {{B, 5}, {A, -5}});
    // Damaged fields are refused, not read as some other group's defaults.
    EXPECT_THROW(BalanceService::groupBalances(groupWith(usdFirst, docstore::Value(QStringLiteral("x"))), expenses, splits,
                     payments, QStringLiteral("GBP")),
        std::invalid_argument);
    // A plain string where the list of currencies belongs must throw. Treating it like a missing
    // field would quietly count the payment in pounds.
    EXPECT_THROW(BalanceService::groupBalances(groupWith(docstore::Value(QStringLiteral("USD")), std::nullopt), expenses,
                     splits, payments, QStringLiteral("GBP")),
        std::invalid_argument);
}

} // namespace balance_service_test
