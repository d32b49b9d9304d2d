#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace orvello {

class StepsTabState;

// The method of the recipe being edited, with its entry form and, while a
// step is edited, its links to the recipe's ingredients. It stores nothing:
// every change hands the whole new list to `onChanged`.
class StepsTab : public QWidget {
    Q_OBJECT
public:
    StepsTab(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients,
             std::function<void(const std::vector<RecipeStep>&)> onChanged,
             QWidget* parent = nullptr);
    ~StepsTab() override;

    // Starts again from the editor's current lists, with an empty form, as
    // when the tab is shown anew.
    void setLists(std::vector<RecipeStep> steps, std::vector<RecipeIngredient> ingredients);

    StepsTabState& state();

private:
    void submit();
    void rebuildList();
    void showForm();

    struct Ui;
    std::unique_ptr<StepsTabState> state_;
    std::unique_ptr<Ui> ui_;
};

} // namespace orvello
