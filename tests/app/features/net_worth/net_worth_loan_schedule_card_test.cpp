/*
 * Checks how a loan's terms become the rows and texts of a card, and how edits to those terms
 * reach the store, the history and the co-owner. The first tests call the loan_schedule functions
 * directly on hand-built items. The next group drives a NetWorthItemDetailState whose prompts are
 * replaced by scripted answers. The last group opens real screens and dialogs, which a dialog
 * responder fills in and clicks. The clock is fixed wherever a result depends on the day, and the
 * LoanScheduleActions tests share one log of prompts and one list of proposals.
 */
#include "app/features/net_worth/models/loan_details.h"
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/screens/net_worth_item_detail_dialogs.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_card.h"
#include "app/features/net_worth/widgets/net_worth_loan_schedule_card.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/row_actions.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;

namespace {

// Midday, so that no day shown moves with the machine's time zone.
QDateTime loanCardNow() { return QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC); }

// Without a time spec Qt takes this as local time, unlike the UTC instant above. Midday leaves
// hours on either side of the day's edges.
QDateTime loanCardDay(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(12, 0)); }

// Leaving out the note gives no note at all, which is not the same as an empty text; the card then
// shows the date alone.
LoanOverpayment loanCardOverpayment(const char* id, double amount, QDateTime date, std::optional<QString> note = {})
{
    LoanOverpayment overpayment;
    overpayment.id = s(id);
    overpayment.amount = amount;
    overpayment.date = std::move(date);
    overpayment.note = std::move(note);
    return overpayment;
}

// A repayment mortgage with fees, a collateral and an early-repayment charge.
LoanDetails loanCardMortgage()
{
    // The term is 300 months from 1 March 2020, so the row tests can expect exactly 25 years and
    // an end in March 2045.
    LoanDetails loan;
    loan.principalAmount = 200000;
    loan.annualPercentageRate = 4.5;
    loan.startDate = loanCardDay(2020, 3, 1);
    loan.termMonths = 300;
    loan.arrangementFee = 999;
    loan.collateral = s("12 Elm Street");
    loan.hasEarlyRepaymentCharge = true;
    loan.earlyRepaymentChargePercent = 2;
    loan.conditions = s("No porting");
    return loan;
}

// An interest-only loan keeps its whole principal as the balance, so the
// worked-out value is known to the penny whatever the date.
LoanDetails loanCardInterestOnly(double principal)
{
    // No rate, start date or term is set, so rows that depend on those have nothing to work from.
    LoanDetails loan;
    loan.principalAmount = principal;
    loan.repaymentType = LoanRepaymentType::interestOnly;
    return loan;
}

// The stored value and the loan's principal are given separately so that a test can set them
// apart. With 900 stored against an interest-only 1000 the warning shows; with 1000 against 1000
// it does not.
NetWorthItem loanCardItem(NetWorthItemType type, double stored, std::optional<LoanDetails> loan)
{
    NetWorthItem item;
    item.id = s("loan");
    item.userId = s("me");
    item.name = s("Harbour mortgage");
    item.type = type;
    item.currentValue = stored;
    item.loanDetails = std::move(loan);
    return item;
}

// Keeps the rows' order, so comparing the result with a list checks which rows exist and where
// they stand in one step.
QStringList loanCardLabels(const std::vector<loan_schedule::Row>& rows)
{
    QStringList labels;
    for (const loan_schedule::Row& row : rows)
        labels << row.label;
    return labels;
}

// Gives the first row with exactly this label, or nullptr. The pointer leads into the caller's
// vector, so it holds only while that vector lives unchanged. Callers that dereference it at once
// rely on an earlier assertion that the row is there.
const loan_schedule::Row* loanCardRow(const std::vector<loan_schedule::Row>& rows, const char* label)
{
    for (const loan_schedule::Row& row : rows) {
        if (row.label == QLatin1String(label))
            return &row;
    }
    return nullptr;
}

// The row's value, or a text no row shows when the row is missing.
QString loanCardValue(const std::vector<loan_schedule::Row>& rows, const char* label)
{
    const loan_schedule::Row* row = loanCardRow(rows, label);
    return row ? row->value : QStringLiteral("(no row \"") + QLatin1String(label) + QStringLiteral("\")");
}

// The fixed time is shared by the whole process, so it is set before each test and taken back
// afterwards; otherwise later tests in the same run would still see June 2025.
class LoanScheduleRows : public testing::Test {
protected:
    void SetUp() override { Clock::setFixed(loanCardNow()); }
    void TearDown() override { Clock::reset(); }
};

} // namespace

TEST(LoanScheduleTerm, WholeYearsAndRemainingMonths)
{
    // The cases cover each form of the text: under a year, whole years and years with a remainder.
    // For example 306 is 25 times 12 plus 6, giving "25 yr 6 mo", while 300 leaves no remainder
    // and drops the months part.
    const std::pair<int, const char*> cases[] = {
        {1, "1 months"},
        {11, "11 months"},
        {12, "1 yr"},
        {30, "2 yr 6 mo"},
        {300, "25 yr"},
        {306, "25 yr 6 mo"},
    };
    for (const auto& [months, text] : cases)
        EXPECT_EQ(loan_schedule::termText(months), s(text)) << months;
}

