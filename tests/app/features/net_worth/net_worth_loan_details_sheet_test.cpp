/*
 * Tests the loan details editor in two layers. The form tests set text on a
 * NetWorthLoanDetailsForm directly and check what buildDetails() and preview() make of it,
 * including the trip from stored details through prefill() and back. The sheet tests drive the
 * same rules through the dialog's widgets, found by object name, with a responder standing in for
 * the user and a save callback standing in for the screen. Both fixtures freeze the Clock, since
 * today limits the start date; the sheet fixture also has to take its responder away again.
 */
#include "app/features/net_worth/widgets/net_worth_loan_details_form.h"
#include "app/features/net_worth/widgets/net_worth_loan_details_sheet.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace loan_details_sheet_test {

using namespace orvello;
using testing_support::s;

namespace {

// The latest start date that can be picked is this day, so the dates on either side of it in the
// tests below depend on it.
const QDateTime kNow(QDate(2026, 4, 15), QTime(12, 0));

// These tests need no dialog: the form holds plain text and choices, and the fixture has only the
// time to fix and release.
class LoanDetailsFormTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kNow); }
    void TearDown() override { Clock::reset(); }
};

// Every field set, in figures that two decimals hold exactly.
LoanDetails everyFieldLoan()
{
    LoanDetails d;
    d.principalAmount = 185000;
    d.annualPercentageRate = 4.29;
    d.arrangementFee = 999;
    d.otherFees = 250.5;
    // A time other than midnight, so that the round trip shows whether the stored time of day
    // survives. A date picked anew is set to midnight instead.
    d.startDate = QDateTime(QDate(2021, 6, 30), QTime(9, 15));
    // 25 × 12 + 6, which fills both term fields when it is split.
    d.termMonths = 306;
    d.repaymentType = LoanRepaymentType::interestOnly;
    d.paymentFrequency = PaymentFrequency::quarterly;
    d.regularPaymentAmount = 2710.25;
    d.paymentDayOfMonth = 28;
    d.collateral = s("12 Elm Street");
    d.hasEarlyRepaymentCharge = true;
    d.earlyRepaymentChargePercent = 2.5;
    d.conditions = s("No more than 10 % overpaid a year");
    // Neither in order of date nor all with a note, so sorting the list or filling in an empty
    // note would break the comparisons.
    d.overpayments = {
        {s("1700000000000"), QDateTime(QDate(2023, 11, 14), QTime(10, 0)), 5000, s("Bonus")},
        {s("1600000000000"), QDateTime(QDate(2020, 9, 13), QTime(8, 0)), 1200, std::nullopt},
    };
    return d;
}

// 10,000 at 6 % over a year, repaid monthly: the textbook annuity.
NetWorthLoanDetailsForm sixPercentForm()
{
    // The payment amount stays empty, which makes the form compute it: 860.66 a month. The number
    // format keeps its default.
    NetWorthLoanDetailsForm form;
    form.principal = s("10000");
    form.apr = s("6");
    form.termYears = s("1");
    return form;
}

} // namespace

// The term is years × 12 plus the extra months, and a total under one month means no term. So 1
// and 15 give 27, whereas −1 and 6 would give −6 and leave the term unset.
TEST_F(LoanDetailsFormTest, TheTermAddsYearsAndExtraMonths)
{
    const struct {
        const char* years;
        const char* months;
        std::optional<int> term;
    } cases[] = {
        {"25", "", 300},
        {"", "6", 6},
        {"", "", std::nullopt},
        {"0", "0", std::nullopt},
        {"1", "15", 27}, // extra months are not held to 0–11
        {" 2 ", "x", 24}, // a field that is no whole number counts 0
        {"2.5", "", std::nullopt},
        {"-1", "6", std::nullopt},
        {"999999999", "", std::nullopt}, // beyond what a term can hold, not wrapped
    };
    // Years of 999999999 fit an int, but twelve times that is 11,999,999,988, far above the
    // 2,147,483,647 a 32-bit int can hold. The product has to be checked before it is stored.
    for (const auto& c : cases) {
        NetWorthLoanDetailsForm form;
        form.termYears = s(c.years);
        form.extraMonths = s(c.months);
        EXPECT_EQ(form.buildDetails().termMonths, c.term) << c.years << " / " << c.months;
    }
}

