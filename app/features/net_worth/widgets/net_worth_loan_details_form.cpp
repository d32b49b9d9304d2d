/*
 * Turns stored loan terms into the texts of an input form, and the typed texts back into loan
 * terms. prefill() writes the amounts and buildDetails() reads them again, both under the number
 * format the form carries, so the two must change together. preview() also goes through
 * buildDetails(), which keeps the calculated lines in step with what a save would store. The start
 * date isn't typed: pickStartDate() sets it, within a span that ends on the app clock's today.
 */
#include "app/features/net_worth/widgets/net_worth_loan_details_form.h"

#include "app/features/net_worth/models/loan_calculator.h"
#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/validators.h"

#include <limits>

namespace orvello {

namespace {

QString loanDetailsFormMoney(double amount) { return netWorthCcyFull(QStringLiteral("£"), amount); }

// A term left out opens as an empty field.
QString loanDetailsFormAmountText(const std::optional<double>& amount, const QString& numberFormat)
{
    return amount ? netWorthAmountFieldText(*amount, numberFormat) : QString();
}

// Passes on the parser's empty result, so each caller decides what an unreadable amount means: the
// principal falls back to 0, the other amounts stay unset.
std::optional<double> loanDetailsFormAmount(const QString& text, const QString& numberFormat)
{
    return parseAmountInput(text.trimmed(), numberFormat);
}

// Takes a plain decimal integer whatever the number format: "25" gives 25, while "", "2.5" and
// "1,000" give no value.
std::optional<int> loanDetailsFormWholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Blank text becomes no value, so a field holding only spaces is stored as absent rather than as
// an empty string.
std::optional<QString> loanDetailsFormText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

NetWorthLoanDetailsForm NetWorthLoanDetailsForm::prefill(
    const std::optional<LoanDetails>& details, const QString& numberFormat)
{
    NetWorthLoanDetailsForm form;
    form.numberFormat = numberFormat;
    // New terms keep the class's default choices, but the number format is already set, because
    // buildDetails() needs it to read what gets typed.
    if (!details)
        return form;
    const LoanDetails& d = *details;
    form.principal = loanDetailsFormAmountText(d.principalAmount, numberFormat);
    form.apr = loanDetailsFormAmountText(d.annualPercentageRate, numberFormat);
    form.arrangementFee = loanDetailsFormAmountText(d.arrangementFee, numberFormat);
    form.otherFees = loanDetailsFormAmountText(d.otherFees, numberFormat);
    form.paymentAmount = loanDetailsFormAmountText(d.regularPaymentAmount, numberFormat);
    // 306 months open as 25 years and 6 extra months, and buildDetails() adds them up again as 25
    // * 12 + 6. At 300 the months field stays empty, and a 7-month term shows 0 years and 7
    // months.
    if (d.termMonths) {
        form.termYears = QString::number(*d.termMonths / 12);
        if (*d.termMonths % 12 > 0)
            form.extraMonths = QString::number(*d.termMonths % 12);
    }
    if (d.paymentDayOfMonth)
        form.paymentDay = QString::number(*d.paymentDayOfMonth);
    form.collateral = d.collateral.value_or(QString());
    form.conditions = d.conditions.value_or(QString());
    form.hasEarlyRepaymentCharge = d.hasEarlyRepaymentCharge;
    // The rate is written with a point whatever the format: it is read back
    // as a plain decimal number.
    if (d.earlyRepaymentChargePercent)
        form.ercRate = QString::number(*d.earlyRepaymentChargePercent, 'f', 2);
    if (d.startDate && d.startDate->isValid())
        form.startDate = d.startDate;
    form.repaymentType = d.repaymentType;
    form.paymentFrequency = d.paymentFrequency;
    form.overpayments = d.overpayments;
    return form;
}

LoanDetails NetWorthLoanDetailsForm::buildDetails() const
{
    LoanDetails d;
    d.principalAmount = loanDetailsFormAmount(principal, numberFormat).value_or(0);
    d.annualPercentageRate = loanDetailsFormAmount(apr, numberFormat);
    d.repaymentType = repaymentType;
    d.startDate = startDate;
    // Extra months beyond eleven simply add on; only a sum that an int cannot
    // hold is taken as no term, rather than wrapping into a nonsense one.
    const qint64 months
        = qint64(loanDetailsFormWholeNumber(termYears).value_or(0)) * 12 + loanDetailsFormWholeNumber(extraMonths).value_or(0);
    // Two empty fields sum to 0, which counts as no term. Empty years with 18 extra months are
    // taken as 18, and reopen as 1 year and 6 months.
    if (months >= 1 && months <= std::numeric_limits<int>::max())
        d.termMonths = int(months);
    d.paymentFrequency = paymentFrequency;
    d.regularPaymentAmount = loanDetailsFormAmount(paymentAmount, numberFormat);
    d.paymentDayOfMonth = loanDetailsFormWholeNumber(paymentDay);
    d.arrangementFee = loanDetailsFormAmount(arrangementFee, numberFormat);
    d.otherFees = loanDetailsFormAmount(otherFees, numberFormat);
    d.collateral = loanDetailsFormText(collateral);
    d.hasEarlyRepaymentCharge = hasEarlyRepaymentCharge;
    if (hasEarlyRepaymentCharge) {
        bool ok = false;
        const double rate = ercRate.trimmed().toDouble(&ok);
        if (ok)
            d.earlyRepaymentChargePercent = rate;
    }
    d.conditions = loanDetailsFormText(conditions);
    d.overpayments = overpayments;
    return d;
}

NetWorthLoanPreview NetWorthLoanDetailsForm::preview() const
{
    const LoanDetails details = buildDetails();
    const LoanCalculator calculator(details);
    const std::optional<double> payment = calculator.computedPayment();
    const std::optional<double> interest = calculator.totalInterestPayable();
    NetWorthLoanPreview preview;
    // A payment typed but unreadable is still a payment typed: no calc line
    // stands under it.
    if (payment && paymentAmount.trimmed().isEmpty())
        preview.calcLine = QStringLiteral("Calc: ") + loanDetailsFormMoney(*payment);
    if (payment)
        preview.lines << paymentFrequencyLabel(paymentFrequency) + QStringLiteral(" payment: ") + loanDetailsFormMoney(*payment);
    if (interest)
        preview.lines << QStringLiteral("Total interest: ") + loanDetailsFormMoney(*interest);
    // The cost differs from the interest only when fees are counted; without
    // interest there is no cost either.
    if (const std::optional<double> cost = calculator.totalCostOfBorrowing(); cost && interest && *cost != *interest)
        preview.lines << QStringLiteral("Total cost of borrowing: ") + loanDetailsFormMoney(*cost);
    return preview;
}

QString NetWorthLoanDetailsForm::startDateText() const
{
    if (!startDate)
        return QStringLiteral("Tap to pick date");
    return netWorthDayText(*startDate);
}

void NetWorthLoanDetailsForm::pickStartDate(const QDate& date)
{
    // The picker offers nothing else; a date from anywhere else outside its
    // span changes nothing either.
    if (!date.isValid() || date < earliestStart() || date > latestStart())
        return;
    // Stored as the first moment of that day in local time; pickerInitialDate() converts to local
    // time before taking the date, so it gets the same day back.
    startDate = date.startOfDay();
}

QDate NetWorthLoanDetailsForm::earliestStart() { return QDate(1970, 1, 1); }

// Worked out at each call, so the limit moves on when the local day changes while the form is
// open.
QDate NetWorthLoanDetailsForm::latestStart() { return Clock::now().toLocalTime().date(); }

QDate NetWorthLoanDetailsForm::pickerInitialDate() const
{
    const QDate today = latestStart();
    if (!startDate)
        return today;
    const QDate chosen = startDate->toLocalTime().date();
    if (chosen > today || chosen < earliestStart())
        return today;
    return chosen;
}

} // namespace orvello
