/*
 * Drives the real hub screen against a SQLite-backed store and reads back what its labels, chips
 * and cards show. A typical test writes a household, signs Alice in, calls show(), then changes
 * data as Bob and waits for the open screen to follow. Widgets are found by object name, so those
 * names are part of what is tested. Sign-in has to come before show(), because the hub loads for
 * the current user. Several tests also compare HubLiveCounts pointers to tell a live update from a
 * rebuilt subscription.
 */
#include "app/app_live_counts.h"
#include "app/features/household/household_hub_screen.h"
#include "app/features/location/screens/group_location_screen.h"
#include "app/features/location/screens/group_location_state.h"
#include "app/shared/utils/navigator.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "tests/app/features/household/household_fixture.h"

#include "app/shared/widgets/app_header.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_hub_screen_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The id matches the household the tests create, so lists made with these options land in the one
// Alice's hub is counting.
ShoppingListOptions inHousehold()
{
    ShoppingListOptions options;
    options.householdId = u"h1"_s;
    return options;
}

TodoListOptions householdList()
{
    TodoListOptions options;
    options.householdId = u"h1"_s;
    return options;
}

class HouseholdHubScreenTest : public HouseholdTest {
protected:
    void SetUp() override
    {
        HouseholdTest::SetUp();
        registerAppLiveCounts();
        // Straight on the database: the wrapping engines of the fixture pass
        // no change watches on, and the cards follow changes live.
        store_ = std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(filePath()));
        // Takes the place of the fixture's store under the same key. Reads held by gate_ and
        // writes refused by the refusing engine therefore have no effect on this store.
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
    }

    std::unique_ptr<HouseholdHubScreen> show()
    {
        auto screen = std::make_unique<HouseholdHubScreen>();
        screen->resize(520, 900);
        screen->show();
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value. After a timeout the screen is returned still loading and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return !screen->state().loading(); }));
        return screen;
    }

    static QString text(const HouseholdHubScreen& screen, const QString& name)
    {
        const QLabel* label = screen.content()->findChild<QLabel*>(name);
        // A label that is absent reads the same as an empty one; tests use this to check that
        // `moreMembers` is not shown.
        return label ? label->text() : QString();
    }

    static QStringList avatars(const HouseholdHubScreen& screen)
    {
        QStringList out;
        for (const QLabel* a : screen.content()->findChildren<QLabel*>(u"memberAvatar"_s))
            out << a->text();
        return out;
    }

    // The number on a card's chip as drawn.
    static QString chip(const HouseholdHubScreen& screen, const QString& tile, const QString& label)
    {
        const QWidget* card = screen.content()->findChild<QWidget*>(u"tileCard_"_s + tile);
        const QWidget* box = card ? card->findChild<QWidget*>(u"countChip_"_s + label) : nullptr;
        const QLabel* value = box ? box->findChild<QLabel*>(u"countValue"_s) : nullptr;
        return value ? value->text() : QString();
    }
};

} // namespace

TEST_F(HouseholdHubScreenTest, TheMemberRowShowsFiveInitialsThenTheRestAndTheCount)
{
    // Seven members in all: Alice, Bob and m0 to m4. Five get an avatar, which leaves two for the
    // "+2" label.
    QStringList members {alice_, bob_};
    for (int i = 0; i < 5; ++i) {
        const QString uid = u"m%1"_s.arg(i);
        // The third extra member has no name at all.
        person(uid, i == 0 ? QString() : u"member%1"_s.arg(i), u"m%1@example.com"_s.arg(i));
        members << uid;
    }
    // person() gave m0 an address but no name. Emptying the address as well leaves nothing to take
    // an initial from, which is the case that draws "?".
    docstore::Map nameless;
    nameless[u"email"_s] = QString();
    merge(u"users/m0"_s, nameless);
    household(u"h1"_s, u"The Oaks"_s, alice_, members);
    signInAsAlice();

    const auto screen = show();
    ASSERT_TRUE(screen->state().showsHub());
    EXPECT_EQ(text(*screen, u"householdName"_s), u"The Oaks"_s);
    // In member order: Alice, Bob, the nameless m0, then member1 and member2. Members m3 and m4
    // fall under the "+2".
    EXPECT_EQ(avatars(*screen), (QStringList {u"A"_s, u"B"_s, u"?"_s, u"M"_s, u"M"_s}));
    EXPECT_EQ(text(*screen, u"moreMembers"_s), u"+2"_s);
    EXPECT_EQ(text(*screen, u"memberCount"_s), u"7 members"_s);
}

