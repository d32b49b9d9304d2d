/*
 * Dresses the shared members view for idea lists. The constructor without a backend passes the
 * app's one to the other constructor, which wraps list and backend in an IdeaListMembersState and
 * gives it to ListMembersView together with the look built here.
 */
#include "app/features/ideas/screens/idea_list_members_screen.h"

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

ListMembersLook ideaLook()
{
    ListMembersLook look;
    look.screenObjectName = u"ideaListMembersScreen"_s;
    look.headerObjectName = u"ideaMembersHeader"_s;
    // The look is built while the base class is being initialised, before the screen itself
    // exists, so helpSections() has to stay static.
    look.helpSections = IdeaListMembersScreen::helpSections();
    look.removeOnHover = true;
    return look;
}

} // namespace

IdeaListMembersScreen::IdeaListMembersScreen(IdeaList list, QWidget* parent)
    : IdeaListMembersScreen(std::move(list), makeIdeaListMembersBackend(), parent)
{
}

// ListMembersView must be given an IdeaListMembersState here: state() in the header casts back to
// that type with an unchecked static_cast.
IdeaListMembersScreen::IdeaListMembersScreen(
    IdeaList list, std::unique_ptr<IdeaListMembersBackend> backend, QWidget* parent)
    : ListMembersView(new IdeaListMembersState(std::move(list), std::move(backend)), ideaLook(), parent)
{
}

IdeaListMembersScreen::~IdeaListMembersScreen() = default;

std::vector<HelpSection> IdeaListMembersScreen::helpSections()
{
    return {
        {u"person_add"_s, u"Inviting Members"_s,
            u"Search by email to find registered users and invite them to collaborate on this ideas list. All "
            u"members can add ideas and vote."_s},
        {u"mail"_s, u"Guest Members"_s,
            u"Create a guest entry for someone not yet on the app. They receive an email invitation and are linked "
            u"automatically when they sign up."_s},
        {u"person_remove"_s, u"Removing Members"_s,
            u"Tap the remove icon to revoke a member's access. You cannot remove yourself, and the last member of "
            u"a list always stays."_s},
        {u"group"_s, u"Group Sync"_s,
            u"If this list is linked to a group, tap \"Sync from group\" to add all group members automatically."_s},
    };
}

} // namespace orvello