// The split is not symmetric: no whole years are shown as "0", but no remaining months leave that
// field blank. Both forms have to read back to the same term, and a missing term leaves both
// fields blank.
TEST_F(LoanDetailsFormTest, PrefillsTheTermAsYearsAndRemainingMonths)
{
    const struct {
        std::optional<int> term;
        const char* years;
        const char* months;
    } cases[] = {
        {6, "0", "6"},
        {12, "1", ""},
        {306, "25", "6"},
        {std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        LoanDetails details;
        details.termMonths = c.term;
        const NetWorthLoanDetailsForm form = NetWorthLoanDetailsForm::prefill(details, s("ukUs"));
        EXPECT_EQ(form.termYears, s(c.years)) << c.term.value_or(-1);
        EXPECT_EQ(form.extraMonths, s(c.months)) << c.term.value_or(-1);
        EXPECT_EQ(form.buildDetails().termMonths, c.term);
    }
}

// The form keeps the format it was filled with, so buildDetails() reads "185000,00" with a comma
// when prefill() wrote it with one. Losing it between the two calls would misread an untouched
// amount.
TEST_F(LoanDetailsFormTest, PrefillsInTheUsersNumberFormatAndSavesTheSameTermsBack)
{
    const struct {
        const char* format;
        const char* principal;
        const char* apr;
        const char* otherFees;
    } cases[] = {
        {"european", "185000,00", "4,29", "250,50"},
        {"ukUs", "185000.00", "4.29", "250.50"},
    };
    const LoanDetails stored = everyFieldLoan();
    for (const auto& c : cases) {
        const NetWorthLoanDetailsForm form = NetWorthLoanDetailsForm::prefill(stored, s(c.format));
        EXPECT_EQ(form.principal, s(c.principal)) << c.format;
        EXPECT_EQ(form.apr, s(c.apr)) << c.format;
        EXPECT_EQ(form.otherFees, s(c.otherFees)) << c.format;
        // A plain decimal number whatever the format.
        EXPECT_EQ(form.ercRate, s("2.50")) << c.format;
        EXPECT_EQ(form.paymentDay, s("28"));
        EXPECT_EQ(form.termYears, s("25"));
        EXPECT_EQ(form.extraMonths, s("6"));
        // Equality over the whole struct also covers what has no text here, such as the frequency,
        // the repayment type and the overpayments.
        EXPECT_EQ(form.buildDetails(), stored) << c.format;
    }

    // An amount with one decimal is padded to two, 1234.5 to "1234,50", without a thousands
    // separator. A fee that was never set becomes an empty field, not "0,00", and stays unset when
    // saved.
    LoanDetails small;
    small.principalAmount = 1234.5;
    small.annualPercentageRate = 3.25;
    const NetWorthLoanDetailsForm european = NetWorthLoanDetailsForm::prefill(small, s("european"));
    EXPECT_EQ(european.principal, s("1234,50"));
    EXPECT_EQ(european.apr, s("3,25"));
    EXPECT_EQ(european.buildDetails().principalAmount, 1234.5);
    EXPECT_EQ(european.buildDetails().annualPercentageRate, 3.25);
    EXPECT_TRUE(european.arrangementFee.isEmpty());
    EXPECT_FALSE(european.buildDetails().arrangementFee);
}

// No stored details must give the same result as default ones, so that saving an untouched form
// adds no terms.
TEST_F(LoanDetailsFormTest, AnEmptyFormIsALoanOfNothingWithTheDefaultChoices)
{
    const NetWorthLoanDetailsForm form = NetWorthLoanDetailsForm::prefill(std::nullopt, s("european"));
    EXPECT_TRUE(form.principal.isEmpty());
    EXPECT_FALSE(form.startDate);
    EXPECT_EQ(form.buildDetails(), LoanDetails());

    // Nothing is refused: what cannot be read is left out.
    NetWorthLoanDetailsForm typed;
    // An unreadable principal becomes 0, because that field is not optional, while an unreadable
    // rate becomes unset. Text is trimmed at both ends, and text of blanks alone counts as none.
    typed.principal = s("lots");
    typed.apr = s("high");
    typed.paymentDay = s("31");
    typed.collateral = s("   ");
    typed.conditions = s("  Fixed until 2027 \n");
    const LoanDetails built = typed.buildDetails();
    EXPECT_EQ(built.principalAmount, 0);
    EXPECT_FALSE(built.annualPercentageRate);
    EXPECT_EQ(built.paymentDayOfMonth, 31);
    EXPECT_FALSE(built.collateral);
    EXPECT_EQ(built.conditions, s("Fixed until 2027"));
}

// The calc line offers the computed payment and is there only while no payment is typed; the first
// preview line shows whichever payment applies. The interest is what is paid beyond the principal:
// 12 × 860.664 − 10,000 = 327.97.
TEST_F(LoanDetailsFormTest, TheCalcLineAndPreviewFollowTheTypedPayment)
{
    NetWorthLoanDetailsForm form = sixPercentForm();
    EXPECT_EQ(form.preview().calcLine, s("Calc: £860.66"));
    EXPECT_EQ(form.preview().lines, (QStringList{s("Monthly payment: £860.66"), s("Total interest: £327.97")}));

    // A typed payment takes the place of the computed one, so there is nothing left to offer in
    // the calc line.
    form.paymentAmount = s("900");
    EXPECT_FALSE(form.preview().calcLine);
    EXPECT_EQ(form.preview().lines.value(0), s("Monthly payment: £900.00"));

    // Only fees make the cost differ from the interest.
    form.paymentAmount.clear();
    // A fee of 0 adds no third line. With 995 and 5 the fees come to 1,000, and 327.97 of interest
    // on top gives 1,327.97.
    form.arrangementFee = s("0");
    EXPECT_EQ(form.preview().lines.size(), 2);
    form.arrangementFee = s("995");
    form.otherFees = s("5");
    EXPECT_EQ(form.preview().lines.value(2), s("Total cost of borrowing: £1,327.97"));

    // The frequency changes both the wording and the amount, so here only the start of the text is
    // checked.
    form.paymentFrequency = PaymentFrequency::quarterly;
    EXPECT_TRUE(form.preview().lines.value(0).startsWith(s("Quarterly payment: £")));
    EXPECT_TRUE(form.preview().calcLine->startsWith(s("Calc: £")));
}

// A payment can be computed only from both a rate and a term. With one typed in by hand and
// neither of those, the payment line appears alone, as there is no basis for the interest.
TEST_F(LoanDetailsFormTest, WithoutAPaymentToShowThereIsNoPreview)
{
    const struct {
        const char* apr;
        const char* years;
        const char* payment;
        qsizetype lines;
        bool calc;
    } cases[] = {
        {"", "25", "", 0, false},
        {"6", "", "", 0, false},
        {"", "", "", 0, false},
        // A typed payment is previewed even without rate or term.
        {"", "", "500", 1, false},
        // Blanks around nothing are an empty field: the line still shows.
        {"6", "1", "   ", 2, true},
    };
    for (const auto& c : cases) {
        NetWorthLoanDetailsForm form;
        form.principal = s("10000");
        form.apr = s(c.apr);
        form.termYears = s(c.years);
        form.paymentAmount = s(c.payment);
        EXPECT_EQ(form.preview().lines.size(), c.lines) << c.apr << " / " << c.years << " / " << c.payment;
        EXPECT_EQ(form.preview().calcLine.has_value(), c.calc) << c.apr << " / " << c.years << " / " << c.payment;
    }
}

// The switch decides, not the text: a rate left in the field while the switch is off is not saved.
// This field takes a decimal point in every number format, unlike the amounts.
TEST_F(LoanDetailsFormTest, TheErcRateIsKeptOnlyWhileTheSwitchIsOn)
{
    const struct {
        bool on;
        const char* rate;
        std::optional<double> stored;
    } cases[] = {
        {true, "1.5", 1.5},
        {true, " 3 ", 3.0},
        {false, "1.5", std::nullopt},
        {true, "", std::nullopt},
        {true, "two", std::nullopt},
        {true, "1,5", std::nullopt}, // read with a point only
    };
    for (const auto& c : cases) {
        NetWorthLoanDetailsForm form;
        form.hasEarlyRepaymentCharge = c.on;
        form.ercRate = s(c.rate);
        const LoanDetails built = form.buildDetails();
        EXPECT_EQ(built.hasEarlyRepaymentCharge, c.on);
        EXPECT_EQ(built.earlyRepaymentChargePercent, c.stored) << c.on << " " << c.rate;
    }
}

// A start date can be picked from 1 January 1970 up to today, both included. A date outside is
// ignored and the earlier choice stays.
TEST_F(LoanDetailsFormTest, TheStartDateIsPickedWithinItsSpanAndCanBeCleared)
{
    NetWorthLoanDetailsForm form = NetWorthLoanDetailsForm::prefill(everyFieldLoan(), s("ukUs"));
    EXPECT_EQ(form.startDateText(), s("30 Jun 2021"));
    EXPECT_EQ(form.pickerInitialDate(), QDate(2021, 6, 30));
    // Untouched, the stored moment goes back as it came.
    EXPECT_EQ(form.buildDetails().startDate, everyFieldLoan().startDate);

    // One day after today and one day before the span begins: both calls must leave 30 June 2021
    // in place.
    form.pickStartDate(QDate(2026, 4, 16));
    form.pickStartDate(QDate(1969, 12, 31));
    EXPECT_EQ(form.startDateText(), s("30 Jun 2021"));
    form.pickStartDate(QDate(1970, 1, 1));
    EXPECT_EQ(form.startDateText(), s("1 Jan 1970"));
    form.pickStartDate(kNow.date());
    // A picked day carries no time, so it is stored as local midnight.
    EXPECT_EQ(form.buildDetails().startDate, QDateTime(kNow.date(), QTime(0, 0)));

    // With no date the picker opens on today. The cleared date must also stay absent after a trip
    // through JSON, rather than come back as some default.
    form.startDate.reset();
    EXPECT_EQ(form.startDateText(), s("Tap to pick date"));
    EXPECT_EQ(form.pickerInitialDate(), kNow.date());
    const LoanDetails cleared = form.buildDetails();
    EXPECT_FALSE(cleared.startDate);
    EXPECT_FALSE(LoanDetails::fromJson(cleared.toJson()).startDate);

    // A start stored after today opens the picker on today, its last day.
    LoanDetails ahead;
    ahead.startDate = kNow.addDays(40);
    EXPECT_EQ(NetWorthLoanDetailsForm::prefill(ahead, s("ukUs")).pickerInitialDate(), kNow.date());
}

// The form offers no text for overpayments and has to carry them along untouched while other terms
// are edited. Clearing the months leaves 30 × 12 = 360.
TEST_F(LoanDetailsFormTest, OverpaymentsAreSavedBackUnchangedAndInOrder)
{
    NetWorthLoanDetailsForm form = NetWorthLoanDetailsForm::prefill(everyFieldLoan(), s("european"));
    form.principal = s("190000");
    form.termYears = s("30");
    form.extraMonths.clear();
    const LoanDetails built = form.buildDetails();
    EXPECT_EQ(built.overpayments, everyFieldLoan().overpayments);
    EXPECT_EQ(built.principalAmount, 190000);
    EXPECT_EQ(built.termMonths, 360);
}

namespace {

// Looks the button up by type and object name. The names used in these tests are therefore part of
// what the sheet must keep, and an unknown one gives null.
QPushButton* sheetButton(AppDialog& dialog, const char* objectName)
{
    return dialog.findChild<QPushButton*>(s(objectName));
}

QLineEdit* sheetField(AppDialog& dialog, const char* objectName) { return dialog.findChild<QLineEdit*>(s(objectName)); }

// Shows a sheet without anybody at the screen: open() installs a responder, and the outcome lands
// in the three members below. A test waits for closed_ before it reads result_.
class LoanDetailsSheetTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kNow); }
    void TearDown() override
    {
        // The responder holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        setAppDialogResponder({});
        Clock::reset();
    }

    // Shows the sheet through the responder, which answers the sheet with
    // `answer` and any date picker with `pickDate` (dismissed when invalid).
    void open(AppDialog* sheet, std::function<void(AppDialog&)> answer, QDate pickDate = {})
    {
        // Must be installed before the sheet is shown. A date picker opened from the sheet comes
        // through the same responder, and is told apart by its object name, so `answer` is not
        // called on it.
        setAppDialogResponder([this, answer, pickDate](AppDialog& dialog) {
            if (dialog.objectName() == s("datePickerDialog")) {
                ++pickersShown_;
                if (pickDate.isValid())
                    dialog.finishWith(pickDate);
                else
                    dialog.dismiss();
                return;
            }
            answer(dialog);
        });
        // The coroutine takes the dialog and the two addresses as parameters and captures nothing.
        // Parameters are copied into its frame, whereas captures would live in this temporary
        // lambda and be gone once it suspends. The result is written before the flag, so closed_
        // means that result_ is final.
        runInBackground(
            [](AppDialog* dialog, std::optional<QVariant>* out, bool* done) -> QCoro::Task<> {
                *out = co_await dialog->showAndWait();
                *done = true;
            }(sheet, &result_, &closed_),
            {});
    }

    // Holds true after a save and stays empty when the sheet was cancelled or dismissed.
    std::optional<QVariant> result_;
    bool closed_ = false;
    // Counts pickers and not dates, so a picker that was dismissed is counted as well.
    int pickersShown_ = 0;
};

} // namespace

