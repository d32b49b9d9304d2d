#include "app/app_live_counts.h"
#include "app/features/tools/hub_live_cards.h"
#include "app/features/tools/hub_live_counts.h"
#include "app/shared/widgets/count_chip.h"

#include "tests/support/app_fixture.h"

#include <QPointer>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <map>
#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace hub_live_cards_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// A missing chip gives -1, which no expected count here equals, so a wrong label cannot pass as a
// count of 0.
int countOn(const LiveHubCard& card, const QString& label)
{
    const CountChip* chip = card.chip(label);
    return chip ? chip->count() : -1;
}

// The signed-in user is "me"; "other" is someone else whose records must
// not be counted unless they name me.
class HubLiveCards : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registerAppLiveCounts();
        // The order matters: me_ signs up last and so is the user signed in when the cards start
        // counting. Swapping the two lines would count the other user's records.
        other_ = signUp(u"other@example.com"_s).uid;
        me_ = signUp(u"me@example.com"_s).uid;
    }

    // Places the card on screen, as a hub does.
    template <typename Card>
    std::unique_ptr<Card> shown(std::unique_ptr<Card> card)
    {
        // Ownership passes through to the caller. Showing is what starts the counting: the
        // on-screen test below finds an unshown card not live and still at 0.
        card->resize(420, 120);
        card->show();
        return card;
    }

    // Creator and members are set independently, so a list can be mine by creation, mine by
    // membership, or both at once.
    void todoList(const QString& id, const QString& creator, const QStringList& members)
    {
        put(u"todoLists/"_s + id,
            Map {{u"name"_s, id}, {u"createdBy"_s, creator}, {u"members"_s, textList(members)}, {u"sortOrder"_s, qint64(0)}});
    }
    // The fields come by value so that the title can be added to a private copy. Nothing else is
    // filled in, which lets a test store a task with no status at all.
    void task(const QString& list, const QString& id, Map fields)
    {
        fields[u"title"_s] = id;
        put(u"todoLists/"_s + list + u"/tasks/"_s + id, fields);
    }
    // The path picks the collection, so the same helper writes recipes and cocktails. The viewer
    // list is stored even when empty.
    void recipe(const QString& path, const QString& owner, const char* level, const QStringList& viewers = {})
    {
        put(path, Map {{u"ownerId"_s, owner}, {u"title"_s, path},
                      {u"access"_s, Map {{u"level"_s, level}, {u"viewerUids"_s, textList(viewers)}}},
                      {u"updatedAt"_s, docstore::Timestamp {1700000000, 0}}});
    }
    // The household is a Value and not a string, so that a personal list can store null. The path
    // decides between a list and a template.
    void shopping(const QString& path, const QString& creator, const char* status, const Value& household)
    {
        put(path, Map {{u"name"_s, "Weekly shop"}, {u"shopName"_s, "Tesco"}, {u"createdBy"_s, creator},
                      {u"status"_s, status}, {u"householdId"_s, household}, {u"itemCount"_s, qint64(0)},
                      {u"tickedCount"_s, qint64(0)}});
    }
    void plan(const QString& id, const QString& owner)
    {
        put(u"meal_plans/"_s + id, Map {{u"ownerId"_s, owner}, {u"name"_s, id},
                                         {u"startDate"_s, docstore::Timestamp {1700000000, 0}}});
    }

    // Filled by SetUp; records have to name these uids, as the cards match on uid and not on the
    // email address.
    QString me_;
    QString other_;
};

} // namespace

