/*
 * Keeps the data behind a recipe book's home screen: it listens to the recipe streams, joins what
 * they deliver into one list per tab, and signals when something changed. A delivery replaces its
 * source list, rebuilds the joined lists and drops the cached filtered ones, which visibleList()
 * works out again when a view asks. The cook book fills its Shared list from two live streams; the
 * cocktail book uses one live stream, and reads the editable and household recipes once per
 * delivery. start() sets this going, and the cocktail book's Shared stream waits there until the
 * household lookup has ended. Coroutines that need the state after a wait hold it by QPointer and
 * check it first, because the screen may have closed meanwhile.
 */
#include "app/features/cookbook/screens/recipe_book_home_state.h"

#include "app/features/cookbook/services/cocktailbook_admin_service.h"
#include "app/features/cookbook/services/cookbook_admin_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "platform/core/plugin_names.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Both books offer these in their dietary chooser. matches() looks the chosen text up in a
// recipe's dietary flags as it is written here, so a changed spelling would stop finding recipes
// stored with the old one.
const QStringList kRecipeBookDiets {u"Vegetarian"_s, u"Vegan"_s, u"Gluten-free"_s, u"Dairy-free"_s, u"Nut-free"_s,
    u"Halal"_s, u"Kosher"_s};

// For choosers whose shown text is also the value to filter by. The first half of a pair is what
// the person reads, the second what setFilter() gets; the time choosers need two different halves
// and write their pairs out.
std::vector<std::pair<QString, QString>> recipeBookSameEntries(const QStringList& texts)
{
    std::vector<std::pair<QString, QString>> out;
    for (const QString& text : texts)
        out.emplace_back(text, text);
    return out;
}

RecipeFilterChooser recipeBookChooser(RecipeFilterField field, QString hint, QString anyText,
    std::vector<std::pair<QString, QString>> entries)
{
    RecipeFilterChooser chooser;
    chooser.field = field;
    chooser.hint = std::move(hint);
    chooser.anyText = std::move(anyText);
    chooser.entries = std::move(entries);
    return chooser;
}

HelpSection recipeBookHelp(const char* icon, const char* title, const QString& body)
{
    return HelpSection {QString::fromLatin1(icon), QString::fromUtf8(title), body};
}

// A missing part counts as 0: 20 minutes of preparation and no cooking time give 20. With both
// missing the sum is 0 as well, so callers first check that at least one is set, or an unknown
// time would pass for a very short one.
int recipeBookTotalMinutes(const Recipe& recipe) { return recipe.prepMinutes.value_or(0) + recipe.cookMinutes.value_or(0); }

// Compares whole tags and ignores case: "Dinner" finds the tag "dinner" but not "dinner party".
// The text search in matches() is looser and accepts a part of a tag.
bool recipeBookTagEquals(const Recipe& recipe, const QString& value)
{
    const QString wanted = value.toLower();
    return std::any_of(recipe.tags.begin(), recipe.tags.end(), [&](const QString& tag) { return tag.toLower() == wanted; });
}

// The first list a recipe stream delivers, or its first error thrown; the
// listener ends either way.
using RecipeBookListen
    = std::function<docstore::ListenerRegistration(RecipeRepository::RecipesHandler, RecipeRepository::ErrorHandler)>;

// Turns a stream into a single read: it starts the listener, waits for the first answer of either
// kind, and ends the listener before it looks at what came. Callers name the callable first and
// pass it in; this coroutine keeps its own copy for as long as it runs.
QCoro::Task<std::vector<Recipe>> recipeBookFirstList(RecipeBookListen listen)
{
    // Carries either outcome as a value: a list with no error text, or an empty list with one. The
    // handlers can then just hand it over, and the throw happens below in the coroutine, where the
    // awaiting caller can catch it. Both handlers hold a copy of this object, and resolving a copy
    // has to wake the wait on this one.
    PendingResult<std::pair<std::vector<Recipe>, std::optional<QString>>> pending;
    RecipeRepository::RecipesHandler onList = [pending](const std::vector<Recipe>& recipes) mutable {
        pending.resolve(std::make_pair(recipes, std::optional<QString>()));
    };
    RecipeRepository::ErrorHandler onError = [pending](const QString& error) mutable {
        pending.resolve(std::make_pair(std::vector<Recipe>(), std::optional<QString>(error)));
    };
    docstore::ListenerRegistration listener = listen(std::move(onList), std::move(onError));
    const std::optional<std::pair<std::vector<Recipe>, std::optional<QString>>> result = co_await pending.wait();
    // Comes before the checks below so that the empty return and the throw both leave no listener
    // running.
    listener.remove();
    // The wait can end without a value; that is treated as an empty list and not as an error.
    if (!result)
        co_return std::vector<Recipe>();
    if (result->second)
        throw std::runtime_error(result->second->toStdString());
    std::vector<Recipe> recipes = result->first;
    co_return recipes;
}

// The flag has a different meaning in each book: in the cook book it says the person is an
// administrator, in the cocktail book that they may publish. menuEntries() adds the admin entry
// for either.
QCoro::Task<bool> recipeBookLoadFlag(RecipeBook book, QString uid)
{
    if (book == RecipeBook::cookbook) {
        const bool admin = co_await CookbookAdminService::isAdmin(std::move(uid));
        co_return admin;
    }
    const bool publisher = co_await CocktailbookAdminService::canPublish(std::move(uid));
    co_return publisher;
}

