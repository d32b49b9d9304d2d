#include "app/features/cookbook/screens/ingredients_tab.h"

#include "app/features/cookbook/screens/ingredients_tab_state.h"

namespace orvello {

struct IngredientsTab::Ui {};

IngredientsTab::IngredientsTab(std::vector<RecipeIngredient> items,
                               std::function<void(const std::vector<RecipeIngredient>&)> onChanged,
                               QWidget* parent)
    : QWidget(parent)
    , state_(std::make_unique<IngredientsTabState>(std::move(items), std::move(onChanged)))
    , ui_(std::make_unique<Ui>())
{
}

IngredientsTab::~IngredientsTab() = default;

void IngredientsTab::setItems(std::vector<RecipeIngredient> items) { state_->reset(std::move(items)); }

IngredientsTabState& IngredientsTab::state() { return *state_; }

} // namespace orvello
