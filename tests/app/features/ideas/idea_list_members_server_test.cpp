// The idea list members screen on a real server on 127.0.0.1 with its own
// rules, Bob's computer being the app: whom his search reaches, what an add,
// a guest and a group sync leave in the list, and the server's refusal when
// he is not one of its members.

#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/ideas/screens/idea_list_members_state.h"
#include "app/shared/models/document_fields.h"
#include "platform/auth/local/local_auth.h"
#include "platform/docstore/field_value.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

namespace idea_members_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

docstore::Array idArray(const QStringList& ids)
{
    docstore::Array out;
    for (const QString& id : ids)
        out.emplace_back(id);
    return out;
}

class IdeaMembersServerTest : public TwoPeopleOnAServer {
protected:
    void TearDown() override
    {
        state.reset();
        TwoPeopleOnAServer::TearDown();
    }

    // Bob's screen on the list as it is stored.
    void open(const QString& listId, std::optional<IdeaList> given = std::nullopt)
    {
        std::optional<IdeaList> list = given ? given : await(ideas.getList(listId));
        ASSERT_TRUE(list.has_value());
        state = std::make_unique<IdeaListMembersState>(*list, makeIdeaListMembersBackend());
        IdeaListMembersPrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners << request.text; };
        state->setPrompts(std::move(prompts));
        state->start();
        ASSERT_TRUE(waitUntil([&] { return !state->isLoading(); }));
    }
    QStringList search(const char* text)
    {
        state->onSearchChanged(s(text));
        state->fireSearchTimer();
        EXPECT_TRUE(waitUntil([&] { return !state->isSearching(); }));
        QStringList ids;
        for (const User& u : state->results())
            ids << u.id;
        return ids;
    }
    QStringList shownIds() const
    {
        QStringList ids;
        for (const User& u : state->members())
            ids << u.id;
        return ids;
    }
    QStringList storedMembers(const QString& listId)
    {
        return fields::stringList(await(adaStore().doc(s("ideaLists/") + listId).get()).data(), "members");
    }

    const IdeaRepository ideas;
    std::unique_ptr<IdeaListMembersState> state;
    QStringList banners;
};

} // namespace

TEST_F(IdeaMembersServerTest, AFullAddressFindsAStrangerAPrefixOnlyContactsAndAddingMakesThemAMember)
{
    const QString list = await(ideas.createList(s("Weekend"), IdeaList::kDefaultColorValue));
    open(list);
    ASSERT_EQ(shownIds(), QStringList {bob()});

    // Ada is in no book of Bob's: the start of her address finds nobody.
    EXPECT_TRUE(search("ada").isEmpty());
    EXPECT_EQ(state->body(), IdeaListMembersState::Body::noResults);
    EXPECT_EQ(search(" ADA@example.com "), QStringList {ada()});

    await(state->addMember(state->results().front()));
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_EQ(storedMembers(list), (QStringList {bob(), ada()}));
    EXPECT_EQ(shownIds(), (QStringList {bob(), ada()}));
    EXPECT_TRUE(state->query().isEmpty());
    // A member now, she is never offered again.
    EXPECT_TRUE(search("ada@example.com").isEmpty());

    // Once in his book, a prefix reaches a third person too.
    std::unique_ptr<Computer> cat = anotherComputer(s("cat@example.com"));
    await(bobStore().doc(s("users/") + bob() + s("/contacts/c1"))
              .set({{s("displayName"), s("Cat")}, {s("email"), s("cat@example.com")}, {s("linkedUid"), cat->uid}}));
    EXPECT_EQ(search("ca"), QStringList {cat->uid});
    state.reset();
    cat.reset();
}

TEST_F(IdeaMembersServerTest, AGuestStandsInTheListInvitedToItAndASyncLeavesOnlyTheGroup)
{
    docstore::Map group {{s("name"), s("Lisbon")}, {s("type"), s("trip")}, {s("createdBy"), bob()}};
    group[s("members")] = idArray({bob()});
    group[s("admins")] = idArray({bob()});
    await(bobStore().doc(s("groups/g1")).set(group));
    await(bobStore().doc(s("groups/g1")).update(
        {{s("members"), docstore::FieldValue::arrayUnion(idArray({ada()}))}}));
    const QString list
        = await(ideas.createList(s("Lisbon Ideas"), IdeaList::kDefaultColorValue, QStringList {bob()}, s("g1")));
    open(list);
    ASSERT_TRUE(waitUntil([&] { return state->linkedGroupName().has_value(); }));
    EXPECT_EQ(state->linkedGroupText(), s("Linked to \"Lisbon\". Tap Sync to refresh members."));

    await(state->createGuest({s("Zoe"), s("zoe@example.com")}));
    EXPECT_EQ(banners, QStringList {s("Zoe added")});
    const QStringList withGuest = storedMembers(list);
    ASSERT_EQ(withGuest.size(), 2);
    const QString guest = withGuest.at(1);
    ASSERT_EQ(shownIds(), withGuest);
    EXPECT_TRUE(state->members().at(1).isPending);
    const docstore::Map guestDoc = await(bobStore().doc(s("users/") + guest).get()).data();
    EXPECT_EQ(fields::stringList(guestDoc, "invitedToGroups"), QStringList {list});

    // The group's members exactly: the guest leaves, Ada comes in.
    banners.clear();
    await(state->syncFromGroup());
    EXPECT_EQ(banners, QStringList {s("Members synced from group")});
    EXPECT_EQ(storedMembers(list), (QStringList {bob(), ada()}));
    EXPECT_EQ(shownIds(), (QStringList {bob(), ada()}));
}

TEST_F(IdeaMembersServerTest, SomeoneOutsideTheListIsRefusedEveryChangeWithTheReason)
{
    QString list;
    onAdasComputer([&] { list = await(ideas.createList(s("Ada's books"), IdeaList::kDefaultColorValue)); });
    IdeaList given;
    given.id = list;
    given.name = s("Ada's books");
    given.createdBy = ada();
    given.members = {ada()};
    // Bob cannot read the list: the screen goes by the one it was given.
    open(list, given);
    EXPECT_EQ(shownIds(), QStringList {ada()});

    User stranger(bob(), s("bob@example.com"), s("bob@example.com"));
    await(state->addMember(stranger));
    await(state->createGuest({s("Zoe"), QString()}));
    ASSERT_EQ(banners.size(), 2);
    EXPECT_TRUE(banners[0].startsWith(s("Error adding member: "))) << banners[0].toStdString();
    EXPECT_TRUE(banners[1].startsWith(s("Error creating member: "))) << banners[1].toStdString();
    for (const QString& banner : banners)
        EXPECT_TRUE(banner.contains(s("Not authorised to modify this list"))) << banner.toStdString();
    EXPECT_EQ(storedMembers(list), QStringList {ada()});
    EXPECT_FALSE(state->isBusy());
}

} // namespace idea_members_server_test
