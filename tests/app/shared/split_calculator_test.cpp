/*
 * Pins down how an expense total is divided among members into an ordered list of ids and amounts.
 * Calculated shares are floored to whole cents and what is left goes to one member, so the list
 * still adds up to the total; custom amounts are kept as given. A table of cases run by one
 * parameterized test fixes exact results, and the tests after it cover refusals, tolerances, sums
 * over many totals and the two cent helpers on their own.
 */
#include "app/shared/services/split_calculator.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace split_calculator_test {

using namespace orvello;

namespace {

using Shares = SplitResult::Shares;

struct SplitCase {
    // Becomes the end of the generated test's name, so it has to be unique in the table and made
    // of letters, digits and underscores.
    const char* name;
    // Deferred, so that the calculation runs inside the test that reports on it and not while the
    // table is built.
    std::function<SplitResult()> run;
    // The order counts: ids and amounts are compared position by position.
    Shares expected;
};

void expectShares(const SplitResult& result, const Shares& expected)
{
    ASSERT_TRUE(result.isValid) << result.error.value_or(QString()).toStdString();
    EXPECT_FALSE(result.error.has_value());
    // Stops here on a length mismatch, since the loop indexes both lists by the same position.
    ASSERT_EQ(result.shares.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.shares[i].first, expected[i].first) << "position " << i;
        EXPECT_NEAR(result.shares[i].second, expected[i].second, 1e-9) << expected[i].first.toStdString();
    }
}

// Adding doubles leaves rounding noise, so callers compare the result with a tolerance.
double sum(const SplitResult& r)
{
    double s = 0;
    for (const auto& e : r.shares)
        s += e.second;
    return s;
}

// At namespace scope because the lambdas in the table capture nothing and still name these ids.
const QString P = QStringLiteral("payer");
const QString A = QStringLiteral("a");
const QString B = QStringLiteral("b");
const QString C = QStringLiteral("c");

} // namespace

class SplitCalculatorCases : public ::testing::TestWithParam<SplitCase> { };

TEST_P(SplitCalculatorCases, givesTheSharesInOrder) { expectShares(GetParam().run(), GetParam().expected); }

