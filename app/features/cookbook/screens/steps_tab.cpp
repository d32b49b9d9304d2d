#include "app/features/cookbook/screens/steps_tab.h"

#include "app/features/cookbook/screens/steps_tab_state.h"

namespace orvello {

struct StepsTab::Ui {};

StepsTab::StepsTab(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients,
                   std::function<void(const std::vector<RecipeStep>&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , state_(std::make_unique<StepsTabState>(std::move(steps), std::move(ingredients), std::move(onChanged)))
    , ui_(std::make_unique<Ui>())
{
}

StepsTab::~StepsTab() = default;

void StepsTab::setLists(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients)
{
    state_->reset(std::move(steps), std::move(ingredients));
}

StepsTabState& StepsTab::state() { return *state_; }

} // namespace orvello
