// The itinerary's state: one stream feeding the views, the tabs and banners,
// the date an added item starts on, the calendar's taps, votes and moving
// several items at once, on the embedded store and between two accounts on
// a server.

#include "app/features/agenda/screens/agenda_screen_state.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <QTest>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_screen_state_test {

using namespace orvello;
using testing_support::await;
using Mode = AgendaScreenState::Mode;

namespace {

// Runs the itinerary's state on a trip from 3 to 5 March 2025, with today passed in so that the
// clock plays no part. Tabs 0 to 2 are the days and tab 3 holds the undated items. Items are
// written through the repository and come back by the state's stream, so a test starts the state,
// waits for delivered and then polls for each later change. Mode, tab and calendar day are set on
// the state and can be checked at once.
QString s(const char* text) { return QString::fromUtf8(text); }

// The day becomes midnight local time and the hour stays apart as text in startTime. Without a day
// scheduledDate is unset, which puts the item in the last tab.
AgendaItem itemOn(const char* title, std::optional<QDate> day, std::optional<QString> start = std::nullopt)
{
    AgendaItem item;
    item.title = s(title);
    if (day)
        item.scheduledDate = QDateTime(*day, QTime(0, 0));
    item.startTime = start;
    return item;
}

// Takes the store as a parameter, so it serves both the embedded store and Ada's on the server.
// The admin is not added to the members here; callers name that id in both.
void putGroup(docstore::DocumentStore& store, const QStringList& members, const QString& admin)
{
    docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(admin)}};
    docstore::Array ids;
    for (const QString& m : members)
        ids.push_back(docstore::Value(m));
    group[s("members")] = ids;
    group[s("admins")] = docstore::Array {docstore::Value(admin)};
    await(store.doc(s("groups/g1")).set(group));
}

class AgendaScreenStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        putGroup(store(), {me_}, me_);
    }
    // The wait runs the event loop until the first delivery, for at most 3 seconds. It is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<AgendaScreenState> open(bool admin, QDate today = QDate(2025, 3, 4))
    {
        AgendaScreenArgs args {s("g1"), s("Rome"), QDate(2025, 3, 3), QDate(2025, 3, 5), admin, {me_}, {s("EUR")}};
        auto state = std::make_unique<AgendaScreenState>(args, today);
        state->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->delivered(); }, 3000));
        return state;
    }
    QString me_;
    const AgendaRepository agenda_ {s("g1")};
};

} // namespace

TEST_F(AgendaScreenStateTest, TabsHoldTheirDaysItemsAndTheBannerShowsAsTheRoleAllows)
{
    await(agenda_.addItem(itemOn("Forum", QDate(2025, 3, 4), s("10:00"))));
    await(agenda_.addItem(itemOn("Gelato", std::nullopt)));
    await(agenda_.addItem(itemOn("Outside", QDate(2025, 3, 9))));
    await(agenda_.setDayLocation(QDate(2025, 3, 3), s("Ostia")));
    const auto state = open(true);
    EXPECT_EQ(state->title(), s("Rome — Itinerary"));
    // Opened on 4 March: the second tab.
    EXPECT_EQ(state->tabIndex(), 1);
    ASSERT_TRUE(state->hasTabs());
    EXPECT_EQ(state->listItems(1).size(), 1u);
    EXPECT_EQ(state->listItems(3).front().title, s("Gelato"));
    // Dated outside the trip: in no tab, but among the items the other views show.
    int inTabs = 0;
    for (int tab = 0; tab < 4; ++tab)
        inTabs += int(state->listItems(tab).size());
    // The tabs add up to 0 + 1 + 0 + 1.
    EXPECT_EQ(inTabs, 2);
    EXPECT_EQ(state->items().size(), 3u);

    // Waited for separately, since delivered does not promise that the day locations have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->dayLocation(0) == s("Ostia"); }, 3000));
    EXPECT_TRUE(state->showsDayBanner(0));
    // Day 2 has no location. The administrator still gets the band, as the place to add one, while
    // the member below gets none. The unscheduled tab has no date that a location could belong to.
    EXPECT_TRUE(state->showsDayBanner(1));
    EXPECT_FALSE(state->showsDayBanner(3));
    const auto member = open(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return member->dayLocation(0) == s("Ostia"); }, 3000));
    EXPECT_TRUE(member->showsDayBanner(0));
    EXPECT_FALSE(member->showsDayBanner(1));
}

