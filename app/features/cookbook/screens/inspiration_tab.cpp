#include "app/features/cookbook/screens/inspiration_tab.h"

namespace orvello {

InspirationTab::InspirationTab(bool canPublish, RecipeRepository repo, QWidget* parent)
    : QWidget(parent)
    , canPublish_(canPublish)
    , repo_(std::move(repo))
{
}

InspirationTab::~InspirationTab() = default;

void InspirationTab::setCanPublish(bool canPublish) { canPublish_ = canPublish; }

} // namespace orvello
