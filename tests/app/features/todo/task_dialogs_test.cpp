/*
 * Tests the dialogs for adding and editing a task at three levels: the state objects alone, the
 * real widgets, and a real store. Backend supplies the outside calls as coroutines that record
 * their arguments or throw on demand, so a test can compare what was written, planned, cancelled,
 * announced or shown as a banner. An add state has to be loaded before its suggestions and
 * template list can be used, while an edit state starts from a stored task. The widget tests catch
 * the open dialog through a responder and then type and click in it. The store test keeps the
 * standard services and replaces the planning of reminders.
 */
#include "app/features/todo/dialogs/task_dialog_state.h"
#include "app/features/todo/dialogs/task_dialogs.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/wheel_support.h"
#include "tests/support/widget_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace task_dialogs_test {

using namespace orvello;
using testing_support::await;
using testing_support::startAwaiting;
using testing_support::waitUntil;

namespace {

using testing_support::s;

// Records every outside call of the dialogs; each can be made to fail.
struct Backend {
    // What the dialogs will be told about earlier tasks. It is read when the call is made, so a
    // test fills it in before the state is loaded.
    QList<TodoTask> history;
    QList<TodoList> templates;
    // The flags are looked at when a call runs and not when services() is built, so a test can let
    // one call succeed and make the next one fail on the same state.
    bool failHistory = false;
    bool failCreate = false;
    // Hits just the copy written to the list with id "tpl", so the ordinary task can be stored
    // while its template copy fails.
    bool failTemplateCopy = false;
    bool failReminders = false;
    bool failUpdate = false;
    bool failStatus = false;

    // The arguments of one successful createTask call. Ordinary tasks and template copies share
    // the list below, in the order they were written, and are told apart by listId.
    struct Created {
        QString listId, title;
        std::optional<QString> description;
        TodoTaskFields fields;
    };
    QList<Created> created;
    // Pairs a task's id with the fields written to it. The list id passed along is not recorded.
    QList<std::pair<QString, TodoTaskEdit>> updates;
    QList<TodoTask> scheduled;
    QStringList cancelled;
    QList<std::pair<QStringList, AppNotification>> notices;
    QList<std::pair<TodoTask, TodoStatus>> statusChanges;
    QStringList banners;

    // The lambdas keep a pointer to this object, so it has to outlive each state and dialog that
    // uses the result. The tests hold it in the fixture or declare it before the state.
    TaskDialogServices services()
    {
        TaskDialogServices out;
        // Being a coroutine, it stores the exception in the returned task, and the caller meets it
        // on co_await, as it would with a real failed request.
        out.fetchHistory = [this]() -> QCoro::Task<QList<TodoTask>> {
            if (failHistory)
                throw std::runtime_error("history unavailable");
            co_return history;
        };
        out.templateLists = [this]() -> QCoro::Task<QList<TodoList>> { co_return templates; };
        // The parameters are taken by value and so live in the coroutine itself, independent of
        // the caller's variables. Failures are thrown before anything is recorded, so created
        // holds successful writes only.
        out.createTask = [this](QString listId, QString title, std::optional<QString> description,
                             TodoTaskFields fields) -> QCoro::Task<QString> {
            if (failCreate)
                throw std::runtime_error("store unavailable");
            if (failTemplateCopy && listId == s("tpl"))
                throw std::runtime_error("store unavailable");
            created.append({listId, title, description, fields});
            // Numbered after the append, so the first write returns "new-1" and the next "new-2",
            // whichever list they go to.
            co_return s("new-%1").arg(created.size());
        };
        out.updateTask = [this](QString, QString taskId, TodoTaskEdit edit) -> QCoro::Task<> {
            if (failUpdate)
                throw std::runtime_error("task is gone");
            updates.append({taskId, edit});
            co_return;
        };
        out.scheduleReminders = [this](TodoTask task) -> QCoro::Task<> {
            if (failReminders)
                throw std::runtime_error("no notifications");
            scheduled.append(task);
            co_return;
        };
        // Has no failure switch, like the template and notice calls: the tests look at whether it
        // was called and for which task.
        out.cancelReminders = [this](QString id) -> QCoro::Task<> {
            cancelled.append(id);
            co_return;
        };
        out.notifyMembers = [this](QStringList to, AppNotification notice) -> QCoro::Task<> {
            notices.append({to, notice});
            co_return;
        };
        return out;
    }

