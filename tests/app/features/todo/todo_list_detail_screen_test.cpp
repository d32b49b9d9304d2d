/*
 * Runs the real list detail screen on the recording backend and checks what a user would see:
 * header, filter chips, rows, empty texts, select mode and menus. The fixture shows the screen and
 * waits until it has subscribed; deliver() then feeds tasks through the stored handler. Tests
 * click widgets or call the state, and read labels or model roles afterwards. The sheet, help and
 * route tests need no fixture and build what they use themselves.
 */
#include "tests/app/features/todo/todo_list_detail_fixture.h"

#include "app/features/todo/models/todo_priority.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/todo_feature.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/floating_action_button.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace orvello;
using namespace todo_detail_test;

namespace {

// Unlike DetailStateTest, this fixture leaves the clock running, so checks built on it must not
// depend on the current time.
class DetailScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<TodoListDetailScreen>(
            "l1", "Chores", 0xFF4CAF50, std::make_unique<RecordingBackend>(r));
        screen->resize(420, 760);
        screen->show();
        // The handler is set only once streamTasks has been called, and deliver() needs it. A
        // failed assertion in SetUp also keeps the test body from running, so no test calls an
        // unset handler.
        ASSERT_TRUE(testing_support::waitUntil([this] { return bool(r->onTasks); }));
    }
    void deliver(const QList<TodoTask>& tasks)
    {
        // Enters through the subscription and not through applySnapshot, so the way from stream to
        // widgets is covered too. The event rounds let queued updates reach the widgets before the
        // test reads them.
        r->onTasks(tasks);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A star marks the checked chip, so one comparison covers wording, counts, order and
    // selection.
    QStringList chipTexts() const
    {
        QStringList texts;
        for (QAbstractButton* chip : screen->filterChips())
            texts << chip->text() + (chip->isChecked() ? "*" : "");
        return texts;
    }

    std::shared_ptr<Recorded> r = std::make_shared<Recorded>();
    std::unique_ptr<TodoListDetailScreen> screen;
};

TEST_F(DetailScreenTest, EmptyListSaysHowToStartAndHidesTheFilterBar)
{
    deliver({});
    EXPECT_EQ(screen->header()->titleLabel()->text(), "Chores");
    EXPECT_FALSE(screen->filterBar()->isVisible());
    EXPECT_TRUE(screen->emptyTitleLabel()->isVisible());
    EXPECT_EQ(screen->emptyTitleLabel()->text(), "No tasks yet");
    EXPECT_EQ(screen->emptyHintLabel()->text(), "Tap + to add your first task");
    EXPECT_TRUE(screen->addButton()->isVisible());
    // The button takes the list's colour. fromRgba keeps the alpha byte, here FF, which the plain
    // QColor constructor for such a number would ignore.
    EXPECT_EQ(screen->addButton()->fillColor(), QColor::fromRgba(0xFF4CAF50));
}

TEST_F(DetailScreenTest, TasksShowAsRowsUnderTheirFilterBar)
{
    deliver({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::completed, 1),
        task("c", TodoStatus::inProgress, 2)});

    EXPECT_TRUE(screen->filterBar()->isVisible());
    EXPECT_EQ(chipTexts(), (QStringList{"All (3)*", "Not started (1)", "In progress (1)", "Completed (1)"}));
    EXPECT_TRUE(screen->listView()->isVisible());
    ASSERT_EQ(screen->model()->rowCount(), 3);
    const QModelIndex first = screen->model()->index(0);
    EXPECT_EQ(first.data(TaskRoles::Task).value<TodoTask>().id, "a");
    // The role holds TaskMove flags joined in one number. The first of three rows can only go
    // down, so the flags for up and top are absent.
    EXPECT_EQ(first.data(TaskRoles::Moves).toInt(), TaskMove::moveDown | TaskMove::moveBottom);
    EXPECT_FALSE(first.data(TaskRoles::Muted).toBool());

    // Index 3 is Completed, in the chip order checked above.
    screen->filterChips()[3]->click();
    EXPECT_EQ(chipTexts(), (QStringList{"All (3)", "Not started (1)", "In progress (1)", "Completed (1)*"}));
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->index(0).data(TaskRoles::Moves).toInt(), 0); // no moves while filtered

    // A filter that leaves nothing says so, and the bar stays.
    deliver({task("a", TodoStatus::notStarted, 0)});
    // The filter outlives the new delivery: the completed b is gone, Completed is still chosen,
    // and the one task left does not match it.
    EXPECT_EQ(screen->emptyTitleLabel()->text(), "No completed tasks");
    EXPECT_TRUE(screen->filterBar()->isVisible());
}