// Puts in the map just the parts that need repair, under dotted keys that name single fields
// inside access. The viewers are written as the full list of the other members, not as the missing
// ones alone.
docstore::Map recipeBookRepairFields(bool needsHousehold, const QString& householdId, bool needsViewers,
    const QStringList& others)
{
    docstore::Map fields;
    if (needsHousehold)
        fields[u"access.householdId"_s] = docstore::Value(householdId);
    if (needsViewers) {
        docstore::Array viewers;
        for (const QString& uid : others)
            viewers.emplace_back(uid);
        fields[u"access.viewerUids"_s] = docstore::Value(std::move(viewers));
    }
    return fields;
}

} // namespace

// The collection and the image folder come from the fixed texts of the book, so the two books read
// and write separate data through the same repository class.
RecipeBookHomeState::RecipeBookHomeState(RecipeBook book, QObject* parent)
    : QObject(parent)
    , book_(book)
    , repository_(texts(book).collection, texts(book).imageFolder)
{
}

RecipeBookHomeState::~RecipeBookHomeState() = default;

QString RecipeBookHomeState::userId() const { return signedInUserId(currentUser_); }

void RecipeBookHomeState::start()
{
    // A second call does nothing, so a screen shown again does not open its streams twice.
    if (started_)
        return;
    started_ = true;
    // No name is given for the log because loadFlag() catches its own failures and keeps them
    // quiet.
    runInBackground(loadFlag(), QString());
    subscribe();
    // For the cocktail book this also leads to the Shared stream, whether the lookup succeeds or
    // fails; for the cook book it leads to the household repair.
    runInBackground(loadHouseholds(), u"RecipeBookHomeState.loadHouseholds"_s, log::recipes());
}

// ---- the lists ----

const std::vector<Recipe>& RecipeBookHomeState::listOf(RecipeBookTab tab) const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call. The inspiration tab has no recipe list and ends up here.
    static const std::vector<Recipe> none;
    switch (tab) {
    case RecipeBookTab::all:
        return all_;
    case RecipeBookTab::mine:
        return mine_;
    case RecipeBookTab::shared:
        return shared_;
    case RecipeBookTab::global:
        return global_;
    case RecipeBookTab::inspiration:
        break;
    }
    return none;
}

// Filters and sorts a tab's list on the first request and keeps the result until refilter() drops
// it. The tab's number is the index into the cache, so the tabs with lists must be numbered from 0
// up to below kRecipeBookListTabs. The result is shared: a view still holding the old pointer
// keeps a valid list after the cache has moved on.
std::shared_ptr<const std::vector<Recipe>> RecipeBookHomeState::visibleList(RecipeBookTab tab) const
{
    static const std::shared_ptr<const std::vector<Recipe>> none = std::make_shared<const std::vector<Recipe>>();
    const int index = static_cast<int>(tab);
    if (index < 0 || index >= kRecipeBookListTabs)
        return none;
    std::shared_ptr<const std::vector<Recipe>>& kept = visible_[static_cast<size_t>(index)];
    // A null pointer means "not worked out yet". A search without hits leaves a pointer to an
    // empty list, so it is not repeated on the next request.
    if (!kept)
        kept = std::make_shared<const std::vector<Recipe>>(filtered(listOf(tab), book_, query_, filters_));
    return kept;
}

// The counts are those of the full lists, not of the filtered ones: with 12 own recipes and a
// search that finds 3, the tab still reads "Mine (12)".
QStringList RecipeBookHomeState::tabTexts() const
{
    QStringList out {u"All (%1)"_s.arg(all_.size()), u"Mine (%1)"_s.arg(mine_.size()),
        u"Shared (%1)"_s.arg(shared_.size()), u"Global (%1)"_s.arg(global_.size())};
    if (isCocktail())
        out << u"Inspiration"_s;
    return out;
}

// To be called after any of the three lists has changed, because all_ is a joined copy and does
// not follow them by itself.
void RecipeBookHomeState::rebuild()
{
    all_ = allOf(mine_, shared_, global_);
    refilter();
}

void RecipeBookHomeState::refilter()
{
    // The cache has to be empty before the signal goes out: a directly connected slot may call
    // visibleList() at once and would otherwise get the old result.
    for (auto& kept : visible_)
        kept.reset();
    emit listsChanged();
}

void RecipeBookHomeState::applyMine(std::vector<Recipe> recipes)
{
    mine_ = std::move(recipes);
    rebuild();
}

void RecipeBookHomeState::applyGlobal(std::vector<Recipe> recipes)
{
    global_ = std::move(recipes);
    rebuild();
}

void RecipeBookHomeState::applySharedWithMe(std::vector<Recipe> recipes)
{
    sharedWithMe_ = std::move(recipes);
    // The list of recipes shared with the person goes first and the first copy stands, so a recipe
    // that is also in the editable list appears once, in its shared copy.
    shared_ = joinedById({&sharedWithMe_, &editable_}, false);
    rebuild();
}

void RecipeBookHomeState::applyEditable(std::vector<Recipe> recipes)
{
    editable_ = std::move(recipes);
    // Uses the same order as applySharedWithMe(), so the result does not depend on which of the
    // two streams delivers first.
    shared_ = joinedById({&sharedWithMe_, &editable_}, false);
    rebuild();
}

void RecipeBookHomeState::applyFlag(bool flag)
{
    // Without a change there is no signal, so listeners are not made to update for nothing.
    if (flag_ == flag)
        return;
    flag_ = flag;
    emit flagChanged();
}

