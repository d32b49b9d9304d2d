#include "app/features/cookbook/screens/recipe_nlp_import_screen.h"

namespace orvello {

// TODO(import): stub until the screen lands.
RecipeNlpImportScreen::RecipeNlpImportScreen(std::optional<RecipeRepository>, bool, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RecipeNlpImportScreen"));
}

RecipeNlpImportScreen::~RecipeNlpImportScreen() = default;

} // namespace orvello
