/*
 * Checks how a stored favourite is turned into an open screen. buildRoute maps the route key to a
 * function that creates the page, or to an empty function when nothing can be opened, and navigate
 * pushes that page and completes once it is closed. The tests see the result through the
 * placeholder's screen name, through a builder registered for the group screen, or through the
 * navigator's stack. ScreenRegistry and Navigator are process-wide, so what a test installs there
 * has to be taken out again.
 */
#include "app/shared/services/favourite_service.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/placeholder_page.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace orvello;
using testing_support::waitUntil;

namespace {

FavouriteItem itemFor(const QString& routeKey, QMap<QString, QString> params = {}, const QString& label = "Label")
{
    FavouriteItem item;
    item.id = routeKey;
    item.label = label;
    item.routeKey = routeKey;
    item.params = std::move(params);
    item.iconCodePoint = 0xe7ef;
    item.iconFontFamily = "MaterialIcons";
    return item;
}

// The screen name a favourite opens, read off the placeholder it builds.
QString screenOpenedBy(const FavouriteItem& item)
{
    // An empty function means there is no route, which comes back as an empty name. A real page is
    // owned here and deleted on return, after its name has been read.
    const std::function<QWidget*()> route = FavouriteService::buildRoute(item);
    if (!route)
        return {};
    std::unique_ptr<QWidget> page(route());
    auto* placeholder = qobject_cast<PlaceholderPage*>(page.get());
    return placeholder ? placeholder->screenName() : QStringLiteral("(not a placeholder)");
}

TEST(FavouriteService, EachRouteKeyOpensItsScreen)
{
    const std::vector<std::pair<QString, QString>> table = {
        {"group_list", screens::kGroupList}, {"budget", screens::kBudgetTracker}, {"net_worth", screens::kNetWorth},
        {"quick_tools", screens::kQuickTools}, {"expense_reports", screens::kExpenseReports},
        {"todo", screens::kToDoHome}, {"shopping", screens::kShoppingHome}, {"contacts", screens::kManageContacts},
        {"cookbook", screens::kCookbookHome}, {"cocktailbook", screens::kCocktailBookHome},
        {"currency_converter", screens::kCurrencyConverter}, {"my_tools", screens::kMyTools},
        {"household_hub", screens::kHouseholdHub}, {"countdown", screens::kCountdown},
        {"group_detail", screens::kGroupDetail}};
    for (const auto& [key, screen] : table) {
        QMap<QString, QString> params;
        // A group has no route without an id, so this one row needs a parameter to reach its
        // screen.
        if (key == "group_detail")
            params.insert("id", "g1");
        EXPECT_EQ(screenOpenedBy(itemFor(key, params)), screen) << key.toStdString();
    }
}

TEST(FavouriteService, AnUnknownKeyOrAGroupWithoutIdOpensNothing)
{
    EXPECT_FALSE(FavouriteService::buildRoute(itemFor("no_such_screen")));
    EXPECT_FALSE(FavouriteService::buildRoute(itemFor("")));
    EXPECT_FALSE(FavouriteService::buildRoute(itemFor("group_detail", {{"name", "Flat"}})));
    EXPECT_FALSE(FavouriteService::buildRoute(itemFor("Budget"))) << "keys are matched exactly";
}

// Replaces the group screen with a builder that records the parameters it receives, so tests can
// check what buildRoute derives from a favourite.
class GroupDetailParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenRegistry::instance().setBuilder(screens::kGroupDetail, [this](const QVariantMap& params) -> QWidget* {
            seen_ = params;
            return new QLabel;
        });
    }
    // The builder captures this fixture, so it must not stay registered after the fixture is
    // destroyed. Clearing it also lets other tests get the placeholder for this screen again.
    void TearDown() override { ScreenRegistry::instance().setBuilder(screens::kGroupDetail, {}); }

    QVariantMap open(const FavouriteItem& item)
    {
        const std::function<QWidget*()> route = FavouriteService::buildRoute(item);
        EXPECT_TRUE(route);
        // EXPECT_TRUE does not end the function, and calling an empty std::function throws, hence
        // the check. The page itself is not needed, only the parameters its builder stored.
        if (route)
            delete route();
        return seen_;
    }

    // Parameters of the latest build; a second open in the same test overwrites them.
    QVariantMap seen_;
};

TEST_F(GroupDetailParams, OnlyAnIdOpensTheGroupUnderTheLabelAsOtherNotArchivedOnTheFirstTab)
{
    // With no stored name the label takes its place, so "Flatmates" must arrive as the name.
    const QVariantMap params = open(itemFor("group_detail", {{"id", "g1"}}, "Flatmates"));
    EXPECT_EQ(params.value("id").toString(), "g1");
    EXPECT_EQ(params.value("name").toString(), "Flatmates");
    EXPECT_EQ(params.value("type").toString(), "other");
    EXPECT_EQ(params.value("archived"), QVariant(false));
    EXPECT_EQ(params.value("initialTab"), QVariant(0));
}

TEST_F(GroupDetailParams, StoredParamsArePassedOn)
{
    const QVariantMap params
        = open(itemFor("group_detail", {{"id", "g2"}, {"name", "Trip"}, {"type", "trip"}, {"archived", "true"}}));
    EXPECT_EQ(params.value("name").toString(), "Trip");
    EXPECT_EQ(params.value("type").toString(), "trip");
    EXPECT_EQ(params.value("archived"), QVariant(true));

    EXPECT_EQ(open(itemFor("group_detail", {{"id", "g2"}, {"archived", "yes"}})).value("archived"), QVariant(false))
        << "only \"true\" means archived";
}

TEST(FavouriteServiceNavigate, PushesTheScreenAndCompletesWhenItCloses)
{
    auto stack = std::make_unique<QStackedWidget>();
    stack->addWidget(new QLabel("home"));
    Navigator& navigator = Navigator::instance();
    navigator.attach(stack.get());

    bool done = false;
    // The flag is passed as an argument because a coroutine keeps its parameters in its own frame,
    // while captures live in the lambda object, a temporary that is gone after this statement. The
    // task starts running at once, so the page is already on top when the next line looks for it.
    [](bool& finished) -> QCoro::Task<> {
        co_await FavouriteService::navigate(itemFor("countdown"));
        finished = true;
    }(done);
    auto* page = qobject_cast<PlaceholderPage*>(navigator.top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->screenName(), screens::kCountdown);
    EXPECT_FALSE(done) << "still open";
    // Closing the page is what resumes the awaiting coroutine. That may need the event loop, so
    // the flag is polled instead of being read directly. The page pointer is not used after this.
    navigator.pop();
    EXPECT_TRUE(waitUntil([&] { return done; }));

    bool unknownDone = false;
    [](bool& finished) -> QCoro::Task<> {
        co_await FavouriteService::navigate(itemFor("no_such_screen"));
        finished = true;
    }(unknownDone);
    // navigate must also complete when there is no route, or a caller awaiting it would hang. The
    // count is 0 although the home label is in the stack, since only pushed pages are counted.
    EXPECT_TRUE(waitUntil([&] { return unknownDone; }));
    EXPECT_EQ(navigator.pushedCount(), 0) << "an unknown key pushes nothing";
    // The navigator outlives this test but the stack does not, so it is detached before the stack
    // is destroyed.
    navigator.attach(nullptr);
}

} // namespace
