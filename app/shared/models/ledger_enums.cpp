// Name tables of the ledger's stored enumerations and the recurrence step.
#include "app/shared/models/activity_type.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/models/recurrence_rule.h"
#include "app/shared/models/rounding_policy.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>

namespace orvello {

namespace {

// These tables hold no enum values, so a name's position is what ties it to its value. Keep the
// order in step with the enums, and the spelling in step with names already stored.
constexpr std::array<const char*, 3> roundingPolicyNames {"payer", "firstUser", "specificUser"};
constexpr std::array<const char*, 4> recurrenceRuleNames {"none", "weekly", "monthly", "yearly"};
constexpr std::array<const char*, 5> activityTypeNames {
    "expenseAdded", "expenseEdited", "expenseDeleted", "paymentAdded", "paymentDeleted"};

// Local midnight of year/month/day, with the day clamped to the month's
// length: stepping from 31 January must land in February, not in March.
QDateTime clampedMidnight(int year, int month, int day)
{
    // The first exists in every month, so this date gives the length even when the wanted day does
    // not exist: day 31 in February becomes 28 in 2023 and 29 in 2024.
    const int lastDay = QDate(year, month, 1).daysInMonth();
    const QDate date(year, month, std::min(day, lastDay));
    return QDateTime(date, QTime(0, 0));
}

} // namespace

QString roundingPolicyName(RoundingPolicy policy) { return fields::enumName(roundingPolicyNames, policy); }

RoundingPolicy roundingPolicyFromName(const QString& name)
{
    return fields::enumFromName<RoundingPolicy>(roundingPolicyNames, name).value_or(RoundingPolicy::payer);
}

QString toString(RoundingPolicy policy) { return QStringLiteral("RoundingPolicy.") + roundingPolicyName(policy); }

QString recurrenceRuleName(RecurrenceRule rule) { return fields::enumName(recurrenceRuleNames, rule); }

RecurrenceRule recurrenceRuleFromName(const QString& name)
{
    // An unknown name reads as none, for which nextDate gives no date, so an unreadable rule does
    // not repeat.
    return fields::enumFromName<RecurrenceRule>(recurrenceRuleNames, name).value_or(RecurrenceRule::none);
}

QString toString(RecurrenceRule rule) { return QStringLiteral("RecurrenceRule.") + recurrenceRuleName(rule); }

QString activityTypeName(ActivityType type) { return fields::enumName(activityTypeNames, type); }

ActivityType activityTypeFromName(const QString& name)
{
    return fields::enumFromName<ActivityType>(activityTypeNames, name).value_or(ActivityType::expenseAdded);
}

QString toString(ActivityType type) { return QStringLiteral("ActivityType.") + activityTypeName(type); }

// Gives the date that follows `from`, or nothing when the rule is none or `from` is invalid.
// Weekly steps keep the time part, while monthly and yearly steps land on local midnight and drop
// it.
std::optional<QDateTime> nextDate(RecurrenceRule rule, const QDateTime& from)
{
    if (!from.isValid())
        return std::nullopt;
    switch (rule) {
    case RecurrenceRule::none:
        return std::nullopt;
    case RecurrenceRule::weekly:
        // Adds 604800 seconds of elapsed time, not seven calendar days.
        return from.addSecs(7 * 24 * 60 * 60);
    case RecurrenceRule::monthly: {
        // The local calendar date decides which day is stepped, so a UTC time close to midnight
        // may count as the neighbouring day.
        const QDate d = from.toLocalTime().date();
        // December wraps to January of the next year: 15 December 2024 gives 15 January 2025. The
        // original day is not remembered after a clamp, so feeding results back in goes from 31
        // January 2023 to 28 February and then to 28 March.
        const int month = d.month() == 12 ? 1 : d.month() + 1;
        const int year = d.month() == 12 ? d.year() + 1 : d.year();
        return clampedMidnight(year, month, d.day());
    }
    case RecurrenceRule::yearly: {
        const QDate d = from.toLocalTime().date();
        // The clamp matters for leap days: 29 February 2024 gives 28 February 2025.
        return clampedMidnight(d.year() + 1, d.month(), d.day());
    }
    }
    return std::nullopt;
}

} // namespace orvello
