/*
 * Joins two live streams, the season's drink links and the published cocktails, into the rows of
 * one menu, and carries out linking, unlinking and opening a recipe. Each delivery replaces the
 * held copy and emits changed(); rows are computed afresh from whatever is held at the time, so
 * the streams may deliver in either order. link() and unlink() write through the service and leave
 * the held links alone, so a row changes when the links stream next delivers. openRecipe()
 * searches the held list first and falls back to a separate, time-limited read.
 */
#include "app/features/cookbook/screens/seasonal_menu_detail_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The fallback read of the published cocktails waits this long for their
// first list before it counts the recipe as not found.
constexpr int kSeasonalMenuFallbackReadMs = 10000;

void seasonalMenuOpenRecipeDetail(const RecipeRepository& repo, const Recipe& recipe)
{
    QVariantMap params;
    params[u"recipe"_s] = QVariant::fromValue(recipe);
    params[u"collection"_s] = repo.collection();
    params[u"imageFolder"_s] = repo.imageFolder();
    params[u"isCocktail"_s] = true;
    // The map is passed as a parameter, not captured: a coroutine keeps its parameters in its own
    // frame, while captures live in the lambda object, a temporary that is gone once this
    // statement ends.
    runInBackground(
        [](QVariantMap p) -> QCoro::Task<> {
            static_cast<void>(co_await ScreenRegistry::instance().push(screens::kCookbookRecipeDetail, std::move(p)));
        }(std::move(params)),
        u"SeasonalMenuDetailState.openRecipe"_s, log::recipes());
}

} // namespace

SeasonalMenuDetailState::SeasonalMenuDetailState(SeasonalMenu menu, bool canLink, RecipeRepository repo, QObject* parent)
    : QObject(parent)
    , menu_(std::move(menu))
    , canLink_(canLink)
    , repo_(std::move(repo))
{
    // The default opener captures its own copy of the repository and not this object, so it
    // depends on nothing the state owns.
    openRecipe_ = [repo = repo_](const Recipe& recipe) { seasonalMenuOpenRecipeDetail(repo, recipe); };
}

SeasonalMenuDetailState::~SeasonalMenuDetailState() = default;

void SeasonalMenuDetailState::start()
{
    // The callbacks hold a guarded pointer, so a delivery that comes after this object is
    // destroyed does nothing.
    QPointer<SeasonalMenuDetailState> self(this);
    try {
        links_ = SeasonalLinksService::streamLinks(
            [self](const SeasonalLinks& links) {
                if (self)
                    self->applyLinks(links);
            },
            // The rows keep what they showed.
            [](const QString& error) { log::logFailure(log::recipes(), u"SeasonalMenuDetailState.streamLinks", error); });
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"SeasonalMenuDetailState.streamLinks", e);
    }
    // A second try block, so that a failure to follow the links does not keep the published
    // cocktails from being followed.
    try {
        published_ = repo_.streamPublished(
            [self](const std::vector<Recipe>& recipes) {
                if (self)
                    self->applyPublished(recipes);
            },
            // Ignored: the list held stays, and links open through the
            // fallback read.
            [](const QString& error) { log::logFailure(log::recipes(), u"SeasonalMenuDetailState.streamPublished", error); });
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"SeasonalMenuDetailState.streamPublished", e);
    }
}

void SeasonalMenuDetailState::stop()
{
    links_.remove();
    published_.remove();
}

void SeasonalMenuDetailState::applyLinks(const SeasonalLinks& links)
{
    // A season with no entry gives an empty set of links, which turns its drinks back to unlinked.
    seasonLinks_ = links.value(menu_.id);
    emit changed();
}

void SeasonalMenuDetailState::applyPublished(std::vector<Recipe> recipes)
{
    publishedCocktails_ = std::move(recipes);
    emit changed();
}

SeasonalDrinkRow SeasonalMenuDetailState::rowFor(const SeasonalDrinkEntry& drink) const
{
    SeasonalDrinkRow row;
    row.drink = drink;
    // Links are looked up by the drink's name, so a name that differs from the stored key counts
    // as not linked.
    const auto link = seasonLinks_.constFind(drink.name);
    if (link != seasonLinks_.constEnd()) {
        row.recipeId = *link;
        // The link alone decides the mark. Until the linked recipe is in the held list, as before
        // the first delivery, the row still gets its arrow but no cover.
        const auto published = std::find_if(publishedCocktails_.begin(), publishedCocktails_.end(),
            [&](const Recipe& r) { return r.id == *link; });
        if (published != publishedCocktails_.end() && published->coverImageUrl && !published->coverImageUrl->isEmpty())
            row.coverUrl = published->coverImageUrl;
        row.mark = SeasonalDrinkMark::arrow;
        row.offersUnlink = canLink_;
    } else {
        row.mark = canLink_ ? SeasonalDrinkMark::linkButton : SeasonalDrinkMark::hourglass;
    }
    return row;
}

