/*
 * Follows a payment's currency through storage, balances, direct settlements and the allocation of
 * a new payment to open shares. A rate is the worth of one unit of that currency in the display
 * currency, which is pounds here. A payment without a currency takes the caller's fallback;
 * without a fallback its amount counts as already being in the display currency.
 */
#include "app/features/payments/services/payment_allocation_service.h"
#include "app/shared/services/balance_service.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace payment_currency_test {

using namespace orvello;

namespace {

const QString A = QStringLiteral("a");
const QString B = QStringLiteral("b");
const QString C = QStringLiteral("c");
const QString kGbp = QStringLiteral("GBP");
const QString kEur = QStringLiteral("EUR");

// The allocations map expense ids to parts of the amount, stated in the payment's own currency.
Payment payment(const QString& from, const QString& to, double amount, std::optional<QString> currency,
    std::map<QString, double> allocations = {})
{
    Payment p(from + to, QStringLiteral("g1"), from, to, amount, QDateTime(QDate(2025, 1, 2), QTime(12, 0)),
        std::move(allocations));
    p.currency = std::move(currency);
    return p;
}

// A user missing from the list reads as 0, the same as one who is settled up.
double balanceOf(const std::vector<Balance>& balances, const QString& id)
{
    for (const Balance& b : balances) {
        if (b.userId == id)
            return b.amount;
    }
    return 0;
}

TEST(PaymentCurrency, StoredOnlyWhenKnownAndReadBack)
{
    const docstore::Map withCurrency = payment(B, A, 5, kEur).toFirestore();
    EXPECT_EQ(withCurrency.at(QStringLiteral("currency")).toString(), kEur);
    EXPECT_EQ(Payment::fromFirestore(QStringLiteral("p"), withCurrency).currency, kEur);

    // An unknown currency leaves the key out altogether, and reading such a map gives an unset
    // currency again.
    const docstore::Map older = payment(B, A, 5, std::nullopt).toFirestore();
    EXPECT_FALSE(older.count(QStringLiteral("currency")));
    EXPECT_FALSE(Payment::fromFirestore(QStringLiteral("p"), older).currency.has_value());

    // A number where text is expected reads as no currency instead of failing.
    docstore::Map wrongShape = older;
    wrongShape[QStringLiteral("currency")] = 3.0;
    EXPECT_FALSE(Payment::fromFirestore(QStringLiteral("p"), wrongShape).currency.has_value());
}

// 30.00 paid by A, 10.00 each for A, B and C; B pays A back in euros at
// the group's rate of 0.80 pounds to the euro.
TEST(PaymentCurrency, BalancesAndDirectPlanConvertAPaymentLikeAnExpense)
{
    Expense dinner(QStringLiteral("e1"), QStringLiteral("g1"), QStringLiteral("Dinner"), 30, A,
        QDateTime(QDate(2025, 1, 1), QTime(12, 0)));
    dinner.currencyCode = kGbp;
    const std::vector<Expense> expenses{dinner};
    const std::vector<ExpenseSplit> splits{ExpenseSplit(QStringLiteral("s1"), QStringLiteral("e1"), A, 10),
        ExpenseSplit(QStringLiteral("s2"), QStringLiteral("e1"), B, 10),
        ExpenseSplit(QStringLiteral("s3"), QStringLiteral("e1"), C, 10)};
    const QHash<QString, double> rates{{kEur, 0.8}};

    // bobAfter is B's balance in pounds: minus 10 for the share, plus the payment's converted
    // value. 12.5 euros at 0.8 are 10 pounds and leave 0; the same 12.5 taken as pounds leaves 2.5
    // in B's favour.
    struct Case {
        const char* name;
        Payment payment;
        QString fallback;
        double bobAfter;
    };
    const std::vector<Case> cases = {
        {"in euros", payment(B, A, 12.5, kEur), QString(), 0},
        {"older, group's first currency euros", payment(B, A, 12.5, std::nullopt), kEur, 0},
        {"older, no fallback counts as shown", payment(B, A, 12.5, std::nullopt), QString(), 2.5},
        {"in the display currency", payment(B, A, 10, kGbp), kEur, 0},
        {"a currency without a rate counts one to one", payment(B, A, 10, QStringLiteral("USD")), QString(), 0},
    };
    for (const Case& c : cases) {
        const auto balances = BalanceService::calculateBalances(expenses, splits, {c.payment}, kGbp, rates, c.fallback);
        EXPECT_NEAR(balanceOf(balances, B), c.bobAfter, 1e-9) << c.name;
        // A paid 30 and used 10, so starts at plus 20, and B's payment lowers that. A payment
        // worth 12.5 leaves 7.5, which is 10 minus 2.5.
        EXPECT_NEAR(balanceOf(balances, A), 10 - c.bobAfter, 1e-9) << c.name;

        const auto plan = BalanceService::directSettlements(expenses, splits, {c.payment}, kGbp, rates, c.fallback);
        // Nets what B still has to pay against what A has to pay, so an overpayment gives a
        // negative sum: minus 2.5 in the case without a fallback.
        double bobOwes = 0;
        for (const Settlement& s : plan) {
            if (s.fromUserId == B)
                bobOwes += s.amount;
            if (s.fromUserId == A)
                bobOwes -= s.amount;
        }
        EXPECT_NEAR(bobOwes, -c.bobAfter, 1e-9) << c.name;
    }

    // Without a display currency nothing is converted.
    EXPECT_NEAR(balanceOf(BalanceService::calculateBalances(expenses, splits, {payment(B, A, 12.5, kEur)}), B), 2.5,
        1e-9);
}

TEST(PaymentCurrency, AllocationSetsAnEarlierPaymentInItsOwnCurrencyAgainstTheShares)
{
    // The expenses differ only in id and month, so that their dates can decide the order in which
    // shares are filled.
    const auto expense = [](const char* id, int month) {
        Expense e(QString::fromLatin1(id), QStringLiteral("g"), QString::fromLatin1(id), 100, A,
            QDateTime(QDate(2026, month, 1), QTime(9, 0)));
        e.currencyCode = kGbp;
        return e;
    };
    // March is listed first on purpose: February, the earlier one, still has to be filled first,
    // so list order cannot produce the expected result.
    const std::vector<Expense> expenses{expense("mar", 3), expense("feb", 2)};
    const std::vector<ExpenseSplit> splits{ExpenseSplit(QString(), QStringLiteral("mar"), B, 30),
        ExpenseSplit(QString(), QStringLiteral("feb"), B, 20)};
    const std::map<QString, double> rates{{kEur, 0.8}};

    // 25 euros on February are the 20 pounds owed there.
    const Payment inEuros = payment(B, A, 25, kEur, {{QStringLiteral("feb"), 25.0}});
    // The earlier 25 euros close February's share of 20, so the new 25 go to March, where 30 are
    // open.
    EXPECT_EQ(PaymentAllocationService::calculate(kGbp, rates, {inEuros}, expenses, B, splits, 25, A),
        (std::map<QString, double>{{QStringLiteral("mar"), 25.0}}));

    // Read as pounds, the same allocation would have covered February
    // already; as euros it leaves 4 pounds open there.
    const Payment older = payment(B, A, 20, std::nullopt, {{QStringLiteral("feb"), 20.0}});
    // With euros as the fallback, 20 times 0.8 covers 16 of February's 20. Of the new 10, 4 close
    // February and the remaining 6 go to March.
    EXPECT_EQ(PaymentAllocationService::calculate(kGbp, rates, {older}, expenses, B, splits, 10, A, kEur),
        (std::map<QString, double>{{QStringLiteral("feb"), 4.0}, {QStringLiteral("mar"), 6.0}}));
    // Without the fallback the 20 are pounds, February is closed, and all 10 go to March.
    EXPECT_EQ(PaymentAllocationService::calculate(kGbp, rates, {older}, expenses, B, splits, 10, A),
        (std::map<QString, double>{{QStringLiteral("mar"), 10.0}}));
}

} // namespace

} // namespace payment_currency_test
