#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/services/seasonal_links_service.h"
#include "app/features/cookbook/services/seasonal_menus.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// What sits at the right of a drink's row.
enum class SeasonalDrinkMark {
    // Linked: the row opens its recipe.
    arrow,
    // Not linked, and the user may link: the button opens the link dialog.
    linkButton,
    // Not linked, and the user may not link: a faded hourglass.
    hourglass,
};

// One drink's row as the screen draws it.
struct SeasonalDrinkRow {
    SeasonalDrinkEntry drink {};
    // The linked recipe's id; none when the drink is not linked.
    std::optional<QString> recipeId {};
    // The linked recipe's cover, only when it is among the published
    // cocktails the screen holds and has one.
    std::optional<QString> coverUrl {};
    SeasonalDrinkMark mark = SeasonalDrinkMark::hourglass;
    // Right-click offers "Unlink recipe".
    bool offersUnlink = false;

    bool linked() const { return recipeId.has_value(); }
};

// One seasonal menu without widgets: the season's links and the published
// cocktails as their streams deliver them, the rows they make, the link
// dialog's candidates, and the writes. Failed writes show nothing: the rows
// change only when the links document does.
class SeasonalMenuDetailState : public QObject {
    Q_OBJECT
public:
    // How a found recipe is opened; the screen registry's recipe detail
    // screen unless a test sets another.
    using OpenRecipe = std::function<void(const Recipe& recipe)>;

    SeasonalMenuDetailState(SeasonalMenu menu, bool canLink, RecipeRepository repo, QObject* parent = nullptr);
    ~SeasonalMenuDetailState() override;

    // Follows the links document and the published cocktails. Called once.
    void start();
    // Ends both streams; nothing is delivered afterwards.
    void stop();
    bool isListening() const { return links_.isActive() || published_.isActive(); }

    void setOpenRecipe(OpenRecipe open) { openRecipe_ = std::move(open); }

    const SeasonalMenu& menu() const { return menu_; }
    bool canLink() const { return canLink_; }
    const RecipeRepository& repository() const { return repo_; }
    const SeasonLinks& seasonLinks() const { return seasonLinks_; }
    const std::vector<Recipe>& publishedCocktails() const { return publishedCocktails_; }

    SeasonalDrinkRow rowFor(const SeasonalDrinkEntry& drink) const;
    std::vector<SeasonalDrinkRow> cocktailRows() const;
    std::vector<SeasonalDrinkRow> mocktailRows() const;

    // The published cocktails held now, in the stream's order; with a
    // search text (trimmed), only those whose title holds it, ignoring case.
    std::vector<Recipe> linkCandidates(const QString& search) const;
    // Link "Mojito"
    static QString linkDialogTitle(const QString& drinkName);
    static QString noCandidatesText();

    // What the streams deliver; tests may call them directly.
    void applyLinks(const SeasonalLinks& links);
    void applyPublished(std::vector<Recipe> recipes);

    // The writes, for a user who may link; a failure is logged and shows
    // nothing.
    QCoro::Task<> link(QString drinkName, QString recipeId);
    QCoro::Task<> unlink(QString drinkName);
    // Opens the recipe when it is among the published cocktails, else when
    // the first list of a fresh read of them holds it; a failed read, or a
    // recipe in neither, opens nothing. Gives whether one opened.
    QCoro::Task<bool> openRecipe(QString recipeId);

signals:
    void changed();

private:
    QCoro::Task<std::optional<Recipe>> publishedRecipeById(QString recipeId) const;

    SeasonalMenu menu_;
    bool canLink_ = false;
    RecipeRepository repo_;
    OpenRecipe openRecipe_;
    SeasonLinks seasonLinks_;
    std::vector<Recipe> publishedCocktails_;
    docstore::ListenerRegistration links_;
    docstore::ListenerRegistration published_;
};

} // namespace orvello
