// The to-do home and its list dialogs on a real store with signed-in
// accounts: what the dialogs write, the household mode and its member sync,
// the operator flag and the first-use guide.
#include "app/features/todo/dialogs/todo_list_dialogs.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_home_state.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/support/app_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

class TodoHomeStoreTest : public AppFixture {
protected:
    QStringList storedMembers(const QString& listId) { return strings(read(QStringLiteral("todoLists/") + listId).at(QStringLiteral("members"))); }

    // Writes the household document directly. The members must not be empty, because the first one
    // also becomes createdBy: {ada, bob} makes Ada the creator.
    void putHousehold(const QString& id, const QStringList& members, const QString& name)
    {
        docstore::Map data;
        data[QStringLiteral("name")] = docstore::Value(name);
        data[QStringLiteral("createdBy")] = docstore::Value(members.first());
        docstore::Array ids;
        for (const QString& m : members)
            ids.push_back(docstore::Value(m));
        data[QStringLiteral("members")] = docstore::Value(ids);
        put(QStringLiteral("households/") + id, data);
    }

    // Writes the group document directly. The deleted flag is stored for living groups too, and a
    // deleted group keeps its document, name and members, so only the flag tells the two apart.
    void putGroup(const QString& id, const QString& name, const QStringList& members, bool deleted = false)
    {
        docstore::Map data;
        data[QStringLiteral("name")] = docstore::Value(name);
        docstore::Array ids;
        for (const QString& m : members)
            ids.push_back(docstore::Value(m));
        data[QStringLiteral("members")] = docstore::Value(ids);
        data[QStringLiteral("deleted")] = docstore::Value(deleted);
        put(QStringLiteral("groups/") + id, data);
    }

    // Presses the dialog's confirm button and waits for its write; true
    // when the dialog closed.
    static bool confirmDialog(AppDialog* dialog, int waitMs = 3000)
    {
        // The flag is shared with the lambda because the connection outlives this call when the
        // wait runs out. If a dialog refused once is confirmed again, its closing also fires the
        // first connection, which then still writes to live memory.
        auto closed = std::make_shared<bool>(false);
        QObject::connect(dialog, &QDialog::finished, [closed] { *closed = true; });
        // The click comes after the connect, so a dialog that closes during the click itself is
        // not missed.
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        // A dialog that stays open uses up the whole of waitMs, so tests that expect a refusal
        // pass a short time such as 300 instead of the default 3000.
        return testing_support::waitUntil([closed] { return *closed; }, waitMs);
    }
    // Finds the form by its type among the dialog's children. The dialog owns it, so the pointer
    // is good only as long as the dialog lives.
    static TodoListDialogForm* formOf(AppDialog* dialog) { return dialog->findChild<TodoListDialogForm*>(); }
};

TEST_F(TodoHomeStoreTest, TheHouseholdSyncIsRefusedToAnyoneOutsideTheHousehold)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    // signUp leaves the new account signed in, so Bob is the current user here and Ada has to come
    // back before she creates the list.
    signIn(QStringLiteral("ada@example.org"));
    putHousehold(QStringLiteral("h1"), {ada}, QStringLiteral("Flat 3"));
    const TodoRepository repository;
    TodoListOptions options;
    options.householdId = QStringLiteral("h1");
    // Bob left the household but is still on its list.
    const QString listId
        = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50, QStringList{ada, bob}, std::nullopt, options));

    signIn(QStringLiteral("bob@example.org"));
    // Bob is on the list but not in household h1, and being on the list is not enough. Had the
    // call gone through, it would have dropped Ada and added eve.
    EXPECT_EQ(errorCodeOf(repository.syncHouseholdListMembers(QStringLiteral("h1"), {bob, QStringLiteral("eve")})),
        QStringLiteral("permission-denied"));
    // A household without a document gives the same error code as one the caller does not belong
    // to.
    EXPECT_EQ(errorCodeOf(repository.syncHouseholdListMembers(QStringLiteral("nowhere"), {bob})),
        QStringLiteral("permission-denied"));
    // Neither refused call may leave a partial change behind.
    EXPECT_EQ(storedMembers(listId), (QStringList{ada, bob}));

    signIn(QStringLiteral("ada@example.org"));
    // The same call from a household member succeeds, and it replaces the members instead of
    // adding to them: {ada, bob} becomes {ada}.
    await(repository.syncHouseholdListMembers(QStringLiteral("h1"), {ada}));
    EXPECT_EQ(storedMembers(listId), (QStringList{ada}));
}