// In Progress is t2 plus t4, and Completed is t3 alone: the deleted tasks drop out, and t5 sits on
// a list that does not name me. The list called mine matches both as created by me and as listing
// me; read twice it would give 3 and 2 instead.
TEST_F(HubLiveCards, TheToDoCardCountsTheTasksOfEachListOnceByStatus)
{
    // Mine and listing me too: one list, not two.
    todoList(u"mine"_s, me_, {me_});
    todoList(u"shared"_s, other_, {other_, me_});
    todoList(u"theirs"_s, other_, {other_});
    task(u"mine"_s, u"t1"_s, {{u"status"_s, "not_started"}});
    task(u"mine"_s, u"t2"_s, {{u"status"_s, "in_progress"}});
    task(u"mine"_s, u"t3"_s, {{u"status"_s, "completed"}});
    task(u"mine"_s, u"gone"_s, {{u"status"_s, "completed"}, {u"deleted"_s, true}});
    task(u"mine"_s, u"binned"_s, {{u"status"_s, "in_progress"}, {u"deleted"_s, true}, {u"archived"_s, true}});
    task(u"mine"_s, u"put away"_s, {{u"status"_s, "not_started"}, {u"archived"_s, true}});
    task(u"mine"_s, u"no status"_s, {});
    task(u"shared"_s, u"t4"_s, {{u"status"_s, "in_progress"}});
    task(u"theirs"_s, u"t5"_s, {{u"status"_s, "completed"}});

    const auto card = shown(std::make_unique<TodoLiveCard>(nullptr));
    // This figure needs both lists, t2 from one and t4 from the other, so reaching 2 shows that
    // the two have been read and the remaining chips can be compared without waiting.
    ASSERT_TRUE(waitUntil([&] { return countOn(*card, u"In Progress"_s) == 2; }));
    EXPECT_EQ(countOn(*card, u"Not Started"_s), 2);
    EXPECT_EQ(countOn(*card, u"Completed"_s), 1);
    EXPECT_EQ(card->titleLabel()->text(), u"My To Do Lists"_s);

    // A new list result recounts.
    todoList(u"second"_s, me_, {me_});
    task(u"second"_s, u"t6"_s, {{u"status"_s, "completed"}});
    // The first result for the new list may arrive before t6 is stored. Writing the list again
    // with sortOrder 1 changes the list document once the task exists, so the recount that follows
    // finds it: t3 and t6 make 2.
    put(u"todoLists/second"_s, Map {{u"name"_s, "second"}, {u"createdBy"_s, me_}, {u"members"_s, textList({me_})},
                                    {u"sortOrder"_s, qint64(1)}});
    ASSERT_TRUE(waitUntil([&] { return countOn(*card, u"Completed"_s) == 2; }));
}

TEST(TodoTaskRecounts, AFailedReadCountsAsEmptyAndANewerRecountWins)
{
    // Sets only the status, the one task field that the counts in this test depend on.
    const auto tasks = [](std::initializer_list<TodoStatus> statuses) {
        QList<TodoTask> out;
        for (const TodoStatus status : statuses) {
            TodoTask task;
            task.status = status;
            out << task;
        }
        return out;
    };
    // List a holds three tasks and the others one each, so a stale recount that got through would
    // show up as {3, 1, 1} against the expected {0, 1, 1}.
    std::map<QString, QList<TodoTask>> stored {
        {u"a"_s, tasks({TodoStatus::notStarted, TodoStatus::notStarted, TodoStatus::notStarted})},
        {u"b"_s, tasks({TodoStatus::completed})},
        {u"c"_s, tasks({TodoStatus::inProgress})},
    };
    testing_support::TestGate gate;
    bool holdA = false;
    // The id is taken by value because this coroutine can suspend at the gate, and a reference
    // could be dangling by the time it resumes. The list called bad throws and has no entry in the
    // map.
    TodoTaskRecount recount([&](QString listId) -> QCoro::Task<QList<TodoTask>> {
        if (listId == u"a" && holdA)
            co_await qCoro(&gate, &testing_support::TestGate::opened);
        if (listId == u"bad")
            throw docstore::StoreError::unavailable(u"the store cannot be reached"_s);
        QList<TodoTask> copy = stored.at(listId);
        co_return copy;
    });
    int reports = 0;
    QObject::connect(&recount, &TodoTaskRecount::counted, [&] { ++reports; });

    // The loader does not suspend for these ids, so the recount of each setter runs to its end and
    // reports, which makes two reports.
    recount.setMyLists({u"b"_s, u"bad"_s});
    recount.setSharedLists({u"c"_s, u"b"_s});
    ASSERT_TRUE(waitUntil([&] { return reports == 2; }));
    // My lists come first, then the shared ones not already there. List b is in both sets but is
    // read once; otherwise its completed task would count as 2.
    EXPECT_EQ(recount.listIds(), (QStringList {u"b"_s, u"bad"_s, u"c"_s}));
    EXPECT_EQ(recount.counts(), (TodoTaskCounts {0, 1, 1}));

    // The first recount waits on list a while a newer one, without it,
    // finishes; when the first ends at last its older figures are dropped.
    holdA = true;
    // The loader looks at holdA on entry, so the flag needs to be up only while this first recount
    // starts. It is lowered at once and the newer recount runs freely.
    recount.setMyLists({u"a"_s});
    holdA = false;
    recount.setMyLists({u"b"_s});
    ASSERT_TRUE(waitUntil([&] { return reports == 3; }));
    EXPECT_EQ(recount.counts(), (TodoTaskCounts {0, 1, 1}));
    gate.open();
    // The expected outcome is that nothing happens, so there is no condition to wait for. The
    // pause gives the released recount time to finish and, if it were not dropped, to make a
    // fourth report.
    QTest::qWait(50);
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(recount.counts(), (TodoTaskCounts {0, 1, 1}));
}

