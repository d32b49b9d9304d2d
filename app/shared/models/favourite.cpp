/*
 * Converts starred shortcuts between three shapes: the FavouriteConfig that describes a screen,
 * the FavouriteItem that holds a resolved glyph, and the map kept in storage. The functions in
 * favourites build configs, toItem turns the icon name into a code point, and toJson and fromJson
 * carry the item to and from the map. Reading is strict: one unusable required field or parameter
 * rejects the entry instead of yielding a half-filled one.
 */
#include "app/shared/models/favourite.h"

#include "app/shared/utils/icons.h"

#include <cmath>
#include <limits>

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// A missing key and a value of another type give the same empty result, so a caller cannot tell
// them apart. An empty text still counts as present.
std::optional<QString> textAt(const docstore::Map& data, const char* name)
{
    const auto it = data.find(key(name));
    if (it == data.end() || !it->second.isString())
        return std::nullopt;
    return it->second.toString();
}

// A code point stored as a real number (as another client may write it) is
// cut to an integer; one outside the int range cannot name a glyph.
std::optional<int> codePointAt(const docstore::Map& data)
{
    const auto it = data.find(key("iconCodePoint"));
    if (it == data.end())
        return std::nullopt;
    const docstore::Value& value = it->second;
    if (value.isInteger()) {
        const qint64 n = value.toInteger();
        // The stored integer is 64 bits wide, so the range is tested before the cast; with a
        // 32-bit int, 4294967297 would otherwise narrow to 1.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    }
    if (value.isDouble()) {
        // Truncating before the range test turns 59530.9 into 59530. The isfinite test is needed
        // for NaN, which passes both comparisons because each is false for it, and casting NaN or
        // an out-of-range double to int is undefined behaviour.
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

// The route key doubles as the id, which gives a screen without parameters one fixed id. params
// and parentRouteKey stay empty.
FavouriteConfig screen(const char* routeKey, const char* label, const char* iconName)
{
    FavouriteConfig config;
    config.id = key(routeKey);
    config.label = QString::fromUtf8(label);
    config.iconName = key(iconName);
    config.routeKey = key(routeKey);
    return config;
}

} // namespace

docstore::Map FavouriteItem::toJson() const
{
    docstore::Map paramMap;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        paramMap[it.key()] = it.value();
    docstore::Map data;
    data[key("id")] = id;
    data[key("label")] = label;
    data[key("routeKey")] = routeKey;
    // Written even when there are no parameters, although fromJson also accepts an entry without
    // this key.
    data[key("params")] = std::move(paramMap);
    data[key("iconCodePoint")] = iconCodePoint;
    data[key("iconFontFamily")] = iconFontFamily;
    if (parentRouteKey)
        data[key("parentRouteKey")] = *parentRouteKey;
    return data;
}

std::optional<FavouriteItem> FavouriteItem::fromJson(const docstore::Map& data)
{
    const std::optional<QString> id = textAt(data, "id");
    const std::optional<QString> label = textAt(data, "label");
    const std::optional<QString> routeKey = textAt(data, "routeKey");
    const std::optional<QString> family = textAt(data, "iconFontFamily");
    const std::optional<int> codePoint = codePointAt(data);
    // Only presence counts here: an empty label or a code point of 0 passes, so an item whose icon
    // name had no glyph can still be read back.
    if (!id || !label || !routeKey || !family || !codePoint)
        return std::nullopt;

    FavouriteItem item;
    item.id = *id;
    item.label = *label;
    item.routeKey = *routeKey;
    item.iconFontFamily = *family;
    item.iconCodePoint = *codePoint;

    if (const auto it = data.find(key("params")); it != data.end()) {
        if (!it->second.isMap())
            return std::nullopt;
        for (const auto& [name, value] : it->second.toMap()) {
            if (!value.isString())
                return std::nullopt;
            item.params.insert(name, value.toString());
        }
    }
    // Optional: a value that is not a text is read as absent.
    item.parentRouteKey = textAt(data, "parentRouteKey");
    return item;
}

FavouriteItem FavouriteConfig::toItem() const
{
    FavouriteItem item;
    item.id = id;
    item.label = label;
    item.routeKey = routeKey;
    item.params = params;
    item.parentRouteKey = parentRouteKey;
    // The icon name is not carried into the item, so the glyph cannot be looked up again from a
    // stored favourite.
    item.iconCodePoint = static_cast<int>(Icons::instance().codePoint(iconName).value_or(0));
    item.iconFontFamily = kFavouriteIconFamily;
    return item;
}

namespace favourites {

// The icon font Debian ships has no outlined variants, so the plain glyphs
// stand in for them.
FavouriteConfig groupList() { return screen("group_list", "My Groups", "group"); }

// The arguments are copied as they are at the time of the call. After a rename the same group
// gives a config with the same id that compares unequal to the earlier one, because equality
// covers label and params too.
FavouriteConfig groupDetail(const QString& id, const QString& name, const QString& type, bool archived)
{
    FavouriteConfig config;
    // The group's id keeps favourites of different groups apart while they share one routeKey:
    // group "a1" becomes "group_detail:a1".
    config.id = QStringLiteral("group_detail:") + id;
    config.label = name;
    config.iconName = key("receipt_long");
    config.routeKey = key("group_detail");
    config.params.insert(key("id"), id);
    config.params.insert(key("name"), name);
    config.params.insert(key("type"), type);
    // Held as text because params maps strings to strings, and fromJson rejects an entry with a
    // parameter of another type.
    config.params.insert(key("archived"), archived ? key("true") : key("false"));
    config.parentRouteKey = key("group_list");
    return config;
}

// The first argument ends up as both id and routeKey in the stored map, so changing it would stop
// a new favourite from matching those already saved; the label can change without affecting the
// id.
FavouriteConfig budget() { return screen("budget", "Budget Tracker", "bar_chart"); }
FavouriteConfig netWorth() { return screen("net_worth", "Net Worth", "account_balance"); }
FavouriteConfig quickTools() { return screen("quick_tools", "Quick Tools", "build_circle"); }
FavouriteConfig expenseReports() { return screen("expense_reports", "Expense Claims", "summarize"); }
FavouriteConfig todo() { return screen("todo", "To Do Lists", "check_box"); }
FavouriteConfig shopping() { return screen("shopping", "Shopping", "shopping_basket"); }
FavouriteConfig contacts() { return screen("contacts", "My Contacts", "contacts"); }
FavouriteConfig cookbook() { return screen("cookbook", "My Cook Book", "menu_book"); }
FavouriteConfig cocktailBook() { return screen("cocktailbook", "Cocktail Book", "local_bar"); }
FavouriteConfig currencyConverter() { return screen("currency_converter", "Currency Converter", "currency_exchange"); }
FavouriteConfig myTools() { return screen("my_tools", "My Tools", "apps"); }
FavouriteConfig householdHub() { return screen("household_hub", "My Household", "home"); }
FavouriteConfig countdown() { return screen("countdown", "My Countdown and Timer", "timer"); }

} // namespace favourites

} // namespace orvello
