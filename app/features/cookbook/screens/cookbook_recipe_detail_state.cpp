/*
 * Holds one recipe and works out what its detail page shows: menu entries, facts, scaled
 * ingredient rows and nutrition rows. It also runs the page's actions as coroutines. start() looks
 * up whether the user may publish, which decides part of the menu. The serving factor and the
 * ticks are kept beside the recipe and have signals of their own, while edits, sharing changes,
 * recorded cookings and publishing go through setRecipe. The actions that wait hold a QPointer to
 * the state and copies of what they need, since the state may be destroyed before they resume.
 */
#include "app/features/cookbook/screens/cookbook_recipe_detail_state.h"

#include "app/features/cookbook/screens/cookbook_cook_mode_screen.h"
#include "app/features/cookbook/screens/cookbook_recipe_edit_screen.h"
#include "app/features/cookbook/screens/recipe_book_home_state.h"
#include "app/features/cookbook/screens/recipe_share_dialog.h"
#include "app/features/cookbook/services/cocktailbook_admin_service.h"
#include "app/features/cookbook/services/cookbook_admin_service.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kRecipeDetailPublishGreen(0xFF2E7D32);
const QColor kRecipeDetailWithdrawOrange(0xFFEF6C00);

// Both arguments are taken by value so that they live in the coroutine's own frame; startCooking
// does not wait for it, so references to the caller's objects could dangle.
QCoro::Task<> recipeDetailPushCookMode(Recipe recipe, RecipeRepository repo)
{
    auto* screen = new CookbookCookModeScreen(std::move(recipe), std::move(repo));
    static_cast<void>(co_await Navigator::instance().push(screen));
}

} // namespace

// The editor, share dialog, cook mode and nutrition estimate are held as callables, set here to
// the real ones, and the actions go through these members. Constructing loads nothing; the
// permission lookup waits for start().
CookbookRecipeDetailState::CookbookRecipeDetailState(
    Recipe recipe, std::optional<RecipeRepository> repo, bool isCocktail, QObject* parent)
    : QObject(parent)
    , repo_(repo ? std::move(*repo) : RecipeRepository::cookBook())
    , recipe_(std::move(recipe))
    , isCocktail_(isCocktail)
    , openEditor_([](Recipe r, RecipeRepository repo, bool cocktail) {
        return CookbookRecipeEditScreen::open(std::move(r), std::move(repo), cocktail);
    })
    , openShare_([](Recipe r, RecipeRepository repo, bool canPublish, AccessChanged onAccess) {
        return RecipeShareDialog::open(std::move(r), std::move(repo), canPublish, std::move(onAccess));
    })
    , startCooking_([](Recipe r, RecipeRepository repo) {
        runInBackground(recipeDetailPushCookMode(std::move(r), std::move(repo)), u"CookbookRecipeDetailState.startCooking"_s,
            log::recipes());
    })
    , estimate_(&NutritionEstimator::perServing)
{
}

CookbookRecipeDetailState::~CookbookRecipeDetailState() = default;

// Starts the permission lookup once; the flag is set before the coroutine runs, so further calls
// do nothing, even while the first lookup is still waiting.
void CookbookRecipeDetailState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(loadPublishPermission(), u"CookbookRecipeDetailState.loadPublishPermission"_s, log::recipes());
}

// Asks the admin service of the recipe's own book. A failed lookup is logged and counts as not
// allowed, but the permission is still marked settled and announced, so listeners are not left
// waiting for an answer.
QCoro::Task<> CookbookRecipeDetailState::loadPublishPermission()
{
    QPointer<CookbookRecipeDetailState> self(this);
    const QString uid = userId();
    bool allowed = false;
    try {
        if (isCocktail_)
            allowed = co_await CocktailbookAdminService::canPublish(uid);
        else
            allowed = co_await CookbookAdminService::canPublish(uid);
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"CookbookRecipeDetailState.loadPublishPermission", e);
    }
    // The state may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    canPublish_ = allowed;
    permissionSettled_ = true;
    emit permissionChanged();
}

QString CookbookRecipeDetailState::userId() const { return signedInUserId(); }

