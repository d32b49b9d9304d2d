/*
 * Tests the state behind a screen for inviting contacts to a household: how contacts are grouped
 * and filtered, which control a row gets, and what an invitation changes. The fixture stores a
 * household and signs Alice in; a test then writes contacts, calls open() to load them and asks
 * the state directly, without any widgets. Outcomes are checked through banners, the stored
 * documents and the row's control.
 */
#include "app/features/household/contact_invite_screen.h"
#include "tests/app/features/household/household_fixture.h"

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

using Trailing = ContactInviteScreenState::Trailing;

class ContactInviteTest : public HouseholdTest {
protected:
    void SetUp() override
    {
        HouseholdTest::SetUp();
        household(u"h1"_s, u"Flat 9"_s, alice_, {alice_, u"carol"_s});
        signInAsAlice();
    }

    QString contact(const QString& name, std::optional<QString> linked, std::optional<QString> email,
        std::optional<Relationship> relationship = std::nullopt)
    {
        Contact c(name, std::move(linked), std::move(email));
        c.relationship = relationship;
        return putContact(alice_, c.toJson());
    }

    // Contacts are loaded once, here, so a test has to store them before calling this. The
    // excluded ids are those whose rows should already read as invited.
    std::unique_ptr<ContactInviteScreenState> open(QSet<QString> excluded = {})
    {
        auto state = std::make_unique<ContactInviteScreenState>(u"h1"_s, std::move(excluded), HouseholdRepository());
        await(state->loadContacts());
        return state;
    }

    static QStringList labelsOf(const std::vector<ContactInviteScreenState::Group>& groups)
    {
        QStringList out;
        for (const auto& g : groups)
            out << g.first;
        return out;
    }
    static QStringList namesOf(const std::vector<ContactInviteScreenState::Group>& groups)
    {
        QStringList out;
        for (const auto& g : groups) {
            for (const Contact& c : g.second)
                out << c.displayName;
        }
        return out;
    }
    // Throws for a missing name, as a reference cannot stand for "not found". The result belongs
    // to the loaded list, so tests look a contact up again after an invitation.
    static const Contact& named(const ContactInviteScreenState& state, const QString& name)
    {
        for (const Contact& c : state.contacts()) {
            if (c.displayName == name)
                return c;
        }
        throw std::runtime_error("no such contact");
    }
};

} // namespace

TEST_F(ContactInviteTest, SectionsFollowTheRelationshipOrderWithNoRelationshipLast)
{
    contact(u"Fay"_s, u"fay"_s, std::nullopt, Relationship::friend_);
    contact(u"Nell"_s, u"nell"_s, std::nullopt);
    contact(u"Sam"_s, u"sam"_s, std::nullopt, Relationship::spouse);
    contact(u"Ava"_s, std::nullopt, u"ava@example.com"_s);
    const auto state = open();

    const auto groups = state->grouped();
    // Relationships that no contact has get no section. Within a section names are sorted: Ava
    // comes before Nell although Nell was stored first.
    EXPECT_EQ(labelsOf(groups), (QStringList{u"Spouse"_s, u"Friend"_s, u"No Relationship"_s}));
    EXPECT_EQ(namesOf(groups), (QStringList{u"Sam"_s, u"Fay"_s, u"Ava"_s, u"Nell"_s}));
}

TEST_F(ContactInviteTest, TheFilterIgnoresCaseAndAlsoSearchesAddresses)
{
    contact(u"Ann Marlow"_s, u"ann"_s, u"ann@example.com"_s);
    contact(u"Zed"_s, u"zed"_s, u"z.marlow@example.com"_s);
    contact(u"Olga"_s, u"olga"_s, u"olga@example.com"_s);
    const auto state = open();

    state->setFilter(u"MARLOW"_s);
    // Ann matches by name and Zed only by address. When nothing matches, the sections go as well,
    // so no empty headings are left.
    EXPECT_EQ(namesOf(state->grouped()), (QStringList{u"Ann Marlow"_s, u"Zed"_s}));
    state->setFilter(u"nobody"_s);
    EXPECT_TRUE(state->grouped().empty());
    state->setFilter(QString());
    EXPECT_EQ(namesOf(state->grouped()).size(), 3);
}

TEST_F(ContactInviteTest, EachContactGetsTheControlItsLinkAllows)
{
    contact(u"Carol"_s, u"carol"_s, std::nullopt);
    contact(u"Ava"_s, std::nullopt, u"ava@example.com"_s);
    contact(u"Gran"_s, std::nullopt, std::nullopt);
    contact(u"Bob"_s, bob_, u"bob@example.com"_s);
    // The excluded ids decide Carol's row. Among the others a linked account comes first: Bob has
    // an address too but can be invited directly, Ava has only an address, and Gran has neither.
    const auto state = open({alice_, u"carol"_s});

    EXPECT_EQ(state->trailing(named(*state, u"Carol"_s)), Trailing::invited);
    EXPECT_EQ(state->trailing(named(*state, u"Ava"_s)), Trailing::emailOnly);
    EXPECT_EQ(state->trailing(named(*state, u"Gran"_s)), Trailing::nothing);
    EXPECT_EQ(state->trailing(named(*state, u"Bob"_s)), Trailing::invite);
}

TEST_F(ContactInviteTest, APendingInvitationShowsInvitedAtOnceAndNotSpecifiedClearsTheRelationship)
{
    const QString id = contact(u"Bob"_s, bob_, u"bob@example.com"_s, Relationship::friend_);
    BannerLog banners;
    const auto state = open();

    // The choice says that an answer was given and that it holds no relationship. The stored
    // "friend" must therefore be removed, not kept. Bob was not excluded at opening, so the
    // invited row comes from this call alone.
    await(state->inviteWith(named(*state, u"Bob"_s), RelationshipChoice{true, std::nullopt}));
    EXPECT_TRUE(banners.waitFor(u"Invitation sent to Bob."_s));
    EXPECT_EQ(state->trailing(named(*state, u"Bob"_s)), Trailing::invited);
    EXPECT_FALSE(read(u"users/%1/contacts/%2"_s.arg(alice_, id)).contains(u"relationship"_s));
    EXPECT_TRUE(strings(householdDoc(u"h1"_s).at(u"pendingMemberUids"_s)).contains(bob_));

    // Asked again in the same visit, the household says so and the row keeps
    // its state.
    await(state->inviteWith(named(*state, u"Bob"_s), {}));
    EXPECT_TRUE(banners.waitFor(u"Bob is already a member."_s));
}

TEST_F(ContactInviteTest, AFailedInvitationOrLoadIsReported)
{
    contact(u"Bob"_s, bob_, u"bob@example.com"_s);
    BannerLog banners;
    const auto state = open();
    // Refuses the write to the household document, so the invitation cannot be stored. The row
    // must stay at invite, which lets the user try again.
    refusing_->refusedWrites.insert(u"households/h1"_s);
    await(state->inviteWith(named(*state, u"Bob"_s), {}));
    EXPECT_TRUE(banners.waitForPrefix(u"Error: "_s));
    EXPECT_EQ(state->trailing(named(*state, u"Bob"_s)), Trailing::invite);

    // Without a signed-in user the load fails. It must still end the loading state and leave a
    // message to show.
    signOut();
    await(state->loadContacts());
    EXPECT_FALSE(state->loading());
    ASSERT_TRUE(state->loadError());
    EXPECT_FALSE(state->loadError()->isEmpty());
}