TEST_F(LoanScheduleRows, AMortgageShowsItsRowsInTheCardsOrder)
{
    LoanDetails loan = loanCardMortgage();
    // The entries run against both their dates and their ids, so sorting by either would swap them
    // and fail the checks at the end.
    loan.overpayments = {loanCardOverpayment("2", 500, loanCardDay(2024, 5, 2), s("Bonus")),
        loanCardOverpayment("1", 1000, loanCardDay(2023, 1, 9))};
    const loan_schedule::Card card = loan_schedule::cardFor(loanCardItem(NetWorthItemType::mortgagePrimary, 0, loan));

    EXPECT_EQ(card.title, s("Loan Schedule"));
    EXPECT_EQ(card.balanceLabel, s("Current Balance"));
    // This has to be an assertion that stops the test, because some checks further down
    // dereference the rows they look up without asking whether they exist.
    ASSERT_EQ(loanCardLabels(card.termRows),
        (QStringList{s("Principal"), s("APR"), s("Repayment type"), s("Date started"), s("Term"), s("End date"),
            s("Monthly payment"), s("Next payment")}));
    EXPECT_EQ(loanCardValue(card.termRows, "Principal"), s("£200,000.00"));
    EXPECT_EQ(loanCardValue(card.termRows, "APR"), s("4.50%"));
    EXPECT_EQ(loanCardValue(card.termRows, "Repayment type"), s("Capital & Interest"));
    EXPECT_EQ(loanCardValue(card.termRows, "Date started"), s("1 Mar 2020"));
    EXPECT_EQ(loanCardValue(card.termRows, "Term"), s("25 yr"));
    // 300 months after 1 March 2020 is 1 March 2045; the row gives the month and year without the
    // day.
    EXPECT_EQ(loanCardValue(card.termRows, "End date"), s("Mar 2045"));
    EXPECT_EQ(loanCardRow(card.termRows, "Monthly payment")->suffix, s("calculated"));
    const loan_schedule::Row* next = loanCardRow(card.termRows, "Next payment");
    ASSERT_TRUE(next);
    // Payments fall on the start date's day of the month. On the fixed 15 June the one due on 1
    // June has passed, so the next is 1 July.
    EXPECT_EQ(next->value, s("1 Jul 2025"));
    EXPECT_TRUE(next->itemColour);

    // The cost of borrowing is among these rows because the mortgage has both a rate and a fee;
    // without either of them the row is left out.
    ASSERT_EQ(loanCardLabels(card.progressRows),
        (QStringList{s("Capital repaid"), s("Interest paid to date"), s("Total interest payable"),
            s("Total cost of borrowing"), s("Months remaining")}));
    EXPECT_EQ(loanCardRow(card.progressRows, "Capital repaid")->valueColour.rgba(), loan_schedule::kPaidOffColour);
    EXPECT_EQ(loanCardRow(card.progressRows, "Interest paid to date")->valueColour.rgba(), loan_schedule::kInterestColour);

    EXPECT_TRUE(card.showsTermsSection);
    EXPECT_EQ(loanCardLabels(card.termsRows),
        (QStringList{s("Arrangement fee"), s("Collateral"), s("Early repayment charge"), s("Conditions")}));
    EXPECT_EQ(loanCardValue(card.termsRows, "Arrangement fee"), s("£999.00"));
    EXPECT_EQ(loanCardValue(card.termsRows, "Early repayment charge"), s("2.00%"));

    // As added, not by date.
    ASSERT_EQ(card.overpayments.size(), 2u);
    EXPECT_EQ(card.overpayments[0].amountText, s("£500.00"));
    EXPECT_EQ(card.overpayments[0].detailText, s("2 May 2024  ·  Bonus"));
    EXPECT_EQ(card.overpayments[1].detailText, s("9 Jan 2023"));
    // The sum of both entries, 500 and 1000.
    EXPECT_EQ(card.totalOverpaidText, s("£1,500.00"));
}

TEST_F(LoanScheduleRows, APotentialLiabilityChangesFourTextsAndTheWarningsWord)
{
    // Both items hold the same numbers and differ only in their type, so any difference between
    // the cards comes from the type.
    const loan_schedule::Card debt
        = loan_schedule::cardFor(loanCardItem(NetWorthItemType::personalLoan, 900, loanCardInterestOnly(1000)));
    const loan_schedule::Card guarantee
        = loan_schedule::cardFor(loanCardItem(NetWorthItemType::personalGuarantee, 900, loanCardInterestOnly(1000)));

    EXPECT_EQ(guarantee.title, s("Linked Loan Schedule"));
    EXPECT_EQ(guarantee.balanceLabel, s("Current Exposure"));
    EXPECT_EQ(guarantee.termRows.front().label, s("Original guarantee"));
    EXPECT_EQ(guarantee.progressRows.front().label, s("Loan repaid to date"));
    EXPECT_EQ(guarantee.warningText, s("Stored amount (£900.00) differs from calculated. Sync?"));
    EXPECT_EQ(debt.warningText, s("Stored balance (£900.00) differs from calculated. Sync?"));
    // Everything else reads the same for both.
    EXPECT_EQ(loanCardLabels(debt.progressRows).mid(1), loanCardLabels(guarantee.progressRows).mid(1));
    // Interest-only terms without a rate or date keep the principal as the balance, so both cards
    // show the same amount whatever they call it.
    EXPECT_EQ(debt.balanceText, guarantee.balanceText);
}

TEST_F(LoanScheduleRows, TheEndDateRollsADayTheTargetMonthLacks)
{
    LoanDetails loan;
    loan.principalAmount = 1000;
    // One month after 31 January would be 31 February. In 2025 February has 28 days, so the three
    // days left over carry the date to 3 March, and the row reads "Mar 2025". Holding the date at
    // the month's last day would read "Feb 2025" instead.
    loan.startDate = loanCardDay(2025, 1, 31);
    loan.termMonths = 1;
    const loan_schedule::Card card = loan_schedule::cardFor(loanCardItem(NetWorthItemType::personalLoan, 0, loan));
    EXPECT_EQ(loanCardValue(card.termRows, "End date"), s("Mar 2025"));
    EXPECT_EQ(loanCardValue(card.termRows, "Term"), s("1 months"));
}

TEST_F(LoanScheduleRows, WithoutAnAprOnlyAStoredPaymentIsShown)
{
    // The first pass has no payment of its own and the second stores 250. Without a rate no
    // payment is worked out, so the row exists in the second pass alone.
    for (const std::optional<double> regular : {std::optional<double>(), std::optional<double>(250)}) {
        SCOPED_TRACE(regular ? "regular payment" : "none");
        LoanDetails loan;
        loan.principalAmount = 5000;
        loan.termMonths = 24;
        // The fee is set to show that a fee by itself does not bring up the total cost of
        // borrowing; the rate is needed too.
        loan.arrangementFee = 100;
        loan.regularPaymentAmount = regular;
        const loan_schedule::Card card = loan_schedule::cardFor(loanCardItem(NetWorthItemType::personalLoan, 0, loan));
        EXPECT_FALSE(loanCardRow(card.termRows, "APR"));
        EXPECT_FALSE(loanCardRow(card.progressRows, "Total interest payable"));
        EXPECT_FALSE(loanCardRow(card.progressRows, "Total cost of borrowing"));
        const loan_schedule::Row* payment = loanCardRow(card.termRows, "Monthly payment");
        // Stops the test if the row's presence is wrong, so the block below runs for the pass that
        // stored a payment.
        ASSERT_EQ(payment != nullptr, regular.has_value());
        if (payment) {
            EXPECT_EQ(payment->value, s("£250.00"));
            // The "calculated" suffix belongs to payments derived from the rate. A payment the
            // user stored carries none.
            EXPECT_TRUE(payment->suffix.isEmpty());
        }
    }
}