TEST_F(LoanDetailsSheetTest, SaveHandsTheBuiltDetailsToTheScreenAndCloses)
{
    std::optional<LoanDetails> saved;
    NetWorthLoanDetailsSheetInput input;
    input.details = everyFieldLoan();
    input.numberFormat = s("european");
    // Takes the place of the screen's write and ends at once without an error, which lets the
    // sheet close.
    input.save = [&](LoanDetails details) -> QCoro::Task<> {
        saved = std::move(details);
        co_return;
    };
    AppDialog* sheet = buildNetWorthLoanDetailsSheet(std::move(input), nullptr);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), s("Loan Schedule"));
    EXPECT_EQ(sheetField(*sheet, "principalField")->text(), s("185000,00"));
    EXPECT_EQ(sheet->findChild<QComboBox*>(s("paymentFrequencyField"))->currentText(), s("Quarterly"));
    EXPECT_EQ(sheet->findChild<QComboBox*>(s("repaymentTypeField"))->currentText(), s("Interest Only"));
    // Three edits and the save in one go: a comma amount, the charge switched off and the start
    // date cleared. Each must show up in the details handed over.
    open(sheet, [](AppDialog& dialog) {
        sheetField(dialog, "principalField")->setText(s("180000,50"));
        dialog.findChild<QCheckBox*>(s("ercSwitch"))->setChecked(false);
        dialog.findChild<QToolButton*>(s("clearStartDateButton"))->click();
        sheetButton(dialog, "saveButton")->click();
    });
    EXPECT_TRUE(testing_support::waitUntil([&] { return closed_; }));
    ASSERT_TRUE(saved);
    // The rate goes together with its switch, though its text was not touched. Everything else,
    // overpayments included, must equal what the sheet was opened with.
    LoanDetails expected = everyFieldLoan();
    expected.principalAmount = 180000.5;
    expected.hasEarlyRepaymentCharge = false;
    expected.earlyRepaymentChargePercent.reset();
    expected.startDate.reset();
    EXPECT_EQ(*saved, expected);
    ASSERT_TRUE(result_);
    EXPECT_EQ(*result_, QVariant(true));
}

