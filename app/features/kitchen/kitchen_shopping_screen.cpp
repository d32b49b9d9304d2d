/*
 * Builds a scrolling hub of four live cards under a header, where a tap on a card opens that
 * feature's home by name. The constructor does all the assembly, and the cards are laid out in the
 * order they have in cards_. Opening runs as a background coroutine that holds just the screen
 * name, so it does not depend on the hub staying alive.
 */
#include "app/features/kitchen/kitchen_shopping_screen.h"

#include "app/features/tools/hub_live_cards.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/scroll_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// This QColor constructor ignores the alpha byte, so both colours are opaque whatever their first
// two digits.
const QColor kKitchenCookbookOrange(0xFFF57C00);
const QColor kKitchenCocktailPurple(0xFF8E24AA);

// Through the registry, which stands a placeholder in for a feature whose
// screens are not built yet.
std::function<void()> opensKitchenFeature(const QString& screen)
{
    // Captures a copy of the name, since the card calls this long after the function has returned.
    return [screen] {
        // The name is passed as a parameter and not captured: the inner lambda is a temporary that
        // is gone once this statement ends, while parameters are kept in the coroutine's frame
        // across the wait.
        runInBackground(
            [](QString name) -> QCoro::Task<> { static_cast<void>(co_await ScreenRegistry::instance().push(name)); }(screen),
            u"KitchenShoppingScreen.open"_s);
    };
}

} // namespace

std::vector<HelpSection> KitchenShoppingScreen::helpSections()
{
    return {
        {u"shopping_basket"_s, u"Shopping Lists"_s,
            u"Create and manage shopping lists with product groups, type-ahead suggestions, and reusable templates. "
            u"The card shows your active list and template counts."_s},
        {u"menu_book"_s, u"Cook Book"_s,
            u"Store, browse, and import your personal recipe collection with ingredients, method steps, serving "
            u"scaler, and full-screen cook mode."_s},
        {u"local_bar"_s, u"Cocktail Book"_s,
            u"Manage your cocktail recipes \u2014 create your own, browse the global collection, and find cocktails by "
            u"ingredient."_s},
        {u"calendar_month"_s, u"Menu Planner"_s,
            u"Plan your meals for the week. Assign recipes or free-text meals to each day and generate a shopping "
            u"list from the ingredients automatically."_s},
    };
}

KitchenShoppingScreen::KitchenShoppingScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"KitchenShoppingScreen"_s);
    AppHeaderOptions options;
    options.title = u"My Kitchen and Shopping Assistants"_s;
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options));
    header_->setObjectName(u"kitchenShoppingHeader"_s);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, 24), 12);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.content->setObjectName(u"kitchenShoppingContent"_s);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;
    // This order is the one on screen and the one cards() promises. The widget tree owns the
    // cards; the vector just points at them.
    cards_ = {
        new ShoppingLiveCard(ShoppingCardForm::kitchen, opensKitchenFeature(screens::kShoppingHome), content),
        new RecipeLiveCard(opensKitchenFeature(screens::kCookbookHome), u"My Cook Book"_s, u"menu_book"_s,
            u"recipes"_s, u"Recipes"_s, kKitchenCookbookOrange, content),
        new RecipeLiveCard(opensKitchenFeature(screens::kCocktailBookHome), u"My Cocktail Book"_s, u"local_bar"_s,
            u"cocktails"_s, u"Cocktails"_s, kKitchenCocktailPurple, content),
        new MenuPlannerLiveCard(opensKitchenFeature(screens::kMenuPlannerHome), content),
    };
    for (LiveHubCard* card : cards_)
        column->addWidget(card);
    // Takes up the spare height, so the cards stay together at the top instead of spreading down a
    // tall window.
    column->addStretch(1);
}

} // namespace orvello
