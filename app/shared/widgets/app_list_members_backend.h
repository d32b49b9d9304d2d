#pragma once

#include "app/shared/services/email_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/widgets/list_members_state.h"

#include <utility>

namespace orvello {

// The running app's side of a members screen that every kind of list shares:
// the signed-in user, the accounts, the linked group and the mail queue. A
// kind of list adds what its own repository does with its members.
class AppListMembersBackend : public ListMembersBackend {
public:
    QString currentUserId() const override;
    QCoro::Task<std::vector<User>> usersByIds(QStringList ids) override;
    QCoro::Task<std::optional<ListLinkedGroup>> linkedGroup(QString groupId) override;
    QCoro::Task<std::vector<User>> searchUsers(QString query) override;
    QCoro::Task<std::optional<User>> currentUser() override;
    QCoro::Task<QString> createGuestUser(
        std::optional<QString> email, std::optional<QString> invitedTo, QString displayName) override;
    QCoro::Task<> sendInvitation(QString listName, QString inviterName, QString email) override;

private:
    UserRepository users_;
    EmailService mail_;
};

// The same, for a kind of list whose repository adds, removes and syncs
// members under these names.
template <class Repository>
class RepositoryListMembersBackend : public AppListMembersBackend {
public:
    QCoro::Task<> addMember(QString listId, QString userId) override
    {
        return repository_.addMember(std::move(listId), std::move(userId));
    }
    QCoro::Task<> removeMember(QString listId, QString userId) override
    {
        return repository_.removeMember(std::move(listId), std::move(userId));
    }
    QCoro::Task<> syncMembersFromGroup(QString listId, QStringList memberIds) override
    {
        return repository_.syncMembersFromGroup(std::move(listId), std::move(memberIds));
    }

protected:
    Repository repository_;
};

} // namespace orvello
