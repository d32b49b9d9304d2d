// The to-do home with 300 lists of 100 tasks each: one snapshot of the
// lists and one task snapshot per card turned into the drawn home (the
// merge and sort, the counts of 30,000 tasks, the model's rows, the view's
// layout and the cards in view painted offscreen) is timed against a bare
// QListView given the same 300 names, in the same run; the quotient is the
// counter "ratio" (goal: at most 3).
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/todo/screens/todo_home_screen.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/widgets/todo_list_card_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

const int kLists = bench_support::scaled(300, 30);
const int kTasksPerList = bench_support::scaled(100, 20);

QList<TodoList> benchLists()
{
    QList<TodoList> all;
    const QDateTime base(QDate(2025, 3, 1), QTime(9, 0));
    for (int i = 0; i < kLists; ++i) {
        TodoList list;
        list.id = QStringLiteral("l%1").arg(i);
        list.name = QStringLiteral("List number %1").arg(i);
        list.createdBy = QStringLiteral("ada");
        list.members = {QStringLiteral("ada"), QStringLiteral("bob")};
        // Stored out of order, so the merge's sort has work to do.
        list.sortOrder = (i * 7919) % kLists;
        list.createdAt = base.addSecs(i);
        if (i % 2)
            list.description = QStringLiteral("Things to do for list %1").arg(i);
        if (i % 3 == 0)
            list.linkedGroupId = QStringLiteral("g1");
        all.append(std::move(list));
    }
    return all;
}

QList<TodoTask> benchTasks()
{
    QList<TodoTask> tasks;
    for (int i = 0; i < kTasksPerList; ++i) {
        TodoTask t;
        t.id = QStringLiteral("t%1").arg(i);
        t.title = QStringLiteral("Task %1").arg(i);
        t.status = static_cast<TodoStatus>(i % 3);
        t.archived = i % 17 == 0;
        tasks.append(std::move(t));
    }
    return tasks;
}

double homeNs(const QList<TodoList>& lists, const QList<TodoTask>& tasks)
{
    auto screen = std::make_unique<ToDoHomeScreen>();
    screen->setStartsOnShow(false);
    TodoHomePrompts prompts;
    // Each card's task query answers at once with its snapshot.
    prompts.streamTasks = [&tasks](QString, TodoRepository::TasksHandler onTasks) {
        onTasks(tasks);
        return docstore::ListenerRegistration();
    };
    TodoHomeState* state = screen->state();
    state->setPrompts(std::move(prompts));
    screen->resize(420, 900);
    screen->show();
    bench_support::settleShown();
    const auto start = Clock::now();
    state->applyOwnLists(lists);
    while (screen->model()->rowCount() != kLists || !state->countsOf(lists.last().id))
        QCoreApplication::processEvents();
    bench_support::settleShown();
    screen->listView()->doItemsLayout();
    const QPixmap drawn = screen->listView()->viewport()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double bareListNs(const QList<TodoList>& lists)
{
    QListView view;
    view.resize(420, 900);
    view.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    QStringList names;
    names.reserve(lists.size());
    for (const TodoList& list : lists)
        names.append(list.name);
    QStringListModel model(names);
    view.setModel(&model);
    view.doItemsLayout();
    const QPixmap drawn = view.viewport()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_TodoHome(benchmark::State& state)
{
    const QList<TodoList> lists = benchLists();
    const QList<TodoTask> tasks = benchTasks();
    double homeTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        homeTotal += homeNs(lists, tasks);
        bareTotal += bareListNs(lists);
    }
    const double runs = double(state.iterations());
    state.counters["home_ms"] = homeTotal / runs / 1e6;
    state.counters["bare_ms"] = bareTotal / runs / 1e6;
    state.counters["ratio"] = bareTotal > 0 ? homeTotal / bareTotal : 0;
}
BENCHMARK(BM_TodoHome)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
