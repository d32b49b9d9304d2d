// The idea list members screen as a person sees it: badges, the remove
// button that comes with the pointer and stays in the row's menu, the guest
// dialog's error line and the group card's Sync while it runs.
#include "app/features/ideas/ideas_members_routes.h"
#include "app/features/ideas/screens/idea_list_members_screen.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/placeholder_page.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/spinner.h"

#include "tests/app/features/ideas/idea_list_members_fixture.h"
#include "tests/support/list_members_screen_fixture.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace idea_members_screen_test {

using namespace idea_members_test;
using testing_support::await;

namespace {

class IdeaMembersScreenTest
    : public list_members_test::ListMembersScreenFixture<IdeaListMembersScreen, IdeaList, IdeaMembersWorld> {
protected:
    IdeaMembersScreenTest()
        : ListMembersScreenFixture(QSize(900, 640))
    {
    }
    // The person looking is bob, who is neither the creator nor a guest. That gives three
    // different rows: ada as the creator, bob as oneself and gil as a guest. He has no name on
    // purpose, so his row shows what stands in for one.
    void SetUp() override
    {
        w->me = QStringLiteral("bob");
        w->users = {ideaMember("ada", "ada@example.org", "Ada"), ideaMember("bob", "bob@example.org"),
            ideaMember("gil", "gil@example.org", "Gil", true)};
        w->stored = QStringList{"ada", "bob", "gil"};
    }
};

TEST_F(IdeaMembersScreenTest, RowsCarryTheirBadgesAndTheCreatorCanBeRemovedFromTheRowsMenu)
{
    open(ideaMembersList("ada", {"ada", "bob", "gil"}));
    ASSERT_TRUE(screen->currentBody()->isAncestorOf(screen->listWidget()));
    struct Expect {
        const char* id;
        const char* title;
        bool owner;
        bool guest;
        bool removable;
    };
    // For bob the title falls back to his address, and he gets no remove button because the row is
    // his own. Being the creator doesn't protect ada: her row has both the owner pill and the
    // button.
    for (const Expect& e : {Expect {"ada", "Ada", true, false, true}, Expect {"bob", "bob@example.org", false, false, false},
             Expect {"gil", "Gil", false, true, true}}) {
        SCOPED_TRACE(e.id);
        QWidget* r = row(e.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("rowTitle"))->text(), QString::fromLatin1(e.title));
        EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("ownerPill")) != nullptr, e.owner);
        EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("guestTag")) != nullptr, e.guest);
        // This checks that the button exists, not that it shows. A removable row holds the button
        // hidden until the pointer enters, so a visibility check would fail here even for ada and
        // gil.
        EXPECT_EQ(r->findChild<QToolButton*>(QStringLiteral("removeMemberButton")) != nullptr, e.removable);
    }
    // The address goes under a name and is not repeated for a nameless one.
    EXPECT_EQ(row("ada")->findChild<QLabel*>(QStringLiteral("rowSubtitle"))->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(row("bob")->findChild<QLabel*>(QStringLiteral("rowSubtitle")), nullptr);

    // The creator's red button comes with the pointer.
    QWidget* creator = row("ada");
    auto* remove = creator->findChild<QToolButton*>(QStringLiteral("removeMemberButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isVisible());
    // The events go straight to the row, so the result doesn't depend on where the real pointer
    // is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(creator, &enter);
    EXPECT_TRUE(remove->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(creator, &leave);
    EXPECT_FALSE(remove->isVisible());

    // And from the menu: the dialog names them, "Remove" takes them off.
    QStringList asked;
    // The responder has to be in place before the menu action is triggered, because it answers the
    // confirmation that the action opens. It notes the title and message first and then clicks, so
    // the texts can be compared after the dialog is gone.
    setAppDialogResponder([&](AppDialog& d) {
        asked << d.title() << d.messageLabel()->text();
        d.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    });
    const QPoint at = creator->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, creator->mapToGlobal(at));
    // sendEvent returns only after the row has handled the event, so the open menu can be looked
    // up on the next lines without waiting.
    QApplication::sendEvent(creator, &click);
    RowActions* actions = RowActions::of(creator);
    ASSERT_NE(actions, nullptr);
    ASSERT_NE(actions->openMenu(), nullptr);
    ASSERT_EQ(actions->openMenu()->actions().size(), 1);
    EXPECT_EQ(actions->openMenu()->actions().front()->text(), QStringLiteral("Remove from list"));
    actions->openMenu()->actions().front()->trigger();
    actions->openMenu()->close();
    ASSERT_TRUE(testing_support::waitUntil([&] { return w->calls.contains(QStringLiteral("remove l1 ada")); }));
    EXPECT_EQ(asked, (QStringList{"Remove member", "Remove Ada from this list?"}));
    // Waiting for gil as well as for ada's absence keeps a list that is briefly empty during the
    // reload from passing as a finished removal.
    ASSERT_TRUE(testing_support::waitUntil([&] { return row("ada") == nullptr && row("gil") != nullptr; }));
}

TEST_F(IdeaMembersScreenTest, TheGuestDialogKeepsItsErrorLineUntilTheInputWillDo)
{
    QStringList errors;
    // One responder plays the whole conversation. The first two confirm clicks are refused and
    // leave the dialog open, so the same field pointers serve until the third click is accepted
    // and ends it.
    setAppDialogResponder([&](AppDialog& d) {
        EXPECT_EQ(d.title(), QStringLiteral("Create new member"));
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("guestName"));
        auto* email = d.findChild<QLineEdit*>(QStringLiteral("guestEmail"));
        auto* confirm = d.findChild<QPushButton*>(QStringLiteral("addMemberConfirm"));
        auto* error = d.findChild<QLabel*>(QStringLiteral("guestError"));
        EXPECT_EQ(email->placeholderText(), QStringLiteral("Invitation will be sent"));
        confirm->click();
        // isVisibleTo asks whether the label would show if the dialog did, so the answer holds
        // even when the dialog itself isn't on screen. A hidden label is noted as an empty string,
        // which is the second entry expected below.
        errors << (error->isVisibleTo(&d) ? error->text() : QString());
        // Typing a name clears the complaint at once.
        QTest::keyClicks(name, QStringLiteral("zoe kay"));
        errors << (error->isVisibleTo(&d) ? error->text() : QString());
        // The field capitalises each word as it is typed: "zoe kay" went in as single key presses
        // and reads "Zoe Kay" before anything is confirmed.
        EXPECT_EQ(name->text(), QStringLiteral("Zoe Kay"));
        email->setText(QStringLiteral("zoe@example"));
        confirm->click();
        errors << error->text();
        email->setText(QStringLiteral(" zoe@example.org "));
        confirm->click();
    });
    const std::optional<IdeaGuestInput> input = await(IdeaListMembersScreen::askForGuest(nullptr));
    EXPECT_EQ(errors, (QStringList{"Name is required", "", "Enter a valid email address"}));
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->name, QStringLiteral("Zoe Kay"));
    EXPECT_EQ(input->email, QStringLiteral("zoe@example.org"));

    // Cancelling gives an empty optional, which a caller can tell apart from a guest entered
    // without an address.
    setAppDialogResponder([](AppDialog& d) { d.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); });
    EXPECT_FALSE(await(IdeaListMembersScreen::askForGuest(nullptr)).has_value());
}

