#pragma once

#include "app/features/todo/models/todo_list.h"
#include "app/shared/widgets/list_members_state.h"

#include <QObject>

#include <memory>

namespace orvello {

using TodoLinkedGroup = ListLinkedGroup;
using TodoGuestInput = GuestMemberInput;
using TodoListMembersBackend = ListMembersBackend;
using TodoListMembersPrompts = ListMembersPrompts;

// The backend of the running app.
std::unique_ptr<TodoListMembersBackend> makeTodoListMembersBackend();

// Who shares one to-do list. Its creator stays on it: no one may remove
// them.
class TodoListMembersState : public ListMembersState {
    Q_OBJECT
public:
    TodoListMembersState(TodoList list, std::unique_ptr<TodoListMembersBackend> backend, QObject* parent = nullptr);

    const TodoList& list() const { return list_; }

private:
    TodoList list_;
};

} // namespace orvello
