// The archive screen: which task shows on which tab and in what order, the
// recycle bin's countdown, the four actions with their reminders and
// banners, and a restore on a real store.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_archived_tasks_screen.h"
#include "app/features/todo/screens/todo_archived_tasks_state.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <stdexcept>

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;

namespace {

// Drives the archive state and its screen through a fake backend that writes into a record shared
// with the test, so a test can read the calls after the backend has been handed over. Starting the
// state stores its two snapshot handlers in that record, and the test then plays the store by
// calling them with task lists. Actions append a word and a task id, which makes both the set of
// calls and their order checkable, and one chosen action can be made to throw. The clock is pinned
// for the fixtures with a fake backend, while the last test goes through the repository instead.
struct ArchiveCalls {
    QStringList calls;
    QList<TodoTask> scheduled;
    TodoRepository::TasksHandler onArchived;
    TodoRepository::TasksHandler onDeleted;
    QString failing; // the call that throws, by its first word
};

// Holds the record by shared pointer because the state or screen takes ownership of the backend
// itself. Each action goes through record(), so a single string comparison decides which of them
// fails.
class ArchiveRecordingBackend : public TodoArchiveBackend {
public:
    explicit ArchiveRecordingBackend(std::shared_ptr<ArchiveCalls> r)
        : r_(std::move(r))
    {
    }
    // Keeps the handler and delivers nothing, so a tab stays unloaded until the test calls
    // onArchived. The returned registration is a default one with no real listener behind it.
    docstore::ListenerRegistration streamArchivedTasks(QString, TodoRepository::TasksHandler onTasks) override
    {
        r_->onArchived = std::move(onTasks);
        return {};
    }
    docstore::ListenerRegistration streamDeletedTasks(QString, TodoRepository::TasksHandler onTasks) override
    {
        r_->onDeleted = std::move(onTasks);
        return {};
    }
    QCoro::Task<> unarchiveTask(QString, QString taskId) override { return record(u"unarchive"_s, taskId); }
    QCoro::Task<> deleteTask(QString, QString taskId) override { return record(u"delete"_s, taskId); }
    QCoro::Task<> restoreDeletedTask(QString, QString taskId) override { return record(u"restore"_s, taskId); }
    QCoro::Task<> permanentlyDeleteTask(QString, QString taskId) override { return record(u"purge"_s, taskId); }
    // The whole task is kept as well as its id, because the tests check which flags the state had
    // cleared before planning reminders. It is stored ahead of record(), so a failing "schedule"
    // would still leave an entry in scheduled.
    QCoro::Task<> scheduleForTask(TodoTask task) override
    {
        r_->scheduled << task;
        return record(u"schedule"_s, task.id);
    }
    QCoro::Task<> cancelForTask(QString taskId) override { return record(u"cancel"_s, taskId); }
    QCoro::Task<> unmuteTask(QString taskId) override { return record(u"unmute"_s, taskId); }

private:
    // Strings are taken by value so the coroutine frame owns them. An exception thrown here is
    // held in the task and surfaces where it is awaited, as a real backend error would.
    QCoro::Task<> record(QString what, QString taskId)
    {
        // The check comes before the append, so a refused call leaves no trace in calls. With
        // failing empty, none of the words used above match and every action succeeds.
        if (what == r_->failing)
            throw std::runtime_error("permission-denied");
        r_->calls << what + u' ' + taskId;
        co_return;
    }
    std::shared_ptr<ArchiveCalls> r_;
};

// Leaves deletedAt and both planning dates unset, so a test adds just the ones it is about. Every
// task gets the same createdAt, so a test on the archived order has to move one of them.
TodoTask archiveTask(const char* id, bool archived, bool deleted)
{
    TodoTask t;
    t.id = QString::fromLatin1(id);
    t.title = QStringLiteral("Task ") + t.id;
    t.archived = archived;
    t.deleted = deleted;
    t.createdAt = QDateTime(QDate(2025, 3, 1), QTime(8, 0));
    return t;
}

// Keeps the order of the list, so comparing the result checks sorting and filtering together.
QStringList archiveIds(const QList<TodoTask>& tasks)
{
    QStringList ids;
    for (const TodoTask& t : tasks)
        ids << t.id;
    return ids;
}

// Noon on 20 March 2025. Dates in the tests are offsets from this moment, which keeps countdowns
// and orders the same whenever the tests run.
const QDateTime kArchiveNow(QDate(2025, 3, 20), QTime(12, 0));

// The member initialisers run before SetUp, so the record exists by the time the backend is built
// around it. The state is not started here: the tests of actions need no snapshots, and the one
// about the tabs calls start() itself.
class ArchiveStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be undone in TearDown, since the fixed clock is global and would otherwise leak
        // into later tests.
        Clock::setFixed(kArchiveNow);
        state = std::make_unique<TodoArchivedTasksState>(
            QStringLiteral("l1"), QStringLiteral("Chores"), std::make_unique<ArchiveRecordingBackend>(r));
        TodoArchivePrompts prompts;
        // Notes which question was asked, then answers with confirmAnswer as it is at that moment,
        // so a test can change the answer between two actions. An empty optional stands for a
        // dialog closed without a choice.
        prompts.confirmSoftDelete = [this](TodoTask) -> QCoro::Task<std::optional<bool>> {
            asked << QStringLiteral("soft");
            auto answer = confirmAnswer;
            co_return answer;
        };
        prompts.confirmPermanentDelete = [this](TodoTask) -> QCoro::Task<std::optional<bool>> {
            asked << QStringLiteral("permanent");
            auto answer = confirmAnswer;
            co_return answer;
        };
        prompts.showBanner = [this](QString text) { banners << text; };
        state->setPrompts(std::move(prompts));
    }
    void TearDown() override { Clock::reset(); }

    std::shared_ptr<ArchiveCalls> r = std::make_shared<ArchiveCalls>();
    std::unique_ptr<TodoArchivedTasksState> state;
    std::optional<bool> confirmAnswer;
    QStringList asked;
    QStringList banners;
};

