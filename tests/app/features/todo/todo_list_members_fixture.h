/*
 * Binds the list members fixture, fake backend and world shared with other code to the to-do
 * list's own state and record types, and builds the users and lists that the tests open.
 */
#pragma once

// The to-do list members screen's world: the shared recording fake and a
// state opened on it.

#include "app/features/todo/screens/todo_list_members_state.h"
#include "tests/support/list_members_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace todo_members_test {

using namespace orvello;

inline User membersTestUser(const char* id, const char* email, const char* name = nullptr, bool guest = false)
{
    return list_members_test::listMember(id, email, name, guest);
}

using MembersWorld = list_members_test::ListMembersWorld;
using MembersRecordingBackend = list_members_test::ListMembersRecordingBackend;

inline TodoList membersTestList(const char* creator, QStringList members, std::optional<QString> group = std::nullopt)
{
    TodoList list;
    // The tests rely on these fixed values: recorded calls read like "add l1 bob", and invitations
    // and the header carry "Flat".
    list.id = QStringLiteral("l1");
    list.name = QStringLiteral("Flat");
    list.createdBy = QString::fromLatin1(creator);
    list.members = std::move(members);
    list.linkedGroupId = std::move(group);
    return list;
}

using MembersStateTest = list_members_test::ListMembersStateFixture<TodoListMembersState, TodoList>;

} // namespace todo_members_test
