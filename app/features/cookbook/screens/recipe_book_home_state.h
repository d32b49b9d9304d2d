#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/services/cookbook_import_service.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"
#include "app/shared/services/store_access.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvello {

// The two books share one home; what differs is read from here.
enum class RecipeBook { cookbook, cocktailbook };

// The list tabs, in the tab bar's order; the cocktail book adds its
// inspiration page after them.
enum class RecipeBookTab { all = 0, mine = 1, shared = 2, global = 3, inspiration = 4 };
inline constexpr int kRecipeBookListTabs = 4;

// The five filters; each book reads them its own way. `cuisine` is the
// cocktail book's spirit, `maxMinutes` its preparation time alone, `mealTime`
// its drink type.
struct RecipeBookFilters {
    std::optional<QString> cuisine {};
    std::optional<QString> difficulty {};
    std::optional<int> maxMinutes {};
    std::optional<QString> diet {};
    std::optional<QString> mealTime {};

    bool anySet() const { return cuisine || difficulty || maxMinutes || diet || mealTime; }
    friend bool operator==(const RecipeBookFilters&, const RecipeBookFilters&) = default;
};

// Which of the five a chooser sets.
enum class RecipeFilterField { cuisine, difficulty, maxMinutes, diet, mealTime };

// One drop-down of the filter panel: its hint, its first entry (which unsets
// the filter) and its entries with their values.
struct RecipeFilterChooser {
    RecipeFilterField field = RecipeFilterField::cuisine;
    QString hint {};
    QString anyText {};
    // Shown text and value (the minutes of a time chooser as text).
    std::vector<std::pair<QString, QString>> entries {};
};

// An entry of the three-dot menu.
struct RecipeBookMenuEntry {
    QString value {};
    QString text {};
    QString iconName {};
    friend bool operator==(const RecipeBookMenuEntry&, const RecipeBookMenuEntry&) = default;
};

// What one book's home says and where it keeps its recipes.
struct RecipeBookTexts {
    QString title {};
    QString subtitle {};
    QString searchHint {};
    QString newButton {};
    QString bookIcon {};
    std::array<QString, kRecipeBookListTabs> emptyTexts {};
    QString collection {};
    QString imageFolder {};
};

// What the home asks of the person; the screen fills it with the banner
// queue and a progress dialog, tests record it.
struct RecipeBookHomePrompts {
    std::function<void(BannerRequest request)> showBanner {};
    std::function<void()> showSyncProgress {};
    std::function<void()> closeSyncProgress {};
};

// The reads the home starts, replaceable so that tests can answer them in
// the order they choose. Empty members use the repository and services.
struct RecipeBookHomeSources {
    // The book's admin flag (cook book) or publisher flag (cocktail book)
    // for a user id.
    std::function<QCoro::Task<bool>(QString uid)> loadFlag {};
    // The first editable list and the first household list of a Shared
    // merge in the cocktail book.
    std::function<QCoro::Task<std::vector<Recipe>>()> firstEditable {};
    std::function<QCoro::Task<std::vector<Recipe>>(QStringList householdIds)> firstHousehold {};
    std::function<QCoro::Task<RecipeMetadataCounts>()> applyMetadata {};
};

// One book's home without widgets: the four live lists and how they join,
// the search and filters, the flag that opens administration, the menu, and
// the cook book's repair of household sharing.
class RecipeBookHomeState : public QObject {
    Q_OBJECT
public:
    // How long the cocktail book waits for a sign-in before it gives up on
    // the publisher flag.
    static constexpr int kSignInWaitMs = 10000;

    explicit RecipeBookHomeState(RecipeBook book, QObject* parent = nullptr);
    ~RecipeBookHomeState() override;

    void setPrompts(RecipeBookHomePrompts prompts) { prompts_ = std::move(prompts); }
    void setSources(RecipeBookHomeSources sources) { sources_ = std::move(sources); }
    // Whose cards these are (the owner marks); the signed-in account's
    // when empty.
    void setCurrentUser(CurrentUserId source) { currentUser_ = std::move(source); }
    // Loads the flag, follows the streams and reads the households. Once.
    void start();

    RecipeBook book() const { return book_; }
    bool isCocktail() const { return book_ == RecipeBook::cocktailbook; }
    const RecipeRepository& repository() const { return repository_; }
    const RecipeBookTexts& texts() const { return texts(book_); }
    QString userId() const;

    const std::vector<Recipe>& mine() const { return mine_; }
    const std::vector<Recipe>& shared() const { return shared_; }
    const std::vector<Recipe>& global() const { return global_; }
    const std::vector<Recipe>& all() const { return all_; }
    const QStringList& householdIds() const { return householdIds_; }
    bool flag() const { return flag_; }
    // The tab's list before search and filters (empty for inspiration).
    const std::vector<Recipe>& listOf(RecipeBookTab tab) const;
    // The tab's list after search, filters and sort, as its view shows it;
    // worked out when first asked for after a change, and shared with the
    // view without a copy.
    std::shared_ptr<const std::vector<Recipe>> visibleList(RecipeBookTab tab) const;
    const std::vector<Recipe>& visible(RecipeBookTab tab) const { return *visibleList(tab); }
    // "All (3)", …, "Inspiration".
    QStringList tabTexts() const;
    int tabCount() const { return isCocktail() ? kRecipeBookListTabs + 1 : kRecipeBookListTabs; }

