#pragma once

#include "app/features/net_worth/models/loan_details.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// What the sheet works out from the typed terms at each keystroke.
struct NetWorthLoanPreview {
    // "Calc: " and the worked-out payment while the payment field is empty
    // and a payment can be worked out; none otherwise.
    std::optional<QString> calcLine{};
    // The lines of the calculated preview; empty when there is nothing to
    // preview (no payment typed and no rate or term to work one out).
    QStringList lines{};
};

// What the loan details sheet holds while the person types: the texts of
// its fields as typed, its choices, the start date and the switch. It reads
// nothing back into the fields, so the sheet redraws from it without
// moving anyone's cursor.
class NetWorthLoanDetailsForm {
public:
    QString principal;
    QString apr;
    QString termYears;
    QString extraMonths;
    QString paymentAmount;
    QString paymentDay;
    QString arrangementFee;
    QString otherFees;
    QString collateral;
    QString ercRate;
    QString conditions;
    // A stored start keeps its time of day until another date is picked.
    std::optional<QDateTime> startDate;
    LoanRepaymentType repaymentType = LoanRepaymentType::capitalAndInterest;
    PaymentFrequency paymentFrequency = PaymentFrequency::monthly;
    bool hasEarlyRepaymentCharge = false;
    // Never shown or changed here; saved back as they came.
    std::vector<LoanOverpayment> overpayments;
    // "ukUs" or "european": how the amounts are written and read.
    QString numberFormat = QStringLiteral("ukUs");

    // Empty fields and the default choices for new terms; otherwise every
    // figure written so that saving the untouched form stores it unchanged.
    static NetWorthLoanDetailsForm prefill(const std::optional<LoanDetails>& details, const QString& numberFormat);

    // The terms as typed. Nothing is refused: what cannot be read is left
    // out, and an unreadable principal is 0.
    LoanDetails buildDetails() const;

    // The calc line and the preview, from one reading of the terms.
    NetWorthLoanPreview preview() const;

    // The second line of the start-date line.
    QString startDateText() const;
    // A date outside the picker's span changes nothing.
    void pickStartDate(const QDate& date);

    // The span the date picker allows: a loan cannot start in the future.
    static QDate earliestStart();
    static QDate latestStart();
    // The picker opens on the chosen date, or today when there is none or
    // when a stored start lies after today.
    QDate pickerInitialDate() const;
};

} // namespace orvello
