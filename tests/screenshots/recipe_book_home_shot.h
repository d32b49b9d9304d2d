/*
 * Sample recipes are turned from compact tables into the app's own recipe objects, sorted into the
 * lists a book's home shows, and handed straight to the screen's state, with no store or sign-in
 * involved. The chosen shot decides which book is opened and what is done once it is on show: a
 * filter set, or a tab selected. Covers go into the shared cover cache while the recipes are being
 * built, so they are there before the first card is painted. The user id and the recipes' owner
 * ids have to agree, since the sorting rests on them.
 */
#pragma once

// The two books' homes with a dozen recipes each (some with covers, shared,
// published and others' recipes, tags and times), the cook book's filter
// panel open with a filter chosen, its empty Global tab, and the cocktail
// book's inspiration tab. The lists are handed to the screen as its
// streams would; the covers are painted here and put in the cover cache.

#include "app/features/cookbook/screens/recipe_book_home_screen.h"
#include "app/features/cookbook/screens/recipe_card_delegate.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/recipe_shot_support.h"

#include <QComboBox>
#include <QLinearGradient>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

#include <functional>
#include <vector>

namespace recipe_book_home_shot {

using recipe_shot_support::settle;

// The last two open the cocktail book, the others the cook book.
enum class Shot { cookbook, filters, emptyGlobal, cocktails, inspiration };

inline QImage paintedCover(QColor from, QColor to)
{
    // A QImage made this way has undefined pixels, so the gradient has to cover the whole
    // rectangle before the see-through circles are blended over it.
    QImage image(224, 224, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 224, 224);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(140, 90), 60, 60);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QPointF(70, 160), 40, 40);
    return image;
}

// A row of the tables below. An empty description and a time of 0 mean that the recipe has none.
// The text pointers are not owned and point at string literals.
struct ShotRecipe {
    const char* title;
    const char* description;
    int prep;
    int cook;
    const char* difficulty;
    QStringList tags;
    const char* owner;
    orvello::AccessLevel level;
    // Otherwise an index into the list of colour pairs, 0 to 4.
    int cover; // -1: none
};

