/*
 * Drives the delegate that draws to-do task cards in a list view, and checks the duration,
 * estimate and date formatters and the subtask toggle beside it. The fixture tests append tasks to
 * one model, ask the delegate for a row's content or layout, and send mouse, hover, help or key
 * events at the rectangles found there. Results are read from signal spies, menu texts and pixels
 * of the grabbed viewport. Time is frozen before the view is built, so elapsed seconds and overdue
 * limits are exact; the last test goes back to the running clock because it waits for real ticks.
 */
#include "app/features/todo/widgets/task_card_delegate.h"
#include "app/features/todo/widgets/task_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace task_card_test {

using namespace orvello;

namespace {

// SetUp freezes the clock at this instant and tests write their dates as offsets from it, so a
// single second before or after is enough to cross an overdue limit.
const QDateTime kNow = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

TodoTask plainTask(const QString& id = QStringLiteral("t1"))
{
    TodoTask task;
    task.id = id;
    task.title = QStringLiteral("Water the plants");
    task.createdAt = kNow.addDays(-3);
    return task;
}

// The title is built from the id, so "a" gives "Step a". The sort order stays at its default
// unless a test sets it.
TodoSubtask subtask(const char* id, bool completed = false)
{
    TodoSubtask s;
    s.id = QString::fromLatin1(id);
    s.title = QStringLiteral("Step ") + s.id;
    s.completed = completed;
    return s;
}

// Separators are written as "--", so one list comparison checks the entries, their order and the
// place where groups are divided.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// Takes the first action whose text matches exactly, or returns null. Callers that trigger the
// result at once have compared the menu's texts beforehand or assert that it was found.
QAction* menuAction(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// One list of cards drawn by the delegate, as the list screen shows them.
class TaskCardTest : public ::testing::Test {
protected:
    // Builds the view, then the delegate with its list and labels, and shows the widget last,
    // because the tests need real row rectangles and a viewport that takes events and can be
    // painted.
    void SetUp() override
    {
        Clock::setFixed(kNow);
        view_ = std::make_unique<QListView>();
        view_->setModel(&model_);
        // The view is the QObject parent and deletes the delegate. setItemDelegate alone would not
        // take ownership.
        delegate_ = new TaskCardDelegate(view_.get());
        // These three values come back in the test of the comments button, which expects the
        // list's id, name and colour among the screen's parameters.
        delegate_->setList(QStringLiteral("l1"), QStringLiteral("Chores"), 0xFF2196F3);
        // Two members are known. A task given to anyone else, such as "carol", exercises the path
        // for an assignee without a label.
        delegate_->setMemberLabels({{QStringLiteral("alice"), QStringLiteral("Alice (You)")},
            {QStringLiteral("bob"), QStringLiteral("Bob")}});
        view_->setItemDelegate(delegate_);
        delegate_->installRowActions(view_.get());
        // Whether a card is selected travels in TaskRoles::Selected, so the view's own selection
        // is switched off and cannot colour the rows that the pixel tests read.
        view_->setSelectionMode(QAbstractItemView::NoSelection);
        view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Tests that click or read pixels need their rows inside the viewport. The height leaves
        // room for the few cards such a test adds.
        view_->resize(460, 900);
        view_->show();
    }
    // The fixed time is set through a static call and would outlive the fixture, leaving later
    // tests in the same process with a stopped clock.
    void TearDown() override { Clock::reset(); }

    // Appends one card and returns its index. The argument moves is a bit set of TaskMove values,
    // where 0 means that no move is offered. The index is not persistent, which is enough here
    // because rows are appended and not inserted or removed.
    QModelIndex add(const TodoTask& task, bool selectionMode = false, bool selected = false, int moves = 0,
        bool muted = false)
    {
        // The model takes ownership of the item in appendRow. All roles are filled in before that,
        // so the view meets a complete row the first time it measures it.
        auto* item = new QStandardItem(task.title);
        item->setData(QVariant::fromValue(task), TaskRoles::Task);
        item->setData(muted, TaskRoles::Muted);
        item->setData(selectionMode, TaskRoles::SelectionMode);
        item->setData(selected, TaskRoles::Selected);
        item->setData(moves, TaskRoles::Moves);
        model_.appendRow(item);
        // Lets the view handle pending layout work, so that visualRect and the layout built from
        // it are ready when the caller asks for them.
        QCoreApplication::processEvents();
        return model_.index(model_.rowCount() - 1, 0);
    }
    // Overwrites the task role alone. The muted, selection and move roles keep what add() gave
    // them, and the model's change signal tells the view about the new task.
    void replace(const QModelIndex& index, const TodoTask& task)
    {
        model_.setData(index, QVariant::fromValue(task), TaskRoles::Task);
    }

    // Computed afresh from the row's present rectangle, in viewport coordinates, so the results
    // can be used as click positions and as pixel positions in grab(). A stored layout goes stale
    // once its row moves or changes height.
    TaskCardLayout layout(const QModelIndex& index) const
    {
        return delegate_->layoutFor(view_->visualRect(index), index);
    }
    // Item views receive mouse input on their viewport, so the event is sent there and not to the
    // view itself.
    void click(const QPoint& at) { QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, at); }
    // Clicks the middle of a control found in a fresh layout. The subtask number matters for the
    // controls of subtask rows; -1 stands for a control of the card itself. A failed assertion
    // leaves this helper but not the calling test, whose later checks still run.
    void click(const QModelIndex& index, TaskCardControl control, int subtask = -1)
    {
        const TaskCardLayout l = layout(index);
        const TaskCardHit* hit = l.find(control, subtask);
        ASSERT_NE(hit, nullptr);
        click(hit->rect.center());
    }
    // Paints at once instead of waiting for the event loop, then takes the picture. Tests use
    // viewport coordinates directly as pixel positions, which presumes a device pixel ratio of 1.
    QImage grab()
    {
        view_->viewport()->repaint();
        return view_->viewport()->grab().toImage();
    }

    // Declared ahead of view_, so it is destroyed after the view that reads from it.
    QStandardItemModel model_;
    std::unique_ptr<QListView> view_;
    // Not an owner: the pointer is good for as long as view_ lives.
    TaskCardDelegate* delegate_ = nullptr;
};

TEST(TaskFormats, DurationsEstimatesAndDates)
{
    // Below an hour the seconds are shown, from 3600 on they are dropped: 90061 is 25 hours, 1
    // minute and 1 second and reads "25h 1m". Hours keep counting past 24 instead of turning into
    // days. Zero and negative values give "0m", not "0s".
    const std::pair<qint64, const char*> durations[] = {{0, "0m"}, {-5, "0m"}, {59, "59s"}, {60, "1m 0s"},
        {125, "2m 5s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {90061, "25h 1m"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(formatTaskDuration(seconds), QString::fromLatin1(text)) << seconds;
    // Estimates are in minutes and leave out a zero part: 120 gives "2h", while a tracked hour
    // reads "1h 0m". 1501 is 25 times 60 plus 1, so "25h 1m".
    const std::pair<qint64, const char*> estimates[] = {
        {0, "0m"}, {-1, "0m"}, {45, "45m"}, {60, "1h"}, {90, "1h 30m"}, {120, "2h"}, {1501, "25h 1m"}};
    for (const auto& [minutes, text] : estimates)
        EXPECT_EQ(formatTaskMinutes(minutes), QString::fromLatin1(text)) << minutes;
    // The day has no leading zero and the time of day is dropped; one minute before midnight still
    // belongs to 31 December.
    EXPECT_EQ(formatTaskDate(QDateTime(QDate(2025, 3, 5), QTime(9, 0))), QStringLiteral("5 Mar 2025"));
    EXPECT_EQ(formatTaskDate(QDateTime(QDate(2024, 12, 31), QTime(23, 59))), QStringLiteral("31 Dec 2024"));
}

TEST(TaskSubtasks, ATickChangesOnlyThatSubtask)
{
    // The list mixes open and completed subtasks, and the next two lines set an assignee and a
    // sort order, so the comparisons below would notice a field lost in copying.
    QList<TodoSubtask> subtasks = {subtask("a"), subtask("b", true), subtask("c")};
    subtasks[0].assignedTo = QStringLiteral("bob");
    subtasks[2].sortOrder = 2;
    const QList<TodoSubtask> ticked = toggledSubtasks(subtasks, QStringLiteral("c"));
    ASSERT_EQ(ticked.size(), 3);
    // Whole subtasks are compared, not just their ticks, to show that the neighbours come through
    // unchanged.
    EXPECT_EQ(ticked[0], subtasks[0]);
    EXPECT_EQ(ticked[1], subtasks[1]);
    EXPECT_TRUE(ticked[2].completed);
    EXPECT_EQ(ticked[2].sortOrder, 2);
    EXPECT_EQ(ticked[2].title, subtasks[2].title);
    // A completed subtask becomes open again: the call flips the state and does not merely set it.
    // It starts from the original list, which the earlier call has left as it was.
    EXPECT_FALSE(toggledSubtasks(subtasks, QStringLiteral("b"))[1].completed);
    // An id that is not in the list changes nothing and still returns the full list.
    EXPECT_EQ(toggledSubtasks(subtasks, QStringLiteral("gone")), subtasks);
}

TEST_F(TaskCardTest, TheTimeChipShowsTrackedTimeAndEstimateOnlyWhenThereIsEither)
{
    struct Case {
        // Printed when a check fails, to tell which row of the table it was.
        const char* name;
        qint64 tracked;
        std::optional<qint64> estimate;
        std::optional<qint64> runningFor; // seconds since the timer started
        const char* text;                 // empty: no chip
    };
    // The shown time is the stored time plus the time since the timer started. With 60 stored and
    // 65 running that makes 125 seconds, "2m 5s". Three days of running count as 86400 seconds, so
    // 100 stored gives 86500, "24h 1m". A start in the future adds nothing, which leaves the
    // stored 30. An estimate without tracked time still gets a chip, with "0m" in front.
    const Case cases[] = {
        {"nothing", 0, std::nullopt, std::nullopt, ""},
        {"estimate only", 0, 30, std::nullopt, "0m / 30m"},
        {"tracked only", 125, std::nullopt, std::nullopt, "2m 5s"},
        {"both", 3600, 90, std::nullopt, "1h 0m / 1h 30m"},
        {"timer just started", 0, std::nullopt, 0, ""},
        {"timer a second on", 0, std::nullopt, 1, "1s"},
        {"timer running on stored time", 60, std::nullopt, 65, "2m 5s"},
        {"timer left for days", 100, std::nullopt, 3 * 86400, "24h 1m"},
        {"timer started in the future", 30, std::nullopt, -600, "30s"},
    };
    for (const Case& c : cases) {
        TodoTask task = plainTask();
        task.trackedSeconds = c.tracked;
        task.estimatedMinutes = c.estimate;
        // The sign is turned round: 65 puts the start 65 seconds in the past, while -600 puts it
        // ten minutes ahead of the frozen clock.
        if (c.runningFor)
            task.timerStartedAt = kNow.addSecs(-*c.runningFor);
        const QModelIndex index = add(task);
        const TaskCardContent content = delegate_->contentOf(index);
        EXPECT_EQ(content.timeText, QString::fromLatin1(c.text)) << c.name;
        // An empty text must go with an invalid rectangle, so that no empty chip takes up room on
        // the card.
        EXPECT_EQ(layout(index).time.isValid(), *c.text != '\0') << c.name;
    }
    // More than a day running adds a day at most.
    TodoTask longRun = plainTask();
    longRun.trackedSeconds = 100;
    longRun.timerStartedAt = kNow.addDays(-3);
    // The text drops the seconds of such a long time, so the number itself is checked: 100 stored
    // plus one full day is 86500.
    EXPECT_EQ(delegate_->contentOf(add(longRun)).shownSeconds, 100 + 86400);
}

TEST_F(TaskCardTest, DatesAreOverdueFromTheirInstantUntilTheTaskIsCompleted)
{
    TodoTask task = plainTask();
    // One second past is already late. The comparison uses the instant and not the calendar day,
    // since this date is still today.
    task.startByDate = kNow.addSecs(-1);
    task.completeByDate = kNow.addDays(-1);
    const TaskCardContent open = delegate_->contentOf(add(task));
    EXPECT_EQ(open.startText, QStringLiteral("Start by ") + formatTaskDate(*task.startByDate));
    EXPECT_EQ(open.dueText, QStringLiteral("Due ") + formatTaskDate(*task.completeByDate));
    EXPECT_TRUE(open.startOverdue);
    EXPECT_TRUE(open.dueOverdue);

    // Both dates remain in the past; the status alone has to clear the two overdue marks. The
    // changed copy goes into a new row, and the first row keeps the open task.
    task.status = TodoStatus::completed;
    const TaskCardContent done = delegate_->contentOf(add(task));
    EXPECT_FALSE(done.startOverdue);
    EXPECT_FALSE(done.dueOverdue);

    TodoTask later = plainTask();
    // The other side of the limit: due today, one second ahead, and so not yet overdue.
    later.completeByDate = kNow.addSecs(1);
    const QModelIndex index = add(later);
    const TaskCardContent ahead = delegate_->contentOf(index);
    EXPECT_TRUE(ahead.startText.isEmpty());
    EXPECT_FALSE(ahead.dueOverdue);
    // The two chips are independent. A task with a due date and no start date has one valid chip
    // rectangle, not a gap for the other.
    EXPECT_FALSE(layout(index).startChip.isValid());
    EXPECT_TRUE(layout(index).dueChip.isValid());
}

TEST_F(TaskCardTest, TheAssigneeIsTheMembersLabelOrUnknownWhileASubtaskOfAStrangerShowsNone)
{
    TodoTask task = plainTask();
    // There is no label for "carol". As the task's assignee that shows as "Unknown", while the
    // same id on a subtask gives an empty text.
    task.assignedTo = QStringLiteral("carol");
    task.subtasks = {subtask("a"), subtask("b")};
    task.subtasks[0].assignedTo = QStringLiteral("carol");
    task.subtasks[1].assignedTo = QStringLiteral("bob");
    TaskCardContent content = delegate_->contentOf(add(task));
    EXPECT_EQ(content.assigneeText, QStringLiteral("Unknown"));
    // The list has one entry per subtask in the same order, with an empty string holding the place
    // of the unnamed one, so positions still match.
    EXPECT_EQ(content.subtaskAssignees, (QStringList{QString(), QStringLiteral("Bob")}));

    task.assignedTo = QStringLiteral("alice");
    content = delegate_->contentOf(add(task));
    EXPECT_EQ(content.assigneeText, QStringLiteral("Alice (You)"));
    task.assignedTo.reset();
    const QModelIndex index = add(task);
    EXPECT_TRUE(delegate_->contentOf(index).assigneeText.isEmpty());
    // Without an assignee no space is reserved for one, unlike the case of an assignee whose label
    // is not known.
    EXPECT_FALSE(layout(index).assignee.isValid());
}

TEST_F(TaskCardTest, LabelsLoadedLaterGrowTheRowsWhoseSubtasksTheyName)
{
    // Takes away the fixture's labels before the row is added, so that its first height is
    // measured without a name under the subtask.
    delegate_->setMemberLabels({});
    TodoTask task = plainTask();
    task.subtasks = {subtask("a")};
    task.subtasks[0].assignedTo = QStringLiteral("bob");
    const QModelIndex index = add(task);
    const int before = view_->visualRect(index).height();
    // Nothing in the model changes here, so the view gets no data signal from it. The delegate
    // itself has to make the view measure its rows again, or the new name would be squeezed into
    // the old height.
    delegate_->setMemberLabels({{QStringLiteral("bob"), QStringLiteral("Bob")}});
    // Gives the view a turn to lay out its rows before the height is read again.
    QCoreApplication::processEvents();
    EXPECT_GT(view_->visualRect(index).height(), before);
    EXPECT_EQ(delegate_->contentOf(index).subtaskAssignees, QStringList{QStringLiteral("Bob")});
}

TEST_F(TaskCardTest, TheActionsMenuListsTheAllowedMovesThenTheEntriesEveryTaskHas)
{
    struct Case {
        const char* name;
        int moves;
        bool dated;
        bool muted;
        QStringList texts;
    };
    // The entries that depend neither on dates nor on allowed moves.
    const QStringList always = {QStringLiteral("Move to list"), QStringLiteral("Copy task"),
        QStringLiteral("Archive"), QStringLiteral("Delete")};
    // The reminder entry hangs on the task having a date: muted without one adds nothing, and with
    // a date the muted flag picks between "Mute" and "Unmute". The separator appears along with at
    // least one move, so a row that cannot move does not start with a divider.
    const Case cases[] = {
        {"no moves, no dates", 0, false, false, always},
        {"no moves, muted but undated", 0, false, true, always},
        {"dated", 0, true, false,
            {QStringLiteral("Move to list"), QStringLiteral("Mute reminders"), QStringLiteral("Copy task"),
                QStringLiteral("Archive"), QStringLiteral("Delete")}},
        {"all moves, muted", TaskMove::moveTop | TaskMove::moveUp | TaskMove::moveDown | TaskMove::moveBottom, true,
            true,
            {QStringLiteral("Move to top"), QStringLiteral("Move up"), QStringLiteral("Move down"),
                QStringLiteral("Move to bottom"), QStringLiteral("--"), QStringLiteral("Move to list"),
                QStringLiteral("Unmute reminders"), QStringLiteral("Copy task"), QStringLiteral("Archive"),
                QStringLiteral("Delete")}},
        {"first row", TaskMove::moveDown | TaskMove::moveBottom, false, false,
            {QStringLiteral("Move down"), QStringLiteral("Move to bottom"), QStringLiteral("--"),
                QStringLiteral("Move to list"), QStringLiteral("Copy task"), QStringLiteral("Archive"),
                QStringLiteral("Delete")}},
    };
    for (const Case& c : cases) {
        TodoTask task = plainTask();
        if (c.dated)
            task.completeByDate = kNow.addDays(2);
        const QModelIndex index = add(task, false, false, c.moves, c.muted);
        // Deleted at the end of each pass. Deleting a child widget also takes it off its parent,
        // so the view cannot delete it a second time.
        std::unique_ptr<QMenu> menu(delegate_->actionsMenu(index, view_.get()));
        EXPECT_EQ(menuTexts(menu.get()), c.texts) << c.name;
    }

    // Every entry hands its own action back for its own row.
    TodoTask task = plainTask(QStringLiteral("t9"));
    // A start date brings in the reminder entry, and all four move flags bring in the moves, so
    // that each of the nine actions in the table below can be found in one menu.
    task.startByDate = kNow.addDays(1);
    const QModelIndex index = add(task, false, false, TaskMove::moveTop | TaskMove::moveUp | TaskMove::moveDown
            | TaskMove::moveBottom);
    const std::pair<const char*, TaskCardAction> entries[] = {{"Move to top", TaskCardAction::moveTop},
        {"Move up", TaskCardAction::moveUp}, {"Move down", TaskCardAction::moveDown},
        {"Move to bottom", TaskCardAction::moveBottom}, {"Move to list", TaskCardAction::moveToList},
        {"Mute reminders", TaskCardAction::mute}, {"Copy task", TaskCardAction::copy},
        {"Archive", TaskCardAction::archive}, {"Delete", TaskCardAction::remove}};
    for (const auto& [text, expected] : entries) {
        // A fresh menu and a fresh spy for each entry keep the counts separate: exactly one signal
        // has to come from the one action triggered.
        std::unique_ptr<QMenu> menu(delegate_->actionsMenu(index, view_.get()));
        QSignalSpy spy(delegate_, &TaskCardDelegate::actionRequested);
        QAction* action = menuAction(menu.get(), QString::fromLatin1(text));
        ASSERT_NE(action, nullptr) << text;
        // Runs the action without showing the menu, which is enough to test how its entries are
        // connected.
        action->trigger();
        ASSERT_EQ(spy.count(), 1) << text;
        EXPECT_EQ(spy.at(0).at(0).toModelIndex(), index) << text;
        EXPECT_EQ(spy.at(0).at(1).value<TaskCardAction>(), expected) << text;
    }
}

TEST_F(TaskCardTest, TheButtonsHandTheirActionsBackAndTheQuickStatusesAreTheOtherTwo)
{
    TodoTask task = plainTask();
    // With the task in progress the two shortcuts left over are "not started" and "completed", and
    // the checks below fix their order from left to right.
    task.status = TodoStatus::inProgress;
    const QModelIndex index = add(task);
    // Kept for the whole test. The delegate only reports choices through signals and nothing here
    // applies them to the model, so the card does not change and these rectangles stay right.
    const TaskCardLayout l = layout(index);
    EXPECT_EQ(l.quickStatus(TodoStatus::inProgress), nullptr);
    ASSERT_NE(l.quickStatus(TodoStatus::notStarted), nullptr);
    ASSERT_NE(l.quickStatus(TodoStatus::completed), nullptr);
    EXPECT_LT(l.quickStatus(TodoStatus::notStarted)->rect.left(), l.quickStatus(TodoStatus::completed)->rect.left());

    QSignalSpy actions(delegate_, &TaskCardDelegate::actionRequested);
    QSignalSpy statuses(delegate_, &TaskCardDelegate::statusChosen);
    click(index, TaskCardControl::timer);
    click(index, TaskCardControl::edit);
    // Two shortcuts share one kind of control, so the wanted one is looked up by its status and
    // clicked by position.
    click(l.quickStatus(TodoStatus::completed)->rect.center());
    ASSERT_EQ(actions.count(), 2);
    // Argument 0 of these signals is the row's index; argument 1 says what was chosen.
    EXPECT_EQ(actions.at(0).at(1).value<TaskCardAction>(), TaskCardAction::toggleTimer);
    EXPECT_EQ(actions.at(1).at(1).value<TaskCardAction>(), TaskCardAction::edit);
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses.at(0).at(1).value<TodoStatus>(), TodoStatus::completed);

    // Outside selection mode a tap on the card's body does nothing.
    click(l.title.center());
    EXPECT_EQ(actions.count(), 2);
    EXPECT_EQ(statuses.count(), 1);

    // A press on one control released over another does neither.
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, l.find(TaskCardControl::edit)->rect.center());
    // The press and the release must meet the same control. That lets a person slide off a button
    // to call it off, and the count stays at the two earlier actions.
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, l.find(TaskCardControl::timer)->rect.center());
    EXPECT_EQ(actions.count(), 2);

