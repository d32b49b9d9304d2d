// The home's rules without a store: the tab orders, whose each card says it
// is, which moves a card's menu offers and what an archived card reads.
#include "app/features/shopping/screens/shopping_home_state.h"
#include "app/shared/utils/screen_registry.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace orvello;

namespace shopping_home_state_test {

// Noon UTC on a day of March 2026, so fixtures differ by day alone and a higher number means
// later. The day must be 1 to 31, as QDate makes an invalid date of anything else.
QDateTime at(int day) { return QDateTime(QDate(2026, 3, day), QTime(12, 0), Qt::UTC); }

// The id doubles as the name, so a short string is enough to tell lists apart. With no group or
// household set the list counts as personal, and archivedAt stays unset unless a day is given.
ShoppingList list(const QString& id, int createdDay, std::optional<int> archivedDay = std::nullopt)
{
    ShoppingList l;
    l.id = id;
    l.name = id;
    l.shopName = QStringLiteral("Tesco");
    l.createdAt = at(createdDay);
    if (archivedDay)
        l.archivedAt = at(*archivedDay);
    return l;
}

// Keeps the order of its input, which lets one comparison check both what a tab holds and how it
// is sorted.
QStringList ids(const std::vector<ShoppingList>& lists)
{
    QStringList out;
    for (const ShoppingList& l : lists)
        out << l.id;
    return out;
}

// A state whose supporting data has arrived: the household is known by
// name (or not) and the working household is set (or not).
class Home {
public:
    // Without an argument this is the personal view, with an id that household's view. The state
    // is not started here, so the tests hand it data through the apply methods.
    explicit Home(std::optional<QString> argument = std::nullopt)
        : state(std::move(argument))
    {
    }
    ShoppingHomeState state;
};

} // namespace shopping_home_state_test

using namespace shopping_home_state_test;

TEST(ShoppingHomeStateTest, TabsOrderTemplatesOldestFirstAndListsNewestFirst)
{
    Home home;
    // Delivered as days 2, 3, 1, so the expected 3, 2, 1 can come neither from keeping the input
    // order nor from reversing it.
    home.state.applyActive({list("b", 2), list("c", 3), list("a", 1)});
    EXPECT_EQ(ids(*home.state.activeLists()), (QStringList{"c", "b", "a"}));

    ShoppingTemplate t1, t2, t3;
    t1.id = QStringLiteral("t1");
    t1.createdAt = at(1);
    t2.id = QStringLiteral("t2");
    t2.createdAt = at(2);
    t3.id = QStringLiteral("t3");
    t3.createdAt = at(3);
    // Templates run the other way from lists: created on days 3, 1, 2, they must read 1, 2, 3.
    home.state.applyTemplates({t3, t1, t2});
    QStringList templateIds;
    for (const ShoppingTemplate& t : *home.state.templates())
        templateIds << t.id;
    EXPECT_EQ(templateIds, (QStringList{"t1", "t2", "t3"}));

    // Archived: by archivedAt, a list without one by its createdAt among
    // the others.
    home.state.applyArchived({list("old", 1, 5), list("never", 7), list("new", 2, 9), list("mid", 3, 6)});
    // The sort days are new 9, never 7 (its creation day), mid 6 and old 5. Creation days alone
    // would put "mid" before "new".
    EXPECT_EQ(ids(*home.state.archivedLists()), (QStringList{"new", "never", "mid", "old"}));
}

TEST(ShoppingHomeStateTest, TabsShowTheSpinnerUntilTheirQueryDelivers)
{
    Home home;
    EXPECT_FALSE(home.state.activeLists().has_value());
    EXPECT_FALSE(home.state.templates().has_value());
    EXPECT_FALSE(home.state.archivedLists().has_value());
    // An empty delivery is still an answer: the optional then holds an empty vector, which differs
    // from the unset value of a query that has not answered.
    home.state.applyActive({});
    ASSERT_TRUE(home.state.activeLists().has_value());
    EXPECT_TRUE(home.state.activeLists()->empty());
    // The tabs wait separately, so the answer for the active lists leaves the archived tab unset.
    EXPECT_FALSE(home.state.archivedLists().has_value());
}

