// An itinerary item's page without widgets: the load of the item, its
// members and their linked bookings; votes; comments; who may edit and
// delete; the busy flag; and the texts the page derives from an item.

#include "app/features/agenda/screens/agenda_item_detail_state.h"
#include "app/shared/utils/pending_result.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_item_detail_state_test {

using namespace orvello;
using testing_support::await;

namespace {

// The vote symbols and the en dash in the expected texts need UTF-8 decoding.
QString s(const char* text) { return QString::fromUtf8(text); }

// Holds an action open until the test resolves the gate, so the busy phase lasts as long as the
// checks need. The value itself is ignored.
QCoro::Task<> agendaDetailWaitFor(PendingResult<bool> gate)
{
    static_cast<void>(co_await gate.wait());
}

// Throws from inside a coroutine, so the error surfaces when the task is awaited and not when the
// function is called. An empty message makes it finish normally.
QCoro::Task<> agendaDetailFailWith(QString message)
{
    if (!message.isEmpty())
        throw docstore::StoreError::unavailable(message);
    co_return;
}

// Drives the page's state object directly against the fixture's store. Ada is signed in and
// administers g1, Ben is the other member, and each test opens its own state on an item it has
// just added.
class AgendaItemDetailStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Ben first, then Ada, so that Ada ends up signed in.
        ben_ = signUp(s("ben@example.org")).uid;
        me_ = signUp(s("ada@example.org")).uid;
        put(s("users/") + me_, {{s("displayName"), docstore::Value(s("Ada"))}, {s("email"), docstore::Value(s("ada@example.org"))}});
        put(s("users/") + ben_, {{s("displayName"), docstore::Value(s("Ben"))}, {s("email"), docstore::Value(s("ben@example.org"))}});
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(me_)}};
        group[s("members")] = docstore::Array {docstore::Value(me_), docstore::Value(ben_)};
        group[s("admins")] = docstore::Array {docstore::Value(me_)};
        put(s("groups/g1"), group);
    }
    QString addItem(const char* title = "Colosseum")
    {
        AgendaItem item;
        item.title = s(title);
        return await(agenda_.addItem(item));
    }
    // The item's stored fields changed as a test needs them, past the
    // repository's own rules.
    void patchItem(const QString& itemId, docstore::Map fields)
    {
        await(store().doc(s("groups/g1/agenda/") + itemId).update(std::move(fields)));
    }
    // Creating the state does not load it; start() does. The wait ends as soon as loading is over,
    // also for a missing item or a failed read, where data is present without an item. Passing a
    // uid changes who the page thinks is looking, while Ada stays the signed-in account.
    std::unique_ptr<AgendaItemDetailState> open(const QString& itemId, bool admin = true, QString uid = {})
    {
        AgendaItemDetailArgs args {s("g1"), itemId, admin, uid.isEmpty() ? me_ : uid, {me_, ben_}, {s("EUR")}};
        auto state = std::make_unique<AgendaItemDetailState>(args);
        state->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->data() && !state->isLoading(); }, 3000));
        return state;
    }
    QString me_;
    QString ben_;
    const AgendaRepository agenda_ {s("g1")};
};

} // namespace

// A link can end in three ways: a booking, an entry with an empty value when its document is gone,
// or no entry when the lookup fails. One bad link must not spoil the load of the others.
TEST_F(AgendaItemDetailStateTest, ALoadHoldsTheItemTheMembersAndEachLinkedBookingOrItsAbsence)
{
    const QString id = addItem();
    put(s("groups/g1/trip_profiles/") + me_ + s("/bookings/b1"),
        {{s("title"), docstore::Value(s("Flight to Rome"))}, {s("type"), docstore::Value(s("transport"))}});
    docstore::Map links;
    links[me_] = s("b1");        // exists
    links[ben_] = s("gone");     // its document was deleted
    links[s("carol")] = s("a/b"); // cannot be read at all
    patchItem(id, {{s("linkedBookings"), links}});

    const auto state = open(id);
    ASSERT_NE(state->item(), nullptr);
    EXPECT_EQ(state->item()->title, s("Colosseum"));
    const AgendaItemDetailData& data = *state->data();
    // Members come from the ids the page was given, so Carol, who appears only among the links, is
    // not one of them.
    ASSERT_EQ(data.members.size(), 2u);
    EXPECT_EQ(data.members[0].id, me_);
    EXPECT_EQ(data.members[1].id, ben_);
    ASSERT_EQ(data.bookings.count(me_), 1u);
    ASSERT_TRUE(data.bookings.at(me_));
    EXPECT_EQ(data.bookings.at(me_)->title, s("Flight to Rome"));
    ASSERT_EQ(data.bookings.count(ben_), 1u);
    EXPECT_FALSE(data.bookings.at(ben_));
    EXPECT_EQ(data.bookings.count(s("carol")), 0u);
}