// Joins lists so that each id appears once, at the place where it first came up. laterWins decides
// whose content stays: for A1, B1 joined with B2, C2 the result is A1, B1, C2 when it is false and
// A1, B2, C2 when it is true. Duplicates inside one list are merged the same way. The list
// pointers must not be null.
std::vector<Recipe> RecipeBookHomeState::joinedById(const std::vector<const std::vector<Recipe>*>& lists, bool laterWins)
{
    std::vector<Recipe> out;
    // Maps an id to its index in the output, so a repeat is found without searching the list
    // again.
    QHash<QString, size_t> at;
    size_t total = 0;
    for (const std::vector<Recipe>* list : lists)
        total += list->size();
    // The sum of the sizes is an upper limit, reached when no id repeats; reserving it avoids
    // growing the vector while recipes are copied in.
    out.reserve(total);
    at.reserve(static_cast<qsizetype>(total));
    for (const std::vector<Recipe>* list : lists) {
        for (const Recipe& recipe : *list) {
            const auto it = at.constFind(recipe.id);
            if (it == at.constEnd()) {
                at.insert(recipe.id, out.size());
                out.push_back(recipe);
            } else if (laterWins) {
                out[*it] = recipe;
            }
        }
    }
    return out;
}

// The last copy wins, so an own recipe that is also published shows its published copy but keeps
// its place among the own ones. Because of such repeats the All count can be smaller than the
// other three added up.
std::vector<Recipe> RecipeBookHomeState::allOf(
    const std::vector<Recipe>& mine, const std::vector<Recipe>& shared, const std::vector<Recipe>& global)
{
    return joinedById({&mine, &shared, &global}, true);
}

// The query and all filters that are set must hold together. For the query one hit is enough, in
// the title, an ingredient name or a tag, as part of the text and ignoring case. An empty query or
// an unset filter lets everything through.
bool RecipeBookHomeState::matches(
    const Recipe& recipe, RecipeBook book, const QString& query, const RecipeBookFilters& filters)
{
    if (!query.isEmpty()) {
        const QString q = query.toLower();
        // The loops run on only while nothing is found, so a hit in the title spares the look
        // through ingredients and tags.
        bool found = recipe.title.toLower().contains(q);
        for (size_t i = 0; !found && i < recipe.ingredients.size(); ++i)
            found = recipe.ingredients[i].ingredientName.toLower().contains(q);
        for (qsizetype i = 0; !found && i < recipe.tags.size(); ++i)
            found = recipe.tags[i].toLower().contains(q);
        if (!found)
            return false;
    }
    // Unlike the tags, cuisine and difficulty are compared exactly, case included. A recipe that
    // names none is left out as soon as the filter is set.
    if (filters.cuisine && recipe.cuisineType != filters.cuisine)
        return false;
    if (filters.difficulty && recipe.difficulty != filters.difficulty)
        return false;
    if (filters.maxMinutes) {
        // Cocktails are measured by preparation time alone, cook book recipes by preparation plus
        // cooking. With a limit of 30, a recipe of 20 and 15 minutes makes 35 and drops out, while
        // 20 minutes with no cooking time stays. A recipe without any usable time is left out, as
        // nothing shows that it fits.
        if (book == RecipeBook::cocktailbook) {
            if (!recipe.prepMinutes || *recipe.prepMinutes > *filters.maxMinutes)
                return false;
        } else if ((!recipe.prepMinutes && !recipe.cookMinutes) || recipeBookTotalMinutes(recipe) > *filters.maxMinutes) {
            return false;
        }
    }
    if (filters.diet && !recipe.dietaryFlags.contains(*filters.diet))
        return false;
    // The meal time is not a field of the recipe but one of its tags. The cocktail book's "Type"
    // chooser uses the same filter.
    if (filters.mealTime && !recipeBookTagEquals(recipe, *filters.mealTime))
        return false;
    return true;
}

std::vector<Recipe> RecipeBookHomeState::filtered(
    const std::vector<Recipe>& recipes, RecipeBook book, const QString& query, const RecipeBookFilters& filters)
{
    // The lower-cased title is worked out once per recipe, not once per
    // comparison: a book of thousands sorts on every keystroke.
    std::vector<std::pair<QString, const Recipe*>> keyed;
    // The entries point into the caller's list, which therefore must stay unchanged until the
    // copies are made at the end.
    keyed.reserve(recipes.size());
    // With no query and no filter the test is skipped for every recipe, and the work left is the
    // sort.
    const bool everything = query.isEmpty() && !filters.anySet();
    for (const Recipe& recipe : recipes) {
        if (everything || matches(recipe, book, query, filters))
            keyed.emplace_back(recipe.title.toLower(), &recipe);
    }
    // The sort is stable, so recipes whose titles differ only in case keep the order of the input
    // list. It compares character codes and not language rules: a title starting with "é" comes
    // after one starting with "z".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
    });
    // Recipes are copied only now, once each and in final order; the sort moved just titles and
    // pointers.
    std::vector<Recipe> out;
    out.reserve(keyed.size());
    for (const auto& entry : keyed)
        out.push_back(*entry.second);
    return out;
}

// ---- the person's actions ----

void RecipeBookHomeState::setQueryText(const QString& text)
{
    // Spaces at the ends do not count: typing a space after "gin" gives the same query, and
    // nothing is filtered again.
    const QString trimmed = text.trimmed();
    if (trimmed == query_)
        return;
    query_ = trimmed;
    refilter();
    emit filtersChanged();
}

