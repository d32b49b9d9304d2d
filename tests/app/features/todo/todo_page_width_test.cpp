// The to-do screens on a wide window: each keeps what the person reads in a
// centred column of bounded width, with the page's scroll bar at the
// window's edge.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/features/todo/screens/todo_archived_tasks_screen.h"
#include "app/features/todo/screens/todo_calendar_screen.h"
#include "app/features/todo/screens/todo_home_screen.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/screens/todo_list_members_screen.h"
#include "app/features/todo/screens/todo_self_export_import_screen.h"
#include "app/features/todo/screens/todo_task_comments_screen.h"
#include "app/shared/widgets/scroll_page.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_width.h"

#include <QApplication>
#include <QFrame>
#include <QListView>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::boundedAndCentred;
using testing_support::scrollRoomOf;
using testing_support::waitUntil;

namespace {

// What the screens are opened on: a list of the signed-in user's with one
// dated task, and one archived.
struct TodoWorld {
    // The uid that signUp returned, kept because the comments case needs it for its arguments.
    QString me;
    TodoList list;
    QString taskId;
};

// What a case measures: the widget whose width is bounded, and the wider one it must be centred
// in. A null in either means the screen is not ready yet, and the test goes on waiting.
struct TodoPageColumn {
    QWidget* column = nullptr;
    QWidget* room = nullptr;
};

// One screen to check. The widget that open returns has no parent, so the caller has to own it,
// and limit is the greatest width in pixels the column may have.
struct TodoPageCase {
    const char* name;
    std::function<QWidget*(const TodoWorld&)> open;
    // Called over and over while the screen fills, so it must cope with children that do not exist
    // yet and answer with null.
    std::function<TodoPageColumn(QWidget* screen)> find;
    int limit;
};

// For a list view the viewport is the column and the view itself is the room. The view can then
// span the window, its scroll bar at the edge, while the rows stay narrow.
TodoPageColumn todoListViewColumn(QWidget* screen, const QString& name)
{
    auto* view = screen->findChild<QListView*>(name);
    return {view && view->isVisible() ? view->viewport() : nullptr, view};
}

// For pages that scroll a plain widget. A null or hidden inner gives a null column, which keeps
// the test waiting; scrollRoomOf is called even then.
TodoPageColumn todoScrolledColumn(QWidget* inner)
{
    return {inner && inner->isVisible() ? inner : nullptr, scrollRoomOf(inner)};
}

// The shown one of the widgets of that name (a screen's tabs each have one).
QWidget* todoShownChild(QWidget* screen, const QString& name)
{
    // Takes the first visible match; findChild could return the one on a hidden tab.
    for (QWidget* w : screen->findChildren<QWidget*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Builds a new world for each screen, so what one screen does to its data can't reach the next
// case.
class TodoPageWidthTest : public AppFixture, public ::testing::WithParamInterface<TodoPageCase> {
protected:
    void SetUp() override
    {
        // Googletest calls just the most derived SetUp, so the base one has to be run by hand, and
        // before the sign-up that builds on it.
        AppFixture::SetUp();
        world_.me = signUp(u"ada@example.org"_s).uid;
        const TodoRepository repository;
        const QString listId = await(repository.createList(u"Chores"_s, 0xFF4CAF50));
        TodoTaskFields dated;
        // Tomorrow at nine is still ahead whatever the hour the test runs at.
        dated.completeByDate = QDateTime(QDate::currentDate().addDays(1), QTime(9, 0));
        world_.taskId = await(repository.createTask(listId, u"Bins"_s, std::nullopt, dated));
        const QString old = await(repository.createTask(listId, u"Old"_s, std::nullopt));
        await(repository.archiveTask(listId, old));
        // Read back after the tasks are written, so the screens get the list as it is stored and
        // not as it was asked for.
        const std::optional<TodoList> list = await(repository.getList(listId));
        // A fatal failure here makes googletest skip the test body, so no screen is opened on an
        // empty world.
        ASSERT_TRUE(list.has_value());
        world_.list = *list;
    }

    TodoWorld world_;
};

TEST_P(TodoPageWidthTest, TheMainColumnIsBoundedAndCentredOnAWideWindow)
{
    const TodoPageCase& c = GetParam();
    std::unique_ptr<QWidget> screen(c.open(world_));
    // Sized before it is shown, so the first layout already has the wide window to deal with.
    screen->resize(1920, 1080);
    screen->show();
    // Fatal on a timeout, because the checks below dereference the column.
    ASSERT_TRUE(waitUntil([&] {
        const TodoPageColumn found = c.find(screen.get());
        return found.column && found.room;
    })) << c.name;
    // A widget can be visible before its layout has settled. Handling the pending events lets the
    // geometry settle, and the column is then looked up afresh in case it was replaced.
    QApplication::processEvents();
    const TodoPageColumn found = c.find(screen.get());
    EXPECT_TRUE(boundedAndCentred(found.column, found.room, c.limit)) << c.name;
    // A column squeezed to almost nothing would also be bounded and centred, hence this lower
    // limit. With a limit of 800 the column must be wider than 800 * 3 / 4 = 600.
    EXPECT_GT(found.column->width(), c.limit * 3 / 4) << c.name << ": the column still takes the room it has";
}

INSTANTIATE_TEST_SUITE_P(Screens, TodoPageWidthTest,
    ::testing::Values(
        TodoPageCase {"home",
            [](const TodoWorld& w) {
                // The lists as the state has them, past the first-run guide.
                auto* screen = new ToDoHomeScreen;
                screen->setStartsOnShow(false);
                screen->state()->applyOwnLists({w.list});
                return screen;
            },
            [](QWidget* s) { return todoListViewColumn(s, u"todoHomeList"_s); }, kListPageWidth},
        TodoPageCase {"listDetail",
            [](const TodoWorld& w) { return new TodoListDetailScreen(w.list.id, w.list.name, w.list.colorValue); },
            [](QWidget* s) { return todoListViewColumn(s, u"taskList"_s); }, kListPageWidth},
        TodoPageCase {"calendar", [](const TodoWorld&) { return new TodoCalendarScreen; },
            [](QWidget* s) -> TodoPageColumn {
                // The room is two parents above the grid, so a change in how the calendar nests
                // its widgets has to be followed here.
                QWidget* grid = s->findChild<QWidget*>(u"monthGrid"_s);
                return {grid && grid->isVisible() ? grid : nullptr, grid ? grid->parentWidget()->parentWidget() : nullptr};
            },
            kListPageWidth + 24},
        TodoPageCase {"members", [](const TodoWorld& w) { return new TodoListMembersScreen(w.list); },
            [](QWidget* s) { return todoScrolledColumn(s->findChild<QWidget*>(u"membersList"_s)); }, kListPageWidth + 24},
        TodoPageCase {"archived",
            [](const TodoWorld& w) { return new TodoArchivedTasksScreen(w.list.id, w.list.name); },
            [](QWidget* s) { return todoScrolledColumn(todoShownChild(s, u"archiveCards"_s)); }, kListPageWidth + 24},
        TodoPageCase {"comments",
            [](const TodoWorld& w) {
                return new TodoTaskCommentsScreen(
                    TodoCommentsArgs {w.list.id, w.list.name, {w.me}, w.taskId, u"Bins"_s, w.list.colorValue});
            },
            [](QWidget* s) -> TodoPageColumn {
                // Measures the field's parent, which holds the whole input row, inside the bar.
                // Visibility is not checked here: the wait ends once both widgets exist.
                auto* field = s->findChild<QPlainTextEdit*>(u"commentField"_s);
                return {field ? field->parentWidget() : nullptr, s->findChild<QFrame*>(u"commentInputBar"_s)};
            },
            kListPageWidth + 16},
        TodoPageCase {"exportImport", [](const TodoWorld&) { return new TodoSelfExportImportScreen; },
            [](QWidget* s) -> TodoPageColumn {
                // The named info widget is one part of the page; its parent is the column that
                // gets measured.
                QWidget* info = s->findChild<QWidget*>(u"todoJsonExportInfo"_s);
                return todoScrolledColumn(info ? info->parentWidget() : nullptr);
            },
            kFormPageWidth + 32}),
    [](const ::testing::TestParamInfo<TodoPageCase>& info) { return std::string(info.param.name); });

} // namespace