TEST_F(TodoHomeStoreTest, TheHouseholdHomeShowsOnlyItsListsNamedAndSyncedToItsMembers)
{
    // Bob signs up first so that Ada is the one left signed in, and no further signIn is needed.
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    putHousehold(QStringLiteral("h1"), {ada, bob}, QStringLiteral("Flat 3"));
    const TodoRepository repository;
    TodoListOptions options;
    options.householdId = QStringLiteral("h1");
    // No members are passed, so Bob is not named here; the waits below expect both household
    // members on the list once the home has run.
    const QString shared
        = await(repository.createList(QStringLiteral("Groceries"), 0xFF4CAF50, std::nullopt, std::nullopt, options));
    // This list carries no householdId. It belongs to the same user, so a household home that
    // failed to filter would show two lists instead of one.
    static_cast<void>(await(repository.createList(QStringLiteral("Mine only"), 0xFF2196F3)));

    TodoHomeState state(QStringLiteral("h1"));
    state.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return state.householdName().has_value(); }));
    EXPECT_EQ(state.householdMemberIds(), (QStringList{ada, bob}));
    // The sync is checked in two places: first the stored document gains the second member, then
    // the state's own copy has to catch up with it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return storedMembers(shared).size() == 2; }));
    // The predicate runs many times, also before any list has arrived, so the size is tested
    // before first() is called on the list.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return state.shownLists().size() == 1 && state.shownLists().first().members.size() == 2;
    }));
    const TodoList shown = state.shownLists().first();
    EXPECT_EQ(shown.id, shared);
    EXPECT_EQ(state.labelOf(shown), QStringLiteral("Flat 3"));
}

TEST_F(TodoHomeStoreTest, TheHomeJoinsOwnAndSharedListsAndHidesThoseOfADeletedGroup)
{
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    putGroup(QStringLiteral("g1"), QStringLiteral("Climbing"), {ada, bob});
    // The group's deleted flag is set, so the list linked to it below must not appear.
    putGroup(QStringLiteral("g2"), QStringLiteral("Old flat"), {ada, bob}, true);
    const TodoRepository repository;
    const QString own = await(repository.createList(QStringLiteral("Own"), 0xFF2196F3, QStringList{ada}));
    // Ada's second list comes before Bob's in time but is expected after it, because the sort
    // order is compared before the creation time.
    const QString grouped
        = await(repository.createList(QStringLiteral("Gear"), 0xFF2196F3, QStringList{ada, bob}, QStringLiteral("g1")));
    static_cast<void>(
        await(repository.createList(QStringLiteral("Gone"), 0xFF2196F3, QStringList{ada, bob}, QStringLiteral("g2"))));
    signIn(QStringLiteral("bob@example.org"));
    // Bob names Ada as a member, which is how a list she did not create reaches her home.
    const QString fromBob = await(repository.createList(QStringLiteral("Bob's"), 0xFF2196F3, QStringList{bob, ada}));
    signIn(QStringLiteral("ada@example.org"));

    TodoHomeState state(std::nullopt);
    TodoHomePrompts quiet;
    // Replaces the task stream with an empty registration, so no task listeners run for the shown
    // lists. It is set before start() so that the state has it from the beginning.
    quiet.streamTasks = [](QString, TodoRepository::TasksHandler) { return docstore::ListenerRegistration(); };
    state.setPrompts(std::move(quiet));
    state.start();
    QStringList ids;
    const bool merged = testing_support::waitUntil([&] {
        // The predicate is polled, so the ids are rebuilt each time; otherwise repeated rounds
        // would pile up. The list lives outside the lambda so that a failure can print the last
        // round.
        ids.clear();
        for (const TodoList& list : state.shownLists())
            ids << list.id;
        // Three lists alone are not enough: the label checked below needs the group's name, so the
        // groups must have loaded as well.
        return ids.size() == 3 && !state.groups().activeIds.isEmpty();
    });
    ASSERT_TRUE(merged) << ids.join(QLatin1Char(',')).toStdString();
    // Bob's list was his first, so it shares sortOrder 0 with Ada's first
    // and follows it by creation time.
    EXPECT_EQ(ids, (QStringList{own, fromBob, grouped}));
    EXPECT_EQ(state.labelOf(state.shownLists()[2]), QStringLiteral("Climbing"));
}