    // The drag handle asks for the drag as soon as it is pressed.
    QSignalSpy drags(delegate_, &TaskCardDelegate::dragRequested);
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, l.find(TaskCardControl::dragHandle)->rect.center());
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, l.find(TaskCardControl::dragHandle)->rect.center());
    // Counted after the release as well, so this also shows that letting go does not ask for a
    // second drag.
    ASSERT_EQ(drags.count(), 1);
    EXPECT_EQ(drags.at(0).at(0).toModelIndex(), index);
}

TEST_F(TaskCardTest, TheStatusButtonOffersAllThreeStatusesTheCurrentOneIncluded)
{
    const QModelIndex index = add(plainTask());
    // The call returns while the menu is still up, so the menu has to be opened without a blocking
    // event loop of its own; otherwise the next line would wait for someone to close it.
    click(index, TaskCardControl::statusButton);
    QMenu* menu = delegate_->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menuTexts(menu),
        (QStringList{QStringLiteral("Not started"), QStringLiteral("In progress"), QStringLiteral("Completed")}));
    QSignalSpy statuses(delegate_, &TaskCardDelegate::statusChosen);
    // The task already has this status. The choice is reported all the same, which leaves it to
    // the receiver to ignore a change to the same value.
    menuAction(menu, QStringLiteral("Not started"))->trigger();
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses.at(0).at(1).value<TodoStatus>(), TodoStatus::notStarted);
    // Triggering an action from code does not close the popup. It is closed here so that the next
    // click reaches the card.
    menu->close();

    click(index, TaskCardControl::more);
    ASSERT_NE(delegate_->openMenu(), nullptr);
    EXPECT_EQ(delegate_->openMenu()->objectName(), QStringLiteral("taskActionsMenu"));
    delegate_->openMenu()->close();
}

