/*
 * Checks who may archive, delete and restore a group, how the restore window is counted and
 * enforced, and what the confirmation dialogs say and do. A GroupRepository asks a callable for
 * its user, so two repositories act as Alice and Bob on one store without any sign-in. The clock
 * stands still, and soft-deleted groups are written directly with a chosen age, which makes the
 * window's edges exact. In the dialog tests a responder answers in place of a person, recording
 * the texts first.
 */
#include "app/features/groups/group_action_dialogs.h"
#include "app/features/groups/services/soft_delete_expiry.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"

#include "tests/support/app_fixture.h"

#include <QPushButton>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace group_admin_and_expiry_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");
// The one moment that the clock and every deletion time are measured from, so an age in a test is
// exact to the second.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);

// Gives each test two users on the same store and a stopped clock. Group documents are read and
// written raw, past the repository, to check or set up states directly.
class GroupAdminTest : public AppFixture {
protected:
    GroupRepository alice{[] { return kAlice; }};
    GroupRepository bob{[] { return kBob; }};

    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
    }
    void TearDown() override
    {
        // The fixed time is global to the process and would otherwise carry over into later tests.
        Clock::reset();
        AppFixture::TearDown();
    }

    // Alice's group with Bob as a plain member.
    QString sharedGroup()
    {
        // Creating the group makes Alice its administrator; adding Bob gives him membership and
        // nothing more.
        const QString id = await(alice.createGroup(QStringLiteral("Flat"), GroupType::home));
        await(alice.addMember(id, kBob));
        return id;
    }
    docstore::Map group(const QString& id) { return read(QStringLiteral("groups/") + id); }

    // A soft-deleted group written as the store holds it; `deletedAgo` none
    // leaves `deletedAt` unset.
    QString deletedGroup(const QString& id, std::optional<qint64> deletedAgoSecs, const QString& admin = kAlice,
        std::optional<QString> name = QStringLiteral("Trip"))
    {
        // Builds only the fields the expiry check needs. A field is left out rather than written
        // empty when its argument is none, since a missing name and a missing time are cases of
        // their own.
        docstore::Map data;
        if (name)
            data[QStringLiteral("name")] = *name;
        // Both users are members whoever the administrator is, so a group kept from Alice is kept
        // for her lack of rights, not for lack of membership.
        data[QStringLiteral("members")] = docstore::Array{docstore::Value(kAlice), docstore::Value(kBob)};
        data[QStringLiteral("admins")] = docstore::Array{docstore::Value(admin)};
        data[QStringLiteral("deleted")] = true;
        if (deletedAgoSecs)
            data[QStringLiteral("deletedAt")] = fields::timestamp(kNow.addSecs(-*deletedAgoSecs));
        put(QStringLiteral("groups/") + id, std::move(data));
        return id;
    }
};

// A repository call under a readable name. The repository is passed in, so the same action can run
// as Alice or as Bob; the name shows up in failure messages.
struct Action {
    const char* name;
    std::function<QCoro::Task<>(const GroupRepository&, const QString&)> run;
};

// The order matters to a test that runs them all on one group: each action leaves the group there
// for the next, and the permanent deletion, which removes the document, comes last.
const std::vector<Action>& actions()
{
    static const std::vector<Action> all = {
        {"archive", [](const GroupRepository& r, const QString& id) { return r.archiveGroup(id); }},
        {"unarchive", [](const GroupRepository& r, const QString& id) { return r.unarchiveGroup(id); }},
        {"delete", [](const GroupRepository& r, const QString& id) { return r.deleteGroup(id); }},
        {"restore", [](const GroupRepository& r, const QString& id) { return r.restoreGroup(id); }},
        {"permanently delete", [](const GroupRepository& r, const QString& id) { return r.permanentlyDeleteGroup(id); }},
    };
    return all;
}