std::vector<SeasonalDrinkRow> SeasonalMenuDetailState::cocktailRows() const
{
    std::vector<SeasonalDrinkRow> rows;
    for (const SeasonalDrinkEntry& d : menu_.cocktails())
        rows.push_back(rowFor(d));
    return rows;
}

std::vector<SeasonalDrinkRow> SeasonalMenuDetailState::mocktailRows() const
{
    std::vector<SeasonalDrinkRow> rows;
    for (const SeasonalDrinkEntry& d : menu_.mocktails())
        rows.push_back(rowFor(d));
    return rows;
}

std::vector<Recipe> SeasonalMenuDetailState::linkCandidates(const QString& search) const
{
    // Typing " MOJ " searches for "moj" and finds "Mojito"; a search of spaces alone counts as
    // empty and gives the whole list.
    const QString wanted = search.trimmed().toLower();
    if (wanted.isEmpty())
        return publishedCocktails_;
    std::vector<Recipe> out;
    std::copy_if(publishedCocktails_.begin(), publishedCocktails_.end(), std::back_inserter(out),
        [&](const Recipe& r) { return r.title.toLower().contains(wanted); });
    return out;
}

QString SeasonalMenuDetailState::linkDialogTitle(const QString& drinkName) { return u"Link \"%1\""_s.arg(drinkName); }

QString SeasonalMenuDetailState::noCandidatesText() { return u"No published cocktails found."_s; }

QCoro::Task<> SeasonalMenuDetailState::link(QString drinkName, QString recipeId)
{
    // Nothing after the await reads a member, so the write can finish after this object is gone;
    // the season's id is a local for the same reason.
    const QString season = menu_.id;
    try {
        co_await SeasonalLinksService::linkDrink(season, std::move(drinkName), std::move(recipeId));
    } catch (...) {
        log::logFailure(log::recipes(), u"SeasonalMenuDetailState.link", std::current_exception());
    }
}

QCoro::Task<> SeasonalMenuDetailState::unlink(QString drinkName)
{
    const QString season = menu_.id;
    try {
        co_await SeasonalLinksService::unlinkDrink(season, std::move(drinkName));
    } catch (...) {
        log::logFailure(log::recipes(), u"SeasonalMenuDetailState.unlink", std::current_exception());
    }
}

// Subscribes only long enough to get one list. An error, a timeout and a list without the recipe
// all come back as none, so the caller cannot tell them apart. Once the wait is over only locals
// and the parameter are used, as the object may be gone by then.
QCoro::Task<std::optional<Recipe>> SeasonalMenuDetailState::publishedRecipeById(QString recipeId) const
{
    PendingResult<std::vector<Recipe>> first;
    docstore::ListenerRegistration listener;
    try {
        listener = repo_.streamPublished(
            [first](const std::vector<Recipe>& recipes) mutable { first.resolve(recipes); },
            [first](const QString& error) mutable {
                log::logFailure(log::recipes(), u"SeasonalMenuDetailState.getRecipeById", error);
                first.resolve(std::nullopt);
            });
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"SeasonalMenuDetailState.getRecipeById", e);
        co_return std::nullopt;
    }
    QTimer timer;
    timer.setSingleShot(true);
    // Without the timer, a stream that delivers neither a list nor an error would leave the caller
    // waiting for good.
    QObject::connect(&timer, &QTimer::timeout, [first]() mutable { first.resolve(std::nullopt); });
    timer.start(kSeasonalMenuFallbackReadMs);
    const std::optional<std::vector<Recipe>> recipes = co_await first.wait();
    // Removed before the result is looked at, so each way out below leaves no subscription behind.
    listener.remove();
    if (!recipes)
        co_return std::nullopt;
    const auto it = std::find_if(recipes->begin(), recipes->end(), [&](const Recipe& r) { return r.id == recipeId; });
    if (it == recipes->end())
        co_return std::nullopt;
    std::optional<Recipe> found = *it;
    co_return found;
}

QCoro::Task<bool> SeasonalMenuDetailState::openRecipe(QString recipeId)
{
    QPointer<SeasonalMenuDetailState> self(this);
    std::optional<Recipe> found;
    const auto held = std::find_if(publishedCocktails_.begin(), publishedCocktails_.end(),
        [&](const Recipe& r) { return r.id == recipeId; });
    if (held != publishedCocktails_.end()) {
        found = *held;
    } else {
        // This can suspend for as long as the fallback timeout, and the screen may be closed
        // meanwhile; self must be checked before openRecipe_ is touched.
        found = co_await publishedRecipeById(recipeId);
        if (!self)
            co_return false;
    }
    if (!found)
        co_return false;
    if (openRecipe_)
        openRecipe_(*found);
    co_return true;
}

} // namespace orvello
