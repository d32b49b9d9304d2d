// The list screen's state on the app's own backend and a real store: what a
// completion leaves in the documents, and the agenda item it confirms.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_list_detail_state.h"
#include "app/shared/services/agenda_repository.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Clock is static state shared by the whole process. The completion test pins it to a fixed time,
// so it is reset before the base fixture winds down; otherwise a later test in the same run would
// start with the old time.
class DetailStoreTest : public AppFixture {
protected:
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }
};

// Wraps a date as a stored timestamp, so that it can sit in an update map beside plain values.
docstore::Value at(const QDateTime& t) { return docstore::Timestamp::fromDateTime(t); }

TEST_F(DetailStoreTest, CompletingATimedWeeklyTaskLeavesItDoneLastAndItsNextOneOpen)
{
    const QString me = signUp(QStringLiteral("ada@example.org")).uid;
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50));
    TodoTaskFields weekly;
    weekly.recurrence = TodoRecurrence{RecurrenceType::weekly, 1, {1}};
    weekly.completeByDate = QDateTime(QDate(2025, 3, 10), QTime(9, 0));
    const QString binsId = await(repository.createTask(listId, QStringLiteral("Bins"), std::nullopt, weekly));
    const QString otherId = await(repository.createTask(listId, QStringLiteral("Other"), std::nullopt));
    // The timer is started 125 seconds back and the app's clock is then pinned to that start plus
    // 125. The tracked time is therefore exactly 125, however long the steps in between really
    // take.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-125);
    // Written straight to the document, because the test needs a start time of its own choosing.
    await(store().doc(QStringLiteral("todoLists/%1/tasks/%2").arg(listId, binsId)).update(
        {{QStringLiteral("timerStartedAt"), at(started)}}));
    Clock::setFixed(started.addSecs(125));

    TodoListDetailState state(listId, QStringLiteral("Chores"), 0xFF4CAF50, makeTodoListDetailBackend());
    // Only the banner prompt is filled in, and it drops what it gets; the other prompts keep their
    // defaults.
    TodoListDetailPrompts quiet;
    quiet.showBanner = [](BannerRequest) {};
    state.setPrompts(std::move(quiet));
    state.start();
    // Tasks arrive after start() has returned. This has to be an ASSERT, since first() below must
    // not be called on an empty list.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state.visibleTasks().size() == 2; }));
    const TodoTask bins = state.visibleTasks().first();
    // "Bins" starts out first, so finding it in second place later shows that completing it moved
    // it.
    ASSERT_EQ(bins.id, binsId);
    ASSERT_TRUE(bins.timerStartedAt.has_value());

    // A throw marks the test as failed but does not end it, so the checks below still show how far
    // the change got.
    try {
        await(state.changeStatus(bins, TodoStatus::completed));
    } catch (const std::exception& e) {
        // Reminders are planned last; a desktop without notifications may
        // refuse them, and nothing before depends on it.
        ADD_FAILURE() << "changeStatus: " << e.what();
    }

    // The completed one after the open one, its time kept, and the new open
    // "Bins" after it (it joins at the end once the order was written).
    QStringList order;
    // The list passes through intermediate states, so the wait is for the final shape: other,
    // completed Bins, new Bins. The ids are cleared on each poll; otherwise they would pile up and
    // the size would soon pass 3.
    const bool settled = testing_support::waitUntil([&] {
        order.clear();
        for (const TodoTask& t : state.visibleTasks())
            order << t.id;
        return order.size() == 3 && order.indexOf(binsId) == 1;
    });
    ASSERT_TRUE(settled) << order.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(order.first(), otherId);
    // Read again through the repository, so that the documents are checked and not just what the
    // screen holds.
    const QList<TodoTask> stored = await(repository.getTasksForList(listId));
    int openBins = 0;
    // The completed task is known by its id, and its successor by having the same title under
    // another id. Whatever is left can only be "Other", so a stray extra task fails too.
    for (const TodoTask& t : stored) {
        if (t.id == binsId) {
            EXPECT_EQ(t.status, TodoStatus::completed);
            EXPECT_EQ(t.trackedSeconds, 125);
            EXPECT_FALSE(t.timerStartedAt.has_value());
        } else if (t.title == QStringLiteral("Bins")) {
            ++openBins;
            EXPECT_EQ(t.status, TodoStatus::notStarted);
        } else {
            EXPECT_EQ(t.id, otherId);
        }
    }
    EXPECT_EQ(openBins, 1);
    EXPECT_FALSE(me.isEmpty());
}

TEST_F(DetailStoreTest, AgendaStatusChangesOnlyTheStatusOfAnItemThatExists)
{
    const QString me = signUp(QStringLiteral("ada@example.org")).uid;
    docstore::Map group {{QStringLiteral("name"), QStringLiteral("Trip")}};
    // The signed-in user is both a member and an admin of the group, so the update below comes
    // from someone in either role.
    group[QStringLiteral("members")] = docstore::Array {docstore::Value(me)};
    group[QStringLiteral("admins")] = docstore::Array {docstore::Value(me)};
    put(QStringLiteral("groups/g1"), group);
    put(QStringLiteral("groups/g1/agenda/i1"),
        {{QStringLiteral("title"), QStringLiteral("Museum")}, {QStringLiteral("status"), QStringLiteral("proposed")}});
    const AgendaRepository agenda(QStringLiteral("g1"));

    await(agenda.updateStatus(QStringLiteral("i1"), AgendaStatus::confirmed));
    const docstore::Map item = read(QStringLiteral("groups/g1/agenda/i1"));
    EXPECT_EQ(item.at(QStringLiteral("status")).toString(), QStringLiteral("confirmed"));
    EXPECT_EQ(item.at(QStringLiteral("title")).toString(), QStringLiteral("Museum"));
    // The item was stored with two fields. Still having two means that the status was replaced and
    // nothing else was written along with it.
    EXPECT_EQ(item.size(), 2u);

    // Deleted meanwhile by another member: refused, nothing created.
    EXPECT_EQ(errorCodeOf(agenda.updateStatus(QStringLiteral("gone"), AgendaStatus::confirmed)), "not-found");
    // A write that creates missing documents would bring the deleted item back holding just a
    // status.
    EXPECT_FALSE(exists(QStringLiteral("groups/g1/agenda/gone")));
    // A slash separates the parts of a document path, so this id would point below the agenda
    // collection. It is refused as a bad argument and not looked up as a missing item.
    EXPECT_EQ(errorCodeOf(agenda.updateStatus(QStringLiteral("a/b"), AgendaStatus::confirmed)), "invalid-argument");
}

} // namespace