// A save that fails must cost the user nothing: the sheet stays, the text stays and the buttons
// work again. The write is held back by a PendingResult, so the state during the save can be
// looked at before it ends.
TEST_F(LoanDetailsSheetTest, AFailedSaveKeepsTheSheetOpenWithItsInputAndTheButtonsBack)
{
    QStringList errors;
    PendingResult<bool> write;
    int attempts = 0;
    NetWorthLoanDetailsSheetInput input;
    // Suspends until the test resolves the write, then throws. The attempt is counted before the
    // wait, so a second save would be seen at once.
    input.save = [&](LoanDetails) -> QCoro::Task<> {
        ++attempts;
        co_await write.wait();
        throw std::runtime_error("the store is offline");
    };
    input.showError = [&](QString text) { errors << text; };
    // A guarded pointer turns null if the sheet is deleted, which the check after the failure
    // relies on.
    QPointer<AppDialog> sheet = buildNetWorthLoanDetailsSheet(std::move(input), nullptr);
    open(sheet, [](AppDialog& dialog) {
        sheetField(dialog, "principalField")->setText(s("5000"));
        sheetButton(dialog, "saveButton")->click();
    });
    // No waiting is needed here: the responder runs within open(), and the save runs up to its
    // wait within the click.
    ASSERT_EQ(attempts, 1);
    // While the write runs nothing can be pressed twice, nor Escape close it.
    EXPECT_FALSE(sheetButton(*sheet, "saveButton")->isEnabled());
    EXPECT_FALSE(sheetButton(*sheet, "cancelButton")->isEnabled());
    EXPECT_FALSE(sheet->isDismissible());
    EXPECT_FALSE(sheet->findChild<QWidget*>(s("saveSpinner"))->isHidden());
    // Qt ignores a click on a disabled button, so the number of attempts stays at 1.
    sheetButton(*sheet, "saveButton")->click();
    EXPECT_EQ(attempts, 1);

    // Lets the save go on to its exception, whose text is shown behind "Failed to save: ".
    write.resolve(true);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{s("Failed to save: the store is offline")});
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(closed_);
    EXPECT_TRUE(sheetButton(*sheet, "saveButton")->isEnabled());
    EXPECT_EQ(sheetButton(*sheet, "saveButton")->text(), s("Save"));
    EXPECT_TRUE(sheetButton(*sheet, "cancelButton")->isEnabled());
    EXPECT_EQ(sheetField(*sheet, "principalField")->text(), s("5000"));

    // Cancel closes without a result, which also shows that the failed save left none behind.
    sheetButton(*sheet, "cancelButton")->click();
    EXPECT_TRUE(testing_support::waitUntil([&] { return closed_; }));
    EXPECT_FALSE(result_);
}

