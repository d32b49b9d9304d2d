#pragma once

// The members screen's world as a recording fake: each change it receives
// is written down, and what it answers is set by the test.

#include "app/features/todo/screens/todo_list_members_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace todo_members_test {

using namespace orvello;

inline User membersTestUser(const char* id, const char* email, const char* name = nullptr, bool guest = false)
{
    User u(QString::fromLatin1(id), QString::fromLatin1(email), QString::fromLatin1(email).toLower());
    if (name)
        u.displayName = QString::fromUtf8(name);
    u.isPending = guest;
    return u;
}

struct MembersWorld {
    QStringList calls;
    QString me = QStringLiteral("ada");
    std::optional<QStringList> stored;
    std::vector<User> users;
    std::optional<TodoLinkedGroup> group;
    std::vector<User> found;
    std::optional<User> current;
    QString failing; // the call that throws
};

class MembersRecordingBackend : public TodoListMembersBackend {
public:
    explicit MembersRecordingBackend(std::shared_ptr<MembersWorld> w)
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
    QCoro::Task<std::optional<TodoLinkedGroup>> linkedGroup(QString groupId) override
    {
        w_->calls << QStringLiteral("group ") + groupId;
        auto answer = w_->group;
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
        w_->users.push_back(membersTestUser("guest1", email.value_or(QString()).toUtf8().constData(),
            name.toUtf8().constData(), true));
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
            throw std::runtime_error("permission-denied");
        w_->calls << what + QStringLiteral(" ") + detail;
    }
    std::shared_ptr<MembersWorld> w_;
};

inline TodoList membersTestList(const char* creator, QStringList members, std::optional<QString> group = std::nullopt)
{
    TodoList list;
    list.id = QStringLiteral("l1");
    list.name = QStringLiteral("Flat");
    list.createdBy = QString::fromLatin1(creator);
    list.members = std::move(members);
    list.linkedGroupId = std::move(group);
    return list;
}

class MembersStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w->users = {membersTestUser("ada", "ada@example.org", "Ada"), membersTestUser("bob", "bob@example.org"),
            membersTestUser("cy", "cy@example.org", "Cy")};
    }

    void open(TodoList list)
    {
        state = std::make_unique<TodoListMembersState>(std::move(list), std::make_unique<MembersRecordingBackend>(w));
        TodoListMembersPrompts prompts;
        prompts.confirmRemove = [this](User member) -> QCoro::Task<std::optional<bool>> {
            asked << member.id;
            auto answer = removeAnswer;
            co_return answer;
        };
        prompts.createMember = [this]() -> QCoro::Task<std::optional<TodoGuestInput>> {
            auto answer = guestAnswer;
            co_return answer;
        };
        prompts.showBanner = [this](BannerRequest request) {
            banners << request.text;
            durations << request.duration;
        };
        state->setPrompts(std::move(prompts));
        state->start();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QStringList memberIds() const
    {
        QStringList ids;
        for (const User& u : state->members())
            ids << u.id;
        return ids;
    }
    QStringList resultIds() const
    {
        QStringList ids;
        for (const User& u : state->results())
            ids << u.id;
        return ids;
    }
    const User& member(const char* id) const
    {
        for (const User& u : state->members())
            if (u.id == QString::fromLatin1(id))
                return u;
        throw std::out_of_range(id);
    }

    std::shared_ptr<MembersWorld> w = std::make_shared<MembersWorld>();
    std::unique_ptr<TodoListMembersState> state;
    std::optional<bool> removeAnswer = true;
    std::optional<TodoGuestInput> guestAnswer;
    QStringList asked;
    QStringList banners;
    QList<std::chrono::milliseconds> durations;
};

} // namespace todo_members_test