TEST_F(LoanScheduleRows, TheCostOfBorrowingNeedsAFeeAndTheTermsSectionItsOwnReasons)
{
    // One set of fees and charges, with the three outcomes that depend on it: the cost row, the
    // terms section and the rows inside that section.
    struct Case {
        const char* name;
        std::optional<double> arrangementFee;
        std::optional<double> otherFees;
        bool erc;
        std::optional<double> ercPercent;
        bool costShown;
        bool sectionShown;
        QStringList sectionRows;
    };
    // A fee of zero counts as no fee: it neither adds the cost row nor opens the section. An early
    // repayment charge opens the section but is not part of the cost of borrowing, so costShown
    // stays false for both charge cases.
    const Case cases[] = {
        {"no fees", std::nullopt, std::nullopt, false, std::nullopt, false, false, {}},
        {"zero fees", 0.0, 0.0, false, std::nullopt, false, false, {}},
        {"other fees", std::nullopt, 40.0, false, std::nullopt, true, true, {s("Other fees")}},
        // The switch alone opens the section, with no row of its own.
        {"charge without percent", std::nullopt, std::nullopt, true, std::nullopt, false, true, {}},
        {"charge with percent", std::nullopt, std::nullopt, true, 3.0, false, true, {s("Early repayment charge")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoanDetails loan;
        loan.principalAmount = 10000;
        // Rate and term are the same in every case, so the interest row is always there and the
        // cost row can vary with the fees alone.
        loan.annualPercentageRate = 6;
        loan.termMonths = 36;
        loan.arrangementFee = c.arrangementFee;
        loan.otherFees = c.otherFees;
        loan.hasEarlyRepaymentCharge = c.erc;
        loan.earlyRepaymentChargePercent = c.ercPercent;
        const loan_schedule::Card card = loan_schedule::cardFor(loanCardItem(NetWorthItemType::personalLoan, 0, loan));
        EXPECT_TRUE(loanCardRow(card.progressRows, "Total interest payable"));
        EXPECT_EQ(loanCardRow(card.progressRows, "Total cost of borrowing") != nullptr, c.costShown);
        EXPECT_EQ(card.showsTermsSection, c.sectionShown);
        // Comparing the whole list also catches a row that should not be there, such as a charge
        // row without a percentage.
        EXPECT_EQ(loanCardLabels(card.termsRows), c.sectionRows);
    }
}

TEST_F(LoanScheduleRows, AWarningNeedsMoreThanHalfAPoundOfDifference)
{
    // The worked-out balance is 1000 in each case, and the limit applies in both directions.
    // 1000.5 and 999.5 are exact in binary, so their difference is exactly 0.5 and does not warn;
    // 1000.51 and 999.49 are 0.51 away and do.
    const std::pair<double, bool> cases[] = {{1000, false}, {1000.5, false}, {999.5, false}, {1000.51, true}, {999.49, true}};
    for (const auto& [stored, warned] : cases) {
        SCOPED_TRACE(stored);
        const NetWorthItem item = loanCardItem(NetWorthItemType::personalLoan, stored, loanCardInterestOnly(1000));
        EXPECT_EQ(!loan_schedule::cardFor(item).warningText.isEmpty(), warned);
    }
}

TEST(NetWorthCardMenus, TheOwnersRightClickOffersTheTitleLinesActionsAroundTheCardsOwn)
{
    // Each entry must reach the signal its button sends: the menu and the
    // title line are built apart and could drift.
    NetWorthItem asset = loanCardItem(NetWorthItemType::isa, 1000, std::nullopt);
    asset.assetDetails = AssetDetails();
    asset.assetDetails->provider = QStringLiteral("Fairway");
    NetWorthAssetDetailsCard details(asset, true);
    // Stored value and principal are both 1000, so the card has no difference to report and the
    // menu is checked on its plain state.
    NetWorthLoanScheduleCard loan(
        loanCardItem(NetWorthItemType::personalLoan, 1000, loanCardInterestOnly(1000)), QColor(Qt::blue), true);
    // Both cards write into this one list, in the order their signals arrive. That order is what
    // ties each menu entry to its signal.
    QStringList fired;
    QObject::connect(&details, &NetWorthAssetDetailsCard::editRequested, [&] { fired << s("edit details"); });
    QObject::connect(&details, &NetWorthAssetDetailsCard::removeRequested, [&] { fired << s("remove details"); });
    QObject::connect(&loan, &NetWorthLoanScheduleCard::editRequested, [&] { fired << s("edit loan"); });
    QObject::connect(&loan, &NetWorthLoanScheduleCard::addOverpaymentRequested, [&] { fired << s("add overpayment"); });
    QObject::connect(&loan, &NetWorthLoanScheduleCard::removeRequested, [&] { fired << s("remove loan"); });
    const struct {
        QWidget* card;
        QStringList entries;
        QStringList sent;
    } cases[] = {
        {&details, {s("Edit"), s("Remove details")}, {s("edit details"), s("remove details")}},
        {&loan, {s("Edit"), s("Add overpayment"), s("Remove loan schedule")},
            {s("edit loan"), s("add overpayment"), s("remove loan")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card->objectName().toStdString());
        // With this policy Qt builds the right-click menu from the widget's own actions, so
        // walking through actions() below reads the same entries the user would see.
        EXPECT_EQ(c.card->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList entries;
        // Drops what the previous card sent, since the list is shared between the cases.
        fired.clear();
        for (QAction* action : c.card->actions()) {
            entries << action->text();
            // Triggering every action in turn makes the signals arrive in menu order. Two entries
            // wired to each other's signal would swap their texts in the list and fail.
            action->trigger();
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(fired, c.sent);
    }
}

TEST(LoanScheduleOverpayments, DeletingRemovesEveryEntryWithTheIdAndKeepsTheOthersInOrder)
{
    LoanDetails loan;
    // The id "b" occurs twice with "c" between, so stopping at the first match would leave one
    // behind. The remaining dates run backwards from 2024 to 2022, so sorting by date would change
    // the expected order a, c, d.
    loan.overpayments = {loanCardOverpayment("a", 1, loanCardDay(2024, 1, 1)),
        loanCardOverpayment("b", 2, loanCardDay(2024, 1, 2)), loanCardOverpayment("c", 3, loanCardDay(2023, 1, 3)),
        loanCardOverpayment("b", 4, loanCardDay(2024, 1, 4)), loanCardOverpayment("d", 5, loanCardDay(2022, 1, 5))};
    const LoanDetails left = loan_schedule::withoutOverpayment(loan, s("b"));
    ASSERT_EQ(left.overpayments.size(), 3u);
    EXPECT_EQ(left.overpayments[0].id, s("a"));
    EXPECT_EQ(left.overpayments[1].id, s("c"));
    EXPECT_EQ(left.overpayments[2].id, s("d"));
    // An id that matches nothing leaves the terms equal to what was passed in.
    EXPECT_EQ(loan_schedule::withoutOverpayment(loan, s("none")), loan);
}

namespace {

// Holds the answers a test wants given and records what the prompts were asked. The fixture and
// the prompt functions share one instance, so a test can change an answer between two calls on the
// same state.
struct LoanCardPromptLog {
    // No value stands for a dialog closed without an answer.
    std::optional<NetWorthOverpaymentDialogAnswer> overpayment;
    bool confirm = false;
    int asked = 0;
    std::vector<NetWorthOverpaymentDialogInput> overpaymentInputs;
    // What the sheet stand-in saves, and what came of it.
    std::optional<LoanDetails> sheetSaves;
    std::vector<NetWorthLoanDetailsSheetInput> sheetInputs;
    // Stays empty when the save returned normally, so it tells a refused save from a successful
    // one.
    QString sheetError;
    QStringList banners;
};

// Each function keeps its own hold on the log through the copied shared pointer. In a coroutine
// lambda the captures live in the function object and not in the coroutine's frame, so the prompts
// have to outlive a save that is still being awaited.
NetWorthItemDetailPrompts loanCardPrompts(std::shared_ptr<LoanCardPromptLog> log)
{
    NetWorthItemDetailPrompts prompts;
    prompts.askOverpayment
        = [log](NetWorthOverpaymentDialogInput input) -> QCoro::Task<std::optional<NetWorthOverpaymentDialogAnswer>> {
        // The input is recorded before answering, so a test can check what the dialog was given
        // even when the answer leads to no write.
        log->overpaymentInputs.push_back(input);
        co_return log->overpayment;
    };
    const auto confirm = [log]() -> QCoro::Task<bool> {
        ++log->asked;
        co_return log->confirm;
    };
    prompts.confirmDeleteOverpayment = confirm;
    prompts.confirmRemoveLoanDetails = confirm;
    // Saves as the sheet does and, as it does, keeps an error for itself.
    prompts.editLoanDetails = [log](NetWorthLoanDetailsSheetInput input) -> QCoro::Task<> {
        log->sheetInputs.push_back(input);
        // Without terms to save, the sheet counts as opened and closed again, and nothing is
        // written.
        if (!log->sheetSaves)
            co_return;
        try {
            co_await input.save(*log->sheetSaves);
        } catch (const std::exception& error) {
            log->sheetError = QString::fromUtf8(error.what());
        }
    };
    prompts.showBanner = [log](BannerRequest request) { log->banners << request.text; };
    return prompts;
}

// Runs the screen's state against the test store with a signed-in user. me_ owns the items that
// may be edited and other_ owns those that are only read. The backend and prompts record into the
// fixture's fields, so the fixture must outlive whatever it opened.
class LoanScheduleActions : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the sign-ups and, in TearDown, taken down last.
        AppFixture::SetUp();
        Clock::setFixed(loanCardNow());
        other_ = signUp(s("coowner@example.com")).uid;
        me_ = signUp(s("owner@example.com")).uid;
    }
    void TearDown() override
    {
        // The responder is global and the tests' responders capture their locals by reference, so
        // it must not stay in place once the test body has ended.
        setAppDialogResponder({});
        Clock::reset();
        AppFixture::TearDown();
    }

    NetWorthItemDetailBackend backend(QString numberFormat)
    {
        NetWorthItemDetailBackend b;
        b.getNumberFormat = [numberFormat]() -> QCoro::Task<QString> { co_return numberFormat; };
        // The flag is read when a proposal is sent, so a test can open the state first and switch
        // to failure later. A proposal is recorded only if it went through, which lets the size of
        // proposals_ count the successful ones.
        b.sendUpdateProposal = [this](NetWorthItem, NetWorthProposalContent content) -> QCoro::Task<bool> {
            if (failProposals_)
                throw docstore::StoreError::unavailable(s("the inbox cannot be reached"));
            proposals_.push_back(std::move(content));
            co_return true;
        };
        return b;
    }

    // A stored debt of `owner` with `loan` as its terms.
    NetWorthItem stored(const QString& id, const QString& owner, double value, std::optional<LoanDetails> loan,
        NetWorthItemType type = NetWorthItemType::mortgagePrimary)
    {
        // The document goes straight into the store and is read back through fromJson, so the item
        // in hand matches what is stored. That lets tests compare it with state->item() as a
        // whole.
        Map fields;
        fields[s("userId")] = owner;
        fields[s("name")] = s("Harbour mortgage");
        fields[s("type")] = netWorthItemTypeName(type);
        fields[s("currentValue")] = value;
        fields[s("notes")] = s("Fixed until 2027");
        // Without terms the field is left out altogether instead of being stored as null.
        if (loan)
            fields[s("loanDetails")] = loan->toJson();
        put(s("netWorthItems/") + id, fields);
        return NetWorthItem::fromJson(id, read(s("netWorthItems/") + id));
    }

    // The number format arrives asynchronously after start(), so this waits for it; an amount
    // typed earlier could be read in the wrong format. The check is an EXPECT because ASSERT needs
    // a function that returns nothing.
    std::unique_ptr<NetWorthItemDetailState> open(NetWorthItem item, QString numberFormat = s("ukUs"))
    {
        auto state = std::make_unique<NetWorthItemDetailState>(std::move(item), NetWorthRepository(), backend(numberFormat));
        state->setPrompts(loanCardPrompts(log_));
        state->start();
        EXPECT_TRUE(testing_support::waitUntil([&] { return state->numberFormat() == numberFormat; }));
        return state;
    }

    // Reads the store afresh rather than the state, so a test can tell a write that happened from
    // one that is merely shown. A missing field and one that is not a map both count as no terms.
    std::optional<LoanDetails> storedLoan(const QString& id)
    {
        const Map doc = read(s("netWorthItems/") + id);
        const auto found = doc.find(s("loanDetails"));
        if (found == doc.end() || !found->second.isMap())
            return std::nullopt;
        return LoanDetails::fromJson(found->second.toMap());
    }

    // Lists the entries of the item's own history collection, one map for each document.
    std::vector<Map> historyOf(const QString& id)
    {
        const docstore::QuerySnapshot snapshot
            = await(store().doc(s("netWorthItems/") + id).collection(s("history")).get());
        std::vector<Map> out;
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            out.push_back(doc.data());
        return out;
    }

    std::shared_ptr<LoanCardPromptLog> log_ = std::make_shared<LoanCardPromptLog>();
    std::vector<NetWorthProposalContent> proposals_;
    bool failProposals_ = false;
    QString me_, other_;
};

} // namespace

TEST_F(LoanScheduleActions, AnOverpaymentIsReadInTheUsersFormatAndAppended)
{
    struct Case {
        const char* format;
        const char* typed;
        std::optional<double> stored; // none: nothing is written
    };
    // The first four are refused: zero, negative, not a number and empty. The last two are the
    // same amount in two formats: "1,250.50" uses the comma for thousands, "1.250,50" the dot, and
    // both must give 1250.5.
    const Case cases[] = {
        {"ukUs", "0", std::nullopt},
        {"ukUs", "-20", std::nullopt},
        {"ukUs", "a lot", std::nullopt},
        {"ukUs", "", std::nullopt},
        {"ukUs", "1,250.50", 1250.5},
        {"european", "1.250,50", 1250.5},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.typed);
        // A fresh document for each case, so no case starts from what an earlier one wrote.
        const QString id = s("loan") + QString::number(n++);
        LoanDetails loan = loanCardMortgage();
        loan.overpayments = {loanCardOverpayment("first", 300, loanCardDay(2022, 4, 4))};
        const NetWorthItem item = stored(id, me_, 150000, loan);
        auto state = open(item, s(c.format));
        const QDateTime picked = loanCardDay(2025, 2, 3);
        log_->overpayment = NetWorthOverpaymentDialogAnswer{picked, s(c.typed), s("  from the bonus  ")};
        // The list outlives the case, so it is emptied before the count of one or none below can
        // mean anything.
        proposals_.clear();

        await(state->addOverpaymentDialog());

        ASSERT_FALSE(log_->overpaymentInputs.empty());
        EXPECT_EQ(log_->overpaymentInputs.back().openedAt, loanCardNow());
        if (!c.stored) {
            // A refused amount must leave the store, the shown item and the co-owner untouched.
            // The refusal is also silent, as the check for banners after the loop shows.
            EXPECT_EQ(storedLoan(id), loan);
            EXPECT_EQ(state->item(), item);
            EXPECT_TRUE(proposals_.empty());
            continue;
        }
        const std::optional<LoanDetails> written = storedLoan(id);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->overpayments.size(), 2u);
        EXPECT_EQ(written->overpayments[0], loan.overpayments[0]);
        const LoanOverpayment& added = written->overpayments[1];
        // The id is the clock's time in milliseconds, known here because the clock is fixed. The
        // date is the picked day and not the time of adding.
        EXPECT_EQ(added.id, QString::number(loanCardNow().toMSecsSinceEpoch()));
        EXPECT_EQ(added.date, picked);
        EXPECT_DOUBLE_EQ(added.amount, *c.stored);
        // The spaces around the typed note are trimmed before it is stored.
        EXPECT_EQ(added.note, s("from the bonus"));
        EXPECT_EQ(state->item().loanDetails, written);
        // Everything else of the terms is as it was.
        EXPECT_EQ(loan_schedule::withoutOverpayment(*written, added.id), loan);
        ASSERT_EQ(proposals_.size(), 1u);
        // The proposal carries the complete new terms, not just the added entry.
        EXPECT_EQ(proposals_[0].loanDetails, written->toJson());
        // Adding an overpayment leaves the stored value alone, so the proposal repeats the 150000
        // the item had and not a balance worked out from the new terms.
        EXPECT_DOUBLE_EQ(proposals_[0].value, 150000);
        EXPECT_EQ(proposals_[0].typeName, s("mortgagePrimary"));
    }
    EXPECT_TRUE(log_->banners.isEmpty());
}

TEST_F(LoanScheduleActions, ClosingTheScreenWhileTheTermsAreWrittenStillTellsTheCoOwner)
{
    const NetWorthItem item = stored(s("loanClosed"), me_, 150000, loanCardMortgage());
    auto state = open(item);
    log_->overpayment = NetWorthOverpaymentDialogAnswer{loanCardDay(2025, 2, 3), s("100"), s("")};
    // With commits held, the add runs past the prompt, which answers at once, and waits in the
    // write. Destroying the state at that point is the case under test, so the order hold, add,
    // reset, release matters.
    holdCommits();
    QCoro::Task<> adding = state->addOverpaymentDialog();
    state.reset();
    releaseCommits();
    // The task is kept and awaited although its state is gone; the work must finish using only
    // what it holds itself. The proposal lands in proposals_ because that belongs to the fixture.
    await(std::move(adding));
    const std::optional<LoanDetails> written = storedLoan(s("loanClosed"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->overpayments.size(), 1u);
    ASSERT_EQ(proposals_.size(), 1u);
    EXPECT_EQ(proposals_[0].loanDetails, written->toJson());
}

TEST_F(LoanScheduleActions, DeletingAnOverpaymentAsksFirst)
{
    LoanDetails loan = loanCardMortgage();
    loan.overpayments = {loanCardOverpayment("a", 100, loanCardDay(2023, 1, 1)),
        loanCardOverpayment("b", 200, loanCardDay(2023, 2, 1)), loanCardOverpayment("c", 300, loanCardDay(2023, 3, 1))};
    auto state = open(stored(s("loan"), me_, 150000, loan));

    // The log answers no by default, so this first call asks and changes nothing.
    await(state->deleteOverpayment(s("b")));
    EXPECT_EQ(log_->asked, 1);
    EXPECT_EQ(storedLoan(s("loan")), loan);
    EXPECT_TRUE(proposals_.empty());

    log_->confirm = true;
    await(state->deleteOverpayment(s("b")));
    const LoanDetails expected = loan_schedule::withoutOverpayment(loan, s("b"));
    EXPECT_EQ(storedLoan(s("loan")), expected);
    EXPECT_EQ(state->item().loanDetails, expected);
    // One proposal after two calls: the declined one sent none.
    EXPECT_EQ(proposals_.size(), 1u);
}

TEST_F(LoanScheduleActions, WhenOnlyTheProposalFailsTheTermsAreStoredShownAndTheBannerSaysSo)
{
    auto state = open(stored(s("loan"), me_, 150000, loanCardMortgage()));
    // Set after opening, so loading is unaffected and only the sending of proposals fails from
    // here on.
    failProposals_ = true;

    LoanDetails edited = loanCardMortgage();
    edited.annualPercentageRate = 3.9;
    log_->sheetSaves = edited;
    await(state->editLoanDetailsSheet());
    // The terms were stored, so the save must not throw into the sheet; an error there would look
    // like a failed write. The banner reports the missed proposal instead.
    EXPECT_TRUE(log_->sheetError.isEmpty()) << log_->sheetError.toStdString();
    EXPECT_EQ(storedLoan(s("loan")), edited);
    EXPECT_EQ(state->item().loanDetails, edited);
    EXPECT_EQ(log_->banners, QStringList{s(NetWorthItemDetailState::kCoOwnerNotToldBanner)});

    log_->overpayment = NetWorthOverpaymentDialogAnswer{loanCardDay(2025, 6, 1), s("75"), s("")};
    await(state->addOverpaymentDialog());
    ASSERT_EQ(state->item().loanDetails->overpayments.size(), 1u);
    // An empty note text is stored as no note.
    EXPECT_FALSE(state->item().loanDetails->overpayments[0].note);
    EXPECT_EQ(storedLoan(s("loan")), state->item().loanDetails);
    // Each step adds one banner, so the counts 1, 2 and 3 show that the sheet, the add and the
    // delete each report their own missed proposal.
    EXPECT_EQ(log_->banners.size(), 2);

    log_->confirm = true;
    await(state->deleteOverpayment(state->item().loanDetails->overpayments[0].id));
    EXPECT_TRUE(state->item().loanDetails->overpayments.empty());
    // Adding and then deleting the same overpayment brings the stored terms back to exactly what
    // the sheet saved.
    EXPECT_EQ(storedLoan(s("loan")), edited);
    EXPECT_EQ(log_->banners.size(), 3);
}

TEST_F(LoanScheduleActions, AFailedWriteKeepsTheCardAsItWasAndTellsTheSheet)
{
    const NetWorthItem item = stored(s("loan"), me_, 150000, loanCardMortgage());
    auto state = open(item);
    // Gone from the store while the screen still shows it.
    await(store().doc(s("netWorthItems/loan")).remove());

    log_->sheetSaves = loanCardInterestOnly(1);
    await(state->editLoanDetailsSheet());
    // The sheet is still open when its save fails, so it gets the error and can show it.
    EXPECT_FALSE(log_->sheetError.isEmpty());

    log_->overpayment = NetWorthOverpaymentDialogAnswer{loanCardDay(2025, 6, 1), s("75"), s("")};
    await(state->addOverpaymentDialog());
    // Removing has to get past its question, otherwise it would stop before the write that is
    // meant to fail.
    log_->confirm = true;
    await(state->removeLoanDetailsDialog());
    await(state->syncCalculatedBalance());

    // After four failed writes the item equals the one opened, so no route shows a change before
    // its write succeeded. No proposal goes out either, since the co-owner is told about stored
    // changes alone.
    EXPECT_EQ(state->item(), item);
    EXPECT_TRUE(proposals_.empty());
    EXPECT_TRUE(log_->banners.isEmpty());
}

TEST_F(LoanScheduleActions, ANewScheduleStartsTheSheetEmptyAndIsOffered)
{
    auto state = open(stored(s("loan"), me_, 8000, std::nullopt, NetWorthItemType::personalLoan), s("european"));
    EXPECT_FALSE(state->showsLoanScheduleCard());
    log_->sheetSaves = loanCardInterestOnly(8000);
    await(state->editLoanDetailsSheet());
    ASSERT_EQ(log_->sheetInputs.size(), 1u);
    // No details means a new schedule, and the user's number format still reaches the sheet so
    // that amounts can be read in it.
    EXPECT_FALSE(log_->sheetInputs[0].details);
    EXPECT_EQ(log_->sheetInputs[0].numberFormat, s("european"));
    EXPECT_TRUE(state->showsLoanScheduleCard());
    EXPECT_EQ(storedLoan(s("loan")), loanCardInterestOnly(8000));
    ASSERT_EQ(proposals_.size(), 1u);
    // The proposal repeats the item's name and notes along with the new terms, although the sheet
    // changed neither.
    EXPECT_EQ(proposals_[0].name, s("Harbour mortgage"));
    EXPECT_EQ(proposals_[0].notes, s("Fixed until 2027"));
    EXPECT_EQ(proposals_[0].loanDetails, loanCardInterestOnly(8000).toJson());
}

TEST_F(LoanScheduleActions, SyncStoresTheWorkedOutValueWithItsNoteAndTheWarningGoes)
{
    // 0.51 above the worked-out 1000, just past the half pound from which the warning shows.
    auto state = open(stored(s("loan"), me_, 1000.51, loanCardInterestOnly(1000)));
    EXPECT_FALSE(loan_schedule::cardFor(state->item()).warningText.isEmpty());

    await(state->syncCalculatedBalance());

    EXPECT_TRUE(loan_schedule::cardFor(state->item()).warningText.isEmpty());
    EXPECT_DOUBLE_EQ(state->item().currentValue, 1000);
    EXPECT_DOUBLE_EQ(read(s("netWorthItems/loan")).at(s("currentValue")).toDouble(), 1000);
    const std::vector<Map> history = historyOf(s("loan"));
    // The sync leaves one history entry with a fixed note, which marks the value as worked out and
    // not typed in.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].at(s("notes")).toString(), s("Auto-calculated from loan schedule"));
    // Syncing changes the value and not the terms, and sends the co-owner nothing.
    EXPECT_TRUE(proposals_.empty());
}

TEST_F(LoanScheduleActions, RemovingAsksThenKeepsTheStoredValueAndSendsNothing)
{
    auto state = open(stored(s("loan"), me_, 4321, loanCardInterestOnly(1000)));
    // While terms exist the worked-out 1000 counts and the stored 4321 is ignored. Once they are
    // removed the stored value counts again, so the removal must not overwrite it.
    EXPECT_DOUBLE_EQ(state->item().effectiveCurrentValue(), 1000);

    await(state->removeLoanDetailsDialog());
    EXPECT_TRUE(storedLoan(s("loan")));

    log_->confirm = true;
    await(state->removeLoanDetailsDialog());
    // Both calls asked; the first was declined and left the terms in place.
    EXPECT_EQ(log_->asked, 2);
    EXPECT_FALSE(storedLoan(s("loan")));
    EXPECT_FALSE(state->showsLoanScheduleCard());
    EXPECT_DOUBLE_EQ(state->item().effectiveCurrentValue(), 4321);
    EXPECT_DOUBLE_EQ(read(s("netWorthItems/loan")).at(s("currentValue")).toDouble(), 4321);
    EXPECT_TRUE(proposals_.empty());
}

namespace {

// Matches the whole text and gives the first such button at any depth, or nullptr, which callers
// that click at once do not check for.
QPushButton* loanCardButton(QWidget* root, const char* text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String(text))
            return button;
    }
    return nullptr;
}

// Collects labels at every depth, hidden ones included, so a text found here exists but need not
// be visible.
QStringList loanCardTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

TEST_F(LoanScheduleActions, SomeoneElsesLoanIsForReadingOnly)
{
    LoanDetails loan = loanCardMortgage();
    loan.overpayments = {loanCardOverpayment("a", 100, loanCardDay(2023, 1, 1))};
    // Far from the worked-out balance, so that the warning shows without its
    // button.
    NetWorthItemDetailScreen screen(stored(s("theirs"), other_, 1, loan), NetWorthRepository(), backend(s("ukUs")));
    screen.resize(1000, 1400);
    screen.show();
    NetWorthLoanScheduleCard* card = screen.loanScheduleCard();
    ASSERT_TRUE(card);
    // The buttons must not exist at all for a reader, which is stricter than being hidden or
    // disabled.
    for (const char* name : {"editLoanScheduleButton", "addOverpaymentButton", "syncBalanceButton"})
        EXPECT_FALSE(card->findChild<QPushButton*>(s(name))) << name;
    for (const char* name : {"removeLoanScheduleButton", "deleteOverpaymentButton"})
        EXPECT_FALSE(card->findChild<QToolButton*>(s(name))) << name;
    // The right-click menu is built from these actions, so an empty list means it offers no way
    // round the missing buttons.
    EXPECT_TRUE(card->actions().isEmpty());
    const QStringList texts = loanCardTexts(card);
    EXPECT_TRUE(texts.contains(s("Stored balance (£1.00) differs from calculated. Sync?")));
    EXPECT_TRUE(texts.contains(s("£100.00")));

    NetWorthItemDetailScreen bare(
        stored(s("theirs2"), other_, 1, std::nullopt), NetWorthRepository(), backend(s("ukUs")));
    bare.show();
    EXPECT_FALSE(bare.addLoanScheduleButton());
    EXPECT_FALSE(bare.loanScheduleCard());
    // Asks whether the slot would show if the screen were visible, so the answer does not depend
    // on the window really being on screen.
    EXPECT_FALSE(bare.loanScheduleSlot()->isVisibleTo(&bare));
}

TEST_F(LoanScheduleActions, TheOwnersCardAddsAndDeletesThroughItsDialogs)
{
    NetWorthItemDetailScreen screen(stored(s("loan"), me_, 1000, loanCardInterestOnly(1000)), NetWorthRepository(),
        backend(s("ukUs")));
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(screen.loanScheduleCard());
    EXPECT_TRUE(loanCardTexts(screen.loanScheduleCard()).contains(s("No overpayments recorded")));
    // Stored and worked-out values are both 1000, so there is no difference and no button to sync
    // it.
    EXPECT_FALSE(screen.loanScheduleCard()->findChild<QPushButton*>(s("syncBalanceButton")));
    EXPECT_FALSE(screen.addLoanScheduleButton());

    QStringList seen;
    // One responder serves both dialogs and tells them apart by title. Titles and texts are noted
    // before the click, because the click closes the dialog.
    setAppDialogResponder([&](AppDialog& dialog) {
        seen << dialog.title();
        if (dialog.title() == QLatin1String("Add overpayment")) {
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                seen << label->text();
            seen << dialog.findChild<QPushButton*>(s("dateButton"))->text();
            dialog.findChild<QLineEdit*>(s("amountField"))->setText(s("250"));
            dialog.findChild<QLineEdit*>(s("noteField"))->setText(s("Bonus"));
            loanCardButton(&dialog, "Add")->click();
        } else {
            seen << dialog.messageLabel()->text();
            loanCardButton(&dialog, "Delete")->click();
        }
    });
    screen.loanScheduleCard()->findChild<QPushButton*>(s("addOverpaymentButton"))->click();
    // The click returns before the dialog, the write and the rebuilt card are done. The card is
    // asked for anew on each try and checked for null, instead of keeping a pointer to the one
    // seen before.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return screen.loanScheduleCard() && screen.loanScheduleCard()->overpaymentTiles().size() == 1; }));
    // The texts gathered from the dialog; the last is its date button, which starts on the fixed
    // day.
    for (const char* text : {"Add overpayment", "Date", "Amount (£) *", "£ ", "Note (optional)", "15 Jun 2025"})
        EXPECT_TRUE(seen.contains(s(text))) << text;
    const QStringList shown = loanCardTexts(screen.loanScheduleCard());
    EXPECT_TRUE(shown.contains(s("£250.00")));
    EXPECT_TRUE(shown.contains(s("15 Jun 2025  ·  Bonus")));
    EXPECT_TRUE(shown.contains(s("Total overpaid")));

    // The tile's delete comes with the pointer and stays in its menu.
    QWidget* tile = screen.loanScheduleCard()->overpaymentTiles().front();
    RowActions* actions = RowActions::of(tile);
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->actions().size(), 1u);
    EXPECT_EQ(actions->actions()[0].text, s("Delete overpayment"));
    // Emptied so that the comparison below covers the delete question alone.
    seen.clear();
    actions->actions()[0].run();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return screen.loanScheduleCard() && screen.loanScheduleCard()->overpaymentTiles().empty(); }));
    EXPECT_EQ(seen, (QStringList{s("Delete overpayment"), s("Remove this overpayment record?")}));
    EXPECT_TRUE(storedLoan(s("loan"))->overpayments.empty());
}

