// The booking hand-off between two people on a real server on 127.0.0.1
// with its own rules: Ada administers the group and agrees an item with a
// task in a list she shares with Bob, who is only a member. Bob confirms the
// item by completing the task in his to-do list, and in no other way.

#include "app/features/agenda/screens/agenda_item_status_row.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_list_detail_state.h"
#include "app/shared/services/agenda_repository.h"
#include "tests/support/test_support.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_item_status_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class AgendaBookingTaskServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("type"), docstore::Value(s("trip"))},
            {s("createdBy"), docstore::Value(ada())}};
        group[s("members")] = docstore::Array {docstore::Value(ada())};
        group[s("admins")] = docstore::Array {docstore::Value(ada())};
        await(adaStore().doc(s("groups/g1")).set(group));
        docstore::Map joined;
        joined[s("members")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(bob())});
        await(adaStore().doc(s("groups/g1")).update(joined));
        onAdasComputer([&] {
            const AgendaRepository agenda(s("g1"));
            AgendaItem item;
            item.title = s("Colosseum");
            item.locationName = s("Piazza del Colosseo");
            itemId_ = await(agenda.addItem(item));
            listId_ = await(TodoRepository().createList(s("Rome jobs"), 0xFF4CAF50, QStringList {ada(), bob()}));
            const AgendaItem stored = *await(agenda.getItem(itemId_));
            await(agendaAgreeItem(defaultAgendaStatusBackend(agenda), s("g1"), stored, {bob(), listId_}));
        });
    }

    AgendaItem item() { return *await(agenda_.getItem(itemId_)); }

    QString itemId_;
    QString listId_;
    const AgendaRepository agenda_ {s("g1")};
};

} // namespace

TEST_F(AgendaBookingTaskServerTest, BobConfirmsTheItemByCompletingItsTaskAndOnlySo)
{
    ASSERT_EQ(item().status, AgendaStatus::agreedPendingBooking);
    // While the task is open the server refuses his confirmation, and the
    // other moves are the administrators' alone.
    EXPECT_EQ(errorCodeOf(agenda_.updateStatus(itemId_, AgendaStatus::confirmed)), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(agenda_.updateStatus(itemId_, AgendaStatus::cancelled)), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(agenda_.setAgreedWithTask(itemId_, listId_, s("t1"))), s("permission-denied"));
    // Around the repository's check, straight to the server.
    docstore::Map confirm {{s("status"), docstore::Value(s("confirmed"))}};
    EXPECT_EQ(errorCodeOf(bobStore().doc(s("groups/g1/agenda/") + itemId_).update(confirm)), s("permission-denied"));
    EXPECT_EQ(item().status, AgendaStatus::agreedPendingBooking);

    TodoListDetailState list(listId_, s("Rome jobs"), 0xFF4CAF50, makeTodoListDetailBackend());
    TodoListDetailPrompts quiet;
    quiet.showBanner = [](BannerRequest) {};
    list.setPrompts(std::move(quiet));
    list.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return list.visibleTasks().size() == 1; }));
    const TodoTask task = list.visibleTasks().first();
    EXPECT_EQ(task.title, s("Book: Colosseum"));
    EXPECT_EQ(task.description, s("Location: Piazza del Colosseo"));
    EXPECT_EQ(task.assignedTo, bob());
    try {
        await(list.changeStatus(task, TodoStatus::completed));
    } catch (const std::exception& e) {
        // Reminders come last; a desktop without notifications may refuse
        // them, after the item was confirmed.
        ADD_FAILURE() << "changeStatus: " << e.what();
    }
    EXPECT_EQ(item().status, AgendaStatus::confirmed);
    // Once confirmed the item is the administrators' to move again.
    EXPECT_EQ(errorCodeOf(agenda_.updateStatus(itemId_, AgendaStatus::cancelled)), s("permission-denied"));
}

} // namespace agenda_item_status_server_test
