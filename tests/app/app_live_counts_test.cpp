#include "app/app_live_counts.h"
#include "app/features/dashboard/favourite_card.h"
#include "app/features/household/household_hub_cards.h"
#include "app/features/household/household_hub_state.h"
#include "app/features/tools/hub_live_cards.h"
#include "app/shared/services/live_counts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace app_live_counts_test {

using namespace orvello;
using namespace Qt::StringLiterals;

namespace {

// A chip whose count no query answers reads 0 for good, with nothing
// logged that a user would see: every count a card names must be provided,
// and a card must name one count for each of its chips.
void expectProvided(const QStringList& names, const QString& where)
{
    for (const QString& name : names)
        EXPECT_TRUE(LiveCountRegistry::instance().has(name)) << where.toStdString() << ": " << name.toStdString();
}

} // namespace

TEST(AppLiveCounts, EveryChipOfEveryLiveCardHasItsCountProvided)
{
    registerAppLiveCounts();

    for (const HubTile& tile : householdHubTiles()) {
        const QStringList names = hubCountNames(tile.id);
        EXPECT_EQ(std::size_t(names.size()), hubCountChips(tile.id).size()) << tile.id.toStdString();
        expectProvided(names, u"household hub "_s + tile.id);
    }

    for (const QString& key : {u"todo"_s, u"shopping"_s, u"cookbook"_s, u"cocktailbook"_s, u"contacts"_s}) {
        const QStringList names = favouriteCountNames(key);
        EXPECT_EQ(std::size_t(names.size()), favouriteCountChips(key).size()) << key.toStdString();
        expectProvided(names, u"favourite "_s + key);
    }

    std::vector<std::unique_ptr<LiveHubCard>> cards;
    cards.push_back(std::make_unique<TodoLiveCard>(nullptr));
    cards.push_back(std::make_unique<ShoppingLiveCard>(nullptr));
    cards.push_back(std::make_unique<KitchenLiveCard>(nullptr));
    cards.push_back(std::make_unique<RecipeLiveCard>(
        nullptr, u"My Cook Book"_s, u"menu_book"_s, u"recipes"_s, u"Recipes"_s, QColor(0xFFF57C00)));
    cards.push_back(std::make_unique<RecipeLiveCard>(
        nullptr, u"My Cocktail Book"_s, u"local_bar"_s, u"cocktails"_s, u"Cocktails"_s, QColor(0xFF8E24AA)));
    cards.push_back(std::make_unique<MenuPlannerLiveCard>(nullptr));
    cards.push_back(std::make_unique<ContactsLiveCard>(nullptr));
    cards.push_back(std::make_unique<TravelLiveCard>(nullptr));
    for (const auto& card : cards) {
        EXPECT_FALSE(card->counts().names().isEmpty()) << card->objectName().toStdString();
        expectProvided(card->counts().names(), card->objectName());
    }
}

} // namespace app_live_counts_test
