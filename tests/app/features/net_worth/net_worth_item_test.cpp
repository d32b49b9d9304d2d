/*
 * Checks how a net worth item is classified, valued and copied, against figures worked out
 * beforehand or from the growth formula. The value tests build an item with netWorthItemOf(),
 * attach loan or co-owner data where a case needs it, then ask the item what it is worth. Their
 * fixture freezes the shared Clock first, because growth, loan balances, the stamp on a copy and
 * the default time of a history entry depend on the current moment. The type test needs no fixed
 * time and runs without the fixture. Case tables feed one loop, and the traced text tells which
 * row failed.
 */
#include "app/features/net_worth/models/loan_calculator.h"
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_item_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::s;

namespace {

// Local noon, so that whole days and calendar months are what they look like.
const QDateTime kNow(QDate(2026, 4, 15), QTime(12, 0));

// The fixed time is state outside the fixture object, so it would outlive a test that did not
// reset it and reach other tests of the same binary.
class NetWorthItemValues : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kNow); }
    void TearDown() override { Clock::reset(); }
};

// Without a growth rate the item gets no asset details at all, so a "no rate" case stands for
// missing details and not for details with an empty rate.
NetWorthItem netWorthItemOf(NetWorthItemType type, double value, std::optional<double> growth = std::nullopt,
    QDateTime updatedAt = kNow)
{
    NetWorthItem item;
    item.id = s("i");
    item.userId = s("olga");
    item.type = type;
    item.currentValue = value;
    // Set well apart from updatedAt: growth counted from the creation date would cover 1000 days
    // and miss the expected figures.
    item.createdAt = kNow.addDays(-1000);
    item.updatedAt = updatedAt;
    if (growth) {
        AssetDetails details;
        details.expectedGrowthPercent = growth;
        item.assetDetails = details;
    }
    return item;
}

// 10,000 at 6 % over a year, repaid monthly from three months ago.
LoanDetails threeMonthsIntoALoan()
{
    LoanDetails loan;
    loan.principalAmount = 10000;
    loan.annualPercentageRate = 6;
    loan.termMonths = 12;
    // From 10 January to 15 April the 10th of February, March and April have passed, so three
    // payments have fallen due. Moving this date or kNow changes the balances expected below.
    loan.startDate = QDateTime(QDate(2026, 1, 10), QTime(9, 0));
    return loan;
}

} // namespace

TEST(NetWorthItemTypes, EachTypeHasItsLabelCategoryAndAGlyphOfTheIconFont)
{
    struct TypeCase {
        NetWorthItemType type;
        const char* label;
        NetWorthCategory category;
        bool hasAssetDetails;
    };
    // Whether a type has asset details does not follow from its category: campervan and
    // collectables are both assets, yet one has them and the other has not. That is why the table
    // states the flag for each row.
    const TypeCase cases[] = {
        {NetWorthItemType::primaryResidence, "Primary Residence", NetWorthCategory::asset, false},
        {NetWorthItemType::campervan, "Campervan / Motorhome", NetWorthCategory::asset, true},
        {NetWorthItemType::nsAndI, "NS&I / Premium Bonds", NetWorthCategory::asset, true},
        {NetWorthItemType::collectables, "Collectables", NetWorthCategory::asset, false},
        {NetWorthItemType::businessEquity, "Business Equity", NetWorthCategory::asset, true},
        {NetWorthItemType::otherAsset, "Other Asset", NetWorthCategory::asset, false},
        {NetWorthItemType::mortgagePrimary, "Mortgage (Primary)", NetWorthCategory::debt, false},
        {NetWorthItemType::otherDebt, "Other Debt", NetWorthCategory::debt, false},
        {NetWorthItemType::personalGuarantee, "Personal Guarantee", NetWorthCategory::potentialLiability, false},
        {NetWorthItemType::otherPotential, "Other Potential Liability", NetWorthCategory::potentialLiability, false},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(netWorthItemTypeLabel(c.type), QString::fromUtf8(c.label));
        EXPECT_EQ(netWorthItemTypeCategory(c.type), c.category);
        EXPECT_EQ(netWorthItemTypeIsAsset(c.type), c.category == NetWorthCategory::asset);
        EXPECT_EQ(netWorthItemTypeHasAssetDetails(c.type), c.hasAssetDetails);
    }

    int assets = 0, debts = 0, potential = 0, withDetails = 0;
    for (NetWorthItemType type : allNetWorthItemTypes()) {
        SCOPED_TRACE(netWorthItemTypeName(type).toStdString());
        // The name is also the stored form, so reading it back must give the same type. Two types
        // sharing a name, or a name the reader does not know, would fail here.
        EXPECT_EQ(netWorthItemTypeFromFirestore(netWorthItemTypeName(type)), type);
        EXPECT_FALSE(netWorthItemTypeLabel(type).isEmpty());
        // The glyph lookup is checked only when the icon font could be loaded; without it the rest
        // of the loop still runs.
        if (Icons::instance().isAvailable()) {
            EXPECT_TRUE(Icons::instance().codePoint(netWorthItemTypeIcon(type)));
        }
        const NetWorthCategory category = netWorthItemTypeCategory(type);
        // Each comparison adds 1 or 0, so a type is counted under the category it reports.
        assets += category == NetWorthCategory::asset;
        debts += category == NetWorthCategory::debt;
        potential += category == NetWorthCategory::potentialLiability;
        withDetails += netWorthItemTypeHasAssetDetails(type);
    }
    // 12 + 7 + 5 makes 24 types. A new type changes one of these totals, and the asset details
    // total too if it has them, so the numbers must be updated along with the list.
    EXPECT_EQ(assets, 12);
    EXPECT_EQ(debts, 7);
    EXPECT_EQ(potential, 5);
    EXPECT_EQ(withDetails, 8);
}

