// The members screen on a real store: the list's creator stays whoever
// edits its members, and a guest's invitation is one mail document.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_list_members_state.h"

#include "tests/support/app_fixture.h"

using namespace orvello;
using testing_support::await;

namespace {

// putList writes this id as createdBy whatever member list it is given, so a test can store a list
// whose creator is not among its members.
const QString kMembersCreator = QStringLiteral("olga");
const QString kMembersOther = QStringLiteral("mia");

class MembersStoreTest : public AppFixture {
protected:
    // Writes the document straight into the store, past the repository and its membership check,
    // so states that the repository itself would not produce can be set up.
    void putList(const QString& id, QStringList members)
    {
        docstore::Map data = {{QStringLiteral("name"), QStringLiteral("Flat")},
            {QStringLiteral("createdBy"), kMembersCreator}, {QStringLiteral("members"), arrayOf(members)}};
        put(QStringLiteral("todoLists/") + id, std::move(data));
    }
    // Keeps the order of the ids. The tests compare member lists with their order, so a reordering
    // here would show up as a failure there.
    static docstore::Value arrayOf(const QStringList& ids)
    {
        docstore::Array out;
        for (const QString& id : ids)
            out.push_back(docstore::Value(id));
        return docstore::Value(out);
    }
    QStringList membersOf(const QString& id) { return strings(read(QStringLiteral("todoLists/") + id).at(QStringLiteral("members"))); }