bool CookbookRecipeDetailState::isOwner() const
{
    const QString uid = userId();
    // Without the empty check, a signed-out user, whose id is empty, would pass as owner of a
    // recipe that has no owner id.
    return !uid.isEmpty() && recipe_.ownerId == uid;
}

// Ownership is enough by itself; for others the recipe's access decides.
bool CookbookRecipeDetailState::canEdit() const
{
    return isOwner() || recipe_.access.canEdit(userId(), recipe_.ownerId);
}

// ---- the header ----

std::vector<RecipeDetailMenuEntry> CookbookRecipeDetailState::menuEntries() const
{
    std::vector<RecipeDetailMenuEntry> entries;
    const bool owner = isOwner();
    if (owner)
        entries.push_back({RecipeDetailAction::recordCooked, isCocktail_ ? u"Record made"_s : u"Record cooked"_s,
            u"restaurant"_s, {}, false});
    // Withdrawing needs only the publish permission, so a permitted user can take down a recipe
    // owned by someone else. Publishing needs ownership as well. A user who is neither owner nor
    // permitted gets an empty list.
    if (isPublished()) {
        if (canPublish_)
            entries.push_back({RecipeDetailAction::togglePublish, u"Remove from Global Cookbook"_s, u"public_off"_s,
                kRecipeDetailWithdrawOrange, false});
    } else if (owner && canPublish_) {
        entries.push_back({RecipeDetailAction::togglePublish, u"Publish to Global Cookbook"_s, u"public"_s,
            kRecipeDetailPublishGreen, false});
    }
    if (owner)
        entries.push_back({RecipeDetailAction::deleteRecipe, u"Delete recipe"_s, u"delete"_s, {}, true});
    return entries;
}

std::vector<HelpSection> CookbookRecipeDetailState::helpSections()
{
    return {
        {u"people"_s, u"Serving Scaler"_s,
            u"Tap + or \u2212 on the serving count to scale the recipe up or down. All ingredient quantities adjust "
            u"automatically to match the new serving size."_s},
        {u"format_list_bulleted"_s, u"Ingredients"_s,
            u"Ingredients are shown grouped by section (e.g. \"For the sauce\"). Scaled quantities are shown next to "
            u"each item based on the current serving count."_s},
        {u"bar_chart"_s, u"Nutritional Estimate"_s,
            u"Per-serving estimates for calories, fat, carbohydrate, protein, fibre and salt are calculated from the "
            u"ingredient list using an on-device database. Results are for guidance only."_s},
        {u"format_list_numbered"_s, u"Method"_s,
            u"Step-by-step instructions are shown below the ingredients. Each step is numbered and clearly separated "
            u"for easy reading while cooking."_s},
        {u"soup_kitchen"_s, u"Cook Mode"_s,
            u"Tap \"Start Cooking\" to enter full-screen cook mode. Steps are presented one at a time with the screen "
            u"kept awake. Swipe or tap Next to advance through the recipe."_s},
        {u"share"_s, u"Sharing & Publishing"_s,
            u"Tap the share icon to copy a link or share the recipe as text. From the \u22ee menu you can edit the "
            u"recipe, publish it to the Global Cookbook, or unpublish it."_s},
    };
}

QString CookbookRecipeDetailState::startButtonText(bool isCocktail)
{
    return isCocktail ? u"Start Mixing"_s : u"Start Cooking"_s;
}

// ---- the cover and the facts bar ----

QString CookbookRecipeDetailState::mealIconName() const
{
    // The cook book's card rule: the cocktail book's cards always show a
    // glass, but its detail reads the tags like any recipe.
    return RecipeBookHomeState::cardIconName(recipe_, RecipeBook::cookbook);
}