// Growth is compounded as value × (1 + rate / 100) ^ (days / 365.25), with days counted whole from
// updatedAt. No projection is given for less than one day, a future change, a missing or zero
// rate, or a type without asset details; the effective value then falls back to the entered one.
TEST_F(NetWorthItemValues, AnAssetGrowsAtItsRateForTheWholeDaysSinceItWasLastChanged)
{
    struct ProjectionCase {
        const char* what;
        NetWorthItemType type;
        std::optional<double> growth;
        QDateTime updatedAt;
        std::optional<double> projected;
    };
    // 730 days are 1.9986 years of 365.25 days, so the result lies just under 10,000 × 1.05²,
    // which is 11,025.
    const double twoYears = 10000 * std::pow(1.05, 730 / 365.25);
    // The second row lies 730 days and 23 hours back and must equal the first, which shows that
    // the days are cut down and not rounded.
    const ProjectionCase cases[] = {
        {"two years at 5 %", NetWorthItemType::isa, 5.0, kNow.addDays(-730), twoYears},
        {"the part of a day counts for nothing", NetWorthItemType::isa, 5.0, kNow.addDays(-730).addSecs(-23 * 3600),
            twoYears},
        {"one whole day", NetWorthItemType::cash, 5.0, kNow.addDays(-1), 10000 * std::pow(1.05, 1 / 365.25)},
        {"a car losing 15 % a year", NetWorthItemType::car, -15.0, kNow.addDays(-365), 10000 * std::pow(0.85, 365 / 365.25)},
        {"23 hours", NetWorthItemType::isa, 5.0, kNow.addSecs(-23 * 3600), std::nullopt},
        {"changed in the future", NetWorthItemType::isa, 5.0, kNow.addDays(3), std::nullopt},
        {"no rate", NetWorthItemType::isa, std::nullopt, kNow.addDays(-730), std::nullopt},
        {"a rate of 0", NetWorthItemType::isa, 0.0, kNow.addDays(-730), std::nullopt},
        {"a rate kept from an earlier type", NetWorthItemType::collectables, 5.0, kNow.addDays(-730), std::nullopt},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const NetWorthItem item = netWorthItemOf(c.type, 10000, c.growth, c.updatedAt);
        const std::optional<double> projected = item.projectedCurrentValue();
        // Stops the test on a mismatch, since the next lines read both optionals and need them to
        // be filled together.
        ASSERT_EQ(projected.has_value(), c.projected.has_value());
        if (projected) {
            EXPECT_NEAR(*projected, *c.projected, 1e-6);
            EXPECT_DOUBLE_EQ(item.effectiveCurrentValue(), *projected);
        } else {
            EXPECT_DOUBLE_EQ(item.effectiveCurrentValue(), 10000);
        }
    }
    // The expected values come from the same formula as the code is held to, so one of them is
    // also pinned to a plain figure.
    EXPECT_NEAR(twoYears, 11024.26, 0.01);
}

