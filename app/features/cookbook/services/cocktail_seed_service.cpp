#include "app/features/cookbook/services/cocktail_seed_service.h"

namespace orvello {

int CocktailSeedService::sampleCount() { return 0; }

Recipe CocktailSeedService::buildSample(int, const QString& ownerId, const QDateTime& now)
{
    Recipe recipe;
    recipe.ownerId = ownerId;
    recipe.createdAt = now;
    return recipe;
}

QCoro::Task<int> CocktailSeedService::importSamples() { co_return 0; }

} // namespace orvello