// Times, difficulty and rating appear only when they are set, and a cocktail shows neither cooking
// nor total time. The test is for presence, so the cooked count is the one item that is there for
// any recipe, even at 0.
std::vector<RecipeDetailMetaItem> CookbookRecipeDetailState::metaItems() const
{
    std::vector<RecipeDetailMetaItem> items;
    if (recipe_.prepMinutes)
        items.push_back({u"timer"_s, u"Prep"_s, Recipe::fmtTime(recipe_.prepMinutes)});
    if (!isCocktail_) {
        if (recipe_.cookMinutes)
            items.push_back({u"local_fire_department"_s, u"Cook"_s, Recipe::fmtTime(recipe_.cookMinutes)});
        // One known time is enough for a total, the missing one counting as 0: prep 10 and cook 20
        // give 30 minutes, prep 10 alone gives 10.
        if (recipe_.prepMinutes || recipe_.cookMinutes)
            items.push_back(
                {u"schedule"_s, u"Total"_s, Recipe::fmtTime(recipe_.prepMinutes.value_or(0) + recipe_.cookMinutes.value_or(0))});
    }
    if (recipe_.difficulty)
        items.push_back({u"signal_cellular_alt"_s, u"Level"_s, *recipe_.difficulty});
    items.push_back({u"star_border"_s, isCocktail_ ? u"Made"_s : u"Cooked"_s, QString::number(recipe_.cookedCount) + u"\u00d7"_s});
    if (recipe_.rating)
        items.push_back({u"star"_s, u"Rating"_s, QString::number(*recipe_.rating, 'f', 1)});
    return items;
}

// ---- the serving scaler ----

int CookbookRecipeDetailState::shownServings() const
{
    // Rounded for display only; quantities scale by the exact factor. A recipe for 3 at factor 1.5
    // comes to 4.5 and shows 5, since std::round takes halves away from zero.
    return static_cast<int>(std::round(recipe_.servings * factor_));
}

// Every change of the factor in these methods passes through here, which keeps it between
// kMinFactor and kMaxFactor. A request that ends at the present value emits nothing, so the page
// is not refreshed for no change.
void CookbookRecipeDetailState::setFactor(double factor)
{
    const double next = std::clamp(factor, kMinFactor, kMaxFactor);
    if (next == factor_)
        return;
    factor_ = next;
    emit factorChanged();
}

void CookbookRecipeDetailState::decrease()
{
    if (canDecrease())
        setFactor(factor_ - kFactorStep);
}

void CookbookRecipeDetailState::increase()
{
    if (canIncrease())
        setFactor(factor_ + kFactorStep);
}

void CookbookRecipeDetailState::reset() { setFactor(1.0); }

// ---- the ingredients ----

std::vector<RecipeIngredient> CookbookRecipeDetailState::scaledIngredients() const
{
    // Scaling starts from the stored ingredients on each call, so repeated steps up and down do
    // not compound, and recipe_ itself is left unscaled.
    std::vector<RecipeIngredient> scaled;
    scaled.reserve(recipe_.ingredients.size());
    for (const RecipeIngredient& ingredient : recipe_.ingredients)
        scaled.push_back(ingredient.scale(factor_));
    return scaled;
}

// Returns a flat list in which heading rows and ingredient rows are mixed, the first field telling
// them apart. Headings carry no key, so they cannot be ticked.
std::vector<RecipeDetailIngredientRow> CookbookRecipeDetailState::ingredientRows() const
{
    // The keys below are looked up by element address, so this vector must not be copied or
    // resized while they are in use.
    const std::vector<RecipeIngredient> scaled = scaledIngredients();
    // A tick follows its ingredient's id; a line without one, or repeating
    // one already seen (a damaged document), is told apart by its place.
    QHash<const RecipeIngredient*, QString> keys;
    QSet<QString> seen;
    for (std::size_t n = 0; n < scaled.size(); ++n) {
        const QString& id = scaled[n].id;
        // Ids that begin with # are refused because that form is kept for places; a stored #1
        // could otherwise clash with the key of the second line. Ids a, empty, a give the keys a,
        // #1 and #2.
        const bool usable = !id.isEmpty() && !id.startsWith(u'#') && !seen.contains(id);
        seen.insert(id);
        keys.insert(&scaled[n], usable ? id : u"#"_s + QString::number(n));
    }
    // Takes its ingredient by reference, and the loops below do the same: a copy would have
    // another address and find no key.
    const auto tile = [&keys](const RecipeIngredient& i) {
        return RecipeDetailIngredientRow {false, i.displayText(), keys.value(&i), i.optional};
    };
    std::vector<RecipeDetailIngredientRow> rows;
    const bool sectioned = std::any_of(scaled.begin(), scaled.end(), [](const RecipeIngredient& i) { return i.section.has_value(); });
    if (!sectioned) {
        for (const RecipeIngredient& i : scaled)
            rows.push_back(tile(i));
        return rows;
    }
    // Sections keep the order of their first appearance, and scattered lines are gathered under
    // one heading. Lines in Sauce, none, Sauce give the heading Sauce with two rows, then General
    // with one. Lines without a section form a group of their own.
    std::vector<std::optional<QString>> sections;
    for (const RecipeIngredient& i : scaled)
        if (std::find(sections.begin(), sections.end(), i.section) == sections.end())
            sections.push_back(i.section);
    for (const std::optional<QString>& section : sections) {
        rows.push_back({true, section.value_or(u"General"_s), QString(), false});
        for (const RecipeIngredient& i : scaled)
            if (i.section == section)
                rows.push_back(tile(i));
    }
    return rows;
}

