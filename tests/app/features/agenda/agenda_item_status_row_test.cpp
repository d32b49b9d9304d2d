// The item's status row: the moves each status offers, and what agreeing,
// confirming and cancelling leave in the agenda and the to-do lists, on the
// embedded store with the app's own backend.

#include "app/features/agenda/screens/agenda_item_status_row.h"
#include "app/features/agenda/screens/agenda_status_chip.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/chip.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_item_status_row_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// The fixture signs up one account, stores a group with that account and bob as members, and hands
// the row a context that records calls instead of acting on them. A move therefore takes three
// steps: runMove asks the dialog responder where a choice is needed, the write lands in busy_ as
// an action, and the fixture's runBusy awaits it. The tests then read the result back through the
// repositories, not from the row. The menu and task text are also checked in plain tests that need
// no store.
QString s(const char* text) { return QString::fromUtf8(text); }

// The email fills both the second and the third constructor argument, and an empty name leaves
// displayName as the constructor made it. Bob is built that way, so his chip has to fall back to
// his address.
User member(const QString& id, const char* name, const char* email)
{
    User u(id, s(email), s(email));
    if (*name)
        u.displayName = s(name);
    return u;
}

class AgendaItemStatusRowTest : public AppFixture {
protected:
    // The base set-up comes first, because signUp and put work on the app it prepares. Bob has no
    // account here, only an id in the member list. window_ is the context object of the banner
    // connection, so the process-wide queue stops calling the lambda once the fixture is
    // destroyed.
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(me_)}};
        group[s("members")] = docstore::Array {docstore::Value(me_), docstore::Value(s("bob"))};
        group[s("admins")] = docstore::Array {docstore::Value(me_)};
        put(s("groups/g1"), group);
        BannerQueue::instance().attach(&window_);
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_,
            [this](const QString& text) { banners_ << text; });
    }
    // The dialog responder and the banner queue outlive a test. A responder left behind would
    // answer the next test's dialogs through captures that are gone, and the queue must let go of
    // window_ before the fixture destroys it.
    void TearDown() override
    {
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Dereferences the result unchecked, so call it only for an item that is still in the store.
    AgendaItem stored(const QString& id) { return *await(agenda_.getItem(id)); }
    QString addItem(const char* title, std::optional<QString> location)
    {
        AgendaItem item;
        item.title = s(title);
        item.locationName = std::move(location);
        return await(agenda_.addItem(item));
    }

    // The item is a snapshot taken at this call. After a move the row knows the new status only if
    // it is given a fresh context through setContext.
    AgendaItemSectionContext context(const QString& itemId, bool admin = true)
    {
        AgendaItemSectionContext c;
        c.groupId = s("g1");
        c.itemId = itemId;
        c.item = stored(itemId);
        c.members = {member(me_, "Ada", "ada@example.org"), member(s("bob"), "", "bob@example.org")};
        c.isAdmin = admin;
        c.currentUid = me_;
        c.repository = agenda_;
        // Queued rather than run, so a test can tell that a move started nothing (busy_ is empty)
        // or take the action and look at its failure.
        c.runBusy = [this](AgendaItemSectionContext::BusyAction action) { busy_.push_back(std::move(action)); };
        c.reload = [this] { ++reloads_; };
        return c;
    }
    // Runs the busy actions the row started, as the screen would.
    void runBusy()
    {
        std::vector<AgendaItemSectionContext::BusyAction> actions;
        // Swapped out first: an action that queued another one while being awaited would otherwise
        // grow the vector under the loop. Such a newcomer waits for the next call.
        actions.swap(busy_);
        for (const AgendaItemSectionContext::BusyAction& action : actions)
            await(action());
    }
    // The agree dialog answered: the member chip and list at these places.
    void answerAgree(int memberIndex, int listIndex)
    {
        // The indices are captured by value, since the responder runs after answerAgree has
        // returned, when the row opens its dialog.
        setAppDialogResponder([memberIndex, listIndex](AppDialog& dialog) {
            auto* form = qobject_cast<AgendaAgreeForm*>(dialog.body());
            // A failed ASSERT leaves only this lambda: the dialog then gets no click from here.
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(dialog.title(), s("Set Agreed – Pending Booking"));
            // A negative index clicks no chip and so keeps the member the form preselected.
            if (memberIndex >= 0)
                form->memberChips().at(memberIndex)->click();
            form->listBox()->setCurrentIndex(listIndex);
            dialog.findChild<QPushButton*>(s("confirmButton"))->click();
        });
    }

    QString me_;
    // The id must match the group stored in SetUp and the groupId given to context, or items and
    // links would point to different groups.
    const AgendaRepository agenda_ {s("g1")};
    const TodoRepository todo_;
    QWidget window_;
    QStringList banners_;
    std::vector<AgendaItemSectionContext::BusyAction> busy_;
    int reloads_ = 0;
};

} // namespace

