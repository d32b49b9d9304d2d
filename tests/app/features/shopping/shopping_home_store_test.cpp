// The shopping home on a real store with signed-in accounts: what each view
// lists, where a moved card goes, the refusal of another's delete, the
// welcome and the supporting data.
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/shopping/screens/shopping_home_screen.h"
#include "app/features/shopping/screens/shopping_home_state.h"
#include "app/shared/widgets/empty_state_guide.h"

#include "tests/support/app_fixture.h"

#include <QCoreApplication>
#include <QTabBar>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace shopping_home_store_test {

// Shared helpers for tests that seed documents directly, run homes against the store and collect
// what those homes tell or ask the user.
class ShoppingHomeStoreTest : public AppFixture {
protected:
    // The first member becomes the creator, so the list of members must not be empty.
    void putHousehold(const QString& id, const QStringList& members, const QString& name)
    {
        docstore::Map data;
        data[QStringLiteral("name")] = docstore::Value(name);
        data[QStringLiteral("createdBy")] = docstore::Value(members.first());
        docstore::Array ids;
        for (const QString& m : members)
            ids.push_back(docstore::Value(m));
        data[QStringLiteral("members")] = docstore::Value(ids);
        put(QStringLiteral("households/") + id, data);
    }

    // Without a household the field is left out of the document instead of being written as null.
    void putUser(const QString& uid, const std::optional<QString>& householdId, const QString& currency = QStringLiteral("GBP"))
    {
        docstore::Map data;
        data[QStringLiteral("email")] = docstore::Value(uid + QStringLiteral("@example.org"));
        data[QStringLiteral("defaultCurrency")] = docstore::Value(currency);
        if (householdId)
            data[QStringLiteral("householdId")] = docstore::Value(*householdId);
        put(QStringLiteral("users/") + uid, data);
    }

    // A started home whose prompts record banners and answer every
    // confirmation with `confirm`.
    std::unique_ptr<ShoppingHomeState> home(std::optional<QString> householdId, bool confirm = true)
    {
        // The caller owns the home, but its prompts write into this fixture, so it must not
        // outlive the test.
        auto state = std::make_unique<ShoppingHomeState>(std::move(householdId));
        ShoppingHomePrompts prompts;
        prompts.showBanner = [this](BannerRequest r) { banners << r.text; };
        // The captures live in the lambda object, not in the coroutine's frame. The body has no
        // co_await, so it reads them without pausing in between; adding one would require the
        // lambda to outlive the wait.
        prompts.confirmDelete = [this, confirm](QString title, QString message) -> QCoro::Task<std::optional<bool>> {
            confirmations << title + QStringLiteral(" | ") + message;
            co_return confirm;
        };
        // The prompts go in before start(), so whatever the start sets off already finds them.
        state->setPrompts(prompts);
        state->start();
        return state;
    }

    // False both when the list is missing and when the query has not answered. A test that waits
    // for a card to vanish must therefore also know that the lists have arrived.
    static bool shows(const std::optional<std::vector<ShoppingList>>& lists, const QString& id)
    {
        return lists && std::any_of(lists->begin(), lists->end(), [&](const ShoppingList& l) { return l.id == id; });
    }
    // Points into the vector passed in, so the result holds only until that vector changes; copy
    // the list to keep it across an update. Null means not delivered or not found, so callers
    // first wait for shows().
    static const ShoppingList* find(const std::optional<std::vector<ShoppingList>>& lists, const QString& id)
    {
        if (!lists)
            return nullptr;
        for (const ShoppingList& l : *lists)
            if (l.id == id)
                return &l;
        return nullptr;
    }

    // Shared by the homes of one test and not cleared between steps, so comparing the full list
    // also proves that no other banner appeared.
    QStringList banners;
    // One entry per question, as "title | message", recorded whether the answer is yes or no.
    QStringList confirmations;
};

} // namespace shopping_home_store_test

using namespace shopping_home_store_test;