// Expects the key from ingredientRows, which may be a place such as #1 instead of a stored id.
// remove() reports whether the key was there, so one call both unticks and tells whether to tick.
void CookbookRecipeDetailState::toggleTick(const QString& ingredientId)
{
    if (!ticked_.remove(ingredientId))
        ticked_.insert(ingredientId);
    emit tickChanged(ingredientId);
}

// ---- nutrition ----

NutritionEstimate CookbookRecipeDetailState::nutrition() const
{
    // Uses the unscaled ingredients with the stored servings, so the figures per serving do not
    // move with the scaler. Without an estimator the result is a default estimate.
    return estimate_ ? estimate_(recipe_.ingredients, recipe_.servings) : NutritionEstimate {};
}

std::vector<RecipeDetailNutritionRow> CookbookRecipeDetailState::nutritionRows(const NutritionEstimate& e)
{
    // With no ingredient matched there is nothing to base figures on, so the list is empty instead
    // of showing rows of zeros.
    if (e.matched < 1)
        return {};
    const auto grams = [](double value, int decimals) { return QString::number(value, 'f', decimals) + u" g"_s; };
    return {
        {u"Energy"_s, QString::number(std::round(e.kcal), 'f', 0) + u" kcal"_s},
        {u"Fat"_s, grams(e.fat, 1)},
        {u"Carbohydrate"_s, grams(e.carbs, 1)},
        {u"Fibre"_s, grams(e.fibre, 1)},
        {u"Protein"_s, grams(e.protein, 1)},
        {u"Salt"_s, grams(e.salt, 2)},
    };
}

QString CookbookRecipeDetailState::nutritionFootnote(const NutritionEstimate& e)
{
    return u"Based on %1 of %2 quantified ingredients. For guidance only."_s.arg(e.matched).arg(e.counted);
}

// ---- the information block ----

bool CookbookRecipeDetailState::isUrl(const QString& source)
{
    return source.startsWith(u"http://"_s) || source.startsWith(u"https://"_s);
}

QString CookbookRecipeDetailState::fmtDate(const QDateTime& when)
{
    // Converted to local time before the day is taken: 23:30 UTC on 31 December reads as 1 January
    // in a zone one hour ahead.
    return when.toLocalTime().date().toString(u"dd/MM/yyyy"_s);
}

QString CookbookRecipeDetailState::deleteMessage(const QString& title)
{
    return u"This will permanently delete \""_s + title + u"\"."_s;
}

// ---- the actions ----

void CookbookRecipeDetailState::setRecipe(Recipe recipe)
{
    // Replaces the recipe alone; the serving factor and the ticks stay, so recording a cooking
    // does not undo the user's scaling.
    recipe_ = std::move(recipe);
    emit recipeChanged();
}

void CookbookRecipeDetailState::banner(const QString& text) const
{
    if (showBanner_)
        showBanner_(text);
    else
        BannerQueue::instance().show(text, std::chrono::milliseconds(2000));
}

// The recipe, repository and opener are copied into the coroutine first, so they outlive this
// state while the editor is open. If the editor gives back no recipe, the present one stays and
// nothing is emitted.
QCoro::Task<> CookbookRecipeDetailState::edit()
{
    QPointer<CookbookRecipeDetailState> self(this);
    const Recipe current = recipe_;
    const RecipeRepository repo = repo_;
    const OpenEditor open = openEditor_;
    const std::optional<Recipe> saved = co_await open(current, repo, isCocktail_);
    if (!self || !saved)
        co_return;
    setRecipe(*saved);
}

