/*
 * Sets up the members screen of a to-do list by handing a shared members view its state, its look
 * and its help texts, with the list and the backend moved into the state on the way.
 */
#include "app/features/todo/screens/todo_list_members_screen.h"

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Runs while the base class's arguments are evaluated, before the screen exists, so it may use
// only static parts of the screen.
ListMembersLook todoLook()
{
    ListMembersLook look;
    look.screenObjectName = u"todoListMembersScreen"_s;
    look.headerObjectName = u"todoMembersHeader"_s;
    look.helpSections = TodoListMembersScreen::helpSections();
    return look;
}

} // namespace

TodoListMembersScreen::TodoListMembersScreen(TodoList list, QWidget* parent)
    : TodoListMembersScreen(std::move(list), makeTodoListMembersBackend(), parent)
{
}

TodoListMembersScreen::TodoListMembersScreen(
    TodoList list, std::unique_ptr<TodoListMembersBackend> backend, QWidget* parent)
    : ListMembersView(new TodoListMembersState(std::move(list), std::move(backend)), todoLook(), parent)
{
}

TodoListMembersScreen::~TodoListMembersScreen() = default;

// These texts promise behaviour that is carried out elsewhere, so a changed rule, such as who can
// be removed, needs its wording changed here too.
std::vector<HelpSection> TodoListMembersScreen::helpSections()
{
    return {
        {u"person_add"_s, u"Inviting Members"_s,
            u"Search by email to find registered users and invite them to collaborate on this list. All invited "
            u"members can view, add, and update tasks in real time."_s},
        {u"mail"_s, u"Guest Members"_s,
            u"Create a guest entry if someone is not yet registered. A placeholder record is created and they receive "
            u"an invitation email. Their account is linked automatically when they sign up."_s},
        {u"person_remove"_s, u"Removing Members"_s,
            u"Tap the remove icon to revoke a member's access. The list creator cannot be removed."_s},
        {u"group"_s, u"Group Sync"_s,
            u"If this list is linked to a bill-split group, tap \"Sync from group\" to add all group members to the "
            u"list automatically."_s},
    };
}

} // namespace orvello
