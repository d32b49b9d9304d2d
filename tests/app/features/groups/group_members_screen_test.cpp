/*
 * Drives a group's member list against the fixture's store, mostly through the screen's state
 * object and in two tests through the visible widget. Alice administers one group with Bob as an
 * ordinary member, and a second repository writes as Bob to play another device. A test writes
 * through a repository, waits until the change has reached the state, then checks the state, the
 * stored documents, or the recorded dialogs and banners. Dialogs are answered by a responder
 * installed in the set-up, so a test sets answer_ before opening one that needs more than
 * dismissal. Loaded data must be waited for before members are looked up in it.
 */
#include "app/features/groups/screens/add_members_screen.h"
#include "app/features/groups/screens/group_members_screen.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"

#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <functional>

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

using testing_support::s;

// Matches the whole caption and gives null when no button fits. Callers use the result directly,
// so the captions in these tests must stay in step with the dialogs.
QPushButton* buttonNamed(AppDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Holds the two accounts, the group and whatever the dialogs and banners said. The state and
// screen are raw pointers that a test fills when it needs them and TearDown deletes.
class GroupMembersScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the sign-ups and document writes below go to what it
        // prepares.
        AppFixture::SetUp();
        // Bob signs up before Alice, so Alice is the account left signed in. The default
        // repository therefore acts as her, which makes her the creator of the group and its
        // administrator.
        bob_ = signUp(s("bob@example.org")).uid;
        alice_ = signUp(s("alice@example.org")).uid;
        put(s("users/") + bob_, profile(s("Bob"), s("bob@example.org")));
        put(s("users/") + alice_, profile(s("Alice"), s("alice@example.org")));
        // Creating the group enters Alice and the next call appends Bob, which is why the expected
        // member lists below read alice_, bob_ in that order.
        group_ = await(mine_.createGroup(s("Flat"), GroupType::home));
        await(mine_.addMember(group_, bob_));
        BannerQueue::instance().attach(&window_);
        // The window is the context object, so the connection ends with it and the lambda cannot
        // append to banners_ after the fixture's window is gone.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
        // Every dialog is recorded before it is answered, so titles_ and messages_ share an index:
        // value(1) is the second dialog of the test. Without an answer_ the dialog is dismissed,
        // which lets an awaited dialog finish.
        setAppDialogResponder([this](AppDialog& d) {
            titles_ << d.title();
            messages_ << d.messageLabel()->text();
            if (answer_)
                answer_(d);
            else
                d.dismiss();
        });
    }
    void TearDown() override
    {
        // Both are deleted while the store and the banner queue are still set up. Deleting null is
        // harmless, so a test that used just one of them, or neither, needs no special case.
        delete screen_;
        delete state_;
        // The responder captures this fixture and the queue holds its window. Both outlive a
        // single test, so they are reset here before the next fixture is built.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Leaves out the address fields for an empty address and the pending flag for a registered
    // person, so the document looks like one where these were not set at all.
    static docstore::Map profile(const QString& name, const QString& email, bool pending = false)
    {
        docstore::Map m;
        m[s("displayName")] = name;
        if (!email.isEmpty()) {
            m[s("email")] = email;
            m[s("emailNormalised")] = email.toLower();
        }
        if (pending)
            m[s("isPending")] = true;
        return m;
    }

    // Builds and starts a state on the shared group; the repository decides whose view it is. The
    // pointer is overwritten without a delete, so a test that wants a second view deletes state_
    // first.
    GroupMembersScreenState& state(GroupRepository repository = GroupRepository())
    {
        state_ = new GroupMembersScreenState(group_, s("Flat"), std::move(repository));
        state_->setScreen(&window_);
        state_->start();
        return *state_;
    }
    // Waits for a load whose data passes `ready`.
    bool loaded(const std::function<bool(const GroupMembersScreenState&)>& ready)
    {
        // data() is null until the first load has finished, so it is tested before the predicate
        // gets to dereference it.
        return waitUntil([&] { return state_->data() && ready(*state_); });
    }
    static QStringList ids(const std::vector<User>& users)
    {
        QStringList out;
        for (const User& u : users)
            out << u.id;
        return out;
    }
    static QStringList texts(const std::vector<MemberBadge>& badges)
    {
        QStringList out;
        for (const MemberBadge& b : badges)
            out << b.text;
        return out;
    }
    // Returns a reference into the data loaded at this moment, and throws for an id that is not in
    // it. Callers wait with loaded() first, since the data pointer is not checked here.
    const User& member(const QString& id) const
    {
        for (const User& u : state_->data()->users) {
            if (u.id == id)
                return u;
        }
        throw std::runtime_error("no such member");
    }
    // Stores one expense with an explicit share for each person. A balance is what someone paid
    // minus their share: if Bob pays 30 and three people bear 10 each, he stands at +20 and the
    // others at -10.
    void addExpense(double amount, const QString& payer, std::vector<std::pair<QString, double>> shares)
    {
        Expense e(QString(), group_, s("Dinner"), amount, payer, QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        std::vector<ExpenseSplit> splits;
        for (const auto& [uid, share] : shares)
            splits.emplace_back(QString(), QString(), uid, share);
        await(FirestoreExpenseRepository().addExpenseWithSplits(group_, e, splits));
    }
    // Queries the collection anew on each call, so it can be polled inside waitUntil.
    std::vector<docstore::DocumentSnapshot> mail() { return await(store().collection(s("mail")).get()).docs(); }

    QString alice_, bob_, group_;
    GroupRepository mine_;
    // The lambda reads bob_ when the repository asks for the user, not when it is built. That
    // matters because bob_ is still empty at construction and is filled in SetUp.
    GroupRepository bobs_{[this] { return bob_; }};
    QWidget window_;
    GroupMembersScreenState* state_ = nullptr;
    GroupMembersScreen* screen_ = nullptr;
    QStringList banners_, titles_, messages_;
    // Left empty, it means that dialogs are dismissed. Tests store lambdas that capture their own
    // locals by reference, so dialogs must be finished within the test that set it.
    std::function<void(AppDialog&)> answer_;
};

// Uses the real widget and leaves it untouched while Bob's repository writes, so whatever changes
// on it must have come through its own subscriptions.
TEST_F(GroupMembersScreenTest, TheScreenFollowsWhatAnotherAccountChangesAtOnce)
{
    screen_ = new GroupMembersScreen(group_, s("Flat"));
    screen_->resize(480, 800);
    screen_->show();
    // Looks the row up by object name on every call instead of keeping a pointer, as an update may
    // replace the row widgets.
    const auto row = [this](const QString& id) { return screen_->findChild<Card*>(s("member_") + id); };
    ASSERT_TRUE(waitUntil([&] { return row(alice_) && row(bob_); }));
    EXPECT_EQ(screen_->findChild<QLabel*>(s("activeHeading"))->text(), s("Active members (2)"));

    // Bob, on his own device, adds a guest and an expense.
    put(s("users/guest"), profile(s("Sam"), QString(), true));
    await(bobs_.addMember(group_, s("guest")));
    addExpense(30, bob_, {{alice_, 10}, {bob_, 10}, {s("guest"), 10}});
    // The guest and the expense are separate writes and may show up at different times, so the
    // wait covers both effects. Bob paid 30 and bears 10, hence +£20.00.
    ASSERT_TRUE(waitUntil([&] {
        const QLabel* amount = row(bob_) ? row(bob_)->findChild<QLabel*>(s("memberBalance")) : nullptr;
        return row(s("guest")) && amount && amount->text() == s("+£20.00");
    }));
    EXPECT_EQ(screen_->findChild<QLabel*>(s("activeHeading"))->text(), s("Active members (3)"));
    EXPECT_EQ(row(alice_)->findChild<QLabel*>(s("memberBalance"))->text(), s("-£10.00"));
    QStringList guestBadges;
    for (const QLabel* l : row(s("guest"))->findChildren<QLabel*>(s("memberBadge")))
        guestBadges << l->text();
    // A pending profile gets this one badge and no other, since the whole list is compared.
    EXPECT_EQ(guestBadges, QStringList{s("Guest")});

    // He archives the guest: the row moves under its own heading.
    await(bobs_.archiveMember(group_, s("guest")));
    // The heading is looked up on each poll and may not exist yet, because nobody was archived
    // when the screen was first built.
    ASSERT_TRUE(waitUntil([&] {
        const QLabel* h = screen_->findChild<QLabel*>(s("archivedHeading"));
        return h && h->text() == s("Archived members (1)");
    }));
    EXPECT_EQ(ids(screen_->state().activeMembers()), (QStringList{alice_, bob_}));
    EXPECT_EQ(ids(screen_->state().archivedMembers()), QStringList{s("guest")});
}

// Checks the refusal text as a pure function first, then through the dialog with a real one-cent
// debt, and last that a member without a balance can go.
TEST_F(GroupMembersScreenTest, RemovalIsRefusedFromOneCentOwedOrOwingEitherWay)
{
    struct Case {
        double balance;
        // No value means that removal is allowed; otherwise it is the signed amount expected in
        // the message.
        std::optional<QString> shown;
    };
    // In binary floating point 10.01 - 10.00 comes to about 0.0099999999999998, so a plain
    // comparison with 0.01 would let that cent pass. The 0.004 cases hold the other side: less
    // than half a cent counts as settled.
    const Case cases[] = {
        {0, std::nullopt},
        {0.004, std::nullopt},
        {-0.004, std::nullopt},
        {0.01, s("+0.01")},
        {-0.01, s("-0.01")},
        // A cent that came out of a subtraction is still a cent.
        {10.01 - 10.00, s("+0.01")},
        {-42.5, s("-42.50")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> text = GroupMembersScreenState::removalRefusal(s("Bob"), c.balance);
        // Stops the test on a mismatch, because the text is dereferenced below whenever a refusal
        // is expected.
        ASSERT_EQ(text.has_value(), c.shown.has_value()) << c.balance;
        if (c.shown) {
            EXPECT_EQ(*text, s("Bob has an outstanding balance of ") + *c.shown
                    + s(". Please settle all balances before removing them."));
        }
    }

    // Bob owes Alice one cent: the dialog says so and nothing is written.
    addExpense(0.02, alice_, {{alice_, 0.01}, {bob_, 0.01}});
    put(s("users/guest"), profile(s("Sam"), QString(), true));
    await(mine_.addMember(group_, s("guest")));
    GroupMembersScreenState& st = state();
    // Waits for the member ids as well as the profiles, since member() searches the profiles and
    // the guest was added just before.
    ASSERT_TRUE(loaded([](const auto& x) { return x.data()->activeIds.size() == 3 && !x.data()->users.empty(); }));
    // Alice paid 0.02 and bears 0.01, which leaves her at +0.01 and Bob at -0.01, the smallest
    // debt that blocks removal.
    EXPECT_EQ(*st.balanceText(bob_), s("-£0.01"));
    // The guest is in no split, so there is no balance to show. This differs from a balance of
    // zero, which would have a text.
    EXPECT_FALSE(st.balanceText(s("guest")).has_value());

    // No answer_ is set yet, so the responder closes the refusal and the task can complete.
    await(st.confirmRemove(member(bob_)));
    EXPECT_EQ(titles_.value(0), s("Cannot remove member"));
    // The amount in the refusal carries no currency sign, unlike the balance text checked above.
    EXPECT_TRUE(messages_.value(0).contains(s("-0.01"))) << messages_.value(0).toStdString();
    EXPECT_TRUE(strings(read(s("groups/") + group_).at(s("members"))).contains(bob_));

    // The guest has no balance at all: asked, then removed.
    answer_ = [](AppDialog& d) { buttonNamed(d, s("Remove"))->click(); };
    await(st.confirmRemove(member(s("guest"))));
    EXPECT_EQ(titles_.value(1), s("Remove member"));
    EXPECT_EQ(messages_.value(1), s("Permanently remove Sam from this group? Their expense history will remain."));
    EXPECT_EQ(strings(read(s("groups/") + group_).at(s("members"))), (QStringList{alice_, bob_}));
}

TEST_F(GroupMembersScreenTest, AGuestInvitedByEmailGetsTheAddressAndAMailDocument)
{
    // Creating the guest gives a profile without an address; it is put into the group by the
    // separate call that follows.
    const QString guest = await(UserRepository().createGuestUser(std::nullopt, group_, s("Sam")));
    await(mine_.addMember(group_, guest));
    GroupMembersScreenState& st = state();
    ASSERT_TRUE(loaded([&](const auto& x) { return x.data()->users.size() == 3; }));

    QString typed = s("not an address");
    // A QPointer turns null when the dialog is destroyed, which is what deletedSoon() can watch
    // after the invitation succeeds.
    QPointer<AppDialog> open;
    answer_ = [&](AppDialog& d) {
        open = &d;
        d.findChild<QLineEdit*>(s("inviteEmail"))->setText(typed);
        buttonNamed(d, s("Send invite"))->click();
    };
    // Started in the background because an invalid address keeps the dialog open. Awaiting the
    // task here would block before the address could be corrected.
    runInBackground(st.showInviteDialog(member(guest)), s("test"));
    ASSERT_TRUE(waitUntil([&] { return !open.isNull(); }));
    const QLabel* problem = open->findChild<QLabel*>(s("inviteEmailProblem"));
    // isHidden() reports the label's own flag, whereas isVisible() would also depend on whether
    // its parents are shown.
    EXPECT_FALSE(problem->isHidden());
    EXPECT_EQ(problem->text(), s("Enter a valid email address"));
    EXPECT_TRUE(mail().empty());

    // The person corrects it in the same dialog.
    open->findChild<QLineEdit*>(s("inviteEmail"))->setText(s(" Sam@Example.org "));
    // The address was entered with spaces around it and mixed case. The spaces are dropped
    // everywhere, the case is kept in the mail and in email, and emailNormalised alone is lower
    // case.
    buttonNamed(*open, s("Send invite"))->click();
    ASSERT_TRUE(waitUntil([&] { return mail().size() == 1; }));
    EXPECT_TRUE(testing_support::deletedSoon(open));
    const docstore::Map sent = mail().front().data();
    EXPECT_EQ(strings(sent.at(s("to"))), QStringList{s("Sam@Example.org")});
    EXPECT_EQ(sent.at(s("message")).toMap().at(s("subject")).toString(), s("You've been invited to join Flat on Orvello"));
    const docstore::Map guestDoc = read(s("users/") + guest);
    EXPECT_EQ(guestDoc.at(s("email")).toString(), s("Sam@Example.org"));
    EXPECT_EQ(guestDoc.at(s("emailNormalised")).toString(), s("sam@example.org"));
    EXPECT_EQ(guestDoc.at(s("displayName")).toString(), s("Sam"));
    // The invitation leaves a time on the profile, and the "Invited" badge checked at the end is
    // derived from it.
    EXPECT_TRUE(guestDoc.count(s("inviteSentAt")));
    EXPECT_TRUE(banners_.contains(s("Invitation sent to Sam@Example.org")));
    // The reload is not waited for by the invitation; the badge follows it
    // only when a group stream fires, so the profile is read directly.
    EXPECT_TRUE(texts(GroupMembersScreenState::statusBadges(User::fromJson(guestDoc, guest))).value(1).startsWith(s("Invited ")));
}

// Bob's profile has no pending flag, so it counts as registered; the ghost has no profile document
// at all. The first is invited without being renamed, the second is refused.
TEST_F(GroupMembersScreenTest, AnInvitationNeverRewritesARegisteredAccountAndNeedsAProfile)
{
    User bob = User::fromJson(read(s("users/") + bob_), bob_);
    // Passes a name and an address that both differ from the profile, so an overwrite would show
    // in the checks below. The send time is still stored and one mail is queued.
    await(GroupMembersScreenState::sendInvitation(bob, s("Robert"), s("robert@example.org"), s("Flat")));
    const docstore::Map bobDoc = read(s("users/") + bob_);
    EXPECT_EQ(bobDoc.at(s("displayName")).toString(), s("Bob"));
    EXPECT_EQ(bobDoc.at(s("email")).toString(), s("bob@example.org"));
    EXPECT_EQ(bobDoc.at(s("emailNormalised")).toString(), s("bob@example.org"));
    EXPECT_TRUE(bobDoc.count(s("inviteSentAt")));
    ASSERT_EQ(mail().size(), 1u);

    // This user exists in memory only. The call must fail with not-found, without creating the
    // profile and without queueing a second mail.
    User ghost(s("ghost"), s("ghost@example.org"), s("ghost@example.org"));
    EXPECT_EQ(errorCodeOf(GroupMembersScreenState::sendInvitation(ghost, s("Ghost"), s("ghost@example.org"), s("Flat"))),
        s("not-found"));
    EXPECT_FALSE(exists(s("users/ghost")));
    EXPECT_EQ(mail().size(), 1u);

    // Through the dialog: the failure shows in it, and it stays open for
    // another try.
    GroupMembersScreenState& st = state();
    QPointer<AppDialog> open;
    answer_ = [&](AppDialog& d) {
        open = &d;
        buttonNamed(d, s("Send invite"))->click();
    };
    runInBackground(st.showInviteDialog(ghost), s("test"));
    // The pointer is tested first because the poll may run before the responder has seen the
    // dialog.
    ASSERT_TRUE(waitUntil([&] { return open && !open->findChild<QLabel*>(s("inviteFailure"))->isHidden(); }));
    EXPECT_EQ(open->findChild<QLabel*>(s("inviteFailure"))->text(),
        s("Error sending invite: This member's profile no longer exists."));
    // Both buttons work again after the failure; otherwise the dialog could be neither retried nor
    // closed.
    EXPECT_TRUE(buttonNamed(*open, s("Send invite"))->isEnabled());
    EXPECT_TRUE(buttonNamed(*open, s("Cancel"))->isEnabled());
    buttonNamed(*open, s("Cancel"))->click();
    EXPECT_TRUE(testing_support::deletedSoon(open));
    EXPECT_EQ(mail().size(), 1u);
}

TEST_F(GroupMembersScreenTest, RateBadgesShowBesideTheMemberAndInTheMenu)
{
    GroupMembersScreenState& st = state();
    ASSERT_TRUE(loaded([](const auto& x) { return x.data()->users.size() == 2; }));
    struct Case {
        MemberRate rate;
        QString badge;
    };
    // Percentages are shown as whole numbers, so 33.6 becomes "34% weighted". A budget cap shows
    // neither its amount nor who takes the overflow.
    const Case cases[] = {
        {MemberRate(bob_, MemberRateType::percentageOfShare, 50), s("50% share")},
        {MemberRate(bob_, MemberRateType::weightedParticipant, 33.6), s("34% weighted")},
        {MemberRate(bob_, MemberRateType::budgetCap, 120, s("specific"), alice_), s("Budget cap")},
    };
    // Rebuilds the menu on each call, so it reflects the current rate. A missing entry yields an
    // empty item, which fails the comparison instead of crashing.
    const auto rateItem = [&] {
        for (const MemberMenuItem& item : st.menuItems(member(bob_), false)) {
            if (item.value == s("set_rate"))
                return item;
        }
        return MemberMenuItem{};
    };
    for (const Case& c : cases) {
        // The write reaches the state through its subscription, so the badge is waited for before
        // the menu is read.
        await(mine_.setMemberRate(group_, bob_, c.rate));
        ASSERT_TRUE(loaded([&](const auto& x) { return texts(x.memberBadges(member(bob_))).contains(c.badge); }))
            << c.badge.toStdString();
        // One badge after each round shows that a new rate replaces the previous one and does not
        // pile up beside it.
        EXPECT_EQ(texts(st.memberBadges(member(bob_))).size(), 1);
        EXPECT_EQ(rateItem().label, s("Edit contribution rate"));
        EXPECT_EQ(rateItem().secondLine, c.badge);
    }
    await(mine_.clearMemberRate(group_, bob_));
    ASSERT_TRUE(loaded([&](const auto& x) { return x.memberBadges(member(bob_)).empty(); }));
    EXPECT_EQ(rateItem().label, s("Set contribution rate"));
    EXPECT_EQ(rateItem().secondLine, s("Full share (default)"));
    // The one administrator's own badge.
    EXPECT_EQ(texts(st.memberBadges(member(alice_))), QStringList{s("Admin")});
}

// Compares whole menus in order, so an added, dropped or moved entry fails the test.
TEST_F(GroupMembersScreenTest, TheMenuOffersAdministrationOnlyToAdministratorsAndNeverDropsTheLastOne)
{
    const auto values = [](const std::vector<MemberMenuItem>& items) {
        QStringList out;
        for (const MemberMenuItem& i : items)
            out << i.value;
        return out;
    };
    GroupMembersScreenState& mineView = state();
    ASSERT_TRUE(loaded([](const auto& x) { return x.data()->users.size() == 2; }));
    EXPECT_TRUE(mineView.viewerIsAdmin());
    // Alice is the only administrator, so her own row offers no entry that would take the role
    // away.
    EXPECT_EQ(values(mineView.menuItems(member(alice_), false)),
        (QStringList{s("invite"), s("set_rate"), s("toggle_split_exclusion"), s("merge"), s("archive"), s("remove")}));
    // The second argument alone selects the archived form of the menu: Bob is active here, yet
    // true yields restore in place of archive.
    EXPECT_EQ(values(mineView.menuItems(member(bob_), true)), (QStringList{s("make_admin"), s("restore"), s("remove")}));

    // Must happen before state() replaces the pointer. The mineView reference is dead from here
    // on.
    delete state_;
    GroupMembersScreenState& bobView = state(bobs_);
    ASSERT_TRUE(loaded([](const auto& x) { return x.data()->users.size() == 2; }));
    EXPECT_FALSE(bobView.viewerIsAdmin());
    // Compared with Alice's menu for the same row, Bob's lacks merge.
    EXPECT_EQ(values(bobView.menuItems(member(alice_), false)),
        (QStringList{s("invite"), s("set_rate"), s("toggle_split_exclusion"), s("archive"), s("remove")}));
}

TEST_F(GroupMembersScreenTest, SearchMatchesNamesAndAddressesInAnyCase)
{
    // Has an address but no display name, so the search for "ann" can match nothing but JOANNA in
    // the address.
    put(s("users/nameless"), docstore::Map{{s("email"), s("JOANNA@EXAMPLE.ORG")}});
    await(mine_.addMember(group_, s("nameless")));
    await(mine_.addMember(group_, s("gone")));
    GroupMembersScreenState& st = state();
    // The group has four member ids, but "gone" has no profile document, so three users is the
    // final count to wait for.
    ASSERT_TRUE(loaded([](const auto& x) { return x.data()->users.size() == 3; }));
    // A member without a profile is not listed.
    EXPECT_EQ(ids(st.activeMembers()), (QStringList{alice_, bob_, s("nameless")}));
    st.setSearchText(s("ann"));
    EXPECT_EQ(ids(st.activeMembers()), QStringList{s("nameless")});
    st.setSearchText(s("LIC"));
    EXPECT_EQ(ids(st.activeMembers()), QStringList{alice_});
    st.setSearchText(QString());
    EXPECT_EQ(st.activeMembers().size(), 3u);
    EXPECT_EQ(GroupMembersScreenState::avatarLetter(QString()), s("?"));
    // An amount that rounds to zero takes the plus sign, so -0.004 does not come out as "-£0.00".
    EXPECT_EQ(GroupMembersScreenState::formatBalance(0, s("£")), s("+£0.00"));
    EXPECT_EQ(GroupMembersScreenState::formatBalance(-0.004, s("£")), s("+£0.00"));
}

TEST_F(GroupMembersScreenTest, ContactsAndCoMembersAreOfferedOnceAndOnlyWhenNotInTheGroup)
{
    // Written in full so that each contact below refers to an existing person.
    for (const char* id : {"carl", "dora", "eve"})
        put(s("users/") + s(id), profile(s(id).toUpper(), s(id) + s("@example.org")));
    const ContactRepository contacts;
    const auto contact = [&](const char* id) {
        static_cast<void>(await(contacts.addContact(Contact(s(id).toUpper(), s(id), s(id) + s("@example.org")))));
    };
    contact("carl");
    contact("dora");
    contact("eve");
    // Dora is an archived member; Eve and Frank share another group with Alice.
    await(mine_.addMember(group_, s("dora")));
    await(mine_.archiveMember(group_, s("dora")));
    put(s("users/frank"), profile(s("Frank"), s("frank@example.org")));
    // Written straight to the store to give Alice a second group. Of its other members, Bob is
    // already in this group and Eve is already offered as a contact, which leaves Frank.
    put(s("groups/other"),
        docstore::Map{{s("members"), docstore::Array{docstore::Value(alice_), docstore::Value(s("eve")),
                                          docstore::Value(s("frank")), docstore::Value(bob_)}}});

    GroupMembersScreenState& st = state();
    ASSERT_TRUE(loaded([](const auto& x) { return !x.data()->otherGroupUsers.empty(); }));
    QStringList offered;
    for (const Contact& c : st.shownContacts())
        offered << *c.linkedUid;
    // Dora is filtered out although she is archived and not active. Eve appears here and not in
    // the co-member list as well.
    EXPECT_EQ(offered, (QStringList{s("carl"), s("eve")}));
    EXPECT_EQ(ids(st.shownGroupUsers()), QStringList{s("frank")});

    // "Add to group" moves the person into the active list.
    await(st.addPerson(s("frank"), s("Frank")));
    // The new member id arrives through the subscription; once it is there, Frank drops out of the
    // offers.
    ASSERT_TRUE(loaded([](const auto& x) { return x.data()->activeIds.contains(s("frank")); }));
    EXPECT_TRUE(st.shownGroupUsers().empty());
}

TEST_F(GroupMembersScreenTest, ThePhantomCleanUpSaysHowManyWentInTheSingularOrPlural)
{
    GroupMembersScreenState& st = state();
    ASSERT_TRUE(loaded([](const auto& x) { return x.data()->users.size() == 2; }));
    // One banner at a time: each is cleared so that the next one shows.
    const auto cleanUp = [&](GroupMembersScreenState& view) {
        await(view.runCleanupPhantoms());
        BannerQueue::instance().clear();
    };
    cleanUp(st);
    // This id has no profile document, which is what makes it a phantom. The clean-up removes it,
    // so it has to be added again for the round with two.
    await(mine_.addMember(group_, s("gone1")));
    cleanUp(st);
    await(mine_.addMember(group_, s("gone1")));
    await(mine_.addMember(group_, s("gone2")));
    cleanUp(st);
    EXPECT_EQ(banners_, (QStringList{s("No phantom members found."), s("Removed 1 phantom member."),
                            s("Removed 2 phantom members.")}));
    EXPECT_EQ(strings(read(s("groups/") + group_).at(s("members"))), (QStringList{alice_, bob_}));

    // Bob administers nothing: his attempt is refused and says why.
    delete state_;
    GroupMembersScreenState& bobView = state(bobs_);
    // The failure does not leave the awaited task as an exception; it ends up in a banner, so the
    // same helper serves here.
    cleanUp(bobView);
    EXPECT_EQ(banners_.last(), s("Cleanup failed: Only the group's administrators can remove phantom members."));
}

// Alice pays 10 and each bears 5, so both have a balance that could be shown, and revealing Bob's
// must leave Alice's covered.
TEST_F(GroupMembersScreenTest, BalancesShownOnTapStayHiddenUntilEachIsRevealed)
{
    // Set before the screen exists, so its first rows should already be built with covered
    // balances.
    await(mine_.updateBalanceDisplay(group_, s("tap")));
    addExpense(10, alice_, {{alice_, 5}, {bob_, 5}});
    screen_ = new GroupMembersScreen(group_, s("Flat"));
    screen_->show();
    const auto row = [this](const QString& id) { return screen_->findChild<Card*>(s("member_") + id); };
    ASSERT_TRUE(waitUntil([&] { return row(alice_) && row(bob_); }));
    // A covered balance has no label at all, so the amount cannot be found in the widget tree
    // before the tap.
    EXPECT_FALSE(row(alice_)->findChild<QLabel*>(s("memberBalance")));
    EXPECT_FALSE(row(bob_)->findChild<QLabel*>(s("memberBalance")));
    row(bob_)->findChild<QToolButton*>(s("revealBalance"))->click();
    // The row is looked up again after the click, and its label is waited for, since revealing may
    // rebuild the row.
    ASSERT_TRUE(waitUntil([&] { return row(bob_) && row(bob_)->findChild<QLabel*>(s("memberBalance")); }));
    EXPECT_EQ(row(bob_)->findChild<QLabel*>(s("memberBalance"))->text(), s("-£5.00"));
    EXPECT_FALSE(row(alice_)->findChild<QLabel*>(s("memberBalance")));
}

TEST_F(GroupMembersScreenTest, AddOpensTheAddMembersScreenWithActiveAndArchivedIds)
{
    QStackedWidget stack;
    // The navigator gets a stack with a root page, so that popUntilRoot() has something to return
    // to.
    stack.addWidget(new QWidget);
    Navigator::instance().attach(&stack);
    await(mine_.addMember(group_, s("old")));
    await(mine_.archiveMember(group_, s("old")));
    GroupMembersScreenState& st = state();
    bool closed = false;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](GroupMembersScreenState* state, bool& done) -> QCoro::Task<> {
        co_await state->openAddMembers();
        done = true;
    }(&st, closed);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<AddMembersScreen*>(Navigator::instance().top()) != nullptr; }));
    auto* page = qobject_cast<AddMembersScreen*>(Navigator::instance().top());
    EXPECT_EQ(page->state().groupId(), group_);
    EXPECT_EQ(page->state().groupName(), s("Flat"));
    // Popping the page is what lets openAddMembers() finish, and closed turns true after that. The
    // wait also keeps the local flag alive until the coroutine has written to it.
    Navigator::instance().popUntilRoot();
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    // The stack is a local widget, so the navigator has to let go of it before the test returns.
    Navigator::instance().attach(nullptr);
}

} // namespace
