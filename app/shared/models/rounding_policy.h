#pragma once

#include <QString>

namespace orvello {

// Who absorbs the cent remainder when an expense is split.
enum class RoundingPolicy { payer, firstUser, specificUser };

QString roundingPolicyName(RoundingPolicy policy);
// Exact, case-sensitive; anything else (missing, other case) is `payer`.
RoundingPolicy roundingPolicyFromName(const QString& name);
// "RoundingPolicy.payer", for logs.
QString toString(RoundingPolicy policy);

} // namespace orvello