    // The default is a single member, the user in person. Tests that need an assignee choice or
    // notices to others pass more labels.
    TaskDialogContext context(TodoMemberLabels labels = {{s("ada"), s("Ada (You)")}})
    {
        TaskDialogContext c;
        c.listId = s("chores");
        c.listName = s("Chores");
        c.memberLabels = std::move(labels);
        c.showBanner = [this](const QString& text) { banners.append(text); };
        // Plays the part of the screen that opened the dialog, which handles a changed status
        // itself. A test can clear this callback to see what the dialog does without such a
        // screen.
        c.changeStatus = [this](TodoTask task, TodoStatus status) -> QCoro::Task<> {
            if (failStatus)
                throw std::runtime_error("timer stuck");
            statusChanges.append({task, status});
            co_return;
        };
        return c;
    }
};

// The id comes from the title. The default list "old" is an ordinary one; passing "tpl" makes the
// task belong to the list from templateList() and so count as a template task.
TodoTask historyTask(const char* title, const char* listId = "old", std::optional<TodoPriority> priority = {})
{
    TodoTask task;
    task.id = s("h-") + s(title);
    task.title = s(title);
    task.listId = s(listId);
    task.priority = priority;
    return task;
}

// Its id has to stay "tpl", because historyTask() callers and the failTemplateCopy switch refer to
// the list by that text.
TodoList templateList()
{
    TodoList list;
    list.id = s("tpl");
    list.name = s("Weekly chores");
    list.isTemplate = true;
    return list;
}

// Reduces suggestions to their titles, so one comparison covers which ones were chosen, their
// order and their spelling.
QStringList titles(const QList<TodoTask>& tasks)
{
    QStringList out;
    for (const TodoTask& task : tasks)
        out << task.title;
    return out;
}

// Three members, enough for an assignee choice and for notices. The id "gone" used by storedTask()
// is left out, as it stands for someone who is no longer a member.
const TodoMemberLabels kFamily = {{s("ada"), s("Ada (You)")}, {s("ben"), s("Ben")}, {s("cy"), s("Cy")}};

// ---- Title suggestions ----

class TitleSuggestionsTest : public ::testing::Test {
protected:
    // The backend must be filled before this call, since the history and template list are fetched
    // here. load() is expected to report success even when the history could not be read.
    std::unique_ptr<AddTaskDialogState> opened()
    {
        auto state = std::make_unique<AddTaskDialogState>(backend.context(), backend.services());
        EXPECT_TRUE(await(state->load()));
        return state;
    }
    Backend backend;
};

TEST_F(TitleSuggestionsTest, MatchAnywhereIgnoringCaseOnceEachTitle)
{
    // History order is newest first.
    backend.history = {historyTask("Water plants"), historyTask("water PLANTS"), historyTask("Wash car"),
        historyTask("Pay rent")};
    // The two spellings of "water plants" count as one title, and the first in the history, being
    // the newest, supplies the spelling shown.
    const auto state = opened();
    state->setTitle(s("w"));
    EXPECT_EQ(titles(state->suggestions()), (QStringList{s("Water plants"), s("Wash car")}));
    state->setTitle(s("W"));
    EXPECT_EQ(titles(state->suggestions()), (QStringList{s("Water plants"), s("Wash car")}));
    state->setTitle(s("PLANT"));
    EXPECT_EQ(titles(state->suggestions()), QStringList{s("Water plants")});
    // Not trimmed: a blank looks for a blank.
    state->setTitle(s(" "));
    // All three distinct titles contain a space, so all three are found. This is where a trimmed
    // search text would behave differently.
    EXPECT_EQ(titles(state->suggestions()), (QStringList{s("Water plants"), s("Wash car"), s("Pay rent")}));
    state->setTitle(QString());
    // An empty text is contained in any title, yet it must suggest nothing, or the list would be
    // open before anything is typed.
    EXPECT_TRUE(state->suggestions().isEmpty());
}

TEST_F(TitleSuggestionsTest, TemplateTasksComeFirstAndSixAtMost)
{
    backend.templates = {templateList()};
    // Eight ordinary tasks, and then two from the template list at the old end of the history, so
    // their place at the top cannot come from their age.
    for (const char* title : {"Clean 1", "Clean 2", "Clean 3", "Clean 4", "Clean 5", "Clean 6", "Clean 7", "Clean 8"})
        backend.history.append(historyTask(title));
    backend.history.append(historyTask("Clean 9", "tpl"));
    backend.history.append(historyTask("clean 1", "tpl")); // older, same title as the newest ordinary one
    const auto state = opened();
    state->setTitle(s("clean"));
    // The template tasks "Clean 9" and "clean 1" lead. The ordinary "Clean 1" is then dropped as a
    // repeat although it is newer, and "Clean 2" to "Clean 5" fill the remaining four of the six
    // places.
    EXPECT_EQ(titles(state->suggestions()),
        (QStringList{s("Clean 9"), s("clean 1"), s("Clean 2"), s("Clean 3"), s("Clean 4"), s("Clean 5")}));
    // Position 1 is the template's "clean 1" and not its ordinary namesake, so removing repeats
    // must come after the template tasks are put in front.
    EXPECT_TRUE(state->isTemplateTask(state->suggestions()[1]));
    EXPECT_FALSE(state->isTemplateTask(state->suggestions()[2]));
}

TEST_F(TitleSuggestionsTest, ApplyingTakesTheTasksFieldsAndKeepsDatesAndAssignee)
{
    TodoTask earlier = historyTask("Paint fence", "old", TodoPriority::asap);
    earlier.estimatedMinutes = 90;
    TodoRecurrence weekly;
    weekly.type = RecurrenceType::weekly;
    weekly.weekdays = {6};
    earlier.recurrence = weekly;
    // A completed subtask with its own order and assignee, to see which of these a suggestion
    // takes over and which it resets.
    TodoSubtask done;
    done.id = s("s1");
    done.title = s("Buy paint");
    done.completed = true;
    done.sortOrder = 4;
    done.assignedTo = s("ben");
    earlier.subtasks = {done};
    backend.history = {earlier};
    const auto state = opened();

    const QDateTime due(QDate(2026, 3, 1), QTime(0, 0));
    // Dates and assignee belong to the new task and have to survive. The description and priority
    // set next belong to what a suggestion replaces.
    state->values().completeByDate = due;
    state->values().assignedTo = s("ben");
    state->values().description = s("typed before");
    state->values().priority = TodoPriority::yesterday;
    state->setTitle(s("pai"));
    ASSERT_EQ(state->suggestions().size(), 1);
    int replaced = 0;
    // One signal for the whole change, so a form that listens refreshes once and not once per
    // field.
    QObject::connect(state.get(), &TaskDialogStateBase::valuesReplaced, [&replaced] { ++replaced; });
    state->applySuggestion(0);

    const TaskFormValues& v = state->values();
    EXPECT_EQ(replaced, 1);
    // The new title matches its own history entry, so the list has to be cleared on purpose or it
    // would offer the same task again.
    EXPECT_TRUE(state->suggestions().isEmpty());
    EXPECT_EQ(v.title, s("Paint fence"));
    // The earlier task has no description, and that absence is taken over too: the text typed
    // before is dropped, not kept as a fallback.
    EXPECT_TRUE(v.description.isEmpty());
    EXPECT_EQ(v.priority, TodoPriority::asap);
    EXPECT_EQ(v.estimatedMinutes, 90);
    EXPECT_EQ(v.recurrence, weekly);
    ASSERT_EQ(v.subtasks.size(), 1);
    // The tick is cleared because the work is to be done again, while the subtask's id, order and
    // assignee are copied as they were.
    EXPECT_FALSE(v.subtasks[0].completed);
    EXPECT_EQ(v.subtasks[0].id, s("s1"));
    EXPECT_EQ(v.subtasks[0].sortOrder, 4);
    EXPECT_EQ(v.subtasks[0].assignedTo, s("ben"));
    EXPECT_EQ(v.completeByDate, due);
    EXPECT_EQ(v.assignedTo, s("ben"));

    // A task without a priority clears the one chosen.
    backend.history = {historyTask("Plain")};
    const auto plain = opened();
    plain->values().priority = TodoPriority::asap;
    plain->setTitle(s("pl"));
    plain->applySuggestion(0);
    EXPECT_FALSE(plain->values().priority.has_value());
}

TEST_F(TitleSuggestionsTest, AFailedLoadOpensWithoutSuggestions)
{
    // The two loads fail separately: without the history there is nothing to suggest, but the
    // template list still arrives.
    backend.failHistory = true;
    backend.templates = {templateList()};
    const auto state = opened();
    state->setTitle(s("a"));
    EXPECT_TRUE(state->suggestions().isEmpty());
    ASSERT_TRUE(state->templateList().has_value());
    EXPECT_EQ(state->templateList()->name, s("Weekly chores"));
    // Suggestions are a convenience, so losing them is not reported to the user.
    EXPECT_TRUE(backend.banners.isEmpty());
}

// ---- Adding ----

class AddTaskTest : public ::testing::Test {
protected:
    // The labels decide whether an assignee can be chosen and whether others get a notice, so
    // tests pass the family they need.
    std::unique_ptr<AddTaskDialogState> opened(TodoMemberLabels labels = {{s("ada"), s("Ada (You)")}})
    {
        auto state = std::make_unique<AddTaskDialogState>(backend.context(std::move(labels)), backend.services());
        EXPECT_TRUE(await(state->load()));
        return state;
    }
    // Fills in a complete form with spaces around the texts and a ticked subtask, so that add()
    // has something to trim and the template copy something to untick.
    static void fill(AddTaskDialogState& state)
    {
        TaskFormValues& v = state.values();
        state.setTitle(s("  Mow lawn "));
        v.description = s("  front and back  ");
        v.priority = TodoPriority::whenICan;
        v.startByDate = QDateTime(QDate(2026, 5, 10), QTime(0, 0));
        v.completeByDate = QDateTime(QDate(2026, 5, 2), QTime(0, 0)); // before the start: kept
        v.estimatedMinutes = 45;
        TodoSubtask edge;
        edge.id = s("1");
        edge.title = s("Edges");
        edge.completed = true;
        v.subtasks = {edge};
        v.assignedTo = s("ben");
    }
    Backend backend;
};

TEST_F(AddTaskTest, WritesTheTaskPlansRemindersAndTellsTheOthers)
{
    backend.templates = {templateList()};
    const auto state = opened(kFamily);
    fill(*state);
    state->setSaveToTemplates(true);
    // The result tells of the task itself; the copy, the reminders and the notice are extras that
    // cannot turn it into a failure.
    ASSERT_EQ(await(state->add()), AddTaskDialogState::Result::added);
    // The id is that of the real task and not of the template copy, which is written second and
    // gets "new-2".
    EXPECT_EQ(state->addedId(), s("new-1"));

    ASSERT_EQ(backend.created.size(), 2);
    const Backend::Created& task = backend.created[0];
    EXPECT_EQ(task.listId, s("chores"));
    EXPECT_EQ(task.title, s("Mow lawn"));
    // Outer spaces are removed from the title and the description when the task is written, not
    // while the user is typing.
    EXPECT_EQ(task.description, s("front and back"));
    EXPECT_EQ(task.fields.priority, TodoPriority::whenICan);
    EXPECT_EQ(task.fields.startByDate, QDateTime(QDate(2026, 5, 10), QTime(0, 0)));
    EXPECT_EQ(task.fields.completeByDate, QDateTime(QDate(2026, 5, 2), QTime(0, 0)));
    EXPECT_EQ(task.fields.assignedTo, s("ben"));
    // The real task keeps a subtask ticked in the form, unlike the copy checked below.
    EXPECT_TRUE(task.fields.subtasks[0].completed);
    EXPECT_FALSE(task.fields.linkedAgendaItemId.has_value());

    // The template copy: no dates, no assignee, subtasks unticked.
    const Backend::Created& copy = backend.created[1];
    EXPECT_EQ(copy.listId, s("tpl"));
    EXPECT_EQ(copy.title, s("Mow lawn"));
    // The estimate describes the work and not one occasion, so it goes into the template copy,
    // while dates and assignee stay behind.
    EXPECT_EQ(copy.fields.estimatedMinutes, 45);
    EXPECT_FALSE(copy.fields.startByDate.has_value());
    EXPECT_FALSE(copy.fields.completeByDate.has_value());
    EXPECT_FALSE(copy.fields.assignedTo.has_value());
    ASSERT_EQ(copy.fields.subtasks.size(), 1);
    EXPECT_FALSE(copy.fields.subtasks[0].completed);

    ASSERT_EQ(backend.scheduled.size(), 1);
    // Reminders are planned from a task that already has the id given by the store, which is known
    // only once the write has succeeded.
    EXPECT_EQ(backend.scheduled[0].id, s("new-1"));
    EXPECT_EQ(backend.scheduled[0].status, TodoStatus::notStarted);
    EXPECT_EQ(backend.scheduled[0].completeByDate, QDateTime(QDate(2026, 5, 2), QTime(0, 0)));

    ASSERT_EQ(backend.notices.size(), 1);
    // The dialog names all members, the sender among them. Leaving the sender out is the job of
    // the service behind this call, as the store test at the end shows.
    EXPECT_EQ(backend.notices[0].first, (QStringList{s("ada"), s("ben"), s("cy")}));
    const AppNotification& notice = backend.notices[0].second;
    EXPECT_EQ(notice.type, s("todo_task_added"));
    EXPECT_EQ(notice.title, s("New task in \"Chores\""));
    EXPECT_EQ(notice.body, s("Mow lawn"));
    EXPECT_FALSE(notice.isRead);
    EXPECT_EQ(notice.data.at(s("listId")).toString(), s("chores"));
    EXPECT_EQ(notice.data.at(s("listName")).toString(), s("Chores"));
    EXPECT_TRUE(backend.banners.isEmpty());
}

TEST_F(AddTaskTest, BlankTitlesAndFailedWritesLeaveNothingBehind)
{
    const auto state = opened(kFamily);
    // Spaces alone count as no title. The attempt ends before any write and is not treated as an
    // error.
    state->setTitle(s("   "));
    EXPECT_EQ(await(state->add()), AddTaskDialogState::Result::nothingToDo);
    EXPECT_TRUE(backend.created.isEmpty());

    fill(*state);
    backend.failCreate = true;
    EXPECT_EQ(await(state->add()), AddTaskDialogState::Result::failed);
    // The message puts the text of the exception after a fixed opening, and the form shows it to
    // the user.
    EXPECT_EQ(state->error(), s("Error adding task: store unavailable"));
    // Reminders and notices wait for the write. Otherwise the others would hear of a task that
    // does not exist.
    EXPECT_TRUE(backend.scheduled.isEmpty());
    EXPECT_TRUE(backend.notices.isEmpty());
}

TEST_F(AddTaskTest, AFailureAfterTheWriteIsABannerNotASecondTask)
{
    backend.templates = {templateList()};
    backend.failReminders = true;
    backend.failTemplateCopy = true;
    // Two members, so that a notice is due and can be seen to go out in spite of the other two
    // failures.
    const auto state = opened({{s("ada"), s("Ada (You)")}, {s("ben"), s("Ben")}});
    fill(*state);
    state->setSaveToTemplates(true);
    // Reporting a failure at this point would invite a second attempt and so a second task. The
    // task is stored, hence the result is "added".
    EXPECT_EQ(await(state->add()), AddTaskDialogState::Result::added);
    ASSERT_EQ(backend.created.size(), 1);
    // The two messages may arrive after add() has returned and in either order, so the test waits
    // for the number and then looks for each text.
    EXPECT_TRUE(waitUntil([this] { return backend.banners.size() == 2; }));
    EXPECT_TRUE(backend.banners.contains(s("Error saving to templates: store unavailable")));
    EXPECT_TRUE(backend.banners.contains(s("Error setting reminders: no notifications")));
    // The notice still goes: the task is there for the others to see.
    EXPECT_EQ(backend.notices.size(), 1);
}

TEST_F(AddTaskTest, TheSignedInUserAloneGetsNoNotice)
{
    const auto state = opened();
    // With one member there is nobody to choose between, so the form offers no assignee.
    EXPECT_FALSE(state->offersAssignee());
    state->setTitle(s("Solo"));
    EXPECT_EQ(await(state->add()), AddTaskDialogState::Result::added);
    EXPECT_TRUE(backend.notices.isEmpty());
    // No template list: the switch cannot make a copy.
    state->setSaveToTemplates(true);
    // The state still holds the title "Solo", so the same form is simply added a second time.
    EXPECT_EQ(await(state->add()), AddTaskDialogState::Result::added);
    // One write from each of the two calls. A template copy would have made it three.
    EXPECT_EQ(backend.created.size(), 2);
    EXPECT_EQ(backend.created[1].listId, s("chores"));
}

// ---- Editing ----

TodoTask storedTask()
{
    TodoTask task;
    task.id = s("t1");
    task.title = s("Mow lawn");
    task.description = s("front");
    task.status = TodoStatus::inProgress;
    task.priority = TodoPriority::asap;
    task.startByDate = QDateTime(QDate(2026, 5, 1), QTime(0, 0));
    task.completeByDate = QDateTime(QDate(2026, 5, 9), QTime(0, 0));
    task.assignedTo = s("gone"); // no longer among the member labels
    // The start of the timer and the sort order are not edited by these tests, so they show
    // whether the rest of the task comes through a save unharmed.
    task.timerStartedAt = QDateTime(QDate(2026, 5, 1), QTime(8, 0));
    task.sortOrder = 3;
    return task;
}

TEST(EditTask, CompletingRunsTheScreensStatusChange)
{
    // Declared before the state, so it is destroyed after it; the state's callbacks point into it.
    Backend backend;
    EditTaskDialogState state(backend.context(kFamily), backend.services(), storedTask());
    state.values().title = s("Mow the lawn");
    state.values().status = TodoStatus::completed;
    ASSERT_EQ(await(state.save()), EditTaskDialogState::Result::saved);

    // The fields are written with the old status; the status change writes
    // the new one with its completion time, stops the timer and so on.
    ASSERT_EQ(backend.updates.size(), 1);
    // If this write already carried the new status, the status change that follows would start
    // from a task that looks completed.
    EXPECT_EQ(backend.updates[0].second.status, TodoStatus::inProgress);
    EXPECT_EQ(backend.updates[0].second.title, s("Mow the lawn"));
    ASSERT_EQ(backend.statusChanges.size(), 1);
    // The task handed over combines the new title with the untouched timer and order. The receiver
    // needs the timer's start to work out what is left to do when the task is completed.
    const TodoTask& changed = backend.statusChanges[0].first;
    EXPECT_EQ(backend.statusChanges[0].second, TodoStatus::completed);
    EXPECT_EQ(changed.id, s("t1"));
    EXPECT_EQ(changed.title, s("Mow the lawn"));
    EXPECT_EQ(changed.timerStartedAt, storedTask().timerStartedAt);
    EXPECT_EQ(changed.sortOrder, 3);
    // The status change plans or cancels the reminders itself.
    EXPECT_TRUE(backend.scheduled.isEmpty());
    EXPECT_TRUE(backend.cancelled.isEmpty());
    // Notices are for new tasks; editing one tells nobody.
    EXPECT_TRUE(backend.notices.isEmpty());

    backend.failStatus = true;
    state.values().status = TodoStatus::notStarted;
    // The fields are written before the status is changed, so the save still counts and the dialog
    // may close. The failed status is left to a banner.
    EXPECT_EQ(await(state.save()), EditTaskDialogState::Result::saved);
    EXPECT_EQ(backend.banners, QStringList{s("Error updating status: timer stuck")});
}

TEST(EditTask, FieldsAreWrittenAsTheyStandAndRemindersFollow)
{
    Backend backend;
    TodoTask done = storedTask();
    done.status = TodoStatus::completed;
    EditTaskDialogState state(backend.context(kFamily), backend.services(), done);
    // The assignee has no label any more, but the value stays in the form, so an edit of something
    // else does not silently remove it.
    EXPECT_EQ(state.values().assignedTo, s("gone"));
    state.values().startByDate.reset();
    // Spaces alone are stored as no description at all, not as an empty text.
    state.values().description = s("   ");
    ASSERT_EQ(await(state.save()), EditTaskDialogState::Result::saved);
    ASSERT_EQ(backend.updates.size(), 1);
    const TodoTaskEdit& edit = backend.updates[0].second;
    EXPECT_FALSE(edit.startByDate.has_value());
    EXPECT_FALSE(edit.description.has_value());
    EXPECT_EQ(edit.assignedTo, s("gone")); // kept unless another is chosen
    EXPECT_EQ(edit.status, TodoStatus::completed);
    // The task is completed, so its reminders are cancelled by id and none are planned.
    EXPECT_EQ(backend.cancelled, QStringList{s("t1")});
    // The status is the same as before, so the screen's callback is not involved, even though
    // there is one.
    EXPECT_TRUE(backend.statusChanges.isEmpty());

    // Without the screen's status change the status is written as a field
    // and the reminders are planned from the edited dates.
    TaskDialogContext bare = backend.context();
    // An empty callback is allowed: the dialog has to check for it before handing the status over.
    bare.changeStatus = {};
    EditTaskDialogState reopened(bare, backend.services(), done);
    reopened.values().status = TodoStatus::inProgress;
    ASSERT_EQ(await(reopened.save()), EditTaskDialogState::Result::saved);
    EXPECT_EQ(backend.updates.last().second.status, TodoStatus::inProgress);
    ASSERT_EQ(backend.scheduled.size(), 1);
    EXPECT_EQ(backend.scheduled[0].status, TodoStatus::inProgress);
    // This state was opened on the unchanged copy, which still has its start date. Clearing the
    // date earlier affected the first state's values alone.
    EXPECT_EQ(backend.scheduled[0].startByDate, done.startByDate);

    backend.failUpdate = true;
    EXPECT_EQ(await(reopened.save()), EditTaskDialogState::Result::failed);
    EXPECT_EQ(reopened.error(), s("Error saving task: task is gone"));
    // The write is still set to fail, so this result also shows that a blank title is noticed
    // before any write is tried.
    reopened.values().title = s("  ");
    EXPECT_EQ(await(reopened.save()), EditTaskDialogState::Result::nothingToDo);
}

TEST(EditTask, CalendarsOpenOnTheirDates)
{
    const QDateTime set(QDate(2031, 7, 4), QTime(0, 0));
    EXPECT_EQ(EditTaskDialogState::pickerDate(set), QDate(2031, 7, 4));
    // Without a date the calendar opens on the current day.
    EXPECT_EQ(EditTaskDialogState::pickerDate(std::nullopt), QDate::currentDate());
    Backend backend;
    AddTaskDialogState add(backend.context(), backend.services());
    add.values().startByDate = set;
    // Here the add dialog opens its calendar on today although a start date is set, unlike the
    // edit dialog, which opens on the date given to it.
    EXPECT_EQ(add.pickerDate(), QDate::currentDate());
    // A picked day is stored as local midnight at its start, the same form the tests above use for
    // dates.
    EXPECT_EQ(TaskDialogStateBase::dateValue(QDate(2026, 2, 3)), QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
}

// ---- The dialogs as a person sees them ----

class TaskDialogWidgetTest : public ::testing::Test {
protected:
    // The responder is shared by all dialogs and holds references to a test's local variables, so
    // it must be removed before another test opens one.
    void TearDown() override { setAppDialogResponder({}); }
    Backend backend;
};

TEST_F(TaskDialogWidgetTest, TheAddDialogProposesTitlesAndClosesWithTheNewId)
{
    TodoTask pinned = historyTask("Bins out", "tpl");
    TodoRecurrence weekly;
    weekly.type = RecurrenceType::weekly;
    pinned.recurrence = weekly;
    // Newest first puts the bread ahead, but the template task has to take the first row. Both
    // titles contain a "b" whatever its case.
    backend.history = {historyTask("Buy bread", "old", TodoPriority::yesterday), pinned};
    backend.templates = {templateList()};
    // Becomes null when the dialog is deleted, so a late access is noticed instead of reading
    // freed memory.
    QPointer<AppDialog> shown;
    // Remembers the dialog without answering it, so it stays open for the test to use like a
    // person would.
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    const auto outcome = startAwaiting(runAddTaskDialog(backend.context(kFamily), backend.services()));
    // The history and the template list are awaited before the dialog opens, so it need not be
    // there when the call returns.
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    EXPECT_EQ(shown->title(), s("New task"));
    // This row depends on there being a template list, and the assignee box on there being more
    // than one member. A new task has no status to choose.
    EXPECT_NE(shown->findChild<QWidget*>(s("saveToTemplatesRow")), nullptr);
    EXPECT_NE(shown->findChild<QComboBox*>(s("assigneeBox")), nullptr);
    EXPECT_EQ(shown->findChild<QComboBox*>(s("taskStatusBox")), nullptr);

    auto* title = shown->findChild<QLineEdit*>(s("taskTitleField"));
    auto* panel = shown->findChild<QFrame*>(s("titleSuggestions"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isHidden());
    QTest::keyClicks(title, s("b"));
    EXPECT_FALSE(panel->isHidden());
    QList<QLabel*> icons = panel->findChildren<QLabel*>(s("suggestionIcon"));
    ASSERT_EQ(icons.size(), 2);
    // The pin marks the template task in the first row. The other icon stands for the priority of
    // the second, and the mark for repeating appears once, for the task with a weekly rule.
    EXPECT_EQ(icons[0]->property("iconName").toString(), s("push_pin"));
    EXPECT_EQ(icons[1]->property("iconName").toString(), s("priority_high"));
    EXPECT_EQ(panel->findChildren<QLabel*>(s("suggestionRecurrence")).size(), 1);

    QList<QFrame*> rows = panel->findChildren<QFrame*>(s("suggestionRow"));
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    // The click may be handled after mouseClick returns, so the field's text is waited for.
    ASSERT_TRUE(waitUntil([title] { return title->text() == s("Buy bread"); }));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(shown->findChild<QComboBox*>(s("priorityBox"))->currentText(), s("Yesterday"));

    shown->findChild<QPushButton*>(s("addButton"))->click();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome->done; }));
    // The caller gets the id of the stored task, and the dialog has closed by then.
    EXPECT_EQ(outcome->value, s("new-1"));
    ASSERT_EQ(backend.created.size(), 1);
    EXPECT_EQ(backend.created[0].fields.priority, TodoPriority::yesterday);
}