TEST_F(ShoppingHomeStoreTest, APersonalListMovedToTheHouseholdStaysInItsCreatorsPersonalView)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    putHousehold(QStringLiteral("h1"), {ada}, QStringLiteral("Flat 3"));
    putUser(ada, QStringLiteral("h1"));
    const ShoppingRepository repository;
    // Created without options, so the list starts with no household and belongs to the signed-in
    // Ada.
    const QString listId = await(repository.createList(QStringLiteral("Big shop"), ShoppingPeriod::weekly, QStringLiteral("Tesco")));

    auto state = home(std::nullopt);
    // The household and the lists arrive separately. With the list alone, the menu would not yet
    // offer the move to the household.
    ASSERT_TRUE(waitUntil([&] { return state->workingHouseholdId().has_value() && shows(state->activeLists(), listId); }));
    // A copy, since the move changes the delivered lists that find() points into.
    const ShoppingList before = *find(state->activeLists(), listId);
    EXPECT_EQ(state->listActions(before).front(), ShoppingCardAction::moveToHousehold);

    await(state->moveList(before, true));
    EXPECT_EQ(banners, (QStringList{QStringLiteral("List moved to household")}));
    // The banner is there once the move has been awaited, but the changed card comes through the
    // query. It was listed before the move too, so the wait looks at its household, not its
    // presence.
    ASSERT_TRUE(waitUntil([&] {
        const ShoppingList* l = find(state->activeLists(), listId);
        return l && l->householdId.has_value();
    }));
    // The personal view never reads the household's name.
    const ShoppingOwnership line = state->ownershipOf(*find(state->activeLists(), listId));
    EXPECT_EQ(line.iconName, QStringLiteral("home"));
    EXPECT_EQ(line.text, QStringLiteral("My Household"));
}

TEST_F(ShoppingHomeStoreTest, AUserWithoutAHouseholdIsOfferedNoMoveAndAFailedMoveIsReported)
{
    signUp(QStringLiteral("ada@example.org"));
    const ShoppingRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Big shop"), ShoppingPeriod::weekly, QStringLiteral("Tesco")));
    auto state = home(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return shows(state->activeLists(), listId); }));
    // No user document exists here, so no change can be waited for; a fixed number of event loop
    // passes gives the read time to answer before the menu is checked.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(); // the user read answers
    EXPECT_EQ(state->listActions(*find(state->activeLists(), listId)), (std::vector<ShoppingCardAction>{ShoppingCardAction::remove}));

    // A household the user is not in refuses the move; the banner says so.
    ShoppingHomeState stranger(QStringLiteral("elsewhere"));
    ShoppingHomePrompts prompts;
    prompts.showBanner = [this](BannerRequest r) { banners << r.text; };
    stranger.setPrompts(prompts);
    // This home was never started: the move needs just the list passed in and the household id
    // from the constructor.
    await(stranger.moveList(*find(state->activeLists(), listId), true));
    ASSERT_EQ(banners.size(), 1);
    // Checks the prefix alone, because the rest is the text of the underlying error.
    EXPECT_TRUE(banners.first().startsWith(QStringLiteral("Error moving list: "))) << banners.first().toStdString();
    // Reads the store itself, as the banner alone would not prove that nothing was written. A
    // missing field and a null one both mean personal.
    const docstore::Map stored = read(QStringLiteral("shoppingLists/") + listId);
    const auto household = stored.find(QStringLiteral("householdId"));
    EXPECT_TRUE(household == stored.end() || household->second.isNull());
}

TEST_F(ShoppingHomeStoreTest, MovingAnotherMembersListToPersonalTakesItOutOfTheHouseholdView)
{
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    putHousehold(QStringLiteral("h1"), {ada, bob}, QStringLiteral("Flat 3"));
    // Ada signed up last and is the current account, so Bob must sign in again for the list to be
    // his.
    signIn(QStringLiteral("bob@example.org"));
    const ShoppingRepository repository;
    ShoppingListOptions options;
    options.householdId = QStringLiteral("h1");
    const QString bobs = await(repository.createList(QStringLiteral("Party"), ShoppingPeriod::adhoc, QStringLiteral("Aldi"), options));

    signIn(QStringLiteral("ada@example.org"));
    auto state = home(QStringLiteral("h1"));
    // Waits for the name as well, because until it arrives the ownership line would read "My
    // Household" instead of "Flat 3".
    ASSERT_TRUE(waitUntil([&] { return shows(state->activeLists(), bobs) && state->householdName().has_value(); }));
    EXPECT_EQ(state->ownershipOf(*find(state->activeLists(), bobs)).text, QStringLiteral("Flat 3"));
    await(state->moveList(*find(state->activeLists(), bobs), false));
    EXPECT_EQ(banners, (QStringList{QStringLiteral("List moved to personal")}));
    // The check on activeLists() comes first because shows() is also false for lists that were not
    // delivered, which would end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return state->activeLists() && !shows(state->activeLists(), bobs); }));

    signIn(QStringLiteral("bob@example.org"));
    // Ada made the move, yet the list must turn up with Bob: a personal list belongs to its
    // creator, not to whoever moved it.
    auto bobsView = home(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return shows(bobsView->activeLists(), bobs); }));
    EXPECT_EQ(bobsView->ownershipOf(*find(bobsView->activeLists(), bobs)).text, QStringLiteral("Personal"));
}