inline std::vector<orvello::Recipe> shotRecipes(bool cocktails)
{
    using namespace orvello;
    const QString me = QStringLiteral("shotMe");
    // The rows also exercise the card's layout: Overnight Oats has neither description nor cooking
    // time, Thai Green Curry has four tags, Mushroom Risotto has none, and the sourdough's
    // description is a long one.
    const std::vector<ShotRecipe> cook {
        {"Spaghetti Bolognese", "Slow-cooked beef and pork ragù, the Sunday kind.", 15, 90, "Medium",
            {QStringLiteral("Dinner"), QStringLiteral("Family"), QStringLiteral("Batch")}, "shotMe",
            AccessLevel::household, 0},
        {"Lemon Drizzle Cake", "Moist sponge with a sharp lemon glaze.", 20, 45, "Easy",
            {QStringLiteral("Dessert"), QStringLiteral("Baking")}, "shotMe", AccessLevel::private_, -1},
        {"Thai Green Curry", "Fragrant coconut curry with chicken and pea aubergines.", 20, 25, "Medium",
            {QStringLiteral("Dinner"), QStringLiteral("Spicy"), QStringLiteral("Weeknight"), QStringLiteral("Thai")},
            "shotBen", AccessLevel::specific, 1},
        {"Overnight Oats", "", 5, 0, "Easy", {QStringLiteral("Breakfast")}, "shotMe", AccessLevel::published, -1},
        {"French Onion Soup", "Deeply caramelised onions, beef stock and a cheesy crouton lid.", 15, 70, "Medium",
            {QStringLiteral("Soup"), QStringLiteral("Winter")}, "shotCleo", AccessLevel::published, 2},
        {"Greek Salad", "Tomatoes, cucumber, olives and feta.", 10, 0, "Easy",
            {QStringLiteral("Salad"), QStringLiteral("Lunch")}, "shotMe", AccessLevel::specific, -1},
        {"Sourdough Loaf", "An open crumb, a crackling crust and a long cold proof in the fridge overnight.", 30, 45,
            "Hard", {QStringLiteral("Baking")}, "shotMe", AccessLevel::private_, 3},
        {"Chocolate Chip Cookies", "", 15, 12, "Easy", {QStringLiteral("Snack"), QStringLiteral("Kids")}, "shotDev",
            AccessLevel::household, -1},
        {"Shakshuka", "Eggs poached in a spiced tomato and pepper sauce.", 10, 20, "Easy",
            {QStringLiteral("Brunch"), QStringLiteral("Vegetarian")}, "shotMe", AccessLevel::private_, -1},
        {"Beef Wellington", "For the big occasion.", 60, 45, "Hard", {QStringLiteral("Dinner"), QStringLiteral("Party Food")},
            "shotBen", AccessLevel::published, 4},
        {"Mushroom Risotto", "Creamy arborio with porcini and parmesan.", 10, 30, "Medium", {}, "shotMe",
            AccessLevel::private_, -1},
        {"Fish Tacos", "Crisp battered cod, lime slaw and chipotle mayo.", 20, 10, "Easy",
            {QStringLiteral("Lunch"), QStringLiteral("Mexican")}, "shotCleo", AccessLevel::specific, -1},
    };
    // Only Mulled Wine has a cooking time here; the other drinks show preparation alone.
    const std::vector<ShotRecipe> drinks {
        {"Negroni", "Equal parts gin, Campari and sweet vermouth.", 3, 0, "Easy", {QStringLiteral("Cocktail"),
            QStringLiteral("Bitter")}, "shotMe", AccessLevel::published, 1},
        {"Mojito", "Rum, lime, mint and soda over crushed ice.", 5, 0, "Easy",
            {QStringLiteral("Long Drink"), QStringLiteral("Summer")}, "shotMe", AccessLevel::private_, -1},
        {"Espresso Martini", "Vodka, coffee liqueur and a fresh shot.", 5, 0, "Medium", {QStringLiteral("Cocktail")},
            "shotBen", AccessLevel::specific, 2},
        {"Virgin Colada", "", 5, 0, "Easy", {QStringLiteral("Mocktail")}, "shotMe", AccessLevel::household, -1},
        {"Old Fashioned", "Bourbon, sugar, bitters and an orange twist.", 4, 0, "Easy", {QStringLiteral("Cocktail")},
            "shotCleo", AccessLevel::published, 0},
        {"Mulled Wine", "Red wine warmed with orange, cloves and cinnamon.", 10, 20, "Easy",
            {QStringLiteral("Punch / Batch"), QStringLiteral("Winter")}, "shotMe", AccessLevel::private_, -1},
        {"Margarita", "Tequila, triple sec and lime with a salted rim.", 5, 0, "Easy", {QStringLiteral("Cocktail")},
            "shotMe", AccessLevel::specific, 3},
        {"Aperol Spritz", "", 2, 0, "Easy", {QStringLiteral("Long Drink")}, "shotDev", AccessLevel::published, -1},
        {"Whisky Sour", "With egg white for the foam.", 5, 0, "Medium", {QStringLiteral("Cocktail")}, "shotMe",
            AccessLevel::private_, -1},
        {"Berry Smoothie", "", 5, 0, "Easy", {QStringLiteral("Smoothie")}, "shotMe", AccessLevel::private_, 4},
        {"Tequila Shot", "", 1, 0, "Easy", {QStringLiteral("Shooter")}, "shotBen", AccessLevel::specific, -1},
        {"Dark 'n' Stormy", "Dark rum and ginger beer.", 2, 0, "Easy", {QStringLiteral("Long Drink")}, "shotMe",
            AccessLevel::private_, -1},
    };
    // Five pairs for covers 0 to 4. The lookup below is not bounds-checked, so a row with a higher
    // number needs a pair added here.
    const std::vector<std::pair<QColor, QColor>> palettes {{QColor(0xC0392B), QColor(0xF39C12)},
        {QColor(0x27AE60), QColor(0xF1C40F)}, {QColor(0x8E44AD), QColor(0x3498DB)},
        {QColor(0xD35400), QColor(0x6E2C00)}, {QColor(0x16A085), QColor(0x2C3E50)}};
    std::vector<Recipe> out;
    int n = 0;
    // Both branches are const vectors of the same type, so the loop runs over the chosen table
    // itself and not a copy.
    for (const ShotRecipe& s : cocktails ? drinks : cook) {
        Recipe r;
        // The letter keeps the two books' ids apart, and with them the cover addresses in the
        // cache they share. The counter moves on here, so further down it is already one ahead:
        // the first recipe is shotr0 while n is 1.
        r.id = QStringLiteral("shot%1%2").arg(cocktails ? QStringLiteral("c") : QStringLiteral("r")).arg(n++);
        r.title = QString::fromUtf8(s.title);
        if (*s.description)
            r.description = QString::fromUtf8(s.description);
        // A zero is not written, which leaves the field as a new recipe has it, instead of
        // claiming a time of no minutes.
        if (s.prep)
            r.prepMinutes = s.prep;
        if (s.cook)
            r.cookMinutes = s.cook;
        r.difficulty = QString::fromUtf8(s.difficulty);
        r.tags = s.tags;
        r.ownerId = QString::fromUtf8(s.owner);
        // For the cook book this cycles through 2 to 6: the first recipe has n at 1 and serves 3,
        // the fourth serves 6 and the fifth, with 5 % 5 = 0, serves 2.
        r.servings = cocktails ? 1 : 2 + n % 5;
        r.access.level = s.level;
        if (s.cover >= 0) {
            // The cache is keyed by this text, so the recipe and the cache entry have to use the
            // same string. It is built from the recipe's id and so differs for each recipe.
            const QString address = QStringLiteral("shot://cover/%1").arg(r.id);
            r.coverImageUrl = address;
            const auto& colours = palettes[size_t(s.cover)];
            RecipeCoverCache::instance().insert(address, paintedCover(colours.first, colours.second));
        }
        out.push_back(std::move(r));
    }
    Q_UNUSED(me);
    return out;
}