TEST_F(TaskDialogWidgetTest, TheAddDialogStaysOpenForABlankTitleAndAFailedWrite)
{
    QPointer<AppDialog> shown;
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    const auto outcome = startAwaiting(runAddTaskDialog(backend.context(), backend.services()));
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    // One member and no template list: the two optional parts of the form are left out altogether.
    EXPECT_EQ(shown->findChild<QComboBox*>(s("assigneeBox")), nullptr);
    EXPECT_EQ(shown->findChild<QWidget*>(s("saveToTemplatesRow")), nullptr);
    auto* add = shown->findChild<QPushButton*>(s("addButton"));
    add->click();
    // There is no event to wait for when nothing should happen, so the dialog gets a short time in
    // which it could have closed by mistake.
    QTest::qWait(20);
    EXPECT_FALSE(outcome->done);

    backend.failCreate = true;
    QTest::keyClicks(shown->findChild<QLineEdit*>(s("taskTitleField")), s("Fix tap"));
    add->click();
    auto* error = shown->findChild<QLabel*>(s("taskDialogError"));
    // The label exists from the start and is hidden, so waiting for it to be unhidden is waiting
    // for the failed write.
    ASSERT_TRUE(waitUntil([error] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), s("Error adding task: store unavailable"));
    EXPECT_FALSE(outcome->done);
    // The button must work again after a failure, or the user could not retry with the text still
    // in the form.
    EXPECT_TRUE(add->isEnabled());
    shown->findChild<QPushButton*>(s("cancelButton"))->click();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome->done; }));
    // Cancelling gives no value, which lets the caller tell it from an added task.
    EXPECT_FALSE(outcome->value.has_value());
}

