#pragma once

namespace orvello {

// The expense claims, opened by name from the finance tools and the
// "expense_reports" favourite.
void registerExpenseClaimsFeature();

} // namespace orvello
