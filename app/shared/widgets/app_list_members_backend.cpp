/*
 * Serves a members screen from the app's repositories: account look-ups, search and guest creation
 * go to the user repository, invitations to the mail service. Those methods are not coroutines;
 * they hand on the callee's task, so its result or exception reaches whoever awaits it. Only the
 * linked group is put together here, from a document read.
 */
#include "app/shared/widgets/app_list_members_backend.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/store_access.h"

#include <utility>

namespace orvello {

QString AppListMembersBackend::currentUserId() const { return signedInUserId(); }

QCoro::Task<std::vector<User>> AppListMembersBackend::usersByIds(QStringList ids)
{
    return users_.getUsersByIds(std::move(ids));
}

QCoro::Task<std::optional<ListLinkedGroup>> AppListMembersBackend::linkedGroup(QString groupId)
{
    // Kept in the coroutine's frame, so the repository outlasts the wait for the read.
    const GroupRepository groups;
    const std::optional<docstore::DocumentSnapshot> snapshot = co_await groups.getGroup(std::move(groupId));
    // No snapshot and a snapshot of a document that does not exist both end as nullopt, so the
    // caller gets no group instead of one with empty fields.
    if (!snapshot || !snapshot->exists())
        co_return std::nullopt;
    const docstore::Map data = snapshot->data();
    ListLinkedGroup group;
    group.name = fields::optString(data, "name");
    group.members = fields::stringList(data, "members");
    co_return group;
}

QCoro::Task<std::vector<User>> AppListMembersBackend::searchUsers(QString query)
{
    // By prefix only among the user's own contacts, so that two letters
    // never list every account; anyone else by the whole address.
    return users_.searchUsersForInvite(std::move(query));
}

QCoro::Task<std::optional<User>> AppListMembersBackend::currentUser() { return users_.getCurrentUser(); }

QCoro::Task<QString> AppListMembersBackend::createGuestUser(
    std::optional<QString> email, std::optional<QString> invitedTo, QString displayName)
{
    return users_.createGuestUser(std::move(email), std::move(invitedTo), std::move(displayName));
}

QCoro::Task<> AppListMembersBackend::sendInvitation(QString listName, QString inviterName, QString email)
{
    return mail_.sendInvitation(std::move(listName), std::move(inviterName), std::move(email));
}

} // namespace orvello