    const QString& query() const { return query_; }
    const RecipeBookFilters& filters() const { return filters_; }
    bool filterPanelShown() const { return filterPanelShown_; }
    RecipeBookTab tab() const { return tab_; }
    bool onInspiration() const { return tab_ == RecipeBookTab::inspiration; }
    std::vector<RecipeBookMenuEntry> menuEntries() const { return menuEntries(book_, flag_); }

    // The person's actions.
    void setQueryText(const QString& text);
    void setFilter(RecipeFilterField field, std::optional<QString> value);
    void clearFilters();
    void toggleFilterPanel();
    void setTab(RecipeBookTab tab);
    // The menu's metadata update, with its progress dialog and banner.
    QCoro::Task<> syncMetadata();

    // What the streams and reads deliver; tests call them directly.
    void applyMine(std::vector<Recipe> recipes);
    void applyGlobal(std::vector<Recipe> recipes);
    void applySharedWithMe(std::vector<Recipe> recipes);
    void applyEditable(std::vector<Recipe> recipes);
    void applyFlag(bool flag);
    // The cocktail book's Shared merge for one delivery of the shared-with-me
    // stream. Each merge takes the next generation; a merge that finishes
    // after a later one started sets nothing, so a slow stale merge never
    // replaces a fresher list.
    QCoro::Task<> mergeShared(std::vector<Recipe> sharedWithMe);
    // The cook book's repair of one household: members who joined after a
    // recipe was shared become its viewers, and a household recipe without
    // its household gets it.
    QCoro::Task<> repairHouseholdSharing(QString householdId);

    // The rules, for the view and for tests.
    static const RecipeBookTexts& texts(RecipeBook book);
    static FavouriteConfig favourite(RecipeBook book);
    static std::vector<HelpSection> helpSections(RecipeBook book);
    static const std::vector<RecipeFilterChooser>& choosers(RecipeBook book);
    static std::vector<RecipeBookMenuEntry> menuEntries(RecipeBook book, bool flag);
    // The value a filter holds, as a chooser's entry value.
    static std::optional<QString> filterValue(const RecipeBookFilters& filters, RecipeFilterField field);
    // Lists joined without duplicates (by id), each recipe at its first
    // place; `laterWins` keeps the content of the last copy there.
    static std::vector<Recipe> joinedById(const std::vector<const std::vector<Recipe>*>& lists, bool laterWins);
    static std::vector<Recipe> allOf(
        const std::vector<Recipe>& mine, const std::vector<Recipe>& shared, const std::vector<Recipe>& global);
    static std::vector<Recipe> filtered(
        const std::vector<Recipe>& recipes, RecipeBook book, const QString& query, const RecipeBookFilters& filters);
    static bool matches(const Recipe& recipe, RecipeBook book, const QString& query, const RecipeBookFilters& filters);
    // The card's marks and chips.
    static bool showsShareButton(const Recipe& recipe, const QString& uid, RecipeBookTab tab);
    static QString cardIconName(const Recipe& recipe, RecipeBook book);
    // The timer chip's text; none when the card shows no timer chip.
    static std::optional<QString> timerText(const Recipe& recipe, RecipeBook book);
    static QString syncBannerText(const RecipeMetadataCounts& counts);

signals:
    // Lists, counts or what the tab shows changed.
    void listsChanged();
    // The query, the filters or the panel changed.
    void filtersChanged();
    void tabChanged();
    void flagChanged();

private:
    // The lists changed: All is joined again and every tab filtered anew.
    void rebuild();
    // Only the search or the filters changed.
    void refilter();
    void subscribe();
    void setupSharedStream();
    QCoro::Task<> loadFlag();
    QCoro::Task<> loadHouseholds();
    void showBanner(const QString& text);
    void streamFailed(const QString& listName, const QString& error);

    RecipeBook book_;
    RecipeRepository repository_;
    RecipeBookHomePrompts prompts_;
    RecipeBookHomeSources sources_;
    CurrentUserId currentUser_;
    std::vector<Recipe> mine_;
    std::vector<Recipe> sharedWithMe_;
    std::vector<Recipe> editable_;
    std::vector<Recipe> shared_;
    std::vector<Recipe> global_;
    std::vector<Recipe> all_;
    mutable std::array<std::shared_ptr<const std::vector<Recipe>>, kRecipeBookListTabs> visible_;
    QStringList householdIds_;
    bool flag_ = false;
    QString query_;
    RecipeBookFilters filters_;
    bool filterPanelShown_ = false;
    RecipeBookTab tab_ = RecipeBookTab::all;
    // Raised by each Shared merge as it starts.
    quint64 mergeGeneration_ = 0;
    bool syncing_ = false;
    bool started_ = false;
    docstore::ListenerRegistration mineListener_;
    docstore::ListenerRegistration globalListener_;
    docstore::ListenerRegistration sharedListener_;
    docstore::ListenerRegistration editableListener_;
};

} // namespace orvello
