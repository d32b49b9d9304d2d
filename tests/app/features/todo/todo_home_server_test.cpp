// The to-do home on Bob's computer, open while Ada writes on hers, both on
// one orvello-server: what she changes shows on his open home without his
// leaving it.
#include "app/features/todo/screens/todo_home_state.h"

#include "tests/support/two_people_on_a_server.h"

#include <QElapsedTimer>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace todo_home_server_test {

namespace {

using docstore::Map;
using docstore::Value;
using orvello::TodoHomeState;
using orvello::TodoList;
using testing_support::await;
using testing_support::waitUntil;

// What another computer has this long to show a change.
constexpr int kFollowMs = 2000;

// Wraps every id as a store value, since a members field is written as an array of values, not as
// a Qt string list.
Value ids(const QStringList& list)
{
    docstore::Array out;
    for (const QString& id : list)
        out.push_back(Value(id));
    return Value(out);
}

class TodoHomeOnAServer : public TwoPeopleOnAServer {
protected:
    // A list as the list dialog writes it, made by Ada.
    QString putList(const QString& name, const QStringList& members, const std::optional<QString>& householdId = {})
    {
        // Numbers go in as qint64. 0xFF4CAF50 does not fit a signed 32-bit integer, so the wider
        // type keeps it positive.
        Map data {{QStringLiteral("name"), Value(name)}, {QStringLiteral("color"), Value(qint64(0xFF4CAF50))},
            {QStringLiteral("createdBy"), Value(ada())}, {QStringLiteral("members"), ids(members)},
            {QStringLiteral("sortOrder"), Value(qint64(0))},
            {QStringLiteral("createdAt"), Value(docstore::Timestamp::now())}};
        // Without a household the key is left out altogether, not written as null.
        if (householdId)
            data[QStringLiteral("householdId")] = Value(*householdId);
        docstore::DocumentReference doc = adaStore().collection(QStringLiteral("todoLists")).doc();
        // Waits for the write, so the id is handed out only once the list has been stored.
        await(doc.set(data));
        return doc.id();
    }
    // Tasks live in a collection beneath their list's document, so adding one changes the card's
    // counts without touching the list itself.
    void putTask(const QString& listId, const QString& title, const QString& status = QStringLiteral("notStarted"))
    {
        const Map data {{QStringLiteral("title"), Value(title)}, {QStringLiteral("status"), Value(status)},
            {QStringLiteral("createdBy"), Value(ada())}, {QStringLiteral("sortOrder"), Value(qint64(0))},
            {QStringLiteral("createdAt"), Value(docstore::Timestamp::now())}};
        await(adaStore().collection(QStringLiteral("todoLists/") + listId + QStringLiteral("/tasks")).doc().set(data));
    }

    static bool shows(const TodoHomeState& home, const QString& listId)
    {
        const QList<TodoList>& lists = home.shownLists();
        return std::any_of(lists.begin(), lists.end(), [&](const TodoList& l) { return l.id == listId; });
    }
    // Counts that have not arrived read as 0 here. A test that means a true zero has to wait for
    // countsOf() to have a value first.
    static int notStarted(const TodoHomeState& home, const QString& listId)
    {
        return home.countsOf(listId).value_or(orvello::TodoListCounts {}).notStarted;
    }
};

} // namespace

TEST_F(TodoHomeOnAServer, AListAdaSharesAndTheTasksSheAddsReachBobsOpenHome)
{
    const QString chores = putList(QStringLiteral("Chores"), {ada(), bob()});
    TodoHomeState home(std::nullopt);
    home.start();
    // Waits for the counts as well as the card; otherwise the zero checked next could merely mean
    // that none had arrived.
    ASSERT_TRUE(waitUntil([&] { return shows(home, chores) && home.countsOf(chores).has_value(); }));
    EXPECT_EQ(notStarted(home, chores), 0);

    // The clock only feeds the failure messages; the limit itself is the kFollowMs passed to
    // waitUntil.
    QElapsedTimer since;
    since.start();
    putTask(chores, QStringLiteral("Bins out"));
    EXPECT_TRUE(waitUntil([&] { return notStarted(home, chores) == 1; }, kFollowMs))
        << "the task had not reached Bob's card after " << since.elapsed() << " ms";

    since.restart();
    const QString shopping = putList(QStringLiteral("Shopping run"), {ada(), bob()});
    EXPECT_TRUE(waitUntil([&] { return shows(home, shopping); }, kFollowMs))
        << "the new list had not reached Bob's home after " << since.elapsed() << " ms";
    // A list Ada keeps to herself stays hers.
    const QString hers = putList(QStringLiteral("Birthday"), {ada()});
    // An absence cannot be waited for, so a task written after the private list serves as a
    // marker: once the count reaches 2, "Bins out" and "Sweep", the earlier write has had its
    // chance to show up.
    putTask(chores, QStringLiteral("Sweep"));
    ASSERT_TRUE(waitUntil([&] { return notStarted(home, chores) == 2; }, kFollowMs));
    EXPECT_FALSE(shows(home, hers));
}

TEST_F(TodoHomeOnAServer, TheHouseholdHomeFollowsTheHouseholdsNewName)
{
    const QString household = shareAHousehold(QStringLiteral("Flat 3"));
    const QString chores = putList(QStringLiteral("Chores"), {ada(), bob()}, household);
    TodoHomeState home(household);
    home.start();
    // Both the list and the old name must be there before the rename, so that the later wait sees
    // a change and not a first arrival.
    ASSERT_TRUE(waitUntil([&] { return shows(home, chores) && home.householdName() == u"Flat 3"; }));
    ASSERT_EQ(home.householdMemberIds().size(), 2);

    QElapsedTimer since;
    since.start();
    // The write goes to the household's document and leaves the list alone, so the card's label
    // can only change by following the household.
    await(adaStore().doc(QStringLiteral("households/") + household)
              .update(Map {{QStringLiteral("name"), Value(QStringLiteral("The Flat"))}}));
    EXPECT_TRUE(waitUntil([&] { return home.householdName() == u"The Flat"; }, kFollowMs))
        << "the new name had not reached Bob's home after " << since.elapsed() << " ms";
    // value(0) yields an empty list object when nothing is shown, so a missing card fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(home.labelOf(home.shownLists().value(0)), u"The Flat");

}

} // namespace todo_home_server_test
