#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

enum class RecurrenceRule { none, weekly, monthly, yearly };

QString recurrenceRuleName(RecurrenceRule rule);
// Exact, case-sensitive; anything else is `none`.
RecurrenceRule recurrenceRuleFromName(const QString& name);
// "RecurrenceRule.none", for logs.
QString toString(RecurrenceRule rule);

// The next due date after `from`: none for `none`; seven 24-hour days later
// for `weekly`; local midnight of the same day next month or next year for
// `monthly` and `yearly`, the day clamped to the end of a shorter month.
std::optional<QDateTime> nextDate(RecurrenceRule rule, const QDateTime& from);

} // namespace orvello