TEST_F(TaskDialogWidgetTest, TheEditDialogShowsTheTaskAndCompletesThroughTheScreen)
{
    QPointer<AppDialog> shown;
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    bool saved = false;
    bool done = false;
    // Starts the dialog without blocking the test. The lambda has no captures and takes the task
    // by value, so all it needs lives in the coroutine after the lambda itself is gone. The two
    // flags are references and have to outlive the dialog.
    [](QCoro::Task<bool> t, bool& out, bool& finished) -> QCoro::Task<> {
        out = co_await std::move(t);
        finished = true;
    }(runEditTaskDialog(backend.context(kFamily), storedTask(), backend.services()), saved, done);
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    EXPECT_EQ(shown->title(), s("Edit task"));
    EXPECT_EQ(shown->findChild<QLineEdit*>(s("taskTitleField"))->text(), s("Mow lawn"));
    // The box cannot name someone without a label and shows "No one". The stored value is still
    // "gone", and the save at the end of this test must keep it.
    EXPECT_EQ(shown->findChild<QComboBox*>(s("assigneeBox"))->currentText(), s("No one"));
    EXPECT_EQ(shown->findChild<QFrame*>(s("titleSuggestions")), nullptr);
    auto* status = shown->findChild<QComboBox*>(s("taskStatusBox"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->currentText(), s("In progress"));
    auto* startBy = shown->findChild<QWidget*>(s("startByRow"));
    EXPECT_EQ(startBy->findChild<QPushButton*>(s("dateRowButton"))->text(), s("To be started by: 1 May 2026"));

    startBy->findChild<QToolButton*>(s("dateRowClearButton"))->click();
    // Sends the signal that a user's choice would send; changing the index from code would not
    // emit it. Entry 2 is "Completed", as the last check shows.
    emit status->activated(2);
    shown->findChild<QPushButton*>(s("saveButton"))->click();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_TRUE(saved);
    ASSERT_EQ(backend.updates.size(), 1);
    // The clear button has removed the start date in the write as well, and not just in what the
    // row displays.
    EXPECT_FALSE(backend.updates[0].second.startByDate.has_value());
    EXPECT_EQ(backend.updates[0].second.assignedTo, s("gone"));
    ASSERT_EQ(backend.statusChanges.size(), 1);
    EXPECT_EQ(backend.statusChanges[0].second, TodoStatus::completed);
}

TEST_F(TaskDialogWidgetTest, TheWheelOverEitherFormChangesNoField)
{
    QPointer<AppDialog> shown;
    setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    const auto added = startAwaiting(runAddTaskDialog(backend.context(kFamily), backend.services()));
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    // The return value is the number of fields tried. Without a lower limit the test would pass on
    // a form where none were found.
    EXPECT_GE(testing_support::expectWheelChangesNoField(shown), 2) << "priority and assignee";
    shown->findChild<QPushButton*>(s("cancelButton"))->click();
    ASSERT_TRUE(waitUntil([&added] { return added->done; }));

    // Forgets the first dialog, which may not be deleted yet. Otherwise the next wait could end at
    // once with the wrong one.
    shown = nullptr;
    bool done = false;
    // The same way of starting as in the previous test, with the result dropped because this
    // dialog is going to be cancelled.
    [](QCoro::Task<bool> t, bool& finished) -> QCoro::Task<> {
        co_await std::move(t);
        finished = true;
    }(runEditTaskDialog(backend.context(kFamily), storedTask(), backend.services()), done);
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    EXPECT_GE(testing_support::expectWheelChangesNoField(shown), 3) << "priority, assignee and status";
    EXPECT_EQ(shown->findChild<QComboBox*>(s("taskStatusBox"))->currentText(), s("In progress"));
    shown->findChild<QPushButton*>(s("cancelButton"))->click();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
}

// ---- On a real store ----

class TaskDialogStoreTest : public AppFixture {};

TEST_F(TaskDialogStoreTest, AddingWritesTheTaskTheTemplateCopyAndTheOtherMembersNotice)
{
    // Ben signs up first and Ada second, which leaves Ada signed in. She is therefore the sender
    // of the notice, and Ben is the one to receive it.
    const QString ben = signUp(s("ben@example.com")).uid;
    const QString ada = signUp(s("ada@example.com")).uid;
    const TodoRepository repository;
    const QString listId = await(repository.createList(s("Chores"), 0xFF2196F3, QStringList{ada, ben}));
    TodoListOptions asTemplate;
    asTemplate.isTemplate = true;
    const QString templateId
        = await(repository.createList(s("Routine"), 0xFF2196F3, std::nullopt, std::nullopt, asTemplate));

    TaskDialogContext context;
    context.listId = listId;
    context.listName = s("Chores");
    context.memberLabels = {{ada, s("Ada (You)")}, {ben, s("Ben")}};
    // The real services write to the test's store. Reminders alone are replaced, before the state
    // is built, by a version that records the task and plans nothing on the machine.
    TaskDialogServices services = TaskDialogServices::standard(repository);
    QList<TodoTask> planned;
    services.scheduleReminders = [&planned](TodoTask task) -> QCoro::Task<> {
        planned.append(task);
        co_return;
    };
    AddTaskDialogState state(context, services);
    ASSERT_TRUE(await(state.load()));
    ASSERT_TRUE(state.templateList().has_value());
    // The template list is found among the user's lists by its option, as no id is passed in the
    // context.
    EXPECT_EQ(state.templateList()->id, templateId);
    state.setTitle(s("Descale kettle"));
    state.values().startByDate = QDateTime(QDate(2026, 4, 1), QTime(0, 0));
    state.setSaveToTemplates(true);
    ASSERT_EQ(await(state.add()), AddTaskDialogState::Result::added);

    const QList<TodoTask> tasks = await(repository.getTasksForList(listId));
    ASSERT_EQ(tasks.size(), 1);
    // The id kept by the state has to be the one the store gave to the real task and not the one
    // of its template copy.
    EXPECT_EQ(tasks[0].id, state.addedId());
    EXPECT_EQ(tasks[0].startByDate, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    ASSERT_EQ(planned.size(), 1);
    EXPECT_EQ(planned[0].id, state.addedId());

    // The copy and the notice may be written after add() has returned, so both places are polled
    // until each holds exactly one entry.
    ASSERT_TRUE(waitUntil([&] {
        return await(repository.getTasksForList(templateId)).size() == 1
            && await(store().collection(s("users/") + ben + s("/notifications")).get()).size() == 1;
    }));
    const QList<TodoTask> copies = await(repository.getTasksForList(templateId));
    // The start date set above is on the real task and must be missing from the copy.
    EXPECT_FALSE(copies[0].startByDate.has_value());
    // The notice is read from Ben's own collection, which shows that it was stored for him and not
    // merely handed to a service.
    const docstore::QuerySnapshot inbox = await(store().collection(s("users/") + ben + s("/notifications")).get());
    const AppNotification notice = AppNotification::fromJson(inbox.docs().front().id(), inbox.docs().front().data());
    EXPECT_EQ(notice.type, s("todo_task_added"));
    EXPECT_EQ(notice.title, s("New task in \"Chores\""));
    EXPECT_EQ(notice.body, s("Descale kettle"));
    EXPECT_EQ(notice.senderUid, ada);
    // The sender gets none of their own.
    EXPECT_EQ(await(store().collection(s("users/") + ada + s("/notifications")).get()).size(), 0);
}

} // namespace

} // namespace task_dialogs_test
