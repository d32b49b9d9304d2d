/*
 * Checks the rules of the list detail state without building the screen: visible order,
 * reordering, timers, status changes, copies, moves, mutes, member labels and selection. Fixture
 * tests usually feed tasks with show(), await an action and compare the call log, so the order of
 * backend calls is part of what they pin down. Plain tests cover static functions and tables that
 * need no state, such as sorting, drop positions and timer seconds. The fixture's clock stands
 * still, so results that depend on time are compared exactly.
 */
#include "tests/app/features/todo/todo_list_detail_fixture.h"

#include "app/features/todo/widgets/task_card_delegate.h"

using namespace orvello;
using namespace todo_detail_test;
using testing_support::await;

namespace {

// ---- What shows, in which order ----

TEST_F(DetailStateTest, SnapshotKeepsOpenTasksInOrderAndCountsThem)
{
    // The archived and deleted tasks have the lowest sort orders, 0 and 1, and would lead the list
    // if they were let through. The open ones arrive as 5, 3, 4 and must come out as 3, 4, 5.
    TodoTask archived = task("a", TodoStatus::notStarted, 0);
    archived.archived = true;
    TodoTask deleted = task("d", TodoStatus::completed, 1);
    deleted.deleted = true;
    show({task("c", TodoStatus::completed, 5), archived, task("b", TodoStatus::inProgress, 3), deleted,
        task("e", TodoStatus::notStarted, 4)});

    EXPECT_EQ(idsOf(state->visibleTasks()), (QStringList{"b", "e", "c"}));
    QStringList chips;
    // The deleted task is completed too, yet Completed stays at 1, so the counts are taken after
    // hidden tasks have been dropped.
    for (const StatusFilterChip& chip : state->filterChips())
        chips << chip.text() + (chip.selected ? "*" : "");
    EXPECT_EQ(chips, (QStringList{"All (3)*", "Not started (1)", "In progress (1)", "Completed (1)"}));

    // Only archived and deleted tasks: the list is empty and has no bar.
    show({archived, deleted});
    EXPECT_FALSE(state->showsFilterBar());
    EXPECT_EQ(state->emptyTitle(), "No tasks yet");
}

TEST_F(DetailStateTest, FilterChipsSetAndClearTheFilter)
{
    show({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::inProgress, 1)});

    state->tapFilter(TodoStatus::completed);
    EXPECT_TRUE(state->shownTasks().isEmpty());
    EXPECT_EQ(state->emptyTitle(), "No completed tasks");
    // The counts still cover every visible task.
    EXPECT_EQ(state->filterChips()[0].text(), "All (2)");
    EXPECT_TRUE(state->filterChips()[3].selected);

    state->tapFilter(TodoStatus::completed); // the selected chip clears it
    EXPECT_FALSE(state->statusFilter().has_value());
    state->tapFilter(std::nullopt); // "All" while selected stays cleared
    EXPECT_FALSE(state->statusFilter().has_value());

    state->tapFilter(TodoStatus::inProgress);
    EXPECT_EQ(idsOf(state->shownTasks()), QStringList{"b"});
    // The All chip is the second way to clear a filter, and the full list returns in its old
    // order.
    state->tapFilter(std::nullopt);
    EXPECT_EQ(idsOf(state->shownTasks()), (QStringList{"a", "b"}));
}

