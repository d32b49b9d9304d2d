#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The screens that shared code opens without knowing the feature that owns
// them: the page header's menu, bell and avatar, favourites, tapped push
// messages and the payment return link. Names are the screens' class names.
namespace screens {
inline const QString kGroupList = QStringLiteral("GroupListScreen");
// params: id, name, type (the group type's name), archived (bool),
// initialTab (int, 0 when missing)
inline const QString kGroupDetail = QStringLiteral("GroupDetailScreen");
inline const QString kBudgetTracker = QStringLiteral("BudgetTrackerScreen");
inline const QString kNetWorth = QStringLiteral("NetWorthScreen");
inline const QString kFinanceAssistants = QStringLiteral("FinanceAssistantsScreen");
inline const QString kQuickTools = QStringLiteral("QuickToolsScreen");
inline const QString kExpenseReports = QStringLiteral("ExpenseReportsScreen");
inline const QString kToDoHome = QStringLiteral("ToDoHomeScreen");
inline const QString kShoppingHome = QStringLiteral("ShoppingHomeScreen");
inline const QString kManageContacts = QStringLiteral("ManageContactsScreen");
inline const QString kCookbookHome = QStringLiteral("CookbookHomeScreen");
inline const QString kCocktailBookHome = QStringLiteral("CocktailBookHomeScreen");
// The books' administration, for their admins (the cocktail book's also for
// its editors); no params.
inline const QString kCookbookAdmin = QStringLiteral("CookbookAdminScreen");
inline const QString kCocktailbookAdmin = QStringLiteral("CocktailbookAdminScreen");
// The books' recipe screens, opened from the homes, the seasonal menus and
// the menu planner. params: recipe (a Recipe in the QVariant), collection
// and imageFolder (the book's), isCocktail (bool); the import screen takes
// no recipe.
inline const QString kCookbookRecipeDetail = QStringLiteral("CookbookRecipeDetailScreen");
inline const QString kRecipeNlpImport = QStringLiteral("RecipeNlpImportScreen");
inline const QString kCurrencyConverter = QStringLiteral("CurrencyConverterScreen");
inline const QString kMyTools = QStringLiteral("MyToolsScreen");
inline const QString kHouseholdHub = QStringLiteral("HouseholdHubScreen");
inline const QString kMyGames = QStringLiteral("MyGamesScreen");
inline const QString kSudokuHome = QStringLiteral("SudokuHomeScreen");
inline const QString kBattleshipsHome = QStringLiteral("BattleshipsHomeScreen");
inline const QString kConnect4Home = QStringLiteral("Connect4HomeScreen");
inline const QString kWordSearchHome = QStringLiteral("WordSearchHomeScreen");
inline const QString kKitchenShopping = QStringLiteral("KitchenShoppingScreen");
inline const QString kMenuPlannerHome = QStringLiteral("MenuPlannerHomeScreen");
// params: plan (a MealPlan in the QVariant).
inline const QString kMenuPlannerDetail = QStringLiteral("MenuPlannerDetailScreen");
inline const QString kTravelHome = QStringLiteral("TravelHomeScreen");
inline const QString kVehicles = QStringLiteral("VehiclesScreen");
// The vehicles screen opens these. params: vehicle (a VehicleEntry in the
// QVariant), isNetWorthLinked (bool), netWorthItemId (absent for a
// standalone vehicle)
inline const QString kVehicleDetail = QStringLiteral("VehicleDetailScreen");
// no params; pops with true once a vehicle was added, whose record arrives
// through the vehicle stream
inline const QString kAddVehicle = QStringLiteral("AddVehicleScreen");
// params: householdId (absent for the user's own idea lists)
inline const QString kIdeasHome = QStringLiteral("IdeasHomeScreen");
inline const QString kCountdown = QStringLiteral("CountdownScreen");
inline const QString kMessageCentre = QStringLiteral("MessageCentreScreen");
inline const QString kAiAssistant = QStringLiteral("AiAssistantScreen");
inline const QString kAppSettings = QStringLiteral("AppSettingsScreen");
inline const QString kGroupSplitDefaults = QStringLiteral("GroupSplitDefaultsScreen");
inline const QString kGroupCategoryDefaults = QStringLiteral("GroupCategoryDefaultsScreen");
inline const QString kAdmin = QStringLiteral("AdminScreen");
inline const QString kBattleshipsLobby = QStringLiteral("BattleshipsLobbyScreen");
inline const QString kConnect4Lobby = QStringLiteral("Connect4LobbyScreen");
inline const QString kWordSearchDuelLobby = QStringLiteral("WordSearchDuelLobbyScreen");
// The screens the group list and its cards open; their params follow.
inline const QString kHousehold = QStringLiteral("HouseholdScreen");
inline const QString kTotalBalance = QStringLiteral("TotalBalanceScreen");
// params: groupId, groupName
inline const QString kGroupMembers = QStringLiteral("GroupMembersScreen");
// params: groupId, type (the group type's name), groupName, currencies
// (QStringList), exchangeRates (QVariantMap code -> double), baseCurrency,
// optional initialTitle and initialAmount (double); pops with true when an
// expense was saved
inline const QString kAddExpense = QStringLiteral("AddExpenseScreen");
// params: listId, listName, colorValue (qint64 ARGB)
inline const QString kTodoListDetail = QStringLiteral("TodoListDetailScreen");
// params: listId, listName, memberIds (QStringList), taskId, taskTitle,
// colorValue (qint64 ARGB)
inline const QString kTodoTaskComments = QStringLiteral("TodoTaskCommentsScreen");
// params: listId, listName, shopName, period (the period's name),
// householdId (absent for a personal list), archived (bool, absent for an
// active list)
inline const QString kShoppingListDetail = QStringLiteral("ShoppingListDetailScreen");
// params: templateId, templateName, shopName, period (the period's name)
inline const QString kShoppingTemplateDetail = QStringLiteral("ShoppingTemplateDetailScreen");
inline const QString kProductGroups = QStringLiteral("ProductGroupsScreen");
// params: listId, listName, colorValue (qint64 ARGB); with the list's other
// fields when the opener has them: createdBy, members (QStringList),
// linkedGroupId (absent when none), description (absent when none)
inline const QString kIdeaListDetail = QStringLiteral("IdeaListDetailScreen");
// params: listId, name, createdBy, members (QStringList), linkedGroupId
// (absent when none)
inline const QString kIdeaListMembers = QStringLiteral("IdeaListMembersScreen");
// params: groupId, groupName, tripStart, tripEnd (QDateTime, absent when
// none), isAdmin (bool), memberIds (QStringList), currencies (QStringList)
inline const QString kAgenda = QStringLiteral("AgendaScreen");
// params: groupId, currencies (QStringList), memberIds (QStringList),
// initialDate (QDate, absent when none), itemId (absent for a new item)
inline const QString kAddEditAgendaItem = QStringLiteral("AddEditAgendaItemScreen");
// params: groupId, itemId, isAdmin (bool), currentUid, memberIds
// (QStringList), currencies (QStringList)
inline const QString kAgendaItemDetail = QStringLiteral("AgendaItemDetailScreen");
// params: groupId, groupName
inline const QString kTripAdmin = QStringLiteral("TripAdminScreen");
// params: groupId, groupName
inline const QString kGroupKitList = QStringLiteral("GroupKitListScreen");
// params: groupId, groupName, isAdmin (bool)
inline const QString kIndividualKitList = QStringLiteral("IndividualKitListScreen");
// params: groupName, expenses, splits, payments (QVariantList of the
// records' map values), names (QVariantMap uid -> name), currencySymbol,
// baseCurrency, exchangeRates (QVariantMap), userId
inline const QString kSpendingSummary = QStringLiteral("SpendingSummaryScreen");
// params: groupId, groupName, memberUid, memberName, viewerIsAdmin (bool),
// viewerIsMember (bool)
inline const QString kTripMemberDetail = QStringLiteral("TripMemberDetailScreen");
// params: groupId, groupName, memberIds (QStringList, the members that get a
// section, in display order), memberNames (QVariantMap uid -> name), isAdmin
// (bool), currentUid
inline const QString kTripBookings = QStringLiteral("TripBookingsScreen");
// params: groupId, isAdmin (bool)
inline const QString kTripGroupInfo = QStringLiteral("TripGroupInfoScreen");
// The signed-in user's own traveller profile; no params.
inline const QString kTravellerProfile = QStringLiteral("TravellerProfileScreen");
} // namespace screens

// Each feature sets the builder of the screens it owns when it registers.
// A known screen whose feature has not set one yet opens as a placeholder
// page named after it, so every entry that leads to it already works; an
// unknown name opens nothing.
class ScreenRegistry {
public:
    using Builder = std::function<QWidget*(const QVariantMap& params)>;

    static ScreenRegistry& instance();

    bool isKnown(const QString& screen) const;
    // The title a placeholder shows for the screen ("Messages").
    QString title(const QString& screen) const;
    // Replaces the screen's builder; an unknown name is ignored.
    void setBuilder(const QString& screen, Builder builder);
    bool hasBuilder(const QString& screen) const;

    // The feature's screen, a placeholder page when no builder is set, or
    // null for an unknown name. The caller owns the widget.
    QWidget* build(const QString& screen, const QVariantMap& params = {}) const;
    // Builds the screen and pushes it on the app's navigator; resolves when
    // it pops (empty at once for an unknown name).
    QCoro::Task<std::optional<QVariant>> push(QString screen, QVariantMap params = {}) const;

private:
    ScreenRegistry();
    struct Screen {
        QString name;
        QString title;
        Builder builder;
    };
    const Screen* find(const QString& screen) const;
    std::vector<Screen> screens_;
};

} // namespace orvello
