#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/services/nutrition_estimator.h"
#include "app/shared/help/help_section.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// One item of the facts bar: an icon over its word and its value.
struct RecipeDetailMetaItem {
    QString iconName {};
    QString label {};
    QString value {};

    friend bool operator==(const RecipeDetailMetaItem&, const RecipeDetailMetaItem&) = default;
};

// What an entry of the ⋮ menu does.
enum class RecipeDetailAction { recordCooked, togglePublish, deleteRecipe };

struct RecipeDetailMenuEntry {
    RecipeDetailAction action = RecipeDetailAction::recordCooked;
    QString text {};
    QString iconName {};
    // The icon's colour; invalid for the theme's. A red entry's text is red too.
    QColor colour {};
    bool red = false;
};

// One line of the ingredient list: a section's band or an ingredient.
struct RecipeDetailIngredientRow {
    bool isHeader = false;
    // The section's name, or the scaled ingredient's display text.
    QString text {};
    // What its tick belongs to: the ingredient's id, or "#" and its place
    // for a line without a usable one; empty for a header.
    QString ingredientId {};
    bool optional = false;
};

// One row of the nutrition table: its name and its value as shown.
struct RecipeDetailNutritionRow {
    QString name {};
    QString value {};

    friend bool operator==(const RecipeDetailNutritionRow&, const RecipeDetailNutritionRow&) = default;
};

// One recipe shown for cooking, without widgets: the copy it was given (it
// does not follow the stored document; its own writes update the copy), the
// serving factor and the ticks, which live only as long as the screen, who
// may do what with it, and the writes. A failed write changes nothing and
// shows nothing; it is only logged.
class CookbookRecipeDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinFactor = 0.5;
    static constexpr double kMaxFactor = 10.0;
    static constexpr double kFactorStep = 0.5;

    using ShowBanner = std::function<void(const QString&)>;
    using OpenEditor = std::function<QCoro::Task<std::optional<Recipe>>(Recipe, RecipeRepository, bool isCocktail)>;
    using AccessChanged = std::function<void(const RecipeAccess&)>;
    using OpenShare = std::function<QCoro::Task<>(Recipe, RecipeRepository, bool canPublish, AccessChanged)>;
    using StartCooking = std::function<void(Recipe, RecipeRepository)>;
    using Estimate = std::function<NutritionEstimate(const std::vector<RecipeIngredient>&, int servings)>;

    // No repository: the cook book's.
    CookbookRecipeDetailState(
        Recipe recipe, std::optional<RecipeRepository> repo, bool isCocktail, QObject* parent = nullptr);
    ~CookbookRecipeDetailState() override;

    // Asks, in the background, whether the signed-in user may publish in
    // the recipe's book. Called once.
    void start();

    const Recipe& recipe() const { return recipe_; }
    const RecipeRepository& repository() const { return repo_; }
    bool isCocktail() const { return isCocktail_; }

    // The signed-in user's id; empty when nobody is.
    QString userId() const;
    bool isOwner() const;
    bool canEdit() const;
    bool isPublished() const { return recipe_.access.level == AccessLevel::published; }
    // False until the answer came, and after a failed read.
    bool canPublish() const { return canPublish_; }
    // True once the question of start() was answered or failed.
    bool isPermissionSettled() const { return permissionSettled_; }

    // ---- the header ----
    bool showsEditButton() const { return canEdit(); }
    bool showsShareButton() const { return isOwner(); }
    // Only with an entry in it: a publisher who does not own a private
    // recipe has nothing to choose.
    bool showsMenuButton() const { return !menuEntries().empty(); }
    std::vector<RecipeDetailMenuEntry> menuEntries() const;
    // The same in both books.
    static std::vector<HelpSection> helpSections();
    static QString startButtonText(bool isCocktail);

    // ---- the cover and the facts bar ----
    QString mealIconName() const;
    std::vector<RecipeDetailMetaItem> metaItems() const;

    // ---- the serving scaler ----
    double factor() const { return factor_; }
    // The recipe's servings times the factor, halves away from zero.
    int shownServings() const;
    bool canDecrease() const { return factor_ > kMinFactor; }
    bool canIncrease() const { return factor_ < kMaxFactor; }
    bool canReset() const { return factor_ != 1.0; }
    void decrease();
    void increase();
    void reset();

    // ---- the ingredients ----
    std::vector<RecipeIngredient> scaledIngredients() const;
    // Sections in order of their first ingredient ("General" for those
    // without one), each followed by its ingredients; no headers at all when
    // no ingredient has a section.
    std::vector<RecipeDetailIngredientRow> ingredientRows() const;
    bool isTicked(const QString& ingredientId) const { return ticked_.contains(ingredientId); }
    void toggleTick(const QString& ingredientId);

    // ---- nutrition, always of the recipe as stored ----
    NutritionEstimate nutrition() const;
    // Tests: an estimate other than the built-in table's.
    void setEstimate(Estimate estimate) { estimate_ = std::move(estimate); }
    // Empty for an estimate that matched no ingredient.
    static std::vector<RecipeDetailNutritionRow> nutritionRows(const NutritionEstimate& estimate);
    static QString nutritionFootnote(const NutritionEstimate& estimate);

    // ---- the information block ----
    static bool isUrl(const QString& source);
    // The local day/month/year, two digits each but the year: 07/03/2025.
    static QString fmtDate(const QDateTime& when);

    // ---- what the actions do ----
    void setShowBanner(ShowBanner show) { showBanner_ = std::move(show); }
    void setOpenEditor(OpenEditor open) { openEditor_ = std::move(open); }
    void setOpenShare(OpenShare open) { openShare_ = std::move(open); }
    void setStartCooking(StartCooking start) { startCooking_ = std::move(start); }

    // Opens the editor and takes the recipe it saved.
    QCoro::Task<> edit();
    // Opens the share dialog; each access it reports replaces the copy's.
    QCoro::Task<> showShareDialog();
    QCoro::Task<> recordCooked();
    // Publishes the recipe, or takes a published one back to private,
    // changing nothing else of the stored recipe.
    QCoro::Task<> togglePublish();
    // Asks first; true once the recipe is deleted (closeRequested follows).
    QCoro::Task<bool> deleteRecipe();
    void startCooking();

    // The confirmation's words.
    static QString deleteTitle() { return QStringLiteral("Delete recipe?"); }
    static QString deleteMessage(const QString& title);

signals:
    // The recipe copy changed: everything may read differently.
    void recipeChanged();
    // The header's buttons and entries may differ.
    void permissionChanged();
    // The factor moved: the servings, the scaler and the quantities.
    void factorChanged();
    void tickChanged(const QString& ingredientId);
    // The recipe is gone; the screen closes.
    void closeRequested();

private:
    QCoro::Task<> loadPublishPermission();
    void setRecipe(Recipe recipe);
    void banner(const QString& text) const;
    void setFactor(double factor);

    RecipeRepository repo_;
    Recipe recipe_;
    bool isCocktail_ = false;
    bool canPublish_ = false;
    bool permissionSettled_ = false;
    bool started_ = false;
    double factor_ = 1.0;
    QSet<QString> ticked_;
    ShowBanner showBanner_;
    OpenEditor openEditor_;
    OpenShare openShare_;
    StartCooking startCooking_;
    Estimate estimate_;
};

} // namespace orvello