// A missing item and a failed read look alike from outside: no item and none of the controls that
// need one.
TEST_F(AgendaItemDetailStateTest, AMissingItemOrAFailedLoadHasNoItemAndAReloadTriesAgain)
{
    const QString id = addItem();
    const auto gone = open(s("nothing-here"));
    EXPECT_EQ(gone->item(), nullptr);
    EXPECT_FALSE(gone->showsEditButton());
    EXPECT_FALSE(gone->showsDeleteMenu());

    setReadsFail(true);
    const auto failed = open(id);
    EXPECT_EQ(failed->item(), nullptr);
    // Reads must work again before the reload, which then fills the same state object.
    setReadsFail(false);
    await(failed->reload());
    ASSERT_NE(failed->item(), nullptr);
    EXPECT_EQ(failed->item()->title, s("Colosseum"));
}

TEST_F(AgendaItemDetailStateTest, TheLastOfTwoOverlappingReloadsDecides)
{
    const QString id = addItem();
    const auto state = open(id);
    // Holding the reads keeps both reloads unfinished, so that they truly overlap.
    holdReads();
    QCoro::Task<> first = state->reload();
    EXPECT_TRUE(state->isLoading());
    // The old item is dropped as soon as a reload starts, not when its answer comes.
    EXPECT_EQ(state->item(), nullptr);
    // Writes still go through while reads are held, so the title changes between the start of the
    // first reload and that of the second.
    patchItem(id, {{s("title"), docstore::Value(s("Forum"))}});
    QCoro::Task<> second = state->reload();
    releaseReads();
    await(std::move(first));
    await(std::move(second));
    EXPECT_FALSE(state->isLoading());
    ASSERT_NE(state->item(), nullptr);
    // Whichever reload finishes last, the one started last must win.
    EXPECT_EQ(state->item()->title, s("Forum"));
}

TEST_F(AgendaItemDetailStateTest, PressingTheOwnVoteWithdrawsItAndAnotherSwitchesIt)
{
    const QString id = addItem();
    const auto state = open(id);
    EXPECT_FALSE(state->myVote());
    await(state->vote(AgendaVoteValue::interested));
    EXPECT_EQ(state->myVote(), AgendaVoteValue::interested);
    // A member has a single vote, so another value replaces the first and the same value pressed
    // again removes it.
    await(state->vote(AgendaVoteValue::mustDo));
    EXPECT_EQ(state->myVote(), AgendaVoteValue::mustDo);
    await(state->vote(AgendaVoteValue::mustDo));
    EXPECT_FALSE(state->myVote());
    // Withdrawing deletes the entry from the stored map and leaves no empty value behind.
    EXPECT_TRUE(read(s("groups/g1/agenda/") + id).at(s("votes")).toMap().empty());
}

// Ben has a profile and appears by name. The other two ids belong to nobody: "zyxwvut123" is cut
// to "zyxwvu", while "abc" is shorter than six characters and stays whole.
TEST_F(AgendaItemDetailStateTest, VoteChipsNameVotersByDisplayNameElseTheFirstSixCharactersOfTheirId)
{
    const QString id = addItem();
    docstore::Map votes;
    votes[ben_] = s("mustDo");
    votes[s("zyxwvut123")] = s("declined");
    votes[s("abc")] = s("interested");
    patchItem(id, {{s("votes"), votes}});
    const auto state = open(id);
    QStringList chips = state->voteChipTexts();
    // Both lists are sorted because the order of the chips is not what is tested here.
    chips.sort();
    QStringList expected {s("⭐ Ben"), s("👎 zyxwvu"), s("👍 abc")};
    expected.sort();
    EXPECT_EQ(chips, expected);
}