TEST_F(GroupAdminTest, AMemberWhoIsNoAdministratorIsRefusedEveryActionAndNothingChanges)
{
    const QString id = sharedGroup();
    // Archived and deleted beforehand, so that unarchive and restore would have something to
    // change if Bob got through.
    await(alice.archiveGroup(id));
    await(alice.deleteGroup(id));
    const docstore::Map before = group(id);
    for (const Action& a : actions()) {
        try {
            await(a.run(bob, id));
            // Reached only when the call did not throw, which is the failure here. An exception of
            // another type is not caught and fails the test as well.
            ADD_FAILURE() << a.name << " went through";
        } catch (const docstore::StoreError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("permission-denied")) << a.name;
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Only the group's administrators can "))) << a.name;
        }
    }
    const docstore::Map after = group(id);
    EXPECT_TRUE(after.at(QStringLiteral("archived")).toBool());
    EXPECT_TRUE(after.at(QStringLiteral("deleted")).toBool());
    // The two flags show that nothing was undone; the equal size shows that no refused action
    // added or removed a field.
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(GroupAdminTest, AdministratorsMayDoEachAction)
{
    const QString id = sharedGroup();
    await(alice.addAdmin(id, kBob));
    for (const GroupRepository* who : {&alice, &bob}) {
        // A fresh group for each user, because the last action removes it for good.
        const QString g = await(alice.createGroup(QStringLiteral("G"), GroupType::trip));
        await(alice.addMember(g, kBob));
        await(alice.addAdmin(g, kBob));
        for (const Action& a : actions())
            EXPECT_NO_THROW(await(a.run(*who, g))) << a.name;
        EXPECT_FALSE(exists(QStringLiteral("groups/") + g));
    }
}

TEST_F(GroupAdminTest, TheCreatorIsTheAdministratorWhenTheListIsEmptyAndAMissingGroupIsNotFound)
{
    put(QStringLiteral("groups/old"), {{QStringLiteral("createdBy"), kBob}, {QStringLiteral("admins"), docstore::Array{}},
                                          {QStringLiteral("members"), docstore::Array{docstore::Value(kAlice), docstore::Value(kBob)}}});
    // Alice stands first in the members, yet with an empty administrator list it is the creator,
    // Bob, who decides.
    EXPECT_EQ(errorCodeOf(alice.archiveGroup(QStringLiteral("old"))), QStringLiteral("permission-denied"));
    await(bob.archiveGroup(QStringLiteral("old")));
    EXPECT_TRUE(group(QStringLiteral("old")).at(QStringLiteral("archived")).toBool());

    // A damaged list refuses everyone rather than guessing.
    put(QStringLiteral("groups/odd"), {{QStringLiteral("createdBy"), kBob}, {QStringLiteral("admins"), QStringLiteral("bob")}});
    // Bob is the creator and the text even names him, but a value that is not a list does not fall
    // back to the creator as an empty list does.
    EXPECT_EQ(errorCodeOf(bob.deleteGroup(QStringLiteral("odd"))), QStringLiteral("permission-denied"));

    EXPECT_EQ(errorCodeOf(alice.deleteGroup(QStringLiteral("missing"))), QStringLiteral("not-found"));
    // The refused deletion must not leave a document behind, as a merging write of the deleted
    // flag would.
    EXPECT_FALSE(exists(QStringLiteral("groups/missing")));
    // An empty user id means nobody is signed in. That is answered with its own code, not as a
    // lack of rights.
    GroupRepository nobody{[] { return QString(); }};
    EXPECT_EQ(errorCodeOf(nobody.archiveGroup(QStringLiteral("old"))), QStringLiteral("unauthenticated"));
}

// The restore window, at its edges.

