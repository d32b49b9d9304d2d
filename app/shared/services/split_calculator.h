#pragma once

#include "app/shared/models/rounding_policy.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// Each member's share of an expense, in the order the calculator added them.
// An invalid result has no shares and one of the fixed messages.
class SplitResult {
public:
    using Shares = std::vector<std::pair<QString, double>>;

    SplitResult(Shares shares, bool isValid, std::optional<QString> error = std::nullopt)
        : shares(std::move(shares))
        , isValid(isValid)
        , error(std::move(error))
    {
    }

    static SplitResult valid(Shares shares) { return SplitResult(std::move(shares), true); }
    static SplitResult invalid(QString error) { return SplitResult({}, false, std::move(error)); }

    // The share of `userId`, or none when the member has no entry.
    std::optional<double> shareOf(const QString& userId) const;

    Shares shares;
    bool isValid = false;
    std::optional<QString> error;
};

// Ordered maps passed in (percentages, amounts, weights, caps) are iterated
// in insertion order, so they are given as lists of pairs.
using MemberAmounts = std::vector<std::pair<QString, double>>;

// Pure functions that turn a total and its members into cent-exact shares.
class SplitCalculator {
public:
    static const QString noUsersSelected; // "No users selected"
    static const QString noNonPayerUsers; // "No non‑payer users" (U+2011)
    static const QString percentagesMustEqual100; // "Percentages must equal 100%"
    static const QString amountsDoNotSum; // "Amounts do not sum to total"
    static const QString weightsBelowZero; // "Weights add up to less than zero"

    static SplitResult equal(const QString& payerId, RoundingPolicy policy, const QStringList& memberIds, double total);
    static SplitResult equalExceptPayer(const QString& payerId, const QStringList& memberIds, double total);
    static SplitResult percentages(
        const QString& payerId, const MemberAmounts& percentages, RoundingPolicy policy, double total);
    static SplitResult customAmounts(const MemberAmounts& amounts, double total);
    static SplitResult equalWeighted(const QString& payerId, RoundingPolicy policy, const QStringList& memberIds,
        const MemberAmounts& weights, double total);
    static SplitResult equalWithPercentageCaps(const MemberAmounts& capPercentages, const QString& payerId,
        RoundingPolicy policy, const QStringList& memberIds, double total);

    // Floors one share to whole cents, forgiving the representation error of
    // shares that are already whole cents (0.29 × 100 is 28.999… in binary).
    static double floorToCent(double share);

    // Shares already worked out but shown in another currency: each in whole
    // cents, together the rounded sum of the exact amounts; the cents that
    // rounding down leaves go to the largest remainders, and between equal
    // ones first to `remainderIndex`, as the split gives its odd cent to one
    // member. Rounded one by one, three converted thirds can show a cent less
    // than the converted total above them.
    static std::vector<double> toWholeCents(const std::vector<double>& amounts, std::size_t remainderIndex);

private:
    static SplitResult applyRounding(MemberAmounts unrounded, const QString& remainderMemberId, double total);
};

} // namespace orvello