TEST_F(IdeaMembersScreenTest, SyncTurnsItsRingWhileItRunsAndTheSearchShowsItsMessage)
{
    // The stored members are ada, bob and gil, while the group has only ada and bob, so a sync
    // must drop gil and nobody else.
    w->group = IdeaLinkedGroup {QStringLiteral("Lisbon"), {QStringLiteral("ada"), QStringLiteral("bob")}};
    open(ideaMembersList("ada", {"ada", "bob", "gil"}, QStringLiteral("g1")));
    ASSERT_NE(screen->linkedGroupCard(), nullptr);
    EXPECT_EQ(screen->linkedGroupLabel()->text(), QStringLiteral("Linked to \"Lisbon\". Tap Sync to refresh members."));

    // The delay is set only after the screen has opened, so the first load stays quick and the
    // sync's own read of the group is slow enough to be caught halfway, with the button disabled
    // and the ring showing.
    w->groupDelay = std::chrono::milliseconds(150);
    screen->syncButton()->click();
    settleIdeaMembers();
    EXPECT_FALSE(screen->syncButton()->isEnabled());
    EXPECT_TRUE(screen->syncSpinner()->isVisible());
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->syncButton()->isEnabled(); }));
    EXPECT_FALSE(screen->syncSpinner()->isVisible());
    EXPECT_EQ(screen->syncButton()->text(), QStringLiteral("Sync"));
    EXPECT_TRUE(w->calls.contains(QStringLiteral("sync l1 ada,bob")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return row("gil") == nullptr; }));

    screen->searchField()->setText(QStringLiteral("q"));
    // The progress body appears as soon as there is text, before any search has been sent. Firing
    // the timer by hand then replaces the wait for typing to stop.
    EXPECT_EQ(screen->currentBody()->objectName(), QStringLiteral("membersProgress"));
    screen->state().fireSearchTimer();
    settleIdeaMembers();
    EXPECT_EQ(screen->currentBody(), screen->messageLabel());
    EXPECT_EQ(screen->messageLabel()->text(), QStringLiteral("No users found matching \"q\""));
}

TEST_F(IdeaMembersScreenTest, TheRouteOpensTheScreenAndRefusesAListWithoutAnId)
{
    registerIdeasMembersRoutes();
    QVariantMap params {{QStringLiteral("listId"), QStringLiteral("l1")}, {QStringLiteral("name"), QStringLiteral("Lisbon Ideas")},
        {QStringLiteral("createdBy"), QStringLiteral("ada")}, {QStringLiteral("members"), QStringList {"ada", "bob"}},
        {QStringLiteral("linkedGroupId"), QStringLiteral("g1")}};
    // The registry returns a bare pointer, and the unique_ptr takes ownership of the widget,
    // whichever type the route chose to build.
    std::unique_ptr<QWidget> opened(ScreenRegistry::instance().build(screens::kIdeaListMembers, params));
    auto* members = qobject_cast<IdeaListMembersScreen*>(opened.get());
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->state().headerTitle(), QStringLiteral("Members \u2014 Lisbon Ideas"));
    EXPECT_EQ(members->state().list().members, (QStringList {"ada", "bob"}));
    EXPECT_EQ(members->state().list().linkedGroupId, QStringLiteral("g1"));

    params.remove(QStringLiteral("linkedGroupId"));
    // The new screen is built before reset deletes the old one, so for a moment two screens for
    // the same list are alive. Without a group id the route still opens the screen, only unlinked.
    opened.reset(ScreenRegistry::instance().build(screens::kIdeaListMembers, params));
    EXPECT_FALSE(qobject_cast<IdeaListMembersScreen*>(opened.get())->state().isLinked());

    params.remove(QStringLiteral("listId"));
    opened.reset(ScreenRegistry::instance().build(screens::kIdeaListMembers, params));
    // A missing list id gives a placeholder page, not a null pointer, so whoever opens the route
    // still gets a widget to show.
    EXPECT_NE(qobject_cast<PlaceholderPage*>(opened.get()), nullptr);
}

} // namespace

} // namespace idea_members_screen_test
