#pragma once

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/screens/seasonal_menu_detail_state.h"
#include "app/features/cookbook/services/seasonal_menus.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QMenu;
class QVBoxLayout;

namespace orvello {

class AppDialog;

// One seasonal menu: its band, its cocktails and mocktails, each row opening
// the recipe it is linked to. A user who may link (the cocktail book's
// publishers) links a drink through a dialog of the published cocktails and
// unlinks it from the row's right-click menu.
class SeasonalMenuDetailScreen : public QWidget {
    Q_OBJECT
public:
    SeasonalMenuDetailScreen(SeasonalMenu menu, bool canLink, RecipeRepository repo, QWidget* parent = nullptr);
    ~SeasonalMenuDetailScreen() override;

    SeasonalMenuDetailState& state() { return *state_; }

    // The row's right-click menu ("Unlink recipe"), or null where none is
    // offered; the caller owns it.
    QMenu* drinkMenu(const QString& drinkName, QWidget* parent);

    // The link dialog for one drink: the published cocktails, filtered by
    // its search field; choosing one links the drink to it.
    QCoro::Task<> showLinkDialog(QString drinkName);
    // The dialog itself, not shown; it finishes with the chosen recipe's id.
    AppDialog* makeLinkDialog(const QString& drinkName);

private:
    void build();
    void rebuildRows();
    QWidget* drinkRow(const SeasonalDrinkRow& row, QWidget* parent);

    SeasonalMenuDetailState* state_ = nullptr;
    QVBoxLayout* cocktailRows_ = nullptr;
    QVBoxLayout* mocktailRows_ = nullptr;
};

} // namespace orvello