TEST(RestoreWindow, DaysLeftAtTheEdges)
{
    // A negative agoSecs puts the deletion in the future, as a device with a wrong clock could
    // record it.
    struct Case {
        qint64 agoSecs;
        int daysLeft;
        bool passed;
    };
    const qint64 day = 86400;
    // A started day counts as a whole one and the result stays within 0 to 7. After 2.5 days, 4.5
    // remain and give 5; one second short of a day still gives 7; a deletion an hour ahead gives
    // 7, not 8. The products come before the division, so day * 5 / 2 is exactly 216000 seconds.
    for (const Case& c : {Case{0, 7, false}, Case{-3600, 7, false}, Case{-3 * day, 7, false}, Case{day - 1, 7, false},
             Case{day, 6, false}, Case{day * 5 / 2, 5, false}, Case{day * 13 / 2, 1, false}, Case{7 * day - 1, 1, false},
             Case{7 * day, 0, false}, Case{7 * day + 60, 0, true}, Case{30 * day, 0, true}}) {
        const QDateTime deletedAt = kNow.addSecs(-c.agoSecs);
        EXPECT_EQ(restoreDaysLeft(deletedAt, kNow), c.daysLeft) << c.agoSecs;
        // At exactly seven days nothing is left, yet the window has not passed. Zero days left
        // must therefore not be taken as leave to delete.
        EXPECT_EQ(restoreWindowPassed(deletedAt, kNow), c.passed) << c.agoSecs;
    }
}

TEST(RestoreWindow, PanelTexts)
{
    EXPECT_EQ(pendingDeletionTitle(1), QStringLiteral("1 group pending deletion"));
    EXPECT_EQ(pendingDeletionTitle(2), QStringLiteral("2 groups pending deletion"));
    struct Case {
        int days;
        const char* when;
    };
    // Zero is a real case, met at exactly seven days, and is worded as less than a day; one takes
    // the singular.
    for (const Case& c : {Case{0, "less than a day"}, Case{1, "1 day"}, Case{5, "5 days"}})
        EXPECT_EQ(pendingDeletionLine(PendingDeletion{c.days, QStringLiteral("g"), QStringLiteral("Flat")}),
            QStringLiteral("\"Flat\" will be permanently deleted in %1. Restore it from Recently Deleted to keep it.")
                .arg(QString::fromUtf8(c.when)));
}

TEST_F(GroupAdminTest, ExpiryListsTheWindowAndDeletesForGoodOnlyWhatTheUserAdministers)
{
    const qint64 day = 86400;
    deletedGroup(QStringLiteral("recent"), day * 5 / 2);
    // 6.5 days old and without a name: half a day remains, shown as 1, and the missing name
    // becomes "Group".
    deletedGroup(QStringLiteral("late"), day * 13 / 2, kAlice, std::nullopt);
    // Without a deletion time no age can be worked out, so this group is neither listed nor
    // deleted.
    deletedGroup(QStringLiteral("pending"), std::nullopt);
    deletedGroup(QStringLiteral("expiredMine"), 7 * day + 60);
    deletedGroup(QStringLiteral("expiredBobs"), 7 * day + 60, kBob);
    // A document beneath the group, to see what becomes of it when the group document goes.
    put(QStringLiteral("groups/expiredMine/expenses/e1"), {{QStringLiteral("title"), QStringLiteral("Milk")}});

    auto result = await(checkExpiredSoftDeletions(alice, kAlice));
    ASSERT_TRUE(result.has_value());
    // Keyed by id because the order of the result is not part of what is tested.
    std::map<QString, PendingDeletion> byId;
    for (const PendingDeletion& p : *result)
        byId[p.id] = p;
    // Of five deleted groups, two are still inside the window. The expired ones and the one
    // without a time are left out.
    ASSERT_EQ(byId.size(), 2u);
    EXPECT_EQ(byId.at(QStringLiteral("recent")).daysLeft, 5);
    EXPECT_EQ(byId.at(QStringLiteral("recent")).name, QStringLiteral("Trip"));
    EXPECT_EQ(byId.at(QStringLiteral("late")).daysLeft, 1);
    EXPECT_EQ(byId.at(QStringLiteral("late")).name, QStringLiteral("Group"));

    EXPECT_FALSE(exists(QStringLiteral("groups/expiredMine")));
    // What stays of a group deleted for good, as the dialog says.
    EXPECT_TRUE(exists(QStringLiteral("groups/expiredMine/expenses/e1")));
    // Alice may not delete Bob's group for everyone; it is only left out.
    EXPECT_TRUE(exists(QStringLiteral("groups/expiredBobs")));
    EXPECT_TRUE(exists(QStringLiteral("groups/pending")));

    // Bob's own opening deletes it.
    result = await(checkExpiredSoftDeletions(bob, kBob));
    ASSERT_TRUE(result.has_value());
    // The same group survived Alice's check; the only difference now is that the caller
    // administers it.
    EXPECT_FALSE(exists(QStringLiteral("groups/expiredBobs")));
    // Without a user the check succeeds with an empty list, which differs from the missing result
    // that a failure gives.
    EXPECT_TRUE(await(checkExpiredSoftDeletions(alice, QString())).value().empty());
}