TEST_F(TodoHomeStoreTest, TheOperatorEntryFollowsTheAdminsDocument)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    {
        TodoHomeState state(std::nullopt);
        state.start();
        // Nothing announces that a user is not an operator. A condition that never holds lets
        // events run for 200 ms, so a wrong flag would have time to appear.
        testing_support::waitUntil([] { return false; }, 200);
        EXPECT_FALSE(state.isAdmin());
    }
    // An empty document under the user's id is enough: what counts is that it exists, not what it
    // contains.
    put(QStringLiteral("admins/") + ada, {});
    TodoHomeState state(std::nullopt);
    state.start();
    EXPECT_TRUE(testing_support::waitUntil([&] { return state.isAdmin(); }));
}

TEST_F(TodoHomeStoreTest, TheGuideShowsUntilContinueAndNotAgainForThatUser)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    // With a list in place, the cards are the view to expect once the guide is gone.
    static_cast<void>(await(repository.createList(QStringLiteral("Chores"), 0xFF2196F3)));
    {
        TodoHomeState state(std::nullopt);
        state.start();
        ASSERT_TRUE(testing_support::waitUntil([&] { return state.view() == TodoHomeView::welcome; }));
        // The dismissal is awaited, so it has finished before the next state is started for the
        // same user.
        await(state.dismissWelcome());
        EXPECT_EQ(state.view(), TodoHomeView::cards);
    }
    // A second state shares no memory with the first, so the guide stays away only if the
    // dismissal was remembered outside the state object.
    TodoHomeState again(std::nullopt);
    again.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !again.shownLists().isEmpty(); }));
    // The lists have arrived, but the guide could still come up late, so events run a little
    // longer before the view is checked.
    testing_support::waitUntil([] { return false; }, 200);
    EXPECT_EQ(again.view(), TodoHomeView::cards);
}

TEST_F(TodoHomeStoreTest, TheNewListDialogStartsBlueAndStoresTrimmedValues)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    // Passing no list selects the dialog for a new one; passing a list, as the editing test does,
    // fills the form from it.
    AppDialog* dialog = buildTodoListDialog({}, std::nullopt);
    TodoListDialogForm* form = formOf(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("New list"));
    ASSERT_NE(form->colorPicker()->tickedCircle(), nullptr);
    EXPECT_EQ(form->colorPicker()->tickedCircle(), form->colorPicker()->circles().first());
    EXPECT_FALSE(form->templateSwitch()->isChecked());
    ASSERT_NE(form->selectGroupButton(), nullptr);
    // isHidden() reads the widget's own hide flag, so the check does not depend on the dialog
    // being on the screen. Without a linked group the button is offered and the chip is hidden.
    EXPECT_FALSE(form->selectGroupButton()->isHidden());
    EXPECT_TRUE(form->groupChip()->isHidden());

    // A blank name writes nothing and keeps the dialog open.
    form->nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(confirmDialog(dialog, 300));

    // The same dialog is used again after the refused attempt, which shows that a blank name does
    // not leave it stuck.
    form->nameField()->setText(QStringLiteral("  Chores  "));
    form->descriptionField()->setText(QStringLiteral("   "));
    // Index 3 is the fourth circle of the palette; its colour is the 0xFFF44336 expected in the
    // stored list.
    form->colorPicker()->circles()[3]->click();
    form->templateSwitch()->setChecked(true);
    ASSERT_TRUE(confirmDialog(dialog));

    // The switch was turned on, so the list is looked for among the templates.
    const QList<TodoList> lists = await(TodoRepository().getTemplateLists());
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].name, QStringLiteral("Chores"));
    // A description of spaces only is trimmed to nothing and stored as no value, not as an empty
    // string.
    EXPECT_FALSE(lists[0].description.has_value());
    EXPECT_EQ(lists[0].colorValue, 0xFFF44336);
    // With neither a group nor a household, the saving user is the only member.
    EXPECT_EQ(lists[0].members, (QStringList{ada}));
    EXPECT_FALSE(lists[0].linkedGroupId.has_value());
}