TEST_F(AgendaItemDetailStateTest, TheBudgetShowsCodeAndTwoDecimalsAndTheSplitOnlyWithACost)
{
    const QString id = addItem();
    const auto none = open(id);
    EXPECT_FALSE(agendaBudgetText(*none->item()));
    // A split without a cost says nothing useful, so no text is made from it.
    patchItem(id, {{s("splitAmongUids"), docstore::Array {docstore::Value(ben_), docstore::Value(s("q1w2e3r4"))}}});
    const auto splitOnly = open(id);
    EXPECT_FALSE(splitOnly->splitText());

    patchItem(id, {{s("estimatedCost"), docstore::Value(12.0)}, {s("costCurrency"), docstore::Value(s("GBP"))}});
    const auto state = open(id);
    EXPECT_EQ(agendaBudgetText(*state->item()), s("GBP 12.00"));
    // Ben's name is known; "q1w2e3r4" has no profile and is shortened to "q1w2e3".
    EXPECT_EQ(state->splitText(), s("Split among: Ben, q1w2e3"));

    AgendaItem bare;
    // Without a currency the amount stands alone, with a separator for thousands and two decimals:
    // 1234.5 becomes "1,234.50".
    bare.estimatedCost = 1234.5;
    EXPECT_EQ(agendaBudgetText(bare), s("1,234.50"));
}

TEST_F(AgendaItemDetailStateTest, EditAndDeleteFollowTheRoleTheStatusAndTheProposer)
{
    // Holds the expected answer for editing only. Deleting needs no column, since it must equal
    // the admin flag in each row.
    struct Case {
        const char* what;
        bool admin;
        bool proposer;
        AgendaStatus status;
        bool edit;
    };
    const Case cases[] = {
        {"an admin, proposed", true, false, AgendaStatus::proposed, true},
        {"an admin, agreed", true, false, AgendaStatus::agreedPendingBooking, true},
        {"an admin, confirmed", true, false, AgendaStatus::confirmed, true},
        {"an admin, cancelled", true, false, AgendaStatus::cancelled, true},
        {"the proposer, proposed", false, true, AgendaStatus::proposed, true},
        {"the proposer, agreed", false, true, AgendaStatus::agreedPendingBooking, false},
        {"the proposer, confirmed", false, true, AgendaStatus::confirmed, false},
        {"another member, proposed", false, false, AgendaStatus::proposed, false},
    };
    const QString id = addItem();
    for (const Case& c : cases) {
        // Names the row in a failure message, as the checks are the same for each case.
        SCOPED_TRACE(c.what);
        // Ben is the viewer throughout. Naming him or Ada in proposedBy decides whether he counts
        // as the proposer.
        patchItem(id, {{s("status"), docstore::Value(agendaStatusName(c.status))},
                          {s("proposedBy"), docstore::Value(c.proposer ? ben_ : me_)}});
        const auto state = open(id, c.admin, ben_);
        EXPECT_EQ(state->showsEditButton(), c.edit);
        EXPECT_EQ(state->showsDeleteMenu(), c.admin);
    }
}

TEST_F(AgendaItemDetailStateTest, WhileBusyTheEditAndDeleteControlsGiveWayAndAFailureIsShown)
{
    const QString id = addItem();
    const auto state = open(id);
    QSignalSpy errors(state.get(), &AgendaItemDetailState::errorShown);
    PendingResult<bool> gate;
    // Started but not awaited, so the state can be looked at while the action is still waiting on
    // the gate.
    QCoro::Task<> running = state->runBusy([gate]() -> QCoro::Task<> { return agendaDetailWaitFor(gate); });
    EXPECT_TRUE(state->isBusy());
    EXPECT_FALSE(state->showsEditButton());
    EXPECT_FALSE(state->showsDeleteMenu());
    gate.resolve(true);
    await(std::move(running));
    EXPECT_FALSE(state->isBusy());
    EXPECT_TRUE(state->showsEditButton());
    EXPECT_EQ(errors.count(), 0);

    // runBusy catches the error itself: the await returns normally, the flag is cleared, and the
    // failure reaches the user through one errorShown signal.
    await(state->runBusy([]() -> QCoro::Task<> { return agendaDetailFailWith(s("The store is offline.")); }));
    EXPECT_FALSE(state->isBusy());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(0).toString().startsWith(s("Error: ")));
    EXPECT_TRUE(errors.at(0).at(0).toString().contains(s("The store is offline.")));
}

