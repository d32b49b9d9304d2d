/*
 * Ties the message centre's key to a builder that makes a new screen on each call and ignores its
 * arguments.
 */
#include "app/features/notifications/notifications_feature.h"

#include "app/features/notifications/message_centre_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerNotificationsFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kMessageCentre, [](const QVariantMap&) -> QWidget* { return new MessageCentreScreen(); });
}

} // namespace orvello