// The sheet is never shown here, so isVisible() would be false for all its widgets. isHidden()
// asks for the widget's own flag, and isVisibleTo(sheet) whether it would appear with the sheet,
// hidden parents in between included.
TEST_F(LoanDetailsSheetTest, TheCalcLinePreviewAndErcFieldFollowWhatIsTyped)
{
    NetWorthLoanDetailsSheetInput input;
    input.save = [](LoanDetails) -> QCoro::Task<> { co_return; };
    AppDialog* sheet = buildNetWorthLoanDetailsSheet(std::move(input), nullptr);
    auto* calc = sheet->findChild<QLabel*>(s("calcLine"));
    auto* preview = sheet->findChild<QWidget*>(s("calculatedPreview"));
    auto* previewLines = sheet->findChild<QLabel*>(s("previewLines"));
    auto* erc = sheetField(*sheet, "ercRateField");
    EXPECT_TRUE(calc->isHidden());
    EXPECT_FALSE(preview->isVisibleTo(sheet));
    EXPECT_FALSE(erc->isVisibleTo(sheet));

    // Each setText() updates the calc line and preview straight away; they can appear once
    // principal, rate and term are all in.
    sheetField(*sheet, "principalField")->setText(s("10000"));
    sheetField(*sheet, "aprField")->setText(s("6"));
    sheetField(*sheet, "termYearsField")->setText(s("1"));
    EXPECT_FALSE(calc->isHidden());
    EXPECT_EQ(calc->text(), s("Calc: £860.66"));
    EXPECT_TRUE(preview->isVisibleTo(sheet));
    EXPECT_EQ(previewLines->text(), s("Monthly payment: £860.66\nTotal interest: £327.97"));

    sheetField(*sheet, "paymentAmountField")->setText(s("900"));
    EXPECT_TRUE(calc->isHidden());
    EXPECT_TRUE(previewLines->text().startsWith(s("Monthly payment: £900.00\n")));

    sheet->findChild<QCheckBox*>(s("ercSwitch"))->setChecked(true);
    EXPECT_TRUE(erc->isVisibleTo(sheet));
    sheet->findChild<QCheckBox*>(s("ercSwitch"))->setChecked(false);
    EXPECT_FALSE(erc->isVisibleTo(sheet));
    // There is no parent to delete the sheet and it was never opened, so the test has to.
    delete sheet;
}

