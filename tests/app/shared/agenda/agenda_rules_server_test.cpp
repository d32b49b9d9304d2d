// Who may do what to a group's agenda, on a real server on 127.0.0.1 with
// its own rules: Ada administers the trip group, Bob is a member, Cat is in
// nothing. Each refusal is asked twice: of the repository, which says no
// before writing, and of the server, as a write straight to the store.

#include "app/shared/services/agenda_repository.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_rules_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Reads the literal as UTF-8, so a title outside ASCII would survive too.
QString s(const char* text) { return QString::fromUtf8(text); }

// The repository member names a group but no person, so who acts depends on where the call is
// made: inside asAda it is Ada, inside on(*cat_, ...) it is Cat, and otherwise it is Bob. Moving a
// call in or out of one of those blocks changes whose rights are tested.
class AgendaRulesServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the group would be written through stores that may not exist.
        if (HasFatalFailure())
            return;
        cat_ = anotherComputer(s("cat@example.com"));
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("type"), docstore::Value(s("trip"))},
            {s("createdBy"), docstore::Value(ada())}};
        group[s("members")] = docstore::Array {docstore::Value(ada())};
        group[s("admins")] = docstore::Array {docstore::Value(ada())};
        await(adaStore().doc(s("groups/g1")).set(group));
        // Bob joins in a second write. arrayUnion adds him to the stored members and leaves admins
        // as it was, with Ada alone in it.
        docstore::Map members;
        members[s("members")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(bob())});
        await(adaStore().doc(s("groups/g1")).update(members));
    }
    void TearDown() override
    {
        // Cat's computer goes first, while what the base fixture set up is still there.
        cat_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    // Without a day the QDate is invalid and scheduledDate stays unset. With one, the item is
    // scheduled at midnight of that day.
    static AgendaItem itemTitled(const char* title, QDate day = {})
    {
        AgendaItem item;
        item.title = s(title);
        if (day.isValid())
            item.scheduledDate = QDateTime(day, QTime(0, 0));
        return item;
    }
    template <typename Work>
    void asAda(Work work)
    {
        onAdasComputer(work);
    }
    // Writes through this reference skip AgendaRepository, so a refusal here does not depend on
    // the repository's own checks.
    docstore::DocumentReference bobsView(const QString& path) { return bobStore().doc(path); }
    // Reads through Ada's store, so what Bob changed is checked from the other person's side.
    docstore::Map stored(const QString& path) { return await(adaStore().doc(path).get()).data(); }

    // Must be the id of the group that SetUp writes.
    const AgendaRepository agenda_ {s("g1")};
    std::unique_ptr<Computer> cat_;
};

} // namespace