TEST_F(ArchiveStateTest, EachTabShowsItsTasksInItsOrderAfterItsFirstSnapshot)
{
    // Opens both streams. Until this runs the handlers in the record are empty and must not be
    // called.
    state->start();
    EXPECT_FALSE(state->archivedLoaded());
    EXPECT_FALSE(state->deletedLoaded());

    TodoTask older = archiveTask("older", true, false);
    TodoTask newer = archiveTask("newer", true, false);
    // Created on 2 March against 1 March for the other, so the newest-first order differs from the
    // order in which the snapshot delivers them.
    newer.createdAt = older.createdAt.addDays(1);
    const TodoTask both = archiveTask("both", true, true);
    // The archived query also answers the task that was deleted after it
    // was archived; it belongs to the bin alone.
    r->onArchived({older, both, newer});
    // The two tabs load independently: a snapshot for one must not end the other's spinner.
    EXPECT_TRUE(state->archivedLoaded());
    EXPECT_FALSE(state->deletedLoaded());
    EXPECT_EQ(archiveIds(state->archivedTasks()), (QStringList{u"newer"_s, u"older"_s}));

    TodoTask early = archiveTask("early", false, true);
    early.deletedAt = kArchiveNow.addDays(-5);
    TodoTask late = archiveTask("late", false, true);
    late.deletedAt = kArchiveNow.addDays(-1);
    TodoTask undated = archiveTask("undated", false, true);
    // The same task as the bin's query would answer it, archived and deleted at once. Having been
    // archived must not keep it out of the bin.
    TodoTask bothDated = both;
    bothDated.deletedAt = kArchiveNow.addDays(-3);
    r->onDeleted({undated, early, bothDated, late});
    // Latest deletion first: 19 March, 17 March, 15 March. A task without a deletion time goes
    // last, although it came first in the snapshot.
    EXPECT_EQ(archiveIds(state->deletedTasks()), (QStringList{u"late"_s, u"both"_s, u"early"_s, u"undated"_s}));

    // An empty snapshot empties the tab; it does not bring back the spinner.
    r->onArchived({});
    EXPECT_TRUE(state->archivedLoaded());
    EXPECT_TRUE(state->archivedTasks().isEmpty());
}

// The time left is 14 days minus the time since deletion, rounded down to whole days. After one
// minute 13 days and 23:59 hours remain, giving 13; after 12 days and 23 hours it is 1 day and 1
// hour, giving the singular "1 day left". Below one full day, or past the end, the text changes to
// "Expiring soon". A deletion time in the future is not capped at 14.
TEST(ArchiveCountdown, CountsWholeDaysLeftOfTheFourteen)
{
    const struct {
        const char* name;
        qint64 deletedSecondsAgo;
        const char* expected;
    } cases[] = {
        {"just deleted", 0, "14 days left"},
        {"a minute ago", 60, "13 days left"},
        {"12 days ago", 12 * 86400, "2 days left"},
        {"12 days 23 hours ago", 12 * 86400 + 23 * 3600, "1 day left"},
        {"13 days 1 hour ago", 13 * 86400 + 3600, "Expiring soon"},
        {"past its time", 20 * 86400, "Expiring soon"},
        {"in the future (a clock set back)", -86400, "15 days left"},
    };
    for (const auto& c : cases) {
        // The sign is flipped so that positive numbers lie in the past; the row with -86400
        // therefore lands one day after now.
        const std::optional<QString> text
            = TodoArchivedTasksState::countdownText(kArchiveNow.addSecs(-c.deletedSecondsAgo), kArchiveNow);
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.name;
    }
    // Without a deletion time there is no text at all, which is different from an empty one.
    EXPECT_EQ(TodoArchivedTasksState::countdownText(std::nullopt, kArchiveNow), std::nullopt);
}