void RecipeBookHomeState::setFilter(RecipeFilterField field, std::optional<QString> value)
{
    // The change is made on a copy first, so that choosing the value already set can be noticed
    // below and ends without signals. A missing value switches the filter off.
    RecipeBookFilters next = filters_;
    switch (field) {
    case RecipeFilterField::cuisine:
        next.cuisine = value;
        break;
    case RecipeFilterField::difficulty:
        next.difficulty = value;
        break;
    case RecipeFilterField::maxMinutes: {
        // ok stays false when there is no value and when the text is not a whole number, and both
        // switch the limit off: "30" gives 30, "abc" gives no limit.
        bool ok = false;
        const int minutes = value ? value->toInt(&ok) : 0;
        next.maxMinutes = ok ? std::optional<int>(minutes) : std::nullopt;
        break;
    }
    case RecipeFilterField::diet:
        next.diet = value;
        break;
    case RecipeFilterField::mealTime:
        next.mealTime = value;
        break;
    }
    if (next == filters_)
        return;
    filters_ = next;
    refilter();
    emit filtersChanged();
}

// Resets the chooser filters only; the search text stays and still narrows the lists.
void RecipeBookHomeState::clearFilters()
{
    if (!filters_.anySet())
        return;
    filters_ = RecipeBookFilters {};
    refilter();
    emit filtersChanged();
}

void RecipeBookHomeState::toggleFilterPanel()
{
    // The panel's visibility has no effect on which recipes match, so the cached lists stay and
    // only the filter signal goes out.
    filterPanelShown_ = !filterPanelShown_;
    emit filtersChanged();
}

void RecipeBookHomeState::setTab(RecipeBookTab tab)
{
    // Only the cocktail book has an inspiration tab; for the cook book the request is ignored and
    // the current tab stays.
    if (tab == RecipeBookTab::inspiration && !isCocktail())
        return;
    if (tab == tab_)
        return;
    tab_ = tab;
    emit tabChanged();
}

// The reverse of setFilter(): it gives back the value in the text form the chooser entries use, so
// a limit of 30 minutes becomes "30" and can be matched with its entry.
std::optional<QString> RecipeBookHomeState::filterValue(const RecipeBookFilters& filters, RecipeFilterField field)
{
    switch (field) {
    case RecipeFilterField::cuisine:
        return filters.cuisine;
    case RecipeFilterField::difficulty:
        return filters.difficulty;
    case RecipeFilterField::maxMinutes:
        if (filters.maxMinutes)
            return QString::number(*filters.maxMinutes);
        return std::nullopt;
    case RecipeFilterField::diet:
        return filters.diet;
    case RecipeFilterField::mealTime:
        return filters.mealTime;
    }
    return std::nullopt;
}

// ---- opening ----

QCoro::Task<> RecipeBookHomeState::loadFlag()
{
    const QPointer<RecipeBookHomeState> self(this);
    // The book and the source function are copied before the first wait, since members may no
    // longer be there afterwards.
    const RecipeBook book = book_;
    std::function<QCoro::Task<bool>(QString)> load = sources_.loadFlag;
    try {
        QString uid = signedInUserId();
        // The cocktail book may open before the sign-in has finished: it
        // waits a little for the first user, the cook book does not.
        if (uid.isEmpty() && book == RecipeBook::cocktailbook) {
            const std::shared_ptr<platform::Auth> auth
                = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
            const std::chrono::milliseconds timeout(kSignInWaitMs);
            // The wait is limited: when no user turns up in that time, the check is given up below
            // and the flag keeps its value.
            const std::optional<platform::AuthUser> user = co_await waitForSignedInUser(auth, timeout);
            if (!self)
                co_return;
            if (user)
                uid = user->uid;
            if (uid.isEmpty())
                co_return;
        }
        bool flag = false;
        // A function set in sources_ takes the place of the administration services.
        if (load) {
            flag = co_await load(uid);
        } else {
            flag = co_await recipeBookLoadFlag(book, uid);
        }
        if (self)
            self->applyFlag(flag);
    } catch (...) {
        // No administration entry, silently: the check is not the person's
        // business.
    }
}

void RecipeBookHomeState::subscribe()
{
    // The handlers capture this guarded pointer and not the bare object, so a delivery that
    // arrives after the state has gone does nothing.
    const QPointer<RecipeBookHomeState> self(this);
    const bool cocktail = isCocktail();
    RecipeRepository::ErrorHandler mineFailed;
    RecipeRepository::ErrorHandler globalFailed;
    // The books treat a broken stream differently: the cocktail book shows a banner that names the
    // list, the cook book only writes to the log.
    if (cocktail) {
        mineFailed = [self](const QString& error) {
            if (self)
                self->streamFailed(u"My Cocktails"_s, error);
        };
        globalFailed = [self](const QString& error) {
            if (self)
                self->streamFailed(u"Global"_s, error);
        };
    } else {
        // The cook book keeps the list it had and says nothing.
        mineFailed = [](const QString& error) {
            log::logFailure(log::recipes(), u"RecipeBookHomeState.streamMyRecipes", error);
        };
        globalFailed = [](const QString& error) {
            log::logFailure(log::recipes(), u"RecipeBookHomeState.streamPublished", error);
        };
    }
    // Each of these two streams has a try block of its own, so that one that cannot start does not
    // keep the other from starting. An error while starting is treated like one delivered later.
    try {
        mineListener_ = repository_.streamMyRecipes(
            [self](const std::vector<Recipe>& recipes) {
                if (self)
                    self->applyMine(recipes);
            },
            mineFailed);
    } catch (const std::exception& e) {
        if (cocktail)
            streamFailed(u"My Cocktails"_s, QString::fromUtf8(e.what()));
        else
            log::logFailure(log::recipes(), u"RecipeBookHomeState.streamMyRecipes", e);
    }
    try {
        globalListener_ = repository_.streamPublished(
            [self](const std::vector<Recipe>& recipes) {
                if (self)
                    self->applyGlobal(recipes);
            },
            globalFailed);
    } catch (const std::exception& e) {
        if (cocktail)
            streamFailed(u"Global"_s, QString::fromUtf8(e.what()));
        else
            log::logFailure(log::recipes(), u"RecipeBookHomeState.streamPublished", e);
    }
    // The cocktail book's Shared list is set up by loadHouseholds() instead, because its merge
    // needs the household ids.
    if (cocktail)
        return;
    try {
        sharedListener_ = repository_.streamSharedWithMe(
            [self](const std::vector<Recipe>& recipes) {
                if (self)
                    self->applySharedWithMe(recipes);
            },
            [](const QString& error) {
                log::logFailure(log::recipes(), u"RecipeBookHomeState.streamSharedWithMe", error);
            });
        editableListener_ = repository_.streamEditableByMe(
            [self](const std::vector<Recipe>& recipes) {
                if (self)
                    self->applyEditable(recipes);
            },
            [](const QString& error) {
                log::logFailure(log::recipes(), u"RecipeBookHomeState.streamEditableByMe", error);
            });
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"RecipeBookHomeState.subscribe", e);
    }
}

