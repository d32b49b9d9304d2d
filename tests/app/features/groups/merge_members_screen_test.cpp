/*
 * Tests the merging of two accounts, from choosing which one to keep to the resulting documents in
 * the store. The first two tests use the screen's state alone and check the default choice, the
 * comparison of names and addresses, and the resolved values. The others build a group with Ana,
 * Bob and a guest, open the screen on two stored profiles and press its merge button. Dialogs are
 * answered by a responder that records them, while banners and the finished signal are collected,
 * so a test can tell a completed merge from a refused or declined one.
 */
#include "app/features/groups/screens/merge_members_screen.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/store_access.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"

#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <functional>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The third argument is the lower-cased address, so two users whose addresses differ in case can
// be compared. The name may be left out.
User user(const char* id, std::optional<QString> name, const char* email, bool pending)
{
    User u(QString::fromLatin1(id), QString::fromLatin1(email), QString::fromLatin1(email).toLower());
    u.displayName = std::move(name);
    u.isPending = pending;
    return u;
}

TEST(MergeMembersChoice, AGuestGivesWayToARegisteredAccount)
{
    struct Case {
        bool aPending;
        bool bPending;
        bool keepA;
    };
    // All four combinations. B is kept in just one of them, where A is a guest and B is not; with
    // equal standing the first account wins.
    for (const Case c : {Case{false, false, true}, Case{false, true, true}, Case{true, true, true}, Case{true, false, false}}) {
        const MergeMembersScreenState s(user("a", QStringLiteral("Ann"), "ann@example.org", c.aPending),
            user("b", QStringLiteral("Anne"), "anne@example.org", c.bPending));
        EXPECT_EQ(s.keepA(), c.keepA) << c.aPending << c.bPending;
        EXPECT_EQ(s.useNameFromA(), c.keepA);
        EXPECT_EQ(s.useEmailFromA(), c.keepA);
        EXPECT_EQ(s.keepUser().id, QString::fromLatin1(c.keepA ? "a" : "b"));
        EXPECT_EQ(s.removeUser().id, QString::fromLatin1(c.keepA ? "b" : "a"));
    }
}

