/*
 * Turns the terms of a loan and its extra repayments into document maps and back, and gives the
 * names and labels of their two choices. Reading goes through the fields helpers, which supply a
 * default or an empty optional for a missing key; writing leaves unset optionals out, so a key
 * that is absent means the same in both directions. The two choices are stored by name, found
 * through small tables indexed by the enum's value. LoanDetails calls on LoanOverpayment for each
 * entry of its list.
 */
#include "app/features/net_worth/models/loan_details.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

#include <array>

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// The position in each table is the enum's value, so the order here must match the enum in the
// header: "monthly" is at 2, as is PaymentFrequency::monthly. A new enumerator needs its name at
// the same place and a larger size. A table with too few names still compiles, with null pointers
// at its end.
constexpr std::array<const char*, 5> kFrequencyNames{"weekly", "fortnightly", "monthly", "quarterly", "annually"};
constexpr std::array<const char*, 3> kRepaymentNames{"capitalAndInterest", "interestOnly", "bulletRepayment"};

// An unset value writes no key at all, rather than a zero or a null, so that it reads back as
// unset.
void putIf(docstore::Map& map, const char* name, const std::optional<double>& value)
{
    if (value)
        map[key(name)] = *value;
}
void putIf(docstore::Map& map, const char* name, const std::optional<QString>& value)
{
    if (value)
        map[key(name)] = *value;
}
void putIf(docstore::Map& map, const char* name, const std::optional<int>& value)
{
    // Widened explicitly so that the map gets a 64-bit integer, not a double.
    if (value)
        map[key(name)] = qint64(*value);
}

} // namespace

QString paymentFrequencyName(PaymentFrequency frequency)
{
    // Indexed without a range check: the value must be one of the declared enumerators.
    return QString::fromLatin1(kFrequencyNames[size_t(frequency)]);
}

QString paymentFrequencyLabel(PaymentFrequency frequency)
{
    // The switch has no default, so a compiler can warn when a new enumerator has no label. The
    // return after it serves only a value outside the enum.
    switch (frequency) {
    case PaymentFrequency::weekly: return QStringLiteral("Weekly");
    case PaymentFrequency::fortnightly: return QStringLiteral("Fortnightly");
    case PaymentFrequency::monthly: return QStringLiteral("Monthly");
    case PaymentFrequency::quarterly: return QStringLiteral("Quarterly");
    case PaymentFrequency::annually: return QStringLiteral("Annually");
    }
    return QStringLiteral("Monthly");
}

QString loanRepaymentTypeLabel(LoanRepaymentType type)
{
    switch (type) {
    case LoanRepaymentType::capitalAndInterest: return QStringLiteral("Capital & Interest");
    case LoanRepaymentType::interestOnly: return QStringLiteral("Interest Only");
    case LoanRepaymentType::bulletRepayment: return QStringLiteral("Bullet Repayment");
    }
    return QStringLiteral("Capital & Interest");
}

PaymentFrequency paymentFrequencyFromFirestore(const QString& name)
{
    // A linear search that turns the position found back into the enum: "quarterly" matches at 3
    // and gives PaymentFrequency(3). The comparison is case-sensitive, so "Monthly" matches
    // nothing and reaches the fallback.
    for (size_t i = 0; i < kFrequencyNames.size(); ++i)
        if (name == QLatin1String(kFrequencyNames[i]))
            return PaymentFrequency(i);
    return PaymentFrequency::monthly;
}

QString loanRepaymentTypeName(LoanRepaymentType type)
{
    return QString::fromLatin1(kRepaymentNames[size_t(type)]);
}

LoanRepaymentType loanRepaymentTypeFromFirestore(const QString& name)
{
    for (size_t i = 0; i < kRepaymentNames.size(); ++i)
        if (name == QLatin1String(kRepaymentNames[i]))
            return LoanRepaymentType(i);
    return LoanRepaymentType::capitalAndInterest;
}