void RecipeBookHomeState::streamFailed(const QString& listName, const QString& error)
{
    // The log entry is the same for every list; the banner names it, as in "Global failed to load:
    // " followed by the error text.
    log::logFailure(log::recipes(), u"RecipeBookHomeState.stream", error);
    showBanner(listName + u" failed to load: "_s + error);
}

void RecipeBookHomeState::showBanner(const QString& text)
{
    // Until the screen has set this prompt, messages are dropped.
    if (!prompts_.showBanner)
        return;
    BannerRequest request;
    request.text = text;
    prompts_.showBanner(std::move(request));
}

QCoro::Task<> RecipeBookHomeState::loadHouseholds()
{
    const QPointer<RecipeBookHomeState> self(this);
    // The coroutine works on its own copy of the repository, so the call that is waited for does
    // not depend on the state staying alive.
    const RecipeRepository repository = repository_;
    std::vector<std::pair<QString, QString>> households;
    QString failure;
    try {
        households = co_await repository.getMyHouseholds();
    } catch (...) {
        failure = log::shownText(std::current_exception());
        // The text also serves as the sign of failure further down. An empty one would look like
        // success, so it is replaced.
        if (failure.isEmpty())
            failure = u"unknown error"_s;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        self->showBanner(u"Could not load households: "_s + failure);
        // Without households the cocktail book still follows the viewer and
        // editor parts of its Shared list.
        if (self->isCocktail())
            self->setupSharedStream();
        co_return;
    }
    QStringList ids;
    for (const auto& household : households)
        ids << household.first;
    // Must be stored before the Shared stream starts, because every merge takes the ids from here.
    self->householdIds_ = ids;
    if (self->isCocktail()) {
        self->setupSharedStream();
        co_return;
    }
    // The cook book starts one repair per household and does not wait for them; a failure in one
    // does not stop the others.
    for (const QString& id : ids)
        runInBackground(self->repairHouseholdSharing(id), u"RecipeBookHomeState.repairHouseholdSharing"_s, log::recipes());
}

// ---- the cocktail book's Shared list ----

void RecipeBookHomeState::setupSharedStream()
{
    // Ends a listener from an earlier call before a new one is set, so that two streams do not
    // both start merges.
    sharedListener_.remove();
    const QPointer<RecipeBookHomeState> self(this);
    try {
        sharedListener_ = repository_.streamSharedWithMe(
            [self](const std::vector<Recipe>& recipes) {
                // Every delivery starts its own merge, and merges may overlap; mergeShared() makes
                // sure that only the newest one is applied.
                if (self)
                    runInBackground(self->mergeShared(recipes), u"RecipeBookHomeState.mergeShared"_s, log::recipes());
            },
            [](const QString& error) {
                log::logFailure(log::recipes(), u"RecipeBookHomeState.streamSharedWithMe", error);
            });
    } catch (const std::exception& e) {
        log::logFailure(log::recipes(), u"RecipeBookHomeState.setupSharedStream", e);
    }
}

QCoro::Task<> RecipeBookHomeState::mergeShared(std::vector<Recipe> sharedWithMe)
{
    const QPointer<RecipeBookHomeState> self(this);
    // Gives this merge a number. If the first merge has 1 and a new delivery starts a second with
    // 2, the first finds 2 on its next check and stops without touching the lists.
    const quint64 generation = ++mergeGeneration_;
    // What the reads need is copied out here, as the members must not be used after a wait until
    // self has been checked.
    const RecipeRepository repository = repository_;
    const QStringList households = householdIds_;
    std::function<QCoro::Task<std::vector<Recipe>>()> editableRead = sources_.firstEditable;
    std::function<QCoro::Task<std::vector<Recipe>>(QStringList)> householdRead = sources_.firstHousehold;

    std::vector<Recipe> editable;
    if (editableRead) {
        editable = co_await editableRead();
    } else {
        // Named first: a callable that owns captures is never a temporary
        // of a co_await expression (app/shared/utils/async.h).
        const RecipeBookListen listenEditable
            = [repository](RecipeRepository::RecipesHandler onList, RecipeRepository::ErrorHandler onError) {
                  return repository.streamEditableByMe(std::move(onList), std::move(onError));
              };
        // A stream error is thrown here and ends the merge, so the Shared list stays as it was
        // until a later delivery succeeds.
        editable = co_await recipeBookFirstList(listenEditable);
    }
    // Checked here as well so that an outdated merge does not start the household read. self is
    // tested first, since the number cannot be read from an object that has gone.
    if (!self || self->mergeGeneration_ != generation)
        co_return;
    std::vector<Recipe> household;
    // Without households there is nothing to ask for, and the list is made of the other two parts.
    if (!households.isEmpty()) {
        if (householdRead) {
            household = co_await householdRead(households);
        } else {
            const RecipeBookListen listenHousehold = [repository, households](
                                                          RecipeRepository::RecipesHandler onList,
                                                          RecipeRepository::ErrorHandler onError) {
                return repository.streamSharedWithHousehold(households, std::move(onList), std::move(onError));
            };
            household = co_await recipeBookFirstList(listenHousehold);
        }
    }
    // A later delivery started a merge of its own meanwhile: its list is the
    // fresher one, whichever of the two finishes last.
    if (!self || self->mergeGeneration_ != generation)
        co_return;
    self->sharedWithMe_ = sharedWithMe;
    self->editable_ = editable;
    // The order sets which copy stays: shared directly, then editable, then by household. The
    // household part is kept nowhere else, so the joins in applySharedWithMe() and applyEditable()
    // would lose it; this book's streams do not go through them.
    self->shared_ = joinedById({&sharedWithMe, &editable, &household}, false);
    self->rebuild();
}