TEST(TodoListDetailSort, EachModeOrdersAsItsColumnSays)
{
    const QDateTime day1(QDate(2025, 3, 1), QTime(9, 0));
    const QDateTime day2(QDate(2025, 3, 2), QTime(9, 0));
    // Has no dates, no priority and a completed status but the lowest sortOrder, so it leads the
    // default order and comes last in the other modes.
    TodoTask undated = task("undated", TodoStatus::completed, 0);
    TodoTask late = task("late", TodoStatus::notStarted, 1);
    late.startByDate = day2;
    late.completeByDate = day2;
    late.priority = TodoPriority::unlikelyButHey;
    // Stands behind "late" by sortOrder but has earlier dates and the more urgent priority, so
    // those modes must swap the two. By status "late" stays ahead, as notStarted ranks before
    // inProgress.
    TodoTask early = task("early", TodoStatus::inProgress, 2);
    early.startByDate = day1;
    early.completeByDate = day1;
    early.priority = TodoPriority::yesterday;
    const QList<TodoTask> tasks = {undated, late, early};

    struct Case {
        TaskSortMode mode;
        QStringList order;
    };
    const Case cases[] = {
        {TaskSortMode::defaultOrder, {"undated", "late", "early"}},
        {TaskSortMode::startDate, {"early", "late", "undated"}},
        {TaskSortMode::dueDate, {"early", "late", "undated"}},
        // No priority ranks after the least urgent one.
        {TaskSortMode::priority, {"early", "late", "undated"}},
        {TaskSortMode::status, {"late", "early", "undated"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(TodoListDetailState::sortedTasks(tasks, c.mode)), c.order) << taskSortModeLabel(c.mode).toStdString();
}

// ---- Reordering ----

TEST(TodoListDetailMoves, DropPositionsCountBeforeTheItemIsTakenOut)
{
    const QStringList items = {"a", "b", "c", "d"};
    struct Case {
        int from, to;
        QStringList result;
    };
    // The target is a gap in the list as it stands. For {1, 3} the gap lies between c and d;
    // taking b out shifts it from 3 to 2, and b lands after c. For {1, 0} the gap lies before the
    // item, so nothing shifts. A target equal to from or from + 1 therefore changes nothing.
    const Case cases[] = {
        {1, 3, {"a", "c", "b", "d"}}, // "Move down": from + 2 is one step
        {1, 0, {"b", "a", "c", "d"}}, // "Move up": from - 1
        {0, 4, {"b", "c", "d", "a"}}, // to the end
        {3, 0, {"d", "a", "b", "c"}},
        {2, 2, {"a", "b", "c", "d"}}, // dropped where it was
        {2, 3, {"a", "b", "c", "d"}}, // just below itself: still in place
    };
    for (const Case& c : cases)
        EXPECT_EQ(TodoListDetailState::moved(items, c.from, c.to), c.result) << c.from << "->" << c.to;
}

TEST_F(DetailStateTest, MoveDownOnTheLastButOneMakesItLastAndWritesEveryPosition)
{
    show({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::notStarted, 1),
        task("c", TodoStatus::notStarted, 2)});
    EXPECT_EQ(state->movesAt(1), TaskMove::moveTop | TaskMove::moveUp | TaskMove::moveDown | TaskMove::moveBottom);

    // The target is the gap below the next row, counted with b still in its place; 1 + 1 would
    // leave b where it is.
    state->moveTask(1, 1 + 2);
    settle();

    EXPECT_EQ(idsOf(state->visibleTasks()), (QStringList{"a", "c", "b"}));
    // One call carries the ids of the whole list, not just of the task that moved.
    EXPECT_EQ(r->orders, QList<QStringList>{(QStringList{"a", "c", "b"})});
    // Last now: no way further down.
    EXPECT_EQ(state->movesAt(2), TaskMove::moveTop | TaskMove::moveUp);
    EXPECT_EQ(state->movesAt(0), TaskMove::moveDown | TaskMove::moveBottom);

    // There is no settle() before the check, so the new order must show as soon as the call
    // returns.
    state->moveToTop("b");
    EXPECT_EQ(idsOf(state->visibleTasks()), (QStringList{"b", "a", "c"}));
    state->moveToTop("b"); // already first: nothing written
    // An unknown id is ignored as well, which leaves two writes: one from moveTask and one from
    // the first moveToTop.
    state->moveToBottom("nope");
    EXPECT_EQ(r->orders.size(), 2);
}

TEST_F(DetailStateTest, NoReorderWhileSortedFilteredOrSelecting)
{
    show({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::notStarted, 1)});
    // True only if the list offers reordering and the first row has a move. Each step below puts
    // its mode back before the next, so a refusal has a single cause.
    const auto offered = [this] { return state->reorderOffered() && state->movesAt(0) != 0; };

    state->setSortMode(TaskSortMode::dueDate);
    EXPECT_FALSE(offered());
    // Calls the move directly, to show that the state itself refuses and does not rely on the move
    // being hidden.
    state->moveTask(0, 2);
    settle();
    EXPECT_TRUE(r->orders.isEmpty());
    state->setSortMode(TaskSortMode::defaultOrder);

    state->tapFilter(TodoStatus::notStarted);
    EXPECT_FALSE(offered());
    state->tapFilter(std::nullopt);

    state->enterSelectMode();
    EXPECT_FALSE(offered());
    state->exitSelectMode();
    EXPECT_TRUE(offered());
}