TEST_F(TaskCardTest, ControlsExplainThemselvesInTooltips)
{
    TodoTask task = plainTask();
    const QModelIndex stopped = add(task);
    // The timer starts at the frozen present, so no time has passed: the "Stop timer" text depends
    // on the timer being set and not on the seconds counted.
    task.timerStartedAt = kNow;
    const QModelIndex running = add(task);
    const TaskCardLayout l = layout(stopped);
    const TaskCardLayout r = layout(running);
    EXPECT_EQ(l.find(TaskCardControl::statusButton)->toolTip, QStringLiteral("Change status"));
    EXPECT_EQ(l.find(TaskCardControl::timer)->toolTip, QStringLiteral("Start timer"));
    EXPECT_EQ(r.find(TaskCardControl::timer)->toolTip, QStringLiteral("Stop timer"));
    EXPECT_EQ(l.quickStatus(TodoStatus::inProgress)->toolTip, QStringLiteral("In progress"));
    EXPECT_EQ(l.quickStatus(TodoStatus::completed)->toolTip, QStringLiteral("Completed"));
    EXPECT_EQ(l.find(TaskCardControl::comments)->toolTip, QStringLiteral("Comments"));
    EXPECT_EQ(l.find(TaskCardControl::more)->toolTip, QStringLiteral("More actions"));
    // The edit control is the one here without a tooltip, and an empty text must not be mistaken
    // for a missing control.
    EXPECT_TRUE(l.find(TaskCardControl::edit)->toolTip.isEmpty());

    // The view's help event shows the tooltip of the control under the pointer.
    const QPoint at = r.find(TaskCardControl::timer)->rect.center();
    QHelpEvent event(QEvent::ToolTip, at, view_->viewport()->mapToGlobal(at));
    QStyleOptionViewItem option;
    // The delegate is called directly, so the option has to carry what the view would put there.
    // The rectangle must be the row's own, because the position in the event was taken from a
    // layout of that rectangle.
    option.rect = view_->visualRect(running);
    option.widget = view_.get();
    EXPECT_TRUE(delegate_->helpEvent(&event, view_.get(), option, running));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Stop timer"));
    // The tooltip belongs to the whole application and would otherwise stay visible into the next
    // test.
    QToolTip::hideText();
}