inline std::function<QWidget*(platform::HostContext&)> homeShot(Shot shot)
{
    return [shot](platform::HostContext& ctx) -> QWidget* {
        using namespace orvello;
        PlatformServices::install(ctx.registry);
        AppThemes::apply(AppThemeMode::light);
        const bool cocktails = shot == Shot::cocktails || shot == Shot::inspiration;
        // The casts give both branches the common base type, which the conditional needs;
        // everything after this works through the base class.
        RecipeBookHomeScreen* screen = cocktails ? static_cast<RecipeBookHomeScreen*>(new CocktailBookHomeScreen())
                                                 : static_cast<RecipeBookHomeScreen*>(new CookbookHomeScreen());
        // Has to come before show(), as it governs what showing the screen sets off; the lists are
        // supplied by hand below.
        screen->setStartsOnShow(false);
        // The same id as the owner in the tables and in the sorting below. With another one, the
        // screen and the lists would disagree on which recipes are the user's own.
        screen->state()->setCurrentUser([] { return QStringLiteral("shotMe"); });
        const std::vector<Recipe> recipes = shotRecipes(cocktails);
        std::vector<Recipe> mine, shared, global;
        // The user's own recipes go to the first list and other people's unpublished ones to the
        // second, while published ones go to the global list whoever owns them. In the cook book
        // that gives 7, 3 and 3 out of twelve, with Overnight Oats in both the first and the last.
        for (const Recipe& r : recipes) {
            if (r.ownerId == u"shotMe")
                mine.push_back(r);
            else if (r.access.level != AccessLevel::published)
                shared.push_back(r);
            if (r.access.level == AccessLevel::published)
                global.push_back(r);
        }
        screen->state()->applyMine(mine);
        screen->state()->applySharedWithMe(shared);
        // For the empty tab the call is left out altogether, not made with an empty list, so the
        // tab stays as it is before any global recipes arrive.
        if (shot != Shot::emptyGlobal)
            screen->state()->applyGlobal(global);
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        if (shot == Shot::filters) {
            screen->state()->toggleFilterPanel();
            // Six of the twelve recipes are marked Easy, four of them the user's own, so the
            // filter visibly narrows the list without emptying it. The text has to match the
            // tables' spelling.
            screen->state()->setFilter(RecipeFilterField::difficulty, QStringLiteral("Easy"));
        } else if (shot == Shot::emptyGlobal) {
            // Tabs are chosen by position, so reordering them in the screen changes what this shot
            // and the next one show. QTabBar ignores an index it does not have, and the shot would
            // then quietly keep the opening tab.
            screen->tabBar()->setCurrentIndex(3);
        } else if (shot == Shot::inspiration) {
            screen->tabBar()->setCurrentIndex(4);
        }
        // Gives the filter or tab change above time to be laid out and painted before the screen
        // is handed back.
        settle(400);
        return screen;
    };
}

} // namespace recipe_book_home_shot
