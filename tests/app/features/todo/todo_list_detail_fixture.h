/*
 * Lets tests drive the list detail state without a real store or reminder service. A fake backend
 * writes the changes asked of it as short strings into a shared Recorded and takes its answers
 * from the same object. The test keeps one pointer to that object and the backend another, so
 * answers can be changed and calls read after the backend has been moved into the state.
 * DetailStateTest fixes the clock, builds the state on such a backend and installs prompts
 * answered from its own fields. A test then sets answers, calls show(), awaits an action and
 * compares calls, banners or order.
 */
#pragma once

// A list screen's world as a recording fake: every call it receives is
// written down in order, and what it answers is set by the test.

#include "app/features/todo/screens/todo_list_detail_state.h"
#include "app/shared/utils/clock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <stdexcept>

namespace todo_detail_test {

using namespace orvello;

// Log and answers in one object. Entries are plain text such as "move a l2", so a test can compare
// a whole sequence, order included, with a single string list. Untouched answers describe a user
// "ada" with no list, no groups, no known users and no mutes.
struct Recorded {
    QStringList calls;
    // Full copies of the tasks handed to scheduleForTask, since the text log keeps only their ids.
    QList<TodoTask> scheduled;
    QList<QStringList> orders;
    // Empty until the state subscribes through streamTasks; calling it then plays the part of a
    // store update.
    TodoRepository::TasksHandler onTasks;

    // Answers.
    std::optional<TodoList> list;
    QStringList groupMembers;
    bool groupFails = false;
    std::vector<User> users;
    QString me = QStringLiteral("ada");
    QList<TodoListSummary> ownLists;
    bool listsFail = false;
    // Id of the one task whose move throws. Moves of other tasks still succeed, so a failure
    // midway through a batch can be staged.
    QString failMoveOf;
    bool deleteFails = false;
    std::optional<QDateTime> globalEnd;
    // Answers storedTaskMuteEnd, while mutedUntil answers taskMuteEnd, so a test can make the two
    // lookups differ.
    std::optional<QDateTime> storedMute;
    std::optional<QDateTime> mutedUntil;
};

class RecordingBackend : public TodoListDetailBackend {
public:
    explicit RecordingBackend(std::shared_ptr<Recorded> r)
        : r_(std::move(r))
    {
    }

    QString currentUserId() const override { return r_->me; }
    docstore::ListenerRegistration streamTasks(QString, TodoRepository::TasksHandler onTasks) override
    {
        // Kept and not called, so no tasks arrive until a test calls the handler itself. The empty
        // registration is enough, as the fake has no stream to stop.
        r_->onTasks = std::move(onTasks);
        return {};
    }
    QCoro::Task<std::optional<TodoList>> getList(QString) override {
        auto answer = r_->list; // co_return moves from what it is given
        co_return answer;
    }
    QCoro::Task<QStringList> groupMemberIds(QString) override
    {
        // Thrown inside the coroutine, so the error is held in the task and reaches the caller
        // where it awaits, like a remote read that fails.
        if (r_->groupFails)
            throw std::runtime_error("permission-denied");
        auto answer = r_->groupMembers;
        co_return answer;
    }
    QCoro::Task<std::vector<User>> usersByIds(QStringList ids) override
    {
        // The result follows the order of the stored users, not of the ids, and an id without a
        // match is left out silently.
        std::vector<User> found;
        for (const User& user : r_->users)
            if (ids.contains(user.id))
                found.push_back(user);
        co_return found;
    }
    QCoro::Task<std::optional<QDateTime>> storedTaskMuteEnd(QString) override {
        auto answer = r_->storedMute; // co_return moves from what it is given
        co_return answer;
    }
    QCoro::Task<std::optional<QDateTime>> globalMuteEnd() override
    {
        // Logged although it only reads, unlike the other lookups, so a test can see that the end
        // is fetched after the mute was written.
        r_->calls << QStringLiteral("globalMuteEnd");
        auto answer = r_->globalEnd;
        co_return answer;
    }
    QCoro::Task<> requestPermissions() override { co_return; }