// The expected texts are in menu order, so a reordered menu fails too. A cancelled item can still
// be confirmed, which is the one way out of that status.
TEST(AgendaStatusMenuTest, EachStatusOffersItsMovesAndNoneLeadsBackToProposed)
{
    const struct {
        AgendaStatus status;
        QStringList texts;
    } cases[] = {
        {AgendaStatus::proposed, {s("Set Agreed – Pending Booking"), s("Confirm"), s("Cancel")}},
        {AgendaStatus::agreedPendingBooking, {s("Confirm"), s("Cancel")}},
        {AgendaStatus::confirmed, {s("Cancel")}},
        {AgendaStatus::cancelled, {s("Confirm")}},
    };
    for (const auto& c : cases) {
        QStringList texts;
        for (const AgendaStatusMenuEntry& e : agendaStatusMenuEntries(c.status)) {
            texts << e.text;
            // Only a proposed item can be agreed.
            if (e.move == AgendaStatusMove::agree)
                EXPECT_EQ(c.status, AgendaStatus::proposed);
        }
        EXPECT_EQ(texts, c.texts) << agendaStatusName(c.status).toStdString();

        AgendaItemSectionContext context;
        context.item.status = c.status;
        context.isAdmin = true;
        // No move is run in this test, so a backend without functions is enough.
        AgendaItemStatusRow admin(context, AgendaStatusBackend {});
        EXPECT_EQ(admin.menuTexts(), c.texts);
        EXPECT_EQ(admin.chip()->text(), agendaStatusLabel(c.status));
        EXPECT_EQ(admin.menuButton()->toolTip(), s("Set status"));
        EXPECT_FALSE(admin.menuButton()->isHidden());
        context.isAdmin = false;
        AgendaItemStatusRow member(context, AgendaStatusBackend {});
        EXPECT_TRUE(member.menuButton()->isHidden());
        EXPECT_TRUE(member.menuTexts().isEmpty());
    }
}

TEST(AgendaStatusMenuTest, TheBookingTaskNamesTheItemAndItsPlace)
{
    AgendaItem item;
    item.title = s("Museum visit");
    item.locationName = s("City Museum");
    AgendaBookingTaskText text = agendaBookingTaskText(item);
    EXPECT_EQ(text.title, s("Book: Museum visit"));
    EXPECT_EQ(text.description, s("Location: City Museum"));
    item.locationName.reset();
    // Without a place the description is absent altogether, not a "Location:" with nothing after
    // it.
    EXPECT_FALSE(agendaBookingTaskText(item).description);
}