TEST_F(AgendaScreenStateTest, AnAddedItemStartsOnTheDayTheViewShowsAndTheCalendarTogglesItsDay)
{
    const auto state = open(true);
    EXPECT_EQ(state->initialAddDate(), QDate(2025, 3, 4));
    state->setTabIndex(3);
    EXPECT_FALSE(state->initialAddDate());
    state->setMode(Mode::timeline);
    // The timeline does not follow the tab: the unscheduled one is still set, yet the date is 4
    // March, the same as today.
    EXPECT_EQ(state->initialAddDate(), QDate(2025, 3, 4));
    state->setMode(Mode::days);
    EXPECT_FALSE(state->initialAddDate());
    state->setMode(Mode::calendar);
    EXPECT_FALSE(state->initialAddDate());
    state->tapCalendarDay(QDate(2025, 3, 12));
    EXPECT_EQ(state->initialAddDate(), QDate(2025, 3, 12));
    // A second tap on the picked day clears it, so the calendar again offers no date.
    state->tapCalendarDay(QDate(2025, 3, 12));
    EXPECT_FALSE(state->calendarDay());
    state->tapCalendarDay(QDate(2025, 3, 12));
    // A month is held as its first day, so 20 April becomes 1 April. Changing it also drops the
    // day picked in March.
    state->setCalendarMonth(QDate(2025, 4, 20));
    EXPECT_EQ(state->calendarMonth(), QDate(2025, 4, 1));
    EXPECT_FALSE(state->calendarDay());
    // Switching modes keeps the tab.
    state->setMode(Mode::list);
    EXPECT_EQ(state->tabIndex(), 3);
}

TEST_F(AgendaScreenStateTest, MovingTwoPickedItemsKeepsTheirTimesAndAVoteIsWithdrawnBySecondPress)
{
    await(agenda_.addItem(itemOn("Forum", QDate(2025, 3, 3), s("10:00"))));
    await(agenda_.addItem(itemOn("Walk", QDate(2025, 3, 3))));
    await(agenda_.addItem(itemOn("Dinner", QDate(2025, 3, 3), s("20:00"))));
    const auto state = open(true);
    // A copy from before the move. It keeps its three items after two of them have left the tab,
    // so the selection can be tried on it again further down.
    const std::vector<AgendaItem> day1 = state->listItems(0);
    ASSERT_EQ(day1.size(), 3u);
    AgendaSelection selection;
    selection.toggle(day1[0].id);
    selection.toggle(day1[1].id);
    EXPECT_TRUE(selection.selecting());
    // True while an item of the day is still unpicked: two of three here, and false once selectAll
    // has taken the third.
    EXPECT_TRUE(selection.offersAll(day1));
    const std::vector<AgendaItem> picked = selection.picked(day1);
    EXPECT_EQ(state->bulkDateStart(picked), QDate(2025, 3, 3));
    await(AgendaScreenState::changeDates(state->repository(), picked, QDate(2025, 3, 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->listItems(2).size() == 2; }, 3000));
    for (const AgendaItem& moved : state->listItems(2)) {
        if (moved.title == s("Forum"))
            EXPECT_EQ(moved.startTime, s("10:00"));
        else
            EXPECT_FALSE(moved.startTime);
    }
    selection.selectAll(day1);
    EXPECT_FALSE(selection.offersAll(day1));
    selection.toggle(day1[0].id);
    selection.clear();
    EXPECT_FALSE(selection.selecting());

    // Only Dinner is left on 3 March after the move.
    AgendaItem voted = state->listItems(0).front();
    EXPECT_EQ(state->voteAfterPress(voted, AgendaVoteValue::mustDo), AgendaVoteValue::mustDo);
    // Set by hand on the local copy, to stand for a vote already cast. Pressing the same value
    // then gives no vote, and pressing the other one replaces it.
    voted.votes[me_] = AgendaVoteValue::mustDo;
    EXPECT_FALSE(state->voteAfterPress(voted, AgendaVoteValue::mustDo));
    EXPECT_EQ(state->voteAfterPress(voted, AgendaVoteValue::declined), AgendaVoteValue::declined);
}

class AgendaBetweenTwoPeopleTest : public TwoPeopleOnAServer { };

TEST_F(AgendaBetweenTwoPeopleTest, EachSeesTheOthersItemOnTheOpenItinerary)
{
    putGroup(adaStore(), {ada()}, ada());
    docstore::Map joined;
    // arrayUnion adds Bob without rewriting the ids already in the list.
    joined[s("members")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(bob())});
    await(adaStore().doc(s("groups/g1")).update(joined));

    AgendaScreenArgs args {s("g1"), s("Rome"), QDate(2025, 3, 3), QDate(2025, 3, 5), false, {ada(), bob()}, {}};
    // Made outside onAdasComputer, so it works under Bob's account. Both states take the same
    // arguments, and only the account differs.
    AgendaScreenState bobs(args, QDate(2025, 3, 3));
    bobs.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bobs.delivered(); }, 3000));
    onAdasComputer([&] { await(AgendaRepository(s("g1")).addItem(itemOn("Forum", QDate(2025, 3, 4)))); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bobs.listItems(1).size() == 1; }, 2000));

    // Declared outside the block because the state has to live on after onAdasComputer returns, to
    // receive Bob's item.
    std::unique_ptr<AgendaScreenState> adas;
    onAdasComputer([&] {
        adas = std::make_unique<AgendaScreenState>(args, QDate(2025, 3, 3));
        adas->start();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return adas->delivered() && adas->items().size() == 1; }, 3000));
    await(bobs.repository().addItem(itemOn("Gelato", std::nullopt)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return adas->items().size() == 2; }, 2000));
    adas.reset();
}

} // namespace agenda_screen_state_test
