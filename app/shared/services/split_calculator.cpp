#include "app/shared/services/split_calculator.h"

#include <QHash>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

const QString SplitCalculator::noUsersSelected = u"No users selected"_s;
const QString SplitCalculator::noNonPayerUsers = u"No non\u2011payer users"_s;
const QString SplitCalculator::percentagesMustEqual100 = u"Percentages must equal 100%"_s;
const QString SplitCalculator::amountsDoNotSum = u"Amounts do not sum to total"_s;
const QString SplitCalculator::weightsBelowZero = u"Weights add up to less than zero"_s;

namespace {

// Members in list order, each once: a second listing adds no entry.
class OrderedShares {
public:
    void set(const QString& id, double value)
    {
        const auto it = index_.constFind(id);
        if (it != index_.constEnd()) {
            shares_[*it].second = value;
            return;
        }
        index_.insert(id, qsizetype(shares_.size()));
        shares_.emplace_back(id, value);
    }
    void add(const QString& id, double value)
    {
        const auto it = index_.constFind(id);
        if (it != index_.constEnd())
            shares_[*it].second += value;
        else
            set(id, value);
    }
    MemberAmounts take() { return std::move(shares_); }

private:
    MemberAmounts shares_;
    QHash<QString, qsizetype> index_;
};

QString remainderMember(RoundingPolicy policy, const QString& payerId, const QString& firstId)
{
    // `specificUser` has no chosen member of its own here: like `payer`, it
    // uses whoever is passed in the payer position.
    return policy == RoundingPolicy::firstUser ? firstId : payerId;
}

// A few units in the last place of `x`, never less than those of 1: values
// near zero carry the error of the larger numbers they were computed from.
double representationSlack(double x) { return 16.0 * DBL_EPSILON * std::max(1.0, std::abs(x)); }

double weightOf(const MemberAmounts& weights, const QString& id)
{
    for (const auto& [member, weight] : weights) {
        if (member == id)
            return weight;
    }
    return 1.0;
}

} // namespace

std::optional<double> SplitResult::shareOf(const QString& userId) const
{
    for (const auto& [id, share] : shares) {
        if (id == userId)
            return share;
    }
    return std::nullopt;
}

double SplitCalculator::floorToCent(double share)
{
    const double scaled = share * 100.0;
    const double nearest = std::round(scaled);
    // A share that is a whole number of cents up to a few units in the last
    // place keeps that cent; anything further from it is floored as usual.
    // The slack must stay at representation size: a tolerance that grows
    // faster than the ulp would round up real fractions of a cent on large
    // totals and leave a negative leftover.
    if (std::abs(scaled - nearest) <= representationSlack(scaled))
        return nearest / 100.0;
    return std::floor(scaled) / 100.0;
}

std::vector<double> SplitCalculator::toWholeCents(const std::vector<double>& amounts, std::size_t remainderIndex)
{
    std::vector<double> out(amounts.size(), 0.0);
    if (amounts.empty())
        return out;
    double exact = 0.0;
    for (const double a : amounts)
        exact += a;
    // A negative total (a refund) is floored towards zero like a positive
    // one, so its odd cents land on the same members.
    const double sign = exact < 0 ? -1.0 : 1.0;
    std::vector<long long> cents(amounts.size());
    // What each floor dropped, in millionths of a cent, so that shares equal
    // but for binary noise compare equal.
    std::vector<long long> below(amounts.size());
    long long sum = 0;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        const double scaled = sign * amounts[i];
        cents[i] = std::llround(floorToCent(scaled) * 100.0);
        below[i] = std::llround((scaled * 100.0 - double(cents[i])) * 1e6);
        sum += cents[i];
    }
    // The cents the floors left go to the largest remainders, so no share is
    // a cent or more from its exact amount; equal remainders (equal shares)
    // give the first odd cent to the member the split gives it to.
    const std::size_t first = std::min(remainderIndex, amounts.size() - 1);
    std::vector<std::size_t> order(amounts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (below[a] != below[b])
            return below[a] > below[b];
        return a == first && b != first;
    });
    long long left = std::llround(std::abs(exact) * 100.0) - sum;
    for (std::size_t k = 0; left > 0; k = (k + 1) % order.size(), --left)
        ++cents[order[k]];
    for (std::size_t k = 0; left < 0; k = (k + 1) % order.size(), ++left)
        --cents[order[order.size() - 1 - k]];
    for (std::size_t i = 0; i < amounts.size(); ++i)
        out[i] = sign * double(cents[i]) / 100.0;
    return out;
}

SplitResult SplitCalculator::applyRounding(MemberAmounts unrounded, const QString& remainderMemberId, double total)
{
    OrderedShares result;
    double sum = 0.0;
    double absSum = 0.0;
    for (const auto& [id, share] : unrounded) {
        const double floored = floorToCent(share);
        result.set(id, floored);
        sum += floored;
        absSum += std::abs(floored);
    }
    const double leftover = total - sum;
    const double leftoverCents = std::round(leftover * 100.0);
    double remainder = leftoverCents / 100.0;
    // A total with more than two decimals (a three-decimal currency) has a
    // part below the cent that no floored share carries; it goes with the
    // leftover cents, or the shares would no longer add up to the total.
    // What is left of a whole-cent total is only the rounding of the sum.
    const double belowCent = leftover - remainder;
    if (std::abs(belowCent) > representationSlack(absSum + std::abs(total)) * double(unrounded.size() + 1))
        remainder += belowCent;
    result.add(remainderMemberId, remainder);
    return SplitResult::valid(result.take());
}

