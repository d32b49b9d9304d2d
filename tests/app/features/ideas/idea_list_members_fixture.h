#pragma once

// The idea list members screen's world as a recording fake: each change it
// receives is written down, and what it answers is set by the test.

#include "app/features/ideas/screens/idea_list_members_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace idea_members_test {

using namespace orvello;

inline User ideaMember(const char* id, const char* email, const char* name = nullptr, bool guest = false)
{
    User u(QString::fromLatin1(id), QString::fromLatin1(email), QString::fromLatin1(email).toLower());
    if (name)
        u.displayName = QString::fromUtf8(name);
    u.isPending = guest;
    return u;
}

struct IdeaMembersWorld {
    QStringList calls;
    QString me = QStringLiteral("ada");
    std::optional<QStringList> stored;
    std::vector<User> users;
    std::optional<IdeaLinkedGroup> group;
    std::vector<User> found;
    std::optional<User> current;
    // The call that throws.
    QString failing;
    // How long the group's read takes, so a test sees the sync under way.
    std::chrono::milliseconds groupDelay{0};
};

class IdeaMembersRecordingBackend : public IdeaListMembersBackend {
public:
    explicit IdeaMembersRecordingBackend(std::shared_ptr<IdeaMembersWorld> w)
        : w_(std::move(w))
    {
    }
    QString currentUserId() const override { return w_->me; }
    QCoro::Task<std::optional<QStringList>> storedMembers(QString) override
    {
        auto answer = w_->stored;
        co_return answer;
    }
    QCoro::Task<std::vector<User>> usersByIds(QStringList ids) override
    {
        std::vector<User> out;
        for (const QString& id : ids)
            for (const User& u : w_->users)
                if (u.id == id)
                    out.push_back(u);
        co_return out;
    }
    QCoro::Task<std::optional<IdeaLinkedGroup>> linkedGroup(QString groupId) override
    {
        const std::shared_ptr<IdeaMembersWorld> w = w_;
        w->calls << QStringLiteral("group ") + groupId;
        if (w->groupDelay.count() > 0)
            co_await QCoro::sleepFor(w->groupDelay);
        auto answer = w->group;
        co_return answer;
    }
    QCoro::Task<std::vector<User>> searchUsers(QString query) override
    {
        w_->calls << QStringLiteral("search ") + query;
        auto answer = w_->found;
        co_return answer;
    }
    QCoro::Task<> addMember(QString listId, QString userId) override
    {
        record(QStringLiteral("add"), listId + QStringLiteral(" ") + userId);
        if (!w_->stored)
            w_->stored = QStringList();
        w_->stored->append(userId);
        co_return;
    }
    QCoro::Task<> removeMember(QString listId, QString userId) override
    {
        record(QStringLiteral("remove"), listId + QStringLiteral(" ") + userId);
        if (w_->stored)
            w_->stored->removeAll(userId);
        co_return;
    }
    QCoro::Task<> syncMembersFromGroup(QString listId, QStringList ids) override
    {
        record(QStringLiteral("sync"), listId + QStringLiteral(" ") + ids.join(QLatin1Char(',')));
        w_->stored = ids;
        co_return;
    }
    QCoro::Task<std::optional<User>> currentUser() override
    {
        auto answer = w_->current;
        co_return answer;
    }
    QCoro::Task<QString> createGuestUser(
        std::optional<QString> email, std::optional<QString> invitedTo, QString name) override
    {
        record(QStringLiteral("guest"), email.value_or(QStringLiteral("-")) + QStringLiteral(" ")
                + invitedTo.value_or(QStringLiteral("-")) + QStringLiteral(" ") + name);
        w_->users.push_back(
            ideaMember("guest1", email.value_or(QString()).toUtf8().constData(), name.toUtf8().constData(), true));
        co_return QStringLiteral("guest1");
    }
    QCoro::Task<> sendInvitation(QString listName, QString inviter, QString email) override
    {
        record(QStringLiteral("mail"), listName + QStringLiteral(" | ") + inviter + QStringLiteral(" | ") + email);
        co_return;
    }

private:
    void record(const QString& what, const QString& detail)
    {
        if (what == w_->failing)
            throw std::runtime_error("Not authorised to modify this list");
        w_->calls << what + QStringLiteral(" ") + detail;
    }
    std::shared_ptr<IdeaMembersWorld> w_;
};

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

inline void settleIdeaMembers()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace idea_members_test