TEST_F(GroupAdminTest, AFailingPermanentDeletionEndsTheCheckWithNothing)
{
    int cleanups = 0;
    // The second argument is a clean-up that the repository runs during a permanent deletion. This
    // one succeeds once and throws on its second call.
    GroupRepository failing{[] { return kAlice; }, [&](QString) -> QCoro::Task<> {
                                if (++cleanups == 2)
                                    throw std::runtime_error("trip clean-up failed");
                                co_return;
                            }};
    for (const char* id : {"a", "b", "c"})
        deletedGroup(QString::fromLatin1(id), 8 * 86400);
    const auto result = await(checkExpiredSoftDeletions(failing, kAlice));
    // No result at all, although one group was already deleted: a partial list is not handed out.
    EXPECT_FALSE(result.has_value());
    int left = 0;
    for (const char* id : {"a", "b", "c"})
        left += exists(QStringLiteral("groups/") + QString::fromLatin1(id)) ? 1 : 0;
    // The check stops at the first failure; a third call would mean it had gone on to the
    // remaining group.
    EXPECT_EQ(cleanups, 2);
    // One of three is gone. The group whose clean-up threw is still there, so the clean-up comes
    // before the removal of its document.
    EXPECT_EQ(left, 2);
}

// The confirmations: their texts, and that only the confirm button writes.

class GroupActionDialogTest : public GroupAdminTest {
protected:
    void SetUp() override
    {
        GroupAdminTest::SetUp();
        window_.resize(600, 400);
        window_.show();
        BannerQueue::instance().attach(&window_);
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
        // Called with each dialog in place of a person. The texts are copied before the answer is
        // given, because answering closes the dialog.
        setAppDialogResponder([this](AppDialog& d) {
            title_ = d.title();
            message_ = d.messageLabel()->text();
            confirm_ = d.findChild<QPushButton*>(QStringLiteral("confirmButton"))->text();
            if (answer_)
                answer_(d);
        });
    }
    void TearDown() override
    {
        // The responder captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        GroupAdminTest::TearDown();
    }

    QWidget window_;
    QString title_, message_, confirm_;
    QStringList banners_;
    // How the next dialog is answered. A test sets it before starting an action and may change it
    // between actions.
    std::function<void(AppDialog&)> answer_;
};