// Nothing is stored at first, so the line shows its prompt and the cross is hidden. Picking a date
// changes both, and the save afterwards hands over the picked day.
TEST_F(LoanDetailsSheetTest, TheStartLinePicksADateAndItsCrossClearsIt)
{
    std::optional<LoanDetails> saved;
    NetWorthLoanDetailsSheetInput input;
    input.save = [&](LoanDetails details) -> QCoro::Task<> {
        saved = std::move(details);
        co_return;
    };
    AppDialog* sheet = buildNetWorthLoanDetailsSheet(std::move(input), nullptr);
    auto* text = sheet->findChild<QLabel*>(s("startDateText"));
    auto* clear = sheet->findChild<QToolButton*>(s("clearStartDateButton"));
    EXPECT_EQ(text->text(), s("Tap to pick date"));
    EXPECT_TRUE(clear->isHidden());

    // The click opens a second dialog while the sheet is still waiting; the responder answers it
    // with 5 March 2024. The save is clicked later from the test, once the label shows that the
    // date has arrived.
    open(
        sheet, [](AppDialog& dialog) { dialog.findChild<QPushButton*>(s("startDateLine"))->click(); },
        QDate(2024, 3, 5));
    EXPECT_TRUE(testing_support::waitUntil([&] { return text->text() == s("5 Mar 2024"); }));
    EXPECT_FALSE(clear->isHidden());
    sheetButton(*sheet, "saveButton")->click();
    EXPECT_TRUE(testing_support::waitUntil([&] { return closed_; }));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->startDate, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(pickersShown_, 1);
}

// The line is a button among fields: Enter in a field must not open the
// picker as a dialog's default button would be pressed.
TEST_F(LoanDetailsSheetTest, EnterInAFieldOpensNoDatePicker)
{
    NetWorthLoanDetailsSheetInput input;
    input.save = [](LoanDetails) -> QCoro::Task<> { co_return; };
    QPointer<AppDialog> sheet = buildNetWorthLoanDetailsSheet(std::move(input), nullptr);
    open(sheet, [](AppDialog& dialog) {
        // Shown for real, so that the key press goes to a visible field in a dialog with its usual
        // handling of Enter.
        dialog.show();
        QLineEdit* principal = sheetField(dialog, "principalField");
        principal->setFocus();
        QTest::keyClick(principal, Qt::Key_Return);
    });
    // Gives a picker that was queued by the key press its chance to open before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(pickersShown_, 0);
    EXPECT_FALSE(closed_);
    ASSERT_TRUE(sheet);
    // The waiting coroutine writes into this fixture when the sheet closes, so the sheet is closed
    // and awaited before the test ends.
    sheet->dismiss();
    EXPECT_TRUE(testing_support::waitUntil([&] { return closed_; }));
}

} // namespace loan_details_sheet_test
