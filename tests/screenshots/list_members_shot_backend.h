/*
 * Answers the members screen from three values fixed at construction: who is signed in, the
 * members and the group's name. The questions about members and the group ignore the ids they are
 * asked with, so any list gets the same answer. Changes finish at once without touching the stored
 * members, and a later read returns the first set again.
 */
#pragma once

// A members screen's world for the screenshots: a fixed set of members as
// the signed-in one sees them and a linked group's name; every change is
// taken and forgotten.

#include "app/shared/widgets/list_members_state.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace list_members_shot {

// Without a name, displayName stays as the constructor left it, which gives a shot of a member who
// has none. The texts are read as Latin-1, so accented letters in UTF-8 would come out garbled.
inline orvello::User shotMember(const char* id, const char* email, const char* name, bool guest)
{
    orvello::User u(QString::fromLatin1(id), QString::fromLatin1(email), QString::fromLatin1(email));
    if (name)
        u.displayName = QString::fromLatin1(name);
    u.isPending = guest;
    return u;
}

class FixedMembersBackend : public orvello::ListMembersBackend {
public:
    FixedMembersBackend(QString me, std::vector<orvello::User> members, QString groupName)
        : me_(std::move(me))
        , members_(std::move(members))
        , groupName_(std::move(groupName))
    {
    }
    QString currentUserId() const override { return me_; }
    // The ids are taken from members_, so they always match what usersByIds returns. The answer is
    // never nullopt, whatever the list.
    QCoro::Task<std::optional<QStringList>> storedMembers(QString) override
    {
        QStringList ids;
        for (const orvello::User& u : members_)
            ids << u.id;
        std::optional<QStringList> answer = ids;
        co_return answer;
    }
    // Returns all the members in their given order, even if fewer ids were asked for.
    QCoro::Task<std::vector<orvello::User>> usersByIds(QStringList) override
    {
        // A copy, so that handing the result over leaves members_ whole for the next call.
        std::vector<orvello::User> users = members_;
        co_return users;
    }
    QCoro::Task<std::optional<orvello::ListLinkedGroup>> linkedGroup(QString) override
    {
        // There is always a group, even when the name is empty; its second field is left empty.
        std::optional<orvello::ListLinkedGroup> group = orvello::ListLinkedGroup{groupName_, {}};
        co_return group;
    }
    QCoro::Task<std::vector<orvello::User>> searchUsers(QString) override { co_return std::vector<orvello::User>{}; }
    QCoro::Task<> addMember(QString, QString) override { co_return; }
    QCoro::Task<> removeMember(QString, QString) override { co_return; }
    QCoro::Task<> syncMembersFromGroup(QString, QStringList) override { co_return; }
    QCoro::Task<std::optional<orvello::User>> currentUser() override { co_return std::nullopt; }
    // No guest is made: the empty id comes back at once and the member count does not change.
    QCoro::Task<QString> createGuestUser(std::optional<QString>, std::optional<QString>, QString) override
    {
        co_return QString();
    }
    QCoro::Task<> sendInvitation(QString, QString, QString) override { co_return; }

private:
    QString me_;
    std::vector<orvello::User> members_;
    QString groupName_;
};

} // namespace list_members_shot
