#pragma once

#include <QString>

namespace orvello {

enum class ActivityType { expenseAdded, expenseEdited, expenseDeleted, paymentAdded, paymentDeleted };

QString activityTypeName(ActivityType type);
// Exact, case-sensitive; anything else is `expenseAdded`.
ActivityType activityTypeFromName(const QString& name);
// "ActivityType.expenseAdded", for logs.
QString toString(ActivityType type);

} // namespace orvello
