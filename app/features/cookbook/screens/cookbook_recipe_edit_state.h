#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The seven text fields as typed.
struct CookbookRecipeEditTexts {
    QString title {};
    QString description {};
    QString servings {};
    QString prepMinutes {};
    QString cookMinutes {};
    QString source {};
    QString notes {};
};

// One entry of a drop-down: what it shows and what choosing it stores.
struct CookbookRecipeEditChoice {
    QString label {};
    std::optional<QString> value {};

    friend bool operator==(const CookbookRecipeEditChoice&, const CookbookRecipeEditChoice&) = default;
};

// The recipe editor's values and its save, without widgets. Every tab hands
// its changes here at once, so moving between tabs loses nothing; nothing
// reaches the store before save().
class CookbookRecipeEditState : public QObject {
    Q_OBJECT
public:
    enum Tab { overview = 0, ingredients = 1, method = 2, settings = 3 };

    using ShowBanner = std::function<void(const QString&)>;

    // No repository: the cookbook's.
    CookbookRecipeEditState(std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail,
        QObject* parent = nullptr);
    ~CookbookRecipeEditState() override;

    // The fixed lists, in the order they are offered.
    static const QStringList& cuisines();
    static const QStringList& baseSpirits();
    static const QStringList& difficulties();
    static const QStringList& mealTimeChips();
    static const QStringList& cocktailTypeChips();
    static const QStringList& dietaryChips();
    static const QStringList& allergenChips();

    // Removes every copy of `label` when it is there, else appends it;
    // values of `list` without a chip stay as they are.
    static QStringList toggled(QStringList list, const QString& label);

    bool isCocktail() const { return isCocktail_; }
    // A recipe not stored yet, even once a failed save has created it.
    bool isNew() const { return isNew_; }
    QString titleText() const;
    const RecipeRepository& repository() const { return repo_; }

    const CookbookRecipeEditTexts& texts() const { return texts_; }
    void setTitle(QString text);
    void setDescription(QString text) { texts_.description = std::move(text); }
    void setServings(QString text) { texts_.servings = std::move(text); }
    void setPrepMinutes(QString text) { texts_.prepMinutes = std::move(text); }
    void setCookMinutes(QString text) { texts_.cookMinutes = std::move(text); }
    void setSource(QString text) { texts_.source = std::move(text); }
    void setNotes(QString text) { texts_.notes = std::move(text); }
    // "Title is required" after a failed check, until the title is typed.
    QString titleError() const { return titleError_; }

    // The drop-downs: the none entry, the given recipe's value when the list
    // lacks it (so it is shown and can be chosen again), then the list.
    std::vector<CookbookRecipeEditChoice> cuisineChoices() const;
    std::vector<CookbookRecipeEditChoice> difficultyChoices() const;
    QString cuisineLabel() const;
    std::optional<QString> cuisine() const { return cuisine_; }
    std::optional<QString> difficulty() const { return difficulty_; }
    void setCuisine(std::optional<QString> value) { cuisine_ = std::move(value); }
    void setDifficulty(std::optional<QString> value) { difficulty_ = std::move(value); }

    QString tagHeading() const;
    const QStringList& tagChips() const;
    const QStringList& tags() const { return tags_; }
    const QStringList& dietaryFlags() const { return dietaryFlags_; }
    const QStringList& allergens() const { return allergens_; }
    void toggleTag(const QString& label);
    void toggleDietary(const QString& label);
    void toggleAllergen(const QString& label);

    const std::vector<RecipeIngredient>& ingredientList() const { return ingredients_; }
    const std::vector<RecipeStep>& stepList() const { return steps_; }
    void setIngredients(std::vector<RecipeIngredient> items) { ingredients_ = std::move(items); }
    void setSteps(std::vector<RecipeStep> steps) { steps_ = std::move(steps); }

    // The given recipe's cover address and the picture picked since.
    std::optional<QString> coverUrl() const { return coverUrl_; }
    const std::optional<QByteArray>& pickedCover() const { return pickedCover_; }
    void setPickedCover(QByteArray jpeg);

    Tab currentTab() const { return tab_; }
    void setCurrentTab(Tab tab);
    bool isSaving() const { return saving_; }

    // Where a failure of save() is told; the app banner by default.
    void setShowBanner(ShowBanner show) { showBanner_ = std::move(show); }

    // The recipe save() would write for the signed-in user `uid`, from the
    // values as they stand.
    Recipe recipeToSave(const QString& uid) const;

    // Checks the title, stores the recipe (and the picked cover) and gives
    // the saved recipe; none when the check failed or a step failed, which
    // the banner then tells. The values are read before the first write.
    QCoro::Task<std::optional<Recipe>> save();

signals:
    void changed();
    void titleErrorChanged();
    void currentTabChanged(int tab);
    void savingChanged(bool saving);
    void coverChanged();

private:
    void setSaving(bool saving);

    std::optional<Recipe> given_;
    RecipeRepository repo_;
    bool isCocktail_ = false;
    bool isNew_ = true;
    // The document a new recipe's save created before a later step failed:
    // the next save finishes that one instead of creating another.
    QString createdId_;
    CookbookRecipeEditTexts texts_;
    QString titleError_;
    std::optional<QString> cuisine_;
    std::optional<QString> difficulty_;
    std::optional<QString> givenCuisine_;
    std::optional<QString> givenDifficulty_;
    QStringList tags_;
    QStringList dietaryFlags_;
    QStringList allergens_;
    std::vector<RecipeIngredient> ingredients_;
    std::vector<RecipeStep> steps_;
    std::optional<QString> coverUrl_;
    std::optional<QByteArray> pickedCover_;
    Tab tab_ = overview;
    bool saving_ = false;
    ShowBanner showBanner_;
};

} // namespace orvello
