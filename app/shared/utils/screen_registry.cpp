/*
 * Holds one table of screens, each with a name, a title and a builder, so that code can open a
 * screen by name without knowing its page class. The constructor fills in names and titles and
 * leaves the builders empty; setBuilder() supplies them afterwards. build() looks the name up and
 * calls the builder, or makes a placeholder page when there is none yet. push() hands the built
 * page to the app's Navigator and passes back the result it closes with, so the navigator needs
 * its stack attached by then.
 */
#include "app/shared/utils/screen_registry.h"

#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/placeholder_page.h"

namespace orvello {

// The table is filled at the first call, so even the first setBuilder() finds its row waiting.
ScreenRegistry& ScreenRegistry::instance()
{
    static ScreenRegistry registry;
    return registry;
}

// A screen needs a row here before anything else can reach it, as setBuilder() adds none. The name
// identifies a row, not the title: the home and lobby screens of Battleships share one title.
ScreenRegistry::ScreenRegistry()
    : screens_{
          {screens::kGroupList, QStringLiteral("My Groups"), {}},
          {screens::kGroupDetail, QStringLiteral("Group"), {}},
          {screens::kBudgetTracker, QStringLiteral("Budget Tracker"), {}},
          {screens::kNetWorth, QStringLiteral("Net Worth"), {}},
          {screens::kFinanceAssistants, QStringLiteral("My Finance Assistants"), {}},
          {screens::kQuickTools, QStringLiteral("Quick Tools"), {}},
          {screens::kExpenseReports, QStringLiteral("Expense Claims"), {}},
          {screens::kToDoHome, QStringLiteral("To Do Lists"), {}},
          {screens::kShoppingHome, QStringLiteral("Shopping"), {}},
          {screens::kManageContacts, QStringLiteral("My Contacts"), {}},
          {screens::kCookbookHome, QStringLiteral("My Cook Book"), {}},
          {screens::kCocktailBookHome, QStringLiteral("Cocktail Book"), {}},
          {screens::kCookbookAdmin, QStringLiteral("Cookbook Admin"), {}},
          {screens::kCocktailbookAdmin, QStringLiteral("Cocktail Book Admin"), {}},
          {screens::kCookbookRecipeDetail, QStringLiteral("Recipe"), {}},
          {screens::kRecipeNlpImport, QStringLiteral("Import Recipe"), {}},
          {screens::kCurrencyConverter, QStringLiteral("Currency Converter"), {}},
          {screens::kMyTools, QStringLiteral("My Tools"), {}},
          {screens::kHouseholdHub, QStringLiteral("My Household"), {}},
          {screens::kMyGames, QStringLiteral("My Games"), {}},
          {screens::kSudokuHome, QStringLiteral("Sudoku"), {}},
          {screens::kBattleshipsHome, QStringLiteral("Battleships"), {}},
          {screens::kConnect4Home, QStringLiteral("Connect 4"), {}},
          {screens::kWordSearchHome, QStringLiteral("Word Search"), {}},
          {screens::kKitchenShopping, QStringLiteral("My Kitchen and Shopping Assistants"), {}},
          {screens::kMenuPlannerHome, QStringLiteral("My Menu Planner"), {}},
          {screens::kMenuPlannerDetail, QStringLiteral("Menu Plan"), {}},
          {screens::kTravelHome, QStringLiteral("My Travel Tracker"), {}},
          {screens::kVehicles, QStringLiteral("My Vehicles"), {}},
          {screens::kVehicleDetail, QStringLiteral("Vehicle"), {}},
          {screens::kAddVehicle, QStringLiteral("Add Vehicle"), {}},
          {screens::kIdeasHome, QStringLiteral("My Ideas"), {}},
          {screens::kCountdown, QStringLiteral("My Countdown and Timer"), {}},
          {screens::kMessageCentre, QStringLiteral("Messages"), {}},
          {screens::kAiAssistant, QStringLiteral("AI Assistant"), {}},
          {screens::kAppSettings, QStringLiteral("App Settings"), {}},
          {screens::kGroupSplitDefaults, QStringLiteral("Default split rules"), {}},
          {screens::kGroupCategoryDefaults, QStringLiteral("Category Defaults"), {}},
          {screens::kAdmin, QStringLiteral("Admin Panel"), {}},
          {screens::kBattleshipsLobby, QStringLiteral("Battleships"), {}},
          {screens::kConnect4Lobby, QStringLiteral("Connect Four"), {}},
          {screens::kWordSearchDuelLobby, QStringLiteral("Word Search Duel"), {}},
          {screens::kHousehold, QStringLiteral("My Household"), {}},
          {screens::kTotalBalance, QStringLiteral("Total balance"), {}},
          {screens::kGroupMembers, QStringLiteral("Members"), {}},
          {screens::kAddExpense, QStringLiteral("Add Expense"), {}},
          {screens::kTodoListDetail, QStringLiteral("To Do List"), {}},
          {screens::kShoppingListDetail, QStringLiteral("Shopping List"), {}},
          {screens::kShoppingTemplateDetail, QStringLiteral("Shopping Template"), {}},
          {screens::kProductGroups, QStringLiteral("Product Groups"), {}},
          {screens::kTodoTaskComments, QStringLiteral("Comments"), {}},
          {screens::kIdeaListDetail, QStringLiteral("Ideas List"), {}},
          {screens::kIdeaListMembers, QStringLiteral("List Members"), {}},
          {screens::kAgenda, QStringLiteral("Itinerary"), {}},
          {screens::kAddEditAgendaItem, QStringLiteral("Itinerary item"), {}},
          {screens::kAgendaItemDetail, QStringLiteral("Itinerary item"), {}},
          {screens::kTripAdmin, QStringLiteral("Trip Admin"), {}},
          {screens::kGroupKitList, QStringLiteral("Group Kit List"), {}},
          {screens::kIndividualKitList, QStringLiteral("Individual Kit List"), {}},
          {screens::kSpendingSummary, QStringLiteral("Spending Summary"), {}},
          {screens::kTripMemberDetail, QStringLiteral("Trip Member"), {}},
          {screens::kTravellerProfile, QStringLiteral("Traveller Profile"), {}},
          {screens::kTripBookings, QStringLiteral("Bookings"), {}},
          {screens::kTripGroupInfo, QStringLiteral("Trip Information"), {}},
      }
{
}

// Names are compared exactly, upper and lower case included, and the first match wins. The pointer
// leads into screens_ itself, so it holds only as long as the table's rows stay where they are.
const ScreenRegistry::Screen* ScreenRegistry::find(const QString& screen) const
{
    for (const Screen& s : screens_)
        if (s.name == screen)
            return &s;
    return nullptr;
}

bool ScreenRegistry::isKnown(const QString& screen) const
{
    return find(screen) != nullptr;
}

// Empty for an unknown name, which callers can tell apart with isKnown().
QString ScreenRegistry::title(const QString& screen) const
{
    const Screen* s = find(screen);
    return s ? s->title : QString();
}

// A later call replaces the earlier builder, and an empty one brings the placeholder back. Pages
// already built are not touched. A name without a row is ignored silently, so a missing row shows
// up only when the screen is pushed.
void ScreenRegistry::setBuilder(const QString& screen, Builder builder)
{
    for (Screen& s : screens_) {
        if (s.name == screen) {
            s.builder = std::move(builder);
            return;
        }
    }
}

// False both for an unknown name and for a known screen still without a builder; build() returns
// null for the first and a placeholder for the second.
bool ScreenRegistry::hasBuilder(const QString& screen) const
{
    const Screen* s = find(screen);
    return s && s->builder;
}

QWidget* ScreenRegistry::build(const QString& screen, const QVariantMap& params) const
{
    const Screen* s = find(screen);
    if (!s)
        return nullptr;
    // The builder's answer is passed on as it is, null included, and it alone decides what the
    // entries in params mean.
    if (s->builder)
        return s->builder(params);
    // Right after construction, kAgenda lands here and gives a placeholder with the title
    // "Itinerary". The page has no parent yet: push() leaves that to the navigator's stack, while
    // a direct caller of build() has to take ownership.
    return new PlaceholderPage(s->title, s->name);
}

// The arguments are taken by value, so the coroutine keeps its own copies and the caller's may go
// away while the page is open.
QCoro::Task<std::optional<QVariant>> ScreenRegistry::push(QString screen, QVariantMap params) const
{
    QWidget* page = build(screen, params);
    // Reached for an unknown name and also when a builder returned null; the caller gets the same
    // empty result as from a page closed without one.
    if (!page) {
        log::logFailure(log::ui(), u"ScreenRegistry.push", QStringLiteral("no screen is called ") + screen);
        co_return std::nullopt;
    }
    co_return co_await Navigator::instance().push(page);
}

} // namespace orvello
