/*
 * Checks how an expense is divided among members, first in the editor's state object and then in
 * the widget on top of it. A test feeds the state with members, payer, mode and typed text, then
 * reads back the split result, the rows to display and the allocation status, which all follow
 * from that same input. The shared fixture starts with three ticked members and Ann as payer;
 * tests that need other options or a widget build their own state. Expected shares are worked out
 * to the cent, including who takes the remainder.
 */
#include "app/features/expenses/widgets/expense_split_editor.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace split_editor_state_test {

using namespace orvello;

namespace {

using testing_support::s;

User member(const char* id, const char* name)
{
    User u(s(id), s(id) + s("@example.org"), s(id) + s("@example.org"));
    u.displayName = s(name);
    return u;
}

std::vector<User> trio() { return {member("ann", "Ann"), member("bob", "Bob"), member("cat", "Cat")}; }

// Returns a reference into the given vector, so callers keep the result of editor.rows() in a
// variable first. An unknown id gives a blank row, which fails the expectation instead of reading
// past the end.
const ExpenseSplitEditorState::MemberRow& rowOf(const std::vector<ExpenseSplitEditorState::MemberRow>& rows, const char* id)
{
    for (const auto& row : rows) {
        if (row.id == s(id))
            return row;
    }
    static const ExpenseSplitEditorState::MemberRow none;
    return none;
}

// A missing share becomes -1, which keeps it apart from a real share of zero.
double shareOf(const SplitResult& result, const char* id) { return result.shareOf(s(id)).value_or(-1); }

class SplitEditorStateTest : public ::testing::Test {
protected:
    ExpenseSplitEditorState editor;
    void SetUp() override
    {
        editor.setMembers(trio());
        editor.setPayer(s("ann"));
    }
};

TEST_F(SplitEditorStateTest, EachModeDividesTheTotalThroughTheCalculator)
{
    struct Case {
        SplitMode mode;
        QStringList inputs; // ann, bob, cat
        double ann, bob, cat;
    };
    // 10 split three ways is 3.33 each with one cent over, which goes to Ann. Without the payer
    // the other two take 5 each, and 50% of 10 is 5.
    const Case cases[] = {
        {SplitMode::equal, {}, 3.34, 3.33, 3.33},
        {SplitMode::equalExceptPayer, {}, 0, 5, 5},
        {SplitMode::customAmount, {s("2"), s("3"), s("5")}, 2, 3, 5},
        {SplitMode::percentage, {s("50"), s("25"), s("25")}, 5, 2.5, 2.5},
    };
    editor.setTotalText(s("10"));
    for (const Case& c : cases) {
        SCOPED_TRACE(splitModeName(c.mode).toStdString());
        // One editor goes through all the modes in turn, so this also shows that text left from
        // the amount mode does not disturb the percentages.
        editor.setMode(c.mode);
        const QStringList ids{s("ann"), s("bob"), s("cat")};
        // Runs zero times for the two equal modes, which take no typed input.
        for (int i = 0; i < c.inputs.size(); ++i) {
            if (c.mode == SplitMode::percentage)
                editor.setPercentText(ids[i], c.inputs[i]);
            else
                editor.setAmountText(ids[i], c.inputs[i]);
        }
        const SplitResult result = editor.currentSplitResult();
        ASSERT_TRUE(result.isValid);
        // A payer who is left out still has an entry, with a share of 0.
        EXPECT_EQ(result.shares.size(), 3u);
        EXPECT_NEAR(shareOf(result, "ann"), c.ann, 1e-9);
        EXPECT_NEAR(shareOf(result, "bob"), c.bob, 1e-9);
        EXPECT_NEAR(shareOf(result, "cat"), c.cat, 1e-9);
    }
}

TEST_F(SplitEditorStateTest, NobodyTickedIsRefusedAndShowsNoShares)
{
    editor.setTotalText(s("30"));
    // Setting the members ticked all of them, so the button offers the opposite.
    EXPECT_EQ(editor.selectAllText(), s("Deselect all"));
    editor.toggleAll();
    EXPECT_TRUE(editor.involvedUserIds().isEmpty());
    const SplitResult result = editor.currentSplitResult();
    EXPECT_FALSE(result.isValid);
    EXPECT_EQ(result.error.value_or(QString()), s("No users selected"));
    for (const auto& row : editor.rows())
        EXPECT_TRUE(row.shareText.isEmpty());

    // With one of three ticked the toggle completes the selection instead of clearing it; it
    // clears when everyone is ticked.
    editor.setTicked(s("bob"), true);
    EXPECT_EQ(editor.selectAllText(), s("Select all"));
    editor.toggleAll();
    // Without the tick-order option the ids follow the member list, although Bob was ticked first.
    EXPECT_EQ(editor.involvedUserIds(), (QStringList{s("ann"), s("bob"), s("cat")}));
    EXPECT_EQ(editor.selectAllText(), s("Deselect all"));
}

TEST_F(SplitEditorStateTest, ThreeTimesAThirdOfAPercentIsRefusedButRoundedUpOneIsNot)
{
    editor.setTotalText(s("90"));
    editor.setMode(SplitMode::percentage);
    // Three times 33.33 is 99.99, so 0.01 is missing and the check may not round it away. Raising
    // one input to 33.34 makes exactly 100.
    for (const char* id : {"ann", "bob", "cat"})
        editor.setPercentText(s(id), s("33.33"));
    SplitResult result = editor.currentSplitResult();
    EXPECT_FALSE(result.isValid);
    EXPECT_EQ(result.error.value_or(QString()), s("Percentages must equal 100%"));
    EXPECT_EQ(editor.allocationStatus()->text, s("0.01% left to allocate"));
    EXPECT_EQ(editor.allocationStatus()->tone, ExpenseSplitEditorState::Tone::warning);

    editor.setPercentText(s("ann"), s("33.34"));
    result = editor.currentSplitResult();
    EXPECT_TRUE(result.isValid);
    EXPECT_EQ(editor.allocationStatus()->text, s("Fully allocated"));
    EXPECT_EQ(editor.allocationStatus()->tone, ExpenseSplitEditorState::Tone::good);
}

TEST_F(SplitEditorStateTest, BudgetCapOfFiftyWithFortySpentPassesTheRestOn)
{
    std::vector<User> two{member("ann", "Ann"), member("bob", "Bob")};
    editor.setMembers(two);
    // A cap of 50 with 40 already spent leaves Bob 10. His equal half of 30 would be 15, so the 5
    // above the cap moves to Ann, who pays 20.
    editor.setMemberRates({{s("bob"), MemberRate(s("bob"), MemberRateType::budgetCap, 50)}});
    editor.setSpentAmounts({{s("bob"), 40.0}});
    editor.setTotalText(s("30"));

    SplitResult result = editor.currentSplitResult();
    ASSERT_TRUE(result.isValid);
    EXPECT_NEAR(shareOf(result, "bob"), 10, 1e-9);
    EXPECT_NEAR(shareOf(result, "ann"), 20, 1e-9);
    auto rows = editor.rows();
    EXPECT_EQ(rowOf(rows, "bob").secondLine, s("Budget cap · £10.00 remaining · £5.00 redistributed"));
    EXPECT_EQ(rowOf(rows, "bob").shareText, s("£10.00"));
    EXPECT_TRUE(rowOf(rows, "bob").shareWarning);
    EXPECT_TRUE(rowOf(rows, "bob").shareBold);
    EXPECT_FALSE(rowOf(rows, "ann").shareWarning);

    // With nobody to absorb the overflow the cap gives way.
    editor.setTicked(s("ann"), false);
    // Bob is now the one participant and his share is the full 30. The shares must still add up to
    // the total, so he carries it beyond his remaining 10 and the row says why.
    result = editor.currentSplitResult();
    ASSERT_TRUE(result.isValid);
    EXPECT_NEAR(shareOf(result, "bob"), 30, 1e-9);
    rows = editor.rows();
    EXPECT_EQ(rowOf(rows, "bob").secondLine, s("Budget cap · £10.00 remaining · exceeds cap (no other members to absorb)"));
}

TEST_F(SplitEditorStateTest, SpecificOverflowReachesAnUntickedMemberShownAsOverflow)
{
    // The overflow of Bob's cap is directed to Cat by id instead of being spread over the other
    // participants.
    editor.setMemberRates({{s("bob"),
        MemberRate(s("bob"), MemberRateType::budgetCap, 5, s("specific"), s("cat"))}});
    editor.setTicked(s("cat"), false);
    // Two ticked members give 15 each. Bob stops at 5 and his excess of 10 goes to Cat, so Ann's
    // 15 is unchanged and 5 + 10 + 15 is again 30.
    editor.setTotalText(s("30"));
    const SplitResult result = editor.currentSplitResult();
    ASSERT_TRUE(result.isValid);
    EXPECT_NEAR(shareOf(result, "bob"), 5, 1e-9);
    EXPECT_NEAR(shareOf(result, "cat"), 10, 1e-9);
    EXPECT_NEAR(shareOf(result, "ann"), 15, 1e-9);
    const auto rows = editor.rows();
    EXPECT_EQ(rowOf(rows, "cat").shareText, s("£10.00 overflow"));
    EXPECT_TRUE(rowOf(rows, "cat").shareItalic);
    EXPECT_TRUE(rowOf(rows, "cat").shareWarning);
}

TEST_F(SplitEditorStateTest, WeightsWinOverPercentageRatesAndShowTheirBadges)
{
    editor.setMembers({member("ann", "Ann"), member("bob", "Bob")});
    // A single weighted member switches the whole split to weights. Bob then counts as 100 against
    // Ann's 150, so 25 divides into 15 and 10, and his 50% rate has no effect on the shares though
    // its badge still shows.
    editor.setMemberRates({{s("ann"), MemberRate(s("ann"), MemberRateType::weightedParticipant, 150)},
        {s("bob"), MemberRate(s("bob"), MemberRateType::percentageOfShare, 50)}});
    editor.setTotalText(s("25"));
    const SplitResult result = editor.currentSplitResult();
    ASSERT_TRUE(result.isValid);
    EXPECT_NEAR(shareOf(result, "ann"), 15, 1e-9);
    EXPECT_NEAR(shareOf(result, "bob"), 10, 1e-9);
    const auto rows = editor.rows();
    EXPECT_EQ(rowOf(rows, "ann").badge, s("150% weighted"));
    EXPECT_EQ(rowOf(rows, "bob").badge, s("50% share"));
    // Typed amounts leave no room for rates, so the badges go.
    editor.setMode(SplitMode::customAmount);
    EXPECT_TRUE(editor.rows().front().badge.isEmpty());
}

TEST_F(SplitEditorStateTest, TheOneEmptyInputTakesWhatIsLeftUnlessItIsNegative)
{
    editor.setMode(SplitMode::customAmount);
    editor.setTotalText(s("90"));
    editor.setAmountText(s("ann"), s("30"));
    editor.setAmountText(s("cat"), s("20"));
    editor.autoDistributePercentages(); // another mode's: nothing
    EXPECT_TRUE(editor.amountText(s("bob")).isEmpty());
    // Bob's is the one empty field and gets 90 - 30 - 20 = 40, written with two decimals.
    editor.autoDistributeAmounts();
    EXPECT_EQ(editor.amountText(s("bob")), s("40.00"));
    EXPECT_EQ(editor.allocationStatus()->text, s("Fully allocated"));

    editor.setAmountText(s("ann"), s("50"));
    // Cleared again because the 40.00 filled in above would leave no empty field to distribute to.
    editor.setAmountText(s("bob"), QString());
    // 50 and 60 are already 20 more than the total of 90. The rest would be -20, so the field
    // stays empty and the status reports the excess.
    editor.setAmountText(s("cat"), s("60"));
    editor.autoDistributeAmounts();
    EXPECT_TRUE(editor.amountText(s("bob")).isEmpty());
    EXPECT_EQ(editor.allocationStatus()->text, s("£20.00 over-allocated"));
    EXPECT_EQ(editor.allocationStatus()->tone, ExpenseSplitEditorState::Tone::bad);
    EXPECT_EQ(editor.currentSplitResult().error.value_or(QString()), s("Amounts do not sum to total"));

    // Clears the typed inputs but keeps the total and the mode, so the whole 90 is open again.
    editor.reset();
    EXPECT_TRUE(editor.amountText(s("ann")).isEmpty());
    EXPECT_EQ(editor.allocationStatus()->text, s("£90.00 left to allocate"));
}

TEST_F(SplitEditorStateTest, AmountsAreReadAndWrittenInTheUsersNumberFormat)
{
    // The point now groups thousands and the comma marks decimals, for reading the typed text as
    // well as for writing the filled-in amount: 1000.50 - 500.25 - 250 = 250.25.
    editor.setNumberFormat(s("european"));
    editor.setMode(SplitMode::customAmount);
    editor.setTotalText(s("1.000,50"));
    EXPECT_DOUBLE_EQ(editor.total(), 1000.5);
    editor.setAmountText(s("ann"), s("500,25"));
    editor.setAmountText(s("bob"), s("250"));
    editor.autoDistributeAmounts();
    EXPECT_EQ(editor.amountText(s("cat")), s("250,25"));
    EXPECT_TRUE(editor.currentSplitResult().isValid);
}

TEST(SplitEditorEditFormTest, TickOrderDecidesWhoTakesTheFirstParticipantRemainder)
{
    SplitEditorOptions options;
    options.participantsInTickOrder = true;
    options.inputsOnlyWhenTicked = true;
    ExpenseSplitEditorState editor(options);
    editor.setMembers(trio());
    // Cat and Bob come first in this order and Ann is ticked third, the reverse of her place in
    // the member list.
    editor.setParticipants({s("cat"), s("bob")});
    editor.setTicked(s("ann"), true);
    editor.setPayer(s("ann"));
    // The odd cent of 10 / 3 goes to the first participant, here Cat with 3.34. Ann gets 3.33
    // although she is the payer and the first member.
    editor.setRoundingPolicy(RoundingPolicy::firstUser);
    editor.setTotalText(s("10"));
    EXPECT_EQ(editor.involvedUserIds(), (QStringList{s("cat"), s("bob"), s("ann")}));
    const SplitResult result = editor.currentSplitResult();
    EXPECT_NEAR(shareOf(result, "cat"), 3.34, 1e-9);
    EXPECT_NEAR(shareOf(result, "ann"), 3.33, 1e-9);

    editor.setMode(SplitMode::customAmount);
    editor.setTicked(s("bob"), false);
    const auto rows = editor.rows();
    EXPECT_FALSE(rowOf(rows, "bob").showsInput);
    EXPECT_TRUE(rowOf(rows, "cat").showsInput);
}

TEST(SplitEditorWidgetTest, ShowsSharesErrorsAndFollowsTicks)
{
    // Declared before the widget, which is given a pointer to it, so the widget is destroyed
    // first.
    ExpenseSplitEditorState state;
    state.setMembers(trio());
    state.setPayer(s("ann"));
    state.setTotalText(s("30"));
    ExpenseSplitEditor editor(&state);
    // isVisible() further down is true only for a widget whose window is shown; isHidden() tells
    // just whether it was hidden itself.
    editor.show();

    EXPECT_EQ(editor.shareLabelOf(s("bob"))->text(), s("£10.00"));
    EXPECT_EQ(editor.tickOf(s("bob"))->text(), s("Bob"));
    EXPECT_TRUE(editor.errorLabel()->isHidden());
    // The equal mode has nothing to allocate, so the container around the status is hidden, not
    // the label.
    EXPECT_TRUE(editor.statusLabel()->parentWidget()->isHidden());

    // The click reaches the state through the widget, and the labels then show the new shares: 30
    // between two is 15.
    editor.tickOf(s("bob"))->click();
    EXPECT_FALSE(state.isTicked(s("bob")));
    EXPECT_EQ(editor.shareLabelOf(s("ann"))->text(), s("£15.00"));
    EXPECT_EQ(editor.selectAllButton()->text(), s("Select all"));

    editor.selectAllButton()->click(); // ticks everyone
    editor.selectAllButton()->click(); // unticks everyone
    EXPECT_FALSE(editor.errorLabel()->isHidden());
    EXPECT_EQ(editor.errorLabel()->text(), s("No users selected"));

    // Nobody is ticked at this point, so the toggle ticks everyone again.
    state.toggleAll();
    state.setMode(SplitMode::percentage);
    EXPECT_TRUE(editor.inputOf(s("ann"))->isVisible());
    editor.inputOf(s("ann"))->setText(QString());
    EXPECT_EQ(editor.statusLabel()->text(), s("100.00% left to allocate"));
    // Changed on the state, not in the fields, to show that the widget follows it: the remaining
    // 25% turns up in Cat's input.
    state.setPercentText(s("ann"), s("50"));
    state.setPercentText(s("bob"), s("25"));
    state.autoDistributePercentages();
    EXPECT_EQ(editor.inputOf(s("cat"))->text(), s("25.00"));
    EXPECT_EQ(editor.statusLabel()->text(), s("Fully allocated"));
}

} // namespace

} // namespace split_editor_state_test