TEST_F(TodoHomeStoreTest, AHouseholdsNewListHasNoGroupSectionAndTakesTheHouseholdsMembers)
{
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    // This test writes no household document: the dialog takes the household's id and members from
    // this context.
    TodoListDialogContext context;
    context.householdId = QStringLiteral("h1");
    context.householdMemberIds = {ada, bob};
    AppDialog* dialog = buildTodoListDialog(context, std::nullopt);
    TodoListDialogForm* form = formOf(dialog);
    // In a household the group widgets are not built at all, unlike the ordinary dialog, where the
    // chip exists but is hidden. Code that uses them has to check for null.
    EXPECT_EQ(form->selectGroupButton(), nullptr);
    EXPECT_EQ(form->groupChip(), nullptr);
    form->nameField()->setText(QStringLiteral("Groceries"));
    form->descriptionField()->setText(QStringLiteral(" weekly shop "));
    ASSERT_TRUE(confirmDialog(dialog));

    const QList<TodoListSummary> mine = await(TodoRepository().getLists());
    ASSERT_EQ(mine.size(), 1);
    // The summary supplies only the id here; the household link, the trimmed description and the
    // members are checked on the stored document.
    const docstore::Map stored = read(QStringLiteral("todoLists/") + mine[0].id);
    EXPECT_EQ(stored.at(QStringLiteral("householdId")).toString(), QStringLiteral("h1"));
    EXPECT_EQ(stored.at(QStringLiteral("description")).toString(), QStringLiteral("weekly shop"));
    EXPECT_EQ(strings(stored.at(QStringLiteral("members"))), (QStringList{ada, bob}));
}

TEST_F(TodoHomeStoreTest, EditingKeepsOrChangesTheGroupLinkOnlyAsTheChipSays)
{
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const TodoRepository repository;
    // The colour and the link are chosen for the checks below: 0xFF123456 is not in the palette,
    // and no group document is written for g1, so the form knows nothing but the id.
    const QString listId = await(
        repository.createList(QStringLiteral("Gear"), 0xFF123456, QStringList{ada, bob}, QStringLiteral("g1")));
    // Reads the list afresh for each step, so every dialog starts from what the one before it
    // stored. The result is dereferenced unchecked, so the list must exist.
    const auto current = [&] { return *await(repository.getList(listId)); };

    std::optional<PickedGroup> pickAnswer;
    TodoListDialogContext context;
    // The answer is captured by reference, so each step can set its own group after the context
    // has been built.
    context.pickGroup = [&pickAnswer](QWidget*) -> QCoro::Task<std::optional<PickedGroup>> {
        auto answer = pickAnswer;
        co_return answer;
    };

    // Picking the linked group again changes nothing about the link.
    {
        AppDialog* dialog = buildTodoListDialog(context, current());
        TodoListDialogForm* form = formOf(dialog);
        EXPECT_EQ(dialog->title(), QStringLiteral("Edit list"));
        EXPECT_EQ(form->groupChipLabel()->text(), QStringLiteral("g1")); // the stored id, not a name
        EXPECT_EQ(form->colorPicker()->tickedCircle(), nullptr);          // a colour outside the palette
        // The picked group names only Ada, while the stored list has Ada and Bob. If the save took
        // this for a new link, Bob would be dropped, and the members check below would fail.
        pickAnswer = PickedGroup{QStringLiteral("g1"), {ada}, QStringLiteral("Climbing")};
        // The link is first cleared and then picked again. What counts is the group the form holds
        // when it is saved, not the steps on the way there.
        form->groupChipClose()->click();
        form->selectGroupButton()->click();
        // The picker is a coroutine, so the chip may come back only after the click has returned.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !form->groupChip()->isHidden(); }));
        EXPECT_EQ(form->groupChipLabel()->text(), QStringLiteral("Climbing"));
        form->nameField()->setText(QStringLiteral(" Climbing gear "));
        ASSERT_TRUE(confirmDialog(dialog));
    }
    TodoList list = current();
    EXPECT_EQ(list.name, QStringLiteral("Climbing gear"));
    // No circle was ticked, so the save keeps the list's old colour and does not fall back to one
    // from the palette.
    EXPECT_EQ(list.colorValue, 0xFF123456);
    EXPECT_EQ(list.members, (QStringList{ada, bob}));
    EXPECT_EQ(list.linkedGroupId, QStringLiteral("g1"));

    // Removing the chip leaves the saving user alone on an unlinked list.
    {
        AppDialog* dialog = buildTodoListDialog(context, current());
        formOf(dialog)->groupChipClose()->click();
        ASSERT_TRUE(confirmDialog(dialog));
    }
    list = current();
    EXPECT_EQ(list.members, (QStringList{ada}));
    EXPECT_FALSE(list.linkedGroupId.has_value());

    // A group picked here links it with that group's members.
    {
        AppDialog* dialog = buildTodoListDialog(context, current());
        // The list is unlinked at this point, so g2 is a real change and the members come from the
        // picked group: {ada} becomes {ada, bob}.
        pickAnswer = PickedGroup{QStringLiteral("g2"), {ada, bob}, QStringLiteral("Flat")};
        formOf(dialog)->selectGroupButton()->click();
        ASSERT_TRUE(testing_support::waitUntil([&] { return !formOf(dialog)->groupChip()->isHidden(); }));
        ASSERT_TRUE(confirmDialog(dialog));
    }
    list = current();
    EXPECT_EQ(list.linkedGroupId, QStringLiteral("g2"));
    EXPECT_EQ(list.members, (QStringList{ada, bob}));
}