TEST_F(HouseholdHubScreenTest, AHouseholdOfOneReadsOneMember)
{
    household(u"h1"_s, u"Solo"_s, alice_, {alice_});
    signInAsAlice();
    const auto screen = show();
    EXPECT_EQ(avatars(*screen), QStringList {u"A"_s});
    // With one member there is nobody left over, so the label is missing or blank.
    EXPECT_EQ(text(*screen, u"moreMembers"_s), QString());
    EXPECT_EQ(text(*screen, u"memberCount"_s), u"1 member"_s);
}

// Bob renames the house on his computer while Alice's hub is open and
// scrolled down: the new name shows, and she stays where she was.
TEST_F(HouseholdHubScreenTest, TheHouseholdChangedElsewhereShowsWithoutMovingTheView)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto screen = show();
    // The lower window makes the content overflow. A scroll bar clamps its value to its range, so
    // 150 would not stick until the maximum has grown past it.
    screen->resize(520, 420);
    QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 150; }));
    bar->setValue(150);

    // The hub's watch takes its first answer as what it read; a change
    // before that answer would be part of it.
    QTest::qWait(300);
    docstore::Map renamed;
    renamed[u"name"_s] = u"The Elms"_s;
    // Updates the name alone; members and owner stay, so Alice still belongs to the household when
    // the hub reads it again.
    await(store_->doc(u"households/h1"_s).update(renamed));
    EXPECT_TRUE(waitUntil([&] { return text(*screen, u"householdName"_s) == u"The Elms"_s; }, 2000))
        << text(*screen, u"householdName"_s).toStdString();
    // A change from elsewhere must not bring back the loading state, which would swap the content
    // out and lose the scroll position checked next.
    EXPECT_FALSE(screen->state().loading());
    EXPECT_EQ(bar->value(), 150);
}

TEST_F(HouseholdHubScreenTest, CountsFollowAnotherMembersWritesWithoutAReload)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto screen = show();
    // Kept to compare at the end: the same object must still serve the card after the counts have
    // changed.
    HubLiveCounts* shopping = screen->liveCounts(u"shopping"_s);
    ASSERT_TRUE(shopping);
    // A drawn zero, not an empty string, so the chip is known to exist before Bob writes anything.
    EXPECT_EQ(chip(*screen, u"shopping"_s, u"Templates"_s), u"0"_s);

    // Bob's client adds to the household while Alice's hub is open.
    signInAsBob();
    const ShoppingRepository bobs;
    static_cast<void>(await(bobs.createTemplate(u"Weekly"_s, u"Coop"_s, ShoppingPeriod::weekly, u"h1"_s)));
    static_cast<void>(await(bobs.createList(u"Saturday"_s, ShoppingPeriod::adhoc, u"Coop"_s, inHousehold())));
    // Two lists are created and this one is archived, so the Lists chip should settle on 1, not 2.
    const QString done
        = await(bobs.createList(u"Last week"_s, ShoppingPeriod::adhoc, u"Coop"_s, inHousehold()));
    await(bobs.archiveList(done));
    static_cast<void>(await(TodoRepository().createList(u"Chores"_s, 0xFF4CAF50, QStringList {alice_, bob_}, std::nullopt,
        householdList())));
    // Someone else's household does not count.
    static_cast<void>(await(bobs.createTemplate(u"Other"_s, u"Coop"_s, ShoppingPeriod::weekly, std::nullopt)));

    // Two templates were written, one of them without a household, so 1 shows that the count is
    // limited to h1. The waits are needed because the chips change when the watch reports, not
    // when the write returns.
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"shopping"_s, u"Templates"_s) == u"1"; }));
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"shopping"_s, u"Lists"_s) == u"1"; }));
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"todo"_s, u"Lists"_s) == u"1"; }));
    // The same pointer means that the numbers changed in place, without the subscription being
    // opened anew.
    EXPECT_EQ(screen->liveCounts(u"shopping"_s), shopping);
}

