/*
 * Turns a saved favourite into the screen it stands for and opens it. buildRoute maps the route
 * key to a function that builds the screen, and navigate calls that function and hands the page to
 * the Navigator. An unknown key or a group without an id gives an empty function, and navigate
 * then does nothing.
 */
#include "app/shared/services/favourite_service.h"

#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"

#include <QVariantMap>
#include <QWidget>

namespace orvello {

namespace {

// The screens a route key opens with their defaults; group_detail, the one
// with parameters, is built apart.
QString screenWithoutParams(const QString& routeKey)
{
    // Built at the first call and searched in order. A key missing here yields an empty name,
    // which buildRoute turns into an empty function, so a new favourite without parameters needs
    // its row in this table.
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("group_list"), screens::kGroupList},
        {QStringLiteral("budget"), screens::kBudgetTracker},
        {QStringLiteral("net_worth"), screens::kNetWorth},
        {QStringLiteral("quick_tools"), screens::kQuickTools},
        {QStringLiteral("expense_reports"), screens::kExpenseReports},
        {QStringLiteral("todo"), screens::kToDoHome},
        {QStringLiteral("shopping"), screens::kShoppingHome},
        {QStringLiteral("contacts"), screens::kManageContacts},
        {QStringLiteral("cookbook"), screens::kCookbookHome},
        {QStringLiteral("cocktailbook"), screens::kCocktailBookHome},
        {QStringLiteral("currency_converter"), screens::kCurrencyConverter},
        {QStringLiteral("my_tools"), screens::kMyTools},
        {QStringLiteral("household_hub"), screens::kHouseholdHub},
        {QStringLiteral("countdown"), screens::kCountdown},
    };
    for (const auto& [key, screen] : table)
        if (key == routeKey)
            return screen;
    return {};
}

} // namespace

std::function<QWidget*()> FavouriteService::buildRoute(const FavouriteItem& item)
{
    if (item.routeKey == QLatin1String("group_detail")) {
        const auto id = item.params.constFind(QStringLiteral("id"));
        // The id is the one parameter without a fallback, because nothing else in the favourite
        // tells which group to open.
        if (id == item.params.constEnd())
            return {};
        // The group screen reads the type by its name and takes its own
        // fallback for one it does not know.
        QVariantMap params;
        params.insert(QStringLiteral("id"), *id);
        params.insert(QStringLiteral("name"), item.params.value(QStringLiteral("name"), item.label));
        params.insert(QStringLiteral("type"), item.params.value(QStringLiteral("type"), QStringLiteral("other")));
        // Only the exact text "true" counts as archived; a missing value or "True" gives false.
        params.insert(QStringLiteral("archived"), item.params.value(QStringLiteral("archived")) == QLatin1String("true"));
        params.insert(QStringLiteral("initialTab"), 0);
        // The parameters are captured by value, so the function stays usable after the favourite
        // is gone, and no widget exists until it is called.
        return [params] { return ScreenRegistry::instance().build(screens::kGroupDetail, params); };
    }
    const QString screen = screenWithoutParams(item.routeKey);
    if (screen.isEmpty())
        return {};
    return [screen] { return ScreenRegistry::instance().build(screen); };
}

QCoro::Task<> FavouriteService::navigate(FavouriteItem item)
{
    // An empty function must not be called, as std::function would throw, so it is tested first;
    // the page it builds is tested separately for null.
    const std::function<QWidget*()> route = buildRoute(item);
    if (!route)
        co_return;
    QWidget* page = route();
    if (!page)
        co_return;
    // The task ends only when push delivers its result, which is not used.
    const std::optional<QVariant> closed = co_await Navigator::instance().push(page);
    Q_UNUSED(closed);
}

} // namespace orvello