TEST_F(TaskCardTest, InSelectionModeATapTogglesTheCardAndASelectedStripTakesThePrimaryColour)
{
    TodoTask task = plainTask();
    task.status = TodoStatus::inProgress;
    task.subtasks = {subtask("a")};
    // Three rows from the same task: selected in selection mode, unselected in selection mode, and
    // outside it. Comparing them shows which effects come from the mode and which from the
    // selection.
    const QModelIndex picked = add(task, true, true);
    const QModelIndex unpicked = add(task, true, false);
    const QModelIndex normal = add(task);

    const TaskCardLayout l = layout(picked);
    // Selection mode swaps the status button and the drag handle for a select box, so a tap cannot
    // change the status or start a drag by accident.
    EXPECT_EQ(l.find(TaskCardControl::statusButton), nullptr);
    EXPECT_EQ(l.find(TaskCardControl::dragHandle), nullptr);
    EXPECT_NE(l.find(TaskCardControl::selectBox), nullptr);
    EXPECT_FALSE(l.panel.isValid()) << "the subtasks are hidden while selecting";
    EXPECT_TRUE(layout(normal).panel.isValid());

    QSignalSpy actions(delegate_, &TaskCardDelegate::actionRequested);
    // The title and the box must give the same result, for the box is just one part of a card that
    // toggles as a whole.
    click(l.title.center());
    click(picked, TaskCardControl::selectBox);
    ASSERT_EQ(actions.count(), 2);
    for (const QList<QVariant>& call : actions) {
        EXPECT_EQ(call.at(0).toModelIndex(), picked);
        EXPECT_EQ(call.at(1).value<TaskCardAction>(), TaskCardAction::toggleSelection);
    }

    const QImage image = grab();
    const auto stripColour = [&](const QModelIndex& index) {
        // The middle of the strip is sampled, away from edges where colours may be blended. The
        // comparison uses rgb(), which leaves transparency out.
        const QRect strip = layout(index).strip;
        return image.pixelColor(strip.center()).rgb();
    };
    EXPECT_EQ(stripColour(picked), AppThemes::current().colors.primary.rgb());
    // Unselected in selection mode: the strip keeps the status colour, so being in the mode is not
    // enough to change it.
    EXPECT_EQ(stripColour(unpicked), QColor::fromRgba(todoStatusColor(TodoStatus::inProgress)).rgb());
    EXPECT_EQ(stripColour(normal), QColor::fromRgba(todoStatusColor(TodoStatus::inProgress)).rgb());
}

