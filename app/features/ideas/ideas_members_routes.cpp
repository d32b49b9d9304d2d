/*
 * Registers the builder that turns navigation parameters into an IdeaList for the members screen,
 * or into a placeholder page when no list is named.
 */
#include "app/features/ideas/ideas_members_routes.h"

#include "app/features/ideas/screens/idea_list_members_screen.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/placeholder_page.h"

namespace orvello {

using namespace Qt::StringLiterals;

void registerIdeasMembersRoutes()
{
    ScreenRegistry::instance().setBuilder(screens::kIdeaListMembers, [](const QVariantMap& params) -> QWidget* {
        IdeaList list;
        // Trimmed before the test, so an id of spaces alone also ends at the placeholder.
        list.id = params.value(u"listId"_s).toString().trimmed();
        // Without a list every change would be refused one by one; say so
        // once instead.
        if (list.id.isEmpty())
            return new PlaceholderPage(u"This list's members could not be opened."_s, screens::kIdeaListMembers);
        // An empty name is skipped so that the model's own default, "Untitled", stays in place.
        if (const QString name = params.value(u"name"_s).toString(); !name.isEmpty())
            list.name = name;
        list.createdBy = params.value(u"createdBy"_s).toString();
        list.members = params.value(u"members"_s).toStringList();
        // Left unset when empty, since an empty string in the optional would read as a link.
        if (const QString group = params.value(u"linkedGroupId"_s).toString(); !group.isEmpty())
            list.linkedGroupId = group;
        return new IdeaListMembersScreen(std::move(list));
    });
}

} // namespace orvello