TEST_F(HubLiveCards, ContactsShowPendingAndLocalOnlyWhenThereAreSome)
{
    const auto card = shown(std::make_unique<ContactsLiveCard>(nullptr));
    ASSERT_TRUE(waitUntil([&] { return card->isLive(); }));
    // Being live does not say that a first result has arrived, and at 0 there is no change to wait
    // for, hence the fixed pause. Active stays visible at 0 while the other two chips hide.
    QTest::qWait(50);
    EXPECT_EQ(countOn(*card, u"Active"_s), 0);
    EXPECT_FALSE(card->chip(u"Active"_s)->isHidden());
    EXPECT_TRUE(card->chip(u"Pending"_s)->isHidden());
    EXPECT_TRUE(card->chip(u"Local"_s)->isHidden());

    const QString book = u"users/"_s + me_ + u"/contacts/"_s;
    put(book + u"a"_s, Map {{u"displayName"_s, "Ann"}, {u"contactStatus"_s, "accepted"}, {u"linkedUid"_s, "ann"}});
    put(book + u"b"_s, Map {{u"displayName"_s, "Ben"}, {u"contactStatus"_s, "accepted"}, {u"linkedUid"_s, "ben"}});
    put(book + u"p"_s, Map {{u"displayName"_s, "Pat"}, {u"contactStatus"_s, "pending"}, {u"linkedUid"_s, "pat"}});
    put(book + u"r"_s, Map {{u"displayName"_s, "Rob"}, {u"contactStatus"_s, "rejected"}, {u"linkedUid"_s, "rob"}});
    // Lou has neither a status nor a linked uid, which makes the contact local. Being written
    // last, this is also the record to wait for. Rob, rejected, is in none of the three chips.
    put(book + u"l"_s, Map {{u"displayName"_s, "Lou"}});
    ASSERT_TRUE(waitUntil([&] { return countOn(*card, u"Local"_s) == 1; }));
    EXPECT_EQ(countOn(*card, u"Active"_s), 2);
    EXPECT_EQ(countOn(*card, u"Pending"_s), 1);
    EXPECT_FALSE(card->chip(u"Pending"_s)->isHidden());
    EXPECT_FALSE(card->chip(u"Local"_s)->isHidden());
}

// A country may count under several chips. Visited is FR, ES and IT; Wish List is FR and PE;
// Bucket List is ES and PE; JP is in none.
TEST_F(HubLiveCards, TravelCountsLivingAndWorkingAsVisitsAndNeverVisitNowhere)
{
    const QString list = u"travelProfiles/"_s + me_ + u"/countries/"_s;
    const auto entry = [&](const char* iso2, std::initializer_list<const char*> statuses) {
        Array names;
        for (const char* s : statuses)
            names.emplace_back(s);
        put(list + QLatin1String(iso2), Map {{u"countryName"_s, iso2}, {u"statuses"_s, names}});
    };
    entry("FR", {"livedIn", "wishList"});
    entry("ES", {"workedIn", "bucketList"});
    entry("IT", {"visited"});
    entry("JP", {"neverVisit"});
    entry("PE", {"wishList", "bucketList"});
    const auto card = shown(std::make_unique<TravelLiveCard>(nullptr));
    ASSERT_TRUE(waitUntil([&] { return countOn(*card, u"Visited"_s) == 3; }));
    EXPECT_EQ(countOn(*card, u"Wish List"_s), 2);
    EXPECT_EQ(countOn(*card, u"Bucket List"_s), 2);
}

