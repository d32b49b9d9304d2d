#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvello {

enum class PaymentFrequency { weekly, fortnightly, monthly, quarterly, annually };
enum class LoanRepaymentType { capitalAndInterest, interestOnly, bulletRepayment };

QString paymentFrequencyName(PaymentFrequency frequency);
// Exact names only; anything else is monthly.
PaymentFrequency paymentFrequencyFromFirestore(const QString& name);
QString loanRepaymentTypeName(LoanRepaymentType type);
// Exact names only; anything else is capitalAndInterest.
LoanRepaymentType loanRepaymentTypeFromFirestore(const QString& name);

// What a person reads for each choice ("Monthly", "Capital & Interest"),
// the same on the loan's card and in its form.
QString paymentFrequencyLabel(PaymentFrequency frequency);
QString loanRepaymentTypeLabel(LoanRepaymentType type);
// Every choice in the order a form offers it.
inline constexpr std::array<PaymentFrequency, 5> kPaymentFrequencies{PaymentFrequency::weekly,
    PaymentFrequency::fortnightly, PaymentFrequency::monthly, PaymentFrequency::quarterly, PaymentFrequency::annually};
inline constexpr std::array<LoanRepaymentType, 3> kLoanRepaymentTypes{
    LoanRepaymentType::capitalAndInterest, LoanRepaymentType::interestOnly, LoanRepaymentType::bulletRepayment};

// One extra repayment of a loan.
class LoanOverpayment {
public:
    QString id;
    QDateTime date;
    double amount = 0;
    std::optional<QString> note;

    // Never throws: a missing id or date takes the reading time, a value of
    // the wrong kind reads as missing.
    static LoanOverpayment fromJson(const docstore::Map& map);
    docstore::Map toJson() const;

    friend bool operator==(const LoanOverpayment&, const LoanOverpayment&) = default;
};

// The terms of a loan, stored as the map "loanDetails" of an item and
// carried the same way by a co-owner's proposed update.
class LoanDetails {
public:
    double principalAmount = 0;
    std::optional<double> annualPercentageRate;
    std::optional<double> arrangementFee;
    std::optional<double> otherFees;
    std::optional<QDateTime> startDate;
    std::optional<int> termMonths;
    LoanRepaymentType repaymentType = LoanRepaymentType::capitalAndInterest;
    PaymentFrequency paymentFrequency = PaymentFrequency::monthly;
    std::optional<double> regularPaymentAmount;
    std::optional<int> paymentDayOfMonth;
    std::optional<QString> collateral;
    bool hasEarlyRepaymentCharge = false;
    std::optional<double> earlyRepaymentChargePercent;
    std::optional<QString> conditions;
    std::vector<LoanOverpayment> overpayments;

    // Never throws: missing keys and values of the wrong kind take their
    // defaults; overpayment entries that are not maps are skipped.
    static LoanDetails fromJson(const docstore::Map& map);
    // Unset optional fields and an empty overpayment list are left out.
    docstore::Map toJson() const;

    friend bool operator==(const LoanDetails&, const LoanDetails&) = default;
};

} // namespace orvello
