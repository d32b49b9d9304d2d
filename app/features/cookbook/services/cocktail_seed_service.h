#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

// Ten classic cocktails built into the app, so that a new cocktail book has
// something to try its screens with. Each becomes an ordinary private
// cocktail of the signed-in user; nothing marks it as a sample afterwards.
class CocktailSeedService {
public:
    // How many samples there are.
    static int sampleCount();

    // Sample `index` (from 0) as a cocktail of `ownerId`, not yet stored,
    // created at `now`. Pure, so the samples can be checked without a store.
    static Recipe buildSample(int index, const QString& ownerId, const QDateTime& now);

    // Stores every sample, in order and one after the other, as the signed-in
    // user's own private cocktails; returns how many were stored. It does not
    // look for earlier copies: a second run adds ten more. A failed creation
    // ends the import with that error and keeps those stored before it.
    static QCoro::Task<int> importSamples();
};

} // namespace orvello