TEST_F(TaskCardTest, SubtaskRowsTickAndStepWithTheFirstAndLastArrowsDoingNothing)
{
    TodoTask task = plainTask();
    // The middle subtask is already completed, which shows that a ticked row can still be clicked.
    // It also has both neighbours, so neither end of the list is involved in the first click.
    task.subtasks = {subtask("a"), subtask("b", true), subtask("c")};
    const QModelIndex index = add(task);
    const TaskCardLayout l = layout(index);
    ASSERT_EQ(l.subtaskRows.size(), 3u);

    QSignalSpy toggles(delegate_, &TaskCardDelegate::subtaskToggled);
    QSignalSpy moves(delegate_, &TaskCardDelegate::subtaskMoved);
    click(index, TaskCardControl::subtaskRow, 1);
    ASSERT_EQ(toggles.count(), 1);
    // A tick names the subtask by its id, whereas a move, checked further down, is given by
    // positions.
    EXPECT_EQ(toggles.at(0).at(1).toString(), QStringLiteral("b"));

    // The unavailable arrows stay in the layout and take the click themselves. If they were
    // missing, the click would fall through to the row and tick it.
    click(index, TaskCardControl::subtaskUp, 0);
    click(index, TaskCardControl::subtaskDown, 2);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(toggles.count(), 1) << "an unavailable arrow does not tick its row either";

    // One step down counts positions before the row is taken out.
    click(index, TaskCardControl::subtaskDown, 0);
    click(index, TaskCardControl::subtaskUp, 2);
    ASSERT_EQ(moves.count(), 2);
    // Both numbers refer to the list as it stands before the move, and the target is the place to
    // insert at. For a, b, c, moving 0 to 2 puts a in front of c and gives b, a, c. Moving up
    // needs no such shift: 2 to 1 puts c in front of b and gives a, c, b.
    EXPECT_EQ(moves.at(0).at(1).toInt(), 0);
    EXPECT_EQ(moves.at(0).at(2).toInt(), 2);
    EXPECT_EQ(moves.at(1).at(1).toInt(), 2);
    EXPECT_EQ(moves.at(1).at(2).toInt(), 1);

    TodoTask single = plainTask(QStringLiteral("t2"));
    single.subtasks = {subtask("only")};
    const TaskCardLayout one = layout(add(single));
    // A lone subtask is first and last at once, so both arrows are present and both are disabled.
    EXPECT_FALSE(one.find(TaskCardControl::subtaskUp, 0)->enabled);
    EXPECT_FALSE(one.find(TaskCardControl::subtaskDown, 0)->enabled);
}