TEST_F(HouseholdHubScreenTest, TheRecipeBooksCountTheUsersWholeBooksAndFollowAnotherMembersWrites)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    // Writes a recipe or cocktail document directly; the collection in `path` decides which book
    // it belongs to. The access level and viewer list decide under which chip, if any, Alice sees
    // it.
    const auto recipe = [this](const QString& path, const QString& owner, const char* level, const QStringList& viewers) {
        put(path, docstore::Map {{u"ownerId"_s, owner}, {u"title"_s, path},
                      {u"access"_s, docstore::Map {{u"level"_s, level}, {u"viewerUids"_s, testing_support::textList(viewers)}}},
                      {u"updatedAt"_s, docstore::Timestamp {1700000000, 0}}});
    };
    // Not the household's: the books count all the user has.
    recipe(u"recipes/mine"_s, alice_, "private", {});
    signInAsAlice();
    const auto screen = show();
    ASSERT_TRUE(screen->liveCounts(u"cookbook"_s));
    ASSERT_TRUE(screen->liveCounts(u"cocktailbook"_s));
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"cookbook"_s, u"Mine"_s) == u"1"; }));

    // Bob's client shares one recipe with Alice, publishes another, and
    // shares a cocktail, while her hub is open.
    signInAsBob();
    // Seen from Alice's side, the stew lists her as viewer and counts as Shared, the soup is
    // published and counts as Global, and the secret counts nowhere. The negroni is in the other
    // collection, so it raises the cocktail book's Shared chip.
    recipe(u"recipes/bobsStew"_s, bob_, "household", {alice_});
    recipe(u"recipes/bobsSoup"_s, bob_, "published", {});
    recipe(u"cocktails/bobsNegroni"_s, bob_, "specific", {alice_});
    recipe(u"recipes/bobsSecret"_s, bob_, "private", {});

    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"cookbook"_s, u"Shared"_s) == u"1"; }));
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"cookbook"_s, u"Global"_s) == u"1"; }));
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"cocktailbook"_s, u"Shared"_s) == u"1"; }));
    // Checked after the waits above, when Bob's writes have arrived: none of his recipes may count
    // as Alice's own, and the published soup must not leak into the cocktail book.
    EXPECT_EQ(chip(*screen, u"cookbook"_s, u"Mine"_s), u"1"_s);
    EXPECT_EQ(chip(*screen, u"cocktailbook"_s, u"Mine"_s), u"0"_s);
    EXPECT_EQ(chip(*screen, u"cocktailbook"_s, u"Global"_s), u"0"_s);
}

TEST_F(HouseholdHubScreenTest, ACardKeepsItsOneSubscriptionAcrossReloadsAndHidingEndsIt)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto screen = show();
    HubLiveCounts* todo = screen->liveCounts(u"todo"_s);
    ASSERT_TRUE(todo);

    // Coming back to the hub and reloading it redraw the cards without
    // opening their queries again.
    screen->hide();
    screen->show();
    await(screen->state().load());
    // Equal pointers show that neither the hide and show nor the explicit load replaced the card's
    // counts.
    EXPECT_EQ(screen->liveCounts(u"todo"_s), todo);
    int updates = 0;
    // Connected after the reload, so that updates from opening the hub are not counted.
    QObject::connect(todo, &HubLiveCounts::changed, [&updates] { ++updates; });
    static_cast<void>(await(TodoRepository().createList(u"Chores"_s, 0xFF4CAF50, QStringList {alice_}, std::nullopt,
        householdList())));
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"todo"_s, u"Lists"_s) == u"1"; }));
    // One new list gives one signal. A second query left open by the reload would report the same
    // list again.
    EXPECT_EQ(updates, 1);

    // Hidden, the card goes, and its query with it.
    screen->state().startEditing();
    // Toggling changes the editor's working copy; the card and its counts go once done() has
    // applied it.
    screen->state().toggleHidden(u"todo"_s);
    await(screen->state().done());
    EXPECT_EQ(screen->liveCounts(u"todo"_s), nullptr);
    EXPECT_FALSE(screen->content()->findChild<QWidget*>(u"tileCard_todo"_s));
    // Hiding one card leaves the subscriptions of the others running.
    EXPECT_TRUE(screen->liveCounts(u"shopping"_s));
}