TEST_F(AgendaItemStatusRowTest, AgreeingPutsTheTaskInTheChosenListForTheChosenMember)
{
    const QString first = await(todo_.createList(s("Errands"), 0xFF4CAF50));
    const QString trip = await(todo_.createList(s("Trip jobs"), 0xFF4CAF50));
    const QString id = addItem("Museum visit", s("City Museum"));
    AgendaItemStatusRow row(context(id));
    // The places count from 0: member 1 is bob, second in the context, and list 1 is the second
    // list made. Neither is the preselected one, so a form that ignored the answer would fail
    // below.
    answerAgree(1, 1);
    // This only queues the write; the task and the agreement are stored when runBusy awaits the
    // action.
    await(row.runMove(AgendaStatusMove::agree));
    runBusy();

    EXPECT_TRUE(await(todo_.getTasksForList(first)).isEmpty());
    const QList<TodoTask> tasks = await(todo_.getTasksForList(trip));
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].title, s("Book: Museum visit"));
    EXPECT_EQ(tasks[0].description, s("Location: City Museum"));
    EXPECT_EQ(tasks[0].assignedTo, s("bob"));
    EXPECT_EQ(tasks[0].linkedAgendaGroupId, s("g1"));
    EXPECT_EQ(tasks[0].linkedAgendaItemId, id);
    const AgendaItem agreed = stored(id);
    EXPECT_EQ(agreed.status, AgendaStatus::agreedPendingBooking);
    EXPECT_EQ(agreed.linkedTaskListId, trip);
    // The link runs both ways: the task names its group and item, the item names its list and
    // task. Confirming relies on the item's side to find the task.
    EXPECT_EQ(agreed.linkedTaskId, tasks[0].id);
    EXPECT_EQ(reloads_, 1);
}

TEST_F(AgendaItemStatusRowTest, TheDialogPreselectsAndKeepsAMemberChosen)
{
    const QList<TodoListSummary> lists {{0, s("l1"), s("Errands")}, {0, s("l2"), s("Trip")}};
    AgendaAgreeForm form({member(s("a"), "Ada", "a@x.org"), member(s("b"), "", "b@x.org")}, lists);
    ASSERT_EQ(form.memberChips().size(), 2u);
    EXPECT_EQ(form.memberChips()[1]->text(), s("b@x.org"));
    EXPECT_EQ(form.choice(), (AgendaAgreeChoice {s("a"), s("l1")}));
    // Pressed twice on purpose: a second press on the chosen chip must not clear it, as it would
    // on an ordinary toggle.
    form.memberChips()[1]->click();
    form.memberChips()[1]->click();
    EXPECT_TRUE(form.memberChips()[1]->isSelected());
    EXPECT_EQ(form.choice().assigneeId, s("b"));
    // Nobody loaded: no chips, and the task goes to nobody.
    AgendaAgreeForm empty({}, lists);
    EXPECT_TRUE(empty.memberChips().empty());
    EXPECT_EQ(empty.choice(), (AgendaAgreeChoice {std::nullopt, s("l1")}));
}

TEST_F(AgendaItemStatusRowTest, CancellingTheDialogOrHavingNoListOfOneselfWritesNothing)
{
    const QString id = addItem("Gelato", std::nullopt);
    AgendaItemStatusRow row(context(id));
    // Only a list shared with the administrator, none of their own.
    docstore::Map shared {{s("name"), docstore::Value(s("Bob's"))}, {s("createdBy"), docstore::Value(s("bob"))},
        {s("ownerId"), docstore::Value(s("bob"))}, {s("sortOrder"), docstore::Value(0)}};
    shared[s("members")] = docstore::Array {docstore::Value(s("bob")), docstore::Value(me_)};
    put(s("todoLists/shared1"), shared);
    bool asked = false;
    // If the dialog did open, dismissing it would let the move end, and the flag would report it.
    setAppDialogResponder([&](AppDialog& dialog) {
        asked = true;
        dialog.dismiss();
    });
    await(row.runMove(AgendaStatusMove::agree));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(busy_.empty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !banners_.isEmpty(); }));
    EXPECT_EQ(banners_.first(), s("No to-do lists found. Create a list in the Tasks section first."));

    const QString list = await(todo_.createList(s("Trip jobs"), 0xFF4CAF50));
    // With a list of her own the dialog does open. The flag is still false from the first half, so
    // it proves that this answer was asked for.
    setAppDialogResponder([&](AppDialog& dialog) {
        asked = true;
        dialog.findChild<QPushButton*>(s("cancelButton"))->click();
    });
    await(row.runMove(AgendaStatusMove::agree));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(busy_.empty());
    EXPECT_TRUE(await(todo_.getTasksForList(list)).isEmpty());
    EXPECT_EQ(stored(id).status, AgendaStatus::proposed);
    EXPECT_EQ(reloads_, 0);
}

