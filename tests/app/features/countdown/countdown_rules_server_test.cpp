// Who may do what to countdown events, on a real server on 127.0.0.1 with
// its own rules: Bob's events are his alone; Ada, another account, and a
// computer signed out get nothing of them and cannot plant one on him.

#include "app/features/countdown/repositories/countdown_repository.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

namespace countdown_rules_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::s;

namespace {

// Unless a test switches computers, calls through the repository are Bob's; inside onAdasComputer
// or on() the same repository acts for the person there.
class CountdownRulesServerTest : public TwoPeopleOnAServer {
protected:
    // Goes through Bob's store and past the repository, so it shows what the server holds rather
    // than what the repository makes of it.
    docstore::Map stored(const QString& path) { return await(bobStore().doc(path).get()).data(); }

    const QDateTime target_ {QDate(2027, 1, 1), QTime(0, 0), Qt::LocalTime};
    const CountdownRepository repo_;
};

} // namespace

TEST_F(CountdownRulesServerTest, TheOwnerListsChangesAndDeletesHisEventsButNeverGivesThemAway)
{
    const QString id = await(repo_.addEvent(s("New Year"), target_, s("\U0001F389"), 0xFF2196F3));
    // Replaced at each delivery, so it holds the latest list; waiting for a size of one lets an
    // earlier empty list pass by.
    std::vector<CountdownEvent> seen;
    const docstore::ListenerRegistration listening
        = repo_.streamEvents([&](const std::vector<CountdownEvent>& events) { seen = events; });
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.front().name, s("New Year"));

    await(repo_.updateEvent(id, s("New Year's Day"), target_.addDays(1), s("\u2B50"), 0xFF4CAF50));
    EXPECT_EQ(stored(s("countdownEvents/") + id).at(s("name")).toString(), s("New Year's Day"));
    // Handing it to Ada, or making one in her name, is refused.
    const docstore::DocumentReference doc = bobStore().doc(s("countdownEvents/") + id);
    // Bob may change this document, as the update above shows, so it is the new owner that gets
    // this one refused.
    EXPECT_EQ(errorCodeOf(doc.update({{s("uid"), docstore::Value(ada())}})), s("permission-denied"));
    // doc() without a path makes up a new id, so the set below tries to create a document and not
    // to change one.
    const docstore::DocumentReference planted = bobStore().collection(s("countdownEvents")).doc();
    EXPECT_EQ(errorCodeOf(planted.set({{s("uid"), docstore::Value(ada())}, {s("name"), docstore::Value(s("x"))},
                  {s("targetDate"), docstore::Value(docstore::Timestamp::fromDateTime(target_))}})),
        s("permission-denied"));
    // A listing without his own filter is refused.
    EXPECT_EQ(errorCodeOf(bobStore().collection(s("countdownEvents")).get()), s("permission-denied"));

    await(repo_.deleteEvent(id));
    EXPECT_FALSE(await(bobStore().doc(s("countdownEvents/") + id).get()).exists());
    // Checks that the update fails, not with which code. The line after it matters more: the
    // failed update has not brought the event back.
    EXPECT_FALSE(errorCodeOf(repo_.updateEvent(id, s("Ghost"), target_, s("x"), 0)).isEmpty());
    EXPECT_FALSE(await(bobStore().doc(s("countdownEvents/") + id).get()).exists());
}

TEST_F(CountdownRulesServerTest, AnotherAccountAndASignedOutComputerGetNothingOfThem)
{
    const QString id = await(repo_.addEvent(s("Exam"), target_, s("\U0001F393"), 0xFF9C27B0));
    const QString path = s("countdownEvents/") + id;
    onAdasComputer([&] {
        docstore::DocumentStore& store = adaStore();
        EXPECT_EQ(errorCodeOf(store.doc(path).get()), s("permission-denied"));
        // Asking openly for Bob's uid does not help either: the filter has to name the person who
        // is asking.
        EXPECT_EQ(errorCodeOf(store.collection(s("countdownEvents"))
                                  .where(s("uid"), docstore::Op::Equal, bob())
                                  .get()),
            s("permission-denied"));
        EXPECT_EQ(errorCodeOf(store.doc(path).update({{s("name"), docstore::Value(s("Mine now"))}})),
            s("permission-denied"));
        EXPECT_EQ(errorCodeOf(store.doc(path).remove()), s("permission-denied"));
        // Her own stream holds only hers: none.
        std::optional<std::vector<CountdownEvent>> hers;
        const docstore::ListenerRegistration listening
            = repo_.streamEvents([&](const std::vector<CountdownEvent>& events) { hers = events; });
        // The optional is filled by the first delivery, so an empty list that arrived is told
        // apart from none arriving.
        ASSERT_TRUE(testing_support::waitUntil([&] { return hers.has_value(); }));
        EXPECT_TRUE(hers->empty());
    });
    // Read back by Bob: the refused update and removal really left the event as it was.
    EXPECT_EQ(stored(path).at(s("name")).toString(), s("Exam"));

    // Signed out: nothing is written, and the server answers no read.
    std::unique_ptr<Computer> away = anotherComputer(s("cat@example.com"));
    // Signs out on that computer's own auth object, which leaves Bob signed in on his.
    await(away->auth->signOut());
    on(*away, [&] {
        EXPECT_FALSE(repo_.streamEvents([](const std::vector<CountdownEvent>&) {}).isActive());
        EXPECT_EQ(errorCodeOf(repo_.addEvent(s("Stray"), target_, s("x"), 0)), s("unauthenticated"));
        // Goes straight to the store, past the repository's own check for a user, so that the
        // refusal has to come from further down.
        EXPECT_FALSE(errorCodeOf(away->store->doc(path).get()).isEmpty());
    });
    // One event, neither deleted nor joined by another. Bob's own filter is needed here too, since
    // a listing without it is refused.
    EXPECT_EQ(await(bobStore().collection(s("countdownEvents")).where(s("uid"), docstore::Op::Equal, bob()).get()).size(), 1);
}

} // namespace countdown_rules_server_test