TEST_F(TaskCardTest, TheCommentBadgeShowsOnlyACountAboveZero)
{
    TodoTask task = plainTask();
    const QModelIndex none = add(task);
    task.commentCount = 3;
    const QModelIndex three = add(task);
    const QImage image = grab();
    const QColor badge = AppThemes::current().colors.error;
    // Counts pixels of exactly the badge colour in the top right corner of the button, 16 rows
    // high and 17 columns wide because both ends of the x range are included.
    const auto badgePixels = [&](const QModelIndex& index) {
        const QRect button = layout(index).find(TaskCardControl::comments)->rect;
        int count = 0;
        for (int y = button.top(); y < button.top() + 16; ++y)
            for (int x = button.right() - 16; x <= button.right(); ++x)
                count += image.pixelColor(x, y).rgb() == badge.rgb() ? 1 : 0;
        return count;
    };
    // A count of zero must leave no trace of the badge, so not one matching pixel is allowed. The
    // other row has to show more than 20, a clear patch and not a stray dot.
    EXPECT_EQ(badgePixels(none), 0);
    EXPECT_GT(badgePixels(three), 20);
}

TEST_F(TaskCardTest, TheCommentsButtonOpensTheTasksCommentsWithTheListsMembers)
{
    QStackedWidget stack;
    stack.addWidget(new QLabel);
    // Navigator and ScreenRegistry are shared by the whole process. The test lends them a stack
    // and a builder and has to take both back before it ends.
    Navigator::instance().attach(&stack);
    QVariantMap seen;
    // The builder stores its parameters in a local variable, to be examined after the click, and
    // returns a bare label in place of the real screen.
    ScreenRegistry::instance().setBuilder(screens::kTodoTaskComments, [&seen](const QVariantMap& params) -> QWidget* {
        seen = params;
        return new QLabel;
    });
    TodoTask task = plainTask(QStringLiteral("t7"));
    const QModelIndex index = add(task);
    click(index, TaskCardControl::comments);
    // Gives a navigation that is queued, and not done within the click, the chance to run before
    // the builder is taken away.
    QCoreApplication::processEvents();
    // Without this the registry would hold a builder pointing at a local variable that is gone,
    // and the navigator a stack that has been destroyed.
    ScreenRegistry::instance().setBuilder(screens::kTodoTaskComments, {});
    Navigator::instance().attach(nullptr);

    EXPECT_EQ(seen.value(QStringLiteral("listId")).toString(), QStringLiteral("l1"));
    EXPECT_EQ(seen.value(QStringLiteral("listName")).toString(), QStringLiteral("Chores"));
    EXPECT_EQ(seen.value(QStringLiteral("memberIds")).toStringList(),
        (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    EXPECT_EQ(seen.value(QStringLiteral("taskId")).toString(), QStringLiteral("t7"));
    EXPECT_EQ(seen.value(QStringLiteral("taskTitle")).toString(), task.title);
    // Read as a 64-bit number: 0xFF2196F3 is 4280391411, which is more than a signed 32-bit
    // integer can hold.
    EXPECT_EQ(seen.value(QStringLiteral("colorValue")).toLongLong(), 0xFF2196F3);
}

// The bottom row's buttons come with the pointer or the focus and are all in
// the card's right-click menu; the status button and the handle stay, as do
// a running timer and a comment count, which tell the task's state.
TEST_F(TaskCardTest, TheBottomButtonsComeWithThePointerOrFocusAndAreInTheContextMenu)
{
    // The plain card has no state of its own to show, while the second has a running timer and two
    // comments. Comparing them separates what stays visible from what has to be revealed.
    const QModelIndex quiet = add(plainTask());
    TodoTask busy = plainTask(QStringLiteral("t2"));
    busy.timerStartedAt = kNow.addSecs(-30);
    busy.commentCount = 2;
    const QModelIndex running = add(busy);
    // Showing the window may have given the list the focus, which would reveal the buttons of the
    // current card.
    view_->clearFocus();
    // Wherever the platform's pointer starts, it is off the list.
    QHoverEvent away(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(view_->viewport(), &away);
    const QColor paper = AppThemes::current().components.cardBackground;
    // Says whether anything is drawn in a control's rectangle: one pixel that differs from the
    // card's background is enough. The layout lists a control even while it is not drawn, so
    // finding the rectangle proves nothing. The lambda returns a value, which rules out an ASSERT
    // inside it.
    const auto inked = [&](const QImage& image, const QModelIndex& index, TaskCardControl control) {
        const TaskCardLayout l = layout(index);
        const TaskCardHit* hit = l.find(control);
        EXPECT_NE(hit, nullptr);
        int count = 0;
        for (int y = hit->rect.top(); y <= hit->rect.bottom(); ++y)
            for (int x = hit->rect.left(); x <= hit->rect.right(); ++x)
                count += image.pixelColor(x, y).rgb() != paper.rgb() ? 1 : 0;
        return count > 0;
    };
    const TaskCardControl secondary[]
        = {TaskCardControl::timer, TaskCardControl::quickStatus, TaskCardControl::edit, TaskCardControl::more,
            TaskCardControl::comments};

    QImage rest = grab();
    for (const TaskCardControl control : secondary)
        EXPECT_FALSE(inked(rest, quiet, control)) << int(control);
    EXPECT_TRUE(inked(rest, quiet, TaskCardControl::statusButton));
    EXPECT_TRUE(inked(rest, quiet, TaskCardControl::dragHandle));
    EXPECT_TRUE(inked(rest, running, TaskCardControl::timer));
    EXPECT_TRUE(inked(rest, running, TaskCardControl::comments));
    // The exception holds for the timer and the comment count, not for the whole card: the edit
    // button of the busy card stays hidden like the others.
    EXPECT_FALSE(inked(rest, running, TaskCardControl::edit));

    // The pointer goes over the title and not over a button, to show that being anywhere on the
    // card brings the buttons out.
    const QPoint over = layout(quiet).title.center();
    QHoverEvent enter(QEvent::HoverEnter, over, view_->viewport()->mapToGlobal(over), QPoint(-1, -1));
    QApplication::sendEvent(view_->viewport(), &enter);
    QImage hovered = grab();
    for (const TaskCardControl control : secondary)
        EXPECT_TRUE(inked(hovered, quiet, control)) << int(control);
    EXPECT_FALSE(inked(hovered, running, TaskCardControl::edit));
    // Takes the pointer away again, so that the buttons seen in the next part can come from the
    // focus alone.
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), over);
    QApplication::sendEvent(view_->viewport(), &leave);

    QApplication::setActiveWindow(view_.get());
    // A widget has the keyboard focus only while its window is active, and the window system may
    // take a moment to activate it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    view_->setFocus();
    // With the focus in the list it is the current row that shows its buttons, so this picks the
    // busy card and leaves the quiet one bare.
    view_->setCurrentIndex(running);
    QImage focused = grab();
    EXPECT_TRUE(view_->hasFocus());
    EXPECT_TRUE(inked(focused, running, TaskCardControl::edit));
    EXPECT_FALSE(inked(focused, quiet, TaskCardControl::edit));

    // The menu: the buttons in their order, then the actions menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, over, view_->viewport()->mapToGlobal(over));
    // The click lands on the quiet card although the busy one is current. The signals below must
    // name the card under the pointer.
    QApplication::sendEvent(view_->viewport(), &click);
    auto* menu = view_->findChild<QMenu*>(QStringLiteral("taskContextMenu"));
    ASSERT_NE(menu, nullptr);
    // The task is undated and has no moves, so the part after the separator is the four basic
    // entries, without a reminder entry.
    EXPECT_EQ(menuTexts(menu),
        (QStringList{QStringLiteral("Start timer"), QStringLiteral("In progress"), QStringLiteral("Completed"),
            QStringLiteral("Comments"), QStringLiteral("Edit task"), QStringLiteral("--"), QStringLiteral("Move to list"),
            QStringLiteral("Copy task"), QStringLiteral("Archive"), QStringLiteral("Delete")}));
    QSignalSpy actions(delegate_, &TaskCardDelegate::actionRequested);
    QSignalSpy statuses(delegate_, &TaskCardDelegate::statusChosen);
    menuAction(menu, QStringLiteral("Start timer"))->trigger();
    menuAction(menu, QStringLiteral("Completed"))->trigger();
    menuAction(menu, QStringLiteral("Edit task"))->trigger();
    ASSERT_EQ(actions.count(), 2);
    EXPECT_EQ(actions.at(0).at(0).toModelIndex(), quiet);
    EXPECT_EQ(actions.at(0).at(1).value<TaskCardAction>(), TaskCardAction::toggleTimer);
    EXPECT_EQ(actions.at(1).at(1).value<TaskCardAction>(), TaskCardAction::edit);
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses.at(0).at(1).value<TodoStatus>(), TodoStatus::completed);
    // An open popup takes the keyboard, so it has to go before keys are sent to the list.
    menu->close();

    // The keyboard: Delete asks about the current task, Shift+F10 opens its
    // menu, whose first entry now stops the timer.
    QTest::keyClick(view_.get(), Qt::Key_Delete);
    ASSERT_EQ(actions.count(), 3);
    EXPECT_EQ(actions.at(2).at(0).toModelIndex(), running);
    EXPECT_EQ(actions.at(2).at(1).value<TaskCardAction>(), TaskCardAction::remove);
    QTest::keyClick(view_.get(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* keyed = nullptr;
    // The menu from the right-click may still exist as a hidden child with the same name, so the
    // visible one is picked.
    for (QMenu* m : view_->findChildren<QMenu*>(QStringLiteral("taskContextMenu")))
        if (m->isVisible())
            keyed = m;
    ASSERT_NE(keyed, nullptr);
    // value(0) gives an empty string for an empty list, so a menu without entries fails the check
    // instead of stopping the program.
    EXPECT_EQ(menuTexts(keyed).value(0), QStringLiteral("Stop timer"));
    keyed->close();
}

// Counts the rows it draws, to see the clock's repaints.
class CountingDelegate : public TaskCardDelegate {
public:
    using TaskCardDelegate::TaskCardDelegate;
    // Counts first and then lets the real delegate draw, so the base class still does in paint
    // whatever its ticking depends on.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++paints;
        TaskCardDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const. It counts painted rows, not passes over the whole view.
    mutable int paints = 0;
};

TEST_F(TaskCardTest, ARunningTimerRepaintsItsRowEverySecondUntilItStops)
{
    // A frozen clock would hold the shown time still; this test waits for real seconds to pass.
    Clock::reset();
    // Takes the place of the fixture's delegate in the view. From here on the test asks this
    // object and not delegate_, which remains alive as a child of the view but draws nothing.
    auto* counting = new CountingDelegate(view_.get());
    view_->setItemDelegate(counting);
    const QModelIndex idle = add(plainTask());
    grab();
    EXPECT_FALSE(counting->isTicking()) << "no ticker without a running timer";

    TodoTask task = plainTask(QStringLiteral("t2"));
    // Real time again, to match the clock that was just released. With the fixture's date the
    // timer would have been running far too long.
    task.timerStartedAt = QDateTime::currentDateTime();
    const QModelIndex running = add(task);
    // The row is painted before the ticker is checked, so the delegate has seen the running timer
    // by then.
    grab();
    EXPECT_TRUE(counting->isTicking());
    const int before = counting->paints;
    // At one repaint a second, two more paints take about two seconds; the limit of 3.5 leaves
    // slack for a slow machine. The count is taken after the grab, so that paint is not included.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counting->paints >= before + 2; }, 3500));

    // Stopping the timer moves to stored time: the start is cleared and 42 seconds are recorded,
    // so the text no longer depends on the clock.
    task.timerStartedAt.reset();
    task.trackedSeconds = 42;
    replace(running, task);
    grab();
    EXPECT_EQ(counting->contentOf(running).timeText, QStringLiteral("42s"));
    // The ticker does not have to stop at the moment the task changes. The wait allows it to
    // notice at a later tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !counting->isTicking(); }, 2500));
    Q_UNUSED(idle);
}

} // namespace

} // namespace task_card_test
