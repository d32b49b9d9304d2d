#pragma once

#include "platform/docstore/value.h"

#include <QMap>
#include <QString>

#include <optional>

namespace orvello {

// A saved shortcut as it is stored in the user document's `favourites`
// array; the icon is kept as a code point of the Material icon font, so it
// survives only while the font keeps the code point.
class FavouriteItem {
public:
    QString id;
    QString label;
    QString routeKey;
    QMap<QString, QString> params;
    int iconCodePoint = 0;
    QString iconFontFamily;
    std::optional<QString> parentRouteKey;

    // The seven keys; `parentRouteKey` only when it is set.
    docstore::Map toJson() const;
    // Null when `id`, `label`, `routeKey` or `iconFontFamily` is not a text,
    // `iconCodePoint` not a number (a real one is cut to an integer), or
    // `params` present but not a map of texts.
    static std::optional<FavouriteItem> fromJson(const docstore::Map& data);

    friend bool operator==(const FavouriteItem&, const FavouriteItem&) = default;
};

// What a screen offers its header's star: the icon by its name in the
// Material icon font ("group", "timer").
struct FavouriteConfig {
    QString id;
    QString label;
    QString iconName;
    QString routeKey;
    QMap<QString, QString> params;
    std::optional<QString> parentRouteKey;

    // The glyph's code point (0 for a name the font does not have) in the
    // family "MaterialIcons".
    FavouriteItem toItem() const;

    friend bool operator==(const FavouriteConfig&, const FavouriteConfig&) = default;
};

inline const QString kFavouriteIconFamily = QStringLiteral("MaterialIcons");

// The descriptors of the screens that can be starred, one per route key.
namespace favourites {
FavouriteConfig groupList();
// "group_detail:" + id; params id, name, type (the group type's name) and
// archived ("true"/"false"); under "group_list".
FavouriteConfig groupDetail(const QString& id, const QString& name, const QString& type, bool archived);
FavouriteConfig budget();
FavouriteConfig netWorth();
FavouriteConfig quickTools();
FavouriteConfig expenseReports();
FavouriteConfig todo();
FavouriteConfig shopping();
FavouriteConfig contacts();
FavouriteConfig cookbook();
FavouriteConfig cocktailBook();
FavouriteConfig currencyConverter();
FavouriteConfig myTools();
FavouriteConfig householdHub();
FavouriteConfig countdown();
} // namespace favourites

} // namespace orvello