// The three queries cover mine, shared with me and published. The recipe minePub matches the first
// and the last, so four different recipes add up to 5, and the private one of the other user adds
// nothing.
TEST_F(HubLiveCards, RecipeCountsAddUpTheThreeQueriesSoAPublishedOneOfMineCountsTwice)
{
    recipe(u"recipes/minePub"_s, me_, "published");
    recipe(u"recipes/mine"_s, me_, "private");
    recipe(u"recipes/forMe"_s, other_, "specific", {me_});
    recipe(u"recipes/theirs"_s, other_, "private");
    recipe(u"recipes/theirsPub"_s, other_, "published");
    recipe(u"cocktails/mojito"_s, me_, "private");
    plan(u"p1"_s, me_);
    plan(u"p2"_s, me_);
    plan(u"notMine"_s, other_);

    // The kitchen card and the single-book cards run side by side over the same records, so their
    // figures have to agree.
    const auto kitchen = shown(std::make_unique<KitchenLiveCard>(nullptr));
    const auto cookbook = shown(std::make_unique<RecipeLiveCard>(
        nullptr, u"My Cook Book"_s, u"menu_book"_s, u"recipes"_s, u"Recipes"_s, QColor(0xFFF57C00)));
    const auto cocktails = shown(std::make_unique<RecipeLiveCard>(
        nullptr, u"My Cocktail Book"_s, u"local_bar"_s, u"cocktails"_s, u"Cocktails"_s, QColor(0xFF8E24AA)));
    const auto planner = shown(std::make_unique<MenuPlannerLiveCard>(nullptr));
    // Mine 2, shared with me 1, published 2.
    ASSERT_TRUE(waitUntil([&] { return countOn(*kitchen, u"Recipes"_s) == 5 && countOn(*cookbook, u"Recipes"_s) == 5; }));
    ASSERT_TRUE(waitUntil([&] { return countOn(*kitchen, u"Plans"_s) == 2 && countOn(*planner, u"Plans"_s) == 2; }));
    EXPECT_EQ(countOn(*kitchen, u"Cocktails"_s), 1);
    EXPECT_EQ(countOn(*cocktails, u"Cocktails"_s), 1);
    EXPECT_EQ(cocktails->titleLabel()->text(), u"My Cocktail Book"_s);

    // Publishing it leaves it among mine and adds it to the published ones: 2 + 1 + 3 = 6.
    recipe(u"recipes/mine"_s, me_, "published");
    ASSERT_TRUE(waitUntil([&] { return countOn(*kitchen, u"Recipes"_s) == 6; }));
    ASSERT_TRUE(waitUntil([&] { return countOn(*cookbook, u"Recipes"_s) == 6; }));
}

TEST_F(HubLiveCards, ShoppingCountsOnlyWhatICreatedInEitherForm)
{
    // Both users belong to the household, so the other user's records are left out because of
    // their creator and not for want of membership. My own two active lists count with or without
    // a household; the archived one does not.
    put(u"households/h"_s, Map {{u"createdBy"_s, me_}, {u"members"_s, textList({me_, other_})}});
    shopping(u"shoppingLists/personal"_s, me_, "active", Value(nullptr));
    shopping(u"shoppingLists/forHousehold"_s, me_, "active", Value("h"));
    shopping(u"shoppingLists/done"_s, me_, "archived", Value(nullptr));
    shopping(u"shoppingLists/byOther"_s, other_, "active", Value("h"));
    shopping(u"shoppingTemplates/mineT"_s, me_, "active", Value("h"));
    shopping(u"shoppingTemplates/otherT"_s, other_, "active", Value("h"));

    const auto tools = shown(std::make_unique<ShoppingLiveCard>(nullptr));
    const auto kitchen = shown(std::make_unique<ShoppingLiveCard>(ShoppingCardForm::kitchen, nullptr));
    ASSERT_TRUE(waitUntil([&] { return countOn(*tools, u"Active"_s) == 2 && countOn(*kitchen, u"Lists"_s) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return countOn(*tools, u"Templates"_s) == 1 && countOn(*kitchen, u"Templates"_s) == 1; }));
    // The form chooses the label for the same figure: Active on the tools card, Lists on the
    // kitchen card. The label of the other form has no chip.
    EXPECT_FALSE(tools->chip(u"Lists"_s));
    EXPECT_FALSE(kitchen->chip(u"Active"_s));
}

TEST_F(HubLiveCards, ACardListensOnlyWhileOnScreenAndATapRunsTheHubsAction)
{
    plan(u"p1"_s, me_);
    int taps = 0;
    auto card = std::make_unique<MenuPlannerLiveCard>([&] { ++taps; });
    // A plan already exists, so a card that listened before being shown would have had time to
    // reach 1.
    QTest::qWait(50);
    EXPECT_FALSE(card->isLive());
    EXPECT_EQ(countOn(*card, u"Plans"_s), 0);

    card->resize(420, 120);
    card->show();
    ASSERT_TRUE(waitUntil([&] { return countOn(*card, u"Plans"_s) == 1; }));
    QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(taps, 1);

    // Gone: later changes reach nothing.
    card.reset();
    // There is no value to compare here. The write and the pause give a listener left behind the
    // chance to run against the destroyed card.
    plan(u"p2"_s, me_);
    QTest::qWait(50);

    // Nobody signed in: the card stays at 0 rather than failing.
    signOut();
    const auto signedOut = shown(std::make_unique<MenuPlannerLiveCard>(nullptr));
    QTest::qWait(50);
    // Live only means that the card has started; with no user there is simply nothing to count.
    EXPECT_TRUE(signedOut->isLive());
    EXPECT_EQ(countOn(*signedOut, u"Plans"_s), 0);
}

} // namespace hub_live_cards_test