// Reminders need both an open status and at least one date; a start date alone is enough. The
// completed row has both dates and still plans nothing, so the status decides on its own.
TEST_F(ArchiveStateTest, UnarchivingPlansRemindersOnlyForAnOpenDatedTask)
{
    const struct {
        const char* name;
        TodoStatus status;
        bool start;
        bool due;
        bool plans;
    } cases[] = {
        {"not started, due", TodoStatus::notStarted, false, true, true},
        {"in progress, start only", TodoStatus::inProgress, true, false, true},
        {"not started, no dates", TodoStatus::notStarted, false, false, false},
        {"completed, both dates", TodoStatus::completed, true, true, false},
    };
    for (const auto& c : cases) {
        // All rows share one state and one record, so what the previous row left behind has to go
        // first.
        r->calls.clear();
        r->scheduled.clear();
        banners.clear();
        TodoTask t = archiveTask("t", true, false);
        t.status = c.status;
        if (c.start)
            t.startByDate = kArchiveNow.addDays(2);
        if (c.due)
            t.completeByDate = kArchiveNow.addDays(3);
        await(state->unarchiveTask(t));
        QStringList expected{u"unarchive t"_s};
        if (c.plans)
            expected << u"schedule t"_s;
        // Also fixes the order: the store is changed first, and reminders are planned after that
        // has succeeded.
        EXPECT_EQ(r->calls, expected) << c.name;
        if (c.plans) {
            // Stops the test here when nothing was planned, because first() on an empty list is
            // not allowed.
            ASSERT_EQ(r->scheduled.size(), 1) << c.name;
            // The task passed in was still marked archived. Reminders must be planned for the task
            // as it is after the change, so the flag has to be cleared beforehand.
            EXPECT_FALSE(r->scheduled.first().archived) << c.name;
        }
        // The banner appears in every row, whether or not reminders were planned.
        EXPECT_EQ(banners, QStringList{u"\"Task t\" restored to task list"_s}) << c.name;
    }
}

// The last row is the special one: a task archived before it was deleted goes back to the archive,
// not to the open list, so it gets no reminders even though it is open and due.
TEST_F(ArchiveStateTest, RestoringFromTheBinPlansRemindersForATaskBackInTheList)
{
    const struct {
        const char* name;
        bool archived;
        TodoStatus status;
        bool due;
        bool plans;
    } cases[] = {
        {"open and due", false, TodoStatus::notStarted, true, true},
        {"open, no dates", false, TodoStatus::inProgress, false, false},
        {"completed and due", false, TodoStatus::completed, true, false},
        {"archived before it was deleted", true, TodoStatus::notStarted, true, false},
    };
    for (const auto& c : cases) {
        r->calls.clear();
        r->scheduled.clear();
        banners.clear();
        TodoTask t = archiveTask("t", c.archived, true);
        t.status = c.status;
        t.deletedAt = kArchiveNow.addDays(-2);
        if (c.due)
            t.completeByDate = kArchiveNow.addDays(1);
        await(state->restoreDeletedTask(t));
        QStringList expected{u"restore t"_s};
        if (c.plans)
            expected << u"schedule t"_s;
        EXPECT_EQ(r->calls, expected) << c.name;
        if (c.plans) {
            ASSERT_EQ(r->scheduled.size(), 1) << c.name;
            // As with unarchiving, the planned task must carry its new state and no longer count
            // as deleted.
            EXPECT_FALSE(r->scheduled.first().deleted) << c.name;
        }
        EXPECT_EQ(banners, QStringList{u"\"Task t\" restored to task list"_s}) << c.name;
    }
}