TEST_F(DetailStateTest, SnapshotDuringADragWaitsForTheDrop)
{
    show({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::notStarted, 1)});
    state->dragStarted();
    show({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::notStarted, 1),
        task("new", TodoStatus::notStarted, 2)});
    // The third task is held back. Exchanging the rows under a drag could shift the positions in
    // which its drop is counted.
    EXPECT_EQ(state->visibleTasks().size(), 2);

    // A drag that reordered nothing: the held list shows once it settles.
    state->dragEnded();
    // Still the old list straight after the call: the held one is applied later from the event
    // loop, so the test has to wait for it.
    EXPECT_EQ(state->visibleTasks().size(), 2);
    EXPECT_TRUE(testing_support::waitUntil([this] { return state->visibleTasks().size() == 3; }, 2000));
    EXPECT_FALSE(state->isDragging());
}

TEST_F(DetailStateTest, SubtaskMovesAndTicksWriteTheWholeArray)
{
    TodoTask t = task("t");
    for (int i = 0; i < 3; ++i)
        t.subtasks.append(TodoSubtask{QStringLiteral("s%1").arg(i), QStringLiteral("Step %1").arg(i), false, i, {}});

    // Subtasks use the same gap positions as tasks: from 0 to 2 puts s0 behind s1, and sortOrder
    // is then numbered afresh as 0, 1, 2.
    await(state->reorderSubtasks(t, 0, 2)); // one step down
    // The test's t still has its first order, so this write starts again from s0, s1, s2 and
    // changes only the tick of s1.
    await(state->toggleSubtask(t, "s1"));

    EXPECT_EQ(r->calls, (QStringList{"subtasks t s1:0:0,s0:1:0,s2:2:0", "subtasks t s0:0:0,s1:1:1,s2:2:0"}));
}

// ---- Status, timer ----