TEST(MergeMembersChoice, ConflictsIgnoreCaseAndFollowThePrimary)
{
    MergeMembersScreenState same(user("a", QStringLiteral("Ann Lee"), "Ann@Example.org", true),
        user("b", QStringLiteral("ann lee"), "ann@example.org", true));
    EXPECT_FALSE(same.namesDiffer());
    EXPECT_FALSE(same.emailsDiffer());
    // Where the two differ in nothing but case, the spelling of the kept account is used.
    EXPECT_EQ(same.resolvedName(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(same.resolvedEmail(), QStringLiteral("Ann@Example.org"));

    // B has no display name: its address stands in as its name.
    MergeMembersScreenState s(user("a", QStringLiteral("Ann"), "ann@example.org", true),
        user("b", std::nullopt, "anne@example.org", true));
    EXPECT_TRUE(s.namesDiffer());
    EXPECT_TRUE(s.emailsDiffer());
    // The name is chosen separately: taking it from B moves neither the primary nor the choice of
    // address.
    s.setUseNameFromA(false);
    EXPECT_TRUE(s.keepA());
    EXPECT_TRUE(s.useEmailFromA());
    EXPECT_EQ(s.resolvedName(), QStringLiteral("anne@example.org"));
    // Choosing the primary again changes nothing; switching resets both
    // choices to the new primary.
    s.choosePrimary(true);
    EXPECT_FALSE(s.useNameFromA());
    // Going to B and back to A is a real switch each time, so the earlier choice of B's name is
    // lost.
    s.choosePrimary(false);
    s.choosePrimary(true);
    EXPECT_TRUE(s.useNameFromA());
    EXPECT_TRUE(s.useEmailFromA());
    EXPECT_EQ(s.resolvedName(), QStringLiteral("Ann"));
}

// Ana administers "Flat", where "Ana B" is a guest she made before she had
// her account, and Bob is a registered member.
class MergeMembersScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(QStringLiteral("bob@example.org")).uid;
        // Ana signs up last and is therefore the caller of each merge.
        me_ = signUp(QStringLiteral("ana@example.org")).uid;
        put(QStringLiteral("users/") + me_,
            fieldsOf(QStringLiteral("displayName"), QStringLiteral("Ana"), QStringLiteral("email"), QStringLiteral("ana@example.org")));
        put(QStringLiteral("users/") + bob_,
            fieldsOf(QStringLiteral("displayName"), QStringLiteral("Bob"), QStringLiteral("email"), QStringLiteral("bob@example.org")));
        // The pending flag is what marks this profile as a guest when it is read back.
        put(QStringLiteral("users/guest"),
            fieldsOf(QStringLiteral("displayName"), QStringLiteral("Ana B"), QStringLiteral("email"),
                QStringLiteral("ana.b@example.org"), QStringLiteral("isPending"), true));
        setGroup(me_);
        // An expense paid by the guest, whose payer shows afterwards whether the ledger was moved.
        put(QStringLiteral("groups/flat/expenses/e1"), fieldsOf(QStringLiteral("paidBy"), QStringLiteral("guest")));
        // The banner queue is shared by the whole process, so it has to be cleared and detached
        // from this window in TearDown.
        BannerQueue::instance().attach(&window_);
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
        // Answers each dialog in place of a user. Name and text are recorded before the answer,
        // since the dialog may be gone once it has been given.
        setAppDialogResponder([this](AppDialog& d) {
            dialogs_ << d.objectName();
            messages_ << d.messageLabel()->text();
            if (d.objectName() == QStringLiteral("confirmDialog"))
                d.findChild<QPushButton*>(confirm_ ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))->click();
            else
                d.finishWith(true);
        });
    }
    void TearDown() override
    {
        // The window is the screen's parent and would delete it, but only when the fixture's
        // members are destroyed. Deleting it here takes it down before the base fixture's
        // TearDown. The responder captures this fixture and must not outlast it either.
        delete screen_;
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Writes the whole group with a single administrator. A second call replaces the first, which
    // is how a test takes Ana's rights away while leaving her a member.
    void setGroup(const QString& admin)
    {
        docstore::Array members{docstore::Value(me_), docstore::Value(bob_), docstore::Value(QStringLiteral("guest"))};
        put(QStringLiteral("groups/flat"),
            fieldsOf(QStringLiteral("name"), QStringLiteral("Flat"), QStringLiteral("members"), members,
                QStringLiteral("admins"), docstore::Array{docstore::Value(admin)}));
    }
    // The screen gets profiles decoded from the store, so the two documents must be written before
    // open() is called.
    User profile(const QString& id) { return User::fromJson(read(QStringLiteral("users/") + id), id); }

    void open(const QString& a, const QString& b)
    {
        screen_ = new MergeMembersScreen(profile(a), profile(b), &window_);
        // The spy is attached before the button can be pressed, so it cannot miss the signal. It
        // watches the state of this screen and is made anew with each one.
        finished_ = std::make_unique<QSignalSpy>(&screen_->state(), &MergeMembersScreenState::finished);
        window_.resize(520, 820);
        screen_->resize(520, 820);
        window_.show();
        screen_->show();
    }
    void merge()
    {
        screen_->mergeButton()->click();
        // A merge ends in one of three ways: the finished signal, a banner with the error, or a
        // declined dialog, which gives neither of the others. Waiting for all three lets every
        // test share this helper.
        ASSERT_TRUE(waitUntil([this] { return finished_->count() > 0 || !banners_.isEmpty() || (!confirm_ && !dialogs_.isEmpty()); }));
        // The outcome can be seen before the screen has left its merging state, and tests look at
        // the button next.
        ASSERT_TRUE(waitUntil([this] { return !screen_->state().isMerging(); }));
    }
    QStringList members() { return strings(read(QStringLiteral("groups/flat"))[QStringLiteral("members")]); }

    QString me_;
    QString bob_;
    bool confirm_ = true;
    QWidget window_;
    QPointer<MergeMembersScreen> screen_;
    std::unique_ptr<QSignalSpy> finished_;
    QStringList banners_;
    QStringList dialogs_;
    QStringList messages_;
};

