/*
 * Registers a builder that makes a new, parentless finance hub on each call and ignores the
 * arguments it is given.
 */
#include "app/features/finance/finance_feature.h"

#include "app/features/finance/finance_assistants_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerFinanceFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kFinanceAssistants, [](const QVariantMap&) -> QWidget* { return new FinanceAssistantsScreen(); });
}

} // namespace orvello
