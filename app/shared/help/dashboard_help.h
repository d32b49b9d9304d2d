#pragma once

#include "app/shared/help/help_section.h"

#include <vector>

namespace orvello {

// The help of the dashboard, which the games hub shares.
const std::vector<HelpSection>& dashboardHelpSections();

} // namespace orvello