TEST_F(ArchiveStateTest, ARefusedRestoreSaysSoAndPlansNothing)
{
    TodoTask t = archiveTask("t", true, false);
    t.completeByDate = kArchiveNow.addDays(1);
    // failing matches one word at a time, so it is set again before the second action.
    r->failing = u"unarchive"_s;
    await(state->unarchiveTask(t));
    r->failing = u"restore"_s;
    t.archived = false;
    t.deleted = true;
    await(state->restoreDeletedTask(t));
    // Neither the refused call nor a later "schedule" is listed, so the error ended each action
    // before any reminder was planned. The task has a due date and would otherwise have qualified.
    EXPECT_TRUE(r->calls.isEmpty());
    // The text after the colon is the exception's own message. Both ways back share the same
    // wording, hence two equal banners.
    EXPECT_EQ(banners,
        (QStringList{u"Error restoring task: permission-denied"_s, u"Error restoring task: permission-denied"_s}));
}

// Covers three outcomes for each deletion: not confirmed, confirmed, and confirmed but refused by
// the backend.
TEST_F(ArchiveStateTest, BothDeletionsAskFirstThenClearRemindersAndMutes)
{
    const TodoTask archived = archiveTask("a", true, false);
    const TodoTask binned = archiveTask("b", false, true);

    // Closed without an answer, or answered no: nothing happens.
    for (const std::optional<bool>& answer : {std::optional<bool>(), std::optional<bool>(false)}) {
        confirmAnswer = answer;
        await(state->softDeleteArchivedTask(archived));
        await(state->permanentDeleteDialog(binned));
    }
    EXPECT_TRUE(r->calls.isEmpty());
    // Each deletion asked its own question in both rounds, so the empty call list above comes from
    // the answer and not from an action that never started.
    EXPECT_EQ(asked, (QStringList{u"soft"_s, u"permanent"_s, u"soft"_s, u"permanent"_s}));

    confirmAnswer = true;
    await(state->softDeleteArchivedTask(archived));
    await(state->permanentDeleteDialog(binned));
    // The deletion comes first, then the task's reminders are cancelled and its mute is lifted.
    // Clearing them earlier would lose them if the deletion were then refused.
    EXPECT_EQ(r->calls,
        (QStringList{u"delete a"_s, u"cancel a"_s, u"unmute a"_s, u"purge b"_s, u"cancel b"_s, u"unmute b"_s}));
    // A successful deletion is silent, unlike a restore.
    EXPECT_TRUE(banners.isEmpty());

    r->calls.clear();
    r->failing = u"delete"_s;
    await(state->softDeleteArchivedTask(archived));
    r->failing = u"purge"_s;
    await(state->permanentDeleteDialog(binned));
    // The answer is still yes here, so the actions did run. With the deletion refused, the task
    // keeps its reminders and its mute.
    EXPECT_TRUE(r->calls.isEmpty());
    EXPECT_EQ(banners,
        (QStringList{u"Error deleting task: permission-denied"_s, u"Error deleting task: permission-denied"_s}));
}

// ---- The view ----

class ArchiveScreenTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kArchiveNow); }
    void TearDown() override { Clock::reset(); }
    std::shared_ptr<ArchiveCalls> r = std::make_shared<ArchiveCalls>();
};

// The search by object name covers all levels below root, so the caller picks the page to keep
// texts of other pages out.
QStringList archiveLabelTexts(QWidget* root, const QString& name)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(name))
        texts << label->text();
    return texts;
}

