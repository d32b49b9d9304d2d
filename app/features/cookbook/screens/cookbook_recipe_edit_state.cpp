/*
 * Holds the recipe editor's values apart from any widget and turns them into a stored recipe. The
 * constructor fills the values from the given recipe, setters and toggles change them, and save()
 * checks the title, builds the record through recipeToSave() and then runs create, cover upload
 * and update in that order, skipping the ones not needed. saving_ lets one save run at a time, and
 * createdId_ carries the id of an already created document over to the next attempt. Signals
 * report the changes that widgets must redraw; plain text setters other than the title emit
 * nothing.
 */
#include "app/features/cookbook/screens/cookbook_recipe_edit_state.h"

#include "app/shared/services/store_access.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// No value becomes an empty field, which recipeEditWholeNumber() reads back as none, so a time
// left blank stays unset.
QString recipeEditMinutesText(const std::optional<int>& minutes)
{
    return minutes ? QString::number(*minutes) : QString();
}

// The whole trimmed text has to be a number that fits an int: " 15 " gives 15, while "", "1.5" and
// "15 min" give none.
std::optional<int> recipeEditWholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// With Easy, Medium, Hard listed, an extra "Tricky" gives none, Tricky, Easy, Medium, Hard; an
// extra "Easy" or "" adds nothing, so no value is offered twice.
std::vector<CookbookRecipeEditChoice> recipeEditChoices(
    const QString& noneLabel, const std::optional<QString>& extra, const QStringList& listed)
{
    std::vector<CookbookRecipeEditChoice> choices {{noneLabel, std::nullopt}};
    if (extra && !extra->isEmpty() && !listed.contains(*extra))
        choices.push_back({*extra, extra});
    for (const QString& value : listed)
        choices.push_back({value, value});
    return choices;
}

} // namespace

// given_ is declared before isNew_ and members are initialised in that order, so the test reads
// the recipe already moved in. A given recipe with an empty id counts as new but still fills the
// fields below.
CookbookRecipeEditState::CookbookRecipeEditState(
    std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail, QObject* parent)
    : QObject(parent)
    , given_(std::move(recipe))
    , repo_(repo ? std::move(*repo) : RecipeRepository::cookBook())
    , isCocktail_(isCocktail)
    , isNew_(!given_ || given_->id.isEmpty())
{
    // The start value of a blank form, and the same number recipeToSave() falls back to; a given
    // recipe overwrites it below.
    texts_.servings = u"4"_s;
    if (!given_)
        return;
    const Recipe& r = *given_;
    texts_.title = r.title;
    texts_.description = r.description.value_or(QString());
    texts_.source = r.source.value_or(QString());
    texts_.notes = r.notes.value_or(QString());
    texts_.servings = QString::number(r.servings);
    texts_.prepMinutes = recipeEditMinutesText(r.prepMinutes);
    texts_.cookMinutes = recipeEditMinutesText(r.cookMinutes);
    // The given copies stay put while cuisine_ and difficulty_ change, so the drop-downs go on
    // offering the original value after another was chosen.
    cuisine_ = givenCuisine_ = r.cuisineType;
    difficulty_ = givenDifficulty_ = r.difficulty;
    coverUrl_ = r.coverImageUrl;
    ingredients_ = r.ingredients;
    steps_ = r.steps;
    tags_ = r.tags;
    dietaryFlags_ = r.dietaryFlags;
    allergens_ = r.allergens;
}

CookbookRecipeEditState::~CookbookRecipeEditState() = default;

// These texts are both the label and the stored value. After renaming one, recipes stored with the
// old text show it as the extra entry of the drop-down.
const QStringList& CookbookRecipeEditState::cuisines()
{
    static const QStringList list {u"Asian"_s, u"British"_s, u"French"_s, u"Greek"_s, u"Indian"_s,
        u"International"_s, u"Italian"_s, u"Japanese"_s, u"Korean"_s, u"Mediterranean"_s, u"Mexican"_s,
        u"Middle Eastern"_s, u"American"_s, u"Chinese"_s, u"Spanish"_s, u"Thai"_s, u"Vietnamese"_s, u"Other"_s};
    return list;
}

const QStringList& CookbookRecipeEditState::baseSpirits()
{
    static const QStringList list {u"Gin"_s, u"Vodka"_s, u"Rum"_s, u"Whisky"_s, u"Tequila / Mezcal"_s,
        u"Brandy / Cognac"_s, u"Wine-based"_s, u"Beer-based"_s, u"Non-alcoholic"_s, u"Other"_s};
    return list;
}