// Most rows follow one sum: 10.00 over three is 3.33 each with 0.01 left, which makes 3.34 for the
// payer or for the first user, as the policy says. A member listed twice still counts twice in the
// division: 9.00 over A, A, P is 3.00 a part, A keeps one, and P takes the other 6.00. At 50
// percent of 99.99, 49.995 is floored to 49.99 on both sides and the spare cent goes to the
// remainder member.
INSTANTIATE_TEST_SUITE_P(Documented, SplitCalculatorCases,
    ::testing::Values(
        SplitCase {"equalPayerLastTakesRemainder",
            [] { return SplitCalculator::equal(P, RoundingPolicy::payer, {A, B, P}, 10.00); },
            {{A, 3.33}, {B, 3.33}, {P, 3.34}}},
        SplitCase {"equalFirstUserTakesRemainder",
            [] { return SplitCalculator::equal(P, RoundingPolicy::firstUser, {A, B, P}, 10.00); },
            {{A, 3.34}, {B, 3.33}, {P, 3.33}}},
        SplitCase {"specificUserUsesThePayerPosition",
            [] { return SplitCalculator::equal(P, RoundingPolicy::specificUser, {A, B, P}, 10.00); },
            {{A, 3.33}, {B, 3.33}, {P, 3.34}}},
        SplitCase {"equalPayerNotListedIsAppendedWithZero",
            [] { return SplitCalculator::equal(P, RoundingPolicy::payer, {A, B}, 10.00); },
            {{A, 5.00}, {B, 5.00}, {P, 0.00}}},
        SplitCase {"equalMemberListedTwiceKeepsOneEntry",
            [] { return SplitCalculator::equal(P, RoundingPolicy::payer, {A, A, P}, 9.00); },
            {{A, 3.00}, {P, 6.00}}},
        SplitCase {"equalExceptPayerPayerTakesRemainderAtTheEnd",
            [] { return SplitCalculator::equalExceptPayer(P, {P, A, B}, 10.00); },
            {{A, 5.00}, {B, 5.00}, {P, 0.00}}},
        SplitCase {"equalExceptPayerOddCentsGoToPayer",
            [] { return SplitCalculator::equalExceptPayer(P, {P, A, B, C}, 10.00); },
            {{A, 3.33}, {B, 3.33}, {C, 3.33}, {P, 0.01}}},
        SplitCase {"percentagesLeftoverCentToRemainderMember",
            [] { return SplitCalculator::percentages(B, {{A, 50}, {B, 50}}, RoundingPolicy::payer, 99.99); },
            {{A, 49.99}, {B, 50.00}}},
        SplitCase {"percentagesFirstUserIsFirstKey",
            [] { return SplitCalculator::percentages(B, {{A, 50}, {B, 50}}, RoundingPolicy::firstUser, 99.99); },
            {{A, 50.00}, {B, 49.99}}},
        SplitCase {"percentagesThirdsWithinTolerance",
            [] {
                return SplitCalculator::percentages(
                    A, {{A, 33.34}, {B, 33.33}, {C, 33.33}}, RoundingPolicy::payer, 100.00);
            },
            {{A, 33.34}, {B, 33.33}, {C, 33.33}}},
        SplitCase {"customAmountsKeepTheirDecimals",
            [] { return SplitCalculator::customAmounts({{A, 3.333}, {B, 6.667}}, 10.00); },
            {{A, 3.333}, {B, 6.667}}},
        SplitCase {"weightedDefaultWeightIsOne",
            [] { return SplitCalculator::equalWeighted(A, RoundingPolicy::payer, {A, B}, {{A, 2}}, 9.00); },
            {{A, 6.00}, {B, 3.00}}},
        SplitCase {"capsReleaseToUncappedMembers",
            [] {
                // An equal share is 90 / 3 = 30. A's cap keeps 50 percent of that, 15, and the
                // released 15 goes in halves to B and C: 30 + 7.50 each.
                return SplitCalculator::equalWithPercentageCaps(
                    {{A, 50}}, A, RoundingPolicy::payer, {A, B, C}, 90.00);
            },
            {{A, 15.00}, {B, 37.50}, {C, 37.50}}},
        SplitCase {"capsEveryoneCappedSpreadsOverAll",
            [] {
                // With no uncapped member to take it, the released money goes back over all three.
                // The caps cut 30 each to 15, 15 and 6, which releases 54, so everyone gets 18 on
                // top: 33, 33 and 24.
                return SplitCalculator::equalWithPercentageCaps(
                    {{A, 50}, {B, 50}, {C, 20}}, A, RoundingPolicy::payer, {A, B, C}, 90.00);
            },
            {{A, 33.00}, {B, 33.00}, {C, 24.00}}},
        // Listed twice, a member keeps one entry and one part of what the
        // caps release, as in `equal`; the rest goes to the remainder member.
        SplitCase {"capsEveryoneCappedMemberListedTwice",
            [] { return SplitCalculator::equalWithPercentageCaps({{A, 50}}, P, RoundingPolicy::payer, {A, A}, 10.00); },
            {{A, 5.00}, {P, 5.00}}},
        SplitCase {"capsUncappedMemberListedTwice",
            [] {
                // Three listings make 30 each. A keeps 15, B has one entry of 30 + 7.50, and the
                // remaining 37.50 goes to P, who is not in the list at all.
                return SplitCalculator::equalWithPercentageCaps({{A, 50}}, P, RoundingPolicy::payer, {A, B, B}, 90.00);
            },
            {{A, 15.00}, {B, 37.50}, {P, 37.50}}},
        SplitCase {"capOfHundredOrMoreIsUncapped",
            [] {
                // Each starts at 5.00. The cap of 150 does not raise A's share by itself; A gets
                // 7.50 because B's cap releases 2.50.
                return SplitCalculator::equalWithPercentageCaps(
                    {{A, 150}, {B, 50}}, A, RoundingPolicy::payer, {A, B}, 10.00);
            },
            {{A, 7.50}, {B, 2.50}}},
        // Whole-cent shares must not lose a cent to binary representation:
        // 0.29 × 100 is 28.999… in double precision.
        SplitCase {"exactCentSharesStayWhole",
            [] { return SplitCalculator::equal(A, RoundingPolicy::payer, {A, B, C}, 0.87); },
            {{A, 0.29}, {B, 0.29}, {C, 0.29}}},
        SplitCase {"exactCentPercentagesStayWhole",
            [] { return SplitCalculator::percentages(A, {{A, 50}, {B, 50}}, RoundingPolicy::payer, 0.58); },
            {{A, 0.29}, {B, 0.29}}},
        SplitCase {"exactCentWeightsStayWhole",
            [] { return SplitCalculator::equalWeighted(A, RoundingPolicy::payer, {A, B}, {{A, 2}}, 0.87); },
            {{A, 0.58}, {B, 0.29}}},
        // Above a thousand a fraction of a cent is still floored: 1,000.02999…
        // is not a whole cent, and the payer takes the cent it leaves.
        SplitCase {"largePercentageShareIsFlooredNotRoundedUp",
            [] { return SplitCalculator::percentages(B, {{A, 66.67}, {B, 33.33}}, RoundingPolicy::payer, 1499.97); },
            {{A, 1000.02}, {B, 499.95}}},
        // Rounding the thirds up would hand out 20,000,000.01 and leave the
        // remainder member a negative cent.
        SplitCase {"largeEqualThirdsLeaveAPositiveLeftover",
            [] { return SplitCalculator::equal(A, RoundingPolicy::payer, {A, B, C}, 20000000.00); },
            {{A, 6666666.68}, {B, 6666666.66}, {C, 6666666.66}}},
        SplitCase {"largeExactCentSharesStayWhole",
            [] { return SplitCalculator::equal(A, RoundingPolicy::payer, {A, B}, 2469135.78); },
            {{A, 1234567.89}, {B, 1234567.89}}},
        // The part of a three-decimal total below the cent goes with the
        // leftover cents to the member the policy names.
        SplitCase {"subCentPartGoesToThePayer",
            [] { return SplitCalculator::equal(P, RoundingPolicy::payer, {A, B, P}, 1.234); },
            {{A, 0.41}, {B, 0.41}, {P, 0.414}}},
        SplitCase {"subCentPartGoesToTheFirstUser",
            [] { return SplitCalculator::equal(P, RoundingPolicy::firstUser, {A, B, P}, 1.234); },
            {{A, 0.414}, {B, 0.41}, {P, 0.41}}},
        SplitCase {"subCentPartGoesToThePayerOutsideTheSplit",
            [] { return SplitCalculator::equalExceptPayer(P, {P, A, B}, 1.235); },
            {{A, 0.61}, {B, 0.61}, {P, 0.015}}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitCalculator, invalidResultsCarryTheFixedMessagesAndNoShares)
{
    struct Case {
        SplitResult result;
        QString error;
    };
    // Zero and negative weight sums are told apart: 1 and -1 add up to 0, which reads as nobody
    // taking part, while 1 and -3 add up to -2. Three times 33.33 percent is 99.99 and is refused,
    // as are amounts of 9.98 against 10.
    const Case cases[] = {
        {SplitCalculator::equal(P, RoundingPolicy::payer, {}, 10), QStringLiteral("No users selected")},
        {SplitCalculator::equalWeighted(P, RoundingPolicy::payer, {}, {}, 10), QStringLiteral("No users selected")},
        // Nobody carrying any weight is the same as nobody taking part.
        {SplitCalculator::equalWeighted(P, RoundingPolicy::payer, {A, B}, {{A, 0}, {B, 0}}, 10),
            QStringLiteral("No users selected")},
        {SplitCalculator::equalWeighted(P, RoundingPolicy::payer, {A, B}, {{A, 1}, {B, -1}}, 10),
            QStringLiteral("No users selected")},
        // Below zero, the weights themselves are the reason.
        {SplitCalculator::equalWeighted(P, RoundingPolicy::payer, {A, B}, {{A, 1}, {B, -3}}, 10),
            QStringLiteral("Weights add up to less than zero")},
        {SplitCalculator::equalWithPercentageCaps({}, P, RoundingPolicy::payer, {}, 10),
            QStringLiteral("No users selected")},
        {SplitCalculator::equalExceptPayer(P, {P}, 10), QString::fromUtf8("No non\u2011payer users")},
        {SplitCalculator::equalExceptPayer(P, {P, P}, 10), QString::fromUtf8("No non\u2011payer users")},
        {SplitCalculator::percentages(P, {{A, 33.33}, {B, 33.33}, {C, 33.33}}, RoundingPolicy::payer, 10),
            QStringLiteral("Percentages must equal 100%")},
        {SplitCalculator::percentages(P, {}, RoundingPolicy::payer, 10),
            QStringLiteral("Percentages must equal 100%")},
        {SplitCalculator::customAmounts({{A, 3}, {B, 6.98}}, 10), QStringLiteral("Amounts do not sum to total")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result.isValid);
        EXPECT_TRUE(c.result.shares.empty());
        // The error is an optional, so this also fails when no message is set at all.
        EXPECT_EQ(c.result.error, c.error);
    }
    // The hyphen is U+2011, never the ASCII one.
    EXPECT_FALSE(SplitCalculator::noNonPayerUsers.contains(QLatin1Char('-')));
}

TEST(SplitCalculator, toleranceBoundariesPassAtOneCent)
{
    // 3 + 6.99 is one cent short of 10 and still passes; two cents short is refused in the test
    // above.
    EXPECT_TRUE(SplitCalculator::customAmounts({{A, 3}, {B, 6.99}}, 10).isValid);
    // The percentages add up to 99.995, which passes, whereas 99.99 is refused above.
    EXPECT_TRUE(SplitCalculator::percentages(P, {{A, 60}, {B, 39.995}}, RoundingPolicy::payer, 10).isValid);
}

TEST(SplitCalculator, roundedSharesAlwaysAddUpToTheTotal)
{
    const QStringList members {A, B, C, QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
        QStringLiteral("g")};
    // Steps of 7 share no factor with 100, so the totals run through every possible pair of cent
    // digits without trying all 5000 amounts.
    for (int cents = 1; cents <= 5000; cents += 7) {
        const double total = cents / 100.0;
        for (qsizetype n = 1; n <= members.size(); ++n) {
            // The payer A is in every one of these groups, so no extra entry is appended. With
            // 0.01 over seven members, each share is floored to 0.00 and A takes the cent.
            const SplitResult r = SplitCalculator::equal(A, RoundingPolicy::payer, members.mid(0, n), total);
            ASSERT_TRUE(r.isValid);
            EXPECT_NEAR(sum(r), total, 1e-9) << total << " over " << n;
            // Adding up is not enough: each share must also be a whole number of cents, give or
            // take a millionth of a cent for double noise.
            for (const auto& [id, share] : r.shares)
                EXPECT_NEAR(share * 100, std::round(share * 100), 1e-6);
        }
    }
}

TEST(SplitCalculator, floorToCentForgivesOnlyRepresentationError)
{
    struct Case {
        double share;
        double floored;
    };
    // Flooring goes down, not towards zero, so -3.3333333 becomes -3.34. The product 1499.97 ×
    // 66.67 / 100 is 1000.029999, only a ten-thousandth of a cent below 1000.03, and must still
    // come down to 1000.02.
    const Case cases[] = {
        {0.29, 0.29}, {0.57, 0.57}, {1.13, 1.13}, {1234567.89, 1234567.89}, {3.3333333333, 3.33},
        {49.995, 49.99}, {0.289, 0.28}, {-0.29, -0.29}, {-3.3333333, -3.34}, {0.0, 0.0},
        // Far from the cent at any size: the slack must not grow with the amount.
        {1499.97 * 66.67 / 100.0, 1000.02}, {20000000.00 / 3.0, 6666666.66}, {123456789.019, 123456789.01},
        {98765432.1, 98765432.1}, {1e-17, 0.0},
    };
    // The allowed difference is a few units in the last place, so it scales with the value and
    // holds large amounts to the same standard as small ones.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SplitCalculator::floorToCent(c.share), c.floored) << c.share;
}

// A three-decimal currency must keep its third digit: otherwise the group's
// balances stop adding up to zero.
TEST(SplitCalculator, sharesOfThreeDecimalTotalsAddUpExactly)
{
    const QStringList members {P, A, B};
    const MemberAmounts thirds {{P, 33.34}, {A, 33.33}, {B, 33.33}};
    const MemberAmounts weights {{A, 1.5}};
    // Only B is capped, so part of B's share has to move to P and A before rounding.
    const MemberAmounts caps {{B, 40}};
    // Includes totals below one cent, where every floored share is zero and the remainder member
    // carries the whole amount, and a negative one, where flooring makes shares larger in size.
    for (const double total : {1.234, 0.001, 0.005, 10.001, 99.999, 12345.678, 20000000.003, -1.234}) {
        const std::pair<const char*, SplitResult> results[] = {
            {"equal/payer", SplitCalculator::equal(P, RoundingPolicy::payer, members, total)},
            {"equal/firstUser", SplitCalculator::equal(P, RoundingPolicy::firstUser, members, total)},
            {"equalExceptPayer", SplitCalculator::equalExceptPayer(P, members, total)},
            {"percentages", SplitCalculator::percentages(P, thirds, RoundingPolicy::payer, total)},
            {"weighted", SplitCalculator::equalWeighted(P, RoundingPolicy::payer, members, weights, total)},
            {"caps", SplitCalculator::equalWithPercentageCaps(caps, P, RoundingPolicy::firstUser, members, total)},
        };
        for (const auto& [mode, r] : results) {
            ASSERT_TRUE(r.isValid) << mode;
            // At 20000000.003 neighbouring doubles lie about 3.7e-9 apart, so this tolerance
            // demands that the shares add up to exactly the same double.
            EXPECT_NEAR(sum(r), total, 1e-9) << mode << " of " << total;
        }
    }
}

// Shares shown converted: whole cents that add up to the rounded exact sum,
// each less than a cent from its exact amount.
TEST(SplitCalculator, toWholeCentsKeepsTheSumAndGivesTheCentsToTheLargestRemainders)
{
    struct Case {
        const char* name;
        std::vector<double> amounts;
        // Decides who comes first when remainders are equal; a larger remainder elsewhere still
        // goes ahead of it.
        std::size_t remainderIndex;
        std::vector<double> expected;
    };
    const double seventh = 1.0 / 7;
    // Three times 3.5133 is 10.54, but the floors of 3.51 give 10.53, so one cent goes to index 1.
    // Seven sevenths make 1.00 against floors of 0.98: the first cent goes to index 3 and the
    // second to index 0. The refund is worked out on its size and then negated, so index 2 gets
    // -3.34; flooring -3.33… directly would leave two cents to hand back and put -3.34 at index 1.
    const Case cases[] = {
        {"nothing", {}, 0, {}},
        {"equal thirds: the remainder member first", {10.54 / 3, 10.54 / 3, 10.54 / 3}, 1, {3.51, 3.52, 3.51}},
        {"the largest remainder, not the remainder member", {2.839, 2.8305, 2.8305}, 2, {2.84, 2.83, 2.83}},
        {"two cents over seven equal shares", std::vector<double>(7, seventh), 3,
            {0.15, 0.14, 0.14, 0.15, 0.14, 0.14, 0.14}},
        {"whole cents stay as they are", {1.10, 2.20, 0.29}, 0, {1.10, 2.20, 0.29}},
        {"a refund mirrors a payment", {-10.0 / 3, -10.0 / 3, -10.0 / 3}, 2, {-3.33, -3.33, -3.34}},
        {"an index past the end is the last share", {1.0 / 3, 1.0 / 3, 1.0 / 3}, 9, {0.33, 0.33, 0.34}},
    };
    for (const Case& c : cases) {
        // Puts the case name on each failure below, which would otherwise show only a position.
        SCOPED_TRACE(c.name);
        const std::vector<double> got = SplitCalculator::toWholeCents(c.amounts, c.remainderIndex);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << "position " << i;
    }
}

} // namespace split_calculator_test
