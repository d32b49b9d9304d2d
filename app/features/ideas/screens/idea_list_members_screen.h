#pragma once

#include "app/features/ideas/models/idea_list.h"
#include "app/features/ideas/screens/idea_list_members_state.h"
#include "app/shared/help/help_section.h"
#include "app/shared/widgets/list_members_view.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace orvello {

// Who shares one idea list: add by address, invite as a guest, remove, sync
// from its group.
class IdeaListMembersScreen : public ListMembersView {
    Q_OBJECT
public:
    explicit IdeaListMembersScreen(IdeaList list, QWidget* parent = nullptr);
    // On a backend of the caller's (tests, the screenshots).
    IdeaListMembersScreen(IdeaList list, std::unique_ptr<IdeaListMembersBackend> backend, QWidget* parent = nullptr);
    ~IdeaListMembersScreen() override;

    IdeaListMembersState& state() { return static_cast<IdeaListMembersState&>(ListMembersView::state()); }
    static std::vector<HelpSection> helpSections();
};

} // namespace orvello