TEST(ShoppingHomeStateTest, TheOwnershipLineTakesTheFirstRuleThatApplies)
{
    struct Case {
        const char* what;
        std::optional<QString> groupName;
        std::optional<QString> householdId;
        ShoppingOwnership::Kind kind;
        QString iconName;
        QString text;
    };
    // The order of the rules matters in the first row: both the group and the household are set,
    // and the group must win.
    const std::vector<Case> cases = {
        {"group and household", QStringLiteral("Flatmates"), QStringLiteral("h1"), ShoppingOwnership::Kind::group,
            QStringLiteral("group"), QStringLiteral("Flatmates")},
        {"household only", std::nullopt, QStringLiteral("h1"), ShoppingOwnership::Kind::household,
            QStringLiteral("home"), QStringLiteral("My Household")},
        {"neither", std::nullopt, std::nullopt, ShoppingOwnership::Kind::personal, QStringLiteral("person"),
            QStringLiteral("Personal")},
    };
    // No household name is ever given to this state, so a household card falls back to "My
    // Household".
    Home home;
    for (const Case& c : cases) {
        // Names the row in a failure message, since the expectations are shared by the whole
        // table.
        SCOPED_TRACE(c.what);
        ShoppingList l = list("l", 1);
        l.groupName = c.groupName;
        l.householdId = c.householdId;
        const ShoppingOwnership line = home.state.ownershipOf(l);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.iconName, c.iconName);
        EXPECT_EQ(line.text, c.text);
        // The archived card has no "Personal" line.
        EXPECT_EQ(home.state.archivedOwnershipOf(l).has_value(), c.kind != ShoppingOwnership::Kind::personal);
    }
    // Templates follow the same household and personal rules through their own overload, and a
    // default-made template counts as personal.
    ShoppingTemplate shared;
    shared.householdId = QStringLiteral("h1");
    EXPECT_EQ(home.state.ownershipOf(shared).text, QStringLiteral("My Household"));
    EXPECT_EQ(home.state.ownershipOf(ShoppingTemplate()).text, QStringLiteral("Personal"));
}

TEST(ShoppingHomeStateTest, MoveEntriesDependOnTheCardAndTheWorkingHousehold)
{
    using A = ShoppingCardAction;
    ShoppingList personal = list("p", 1);
    ShoppingList shared = list("s", 1);
    shared.householdId = QStringLiteral("h1");
    ShoppingTemplate personalTemplate;
    ShoppingTemplate sharedTemplate;
    sharedTemplate.householdId = QStringLiteral("h1");

    // Without a working household (a personal view of a user without one)
    // nothing offers "Move to household".
    Home alone;
    // Comparing vectors fixes the order of the menu as well as its entries: a move comes first and
    // removal last.
    EXPECT_EQ(alone.state.listActions(personal), (std::vector<A>{A::remove}));
    // Moving to personal depends on the card's own household, so it is offered even though this
    // view has no working household.
    EXPECT_EQ(alone.state.listActions(shared), (std::vector<A>{A::moveToPersonal, A::remove}));
    EXPECT_EQ(alone.state.templateActions(personalTemplate), (std::vector<A>{A::copy, A::remove}));
    EXPECT_EQ(alone.state.templateActions(sharedTemplate), (std::vector<A>{A::moveToPersonal, A::copy, A::remove}));

    // The household view knows its household at once.
    Home household(QStringLiteral("h1"));
    // The id comes from the constructor argument, so it is there without start() or a user read.
    EXPECT_EQ(household.state.workingHouseholdId(), std::optional<QString>(QStringLiteral("h1")));
    EXPECT_EQ(household.state.listActions(personal), (std::vector<A>{A::moveToHousehold, A::remove}));
    EXPECT_EQ(household.state.templateActions(personalTemplate), (std::vector<A>{A::moveToHousehold, A::copy, A::remove}));
    EXPECT_EQ(ShoppingHomeState::archivedActions(), (std::vector<A>{A::unarchive, A::remove}));
}