TEST_F(HouseholdHubScreenTest, TheBillSplitCardCountsTheGroupsExpensesOnceLinked)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    const auto screen = show();
    const QWidget* card = screen->content()->findChild<QWidget*>(u"tileCard_bill_split"_s);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->property("linked").toBool());
    // Without a linked group there are no expenses to query, so the card has no counts object yet.
    EXPECT_EQ(screen->liveCounts(u"bill_split"_s), nullptr);

    await(screen->state().enableBillSplit());
    ASSERT_TRUE(waitUntil([&] { return !screen->state().loading(); }));
    // Looked up again because enabling redraws the cards, and the earlier pointer may belong to a
    // widget that is gone.
    card = screen->content()->findChild<QWidget*>(u"tileCard_bill_split"_s);
    ASSERT_TRUE(card && card->property("linked").toBool());
    // The optional may be dereferenced because the card was just found to be linked.
    const QString group = *screen->state().household()->billSplitGroupId;

    // Bob, a member of the new group, adds a bill.
    signInAsBob();
    Expense bill;
    bill.title = u"Water"_s;
    bill.totalAmount = 30;
    bill.paidBy = bob_;
    bill.expenseDate = QDateTime::currentDateTimeUtc();
    static_cast<void>(await(FirestoreExpenseRepository().addExpense(group, bill)));
    // The chip counts bills, not money: one bill of 30 reads "1".
    EXPECT_TRUE(waitUntil([&] { return chip(*screen, u"bill_split"_s, u"Expenses"_s) == u"1"; }));
}

TEST_F(HouseholdHubScreenTest, TheLocationCardOpensTheGroupsMapForTheOwner)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_, bob_});
    signInAsAlice();
    QWidget window;
    auto* stack = new QStackedWidget(&window);
    (new QVBoxLayout(&window))->addWidget(stack);
    // An empty page acts as the root, so the map opens above it and popUntilRoot() has something
    // to return to.
    stack->addWidget(new QWidget);
    Navigator::instance().attach(stack);
    window.resize(520, 900);
    window.show();

    const auto screen = show();
    await(screen->state().enableLocation());
    ASSERT_TRUE(waitUntil([&] { return !screen->state().loading(); }));
    const QString group = screen->state().household()->locationGroupId.value_or(QString());
    ASSERT_FALSE(group.isEmpty());

    screen->state().openLocation();
    GroupLocationScreen* map = nullptr;
    // The cast gives null while another page is on top, so the wait ends when the map itself is
    // there and `map` is set for the checks below.
    ASSERT_TRUE(waitUntil([&] { return (map = qobject_cast<GroupLocationScreen*>(Navigator::instance().top())) != nullptr; }));
    EXPECT_EQ(map->state()->groupId(), group);
    EXPECT_EQ(map->state()->groupName(), u"The Oaks Location"_s);
    EXPECT_EQ(map->state()->currentUid(), alice_);
    EXPECT_EQ(map->state()->memberIds(), (QStringList {alice_, bob_}));
    // Places are the household owner's to manage.
    EXPECT_NE(map->managePlacesButton(), nullptr);
    Navigator::instance().popUntilRoot();
    // The condition is never met, so this simply runs the event loop for about 20 ms, giving work
    // queued by the pop a chance to finish while the window still exists.
    waitUntil([] { return false; }, 20);
}

TEST_F(HouseholdHubScreenTest, BackWhileEditingLeavesTheEditorOnly)
{
    household(u"h1"_s, u"The Oaks"_s, alice_, {alice_});
    signInAsAlice();
    const auto screen = show();
    screen->state().startEditing();
    screen->state().toggleHidden(u"todo"_s);
    ASSERT_TRUE(screen->header()->backButton());
    // In the editor, back acts as cancel: the hidden tile was a working copy, so the stored set
    // stays empty and the card is drawn again.
    screen->header()->backButton()->click();
    EXPECT_FALSE(screen->state().editing());
    EXPECT_TRUE(screen->state().hidden().isEmpty());
    EXPECT_TRUE(screen->content()->findChild<QWidget*>(u"tileCard_todo"_s));
}

TEST_F(HouseholdHubScreenTest, WithoutAHouseholdTheHubOffersToSetOneUp)
{
    // The base profile has no householdId, which is the plain case of a user who never joined one.
    signInAsAlice();
    const auto screen = show();
    EXPECT_FALSE(screen->state().showsHub());
    EXPECT_TRUE(screen->content()->findChild<QWidget*>(u"noHouseholdCard"_s));
    EXPECT_EQ(screen->liveCounts(u"todo"_s), nullptr);
}

} // namespace household_hub_screen_test