const QStringList& CookbookRecipeEditState::difficulties()
{
    static const QStringList list {u"Easy"_s, u"Medium"_s, u"Hard"_s};
    return list;
}

const QStringList& CookbookRecipeEditState::mealTimeChips()
{
    static const QStringList list {u"Breakfast"_s, u"Brunch"_s, u"Lunch"_s, u"Dinner"_s, u"Dessert"_s, u"Snack"_s,
        u"Soup"_s, u"Baking"_s, u"Salad"_s, u"Drinks"_s, u"Party Food"_s, u"Meal Prep"_s};
    return list;
}

const QStringList& CookbookRecipeEditState::cocktailTypeChips()
{
    static const QStringList list {u"Cocktail"_s, u"Mocktail"_s, u"Shooter"_s, u"Long Drink"_s, u"Punch / Batch"_s,
        u"Smoothie"_s, u"Other"_s};
    return list;
}

const QStringList& CookbookRecipeEditState::dietaryChips()
{
    static const QStringList list {
        u"Vegetarian"_s, u"Vegan"_s, u"Gluten-free"_s, u"Dairy-free"_s, u"Nut-free"_s, u"Halal"_s, u"Kosher"_s};
    return list;
}

const QStringList& CookbookRecipeEditState::allergenChips()
{
    static const QStringList list {u"Gluten"_s, u"Crustaceans"_s, u"Eggs"_s, u"Fish"_s, u"Peanuts"_s, u"Soya"_s,
        u"Milk"_s, u"Nuts"_s, u"Celery"_s, u"Mustard"_s, u"Sesame"_s, u"Sulphites"_s, u"Lupin"_s, u"Molluscs"_s};
    return list;
}

QStringList CookbookRecipeEditState::toggled(QStringList list, const QString& label)
{
    // One tap also clears duplicates: Vegan, Vegan becomes an empty list, and the next tap appends
    // a single Vegan.
    if (list.contains(label))
        list.removeAll(label);
    else
        list.append(label);
    return list;
}

QString CookbookRecipeEditState::titleText() const
{
    if (isCocktail_)
        return isNew_ ? u"New Cocktail"_s : u"Edit Cocktail"_s;
    return isNew_ ? u"New Recipe"_s : u"Edit Recipe"_s;
}

void CookbookRecipeEditState::setTitle(QString text)
{
    texts_.title = std::move(text);
    // Typing only spaces keeps the error, since save() would refuse that title too; the signal
    // goes out just when a shown error disappears.
    if (!titleError_.isEmpty() && !texts_.title.trimmed().isEmpty()) {
        titleError_.clear();
        emit titleErrorChanged();
    }
}

std::vector<CookbookRecipeEditChoice> CookbookRecipeEditState::cuisineChoices() const
{
    return isCocktail_ ? recipeEditChoices(u"Any spirit"_s, givenCuisine_, baseSpirits())
                       : recipeEditChoices(u"Any"_s, givenCuisine_, cuisines());
}

std::vector<CookbookRecipeEditChoice> CookbookRecipeEditState::difficultyChoices() const
{
    return recipeEditChoices(u"Any"_s, givenDifficulty_, difficulties());
}

QString CookbookRecipeEditState::cuisineLabel() const
{
    return isCocktail_ ? u"Base spirit"_s : u"Cuisine"_s;
}

QString CookbookRecipeEditState::tagHeading() const
{
    return isCocktail_ ? u"Type"_s : u"Meal Times"_s;
}

const QStringList& CookbookRecipeEditState::tagChips() const
{
    return isCocktail_ ? cocktailTypeChips() : mealTimeChips();
}

void CookbookRecipeEditState::toggleTag(const QString& label)
{
    tags_ = toggled(std::move(tags_), label);
    emit changed();
}

void CookbookRecipeEditState::toggleDietary(const QString& label)
{
    dietaryFlags_ = toggled(std::move(dietaryFlags_), label);
    emit changed();
}

void CookbookRecipeEditState::toggleAllergen(const QString& label)
{
    allergens_ = toggled(std::move(allergens_), label);
    emit changed();
}

// Only kept in memory here; save() uploads it, and coverUrl_ goes on holding the given recipe's
// address.
void CookbookRecipeEditState::setPickedCover(QByteArray jpeg)
{
    pickedCover_ = std::move(jpeg);
    emit coverChanged();
}

