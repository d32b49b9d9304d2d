// A to-do list of 10,000 tasks: one snapshot of the task query turned into
// the drawn list (the state's filtering and ordering, the model's rows, the
// view's layout and the cards in view painted offscreen) is timed against a
// bare QListView given the same 10,000 titles, in the same run; the
// quotient is the counter "ratio" (goal: at most 3).
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "tests/support/quiet_todo_list_backend.h"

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

const int kTasks = bench_support::scaled(10000, 300);

QList<TodoTask> tasks()
{
    QList<TodoTask> all;
    all.reserve(kTasks);
    const QDateTime base(QDate(2025, 3, 1), QTime(9, 0));
    for (int i = 0; i < kTasks; ++i) {
        TodoTask t;
        t.id = QStringLiteral("t%1").arg(i);
        t.title = QStringLiteral("Task number %1").arg(i);
        t.status = static_cast<TodoStatus>(i % 3);
        // Stored out of order, so the state's sort has work to do.
        t.sortOrder = (i * 7919) % kTasks;
        t.createdAt = base;
        if (i % 2)
            t.completeByDate = base.addDays(i % 40);
        all.append(std::move(t));
    }
    return all;
}

double snapshotToDrawnNs(const QList<TodoTask>& snapshot)
{
    auto screen = std::make_unique<TodoListDetailScreen>(
        QStringLiteral("l1"), QStringLiteral("Bench"), 0xFF2196F3, std::make_unique<testing_support::QuietTodoListBackend>());
    screen->resize(420, 900);
    screen->show();
    bench_support::settleShown();
    const auto start = Clock::now();
    screen->state()->applySnapshot(snapshot);
    while (screen->model()->rowCount() != kTasks)
        QCoreApplication::processEvents();
    screen->listView()->doItemsLayout();
    const QPixmap drawn = screen->listView()->viewport()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double bareListNs(const QList<TodoTask>& snapshot)
{
    QListView view;
    view.resize(420, 900);
    view.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    QStringList titles;
    titles.reserve(snapshot.size());
    for (const TodoTask& t : snapshot)
        titles.append(t.title);
    QStringListModel model(titles);
    view.setModel(&model);
    view.doItemsLayout();
    const QPixmap drawn = view.viewport()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_TodoListDetail(benchmark::State& state)
{
    const QList<TodoTask> snapshot = tasks();
    double drawnNs = 0;
    double bareNs = 0;
    for (auto _ : state) {
        drawnNs += snapshotToDrawnNs(snapshot);
        bareNs += bareListNs(snapshot);
    }
    const double runs = double(state.iterations());
    state.counters["list_ms"] = drawnNs / runs / 1e6;
    state.counters["bare_ms"] = bareNs / runs / 1e6;
    state.counters["ratio"] = bareNs > 0 ? drawnNs / bareNs : 0;
}
BENCHMARK(BM_TodoListDetail)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(3));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
