/*
 * Adapts idea lists to the shared members state: a backend that reads an idea list's members from
 * its repository, the fields of the list that the shared code works on, and the rules for idea
 * lists.
 */
#include "app/features/ideas/screens/idea_list_members_state.h"

#include "app/features/ideas/repositories/idea_repository.h"
#include "app/shared/widgets/app_list_members_backend.h"

#include <utility>

namespace orvello {

namespace {

class AppIdeaListMembersBackend : public RepositoryListMembersBackend<IdeaRepository> {
public:
    QCoro::Task<std::optional<QStringList>> storedMembers(QString listId) override
    {
        const std::optional<IdeaList> list = co_await repository_.getList(std::move(listId));
        // A list that can't be found gives nothing, which differs from a found list with an empty
        // member list.
        if (!list)
            co_return std::nullopt;
        co_return list->members;
    }
};

ListMembersSubject subjectOf(const IdeaList& list)
{
    return {list.id, list.name, list.createdBy, list.linkedGroupId, list.members};
}

ListMembersRules ideaRules()
{
    ListMembersRules rules;
    rules.creatorRemovable = true;
    rules.dropsStaleSearches = true;
    rules.logName = QStringLiteral("IdeaListMembersState");
    return rules;
}

} // namespace

std::unique_ptr<IdeaListMembersBackend> makeIdeaListMembersBackend()
{
    return std::make_unique<AppIdeaListMembersBackend>();
}

// The base is initialised before list_, so subjectOf reads the list before it is moved from.
IdeaListMembersState::IdeaListMembersState(
    IdeaList list, std::unique_ptr<IdeaListMembersBackend> backend, QObject* parent)
    : ListMembersState(subjectOf(list), ideaRules(), std::move(backend), parent)
    , list_(std::move(list))
{
}

} // namespace orvello