// For a debt or potential liability with loan terms, the balance computed from those terms
// replaces the entered value. It starts from the principal, drops with the payments due and
// overpayments dated up to now, and ends at 0 once the term is over.
TEST_F(NetWorthItemValues, ALoanCarryingDebtCountsItsBalanceAndAnAssetIgnoresLoanTerms)
{
    LoanDetails withOverpayment = threeMonthsIntoALoan();
    // Dated five days before the fixed now, so its 500 comes straight off the balance: 7,555.83
    // becomes 7,055.83. The one dated five days ahead must leave the balance alone.
    withOverpayment.overpayments.push_back({s("1"), kNow.addDays(-5), 500, std::nullopt});
    withOverpayment.overpayments.push_back({s("2"), kNow.addDays(5), 1000, std::nullopt}); // not yet made
    LoanDetails interestOnly = threeMonthsIntoALoan();
    interestOnly.repaymentType = LoanRepaymentType::interestOnly;
    LoanDetails noStart = threeMonthsIntoALoan();
    noStart.startDate.reset();
    LoanDetails repaid = threeMonthsIntoALoan();
    // Three years back with a term of 12 months puts now well beyond the last payment.
    repaid.startDate = kNow.addYears(-3);
    LoanDetails interestFree = threeMonthsIntoALoan();
    interestFree.principalAmount = 12000;
    interestFree.annualPercentageRate = 0;
    interestFree.termMonths = 24;
    interestFree.overpayments = withOverpayment.overpayments;

    struct LoanCase {
        const char* what;
        NetWorthItemType type;
        LoanDetails loan;
        std::optional<double> growth;
        double effective;
    };
    // After three payments of 860.66 at 0.5 % a month, 10,000 × 1.005³ = 10,150.75 less 2,594.92
    // paid with its interest leaves 7,555.83.
    const LoanCase cases[] = {
        {"a credit card three payments in", NetWorthItemType::creditCard, threeMonthsIntoALoan(), std::nullopt, 7555.83},
        {"with an overpayment made", NetWorthItemType::personalLoan, withOverpayment, std::nullopt, 7055.83},
        {"a growth rate on a debt is ignored", NetWorthItemType::carFinance, threeMonthsIntoALoan(), 5.0, 7555.83},
        {"a potential liability", NetWorthItemType::personalGuarantee, threeMonthsIntoALoan(), std::nullopt, 7555.83},
        {"interest only keeps the principal", NetWorthItemType::personalLoan, interestOnly, std::nullopt, 10000},
        {"no start date keeps the principal", NetWorthItemType::personalLoan, noStart, std::nullopt, 10000},
        {"past its term it is repaid", NetWorthItemType::personalLoan, repaid, std::nullopt, 0},
        {"0 % repays in straight lines", NetWorthItemType::studentLoan, interestFree, std::nullopt, 10500},
        {"an asset with loan terms keeps its value", NetWorthItemType::primaryResidence, threeMonthsIntoALoan(),
            std::nullopt, 300000},
    };
    for (const LoanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The entered 300,000 is far from every loan balance, so a result that wrongly used it
        // would stand out. The change 400 days ago gives the growth rate in the car finance row
        // time to show, if debts did grow.
        NetWorthItem item = netWorthItemOf(c.type, 300000, c.growth, kNow.addDays(-400));
        item.loanDetails = c.loan;
        EXPECT_EQ(item.hasLoanSchedule(), !item.isAsset());
        EXPECT_NEAR(item.effectiveCurrentValue(), c.effective, 0.01);
    }
    // Ties the balances above to the payment they rest on: 10,000 × 0.005 / (1 − 1.005⁻¹²).
    EXPECT_NEAR(*LoanCalculator(threeMonthsIntoALoan()).computedPayment(), 860.66, 0.01);
}

// ownerShare is the percentage of the user who owns the record. Of 200,000 at 60, the owner counts
// 120,000 and the other side the remaining 80,000.
TEST_F(NetWorthItemValues, EachOwnerCountsTheirShareOfACoOwnedItem)
{
    struct ShareCase {
        const char* what;
        std::optional<QString> coOwner;
        double ownerShare;
        const char* viewer;
        double part;
    };
    // The last two rows keep a share of 60 without a co-owner, to show that the share has no
    // effect until somebody holds the rest.
    const ShareCase cases[] = {
        {"the owner", s("cora"), 60, "olga", 120000},
        {"the co-owner, viewing the owner's record", s("cora"), 60, "cora", 80000},
        {"anybody else counts the co-owner's part", s("cora"), 60, "sam", 80000},
        {"held solely, for the owner", std::nullopt, 60, "olga", 200000},
        {"held solely, for anybody", std::nullopt, 60, "sam", 200000},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.what);
        NetWorthItem item = netWorthItemOf(NetWorthItemType::primaryResidence, 200000);
        item.coOwnerUid = c.coOwner;
        item.ownerShare = c.ownerShare;
        EXPECT_DOUBLE_EQ(item.effectiveValueFor(QString::fromUtf8(c.viewer)), c.part);
    }
}