TEST_F(GroupActionDialogTest, TheConfirmationsSayWhatHappens)
{
    struct Case {
        GroupActionTexts texts;
        const char* title;
        const char* message;
        const char* confirm;
        bool destructive;
    };
    const QString name = QStringLiteral("Flat");
    const std::vector<Case> cases = {
        {listArchiveTexts(name), "Archive group", "Archive \"Flat\"? It will become read-only. You can unarchive it later.",
            "Archive", false},
        {listDeleteTexts(name), "Delete group",
            "Delete \"Flat\"? It will be moved to Recently Deleted and can be restored within 7 days.", "Delete", true},
        {detailArchiveTexts(), "Archive Group",
            "Archiving this group will make it read-only. You can unarchive it later. All expenses and balances will be preserved.",
            "Archive", false},
        {detailUnarchiveTexts(), "Unarchive Group",
            "This will make the group active again. You will be able to add expenses and modify the group.", "Unarchive", false},
        {detailDeleteTexts(), "Delete Group",
            "This will move the group to Recently Deleted. You can restore it there within 7 days; after that it is deleted for good.",
            "Delete", true},
        {permanentDeleteTexts(name), "Permanently delete?",
            "\"Flat\" will be deleted immediately and cannot be restored. Its expenses, payments and activity stay stored, "
            "but no screen will show them again.",
            "Delete permanently", true},
    };
    // Dismissing is enough here: the responder has already recorded the texts, and every
    // confirmation must then come back false.
    answer_ = [](AppDialog& d) { d.dismiss(); };
    for (const Case& c : cases) {
        EXPECT_EQ(c.texts.destructive, c.destructive) << c.title;
        EXPECT_FALSE(await(confirmGroupAction(c.texts, &window_))) << c.title;
        EXPECT_EQ(title_, QString::fromUtf8(c.title));
        EXPECT_EQ(message_, QString::fromUtf8(c.message));
        EXPECT_EQ(confirm_, QString::fromUtf8(c.confirm));
    }
    // A soft delete never claims to be for good.
    for (const GroupActionTexts& t : {listDeleteTexts(name), detailDeleteTexts()})
        EXPECT_FALSE(t.message.contains(QStringLiteral("cannot be undone")));
    EXPECT_EQ(detailDeleteMenuSubtitle(), QStringLiteral("Move to Recently Deleted"));
}

TEST_F(GroupActionDialogTest, OnlyTheConfirmButtonWritesAndTheBannerTellsTheOutcome)
{
    const QString id = sharedGroup();
    // Wraps the call without starting it, so nothing is written until the action is confirmed. The
    // repository is captured by reference and must outlive the callable, which the fixture's
    // members do.
    const auto archiveAs = [id](const GroupRepository& who) {
        return std::function<QCoro::Task<>()>([&who, id] { return who.archiveGroup(id); });
    };
    // A guarded pointer, which turns null if the window is destroyed while the action is still
    // waiting.
    QPointer<QWidget> screen(&window_);

    // Both ways of saying no, the cancel button and closing the dialog, have to end the same: no
    // write and no banner.
    for (const auto& no : std::vector<std::function<void(AppDialog&)>>{
             [](AppDialog& d) { d.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); },
             [](AppDialog& d) { d.dismiss(); }}) {
        answer_ = no;
        EXPECT_FALSE(await(runGroupAction(listArchiveTexts(QStringLiteral("Flat")), archiveAs(alice), screen)));
    }
    // The field is absent, not false: a new group carries no archived field, so its presence would
    // betray a write.
    EXPECT_FALSE(group(id).count(QStringLiteral("archived")));
    EXPECT_TRUE(banners_.isEmpty());

    answer_ = [](AppDialog& d) { d.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); };
    // Confirmed this time, but the store call is refused. The false result alone does not tell
    // this from a cancel; the banner does.
    EXPECT_FALSE(await(runGroupAction(listArchiveTexts(QStringLiteral("Flat")), archiveAs(bob), screen)));
    EXPECT_FALSE(group(id).count(QStringLiteral("archived")));
    EXPECT_EQ(banners_, QStringList{QStringLiteral("Error archiving group: Only the group's administrators can archive this group.")});
    // Takes the error banner away first, since banners_ grows when a banner is shown and the queue
    // still holds the earlier one.
    BannerQueue::instance().hideCurrent();
    EXPECT_TRUE(await(runGroupAction(listArchiveTexts(QStringLiteral("Flat")), archiveAs(alice), screen)));
    EXPECT_TRUE(group(id).at(QStringLiteral("archived")).toBool());
    // One banner for the refusal and one for the success; the two cancelled runs added none.
    ASSERT_EQ(banners_.size(), 2);
    EXPECT_EQ(banners_[1], QStringLiteral("Group archived"));
}

} // namespace

} // namespace group_admin_and_expiry_test