// ---- the cook book's household repair ----

QCoro::Task<> RecipeBookHomeState::repairHouseholdSharing(QString householdId)
{
    // After its first wait this coroutine uses only local copies and no members, so it needs no
    // guard and can finish its repair after the screen has closed.
    const RecipeRepository repository = repository_;
    const QString uid = signedInUserId();
    // A failure ends this repair silently; what was updated stays so.
    try {
        const QStringList members = co_await repository.getHouseholdMembers(householdId);
        // The person's own id is left out, as the owner does not have to be listed as a viewer.
        QStringList others;
        for (const QString& member : members) {
            if (member != uid)
                others << member;
        }
        const std::vector<Recipe> own = co_await repository.getMyRecipes();
        for (const Recipe& recipe : own) {
            if (recipe.access.level != AccessLevel::household)
                continue;
            // A recipe that names another household is left alone. One that names none is taken to
            // belong to this one and gets its id.
            if (recipe.access.householdId && *recipe.access.householdId != householdId)
                continue;
            const bool needsHousehold = !recipe.access.householdId.has_value();
            // One missing member is enough: with the others a and b and a viewer list of just a,
            // the list is written again as a and b. Viewers who are not members do not trigger a
            // repair.
            const bool needsViewers = !others.isEmpty()
                && std::any_of(others.begin(), others.end(),
                    [&](const QString& other) { return !recipe.access.viewerUids.contains(other); });
            // Recipes already in order cause no write, so repeating the repair at each start costs
            // only the reads.
            if (!needsHousehold && !needsViewers)
                continue;
            const docstore::Map fields = recipeBookRepairFields(needsHousehold, householdId, needsViewers, others);
            // The updates run one after another, so a failure leaves the recipes after it for the
            // next run.
            co_await repository.patchRecipe(recipe.id, fields);
        }
    } catch (...) {
        log::logFailure(log::recipes(), u"RecipeBookHomeState.repairHouseholdSharing", std::current_exception());
    }
}

// ---- the metadata update ----

QCoro::Task<> RecipeBookHomeState::syncMetadata()
{
    // Only the cook book has this update, and a second request while one is running is dropped.
    // There is no wait between this test and setting syncing_, so two calls cannot both get past
    // it.
    if (isCocktail() || syncing_)
        co_return;
    const QPointer<RecipeBookHomeState> self(this);
    syncing_ = true;
    // The prompts are copied because closing the dialog must still work after the wait, when the
    // state and its members may be gone.
    const RecipeBookHomePrompts prompts = prompts_;
    std::function<QCoro::Task<RecipeMetadataCounts>()> apply = sources_.applyMetadata;
    if (prompts.showSyncProgress)
        prompts.showSyncProgress();
    RecipeMetadataCounts counts;
    QString failure;
    // A flag of its own, since the error text may be empty and could not show by itself that the
    // update failed.
    bool failed = false;
    try {
        if (apply)
            counts = co_await apply();
        else
            counts = co_await CookbookImportService::applyRecipeMetadata();
    } catch (...) {
        failed = true;
        failure = log::shownText(std::current_exception());
        log::logFailure(log::recipes(), u"RecipeBookHomeState.syncMetadata", std::current_exception());
    }
    // The dialog belongs to the window, not to the screen: it closes even
    // when the screen has gone.
    if (prompts.closeSyncProgress)
        prompts.closeSyncProgress();
    if (!self)
        co_return;
    // Reset after success and failure alike, otherwise the menu entry would do nothing from then
    // on.
    self->syncing_ = false;
    self->showBanner(failed ? u"Sync failed: "_s + failure : syncBannerText(counts));
}

// The part in brackets appears only when something was left out: 12 updated and 3 skipped give
// "Updated 12 recipes (3 not matched)", and with none skipped the text ends after "recipes".
QString RecipeBookHomeState::syncBannerText(const RecipeMetadataCounts& counts)
{
    QString text = u"Updated %1 recipes"_s.arg(counts.updated);
    if (counts.skipped >= 1)
        text += u" (%1 not matched)"_s.arg(counts.skipped);
    return text;
}

// ---- the card ----

bool RecipeBookHomeState::showsShareButton(const Recipe& recipe, const QString& uid, RecipeBookTab tab)
{
    // These two tabs never offer sharing on the card, not even for an own recipe; the same recipe
    // can still show the button under All or Mine.
    if (tab == RecipeBookTab::global || tab == RecipeBookTab::inspiration)
        return false;
    // The test for an empty id matters when nobody is signed in: a recipe without an owner would
    // otherwise count as the person's own.
    return !uid.isEmpty() && recipe.ownerId == uid && recipe.access.level != AccessLevel::private_;
}