TEST_F(AgendaItemDetailStateTest, CommentsArePostedTrimmedAndOnlyTheOwnOnesMayBeDeleted)
{
    const QString id = addItem();
    const auto state = open(id);
    state->setCommentText(s("   "));
    // False means nothing was posted, and the blanks are left in the field.
    EXPECT_FALSE(await(state->submitComment()));
    EXPECT_EQ(state->commentText(), s("   "));

    state->setCommentText(s("  Book the early slot  "));
    // Once the comment is stored the field is emptied, and the text loses its outer blanks: "
    // Book the early slot  " is saved as "Book the early slot".
    EXPECT_TRUE(await(state->submitComment()));
    EXPECT_EQ(state->commentText(), QString());
    EXPECT_FALSE(state->isPosting());
    // Dated a minute ahead, so Ben's comment sorts after Ada's and the positions 0 and 1 are
    // certain.
    put(s("groups/g1/agenda/") + id + s("/comments/theirs"),
        {{s("text"), docstore::Value(s("Too pricey"))}, {s("createdBy"), docstore::Value(ben_)},
            {s("createdAt"), docstore::Value(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc().addSecs(60)))}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->comments().size() == 2; }, 3000));
    // Copied, because the list changes when the comment is deleted below.
    const AgendaComment mine = state->comments().at(0);
    const AgendaComment theirs = state->comments().at(1);
    EXPECT_EQ(mine.text, s("Book the early slot"));
    EXPECT_TRUE(state->mayDeleteComment(mine));
    EXPECT_FALSE(state->mayDeleteComment(theirs));
    // Two comments are shown but the counter says 1: it is raised by the repository when it adds a
    // comment, and Ben's was written straight to the store.
    EXPECT_EQ(read(s("groups/g1/agenda/") + id).at(s("commentCount")).toInteger(), 1);

    await(state->deleteComment(mine.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->comments().size() == 1; }, 3000));
    EXPECT_EQ(state->comments().front().id, s("theirs"));
}

TEST_F(AgendaItemDetailStateTest, AFailedCommentWriteKeepsTheText)
{
    const QString id = addItem();
    const auto state = open(id);
    // The write needs the group's members, which can no longer be read.
    setReadsFail(true);
    state->setCommentText(s("See you there"));
    // The failure is reported as false and not thrown. The text stays for another try and the
    // posting flag is cleared.
    EXPECT_FALSE(await(state->submitComment()));
    setReadsFail(false);
    EXPECT_EQ(state->commentText(), s("See you there"));
    EXPECT_FALSE(state->isPosting());
}

TEST_F(AgendaItemDetailStateTest, DeletingTheItemRemovesItAndAReloadFindsNothing)
{
    const QString id = addItem();
    // Gives the item a comment, so the deletion is tried on one that has something beneath it.
    await(agenda_.addComment(id, s("First")));
    const auto state = open(id);
    EXPECT_TRUE(await(state->deleteItem()));
    EXPECT_FALSE(exists(s("groups/g1/agenda/") + id));
    // A new state is opened for the same id, so its answer comes from the store and not from what
    // the first one held.
    const auto again = open(id);
    EXPECT_EQ(again->item(), nullptr);
}

TEST(AgendaItemDetailTexts, LinkRunsAreTheHttpAndHttpsAddressesUpToTheNextBlank)
{
    using Runs = std::vector<AgendaTextRun>;
    struct Case {
        const char* text;
        Runs runs;
        std::optional<QString> first;
    };
    const Case cases[] = {
        {"", {}, std::nullopt},
        {"Meet at the gate", {{s("Meet at the gate"), false}}, std::nullopt},
        {"Tickets https://tix.example/a?b=1 then lunch",
            {{s("Tickets "), false}, {s("https://tix.example/a?b=1"), true}, {s(" then lunch"), false}},
            s("https://tix.example/a?b=1")},
        {"HTTP://Old.example\nand http://b.example",
            {{s("HTTP://Old.example"), true}, {s("\nand "), false}, {s("http://b.example"), true}},
            s("HTTP://Old.example")},
        {"ftp://files.example and javascript:alert(1) stay plain",
            {{s("ftp://files.example and javascript:alert(1) stay plain"), false}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(agendaTextRuns(s(c.text)), c.runs);
        EXPECT_EQ(agendaFirstLink(s(c.text)), c.first);
    }
}

// One item goes through four stages: neither time, an end alone, both, and a start alone. Only the
// last two give a text.
TEST(AgendaItemDetailTexts, TheTimeRowNeedsAStartAndJoinsAnEndWithAnEnDash)
{
    AgendaItem item;
    EXPECT_FALSE(agendaDetailTimeText(item));
    item.endTime = s("11:30");
    EXPECT_FALSE(agendaDetailTimeText(item));
    item.startTime = s("10:00");
    EXPECT_EQ(agendaDetailTimeText(item), s("10:00 – 11:30"));
    item.endTime.reset();
    EXPECT_EQ(agendaDetailTimeText(item), s("10:00"));
}

} // namespace agenda_item_detail_state_test