TEST_F(DetailScreenTest, AChangedTaskUpdatesItsRowInPlace)
{
    deliver({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::notStarted, 1)});
    // Counting starts after the first delivery, so whatever it took to fill the model is left out.
    int resets = 0;
    QList<int> changedRows;
    QObject::connect(screen->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Keeps only the first row of a changed range, which is enough here because a single row is
    // expected to change.
    QObject::connect(screen->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex&) { changedRows << from.row(); });

    deliver({task("a", TodoStatus::notStarted, 0), task("b", TodoStatus::inProgress, 1)});

    // A model reset makes a view drop its selection and current item. A new status on b must
    // therefore arrive as dataChanged for row 1 alone, with the unchanged a not announced.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, QList<int>{1});
    EXPECT_EQ(screen->model()->index(1).data(TaskRoles::Task).value<TodoTask>().status, TodoStatus::inProgress);
}

TEST_F(DetailScreenTest, SelectModeSwapsTheAddButtonForTheMoveBar)
{
    deliver({task("a"), task("b"), task("c")});
    screen->state()->enterSelectMode();

    EXPECT_EQ(screen->header()->titleLabel()->text(), "Select tasks");
    EXPECT_FALSE(screen->addButton()->isVisible());
    EXPECT_TRUE(screen->selectionBar()->isVisible());
    EXPECT_EQ(screen->moveButton()->text(), "Move");
    // With nothing selected there is nothing to move, so the button is visible but disabled and
    // its label carries no count.
    EXPECT_FALSE(screen->moveButton()->isEnabled());
    EXPECT_TRUE(screen->model()->index(0).data(TaskRoles::SelectionMode).toBool());

    // Row 1 is skipped, so the selection is made of separate taps and not of one range.
    screen->runCardAction(0, TaskCardAction::toggleSelection);
    screen->runCardAction(2, TaskCardAction::toggleSelection);
    EXPECT_EQ(screen->header()->titleLabel()->text(), "2 selected");
    EXPECT_EQ(screen->moveButton()->text(), "Move (2)");
    EXPECT_TRUE(screen->moveButton()->isEnabled());
    EXPECT_TRUE(screen->model()->index(2).data(TaskRoles::Selected).toBool());

    // Found by object name, so a renamed button fails at the assertion and not in a click on null.
    auto* cancel = screen->selectionBar()->findChild<QPushButton*>("selectionCancel");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(screen->header()->titleLabel()->text(), "Chores");
    EXPECT_TRUE(screen->addButton()->isVisible());
}

TEST_F(DetailScreenTest, HeaderOffersItsActionsWithTheirTips)
{
    deliver({task("a")});
    ASSERT_TRUE(screen->sortButton());
    EXPECT_EQ(screen->sortButton()->toolTip(), "Sort tasks");
    EXPECT_EQ(screen->muteButton()->toolTip(), "Mute all reminders");
    EXPECT_EQ(screen->exportButton()->toolTip(), "Export / Import");
    ASSERT_TRUE(screen->exportButton()->menu());
    EXPECT_EQ(screen->exportButton()->menu()->actions().first()->text(), "Select tasks");
    QStringList sortEntries;
    for (QAction* action : screen->sortButton()->menu()->actions())
        sortEntries << action->text();
    // The tick is part of the entry's text and marks the current mode, which on a fresh screen is
    // the default order.
    EXPECT_EQ(sortEntries,
        (QStringList{"Default order  \u2713", "Start date", "Due date", "Priority", "Status"}));
}