TEST(TodoListDetailTimer, AStopAddsWholeSecondsWithinOneDay)
{
    const QDateTime start(QDate(2025, 3, 10), QTime(12, 0));
    struct Case {
        qint64 elapsedMs;
        qint64 added;
    };
    // The lower bound keeps a stop from taking time off, and the upper bound limits what a
    // forgotten timer can add: three days are 259200 seconds, of which 86400 count.
    const Case cases[] = {
        {90'700, 90},            // truncated
        {0, 0},
        {-3'600'000, 0},         // the clock is behind the stored start
        {86'400'000, 86'400},
        {3 * 86'400'000LL, 86'400}, // left running for days
    };
    for (const Case& c : cases)
        EXPECT_EQ(TodoListDetailState::timerSeconds(start, start.addMSecs(c.elapsedMs)), c.added) << c.elapsedMs;
}

TEST_F(DetailStateTest, CompletingWithARunningTimerStopsItThenSendsTheTaskToTheEnd)
{
    TodoTask running = task("run", TodoStatus::inProgress, 1);
    // Exactly 125 seconds before the fixed now, so the logged stop can be checked to the second.
    running.timerStartedAt = Clock::now().addSecs(-125);
    show({task("done1", TodoStatus::completed, 0), running, task("open", TodoStatus::notStarted, 2),
        task("done2", TodoStatus::completed, 3)});

    await(state->changeStatus(running, TodoStatus::completed));

    // The timer is stopped with its seconds before the status changes. The list was done1, run,
    // open, done2; the open task now comes first, the completed ones keep their order, and run
    // goes behind them. Its reminders are cancelled last.
    EXPECT_EQ(r->calls, (QStringList{"stopTimer 125 run", "status completed run", "reorder open,done1,done2,run",
                            "cancel run"}));
}

TEST_F(DetailStateTest, CompletingARecurringOrAgendaTaskCarriesTheSideEffects)
{
    TodoTask recurring = task("rec");
    recurring.recurrence = TodoRecurrence{RecurrenceType::weekly, 1, {1}};
    recurring.linkedAgendaGroupId = "g1";
    recurring.linkedAgendaItemId = "item9";
    // Has a group but no item id, so there is no agenda item that could be confirmed.
    TodoTask halfLinked = task("half");
    halfLinked.linkedAgendaGroupId = "g1";
    show({recurring, halfLinked});

    await(state->changeStatus(recurring, TodoStatus::completed));
    // The side effects come after the status and the new order are written: first the agenda item,
    // then the next occurrence, and the cancelled reminders last.
    EXPECT_EQ(r->calls, (QStringList{"status completed rec", "reorder half,rec", "agenda g1/item9", "next rec",
                            "cancel rec"}));

    r->calls.clear();
    await(state->changeStatus(halfLinked, TodoStatus::completed));
    // Searches the joined log because only the absence of these calls matters; the status and
    // order entries are expected here too.
    EXPECT_FALSE(r->calls.join('|').contains("agenda")) << r->calls.join('|').toStdString();
    EXPECT_FALSE(r->calls.join('|').contains("next")) << r->calls.join('|').toStdString();
}

TEST_F(DetailStateTest, ReopeningPlansRemindersAgainAndKeepsOrderAndTimer)
{
    TodoTask done = task("t", TodoStatus::completed);
    // A timer on a reopened task is left alone, so neither stopTimer nor a reorder may appear in
    // the log.
    done.timerStartedAt = Clock::now().addSecs(-60);
    show({done, task("u")});

    await(state->changeStatus(done, TodoStatus::inProgress));

    EXPECT_EQ(r->calls, (QStringList{"status in_progress t", "schedule t"}));
    ASSERT_EQ(r->scheduled.size(), 1);
    // The task handed to the scheduler must carry the new status. The test's own copy still says
    // completed, and passing that on would plan reminders for a finished task.
    EXPECT_EQ(r->scheduled[0].status, TodoStatus::inProgress);
}

TEST_F(DetailStateTest, TimerButtonStartsOrStops)
{
    TodoTask idle = task("idle");
    TodoTask running = task("run");
    running.timerStartedAt = Clock::now().addSecs(-30);
    // Nothing was shown first: the action works on the task it is given, which need not be in the
    // list. Whether timerStartedAt is set decides between start and stop.
    await(state->toggleTimer(idle));
    await(state->toggleTimer(running));
    EXPECT_EQ(r->calls, (QStringList{"startTimer idle", "stopTimer 30 run"}));
}

// ---- Copy, move, archive, delete ----

TEST_F(DetailStateTest, CopyGetsFreshUntickedSubtasksAndSaysSo)
{
    TodoTask source = task("src");
    source.title = "Pack bags";
    source.description = "All of them";
    // A default recurrence still counts as set, so its absence from the create entry shows that
    // the copy dropped it.
    source.recurrence = TodoRecurrence{};
    source.subtasks = {TodoSubtask{"x", "Socks", true, 0, {}}, TodoSubtask{"y", "Shoes", false, 1, {}}};

    await(state->copyTask(source));

    // Milliseconds times 1000 give the number that the new ids start with. Both subtasks share
    // this moment, so only the position after the underscore keeps their ids apart.
    const QString micros = QString::number(Clock::now().toMSecsSinceEpoch() * 1000);
    // The create is the only entry, so copying a task schedules no reminder for it.
    ASSERT_EQ(r->calls.size(), 1);
    // No recurrence comes along, and each subtask id is the moment and its position.
    EXPECT_EQ(r->calls[0],
        "create Pack bags (copy) | All of them | " + micros + "_0:Socks:0:0," + micros + "_1:Shoes:1:0");
    EXPECT_EQ(bannerTexts(), QStringList{"\"Pack bags\" copied"});
}

TEST_F(DetailStateTest, MoveOffersOnlyOtherOwnListsAndReportsTheCount)
{
    show({task("a"), task("b")});
    // l1 is the list on screen, so only l2 may be offered as a target.
    r->ownLists = {{0xFF0000FF, "l1", "Chores"}, {0xFF00FF00, "l2", "Garden"}};
    moveAnswer = "l2";
    state->enterSelectMode();
    state->toggleTaskSelection("b");
    state->toggleTaskSelection("a");

    await(state->showMoveDialog(state->selectedIds()));

    ASSERT_EQ(offeredTargets.size(), 1);
    EXPECT_EQ(offeredTargets[0].id, "l2");
    EXPECT_EQ(r->calls, (QStringList{"move b l2", "move a l2"})); // in the order selected
    EXPECT_EQ(bannerTexts(), QStringList{"2 tasks moved to \"Garden\""});
    EXPECT_FALSE(state->selectionMode());

    banners.clear();
    // Works outside select mode with ids passed in directly, and a single task gets a wording
    // without a count.
    await(state->showMoveDialog({"a"}));
    EXPECT_EQ(bannerTexts(), QStringList{"Task moved to \"Garden\""});
}

TEST_F(DetailStateTest, MoveStopsWithASayingWhenItCannot)
{
    r->ownLists = {{0xFF0000FF, "l1", "Chores"}};
    // The only list is the current one, so nothing is left to choose from and a banner takes the
    // place of the prompt.
    await(state->showMoveDialog({"a"}));
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0].text, "No other lists to move tasks to.");
    EXPECT_EQ(banners[0].duration, std::chrono::milliseconds(4000));

    banners.clear();
    r->listsFail = true;
    await(state->showMoveDialog({"a"}));
    // The text after the colon is the message of the exception thrown by the backend.
    EXPECT_EQ(bannerTexts(), QStringList{"Could not load lists: unavailable"});

    // A failure midway: what moved stays moved, selection stays on.
    banners.clear();
    r->listsFail = false;
    r->ownLists.append({0xFF00FF00, "l2", "Garden"});
    // Selected second, so a has already moved when b throws; the banner then reports the failure
    // and no count of moved tasks.
    r->failMoveOf = "b";
    moveAnswer = "l2";
    state->enterSelectMode();
    state->toggleTaskSelection("a");
    state->toggleTaskSelection("b");
    await(state->showMoveDialog(state->selectedIds()));
    EXPECT_EQ(r->calls, QStringList{"move a l2"});
    EXPECT_EQ(bannerTexts(), QStringList{"Failed to move: already-exists"});
    EXPECT_TRUE(state->selectionMode());

    // The sheet closed without a choice moves nothing.
    moveAnswer.reset();
    r->calls.clear();
    r->failMoveOf.clear();
    await(state->showMoveDialog({"a"}));
    EXPECT_TRUE(r->calls.isEmpty());
}

TEST_F(DetailStateTest, ArchiveOffersAnUndoThatOnlyUnarchives)
{
    TodoTask t = task("t");
    t.title = "Water plants";
    await(state->archiveTask(t));
    // The reminders are cancelled only after the archive call, so a task that could not be
    // archived would not lose them first.
    EXPECT_EQ(r->calls, (QStringList{"archive t", "cancel t"}));
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0].text, "\"Water plants\" archived");
    ASSERT_TRUE(banners[0].action.has_value());
    EXPECT_EQ(banners[0].action->label, "Undo");

    // Called the way a button would call it, without awaiting anything, so the test waits for the
    // third entry to appear.
    banners[0].action->onPressed();
    EXPECT_TRUE(testing_support::waitUntil([this] { return r->calls.size() == 3; }));
    EXPECT_EQ(r->calls.last(), "unarchive t");
}