TEST_F(ArchiveScreenTest, TabsShowSpinnerThenCardsOrTheirEmptyState)
{
    TodoArchivedTasksScreen screen(
        QStringLiteral("l1"), QStringLiteral("Chores"), std::make_unique<ArchiveRecordingBackend>(r));
    // Starts from the screen's own prompts and replaces just the banner, so the questions stay as
    // the screen wired them.
    TodoArchivePrompts prompts = screen.prompts();
    QStringList banners;
    prompts.showBanner = [&](QString text) { banners << text; };
    screen.state()->setPrompts(std::move(prompts));
    screen.resize(420, 700);
    screen.show();
    // The screen must have opened both streams by now, since the handlers are called directly
    // below.
    ASSERT_TRUE(r->onArchived && r->onDeleted);
    EXPECT_EQ(screen.tabBar()->tabText(0), u"Archived"_s);
    EXPECT_EQ(screen.tabBar()->tabText(1), u"Recently Deleted"_s);
    QStackedWidget* archivedTab = screen.findChild<QStackedWidget*>(u"archivedTab"_s);
    QStackedWidget* deletedTab = screen.findChild<QStackedWidget*>(u"deletedTab"_s);
    ASSERT_TRUE(archivedTab && deletedTab);
    EXPECT_EQ(archivedTab->currentIndex(), 0);

    r->onArchived({});
    EXPECT_EQ(archiveLabelTexts(archivedTab->currentWidget(), u"emptyTitle"_s), QStringList{u"No archived tasks"_s});

    TodoTask dated = archiveTask("d", false, true);
    // One day and one hour remain of the fourteen, which rounds down to the "1 day left" expected
    // on the badge.
    dated.deletedAt = kArchiveNow.addSecs(-(12 * 86400 + 23 * 3600));
    dated.completeByDate = QDateTime(QDate(2025, 3, 25), QTime(9, 0));
    const TodoTask undated = archiveTask("u", false, true);
    r->onDeleted({undated, dated});
    // Read after the snapshot, because the snapshot changes which page of the stack is current.
    QWidget* page = deletedTab->currentWidget();
    EXPECT_EQ(archiveLabelTexts(page, u"purgeStrip"_s), QStringList{u"Tasks are automatically removed after 14 days."_s});
    EXPECT_EQ(archiveLabelTexts(page, u"taskTitle"_s), (QStringList{u"Task d"_s, u"Task u"_s}));
    // The undated one shows no countdown.
    EXPECT_EQ(archiveLabelTexts(page, u"countdownBadge"_s), QStringList{u"1 day left"_s});
    QStringList chipTexts;
    // A chip holds more than one piece, and the text is in its last label. The undated task has no
    // due date and so adds no chip.
    for (QWidget* chip : page->findChildren<QWidget*>(u"archiveDateChip"_s))
        chipTexts << chip->findChildren<QLabel*>().last()->text();
    EXPECT_EQ(chipTexts, QStringList{u"Due 25 Mar 2025"_s});
    const QList<QToolButton*> deletes = page->findChildren<QToolButton*>(u"deleteButton"_s);
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(deletes.first()->toolTip(), u"Delete permanently"_s);

    // The card's Restore runs the bin's restore, with no question asked.
    const QList<QPushButton*> restores = page->findChildren<QPushButton*>(u"restoreButton"_s);
    ASSERT_EQ(restores.size(), 2);
    // Cards follow the sorted order, so the first button belongs to the dated task although it
    // came second in the snapshot.
    restores.first()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !r->calls.isEmpty(); }));
    EXPECT_EQ(r->calls.first(), u"restore d"_s);
    EXPECT_EQ(banners, QStringList{u"\"Task d\" restored to task list"_s});
}

// ---- On a real store ----

class ArchiveStoreTest : public AppFixture {};

TEST_F(ArchiveStoreTest, ATaskArchivedThenDeletedGoesBackToTheArchiveWhenRestored)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50));
    const QString taskId = await(repository.createTask(listId, QStringLiteral("Bins"), std::nullopt));
    // Archived first and deleted second, so the stored task carries both marks and restoring it
    // has to drop only the later one.
    await(repository.archiveTask(listId, taskId));
    await(repository.deleteTask(listId, taskId));

    TodoArchivedTasksState state(listId, QStringLiteral("Chores"), makeTodoArchiveBackend());
    // The two questions are left unset, since a restore does not ask anything.
    TodoArchivePrompts quiet;
    QStringList banners;
    quiet.showBanner = [&](QString text) { banners << text; };
    state.setPrompts(std::move(quiet));
    state.start();
    // Waits for both streams. Checking for an empty archive before its first snapshot would pass
    // without proving anything.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state.archivedLoaded() && state.deletedTasks().size() == 1; }));
    EXPECT_TRUE(state.archivedTasks().isEmpty());
    // A copy, because the restore empties the list it came from.
    const TodoTask binned = state.deletedTasks().first();
    EXPECT_TRUE(binned.deletedAt.has_value());

    await(state.restoreDeletedTask(binned));
    // The two queries report separately, so the task can leave one tab before it shows up in the
    // other; the condition waits until both have caught up.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return state.deletedTasks().isEmpty() && state.archivedTasks().size() == 1; }));
    EXPECT_EQ(state.archivedTasks().first().id, taskId);
    EXPECT_EQ(banners, QStringList{u"\"Bins\" restored to task list"_s});
    const docstore::Map stored = read(QStringLiteral("todoLists/%1/tasks/%2").arg(listId, taskId));
    // The fields must be gone from the stored document, not merely set to null: a null value would
    // still be counted as a key.
    EXPECT_EQ(stored.count(QStringLiteral("deletedAt")), 0u);
    EXPECT_EQ(stored.count(QStringLiteral("expiresAt")), 0u);
}

} // namespace