TEST_F(AgendaRulesServerTest, MembersProposeVoteCommentAndRescheduleButEditOnlyTheirOwnProposals)
{
    QString adas;
    asAda([&] { adas = await(agenda_.addItem(itemTitled("Colosseum", QDate(2026, 7, 14)))); });
    // Bob's own proposal, though his app claims Ada proposed it.
    AgendaItem claimed = itemTitled("Gelato");
    claimed.proposedBy = ada();
    const QString bobs = await(agenda_.addItem(claimed));
    // The item named Ada and the stored document names Bob: addItem goes by who is signed in, not
    // by the field.
    EXPECT_EQ(stored(s("groups/g1/agenda/") + bobs).at(s("proposedBy")).toString(), bob());

    // His vote, not anyone else's.
    await(agenda_.updateVote(adas, AgendaVoteValue::mustDo));
    // Votes are a map from user id to the vote's name, so each person has one entry.
    EXPECT_EQ(stored(s("groups/g1/agenda/") + adas).at(s("votes")).toMap().at(bob()).toString(), s("mustDo"));
    docstore::Map forAda;
    // The dotted key aims at Ada's entry in the votes map, not at the whole map.
    forAda[s("votes.") + ada()] = docstore::Value(s("declined"));
    EXPECT_EQ(errorCodeOf(bobsView(s("groups/g1/agenda/") + adas).update(forAda)), s("permission-denied"));

    // His own proposal he edits; Ada's only by moving it to another day.
    AgendaItem mine = *await(agenda_.getItem(bobs));
    mine.title = s("Gelato at Giolitti");
    await(agenda_.updateItem(mine));
    // Read back from the store and changed in the date alone, so the update that follows differs
    // from the stored item in nothing else.
    AgendaItem hers = *await(agenda_.getItem(adas));
    hers.scheduledDate = QDateTime(QDate(2026, 7, 15), QTime(0, 0));
    await(agenda_.updateItem(hers));
    EXPECT_EQ(await(agenda_.getItem(adas))->day(), QDate(2026, 7, 15));
    // hers already carries the accepted 15 July, so the title is the one difference left and must
    // be what gets refused.
    hers.title = s("Renamed by Bob");
    EXPECT_EQ(errorCodeOf(agenda_.updateItem(hers)), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(bobsView(s("groups/g1/agenda/") + adas).update({{s("title"), docstore::Value(s("x"))}})),
        s("permission-denied"));
    // Neither refused rename left a trace.
    EXPECT_EQ(stored(s("groups/g1/agenda/") + adas).at(s("title")).toString(), s("Colosseum"));

    // Comments come with their counter, and go with it.
    await(agenda_.addComment(adas, s("Book early")));
    EXPECT_EQ(stored(s("groups/g1/agenda/") + adas).at(s("commentCount")).toDouble(), 1);
    // Both halves are tried alone: first a comment without raising commentCount, then a raised
    // commentCount without a comment. Each is refused, though Bob signs the comment with his own
    // id.
    const docstore::DocumentReference stray = bobStore().collection(s("groups/g1/agenda/") + adas + s("/comments")).doc();
    EXPECT_EQ(errorCodeOf(stray.set({{s("text"), docstore::Value(s("no count"))}, {s("createdBy"), docstore::Value(bob())}})),
        s("permission-denied"));
    EXPECT_EQ(errorCodeOf(bobsView(s("groups/g1/agenda/") + adas)
                              .update({{s("commentCount"), docstore::FieldValue::increment(5)}})),
        s("permission-denied"));
    QString adasComment;
    asAda([&] { await(agenda_.addComment(adas, s("Tickets at 9"))); });
    // The id of Ada's comment is looked up by its author. She wrote one comment on this item, so
    // the loop has a single match.
    const docstore::QuerySnapshot comments = await(adaStore().collection(s("groups/g1/agenda/") + adas + s("/comments")).get());
    for (const docstore::DocumentSnapshot& c : comments.docs())
        if (c.data().at(s("createdBy")).toString() == ada())
            adasComment = c.id();
    // With an empty id the refusal below would say nothing about deleting someone else's comment.
    ASSERT_FALSE(adasComment.isEmpty());
    EXPECT_EQ(errorCodeOf(agenda_.deleteComment(adas, adasComment)), s("permission-denied"));
    // One comment from Bob and one from Ada make 2; neither the refused increment of 5 nor the
    // refused deletion moved the counter.
    EXPECT_EQ(stored(s("groups/g1/agenda/") + adas).at(s("commentCount")).toDouble(), 2);

    // His own booking link only.
    await(agenda_.updateLinkedBooking(adas, bob(), s("b1")));
    // The second argument says whose link is set. Bob's own id was accepted just above, Ada's is
    // refused on the same item.
    EXPECT_EQ(errorCodeOf(agenda_.updateLinkedBooking(adas, ada(), s("b2"))), s("permission-denied"));
}

