/*
 * Tests the kitchen hub screen against a signed-in user's stored documents: its four cards, their
 * live counts, where a click on each leads and what the header holds. The fixture registers the
 * count sources and attaches the Navigator to a stack in its own window; open() then builds the
 * screen under test as a separate widget. Documents go into the store through put(), and countOn()
 * reads the resulting numbers off the cards' chips. Counts arrive some time after a write, so the
 * tests poll for them with waitUntil().
 */
#include "app/app_live_counts.h"
#include "app/features/kitchen/kitchen_shopping_screen.h"

#include "app/features/kitchen/kitchen_feature.h"
#include "app/features/tools/hub_live_cards.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/count_chip.h"
#include "app/shared/widgets/placeholder_page.h"
#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace kitchen_shopping_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// Gives -1 when the card or the chip is missing, so that an absent chip can't pass for one that
// stands at 0.
int countOn(const LiveHubCard* card, const QString& label)
{
    const CountChip* chip = card ? card->chip(label) : nullptr;
    return chip ? chip->count() : -1;
}

// A navigator stack with a root page, so the features' screens have
// somewhere to open.
class KitchenShoppingScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The cards take their counts from what is registered here, so this has to be done before
        // open() builds a screen.
        registerAppLiveCounts();
        // me_ signs up last and so is the account in use when the screen opens; the counts
        // expected below are those of me_, not of other_.
        other_ = signUp(u"other@example.com"_s).uid;
        me_ = signUp(u"me@example.com"_s).uid;
        stack_ = new QStackedWidget(&window_);
        (new QVBoxLayout(&window_))->addWidget(stack_);
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        window_.resize(520, 900);
        window_.show();
    }

    void TearDown() override
    {
        // Pages opened by a card are popped while window_ and its stack still exist.
        Navigator::instance().popUntilRoot();
        // The condition never holds, so this is a plain short wait that lets pending events run
        // before the screen and the store go.
        waitUntil([] { return false; }, 20);
        screen_.reset();
        AppFixture::TearDown();
    }

    void open()
    {
        screen_ = std::make_unique<KitchenShoppingScreen>();
        screen_->resize(520, 900);
        screen_->show();
    }
    LiveHubCard* card(std::size_t index) const { return screen_->cards().at(index); }

    QWidget window_;
    // A Qt child of window_, which deletes it.
    QStackedWidget* stack_ = nullptr;
    std::unique_ptr<KitchenShoppingScreen> screen_;
    QString me_;
    QString other_;
};

} // namespace

TEST_F(KitchenShoppingScreenTest, ANewUserSeesTheFourCardsInOrderAllAtNought)
{
    open();
    ASSERT_EQ(screen_->cards().size(), 4u);
    const struct {
        const char* title;
        std::vector<const char*> chips;
    } expected[] = {
        {"My Shopping Lists", {"Lists", "Templates"}},
        {"My Cook Book", {"Recipes"}},
        {"My Cocktail Book", {"Cocktails"}},
        {"My Menu Planner", {"Plans"}},
    };
    // A chip may also show nought before its count has arrived, so the wait gives a wrong count
    // time to turn up.
    QTest::qWait(100);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(card(i)->titleLabel()->text(), QString::fromUtf8(expected[i].title));
        EXPECT_TRUE(card(i)->isLive());
        // Counting the chips catches an extra one, which the look-up by label below would miss.
        EXPECT_EQ(int(card(i)->findChildren<CountChip*>().size()), int(expected[i].chips.size()));
        for (const char* chip : expected[i].chips)
            EXPECT_EQ(countOn(card(i), QString::fromUtf8(chip)), 0) << chip;
    }
    EXPECT_EQ(card(1)->chip(u"Recipes"_s)->findChild<QLabel*>(u"countValue"_s)->text(), u"0"_s);
}

