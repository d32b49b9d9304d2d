// An idea list of 5,000 ideas: one snapshot of the idea stream handed to
// the list screen and turned into its first full draw (header, capture
// form, the cards in view with their tags, badges and reactions, painted
// offscreen at 1280×800) is timed against a bare QListView given the same
// 5,000 titles and grabbed at the same size, in the same run; the quotient
// is the counter "ratio" (goal: at most 3).
#include "bench/bench_support.h"
#include "bench/bench_widget_support.h"
#include "app/features/ideas/screens/idea_list_detail_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

const int kIdeas = bench_support::scaled(5000, 200);
const QSize kWindow(1280, 800);

// A store that answers nothing: only the drawing is measured.
class SilentIdeaBackend final : public IdeaListDetailBackend {
public:
    QString currentUserId() const override { return QStringLiteral("u0"); }
    QCoro::Task<std::optional<User>> currentUser() override { co_return std::nullopt; }
    QCoro::Task<std::optional<IdeaList>> getList(QString) override { co_return std::nullopt; }
    docstore::ListenerRegistration streamIdeas(QString, IdeasHandler, ErrorHandler) override { return {}; }
    QCoro::Task<QStringList> getTagsForList(QString) override { co_return QStringList(); }
    QCoro::Task<QString> addIdea(QString, QString, std::optional<QString>, std::optional<QString>, QString) override
    {
        co_return QString();
    }
    QCoro::Task<> updateIdea(QString, QString, QString, std::optional<QString>, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<> deleteIdea(QString, QString) override { co_return; }
    QCoro::Task<> toggleReaction(QString, QString, bool) override { co_return; }
    QCoro::Task<> markConverted(QString, QString, QString, QString) override { co_return; }
    QCoro::Task<QList<TodoListSummary>> getTodoLists() override { co_return QList<TodoListSummary>(); }
    QCoro::Task<QString> createTask(QString, QString, std::optional<QString>) override { co_return QString(); }
};

// Newest first, as the repository hands them over.
std::vector<Idea> snapshot()
{
    std::vector<Idea> ideas;
    ideas.reserve(std::size_t(kIdeas));
    const QDateTime newest(QDate(2025, 6, 1), QTime(12, 0));
    for (int i = 0; i < kIdeas; ++i) {
        Idea idea;
        idea.id = QStringLiteral("i%1").arg(i);
        idea.idea = i % 4 == 0 ? QStringLiteral("Idea %1: a longer thought that takes more than one line on a card "
                                                "when the window is narrow, about the trip and who comes along")
                                     .arg(i)
                               : QStringLiteral("Idea %1").arg(i);
        if (i % 3 == 0)
            idea.context = QStringLiteral("Why it matters %1").arg(i);
        if (i % 2 == 0)
            idea.tag = QStringLiteral("tag%1").arg(i % 9);
        idea.addedByName = QStringLiteral("Member %1").arg(i % 5);
        idea.createdAt = newest.addSecs(-60 * i);
        for (int u = 0; u < i % 4; ++u)
            idea.thumbsUp.append(QStringLiteral("u%1").arg(u));
        if (i % 5 == 0)
            idea.thumbsDown.append(QStringLiteral("u9"));
        if (i % 7 == 0)
            idea.convertedToTaskListId = QStringLiteral("t1");
        ideas.push_back(std::move(idea));
    }
    return ideas;
}

double screenNs(const std::vector<Idea>& ideas)
{
    IdeaList list;
    list.id = QStringLiteral("bench");
    list.name = QStringLiteral("Bench ideas");
    IdeaListDetailScreen screen(list, true, std::make_unique<SilentIdeaBackend>());
    screen.resize(kWindow);
    screen.show();
    bench_support::settleShown();
    const auto start = Clock::now();
    screen.state()->applyIdeas(ideas);
    // As the bare list (bench_widget_support.h): the rows' layout, which the view would run
    // from its timer before the frame (the later batches are not part of it).
    screen.listView()->doItemsLayout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap drawn = screen.grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // A look at what was timed: ORVELLO_BENCH_SAVE=/tmp/ideas.png.
    bench_support::saveWhenAsked(drawn);
    return ns;
}

void BM_IdeaListDetail(benchmark::State& state)
{
    const std::vector<Idea> ideas = snapshot();
    double screen = 0;
    double bare = 0;
    for (auto _ : state) {
        screen += screenNs(ideas);
        bare += bench_support::bareListViewNs(
            ideas, kWindow, [](const Idea& idea) -> const QString& { return idea.idea; });
    }
    const double runs = double(state.iterations());
    state.counters["screen_ms"] = screen / runs / 1e6;
    state.counters["bare_ms"] = bare / runs / 1e6;
    state.counters["ratio"] = bare > 0 ? screen / bare : 0;
}
BENCHMARK(BM_IdeaListDetail)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