TEST_F(LoanScheduleActions, AnOwnersDebtWithoutTermsOffersTheSheet)
{
    NetWorthItemDetailScreen screen(stored(s("card"), me_, 700, std::nullopt, NetWorthItemType::creditCard),
        NetWorthRepository(), backend(s("ukUs")));
    screen.show();
    ASSERT_TRUE(screen.addLoanScheduleButton());
    EXPECT_EQ(screen.addLoanScheduleButton()->text(), s("Add loan schedule"));
    EXPECT_FALSE(screen.loanScheduleCard());

    // Replaces the screen's real prompts, so the button's click reaches the scripted sheet, which
    // saves the terms set in the next line.
    screen.state()->setPrompts(loanCardPrompts(log_));
    log_->sheetSaves = loanCardInterestOnly(700);
    screen.addLoanScheduleButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.loanScheduleCard() != nullptr; }));
    EXPECT_FALSE(screen.addLoanScheduleButton());
    // The amount appears twice: once as the principal and once as the balance, which are equal for
    // an interest-only loan.
    EXPECT_EQ(loanCardTexts(screen.loanScheduleCard()).count(s("£700.00")), 2);

    // An asset has no place for a schedule.
    NetWorthItemDetailScreen asset(stored(s("cash"), me_, 700, std::nullopt, NetWorthItemType::cash),
        NetWorthRepository(), backend(s("ukUs")));
    asset.show();
    EXPECT_FALSE(asset.addLoanScheduleButton());
}