// A field left out of the change set keeps its value, while a clear flag removes a field and wins
// over a new value given in the same call. The source item has its optional parts filled, so that
// a lost one is noticed.
TEST_F(NetWorthItemValues, ACopyChangesWhatItIsGivenAndClearsWhatItIsTold)
{
    NetWorthItem accepted = netWorthItemOf(NetWorthItemType::secondProperty, 200000, 3.0, kNow.addDays(-10));
    accepted.notes = s("Deeds in the safe");
    accepted.coOwnerUid = s("cora");
    accepted.coOwnerEmail = s("cora@example.com");
    accepted.ownerShare = 70;
    accepted.coOwnerRelationship = Relationship::sibling;
    accepted.coOwnerStatus = s("accepted");
    accepted.coOwnerMirrored = true;
    accepted.linkedItemId = s("copy");
    accepted.loanDetails = threeMonthsIntoALoan();

    const NetWorthItem renamed = accepted.copyWith({.name = s("Sea cottage"), .currentValue = 210000.0});
    EXPECT_EQ(renamed.name, s("Sea cottage"));
    EXPECT_DOUBLE_EQ(renamed.currentValue, 210000);
    EXPECT_EQ(renamed.updatedAt, kNow);
    // Comparing the whole item, with only the name, value and stamp replaced, also covers fields
    // that this test does not name.
    NetWorthItem expected = accepted;
    expected.name = renamed.name;
    expected.currentValue = renamed.currentValue;
    expected.updatedAt = kNow;
    EXPECT_EQ(renamed, expected);

    // Both a new co-owner and a share of 50 are passed, and both lose to clearCoOwner: the share
    // returns to 100 and the link to the other copy goes.
    const NetWorthItem solo = accepted.copyWith({.coOwnerUid = s("sam"), .ownerShare = 50.0, .clearCoOwner = true});
    EXPECT_FALSE(solo.coOwnerUid || solo.coOwnerEmail || solo.coOwnerStatus || solo.linkedItemId);
    EXPECT_DOUBLE_EQ(solo.ownerShare, 100);
    EXPECT_FALSE(solo.coOwnerMirrored);
    EXPECT_EQ(solo.coOwnerRelationship, Relationship::other);

    const NetWorthItem reinvited = accepted.copyWith({.coOwnerUid = s("sam"), .coOwnerStatus = s("pending")});
    EXPECT_TRUE(reinvited.isCoOwnershipPending());
    EXPECT_TRUE(reinvited.coOwnerMirrored); // only clearCoOwner drops the link
    EXPECT_EQ(reinvited.linkedItemId, s("copy"));

    // The id, the owner and the creation time stay as they were even when everything optional is
    // cleared.
    const NetWorthItem cleared = accepted.copyWith({.notes = s("ignored"), .loanDetails = LoanDetails(),
        .assetDetails = AssetDetails(), .clearNotes = true, .clearLoanDetails = true, .clearAssetDetails = true});
    EXPECT_FALSE(cleared.notes || cleared.loanDetails || cleared.assetDetails);
    EXPECT_EQ(cleared.id, accepted.id);
    EXPECT_EQ(cleared.userId, accepted.userId);
    EXPECT_EQ(cleared.createdAt, accepted.createdAt);
}

TEST_F(NetWorthItemValues, HistoryEntriesReadWithTheirDefaults)
{
    Map stored;
    // An integer in the store must still arrive as a double, as a whole amount may be stored
    // without decimals.
    stored[s("value")] = qint64(1250);
    stored[s("notes")] = s("Revalued");
    stored[s("recordedAt")] = docstore::Timestamp::fromDateTime(kNow.addDays(-2));
    const NetWorthHistoryEntry entry = NetWorthHistoryEntry::fromJson(s("h"), stored);
    EXPECT_EQ(entry.id, s("h"));
    EXPECT_DOUBLE_EQ(entry.value, 1250);
    EXPECT_EQ(entry.notes, s("Revalued"));
    EXPECT_EQ(entry.recordedAt, kNow.addDays(-2));

    Map pending; // a fresh write whose server time has not come back
    pending[s("notes")] = Value();
    // A value of the wrong kind reads as 0 and a stored null note as no note. The missing
    // recordedAt takes the Clock's time, so the entry is dated now.
    pending[s("value")] = s("lots");
    const NetWorthHistoryEntry fresh = NetWorthHistoryEntry::fromJson(s("p"), pending);
    EXPECT_DOUBLE_EQ(fresh.value, 0);
    EXPECT_FALSE(fresh.notes);
    EXPECT_EQ(fresh.recordedAt, kNow);
}

} // namespace net_worth_item_test