TEST(ShoppingHomeStateTest, AnArchivedCardReadsShopPeriodTotalAndCompletion)
{
    // Keeps the month name and the decimal point independent of the machine's settings. The
    // default holds for the whole process, so it also applies to tests that run later in it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Home home;
    ShoppingList bare = list("bare", 1);
    // With neither a total nor an archive date, the subtitle must drop those parts along with
    // their separators.
    bare.period = ShoppingPeriod::weekly;
    EXPECT_EQ(home.state.archivedSubtitle(bare), QStringLiteral("Tesco · Weekly"));

    ShoppingList full = bare;
    full.totalCost = 12.5;
    // Local noon, unlike the UTC noon of at(): the expected text is a local date, and 12:00 UTC
    // would already be 5 March in a zone 13 hours ahead.
    full.archivedAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0));
    EXPECT_EQ(home.state.archivedSubtitle(full), QStringLiteral("Tesco · Weekly · £12.50\nCompleted 4 Mar 2026"));

    ShoppingList free = bare;
    // A total of zero is still a total and reads "£0.00", while an unset one leaves the price out,
    // as for the bare list.
    free.totalCost = 0.0;
    EXPECT_EQ(home.state.archivedSubtitle(free), QStringLiteral("Tesco · Weekly · £0.00"));
}

TEST(ShoppingHomeStateTest, CardsOpenTheirScreensWithTheirOwnHousehold)
{
    Home home(QStringLiteral("h1"));
    std::vector<std::pair<QString, QVariantMap>> opened;
    ShoppingHomePrompts prompts;
    // Records the requests in call order, so the indexes below follow the open calls: 0 personal
    // list, 1 shared list, 2 template, 3 product groups, 4 archived list.
    prompts.openScreen = [&](QString screen, QVariantMap params) { opened.emplace_back(screen, params); };
    home.state.setPrompts(prompts);

    ShoppingList personal = list("p", 1);
    personal.period = ShoppingPeriod::daily;
    home.state.openList(personal);
    ShoppingList shared = list("s", 1);
    shared.householdId = QStringLiteral("h1");
    home.state.openList(shared);
    ShoppingTemplate t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("Weekly");
    t.shopName = QStringLiteral("Aldi");
    t.period = ShoppingPeriod::monthly;
    home.state.openTemplate(t);
    home.state.openProductGroups();
    ShoppingList done = list("d", 1);
    // The status alone marks this list as archived; its archivedAt stays unset.
    done.status = QStringLiteral("archived");
    home.state.openList(done);

    // Must stop the test on a mismatch, because the lines below index up to opened[4].
    ASSERT_EQ(opened.size(), 5u);
    // An archived list opens as one, so it offers no second completion.
    EXPECT_TRUE(opened[4].second.value("archived").toBool());
    // For an active list the key is left out altogether, not passed as false.
    EXPECT_FALSE(opened[0].second.contains("archived"));
    EXPECT_EQ(opened[0].first, screens::kShoppingListDetail);
    EXPECT_EQ(opened[0].second.value("period").toString(), QStringLiteral("daily"));
    EXPECT_EQ(opened[0].second.value("shopName").toString(), QStringLiteral("Tesco"));
    // A personal list opens without a household, even in the household view.
    EXPECT_FALSE(opened[0].second.contains("householdId"));
    EXPECT_EQ(opened[1].second.value("householdId").toString(), QStringLiteral("h1"));
    EXPECT_EQ(opened[2].first, screens::kShoppingTemplateDetail);
    EXPECT_EQ(opened[2].second.value("templateId").toString(), QStringLiteral("t1"));
    EXPECT_EQ(opened[2].second.value("templateName").toString(), QStringLiteral("Weekly"));
    EXPECT_EQ(opened[2].second.value("period").toString(), QStringLiteral("monthly"));
    EXPECT_EQ(opened[3].first, screens::kProductGroups);
}
