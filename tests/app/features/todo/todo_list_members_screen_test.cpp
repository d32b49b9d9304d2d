// The members screen as a person sees it: the pills and remove buttons of
// the rows, the search's message, the guest dialog's checks and the linked
// group's card.
#include "app/features/todo/screens/todo_list_members_screen.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"

#include "tests/app/features/todo/todo_list_members_fixture.h"
#include "tests/support/list_members_screen_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace todo_members_test;
using testing_support::await;

namespace {

class MembersScreenTest
    : public list_members_test::ListMembersScreenFixture<TodoListMembersScreen, TodoList> {
protected:
    MembersScreenTest()
        : ListMembersScreenFixture(QSize(420, 640))
    {
    }
    void SetUp() override
    {
        // One user of each kind that a row can show: ada has a name, bob has only an address, and
        // gil is a guest. The second list is the stored membership that the screen loads.
        w->users = {membersTestUser("ada", "ada@example.org", "Ada"), membersTestUser("bob", "bob@example.org"),
            membersTestUser("gil", "gil@example.org", "Gil", true)};
        w->stored = QStringList{"ada", "bob", "gil"};
    }
};

TEST_F(MembersScreenTest, RowsShowOwnerAndGuestPillsAndRemoveOnlyWhereAllowed)
{
    // The viewer is set before the screen opens. With bob looking at ada's list, his own row and
    // the creator's row lose the button, which leaves gil as the one removable member.
    w->me = QStringLiteral("bob");
    open(membersTestList("ada", {"ada", "bob", "gil"}));
    // The page shown is the scroll area the rows are in.
    ASSERT_TRUE(screen->currentBody()->isAncestorOf(screen->listWidget()));
    struct Expect {
        const char* id;
        bool owner;
        bool guest;
        bool removable;
        const char* title;
    };
    for (const Expect& e : {Expect{"ada", true, false, false, "Ada"}, Expect{"bob", false, false, false, "bob@example.org"},
             Expect{"gil", false, true, true, "Gil"}}) {
        SCOPED_TRACE(e.id);
        QWidget* r = row(e.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("rowTitle"))->text(), QString::fromLatin1(e.title));
        // findChild gives null when no such child exists, so comparing the pointer with null tells
        // whether the pill is there and can be held against the expected flag.
        EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("ownerPill")) != nullptr, e.owner);
        EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("guestTag")) != nullptr, e.guest);
        auto* remove = r->findChild<QToolButton*>(QStringLiteral("removeMemberButton"));
        EXPECT_EQ(remove != nullptr, e.removable);
        if (remove) {
            EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove from list"));
        }
    }
    // The e-mail goes under a name, and is not repeated for a nameless one.
    EXPECT_EQ(row("ada")->findChild<QLabel*>(QStringLiteral("rowSubtitle"))->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(row("bob")->findChild<QLabel*>(QStringLiteral("rowSubtitle")), nullptr);
    // The list was opened without a linked group, so there is no card at all.
    EXPECT_EQ(screen->linkedGroupCard(), nullptr);
}

TEST_F(MembersScreenTest, SearchShowsItsMessageAfterTheDelayAndClearingBringsTheMembersBack)
{
    open(membersTestList("ada", {"ada", "bob", "gil"}));
    // Kept so that the end of the test can check that this very page comes back, and not a new one
    // like it.
    QWidget* membersPage = screen->currentBody();
    screen->searchField()->setText(QStringLiteral("q"));
    // Progress shows as soon as text is entered, before the delay has run out.
    EXPECT_EQ(screen->currentBody()->objectName(), QStringLiteral("membersProgress"));
    // The delay is ended by hand, so the test need not sit it out. No users were set to be found,
    // which leads to the message.
    screen->state().fireSearchTimer();
    settle();
    EXPECT_EQ(screen->currentBody(), screen->messageLabel());
    EXPECT_EQ(screen->messageLabel()->text(), QStringLiteral("No users found matching \"q\""));
    screen->searchField()->clear();
    // Checked without settling first: clearing the field switches the page back at once.
    EXPECT_EQ(screen->currentBody(), membersPage);
}

TEST_F(MembersScreenTest, TheGuestDialogRefusesAMissingNameAndABadAddress)
{
    QStringList errors;
    // Plays the person inside one dialog. The first two clicks are refused and leave it open with
    // an error, which is noted each time; the third is accepted.
    setAppDialogResponder([&](AppDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("guestName"));
        auto* email = d.findChild<QLineEdit*>(QStringLiteral("guestEmail"));
        auto* confirm = d.findChild<QPushButton*>(QStringLiteral("addMemberConfirm"));
        auto* error = d.findChild<QLabel*>(QStringLiteral("guestError"));
        EXPECT_EQ(email->placeholderText(), QStringLiteral("Invitation will be sent"));
        confirm->click();
        errors << error->text();
        name->setText(QStringLiteral("Zoe"));
        email->setText(QStringLiteral("zoe@example"));
        confirm->click();
        errors << error->text();
        // The spaces around the address are deliberate: it is accepted, and the result holds it
        // trimmed.
        email->setText(QStringLiteral(" zoe@example.org "));
        confirm->click();
    });
    const std::optional<TodoGuestInput> input = await(TodoListMembersScreen::askForGuest(nullptr));
    EXPECT_EQ(errors, (QStringList{"Name is required", "Enter a valid email address"}));
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->name, QStringLiteral("Zoe"));
    EXPECT_EQ(input->email, QStringLiteral("zoe@example.org"));

    // Replaces the first responder. Cancelling gives an empty optional, which a caller can tell
    // apart from a guest without an address.
    setAppDialogResponder([](AppDialog& d) { d.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); });
    EXPECT_FALSE(await(TodoListMembersScreen::askForGuest(nullptr)).has_value());
}

TEST_F(MembersScreenTest, ALinkedListShowsItsGroupAndSyncsFromIt)
{
    // The group has ada and bob while the list also has gil, so a sync has to drop gil.
    w->group = TodoLinkedGroup{QStringLiteral("Flatmates"), {QStringLiteral("ada"), QStringLiteral("bob")}};
    open(membersTestList("ada", {"ada", "bob", "gil"}, QStringLiteral("g1")));
    ASSERT_NE(screen->linkedGroupCard(), nullptr);
    EXPECT_EQ(screen->linkedGroupLabel()->text(), QStringLiteral("Linked to \"Flatmates\". Tap Sync to refresh members."));
    EXPECT_EQ(screen->syncButton()->text(), QStringLiteral("Sync"));
    screen->syncButton()->click();
    // A click gives no task to await, so the test waits first for the recorded write and then for
    // the button to be enabled again. The rows are looked at only after that, when the sync has
    // ended.
    ASSERT_TRUE(testing_support::waitUntil([&] { return w->calls.contains(QStringLiteral("sync l1 ada,bob")); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->syncButton()->isEnabled(); }));
    EXPECT_EQ(row("gil"), nullptr);
    EXPECT_NE(row("bob"), nullptr);
}

} // namespace