TEST_F(AgendaItemStatusRowTest, AnAgreementThatCannotBeRecordedTakesItsTaskAway)
{
    const QString list = await(todo_.createList(s("Trip jobs"), 0xFF4CAF50));
    const QString id = addItem("Forum", std::nullopt);
    AgendaItemStatusRow row(context(id));
    // The item goes while the dialog is open: the task is made, the
    // agreement is not.
    setAppDialogResponder([&](AppDialog& dialog) {
        await(agenda_.deleteItem(id));
        dialog.findChild<QPushButton*>(s("confirmButton"))->click();
    });
    await(row.runMove(AgendaStatusMove::agree));
    ASSERT_EQ(busy_.size(), 1u);
    // Called by hand instead of through runBusy, because the failure is expected and its code has
    // to be caught.
    const AgendaItemSectionContext::BusyAction action = busy_.front();
    EXPECT_FALSE(errorCodeOf(action()).isEmpty());
    EXPECT_TRUE(await(todo_.getTasksForList(list)).isEmpty());
    // The reload belongs to a move that succeeded; a failed one leaves the count at 0.
    EXPECT_EQ(reloads_, 0);
}

TEST_F(AgendaItemStatusRowTest, ConfirmingCompletesTheLinkedTaskAndCancellingLeavesIt)
{
    const QString list = await(todo_.createList(s("Trip jobs"), 0xFF4CAF50));
    const QString id = addItem("Forum", std::nullopt);
    // Agreed without row or dialog, to start from an item with a linked task. That is why reloads_
    // counts just the two later moves.
    await(agendaAgreeItem(defaultAgendaStatusBackend(agenda_), s("g1"), stored(id), {std::nullopt, list}));
    const QString task = *stored(id).linkedTaskId;
    // Reads the list anew at each call; at(0) relies on the agreement having put a task there.
    const auto taskStatus = [&] { return await(todo_.getTasksForList(list)).at(0).status; };

    AgendaItemStatusRow row(context(id));
    await(row.runMove(AgendaStatusMove::cancel));
    runBusy();
    EXPECT_EQ(stored(id).status, AgendaStatus::cancelled);
    EXPECT_EQ(taskStatus(), TodoStatus::notStarted);

    // The row still holds the item as it was before the cancel, so it needs the stored one for its
    // menu to change.
    row.setContext(context(id));
    EXPECT_EQ(row.menuTexts(), QStringList {s("Confirm")});
    await(row.runMove(AgendaStatusMove::confirm));
    runBusy();
    EXPECT_EQ(stored(id).status, AgendaStatus::confirmed);
    EXPECT_EQ(taskStatus(), TodoStatus::completed);
    EXPECT_EQ(reloads_, 2);

    // A proposed item has no task to complete.
    const QString plain = addItem("Gelato", std::nullopt);
    await(agendaConfirmItem(defaultAgendaStatusBackend(agenda_), stored(plain)));
    EXPECT_EQ(stored(plain).status, AgendaStatus::confirmed);
    // Still the one task of the first item: confirming an item without a link adds none.
    EXPECT_EQ(await(todo_.getTasksForList(list)).size(), 1);
    Q_UNUSED(task);
}

TEST_F(AgendaItemStatusRowTest, AMemberWhoIsNotAnAdministratorCannotMoveTheItemFromTheRow)
{
    const QString id = addItem("Forum", std::nullopt);
    AgendaItemStatusRow row(context(id, false));
    // Called directly, because the menu is hidden from a member. This checks the refusal in
    // runMove itself, which must hold even when no menu stands in front of it.
    await(row.runMove(AgendaStatusMove::confirm));
    EXPECT_TRUE(busy_.empty());
    EXPECT_EQ(stored(id).status, AgendaStatus::proposed);
}

} // namespace agenda_item_status_row_test