SplitResult SplitCalculator::equal(
    const QString& payerId, RoundingPolicy policy, const QStringList& memberIds, double total)
{
    if (memberIds.isEmpty())
        return SplitResult::invalid(noUsersSelected);
    const double each = total / double(memberIds.size());
    OrderedShares shares;
    for (const QString& id : memberIds)
        shares.set(id, each);
    return applyRounding(shares.take(), remainderMember(policy, payerId, memberIds.first()), total);
}

SplitResult SplitCalculator::equalExceptPayer(const QString& payerId, const QStringList& memberIds, double total)
{
    QStringList others;
    for (const QString& id : memberIds) {
        if (id != payerId)
            others.push_back(id);
    }
    if (others.isEmpty())
        return SplitResult::invalid(noNonPayerUsers);
    const double each = total / double(others.size());
    OrderedShares shares;
    for (const QString& id : others)
        shares.set(id, each);
    return applyRounding(shares.take(), payerId, total);
}

SplitResult SplitCalculator::percentages(
    const QString& payerId, const MemberAmounts& percentages, RoundingPolicy policy, double total)
{
    double sum = 0.0;
    for (const auto& entry : percentages)
        sum += entry.second;
    if (std::abs(sum - 100.0) > 0.01)
        return SplitResult::invalid(percentagesMustEqual100);
    OrderedShares shares;
    for (const auto& [id, percentage] : percentages)
        shares.set(id, total * percentage / 100.0);
    const QString first = percentages.empty() ? QString() : percentages.front().first;
    return applyRounding(shares.take(), remainderMember(policy, payerId, first), total);
}

SplitResult SplitCalculator::customAmounts(const MemberAmounts& amounts, double total)
{
    double sum = 0.0;
    for (const auto& entry : amounts)
        sum += entry.second;
    if (std::abs(sum - total) > 0.01)
        return SplitResult::invalid(amountsDoNotSum);
    OrderedShares shares;
    for (const auto& [id, amount] : amounts)
        shares.set(id, amount);
    return SplitResult::valid(shares.take());
}

SplitResult SplitCalculator::equalWeighted(const QString& payerId, RoundingPolicy policy,
    const QStringList& memberIds, const MemberAmounts& weights, double total)
{
    if (memberIds.isEmpty())
        return SplitResult::invalid(noUsersSelected);
    double weightSum = 0.0;
    for (const QString& id : memberIds)
        weightSum += weightOf(weights, id);
    // Weights below zero would hand out shares of the other sign than the
    // total; members who all weigh nothing leave nobody to carry it, and
    // dividing by that sum would give NaN shares marked as valid.
    if (weightSum < 0.0)
        return SplitResult::invalid(weightsBelowZero);
    if (!(weightSum > 0.0) || !std::isfinite(weightSum))
        return SplitResult::invalid(noUsersSelected);
    OrderedShares shares;
    for (const QString& id : memberIds)
        shares.set(id, weightOf(weights, id) * total / weightSum);
    return applyRounding(shares.take(), remainderMember(policy, payerId, memberIds.first()), total);
}

SplitResult SplitCalculator::equalWithPercentageCaps(const MemberAmounts& capPercentages, const QString& payerId,
    RoundingPolicy policy, const QStringList& memberIds, double total)
{
    if (memberIds.isEmpty())
        return SplitResult::invalid(noUsersSelected);
    const double n = double(memberIds.size());
    const double equalShare = total / n;
    OrderedShares shares;
    QStringList uncapped;
    double released = 0.0;
    for (const QString& id : memberIds) {
        double fraction = 1.0;
        for (const auto& [member, cap] : capPercentages) {
            if (member == id) {
                fraction = cap / 100.0;
                break;
            }
        }
        if (fraction >= 1.0) {
            shares.set(id, equalShare);
            uncapped.push_back(id);
        } else {
            shares.set(id, fraction * equalShare);
            released += (1.0 - fraction) * equalShare;
        }
    }
    // A member listed twice keeps one entry and takes one part of what is
    // spread, as in `equal`: the part of the second listing goes to the
    // remainder member in the rounding step.
    if (!uncapped.isEmpty()) {
        const double extra = released / double(uncapped.size());
        uncapped.removeDuplicates();
        for (const QString& id : uncapped)
            shares.add(id, extra);
    } else {
        // Everyone is capped: the released part is spread over all members,
        // so between them they still carry the whole total.
        const double extra = released / n;
        QStringList members = memberIds;
        members.removeDuplicates();
        for (const QString& id : members)
            shares.add(id, extra);
    }
    return applyRounding(shares.take(), remainderMember(policy, payerId, memberIds.first()), total);
}

} // namespace orvello
