#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

// The facts one known recipe title should carry.
struct RecipeMetadataRow {
    QString title;
    QString cuisineType;
    int cookMinutes = 0;
    QStringList dietaryFlags;
};

// What one metadata run did: table rows that changed no recipe, and recipes
// changed. The two always add up to the table's length.
struct RecipeMetadataCounts {
    int skipped = 0;
    int updated = 0;
};

// Brings a known set of cook book recipes up to date without opening each:
// cuisine, cooking time and dietary labels come from a table built into the
// app and are written into the signed-in user's own recipes of those titles.
class CookbookImportService {
public:
    // The built-in table, in its order; titles differ even in lower case.
    static const std::vector<RecipeMetadataRow>& recipeMetadataTable();

    // Matches each row by title (case and surrounding blanks ignored) among
    // the user's own cook book recipes and replaces the three fields; the
    // rest of a recipe, its version included, stays. Of recipes sharing a
    // title only the least recently updated one is changed. A failed write
    // counts its row as skipped and the others are still tried; a failed
    // read fails the whole run before anything is written. Throws "Not
    // signed in" when nobody is.
    static QCoro::Task<RecipeMetadataCounts> applyRecipeMetadata();
};

} // namespace orvello