TEST_F(ShoppingHomeStoreTest, DeletingAnotherMembersListIsRefusedWithABannerAndTheCardStays)
{
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    putHousehold(QStringLiteral("h1"), {ada, bob}, QStringLiteral("Flat 3"));
    signIn(QStringLiteral("bob@example.org"));
    const ShoppingRepository repository;
    ShoppingListOptions options;
    options.householdId = QStringLiteral("h1");
    const QString bobs = await(repository.createList(QStringLiteral("Party"), ShoppingPeriod::adhoc, QStringLiteral("Aldi"), options));

    signIn(QStringLiteral("ada@example.org"));
    auto state = home(QStringLiteral("h1"));
    ASSERT_TRUE(waitUntil([&] { return shows(state->activeLists(), bobs); }));
    // The false says that the list is not an archived one, which selects the wording of the
    // question and of its title.
    await(state->deleteList(*find(state->activeLists(), bobs), false));
    // The question comes before the refusal: Ada confirms, and it is the delete itself that fails.
    EXPECT_EQ(confirmations,
        (QStringList{QStringLiteral("Delete list | Delete \"Party\" and all its items? This cannot be undone.")}));
    EXPECT_EQ(banners, (QStringList{QStringLiteral("Error deleting list: Not authorised to modify this list")}));
    // Both the stored document and the card are checked, so a card removed ahead of the store's
    // answer would be noticed.
    EXPECT_TRUE(exists(QStringLiteral("shoppingLists/") + bobs));
    EXPECT_TRUE(shows(state->activeLists(), bobs));
}

TEST_F(ShoppingHomeStoreTest, ArchivedListsComeBackOrGoAfterTheirConfirmation)
{
    signUp(QStringLiteral("ada@example.org"));
    const ShoppingRepository repository;
    const QString kept = await(repository.createList(QStringLiteral("Old shop"), ShoppingPeriod::weekly, QStringLiteral("Lidl")));
    const QString back = await(repository.createList(QStringLiteral("Back again"), ShoppingPeriod::weekly, QStringLiteral("Lidl")));
    await(repository.archiveList(kept, 12.5));
    await(repository.archiveList(back));

    // A cancelled confirmation deletes nothing.
    auto cautious = home(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return shows(cautious->archivedLists(), kept) && shows(cautious->archivedLists(), back); }));
    await(cautious->deleteList(*find(cautious->archivedLists(), kept), true));
    EXPECT_EQ(confirmations,
        (QStringList{QStringLiteral("Delete archived list | Permanently delete \"Old shop\"? This cannot be undone.")}));
    EXPECT_TRUE(exists(QStringLiteral("shoppingLists/") + kept));

    // Moving back asks nothing: it succeeds in the home that declines, and the confirmations still
    // hold just the one question. The single banner also shows that the cancelled delete announced
    // nothing.
    await(cautious->unarchiveList(*find(cautious->archivedLists(), back)));
    EXPECT_EQ(banners, (QStringList{QStringLiteral("\"Back again\" moved back to active lists")}));
    // The active and archived lists are delivered separately, so the wait covers both sides of the
    // move.
    ASSERT_TRUE(waitUntil([&] { return shows(cautious->activeLists(), back) && !shows(cautious->archivedLists(), back); }));

    // A second home that answers yes; it has to receive its own archived lists before the card can
    // be found.
    auto sure = home(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return shows(sure->archivedLists(), kept); }));
    await(sure->deleteList(*find(sure->archivedLists(), kept), true));
    EXPECT_FALSE(exists(QStringLiteral("shoppingLists/") + kept));
    // The other archived list has already moved back, so deleting this one must leave a delivered
    // but empty tab.
    ASSERT_TRUE(waitUntil([&] { return sure->archivedLists() && sure->archivedLists()->empty(); }));
}