TEST_F(KitchenShoppingScreenTest, TheCountsFollowWhatTheUserHas)
{
    put(u"recipes/mine"_s, Map {{u"ownerId"_s, me_}, {u"access"_s, Map {{u"level"_s, "published"}}},
                               {u"updatedAt"_s, docstore::Timestamp {1700000000, 0}}});
    // Owned by someone else but shared with me_ through viewerUids: this must count once, although
    // me_ owns no cocktail.
    put(u"cocktails/forMe"_s, Map {{u"ownerId"_s, other_}, {u"access"_s, Map {{u"level"_s, "specific"}, {u"viewerUids"_s, textList({me_})}}},
                                  {u"updatedAt"_s, docstore::Timestamp {1700000000, 0}}});
    put(u"meal_plans/week"_s, Map {{u"ownerId"_s, me_}, {u"name"_s, "Week"}, {u"startDate"_s, docstore::Timestamp {1700000000, 0}}});
    put(u"shoppingTemplates/t"_s, Map {{u"name"_s, "Basics"}, {u"shopName"_s, "Tesco"}, {u"createdBy"_s, me_}});
    open();
    // A published recipe of my own is mine and published: two.
    ASSERT_TRUE(waitUntil([&] { return countOn(card(1), u"Recipes"_s) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return countOn(card(2), u"Cocktails"_s) == 1 && countOn(card(3), u"Plans"_s) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return countOn(card(0), u"Templates"_s) == 1; }));
    EXPECT_EQ(countOn(card(0), u"Lists"_s), 0);

    // Written while the screen is open: Lists has to go from 0 to 1 without the screen being built
    // again.
    put(u"shoppingLists/l"_s, Map {{u"name"_s, "Weekly shop"}, {u"shopName"_s, "Tesco"}, {u"createdBy"_s, me_},
                                  {u"status"_s, "active"}, {u"itemCount"_s, qint64(0)}, {u"tickedCount"_s, qint64(0)}});
    ASSERT_TRUE(waitUntil([&] { return countOn(card(0), u"Lists"_s) == 1; }));
}

TEST_F(KitchenShoppingScreenTest, EachCardOpensItsFeaturesHomeScreen)
{
    open();
    const QString opened[] = {screens::kShoppingHome, screens::kCookbookHome, screens::kCocktailBookHome,
        screens::kMenuPlannerHome};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(opened[i].toStdString());
        QTest::mouseClick(card(i), Qt::LeftButton, {}, QPoint(40, 30));
        PlaceholderPage* page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // Null while the top page is of another type, hence the test of page before its name
            // is read.
            page = qobject_cast<PlaceholderPage*>(Navigator::instance().top());
            return page && page->screenName() == opened[i];
        }));
        // Back to the root page, so that each card is clicked from the same starting point.
        Navigator::instance().popUntilRoot();
        waitUntil([] { return false; }, 20);
    }
}

TEST_F(KitchenShoppingScreenTest, TheHeaderNamesTheHubWithItsHelpAndNothingElse)
{
    open();
    EXPECT_EQ(screen_->header()->titleLabel()->text(), u"My Kitchen and Shopping Assistants"_s);
    const AppHeaderOptions& options = screen_->header()->state().options();
    ASSERT_TRUE(options.helpSections.has_value());
    QStringList titles;
    for (const HelpSection& section : *options.helpSections)
        titles << section.title;
    EXPECT_EQ(titles, (QStringList {u"Shopping Lists"_s, u"Cook Book"_s, u"Cocktail Book"_s, u"Menu Planner"_s}));
    EXPECT_TRUE(options.actions.isEmpty());
    EXPECT_FALSE(options.favourite.has_value());

    // Registering the feature ties kKitchenShopping to the screen; the cast below proves that
    // build() makes the real type and not some other widget.
    registerKitchenFeature();
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kKitchenShopping));
    EXPECT_NE(qobject_cast<KitchenShoppingScreen*>(built.get()), nullptr);
}

} // namespace kitchen_shopping_screen_test