QString RecipeBookHomeState::cardIconName(const Recipe& recipe, RecipeBook book)
{
    if (book == RecipeBook::cocktailbook)
        return u"local_bar"_s;
    // The keys must be in lower case, because tags are lower-cased before the lookup.
    static const QHash<QString, QString> icons {
        {u"breakfast"_s, u"free_breakfast"_s},
        {u"brunch"_s, u"brunch_dining"_s},
        {u"lunch"_s, u"lunch_dining"_s},
        {u"dinner"_s, u"dinner_dining"_s},
        {u"dessert"_s, u"cake"_s},
        {u"snack"_s, u"cookie"_s},
        {u"soup"_s, u"soup_kitchen"_s},
        {u"baking"_s, u"bakery_dining"_s},
        {u"salad"_s, u"eco"_s},
        {u"drinks"_s, u"local_bar"_s},
    };
    // The recipe's tag order decides, not the order of the table: with the tags "Quick", "Soup",
    // "Dinner" the first has no icon and the second gives "soup_kitchen". If no tag is known, the
    // general icon below is used.
    for (const QString& tag : recipe.tags) {
        const auto it = icons.constFind(tag.toLower());
        if (it != icons.constEnd())
            return *it;
    }
    return u"restaurant"_s;
}

// Uses the same time as the limit in matches(), so the figure on a card agrees with the filter: 10
// minutes of preparation and 25 of cooking show as 35. With no time known there is no text at all,
// rather than a zero.
std::optional<QString> RecipeBookHomeState::timerText(const Recipe& recipe, RecipeBook book)
{
    if (book == RecipeBook::cocktailbook) {
        if (!recipe.prepMinutes)
            return std::nullopt;
        return Recipe::fmtTime(recipe.prepMinutes);
    }
    if (!recipe.prepMinutes && !recipe.cookMinutes)
        return std::nullopt;
    return Recipe::fmtTime(recipeBookTotalMinutes(recipe));
}

// ---- what each book says ----

const RecipeBookTexts& RecipeBookHomeState::texts(RecipeBook book)
{
    // The values are assigned by position. The inner group holds the texts for empty lists in the
    // order All, Mine, Shared, Global. The last two strings are not shown to anyone: the
    // constructor passes them to the repository as collection and image folder, so changing them
    // would point the book at other data.
    static const RecipeBookTexts cook {u"My Cook Book"_s, u"Recipes, cook mode & meal planning"_s,
        u"Search recipes, ingredients\u2026"_s, u"New Recipe"_s, u"menu_book"_s,
        {u"No recipes yet"_s, u"No recipes yet \u2014 tap + to create one"_s, u"No recipes shared with you yet"_s,
            u"No published recipes yet"_s},
        u"recipes"_s, u"recipe_images"_s};
    static const RecipeBookTexts cocktail {u"Cocktail Book"_s, u"Cocktail recipes and drink ideas"_s,
        u"Search cocktails, ingredients\u2026"_s, u"New Cocktail"_s, u"local_bar"_s,
        {u"No cocktails yet"_s, u"No cocktails yet \u2014 tap + to create one"_s,
            u"No cocktails shared with you yet"_s, u"No published cocktails yet"_s},
        u"cocktails"_s, u"cocktail_images"_s};
    return book == RecipeBook::cookbook ? cook : cocktail;
}

FavouriteConfig RecipeBookHomeState::favourite(RecipeBook book)
{
    return book == RecipeBook::cookbook ? favourites::cookbook() : favourites::cocktailBook();
}

// The list is built anew on each call and belongs to the caller, unlike texts() and choosers(),
// which return references to fixed data.
std::vector<HelpSection> RecipeBookHomeState::helpSections(RecipeBook book)
{
    if (book == RecipeBook::cookbook) {
        return {
            recipeBookHelp("menu_book", "My Recipes",
                u"The \"Mine\" tab shows your personal recipe collection. Tap + to create a new recipe "
                u"from scratch, or use the import button to bring one in from text, a web URL, or a photo."_s),
            recipeBookHelp("people", "Shared With Me",
                u"The \"Shared\" tab shows recipes that other users have shared with you, and any "
                u"recipes you have editor access to."_s),
            recipeBookHelp("public", "Global Cookbook",
                u"The \"Global\" tab shows published recipes from all users of the app. Browse for "
                u"inspiration and tap any recipe to view it in full."_s),
            recipeBookHelp("search", "Search & Filter",
                u"Use the search bar to find recipes by name. Tap the filter icon to narrow results by cuisine, "
                u"difficulty, maximum cook time, dietary preference, or meal type."_s),
            recipeBookHelp("download", "Importing a Recipe",
                u"Tap the import icon in the header to bring in a recipe by pasting text, entering a web URL, or "
                u"photographing a printed recipe (mobile only). The app parses the content and creates a draft "
                u"recipe ready to review."_s),
            recipeBookHelp("lock", "Recipe Privacy",
                u"Recipes you create are private by default. Open a recipe and use the \u22ee menu to share it "
                u"with specific people or publish it to the Global Cookbook."_s),
        };
    }
    return {
        recipeBookHelp("local_bar", "My Cocktails",
            u"Cocktails you have created yourself. Tap the + button to create a new recipe or use the menu to "
            u"import from text or a URL."_s),
        recipeBookHelp("people", "Shared With Me",
            u"Cocktails that other users have shared with you as a viewer or editor. Tap any cocktail to view "
            u"the full recipe."_s),
        recipeBookHelp("public", "Global Cocktails",
            u"Published cocktails available to all users. Admins and editors can publish their own cocktails "
            u"to this tab."_s),
        recipeBookHelp("tune", "Search & Filter",
            u"Search by cocktail name or ingredient. Use the filter button to narrow results by base spirit, "
            u"cocktail type, difficulty, prep time, or dietary flags."_s),
        recipeBookHelp("auto_fix_high", "Importing",
            u"Use the \u22ee menu to import a cocktail recipe by pasting text or entering a URL. The app will "
            u"parse the ingredients and method automatically."_s),
    };
}