TEST_F(AgendaRulesServerTest, DayLocationsStatusAndDeletingAreTheAdministratorsAndOutsidersGetNothing)
{
    QString item;
    asAda([&] {
        item = await(agenda_.addItem(itemTitled("Vatican", QDate(2026, 7, 14))));
        // The spaces around the name are there to be trimmed: the stored location is checked to be
        // plain "Rome".
        await(agenda_.setDayLocation(QDate(2026, 7, 14), s("  Rome  ")));
    });
    // A day's document has the ISO date as its id, so 14 July 2026 is found under 2026-07-14.
    EXPECT_EQ(stored(s("groups/g1/agenda_day_info/2026-07-14")).at(s("location")).toString(), s("Rome"));
    EXPECT_EQ(errorCodeOf(agenda_.setDayLocation(QDate(2026, 7, 14), s("Naples"))), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(bobsView(s("groups/g1/agenda_day_info/2026-07-14")).set({{s("location"), docstore::Value(s("Naples"))}})),
        s("permission-denied"));

    // No task is tied to the item yet, so Bob is refused as a plain member.
    EXPECT_EQ(errorCodeOf(agenda_.updateStatus(item, AgendaStatus::confirmed)), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(bobsView(s("groups/g1/agenda/") + item).update({{s("status"), docstore::Value(s("cancelled"))}})),
        s("permission-denied"));
    // Agreed with a booking task: Bob confirms it once the task is done,
    // not before.
    docstore::Map list {{s("name"), docstore::Value(s("Bookings"))}, {s("createdBy"), docstore::Value(ada())}};
    // Bob has to be in the list as well, since he completes its task himself further down.
    list[s("members")] = docstore::Array {docstore::Value(ada()), docstore::Value(bob())};
    await(adaStore().doc(s("todoLists/l1")).set(list));
    await(adaStore().doc(s("todoLists/l1/tasks/t1")).set({{s("title"), docstore::Value(s("Book: Vatican"))},
        {s("status"), docstore::Value(s("not_started"))}}));
    // Ada ties the item to task t1 of list l1. From here on, whether Bob may confirm depends on
    // that task's status.
    asAda([&] { await(agenda_.setAgreedWithTask(item, s("l1"), s("t1"))); });
    EXPECT_EQ(errorCodeOf(agenda_.updateStatus(item, AgendaStatus::confirmed)), s("permission-denied"));
    // The same updateStatus call is refused before this write and accepted after it; the task's
    // status is all that changed in between.
    await(bobStore().doc(s("todoLists/l1/tasks/t1")).update({{s("status"), docstore::Value(s("completed"))}}));
    await(agenda_.updateStatus(item, AgendaStatus::confirmed));
    EXPECT_EQ(stored(s("groups/g1/agenda/") + item).at(s("status")).toString(), s("confirmed"));

    EXPECT_EQ(errorCodeOf(agenda_.deleteItem(item)), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(bobsView(s("groups/g1/agenda/") + item).remove()), s("permission-denied"));

    // Cat reads and writes nothing of it.
    on(*cat_, [&] {
        EXPECT_EQ(errorCodeOf(agenda_.addItem(itemTitled("Crashing"))), s("permission-denied"));
        EXPECT_EQ(errorCodeOf(cat_->store->doc(s("groups/g1/agenda/") + item).get()), s("permission-denied"));
        EXPECT_EQ(errorCodeOf(cat_->store->collection(s("groups/g1/agenda")).get()), s("permission-denied"));
        EXPECT_EQ(errorCodeOf(cat_->store->collection(s("groups/g1/agenda_day_info")).get()), s("permission-denied"));
        // Cat names herself as proposer and uses the status "proposed", so the refusal cannot be
        // blamed on posing as someone else.
        const docstore::DocumentReference sneaked = cat_->store->collection(s("groups/g1/agenda")).doc();
        EXPECT_EQ(errorCodeOf(sneaked.set({{s("title"), docstore::Value(s("x"))}, {s("proposedBy"), docstore::Value(cat_->uid)},
                      {s("status"), docstore::Value(s("proposed"))}})),
            s("permission-denied"));
    });

    // Ada deletes it with its comments.
    await(agenda_.addComment(item, s("Dress code")));
    asAda([&] { await(agenda_.deleteItem(item)); });
    EXPECT_FALSE(await(adaStore().doc(s("groups/g1/agenda/") + item).get()).exists());
    // Checked apart from the item, because the comments are documents of their own under its path.
    EXPECT_TRUE(await(adaStore().collection(s("groups/g1/agenda/") + item + s("/comments")).get()).empty());
}

} // namespace agenda_rules_server_test