TEST_F(ShoppingHomeStoreTest, TheWelcomeShowsUntilContinueAndNeverWhenTheUserDocumentRecordsIt)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    auto first = home(std::nullopt);
    // The welcome counts as seen until the home has found otherwise, so the test waits for the
    // flag to clear.
    ASSERT_TRUE(waitUntil([&] { return !first->welcomeSeen(); }));
    await(first->dismissWelcome());
    EXPECT_TRUE(first->welcomeSeen());
    // "Continue" must also reach the user document, which is what lets another device know about
    // it.
    EXPECT_TRUE(read(QStringLiteral("users/") + ada).at(QStringLiteral("welcomeSeen_shopping")).toBool());

    // Another account whose user document says so, on a device that has
    // never kept the preference.
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    docstore::Map seen;
    seen[QStringLiteral("welcomeSeen_shopping")] = docstore::Value(true);
    put(QStringLiteral("users/") + bob, seen);
    auto state = home(std::nullopt);
    bool everCleared = false;
    // Looks at the flag on each change, because a welcome that appeared briefly and went away
    // again would escape the check at the end.
    QObject::connect(state.get(), &ShoppingHomeState::chromeChanged, [&] { everCleared |= !state->welcomeSeen(); });
    // The delivered lists show that the home has been at work; one more event loop pass lets
    // queued signals run before the flag is judged.
    ASSERT_TRUE(waitUntil([&] { return state->activeLists().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->welcomeSeen());
    EXPECT_FALSE(everCleared);
}

// "Continue" puts the welcome away for good: the empty home opened again
// shows its tabs and no guide, neither the welcome nor another one.
TEST_F(ShoppingHomeStoreTest, AfterContinueTheReopenedHomeShowsNoGuide)
{
    signUp(QStringLiteral("ada@example.org"));
    auto first = home(std::nullopt);
    // Waiting for the cleared flag makes sure that "Continue" has a welcome to put away.
    ASSERT_TRUE(waitUntil([&] { return !first->welcomeSeen() && first->archivedLists(); }));
    await(first->dismissWelcome());
    // Ends the first home, so the screen below has to learn of "Continue" from what was stored and
    // not from a living state.
    first.reset();

    ShoppingHomeScreen screen;
    screen.resize(480, 560);
    // isVisible() is false for children of a window that is not shown, so without this the guide
    // check would pass for nothing and the tab check would fail.
    screen.show();
    // An empty tab can be told from a loading one only after its query has answered, so a guide
    // could still appear until all three have.
    ASSERT_TRUE(waitUntil([&] {
        return screen.state()->activeLists() && screen.state()->templates() && screen.state()->archivedLists();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.welcomeGuide(), nullptr);
    EXPECT_NE(screen.tabBar(), nullptr);
    // The search covers nested children, hidden ones included. A guide may therefore exist, as
    // long as it is not visible, and its object name identifies it on failure.
    for (const EmptyStateGuide* guide : screen.findChildren<EmptyStateGuide*>())
        EXPECT_FALSE(guide->isVisible()) << guide->objectName().toStdString();
    ASSERT_NE(screen.tabContent(ShoppingHomeTab::active), nullptr);
    EXPECT_TRUE(screen.tabContent(ShoppingHomeTab::active)->isVisible());
}

TEST_F(ShoppingHomeStoreTest, SupportingDataNamesTheCurrencyAndHouseholdOrKeepsTheDefaults)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    putHousehold(QStringLiteral("h1"), {ada}, QStringLiteral("Flat 3"));
    // Euro differs from the "£" default, so the symbol below can come only from the user document.
    putUser(ada, QStringLiteral("h1"), QStringLiteral("EUR"));
    auto household = home(QStringLiteral("h1"));
    ASSERT_TRUE(waitUntil([&] { return household->householdName().has_value(); }));
    EXPECT_EQ(household->householdName(), std::optional<QString>(QStringLiteral("Flat 3")));
    EXPECT_EQ(household->currencySymbol(), QStringLiteral("€"));

    // Nothing can be read: "£", no name and no working household.
    setReadsFail(true);
    auto blind = home(std::nullopt);
    // With failing reads there is no arrival to wait for, so the event loop runs a fixed number of
    // times before the defaults are checked.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(blind->currencySymbol(), QStringLiteral("£"));
    EXPECT_FALSE(blind->householdName().has_value());
    EXPECT_FALSE(blind->workingHouseholdId().has_value());
    // A failed query leaves the lists unset; an empty vector here would wrongly tell the user that
    // there are none.
    EXPECT_FALSE(blind->activeLists().has_value());
    setReadsFail(false);
}
