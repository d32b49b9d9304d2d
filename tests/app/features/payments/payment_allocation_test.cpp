/*
 * Checks how a payment is spread over the expenses the payer owes to the payee. Small builders
 * make expenses, shares and earlier payments, and calculate() returns a map from expense id to the
 * amount allocated. The cases cover date order, earlier payments, tiny remainders and currency
 * conversion.
 */
#include "app/features/payments/services/payment_allocation_service.h"

#include <gtest/gtest.h>

using namespace orvello;

namespace {

const QString kPayer = QStringLiteral("payer");
const QString kPayee = QStringLiteral("payee");
const QString kGbp = QStringLiteral("GBP");

// The month alone sets an expense's age, since the year, day and time are fixed. The total is
// always 100, whatever shares a test adds.
Expense byPayee(const char* id, int month, const QString& currency = QStringLiteral("GBP"),
    std::optional<double> rate = std::nullopt, const QString& paidBy = kPayee)
{
    Expense e(QString::fromLatin1(id), QStringLiteral("g"), QString::fromLatin1(id), 100, paidBy,
        QDateTime(QDate(2026, month, 1), QTime(9, 0)));
    e.currencyCode = currency;
    e.exchangeRate = rate;
    return e;
}

ExpenseSplit share(const char* expenseId, double amount, const QString& user = kPayer)
{
    return ExpenseSplit(QString(), QString::fromLatin1(expenseId), user, amount);
}

// The payment's own amount is fixed at 20; the allocations map carries the figures that the tests
// vary.
Payment earlier(const QString& from, const QString& to, std::map<QString, double> allocations)
{
    return Payment(QStringLiteral("p0"), QStringLiteral("g"), from, to, 20, QDateTime::currentDateTime(), allocations);
}

using Allocation = std::map<QString, double>;

// The two-expense ledger: the payer owes 30.00 on March and 20.00 on February.
const std::vector<Expense> kTwo = {byPayee("mar", 3), byPayee("feb", 2)};
// The last share is the payee's own 70.00 of March and must not count as the payer's debt. March
// is listed before February in kTwo, so a correct result has to come from the dates and not from
// the list order.
const std::vector<ExpenseSplit> kTwoSplits = {share("mar", 30), share("feb", 20), share("mar", 70, kPayee)};

struct Case {
    const char* name;
    std::vector<Payment> payments;
    double amount;
    Allocation expected;
};

TEST(PaymentAllocation, SpreadsOldestFirstAndCountsEarlierPaymentsOfTheSameDirection)
{
    // In the first case 25 fills February's 20 and leaves 5 for March. With February already
    // covered, the whole 25 goes to March. Of 80 only 50 is owed, so 30 appears nowhere in the
    // result. From 20.123456, the 0.123456 left after February is rounded to 0.12.
    const std::vector<Case> cases = {
        {"oldest first", {}, 25, {{QStringLiteral("feb"), 20.0}, {QStringLiteral("mar"), 5.0}}},
        {"earlier payment covers February",
            {earlier(kPayer, kPayee, {{QStringLiteral("feb"), 20.0}})}, 25, {{QStringLiteral("mar"), 25.0}}},
        {"other direction does not count",
            {earlier(kPayee, kPayer, {{QStringLiteral("feb"), 20.0}})}, 25,
            {{QStringLiteral("feb"), 20.0}, {QStringLiteral("mar"), 5.0}}},
        {"overpayment stays unallocated", {}, 80, {{QStringLiteral("feb"), 20.0}, {QStringLiteral("mar"), 30.0}}},
        {"remainder of exactly 0.005 stops", {}, 20.005, {{QStringLiteral("feb"), 20.0}}},
        {"two decimals", {}, 20.123456, {{QStringLiteral("feb"), 20.0}, {QStringLiteral("mar"), 0.12}}},
    };
    for (const Case& c : cases) {
        // Comparing maps compares the doubles exactly, so each amount must equal its literal and
        // not merely come close.
        EXPECT_EQ(PaymentAllocationService::calculate(kGbp, {}, c.payments, kTwo, kPayer, kTwoSplits, c.amount, kPayee),
            c.expected)
            << c.name;
    }
}

TEST(PaymentAllocation, NothingToAllocate)
{
    // No share of the payer; the payer's own expense; a remainder of 0.004.
    EXPECT_TRUE(PaymentAllocationService::calculate(
        kGbp, {}, {}, kTwo, QStringLiteral("stranger"), kTwoSplits, 25, kPayee)
                    .empty());
    EXPECT_TRUE(PaymentAllocationService::calculate(kGbp, {}, {}, {byPayee("own", 1, kGbp, std::nullopt, kPayer)},
        kPayer, {share("own", 10)}, 25, kPayee)
                    .empty());
    // 20 less the earlier 19.996 leaves 0.004 owed, too little to allocate, so February gets no
    // entry although 25 is available.
    EXPECT_TRUE(PaymentAllocationService::calculate(kGbp, {}, {earlier(kPayer, kPayee, {{QStringLiteral("feb"), 19.996}})},
        {byPayee("feb", 2)}, kPayer, {share("feb", 20)}, 25, kPayee)
                    .empty());
}

TEST(PaymentAllocation, ConvertsForeignExpensesByTheirOwnRateThenTheGroupRate)
{
    // Equal shares of 10 make the rate visible in each result: 10 × 0.5 is 5 by the expense's own
    // rate, which wins over the group's 0.8; 10 × 0.8 is 8 by the group rate; and USD has neither,
    // so 10 stays as it is.
    const std::vector<ExpenseSplit> splits = {share("own", 10), share("fixed", 10), share("none", 10)};
    const std::vector<Expense> expenses
        = {byPayee("own", 1, QStringLiteral("EUR"), 0.5), byPayee("fixed", 2, QStringLiteral("EUR")),
            byPayee("none", 3, QStringLiteral("USD"))};
    // The payment of 100 is well above the 23 owed in total, so it does not limit any share.
    const Allocation got = PaymentAllocationService::calculate(
        kGbp, {{QStringLiteral("EUR"), 0.8}}, {}, expenses, kPayer, splits, 100, kPayee);
    EXPECT_EQ(got,
        (Allocation{{QStringLiteral("own"), 5.0}, {QStringLiteral("fixed"), 8.0}, {QStringLiteral("none"), 10.0}}));
}

} // namespace