TEST_F(TodoHomeStoreTest, AFailedSaveKeepsTheDialogOpen)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Mine"), 0xFF2196F3));
    // The list is read while Ada is signed in, and the dialog is later filled from this copy
    // although Eve is the one saving.
    const TodoList list = *await(repository.getList(listId));
    signUp(QStringLiteral("eve@example.org")); // not a member
    AppDialog* dialog = buildTodoListDialog({}, list);
    formOf(dialog)->nameField()->setText(QStringLiteral("Taken over"));
    // The name is valid, so it is the refused write that keeps the dialog open here, not the
    // form's own check.
    EXPECT_FALSE(confirmDialog(dialog, 500));
    // The dialog never closed, so the test disposes of it itself.
    delete dialog;
    signIn(QStringLiteral("ada@example.org"));
    // Ada signs in again first, so the list is read back by one of its members.
    EXPECT_EQ(await(repository.getList(listId))->name, QStringLiteral("Mine"));
    EXPECT_EQ(storedMembers(listId), (QStringList{ada}));
}

TEST_F(TodoHomeStoreTest, AnImportWritesEachTaskInFileOrderAndSaysHowMany)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Garden"), 0xFF4CAF50));
    const TodoList list = *await(repository.getList(listId));
    TodoImportResult parsed;
    for (const char* title : {"Mow", "Weed"}) {
        TodoImportTask task;
        task.title = QString::fromLatin1(title);
        // Two subtasks per task make it possible to check their order as well as that of the
        // tasks.
        task.subtaskTitles = {QStringLiteral("front"), QStringLiteral("back")};
        parsed.tasks << task;
    }
    // Declared before the state, so the list outlives the prompts that hold a reference to it.
    QList<BannerRequest> banners;
    TodoHomeState state(std::nullopt);
    TodoHomePrompts prompts;
    prompts.showBanner = [&banners](BannerRequest request) { banners << request; };
    // Stands in for both the file choice and the parsing, so the import starts from a ready result
    // and needs no file.
    prompts.pickCsv = [parsed]() -> QCoro::Task<std::optional<TodoImportResult>> {
        std::optional<TodoImportResult> answer = parsed;
        co_return answer;
    };
    prompts.previewImport = [](QString, TodoImportResult) -> QCoro::Task<bool> { co_return true; };
    state.setPrompts(std::move(prompts));

    await(state.importCsv(list));
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0].text, QStringLiteral("2 tasks imported into \"Garden\"."));
    EXPECT_FALSE(banners[0].error);
    QList<TodoTask> tasks = await(repository.getTasksForList(listId));
    // Sorted here by the stored sortOrder, so the check rests on the written order and not on the
    // order in which the tasks are returned.
    std::sort(tasks.begin(), tasks.end(), [](const TodoTask& a, const TodoTask& b) { return a.sortOrder < b.sortOrder; });
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].title, QStringLiteral("Mow"));
    EXPECT_EQ(tasks[1].title, QStringLiteral("Weed"));
    ASSERT_EQ(tasks[0].subtasks.size(), 2);
    EXPECT_EQ(tasks[0].subtasks[1].title, QStringLiteral("back"));
    // Subtasks are numbered from 0, so the second one, "back", has 1.
    EXPECT_EQ(tasks[0].subtasks[1].sortOrder, 1);

    // A list the user may not write: the tasks are refused, in red.
    signUp(QStringLiteral("eve@example.org"));
    banners.clear();
    // The state was made while Ada was signed in, but its writes are judged by the account that is
    // signed in now.
    await(state.importCsv(list));
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners[0].text.startsWith(QStringLiteral("Import failed: "))) << banners[0].text.toStdString();
    EXPECT_TRUE(banners[0].error);
}