TEST_F(LoanScheduleActions, TheOverpaymentDialogsDateComesFromAPickerEndingToday)
{
    NetWorthOverpaymentDialogInput input;
    // The half past two is there to be found again in the answer, which joins the picked day to
    // this time.
    input.openedAt = QDateTime(QDate(2025, 6, 15), QTime(14, 30));
    AppDialog* dialog = buildNetWorthOverpaymentDialog(input, nullptr);
    auto* dateLine = dialog->findChild<QPushButton*>(s("dateButton"));
    ASSERT_TRUE(dateLine);
    EXPECT_EQ(dateLine->text(), s("15 Jun 2025"));

    // Steers the responder: without a day the picker is dismissed, with one that day is chosen and
    // confirmed. The same responder thus serves both clicks on the date.
    std::optional<QDate> pick;
    QDate first, last, initial;
    setAppDialogResponder([&](AppDialog& picker) {
        auto* calendar = picker.findChild<QCalendarWidget*>();
        ASSERT_TRUE(calendar);
        first = calendar->minimumDate();
        last = calendar->maximumDate();
        initial = calendar->selectedDate();
        if (!pick) {
            picker.dismiss();
            return;
        }
        calendar->setSelectedDate(*pick);
        loanCardButton(&picker, "OK")->click();
    });
    // Dismissed: the date stays.
    dateLine->click();
    // A default QDate is invalid, so a valid one shows that the responder has run and the three
    // dates below are filled in.
    ASSERT_TRUE(testing_support::waitUntil([&] { return last.isValid(); }));
    EXPECT_EQ(first, QDate(1970, 1, 1));
    // The picker ends on the fixed clock's day and not the machine's, so no overpayment can be
    // dated after today.
    EXPECT_EQ(last, loanCardNow().toLocalTime().date());
    EXPECT_EQ(initial, QDate(2025, 6, 15));
    EXPECT_EQ(dateLine->text(), s("15 Jun 2025"));

    pick = QDate(2025, 2, 3);
    dateLine->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return dateLine->text() == s("3 Feb 2025"); }));

    dialog->findChild<QLineEdit*>(s("amountField"))->setText(s("40"));
    // The responder for the picker looks for a calendar and would fail on the overpayment dialog
    // itself, so it is replaced before that dialog is shown.
    setAppDialogResponder([](AppDialog& shown) { loanCardButton(&shown, "Add")->click(); });
    const std::optional<NetWorthOverpaymentDialogAnswer> answer = netWorthOverpaymentAnswerOf(await(dialog->showAndWait()));
    ASSERT_TRUE(answer);
    // The picked day at the time of day the dialog opened with.
    EXPECT_EQ(answer->date, QDateTime(QDate(2025, 2, 3), QTime(14, 30)));
    EXPECT_EQ(answer->amountText, s("40"));
    EXPECT_TRUE(answer->noteText.isEmpty());
}