LoanOverpayment LoanOverpayment::fromJson(const docstore::Map& map)
{
    // Read once, so that an entry lacking both id and date gets the same moment for the two.
    const QDateTime now = Clock::now();
    LoanOverpayment o;
    // The stand-by id is the reading time in milliseconds. It is not stored by reading, so the
    // same entry gets another id at a later reading until it is written back.
    o.id = fields::optString(map, "id").value_or(QString::number(now.toMSecsSinceEpoch()));
    o.date = fields::optTimestamp(map, "date").value_or(now);
    o.amount = fields::number(map, "amount");
    o.note = fields::optString(map, "note");
    return o;
}

docstore::Map LoanOverpayment::toJson() const
{
    docstore::Map m;
    m[key("id")] = id;
    m[key("date")] = fields::timestamp(date);
    m[key("amount")] = amount;
    putIf(m, "note", note);
    return m;
}

LoanDetails LoanDetails::fromJson(const docstore::Map& map)
{
    LoanDetails d;
    d.principalAmount = fields::number(map, "principalAmount");
    d.annualPercentageRate = fields::optDouble(map, "annualPercentageRate");
    d.arrangementFee = fields::optDouble(map, "arrangementFee");
    d.otherFees = fields::optDouble(map, "otherFees");
    d.startDate = fields::optTimestamp(map, "startDate");
    d.termMonths = fields::optInt(map, "termMonths");
    // The choices are plain members, not optionals, so a missing name ends as capitalAndInterest
    // here and as monthly on the next line.
    d.repaymentType = loanRepaymentTypeFromFirestore(fields::string(map, "repaymentType"));
    d.paymentFrequency = paymentFrequencyFromFirestore(fields::string(map, "paymentFrequency"));
    d.regularPaymentAmount = fields::optDouble(map, "regularPaymentAmount");
    d.paymentDayOfMonth = fields::optInt(map, "paymentDayOfMonth");
    d.collateral = fields::optString(map, "collateral");
    d.hasEarlyRepaymentCharge = fields::boolean(map, "hasEarlyRepaymentCharge");
    d.earlyRepaymentChargePercent = fields::optDouble(map, "earlyRepaymentChargePercent");
    d.conditions = fields::optString(map, "conditions");
    // A null pointer means there is no usable list, and overpayments stays empty. Entries keep
    // their stored order.
    if (const docstore::Array* list = fields::optArray(map, "overpayments")) {
        for (const docstore::Value& entry : *list)
            if (entry.isMap())
                d.overpayments.push_back(LoanOverpayment::fromJson(entry.toMap()));
    }
    return d;
}

docstore::Map LoanDetails::toJson() const
{
    docstore::Map m;
    m[key("principalAmount")] = principalAmount;
    putIf(m, "annualPercentageRate", annualPercentageRate);
    putIf(m, "arrangementFee", arrangementFee);
    putIf(m, "otherFees", otherFees);
    if (startDate)
        m[key("startDate")] = fields::timestamp(*startDate);
    putIf(m, "termMonths", termMonths);
    // The two choices, the principal and the charge flag are written even at their defaults,
    // unlike the optional fields around them.
    m[key("repaymentType")] = loanRepaymentTypeName(repaymentType);
    m[key("paymentFrequency")] = paymentFrequencyName(paymentFrequency);
    putIf(m, "regularPaymentAmount", regularPaymentAmount);
    putIf(m, "paymentDayOfMonth", paymentDayOfMonth);
    putIf(m, "collateral", collateral);
    m[key("hasEarlyRepaymentCharge")] = hasEarlyRepaymentCharge;
    putIf(m, "earlyRepaymentChargePercent", earlyRepaymentChargePercent);
    putIf(m, "conditions", conditions);
    // A missing list and an empty one read back alike, so nothing is lost by leaving the key out.
    if (!overpayments.empty()) {
        docstore::Array list;
        for (const LoanOverpayment& o : overpayments)
            list.emplace_back(o.toJson());
        m[key("overpayments")] = std::move(list);
    }
    return m;
}

} // namespace orvello