TEST_F(TodoHomeStoreTest, AMoveWritesTheOrderOfEveryShownList)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    const QString a = await(repository.createList(QStringLiteral("A"), 0xFF4CAF50));
    const QString b = await(repository.createList(QStringLiteral("B"), 0xFF4CAF50));
    const QString c = await(repository.createList(QStringLiteral("C"), 0xFF4CAF50));
    TodoHomeState state(std::nullopt);
    TodoHomePrompts quiet;
    quiet.streamTasks = [](QString, TodoRepository::TasksHandler) { return docstore::ListenerRegistration(); };
    state.setPrompts(std::move(quiet));
    state.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return state.shownLists().size() == 3; }));
    // Moves the first list one place down: A, B, C becomes B, A, C.
    state.moveDown(0);
    // Asks the repository anew on each poll, so this shows the stored order and not the one the
    // state holds.
    const auto order = [&] {
        QStringList ids;
        for (const TodoListSummary& list : await(repository.getLists()))
            ids << list.id;
        return ids;
    };
    EXPECT_TRUE(testing_support::waitUntil([&] { return order() == QStringList{b, a, c}; }));
    // The state has to show the new order as well. The emptiness check guards the index in case a
    // poll finds no lists.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state.shownLists().isEmpty() && state.shownLists()[0].id == b; }));
}

TEST_F(TodoHomeStoreTest, DeletingAListAsksFirstAndAFailureIsAPlainBanner)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50));
    const TodoList list = *await(repository.getList(listId));
    // Three answers are possible: no value when the question is dismissed, false when it is
    // cancelled and true when it is confirmed. Only true may delete.
    std::optional<bool> answer;
    QList<BannerRequest> banners;
    TodoHomeState state(std::nullopt);
    TodoHomePrompts prompts;
    prompts.showBanner = [&banners](BannerRequest request) { banners << request; };
    prompts.confirmDelete = [&answer](TodoList) -> QCoro::Task<std::optional<bool>> {
        auto given = answer;
        co_return given;
    };
    state.setPrompts(std::move(prompts));

    // Dismissed or cancelled: the list stays.
    await(state.deleteListDialog(list));
    answer = false;
    await(state.deleteListDialog(list));
    EXPECT_TRUE(exists(QStringLiteral("todoLists/") + listId));

    // Someone who is not a member is refused, in the normal colour.
    signUp(QStringLiteral("eve@example.org"));
    answer = true;
    await(state.deleteListDialog(list));
    // The count covers the two unconfirmed attempts as well: they showed no banner, so the refusal
    // is the first.
    ASSERT_EQ(banners.size(), 1);
    EXPECT_TRUE(banners[0].text.startsWith(QStringLiteral("Error deleting list: "))) << banners[0].text.toStdString();
    // Unlike a failed import, a failed deletion does not set the error flag.
    EXPECT_FALSE(banners[0].error);
    EXPECT_TRUE(exists(QStringLiteral("todoLists/") + listId));

    signIn(QStringLiteral("ada@example.org"));
    await(state.deleteListDialog(list));
    EXPECT_FALSE(exists(QStringLiteral("todoLists/") + listId));
    // Still only the banner of the refusal: a successful deletion shows none.
    EXPECT_EQ(banners.size(), 1);
}

} // namespace