TEST_F(LoanScheduleActions, TheSheetClosesOnAStoredScheduleEvenWhenTheCoOwnerCannotBeTold)
{
    NetWorthItemDetailScreen screen(stored(s("loan"), me_, 12000, std::nullopt, NetWorthItemType::personalLoan),
        NetWorthRepository(), backend(s("ukUs")));
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(screen.addLoanScheduleButton());
    failProposals_ = true;
    // The queue is shared by the whole process, so banners left by earlier tests are dropped
    // before this one listens.
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(&screen);
    QStringList banners;
    const QMetaObject::Connection watch = QObject::connect(
        &BannerQueue::instance(), &BannerQueue::shown, &screen, [&](const QString& text) { banners << text; });
    bool sheetSeen = false;
    setAppDialogResponder([&](AppDialog& sheet) {
        // The sheet is known by its object name; any other dialog that opens is dismissed so that
        // the test cannot hang on it.
        if (sheet.objectName() != QLatin1String("netWorthLoanDetailsSheet")) {
            sheet.dismiss();
            return;
        }
        sheetSeen = true;
        sheet.findChild<QLineEdit*>(s("principalField"))->setText(s("12000"));
        sheet.findChild<QLineEdit*>(s("aprField"))->setText(s("5"));
        sheet.findChild<QLineEdit*>(s("termYearsField"))->setText(s("3"));
        sheet.findChild<QPushButton*>(s("saveButton"))->click();
    });
    screen.addLoanScheduleButton()->click();

    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.loanScheduleCard() != nullptr; }));
    EXPECT_TRUE(sheetSeen);
    const std::optional<LoanDetails> written = storedLoan(s("loan"));
    ASSERT_TRUE(written);
    EXPECT_DOUBLE_EQ(written->principalAmount, 12000);
    // The sheet takes the term in years and stores months: 3 years become 36.
    EXPECT_EQ(written->termMonths, 36);
    EXPECT_EQ(screen.state()->item().loanDetails, written);
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return banners.contains(s(NetWorthItemDetailState::kCoOwnerNotToldBanner)); }));
    // The schedule was stored, so a message about a failed save would be wrong even though the
    // proposal did not get through.
    for (const QString& text : banners)
        EXPECT_FALSE(text.startsWith(s("Failed to save: "))) << text.toStdString();
    // The listener writes into banners, which is destroyed before the screen that the connection
    // is bound to, so it is cut off before the queue is touched again.
    QObject::disconnect(watch);
    BannerQueue::instance().clear();
}