TEST(TodoListDetailSheets, ARowClosesItsSheetWithWhatItStandsFor)
{
    QWidget host;
    host.resize(420, 760);
    host.show();

    auto* mute = new MutePickerSheet;
    QStringList labels;
    for (QPushButton* row : mute->rows())
        labels << row->text();
    EXPECT_EQ(labels.size(), 7);
    EXPECT_EQ(labels.last(), "Until further notice");
    BottomSheet* sheet = BottomSheet::open(mute, BottomSheet::Options{}, &host);
    // The row is clicked before the result is awaited, so the sheet has to keep its answer until
    // it is asked for.
    mute->rows().last()->click();
    const std::optional<QVariant> duration = testing_support::await(sheet->result());
    ASSERT_TRUE(duration.has_value());
    // In seconds: 3650 days of 86400 seconds make 315360000, so "Until further notice" is a long
    // but finite mute.
    EXPECT_EQ(duration->toLongLong(), 315360000);

    auto* move = new MoveToListSheet({{0xFF0000FF, "l2", "Garden"}, {0xFF00FF00, "l3", "Trip"}});
    ASSERT_EQ(move->rows().size(), 2);
    // A row shows the list's name while the sheet answers with its id: the second row reads Trip
    // and yields l3.
    EXPECT_EQ(move->rows()[1]->text(), "Trip");
    sheet = BottomSheet::open(move, BottomSheet::Options{}, &host);
    move->rows()[1]->click();
    const std::optional<QVariant> target = testing_support::await(sheet->result());
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->toString(), "l3");
}

TEST(TodoListDetailHelp, NamesThePrioritiesAndStatusesTasksReallyHave)
{
    const std::vector<HelpSection> sections = TodoListDetailScreen::helpSections();
    // The sections below are picked by position, so adding or moving one means updating this count
    // and the indexes together.
    ASSERT_EQ(sections.size(), 11u);
    EXPECT_EQ(sections[0].title, "Adding a Task");
    EXPECT_EQ(sections[10].title, "More Actions");
    const HelpSection& priorities = sections[1];
    const HelpSection& statuses = sections[8];
    EXPECT_EQ(priorities.title, "Priority Levels");
    EXPECT_EQ(statuses.title, "Task Status");
    // Walks the tables of real values, so a new priority or status fails here until the help text
    // names it.
    for (TodoPriority priority : kTodoPriorities)
        EXPECT_TRUE(priorities.body.contains(todoPriorityLabel(priority))) << todoPriorityLabel(priority).toStdString();
    for (TodoStatus status : kTodoStatuses)
        EXPECT_TRUE(statuses.body.contains(todoStatusLabel(status))) << todoStatusLabel(status).toStdString();
    // The loops only prove that real names are present; these checks keep out names that no task
    // can have.
    EXPECT_FALSE(priorities.body.contains("Critical"));
    EXPECT_FALSE(statuses.body.contains("On Hold"));
}

TEST(TodoListDetailRoute, AGroupCardsListOpensTheListScreen)
{
    // The registry can build only what has been registered, so this has to come first.
    registerTodoFeature();
    QVariantMap params;
    params.insert("listId", "l7");
    params.insert("listName", "Trip Tasks");
    // 0xFFE91E63 is too large for a signed 32-bit int. As qint64 it passes through the variant map
    // and must come back as the same positive number.
    params.insert("colorValue", qint64(0xFFE91E63));
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kTodoListDetail, params));
    // The screen is never shown and no fake backend is passed in, so the checks keep to values
    // taken from the route's parameters.
    auto* screen = qobject_cast<TodoListDetailScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->state()->listId(), "l7");
    EXPECT_EQ(screen->state()->listName(), "Trip Tasks");
    EXPECT_EQ(screen->state()->listColor(), qint64(0xFFE91E63));
}

} // namespace
