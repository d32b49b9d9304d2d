// The members screen's own backend on a local store, signed in: a guest with
// an address gets one invitation naming the list and who invites, one
// without gets none, and both stand in the list as guests invited to it.
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/ideas/screens/idea_list_members_state.h"

#include "tests/support/app_fixture.h"

namespace idea_members_store_test {

using namespace orvello;
using testing_support::await;

namespace {

class IdeaMembersStoreTest : public AppFixture {};

} // namespace

TEST_F(IdeaMembersStoreTest, OnlyAGuestWithAnAddressIsSentAnInvitation)
{
    const QString me = signUp(QStringLiteral("ada@example.org")).uid;
    // The display name must be stored before the list is used, because the check on the mail's
    // html below looks for it as the inviter.
    put(QStringLiteral("users/") + me, {{QStringLiteral("email"), QStringLiteral("ada@example.org")},
                                           {QStringLiteral("displayName"), QStringLiteral("Ada Lovelace")}});
    const IdeaRepository ideas;
    // The angle brackets are there to tell the plain subject from the escaped html: the subject
    // keeps "<for Mum>", the html must carry "&lt;for Mum&gt;".
    const QString listId = await(ideas.createList(QStringLiteral("Gifts <for Mum>"), IdeaList::kDefaultColorValue));
    const std::optional<IdeaList> list = await(ideas.getList(listId));
    ASSERT_TRUE(list.has_value());

    IdeaListMembersState state(*list, makeIdeaListMembersBackend());
    QStringList banners;
    IdeaListMembersPrompts prompts;
    prompts.showBanner = [&](BannerRequest request) { banners << request.text; };
    state.setPrompts(std::move(prompts));
    state.start();
    // Guests are created only after the first load has ended, so the member list they join is
    // already there.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state.isLoading(); }));

    // Each call reads the collection anew, so the same lambda shows the state after the first
    // guest and again after the second.
    const auto mail = [this] { return await(store().collection(QStringLiteral("mail")).get()).docs(); };
    // An empty address is how a guest without one is passed; the banner still comes, but no mail
    // document may appear.
    await(state.createGuest({QStringLiteral("Zoe"), QString()}));
    EXPECT_TRUE(mail().empty());
    await(state.createGuest({QStringLiteral("Yan"), QStringLiteral("yan@example.org")}));
    EXPECT_EQ(banners, (QStringList{QStringLiteral("Zoe added"), QStringLiteral("Yan added")}));

    const std::vector<docstore::DocumentSnapshot> sent = mail();
    // Stops the test here on a wrong count, since the next line indexes the first document.
    ASSERT_EQ(sent.size(), 1u);
    const docstore::Map doc = sent[0].data();
    EXPECT_EQ(strings(doc.at(QStringLiteral("to"))), QStringList{QStringLiteral("yan@example.org")});
    const docstore::Map message = doc.at(QStringLiteral("message")).toMap();
    EXPECT_TRUE(message.at(QStringLiteral("subject")).toString().contains(QStringLiteral("Gifts <for Mum>")));
    const QString html = message.at(QStringLiteral("html")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("Gifts &lt;for Mum&gt;"))) << "the list's name, escaped";
    EXPECT_TRUE(html.contains(QStringLiteral("Ada Lovelace"))) << "the inviter";

    ASSERT_EQ(state.members().size(), 3u);
    EXPECT_EQ(strings(read(QStringLiteral("ideaLists/") + listId).at(QStringLiteral("members"))).size(), 3);
    // Three members are the creator and two guests; entry 0 is skipped because only the guests are
    // pending and carry the list's id in invitedToGroups.
    for (size_t i = 1; i < 3; ++i) {
        const User& guest = state.members()[i];
        EXPECT_TRUE(guest.isPending);
        EXPECT_EQ(strings(read(QStringLiteral("users/") + guest.id).at(QStringLiteral("invitedToGroups"))),
            QStringList{listId});
    }
}

} // namespace idea_members_store_test