    QCoro::Task<> updateTaskStatus(QString, TodoStatus status, QString taskId) override
    {
        // Uses the stored name of the status, so inProgress on task t reads "status in_progress
        // t".
        r_->calls << QStringLiteral("status ") + todoStatusStoredName(status) + QStringLiteral(" ") + taskId;
        co_return;
    }
    QCoro::Task<> startTimer(QString, QString taskId) override
    {
        r_->calls << QStringLiteral("startTimer ") + taskId;
        co_return;
    }
    QCoro::Task<> stopTimer(qint64 seconds, QString, QString taskId) override
    {
        r_->calls << QStringLiteral("stopTimer %1 %2").arg(seconds).arg(taskId);
        co_return;
    }
    QCoro::Task<> reorderTasks(QString, QStringList taskIds) override
    {
        r_->calls << QStringLiteral("reorder ") + taskIds.join(QLatin1Char(','));
        // Kept a second time as a list, so tests can compare or count orders without picking them
        // out of the mixed log.
        r_->orders << taskIds;
        co_return;
    }
    QCoro::Task<> updateSubtasks(QString, QList<TodoSubtask> subtasks, QString taskId) override
    {
        QStringList parts;
        // Each part is id:sortOrder:completed, so a ticked s1 in second place reads s1:1:1.
        for (const TodoSubtask& s : subtasks)
            parts << QStringLiteral("%1:%2:%3").arg(s.id).arg(s.sortOrder).arg(s.completed ? 1 : 0);
        r_->calls << QStringLiteral("subtasks ") + taskId + QStringLiteral(" ") + parts.join(QLatin1Char(','));
        co_return;
    }
    QCoro::Task<QString> createTask(
        QString, QString title, std::optional<QString> description, TodoTaskFields fields) override
    {
        QStringList parts;
        for (const TodoSubtask& s : fields.subtasks)
            parts << QStringLiteral("%1:%2:%3:%4").arg(s.id, s.title).arg(s.sortOrder).arg(s.completed ? 1 : 0);
        // Subtask titles are part of this entry because a copy gets new ids, and the title is what
        // ties a step to its source. A missing description is logged as empty text, and the last
        // piece appears only if the fields carry a recurrence.
        r_->calls << QStringLiteral("create ") + title + QStringLiteral(" | ") + description.value_or(QString())
                + QStringLiteral(" | ") + parts.join(QLatin1Char(','))
                + (fields.recurrence ? QStringLiteral(" | recurring") : QString());
        co_return QStringLiteral("new-id");
    }
    QCoro::Task<QList<TodoListSummary>> getLists() override
    {
        if (r_->listsFail)
            throw std::runtime_error("unavailable");
        auto answer = r_->ownLists;
        co_return answer;
    }
    QCoro::Task<> moveTask(QString, QString taskId, QString target) override
    {
        // Throws before logging, so the log holds only moves that went through.
        if (taskId == r_->failMoveOf)
            throw std::runtime_error("already-exists");
        r_->calls << QStringLiteral("move ") + taskId + QStringLiteral(" ") + target;
        co_return;
    }
    QCoro::Task<> archiveTask(QString, QString taskId) override
    {
        r_->calls << QStringLiteral("archive ") + taskId;
        co_return;
    }
    QCoro::Task<> unarchiveTask(QString, QString taskId) override
    {
        r_->calls << QStringLiteral("unarchive ") + taskId;
        co_return;
    }
    QCoro::Task<> deleteTask(QString, QString taskId) override
    {
        // Also ahead of the log line: a failed delete leaves no entry.
        if (r_->deleteFails)
            throw std::runtime_error("permission-denied");
        r_->calls << QStringLiteral("delete ") + taskId;
        co_return;
    }
    QCoro::Task<> scheduleNextRecurrence(QString, TodoTask completed) override
    {
        r_->calls << QStringLiteral("next ") + completed.id;
        co_return;
    }
    QCoro::Task<> confirmAgendaItem(QString groupId, QString itemId) override
    {
        r_->calls << QStringLiteral("agenda ") + groupId + QStringLiteral("/") + itemId;
        co_return;
    }
    QCoro::Task<> scheduleForTask(TodoTask task) override
    {
        r_->calls << QStringLiteral("schedule ") + task.id;
        r_->scheduled << task;
        co_return;
    }
    QCoro::Task<> cancelForTask(QString taskId) override
    {
        r_->calls << QStringLiteral("cancel ") + taskId;
        co_return;
    }
    QCoro::Task<> replanAll() override
    {
        r_->calls << QStringLiteral("replanAll");
        co_return;
    }
    QCoro::Task<> muteTask(QString taskId, std::chrono::seconds duration) override
    {
        r_->calls << QStringLiteral("muteTask %1 %2").arg(taskId).arg(duration.count());
        co_return;
    }
    QCoro::Task<> unmuteTask(QString taskId) override
    {
        r_->calls << QStringLiteral("unmuteTask ") + taskId;
        co_return;
    }
    QCoro::Task<std::optional<QDateTime>> taskMuteEnd(QString) override {
        auto answer = r_->mutedUntil; // co_return moves from what it is given
        co_return answer;
    }
    QCoro::Task<> muteGlobally(std::chrono::seconds duration) override
    {
        r_->calls << QStringLiteral("muteGlobally %1").arg(duration.count());
        co_return;
    }
    QCoro::Task<> unmuteGlobally() override
    {
        r_->calls << QStringLiteral("unmuteGlobally");
        co_return;
    }

private:
    std::shared_ptr<Recorded> r_;
};

// Builds a task with a constant creation time. Tasks made with the defaults tie on sortOrder as
// well as createdAt, so a test that cares about order should pass its own.
inline TodoTask task(const char* id, TodoStatus status = TodoStatus::notStarted, qint64 order = 0)
{
    TodoTask t;
    t.id = QString::fromLatin1(id);
    t.title = QStringLiteral("Task ") + t.id;
    t.status = status;
    t.sortOrder = order;
    t.createdAt = QDateTime(QDate(2025, 3, 1), QTime(8, 0));
    return t;
}

inline QStringList idsOf(const QList<TodoTask>& tasks)
{
    QStringList ids;
    for (const TodoTask& t : tasks)
        ids << t.id;
    return ids;
}

// A state on the fake, its prompts answered from the fields below and its
// banners kept.
class DetailStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed before the state is built, so timer spans, mute ends and copied subtask ids can be
        // compared exactly.
        Clock::setFixed(QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
        // The id l1 matters: move tests put a list with this id among the user's lists to see that
        // it is not offered as a target.
        state = std::make_unique<TodoListDetailState>(QStringLiteral("l1"), QStringLiteral("Chores"), 0xFF2196F3,
            std::make_unique<RecordingBackend>(r));
        TodoListDetailPrompts prompts;
        // Each prompt reads its field when it is called, so a test may change the answer between
        // two actions. An empty optional stands for a prompt closed without a choice. The lambdas
        // hold this and must not be used after the fixture is gone.
        prompts.pickMute = [this]() -> QCoro::Task<std::optional<std::chrono::seconds>> {
            auto answer = muteAnswer;
            co_return answer;
        };
        prompts.pickMoveTarget = [this](QList<TodoListSummary> targets) -> QCoro::Task<std::optional<QString>> {
            offeredTargets = targets;
            auto answer = moveAnswer;
            co_return answer;
        };
        prompts.confirmDelete = [this](TodoTask) -> QCoro::Task<std::optional<bool>> {
            auto answer = deleteAnswer;
            co_return answer;
        };
        prompts.confirmUnmuteAll = [this](QDateTime) -> QCoro::Task<std::optional<bool>> {
            auto answer = unmuteAnswer;
            co_return answer;
        };
        prompts.showBanner = [this](BannerRequest request) { banners << request; };
        state->setPrompts(std::move(prompts));
    }
    // The fixed time is set through a static call and would otherwise carry over into later tests
    // of the same process.
    void TearDown() override { Clock::reset(); }

    // Shows `tasks` as a snapshot would, once the frame has passed.
    void show(const QList<TodoTask>& tasks)
    {
        state->applySnapshot(tasks);
        settle();
    }
    // Goes round the event loop several times because handling one event may post another. Timers
    // that are not yet due are not waited for; tests that depend on one use waitUntil.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QStringList bannerTexts() const
    {
        QStringList texts;
        for (const BannerRequest& b : banners)
            texts << b.text;
        return texts;
    }

    std::shared_ptr<Recorded> r = std::make_shared<Recorded>();
    std::unique_ptr<TodoListDetailState> state;
    std::optional<std::chrono::seconds> muteAnswer;
    std::optional<QString> moveAnswer;
    std::optional<bool> deleteAnswer;
    std::optional<bool> unmuteAnswer;
    QList<TodoListSummary> offeredTargets;
    QList<BannerRequest> banners;
};

} // namespace todo_detail_test
