/*
 * Sets up idea lists on the shared list members fake. A test fills the world, opens a list built
 * here, and then compares the recorded calls and banners.
 */
#pragma once

// The idea list members screen's world: the shared recording fake, with
// the refusal the ideas repository gives.

#include "app/features/ideas/screens/idea_list_members_state.h"
#include "tests/support/list_members_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace idea_members_test {

using namespace orvello;

inline User ideaMember(const char* id, const char* email, const char* name = nullptr, bool guest = false)
{
    return list_members_test::listMember(id, email, name, guest);
}

struct IdeaMembersWorld : list_members_test::ListMembersWorld {
    IdeaMembersWorld() { failure = QStringLiteral("Not authorised to modify this list"); }
};

using IdeaMembersRecordingBackend = list_members_test::ListMembersRecordingBackend;

// The id is fixed at l1, so recorded calls can be compared literally, as in "add l1 dan". Leaving
// out the group gives a list that isn't linked.
inline IdeaList ideaMembersList(const char* creator, QStringList members, std::optional<QString> group = std::nullopt)
{
    IdeaList list;
    list.id = QStringLiteral("l1");
    list.name = QStringLiteral("Lisbon Ideas");
    list.createdBy = QString::fromLatin1(creator);
    list.members = std::move(members);
    list.linkedGroupId = std::move(group);
    return list;
}

inline void settleIdeaMembers() { list_members_test::settleListMembers(); }

} // namespace idea_members_test