void CookbookRecipeEditState::setCurrentTab(Tab tab)
{
    // Setting the tab that is already current emits nothing, so a listener that hands the same tab
    // back ends there.
    if (tab_ == tab)
        return;
    tab_ = tab;
    emit currentTabChanged(tab_);
}

void CookbookRecipeEditState::setSaving(bool saving)
{
    if (saving_ == saving)
        return;
    saving_ = saving;
    emit savingChanged(saving_);
}

Recipe CookbookRecipeEditState::recipeToSave(const QString& uid) const
{
    Recipe r;
    if (isNew_) {
        r.id = createdId_;
        r.ownerId = uid;
        r.createdAt = Clock::now();
    } else {
        // Starting from the given recipe keeps what the form doesn't edit, such as the id, owner,
        // creation time, version and cover address.
        r = *given_;
    }
    r.title = texts_.title.trimmed();
    r.description = trimmedTextOrNone(texts_.description);
    r.notes = trimmedTextOrNone(texts_.notes);
    r.source = trimmedTextOrNone(texts_.source);
    // Servings that don't parse become 4, whereas a time that doesn't parse is stored as none.
    r.servings = recipeEditWholeNumber(texts_.servings).value_or(4);
    r.prepMinutes = recipeEditWholeNumber(texts_.prepMinutes);
    r.cookMinutes = recipeEditWholeNumber(texts_.cookMinutes);
    r.cuisineType = cuisine_;
    r.difficulty = difficulty_;
    r.tags = tags_;
    r.ingredients = ingredients_;
    r.steps = steps_;
    r.allergens = allergens_;
    r.dietaryFlags = dietaryFlags_;
    return r;
}

QCoro::Task<std::optional<Recipe>> CookbookRecipeEditState::save()
{
    // A second call during a running save gives none at once, without a banner.
    if (saving_)
        co_return std::nullopt;
    if (texts_.title.trimmed().isEmpty()) {
        titleError_ = u"Title is required"_s;
        emit titleErrorChanged();
        setCurrentTab(overview);
        co_return std::nullopt;
    }
    setSaving(true);
    // Turns null if the state is destroyed during a co_await. After the first one, members may be
    // touched only behind a check of it.
    QPointer<CookbookRecipeEditState> self(this);
    // Copies: the coroutine may outlive the state, and the values are the
    // ones of the moment Save was tapped.
    const RecipeRepository repo = repo_;
    const std::optional<QByteArray> picture = pickedCover_;
    const bool isNew = isNew_;
    std::optional<Recipe> saved;
    // Kept rather than handled in the catch, so success and failure share the steps below: check
    // self, end the saving mark, then report.
    std::exception_ptr failure;
    try {
        // The banner shows the plain words, without the caller's name.
        const QString uid = signedInUserId();
        if (uid.isEmpty())
            throw NoUserLoggedInError();
        // Built before the first co_await, so typing during the writes doesn't change what is
        // stored.
        Recipe recipe = recipeToSave(uid);
        // A new recipe created by a save that stopped later: finished now
        // instead of created twice.
        const bool created = isNew && !recipe.id.isEmpty();
        if (isNew && !created) {
            // The id is remembered before the upload starts. If the upload then fails, the next
            // save finds it in recipe.id, skips this step and updates that document.
            const QString id = co_await repo.createRecipe(recipe);
            recipe.id = id;
            if (self)
                createdId_ = id;
        }
        // The upload needs the recipe's id, so it follows the create, and the new address reaches
        // the store with the update below.
        if (picture) {
            const QString address = co_await repo.uploadCoverImage(recipe.id, *picture);
            recipe.coverImageUrl = address;
        }
        // A new recipe just created without a picture is already complete and needs no second
        // write. An existing recipe at version 5 is returned as 6.
        if (!isNew || picture || created) {
            co_await repo.updateRecipe(recipe);
            // The store counts the versions: a new recipe is created at 1,
            // and every update adds one.
            recipe.version = isNew ? 2 : recipe.version + 1;
        }
        recipe.updatedAt = Clock::now();
        saved = std::move(recipe);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the state gone there is neither signal nor banner, and the result is none even when the
    // writes went through.
    if (!self)
        co_return std::nullopt;
    setSaving(false);
    if (failure) {
        log::logFailure(log::recipes(), u"CookbookRecipeEditState.save", failure);
        const QString text = u"Error saving: "_s + log::shownText(failure);
        if (showBanner_)
            showBanner_(text);
        else
            BannerQueue::instance().show(text);
        co_return std::nullopt;
    }
    co_return saved;
}

} // namespace orvello
