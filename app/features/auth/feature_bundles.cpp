/*
 * Holds the table of feature bundles and turns a choice of them into hidden tiles and tile orders
 * for two hubs. For each hub, featureConfigFor() gathers the tiles of all bundles, then those of
 * the chosen ones, and hides the difference. applyFeatureConfig() computes this once and writes
 * both hubs through the repository at the same time. Keys, lookups and tile sets all come from the
 * one table, while the default orders are separate fixed lists.
 */
#include "app/features/auth/feature_bundles.h"

#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"

#include <exception>
#include <utility>

namespace orvello {

namespace {

// Joins the tiles of the bundles in table order, each tile once although several bundles may share
// it. A null `only` takes every bundle, but an empty list takes none, which is how an empty choice
// comes to hide all bundled tiles.
QStringList collect(const std::vector<FeatureBundle>& bundles, const QStringList* only, bool tools)
{
    QStringList keys;
    for (const FeatureBundle& bundle : bundles) {
        if (only && !only->contains(bundle.key))
            continue;
        for (const QString& tile : tools ? bundle.toolsTiles : bundle.householdTiles)
            if (!keys.contains(tile))
                keys.append(tile);
    }
    return keys;
}

// The result keeps the order of `all`, so it does not depend on the order in which the user
// picked.
QStringList without(const QStringList& all, const QStringList& shown)
{
    QStringList hidden;
    for (const QString& key : all)
        if (!shown.contains(key))
            hidden.append(key);
    return hidden;
}

// Tasks start when called: making both before awaiting either runs the two
// writes together, and each failure stays its own.
QCoro::Task<> awaitLogged(QCoro::Task<> task, const char16_t* where)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Ending the exception here lets the caller go on to await the second write after the
        // first has failed.
        log::logFailure(log::user(), where, std::current_exception());
    }
}

} // namespace

const std::vector<FeatureBundle>& featureBundles()
{
    // Built on first use and constant from then on, so the pointers featureBundle() returns stay
    // valid while the program runs.
    static const std::vector<FeatureBundle> bundles{
        {QStringLiteral("trips_finance"), QStringLiteral("Trip Planning & Bill Splitting"),
         QStringLiteral("Organise group trips, manage bookings, traveller documents and shared expenses"),
         QStringLiteral("flight_takeoff"), {QStringLiteral("finance"), QStringLiteral("travel_tracker")},
         {QStringLiteral("bill_split"), QStringLiteral("budget")}},
        {QStringLiteral("household"), QStringLiteral("Household & Kitchen"),
         QStringLiteral("Shopping lists, cook books, cocktail recipes and meal planning"), QStringLiteral("home"),
         {QStringLiteral("kitchen_shopping")},
         {QStringLiteral("shopping"), QStringLiteral("cookbook"), QStringLiteral("cocktailbook")}},
        {QStringLiteral("productivity"), QStringLiteral("To-Do & Ideas"),
         QStringLiteral("Task lists, brainstorming boards and countdowns"), QStringLiteral("checklist"),
         {QStringLiteral("todo"), QStringLiteral("ideas")}, {QStringLiteral("todo"), QStringLiteral("ideas")}},
        {QStringLiteral("quick_tools"), QStringLiteral("Quick Tools"),
         QStringLiteral("Instant bill splitting, currency conversions and everyday utilities"), QStringLiteral("bolt"),
         {}, {}},
        {QStringLiteral("country_tracking"), QStringLiteral("Country Tracking"),
         QStringLiteral("Log the countries you have visited and track your travel history"), QStringLiteral("public"),
         {QStringLiteral("travel_tracker")}, {}},
        {QStringLiteral("net_worth"), QStringLiteral("My Financial Position"),
         QStringLiteral("Track your assets, liabilities and overall net worth"), QStringLiteral("account_balance"),
         {QStringLiteral("finance")}, {QStringLiteral("budget")}},
    };
    return bundles;
}

QStringList allFeatureBundleKeys()
{
    QStringList keys;
    for (const FeatureBundle& bundle : featureBundles())
        keys.append(bundle.key);
    return keys;
}

const FeatureBundle* featureBundle(const QString& key)
{
    for (const FeatureBundle& bundle : featureBundles())
        if (bundle.key == key)
            return &bundle;
    return nullptr;
}

QStringList defaultToolsHubOrder()
{
    // "manage_users" is in no bundle, so it has a place in the order but no choice of bundles can
    // hide it.
    return {QStringLiteral("finance"),        QStringLiteral("todo"),
            QStringLiteral("ideas"),          QStringLiteral("travel_tracker"),
            QStringLiteral("kitchen_shopping"), QStringLiteral("manage_users")};
}

QStringList defaultHouseholdHubOrder()
{
    return {QStringLiteral("todo"),         QStringLiteral("shopping"), QStringLiteral("ideas"),
            QStringLiteral("cookbook"),     QStringLiteral("cocktailbook"), QStringLiteral("budget"),
            QStringLiteral("bill_split")};
}

FeatureConfig featureConfigFor(const QStringList& selectedKeys)
{
    const std::vector<FeatureBundle>& bundles = featureBundles();
    FeatureConfig config;
    config.toolsHidden = without(collect(bundles, nullptr, true), collect(bundles, &selectedKeys, true));
    config.householdHidden = without(collect(bundles, nullptr, false), collect(bundles, &selectedKeys, false));
    config.toolsOrder = defaultToolsHubOrder();
    config.householdOrder = defaultHouseholdHubOrder();
    return config;
}

// The coroutine keeps only a reference to `users`, so the caller has to keep the repository alive
// until the task has ended.
QCoro::Task<> applyFeatureConfig(QStringList selectedKeys, const UserRepository& users)
{
    const FeatureConfig config = featureConfigFor(selectedKeys);
    QCoro::Task<> tools = awaitLogged(users.saveMyToolsConfig(config.toolsHidden, config.toolsOrder),
                                      u"UserRepository.saveMyToolsConfig");
    QCoro::Task<> household = awaitLogged(
        users.saveHouseholdHubConfig(config.householdHidden, config.householdOrder),
        u"UserRepository.saveHouseholdHubConfig");
    co_await std::move(tools);
    co_await std::move(household);
}

} // namespace orvello
