#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvello {

class IngredientsTabState;

// The ingredient list of the recipe being edited, with its entry form. It
// stores nothing: every change hands the whole new list to `onChanged`, and
// the editor saves it with the recipe.
class IngredientsTab : public QWidget {
    Q_OBJECT
public:
    IngredientsTab(std::vector<RecipeIngredient> items,
                   std::function<void(const std::vector<RecipeIngredient>&)> onChanged,
                   QWidget* parent = nullptr);
    ~IngredientsTab() override;

    // Starts again from the editor's current list, with an empty form, as
    // when the tab is shown anew.
    void setItems(std::vector<RecipeIngredient> items);

    IngredientsTabState& state();

private:
    void submit();
    void rebuildList();
    void showForm();
    void refreshConvert();
    void showPasteDialog();
    void showConversionDialog();
    QCoro::Task<> promptNewSection();

    struct Ui;
    std::unique_ptr<IngredientsTabState> state_;
    std::unique_ptr<Ui> ui_;
};

} // namespace orvello
