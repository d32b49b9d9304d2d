/*
 * Drives a members state through an in-memory world, with no store or mail service behind it. The
 * fixture and the backend share one world through a shared_ptr: the test sets answers there, the
 * state's calls reach it through the backend, and changes go back into it, so a later read sees an
 * earlier add or sync. A test arranges the world, calls open(), acts on the state, settles the
 * event loop and then compares the call log, the prompts asked and the banners shown.
 */
#pragma once

// A members screen's world as a recording fake: each change it receives is
// written down, and what it answers is set by the test.

#include "app/shared/widgets/list_members_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace list_members_test {

using namespace orvello;

inline User listMember(const char* id, const char* email, const char* name = nullptr, bool guest = false)
{
    User u(QString::fromLatin1(id), QString::fromLatin1(email), QString::fromLatin1(email).toLower());
    if (name)
        u.displayName = QString::fromUtf8(name);
    u.isPending = guest;
    return u;
}

struct ListMembersWorld {
    QStringList calls;
    QString me = QStringLiteral("ada");
    // Unset and empty are different answers here: unset says no member list is stored, and the
    // first add turns it into a list of one.
    std::optional<QStringList> stored;
    std::vector<User> users;
    std::optional<ListLinkedGroup> group;
    std::vector<User> found;
    std::optional<User> current;
    // The call that throws, and what it says.
    QString failing;
    QString failure = QStringLiteral("permission-denied");
    // How long the group's read takes, so a test sees the sync under way.
    std::chrono::milliseconds groupDelay{0};
    // How long a search takes, so a test can type on while one is out.
    std::chrono::milliseconds searchDelay{0};
};

class ListMembersRecordingBackend : public ListMembersBackend {
public:
    explicit ListMembersRecordingBackend(std::shared_ptr<ListMembersWorld> w)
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
        // The result follows the order of the ids asked for, not of the users; an id without a
        // user is left out, so it can be shorter than the request.
        std::vector<User> out;
        for (const QString& id : ids)
            for (const User& u : w_->users)
                if (u.id == id)
                    out.push_back(u);
        co_return out;
    }
    QCoro::Task<std::optional<ListLinkedGroup>> linkedGroup(QString groupId) override
    {
        // This copy of the pointer keeps the world alive while the coroutine sleeps, since the
        // backend and its w_ may be destroyed before it resumes. Logging before the sleep shows a
        // read under way, and the answer is taken after it, so a change made meanwhile counts.
        const std::shared_ptr<ListMembersWorld> w = w_;
        w->calls << QStringLiteral("group ") + groupId;
        if (w->groupDelay.count() > 0)
            co_await QCoro::sleepFor(w->groupDelay);
        auto answer = w->group;
        co_return answer;
    }
    QCoro::Task<std::vector<User>> searchUsers(QString query) override
    {
        const std::shared_ptr<ListMembersWorld> w = w_;
        w->calls << QStringLiteral("search ") + query;
        if (w->searchDelay.count() > 0)
            co_await QCoro::sleepFor(w->searchDelay);
        auto answer = w->found;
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
        // The guest becomes a known user but not yet a member: stored changes only with a later
        // add or sync. The id is fixed, so a second guest shares it and usersByIds() returns both
        // for "guest1".
        w_->users.push_back(
            listMember("guest1", email.value_or(QString()).toUtf8().constData(), name.toUtf8().constData(), true));
        co_return QStringLiteral("guest1");
    }
    QCoro::Task<> sendInvitation(QString listName, QString inviter, QString email) override
    {
        record(QStringLiteral("mail"), listName + QStringLiteral(" | ") + inviter + QStringLiteral(" | ") + email);
        co_return;
    }

private:
    // Compares only the kind of call, such as "add" or "mail", with failing, which is empty by
    // default and then matches none. A call that throws leaves no line in calls and, as the
    // callers record first, no change in the world.
    void record(const QString& what, const QString& detail)
    {
        if (what == w_->failing)
            throw std::runtime_error(w_->failure.toStdString());
        w_->calls << what + QStringLiteral(" ") + detail;
    }
    std::shared_ptr<ListMembersWorld> w_;
};

inline void settleListMembers()
{
    // Handling one event can post another, so a single pass may stop short. The loop does not wait
    // for timers still running: a long groupDelay can be pending afterwards.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A members state opened on the recording fake, its prompts answered from
// the fixture and its banners written down.
template <class State, class List, class World = ListMembersWorld>
class ListMembersStateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        w->users = {listMember("ada", "ada@example.org", "Ada"), listMember("bob", "bob@example.org"),
            listMember("cy", "cy@example.org", "Cy")};
    }

    // The world has to be arranged before this call, because start() runs here; the prompts are in
    // place by then.
    void open(List list)
    {
        state = std::make_unique<State>(std::move(list), std::make_unique<ListMembersRecordingBackend>(w));
        ListMembersPrompts prompts;
        prompts.confirmRemove = [this](User member) -> QCoro::Task<std::optional<bool>> {
            asked << member.id;
            auto answer = removeAnswer;
            co_return answer;
        };
        prompts.createMember = [this]() -> QCoro::Task<std::optional<GuestMemberInput>> {
            auto answer = guestAnswer;
            co_return answer;
        };
        prompts.showBanner = [this](BannerRequest request) {
            banners << request.text;
            durations << request.duration;
        };
        state->setPrompts(std::move(prompts));
        state->start();
        settleListMembers();
    }
    static void settle() { settleListMembers(); }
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
    const User& member(const QString& id) const
    {
        for (const User& u : state->members())
            if (u.id == id)
                return u;
        throw std::out_of_range(id.toStdString());
    }
    void search(const char* text)
    {
        // Fires the search timer by hand so the test need not wait for it to run out.
        state->onSearchChanged(QString::fromUtf8(text));
        state->fireSearchTimer();
        settleListMembers();
    }

    // World must be ListMembersWorld or derive from it, as the backend takes a pointer to that
    // type.
    std::shared_ptr<World> w = std::make_shared<World>();
    std::unique_ptr<State> state;
    std::optional<bool> removeAnswer = true;
    std::optional<GuestMemberInput> guestAnswer;
    QStringList asked;
    QStringList banners;
    QList<std::chrono::milliseconds> durations;
};

} // namespace list_members_test
