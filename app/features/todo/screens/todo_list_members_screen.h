#pragma once

#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/screens/todo_list_members_state.h"
#include "app/shared/help/help_section.h"
#include "app/shared/widgets/list_members_view.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace orvello {

// Who shares one to-do list: add, invite as a guest, remove, sync from its
// group.
class TodoListMembersScreen : public ListMembersView {
    Q_OBJECT
public:
    explicit TodoListMembersScreen(TodoList list, QWidget* parent = nullptr);
    // On a backend of the caller's (tests, the screenshots).
    TodoListMembersScreen(TodoList list, std::unique_ptr<TodoListMembersBackend> backend, QWidget* parent = nullptr);
    ~TodoListMembersScreen() override;

    TodoListMembersState& state() { return static_cast<TodoListMembersState&>(ListMembersView::state()); }
    static std::vector<HelpSection> helpSections();
};

} // namespace orvello
