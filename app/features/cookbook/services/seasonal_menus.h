#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace orvello {

// One drink of a seasonal menu. Its name is also its key in the links
// document, so it is never changed once drinks have been linked.
struct SeasonalDrinkEntry {
    QString name {};
    bool isMocktail = false;
    // A short ingredient line; the mocktails have one, the cocktails none.
    std::optional<QString> hint {};
};

// One of the cocktail book's four built-in menus; `id` is the season and
// the key of its links in the links document.
struct SeasonalMenu {
    QString id {};
    QString emoji {};
    QString title {};
    QString tagline {};
    QString description {};
    // Cocktails first, then mocktails, each in menu order.
    std::vector<SeasonalDrinkEntry> drinks {};

    std::vector<SeasonalDrinkEntry> cocktails() const;
    std::vector<SeasonalDrinkEntry> mocktails() const;
    // How many of this menu's drinks `links` (drink name -> recipe id)
    // names; links for drinks not on the menu are not counted.
    int linkedCount(const QMap<QString, QString>& links) const;
};

// Spring, summer, autumn and winter, in that order.
const std::vector<SeasonalMenu>& seasonalMenus();

// The season of the local month of Clock::now(): "spring" (March–May),
// "summer" (June–August), "autumn" (September–November), "winter"
// (December–February).
QString currentSeasonId();
// The same for a month 1–12.
QString seasonIdForMonth(int month);

} // namespace orvello