TEST_F(DetailStateTest, DeleteAsksFirstAndSaysWhyItFailed)
{
    const TodoTask t = task("t");
    // Tries both ways of not agreeing: an explicit no, then a prompt closed without an answer.
    // Neither may reach the backend.
    deleteAnswer = false;
    await(state->deleteTaskDialog(t));
    deleteAnswer.reset();
    await(state->deleteTaskDialog(t));
    EXPECT_TRUE(r->calls.isEmpty());

    deleteAnswer = true;
    await(state->deleteTaskDialog(t));
    // Once the task is gone, what else is kept under its id goes too: its reminders and its mute.
    EXPECT_EQ(r->calls, (QStringList{"delete t", "cancel t", "unmuteTask t"}));

    r->deleteFails = true;
    await(state->deleteTaskDialog(t));
    // This is the only banner so far, so the successful delete before it showed none.
    EXPECT_EQ(bannerTexts(), QStringList{"Error deleting task: permission-denied"});
}

// ---- Mutes ----

TEST_F(DetailStateTest, MutingATaskStoresItsEndAndUnmutingPlansAgain)
{
    show({task("t")});
    EXPECT_FALSE(state->isEffectivelyMuted("t"));

    muteAnswer = muteChoices().back().duration; // "Until further notice"
    // The fake does not work out an end from muteTask, so the test sets the one that matches the
    // chosen duration.
    r->mutedUntil = Clock::now().addDays(3650);
    await(state->taskMuteAction(task("t")));
    EXPECT_EQ(r->calls, (QStringList{"muteTask t 315360000", "cancel t"}));
    EXPECT_TRUE(state->isEffectivelyMuted("t"));
    EXPECT_EQ(*state->taskMuteEnds().value("t"), Clock::now().addDays(3650));

    r->calls.clear();
    // The same action works as a toggle: the task is muted now, so it is unmuted although
    // muteAnswer still holds a choice.
    await(state->taskMuteAction(task("t")));
    // Muting cancelled the reminders, so lifting the mute has to schedule them again or the task
    // would stay silent.
    EXPECT_EQ(r->calls, (QStringList{"unmuteTask t", "schedule t"}));
    EXPECT_FALSE(state->isEffectivelyMuted("t"));

    // Closing the picker mutes nothing.
    r->calls.clear();
    muteAnswer.reset();
    await(state->taskMuteAction(task("t")));
    EXPECT_TRUE(r->calls.isEmpty());
}