// Ana merges her old guest into her own account: its ledger moves, the
// guest goes, and the name she picks is written to her profile.
TEST_F(MergeMembersScreenTest, MergesAGuestIntoTheCallersAccountWithTheChosenName)
{
    // The guest is passed as the first account, yet Ana's is kept because hers is registered.
    open(QStringLiteral("guest"), me_);
    EXPECT_FALSE(screen_->state().keepA());
    auto* names = screen_->findChild<Card*>(QStringLiteral("nameChoice"));
    ASSERT_NE(names, nullptr);
    // Option A is the guest's name. The address is left alone and stays Ana's, so the result mixes
    // details of both accounts.
    names->findChild<QRadioButton*>(QStringLiteral("optionA"))->click();
    EXPECT_EQ(screen_->state().resolvedName(), QStringLiteral("Ana B"));
    EXPECT_EQ(screen_->state().resolvedEmail(), QStringLiteral("ana@example.org"));

    merge();
    EXPECT_EQ(finished_->count(), 1);
    // The confirmation calls both accounts by their present names: the kept one is still "Ana",
    // though "Ana B" has been chosen for it.
    EXPECT_EQ(messages_.first(),
        QStringLiteral("This will permanently remove \u201CAna B\u201D and reassign all their expenses, payments, and "
                       "splits to \u201CAna\u201D. This cannot be undone."));
    // Ana was already a member, so the guest is dropped from the list and she must not appear in
    // it twice.
    EXPECT_EQ(members(), (QStringList{me_, bob_}));
    EXPECT_EQ(fields::string(read(QStringLiteral("groups/flat/expenses/e1")), "paidBy"), me_);
    EXPECT_FALSE(exists(QStringLiteral("users/guest")));
    EXPECT_EQ(fields::string(read(QStringLiteral("users/") + me_), "displayName"), QStringLiteral("Ana B"));
    EXPECT_TRUE(banners_.isEmpty()) << banners_.join(u'\n').toStdString();
}

TEST_F(MergeMembersScreenTest, DecliningTheConfirmationWritesNothing)
{
    confirm_ = false;
    open(QStringLiteral("guest"), me_);
    merge();
    // One dialog and no more: after the refusal no later step of the merge may open another.
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("confirmDialog")});
    EXPECT_EQ(finished_->count(), 0);
    EXPECT_TRUE(exists(QStringLiteral("users/guest")));
    EXPECT_EQ(members().size(), 3);
}

// Only an administrator of a group holding the removed account may merge;
// the refusal is shown and the screen stays usable.
TEST_F(MergeMembersScreenTest, RefusesSomeoneWhoAdministersNoGroupOfTheRemovedAccount)
{
    // Ana is still a member, so what stops her is the lack of administrator rights in the guest's
    // one group.
    setGroup(bob_);
    open(QStringLiteral("guest"), me_);
    merge();
    EXPECT_EQ(finished_->count(), 0);
    EXPECT_EQ(banners_,
        QStringList{QStringLiteral("Error merging: mergeUsers: caller (%1) is not an admin of any group containing the "
                                   "account being removed (guest). Merge aborted.")
                .arg(me_)});
    // The button is back to its idle text and can be pressed again, so a failed merge does not
    // lock the screen.
    EXPECT_TRUE(screen_->mergeButton()->isEnabled());
    EXPECT_EQ(screen_->mergeButton()->text(), QStringLiteral("Merge Accounts"));
    EXPECT_TRUE(exists(QStringLiteral("users/guest")));
    EXPECT_EQ(members().size(), 3);
}

// Bob's registered account is kept, so his name and address stay his: the
// screen offers no choice of them, the merge leaves them, and says so.
TEST_F(MergeMembersScreenTest, KeepsARegisteredAccountsOwnNameAndAddress)
{
    // Unlike in the first merge, the kept account is registered and is not the caller's own. That
    // is the case in which its name and address cannot be written.
    open(bob_, QStringLiteral("guest"));
    EXPECT_TRUE(screen_->state().keepA());
    EXPECT_FALSE(screen_->state().primaryDetailsWritable());
    EXPECT_EQ(screen_->findChild<Card*>(QStringLiteral("nameChoice")), nullptr);
    EXPECT_EQ(screen_->findChild<Card*>(QStringLiteral("emailChoice")), nullptr);
    EXPECT_NE(screen_->findChild<QLabel*>(QStringLiteral("keptDetailsNote")), nullptr);
    // The whole document is kept for comparison, so a change to any field of Bob's profile would
    // be noticed.
    const docstore::Map bobBefore = read(QStringLiteral("users/") + bob_);

    merge();
    EXPECT_EQ(finished_->count(), 1);
    EXPECT_EQ(members(), (QStringList{me_, bob_}));
    EXPECT_FALSE(exists(QStringLiteral("users/guest")));
    EXPECT_EQ(read(QStringLiteral("users/") + bob_), bobBefore);
    // The merge itself succeeds, and the second dialog then tells Ana what it left untouched.
    ASSERT_EQ(dialogs_, (QStringList{QStringLiteral("confirmDialog"), QStringLiteral("mergeExceptionsDialog")}));
    EXPECT_TRUE(messages_.last().contains(QStringLiteral("name and e-mail address were left"))) << messages_.last().toStdString();
}

} // namespace
