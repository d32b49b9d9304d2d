/*
 * Registers a builder that makes a new chat screen without a parent on each call and ignores the
 * arguments it is given.
 */
#include "app/features/assistant/assistant_feature.h"

#include "app/features/assistant/ai_assistant_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerAssistantFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kAiAssistant, [](const QVariantMap&) -> QWidget* { return new AiAssistantScreen(); });
}

} // namespace orvello