TEST_F(DetailStateTest, GlobalMuteCancelsAndUnmuteReplansEveryList)
{
    show({task("a"), task("b")});
    // Starts the log afresh, so the comparison covers the mute action alone.
    r->calls.clear();
    muteAnswer = std::chrono::seconds(3600);
    // What the backend reports once muted. The fake does not derive it from the picked duration,
    // so both are set to the same hour.
    r->globalEnd = Clock::now().addSecs(3600);

    await(state->globalMuteAction());
    // The shown tasks are cancelled one by one before replanAll, and the end is read back last,
    // after the mute has been written.
    EXPECT_EQ(r->calls, (QStringList{"muteGlobally 3600", "cancel a", "cancel b", "replanAll", "globalMuteEnd"}));
    ASSERT_TRUE(state->globalMuteEnd().has_value());
    EXPECT_TRUE(state->isEffectivelyMuted("a")); // the global mute covers every task

    r->calls.clear();
    unmuteAnswer = false; // "Keep muted"
    // With a global mute in force the same action asks for confirmation and not for a duration, so
    // an answer of false changes nothing.
    await(state->globalMuteAction());
    EXPECT_TRUE(r->calls.isEmpty());

    unmuteAnswer = true; // "Unmute all"
    await(state->globalMuteAction());
    // No globalMuteEnd is logged this time: the state clears the end by itself. Reading it back
    // here would return the old end, which the fake still holds.
    EXPECT_EQ(r->calls, (QStringList{"unmuteGlobally", "schedule a", "schedule b", "replanAll"}));
    EXPECT_FALSE(state->globalMuteEnd().has_value());
    EXPECT_FALSE(state->isEffectivelyMuted("a"));
}