    // Each repository asks its callable who the current user is. The two share the fixture's
    // store, so a change made through one is visible to the other and only the acting user
    // differs.
    TodoRepository asMia{[] { return kMembersOther; }};
    TodoRepository asOlga{[] { return kMembersCreator; }};
};

TEST_F(MembersStoreTest, NoOneRemovesTheCreatorAndGroupChangesKeepThem)
{
    putList(QStringLiteral("l"), {kMembersCreator, kMembersOther, QStringLiteral("cy")});
    // Both a plain member and the creator herself try it, which shows that the refusal depends on
    // who is being removed and not on who asks.
    for (const TodoRepository* repo : {&asMia, &asOlga}) {
        try {
            await(repo->removeMember(QStringLiteral("l"), kMembersCreator));
            // Reached only if the await did not throw. It records the failure without throwing, so
            // the catch below cannot swallow it and the second repository still gets its turn.
            ADD_FAILURE() << "the creator was removed";
        } catch (const docstore::StoreError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
            // The code alone would not prove the point: a user outside the list gets
            // permission-denied too, with another message.
            EXPECT_EQ(e.message(), QStringLiteral("The list's creator cannot be removed"));
        }
    }
    EXPECT_EQ(membersOf(QStringLiteral("l")), (QStringList{kMembersCreator, kMembersOther, QStringLiteral("cy")}));

    // Anyone else still goes.
    await(asMia.removeMember(QStringLiteral("l"), QStringLiteral("cy")));
    EXPECT_EQ(membersOf(QStringLiteral("l")), (QStringList{kMembersCreator, kMembersOther}));

    // A group that lacks the creator does not take the list from them.
    await(asMia.syncMembersFromGroup(QStringLiteral("l"), {kMembersOther, QStringLiteral("gus")}));
    // The sync replaces the members and puts the missing creator in front: {mia, gus} is stored as
    // {olga, mia, gus}.
    EXPECT_EQ(membersOf(QStringLiteral("l")), (QStringList{kMembersCreator, kMembersOther, QStringLiteral("gus")}));
    // Linking replaces as well: gus goes because g2 lacks him, while olga stays in front although
    // g2 lacks her too.
    await(asMia.linkGroup(QStringLiteral("l"), QStringLiteral("g2"), {kMembersOther}));
    EXPECT_EQ(membersOf(QStringLiteral("l")), (QStringList{kMembersCreator, kMembersOther}));
    // The id passed is the member who keeps the list after unlinking. Naming mia alone must still
    // leave olga in it.
    await(asMia.unlinkGroup(QStringLiteral("l"), kMembersOther));
    EXPECT_EQ(membersOf(QStringLiteral("l")), (QStringList{kMembersCreator, kMembersOther}));
    // Nor twice when the group has them.
    await(asOlga.syncMembersFromGroup(QStringLiteral("l"), {kMembersOther, kMembersCreator}));
    // A creator already in the group's list stays where the group has them: mia remains first, and
    // olga is not moved to the front.
    EXPECT_EQ(membersOf(QStringLiteral("l")), (QStringList{kMembersOther, kMembersCreator}));
}

TEST_F(MembersStoreTest, AGroupSyncBringsBackACreatorWhoHadLeft)
{
    // Mia has to be in the list, since the repository refuses writes from anyone who is not a
    // member.
    putList(QStringLiteral("left"), {kMembersOther});
    await(asMia.syncMembersFromGroup(QStringLiteral("left"), {kMembersOther}));
    EXPECT_EQ(membersOf(QStringLiteral("left")), (QStringList{kMembersCreator, kMembersOther}));
}

// The screen's own backend, signed in: a guest with an address gets one
// invitation naming the list and who invites; one without gets none.
TEST_F(MembersStoreTest, AGuestWithAnAddressGetsExactlyOneInvitation)
{
    const QString me = signUp(QStringLiteral("ada@example.org")).uid;
    // The profile supplies the display name that the invitation is expected to show as the
    // inviter.
    put(QStringLiteral("users/") + me,
        {{QStringLiteral("email"), QStringLiteral("ada@example.org")}, {QStringLiteral("displayName"), QStringLiteral("Ada Lovelace")}});
    const TodoRepository repository;
    // The angle brackets tell the two parts of the mail apart: the subject must carry them as they
    // are, the HTML body as entities.
    const QString listId = await(repository.createList(QStringLiteral("Flat <chores>"), 0xFF4CAF50));
    const std::optional<TodoList> list = await(repository.getList(listId));
    ASSERT_TRUE(list.has_value());

    TodoListMembersState state(*list, makeTodoListMembersBackend());
    QStringList banners;
    TodoListMembersPrompts prompts;
    // Set before start(), so a banner raised while loading would be recorded too and would break
    // the exact comparison further down.
    prompts.showBanner = [&](BannerRequest request) { banners << request.text; };
    state.setPrompts(std::move(prompts));
    state.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state.isLoading(); }));

    // Reads the whole collection afresh at each call, without a filter, so a mail to anybody would
    // be counted.
    const auto mail = [this] { return await(store().collection(QStringLiteral("mail")).get()).docs(); };
    await(state.createGuest({QStringLiteral("Zoe"), QString()}));
    // Checked before the second guest is added, so that the single mail found later can only come
    // from Yan.
    EXPECT_TRUE(mail().empty());
    await(state.createGuest({QStringLiteral("Yan"), QStringLiteral("yan@example.org")}));
    EXPECT_EQ(banners, (QStringList{QStringLiteral("Zoe added"), QStringLiteral("Yan added")}));

    const std::vector<docstore::DocumentSnapshot> sent = mail();
    ASSERT_EQ(sent.size(), 1u);
    const docstore::Map doc = sent[0].data();
    EXPECT_EQ(strings(doc.at(QStringLiteral("to"))), QStringList{QStringLiteral("yan@example.org")});
    const docstore::Map message = doc.at(QStringLiteral("message")).toMap();
    const QString subject = message.at(QStringLiteral("subject")).toString();
    const QString html = message.at(QStringLiteral("html")).toString();
    EXPECT_TRUE(subject.contains(QStringLiteral("Flat <chores>"))) << subject.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Flat &lt;chores&gt;"))) << "the list's name, escaped";
    EXPECT_TRUE(html.contains(QStringLiteral("Ada Lovelace"))) << "the inviter";

    // Both guests are members now, marked as guests, invited to this list.
    ASSERT_EQ(state.members().size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        const User& guest = state.members()[i];
        EXPECT_TRUE(guest.isPending);
        // What invitedToGroups holds here is the id of the to-do list, not that of a group.
        EXPECT_EQ(strings(read(QStringLiteral("users/") + guest.id).at(QStringLiteral("invitedToGroups"))),
            QStringList{listId});
    }
    EXPECT_EQ(state.members()[2].email, QStringLiteral("yan@example.org"));
}

} // namespace
