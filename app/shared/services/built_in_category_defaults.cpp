#include "app/shared/services/built_in_category_defaults.h"

namespace orvello {

namespace {

QMap<QString, QStringList> makeTable()
{
    QMap<QString, QStringList> table;
    table.insert(QStringLiteral("home"),
        {"HOUSING_RENT", "HOUSING_REPAIRS", "HOUSING_MAINTENANCE", "HOUSING_FURNITURE", "HOUSING_IMPROVEMENTS", "UTIL_ELECTRIC",
            "UTIL_GAS", "UTIL_WATER", "UTIL_INTERNET", "UTIL_TV", "UTIL_TV_LICENCE", "UTIL_TRASH", "FOOD_GROCERIES",
            "SHOP_LAUNDRY", "OTHER_MISC"});
    table.insert(QStringLiteral("college"),
        {"FOOD_GROCERIES", "FOOD_DINING", "FOOD_TAKEAWAY", "FOOD_COFFEE", "FOOD_ALCOHOL", "TRANSPORT_PUBLIC", "TRANSPORT_TAXI",
            "UTIL_INTERNET", "UTIL_MOBILE", "ENT_MOVIES", "ENT_EVENTS", "ENT_GAMES", "SHOP_PERSONAL_CARE", "OTHER_MISC"});
    table.insert(QStringLiteral("trip"),
        {"TRAVEL_FLIGHTS", "TRAVEL_HOTELS", "TRAVEL_CAR_RENTAL", "TRAVEL_ACTIVITIES", "TRAVEL_INSURANCE", "TRANSPORT_TAXI",
            "TRANSPORT_FUEL", "TRANSPORT_PARKING", "TRANSPORT_TOLLS", "FOOD_DINING", "FOOD_COFFEE", "FOOD_ALCOHOL",
            "SHOP_LUGGAGE", "ENT_EVENTS", "OTHER_MISC"});
    table.insert(QStringLiteral("meal"),
        {"FOOD_DINING", "FOOD_TAKEAWAY", "FOOD_COFFEE", "FOOD_ALCOHOL", "FOOD_SNACKS", "TRANSPORT_TAXI", "OTHER_MISC"});
    table.insert(QStringLiteral("couple"),
        {"FOOD_GROCERIES", "FOOD_DINING", "FOOD_TAKEAWAY", "FOOD_COFFEE", "HOUSING_RENT", "HOUSING_REPAIRS", "UTIL_ELECTRIC",
            "UTIL_GAS", "UTIL_INTERNET", "TRANSPORT_FUEL", "TRANSPORT_TAXI", "ENT_MOVIES", "ENT_EVENTS", "SHOP_CLOTHING",
            "SHOP_PERSONAL_CARE", "GIFT_GIFTS", "OTHER_MISC"});
    table.insert(QStringLiteral("other"),
        {"FOOD_GROCERIES", "FOOD_DINING", "FOOD_TAKEAWAY", "TRANSPORT_PUBLIC", "TRANSPORT_TAXI", "SHOP_CLOTHING",
            "SHOP_PERSONAL_CARE", "ENT_MOVIES", "ENT_EVENTS", "HEALTH_DOCTOR", "HEALTH_PHARMACY", "GIFT_GIFTS", "OTHER_MISC"});
    return table;
}

} // namespace

const QMap<QString, QStringList>& builtInCategoryDefaults()
{
    static const QMap<QString, QStringList> table = makeTable();
    return table;
}

QStringList builtInCategoryDefaultsFor(const QString& groupTypeName)
{
    return builtInCategoryDefaults().value(groupTypeName);
}

} // namespace orvello