TEST(TodoListDetailMutes, PickerOffersTheDurationsInOrder)
{
    QStringList labels;
    QList<qint64> seconds;
    for (const MuteChoice& choice : muteChoices()) {
        labels << choice.label;
        seconds << choice.duration.count();
    }
    // The position of the last entry matters, since other tests take the final choice as the one
    // for "Until further notice".
    EXPECT_EQ(labels,
        (QStringList{"1 hour", "4 hours", "8 hours", "1 day", "3 days", "1 week", "Until further notice"}));
    EXPECT_EQ(seconds, (QList<qint64>{3600, 14400, 28800, 86400, 259200, 604800, 315360000}));
}

// ---- Members ----

TEST_F(DetailStateTest, MemberLabelsComeFromTheListAndItsGroup)
{
    TodoList list;
    list.id = "l1";
    list.name = "Chores";
    list.createdBy = "ada";
    // bea is in both the list and the group, cal only in the group. Three labels in the end show
    // that the two sources are joined without repeating anyone.
    list.members = {"ada", "bea"};
    list.linkedGroupId = "g1";
    r->list = list;
    r->groupMembers = {"bea", "cal"};
    User ada("ada", "ada@example.org", "ada@example.org");
    ada.displayName = "Ada";
    User bea("bea", "bea@example.org", "bea@example.org");
    // A name made only of blanks counts as none, so bea falls back to the mail address, and cal,
    // who has neither, to the id. ada is the fake's current user and gets "(You)".
    bea.displayName = "   ";
    User cal("cal", QString(), QString());
    r->users = {ada, bea, cal};

    state->start();
    // start() loads the members through the backend's coroutines, so the test waits for the labels
    // and does not read them at once.
    ASSERT_TRUE(testing_support::waitUntil([this] { return state->memberLabels().size() == 3; }));
    EXPECT_EQ(state->memberLabels(),
        (TodoMemberLabels{{"ada", "Ada (You)"}, {"bea", "bea@example.org"}, {"cal", "cal"}}));

    // A group that cannot be read only loses its own members.
    auto other = std::make_shared<Recorded>();
    other->list = list;
    other->groupFails = true;
    // cal is still among the known users, so the missing label comes from the failed group read
    // and not from an unknown id.
    other->users = r->users;
    TodoListDetailState second("l1", "Chores", 0, std::make_unique<RecordingBackend>(other));
    second.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return second.memberLabels().size() == 2; }));
    EXPECT_EQ(second.memberLabels()[1].label, "bea@example.org");
}

TEST_F(DetailStateTest, SelectionTitleAndMoveOrderFollowTheTaps)
{
    show({task("a"), task("b"), task("c")});
    EXPECT_EQ(state->headerTitle(), "Chores");
    state->enterSelectMode();
    EXPECT_EQ(state->headerTitle(), "Select tasks");
    state->toggleTaskSelection("c");
    state->toggleTaskSelection("a");
    state->toggleTaskSelection("b");
    EXPECT_EQ(state->headerTitle(), "3 selected");
    // Kept in the order of the taps and not of the rows, which would give a, b, c; a move then
    // works through the ids in this order.
    EXPECT_EQ(state->selectedIds(), (QStringList{"c", "a", "b"}));
    // A second tap takes the id out and leaves the order of the others as it was.
    state->toggleTaskSelection("a");
    EXPECT_EQ(state->selectedIds(), (QStringList{"c", "b"}));
    state->exitSelectMode();
    // Leaving select mode also drops the selection, so the next round does not start with old ids.
    EXPECT_TRUE(state->selectedIds().isEmpty());
}

} // namespace
