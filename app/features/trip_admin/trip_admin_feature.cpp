#include "app/features/trip_admin/trip_admin_feature.h"

#include "app/features/trip_admin/screens/traveller_profile_screen.h"
#include "app/features/trip_admin/screens/trip_bookings_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerTripAdminFeature()
{
    // Opened from the user's own profile screen; it takes no params.
    ScreenRegistry::instance().setBuilder(
        screens::kTravellerProfile, [](const QVariantMap&) -> QWidget* { return new TravellerProfileScreen(); });
    // Opened from the trip hub; params as in screen_registry.h.
    ScreenRegistry::instance().setBuilder(screens::kTripBookings, [](const QVariantMap& params) -> QWidget* {
        return new TripBookingsScreen(TripBookingsArgs::fromParams(params));
    });
}

} // namespace orvello
