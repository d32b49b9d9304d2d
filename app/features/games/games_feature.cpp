/*
 * Registers a builder that returns a new, parentless games hub per call and ignores the arguments
 * passed.
 */
#include "app/features/games/games_feature.h"

#include "app/features/games/my_games_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerGamesFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kMyGames, [](const QVariantMap&) -> QWidget* { return new MyGamesScreen(); });
}

} // namespace orvello