QCoro::Task<> CookbookRecipeDetailState::showShareDialog()
{
    QPointer<CookbookRecipeDetailState> self(this);
    // May be called while the dialog is still open, or after this state has gone, hence the
    // captured QPointer. The new access is set on the recipe as it is at that moment, not on the
    // copy given to the dialog.
    const AccessChanged onAccess = [self](const RecipeAccess& access) {
        if (!self)
            return;
        Recipe::Changes changes;
        changes.access = access;
        self->setRecipe(self->recipe_.copyWith(changes));
    };
    const Recipe current = recipe_;
    const RecipeRepository repo = repo_;
    const OpenShare open = openShare_;
    co_await open(current, repo, canPublish_, onAccess);
}

QCoro::Task<> CookbookRecipeDetailState::recordCooked()
{
    QPointer<CookbookRecipeDetailState> self(this);
    const QString id = recipe_.id;
    // A copy: the screen, and this state with it, may close while the
    // write runs, and the repository's own coroutine still reads itself.
    const RecipeRepository repo = repo_;
    try {
        co_await repo.recordCooked(id);
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"CookbookRecipeDetailState.recordCooked", e);
        // On failure the count shown stays as it was and no banner appears.
        co_return;
    }
    if (!self)
        co_return;
    Recipe::Changes changes;
    // Adds to the count held now, after the write, so 4 becomes 5 without reading the recipe
    // again, and other changes that arrived during the wait are kept.
    changes.cookedCount = recipe_.cookedCount + 1;
    setRecipe(recipe_.copyWith(changes));
    banner(isCocktail_ ? u"Made count updated!"_s : u"Cooked count updated!"_s);
}

QCoro::Task<> CookbookRecipeDetailState::togglePublish()
{
    QPointer<CookbookRecipeDetailState> self(this);
    // Chosen once, before the wait, so the write, the local change and the banner agree even if
    // the recipe changes meanwhile. Withdrawing sets the recipe to private, whatever level it had
    // before it was published.
    const AccessLevel level = isPublished() ? AccessLevel::private_ : AccessLevel::published;
    const QString id = recipe_.id;
    // Only the level is written, on the stored recipe: this copy does not
    // follow the document, and saving it whole would undo what was changed
    // elsewhere since it was read.
    const RecipeRepository repo = repo_;
    try {
        co_await repo.setAccessLevel(id, level);
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"CookbookRecipeDetailState.togglePublish", e);
        co_return;
    }
    if (!self)
        co_return;
    // The level alone, on the access as it is now: a sharing change made in
    // the dialog while the write ran stays.
    RecipeAccess::Changes accessChanges;
    accessChanges.level = level;
    Recipe::Changes changes;
    changes.access = recipe_.access.copyWith(accessChanges);
    setRecipe(recipe_.copyWith(changes));
    banner(level == AccessLevel::published ? u"Recipe published to Global Cookbook"_s : u"Recipe removed from Global Cookbook"_s);
}

// Gives true only once the repository's delete has finished without an exception; a refused or
// dismissed dialog and a failed write give false.
QCoro::Task<bool> CookbookRecipeDetailState::deleteRecipe()
{
    QPointer<CookbookRecipeDetailState> self(this);
    ConfirmDialogOptions options;
    options.title = deleteTitle();
    options.message = deleteMessage(recipe_.title);
    options.confirmText = u"Delete"_s;
    options.cancelText = u"Cancel"_s;
    options.destructive = true;
    const std::optional<bool> yes = co_await showConfirmDialog(std::move(options));
    if (!self || !yes || !*yes)
        co_return false;
    const QString id = recipe_.id;
    const RecipeRepository repo = repo_;
    try {
        co_await repo.deleteRecipe(id);
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"CookbookRecipeDetailState.deleteRecipe", e);
        co_return false;
    }
    // The recipe is already deleted here, so the answer is true even though no state is left to
    // ask for the page to close.
    if (!self)
        co_return true;
    emit closeRequested();
    co_return true;
}

void CookbookRecipeDetailState::startCooking()
{
    // The default function takes its arguments by value, so cook mode works on copies and does not
    // depend on this state staying alive.
    if (startCooking_)
        startCooking_(recipe_, repo_);
}

} // namespace orvello
