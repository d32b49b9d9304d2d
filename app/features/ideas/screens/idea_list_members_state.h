#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/shared/widgets/list_members_state.h"

#include <QObject>

#include <memory>

namespace orvello {

using IdeaLinkedGroup = ListLinkedGroup;
using IdeaGuestInput = GuestMemberInput;
using IdeaListMembersBackend = ListMembersBackend;
using IdeaListMembersPrompts = ListMembersPrompts;

// The backend of the running app.
std::unique_ptr<IdeaListMembersBackend> makeIdeaListMembersBackend();

// Who shares one idea list. Every member may take anyone else off it, its
// creator included, and a search typed past never shows its answer.
class IdeaListMembersState : public ListMembersState {
    Q_OBJECT
public:
    IdeaListMembersState(IdeaList list, std::unique_ptr<IdeaListMembersBackend> backend, QObject* parent = nullptr);

    const IdeaList& list() const { return list_; }

private:
    IdeaList list_;
};

} // namespace orvello