// The order here is the order of the choosers on the screen. The second half of each entry must
// fit what matches() compares: cuisine, difficulty and diet exactly as stored, the meal time as a
// tag in any case, and the time limits as whole numbers of minutes.
const std::vector<RecipeFilterChooser>& RecipeBookHomeState::choosers(RecipeBook book)
{
    static const std::vector<RecipeFilterChooser> cook {
        recipeBookChooser(RecipeFilterField::cuisine, u"Cuisine"_s, u"Any cuisine"_s,
            recipeBookSameEntries({u"Asian"_s, u"British"_s, u"French"_s, u"Greek"_s, u"Indian"_s,
                u"International"_s, u"Italian"_s, u"Japanese"_s, u"Korean"_s, u"Mediterranean"_s, u"Mexican"_s,
                u"Middle Eastern"_s, u"American"_s, u"Chinese"_s, u"Spanish"_s, u"Thai"_s, u"Vietnamese"_s,
                u"Other"_s})),
        recipeBookChooser(RecipeFilterField::difficulty, u"Difficulty"_s, u"Any difficulty"_s,
            recipeBookSameEntries({u"Easy"_s, u"Medium"_s, u"Hard"_s})),
        recipeBookChooser(RecipeFilterField::maxMinutes, u"Max time"_s, u"Any time"_s,
            {{u"\u2264 15 min"_s, u"15"_s}, {u"\u2264 30 min"_s, u"30"_s}, {u"\u2264 1 hour"_s, u"60"_s},
                {u"\u2264 2 hours"_s, u"120"_s}}),
        recipeBookChooser(RecipeFilterField::diet, u"Dietary"_s, u"Any diet"_s, recipeBookSameEntries(kRecipeBookDiets)),
        recipeBookChooser(RecipeFilterField::mealTime, u"Meal time"_s, u"Any meal time"_s,
            recipeBookSameEntries({u"Breakfast"_s, u"Brunch"_s, u"Lunch"_s, u"Dinner"_s, u"Dessert"_s, u"Snack"_s,
                u"Soup"_s, u"Baking"_s, u"Salad"_s, u"Drinks"_s, u"Party Food"_s, u"Meal Prep"_s})),
    };
    // The cocktail book reuses the cook book's filter fields under other names: "Spirit" is
    // compared with the recipe's cuisine, and "Type" with its tags. The time limits are shorter,
    // as only preparation counts here.
    static const std::vector<RecipeFilterChooser> cocktail {
        recipeBookChooser(RecipeFilterField::cuisine, u"Spirit"_s, u"Any spirit"_s,
            recipeBookSameEntries({u"Gin"_s, u"Vodka"_s, u"Rum"_s, u"Whisky"_s, u"Tequila / Mezcal"_s,
                u"Brandy / Cognac"_s, u"Wine-based"_s, u"Beer-based"_s, u"Non-alcoholic"_s, u"Other"_s})),
        recipeBookChooser(RecipeFilterField::mealTime, u"Type"_s, u"Any type"_s,
            recipeBookSameEntries({u"Cocktail"_s, u"Mocktail"_s, u"Shooter"_s, u"Long Drink"_s, u"Punch / Batch"_s,
                u"Smoothie"_s, u"Other"_s})),
        recipeBookChooser(RecipeFilterField::difficulty, u"Difficulty"_s, u"Any difficulty"_s,
            recipeBookSameEntries({u"Easy"_s, u"Medium"_s, u"Hard"_s})),
        recipeBookChooser(RecipeFilterField::maxMinutes, u"Max prep"_s, u"Any prep time"_s,
            {{u"\u2264 5 min"_s, u"5"_s}, {u"\u2264 10 min"_s, u"10"_s}, {u"\u2264 15 min"_s, u"15"_s},
                {u"\u2264 30 min"_s, u"30"_s}}),
        recipeBookChooser(RecipeFilterField::diet, u"Dietary"_s, u"Any diet"_s, recipeBookSameEntries(kRecipeBookDiets)),
    };
    return book == RecipeBook::cookbook ? cook : cocktail;
}

// Each entry holds a value, the text shown and an icon name. The admin entry comes last and only
// with the flag, so the menu has to be built again to follow a change of it. The sync entry is
// left out for the cocktail book, where syncMetadata() would do nothing.
std::vector<RecipeBookMenuEntry> RecipeBookHomeState::menuEntries(RecipeBook book, bool flag)
{
    std::vector<RecipeBookMenuEntry> out;
    if (book == RecipeBook::cookbook) {
        out.push_back({u"nlp"_s, u"Import from text / URL / image"_s, u"auto_fix_high"_s});
        out.push_back({u"sync"_s, u"Sync recipe metadata"_s, u"sync"_s});
        if (flag)
            out.push_back({u"admin"_s, u"Cookbook Admin"_s, u"admin_panel_settings"_s});
    } else {
        out.push_back({u"nlp"_s, u"Import from text / URL"_s, u"auto_fix_high"_s});
        if (flag)
            out.push_back({u"admin"_s, u"Cocktail Book Admin"_s, u"admin_panel_settings"_s});
    }
    return out;
}

} // namespace orvello
