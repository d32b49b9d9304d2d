// A pasted recipe of 2,000 lines read by the whole-text parser (title,
// intro and meta lines, about a thousand ingredient lines under
// sub-headings, about a thousand numbered steps, notes). In the same run the
// same text is split into trimmed lines and each line matched once against
// one compiled regular expression, the least any line-by-line reading does;
// the quotient is the counter "ratio" (goal: at most 60).
#include "bench/bench_support.h"
#include "app/features/cookbook/services/recipe_parser.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace orvello;

namespace {

using SteadyClock = std::chrono::steady_clock;

const int kLines = bench_support::scaled(2000, 200);

// Builds exactly kLines lines. For 2,000, the 10 opening lines and 4 reserved ones (blank, Method
// and the two of notes) leave 1,986, so body is 993 and as many steps follow.
QString benchRecipe()
{
    static const char* const amounts[] {"2 tbsp olive oil", "1\u00BD cups milk, warmed", "2-3 cloves garlic, crushed",
        "a pinch of salt", "200 g plain flour (about 200 g), sifted", "3 large eggs", "1 1/2 tsp baking powder",
        "- \u00BE cup sugar (optional)", "Parmesan, to serve", "4 rashers smoked bacon, diced"};
    QStringList lines {QStringLiteral("# Long Feast"), QStringLiteral("A dish for a very large party."),
        QStringLiteral("Serves: 40"), QStringLiteral("Prep time: 45 minutes"), QStringLiteral("Cook time: 2 hours"),
        QStringLiteral("Difficulty: hard"), QStringLiteral("Cuisine: Italian"), QStringLiteral("Tags: Dinner, Party Food"),
        QStringLiteral(""), QStringLiteral("Ingredients")};
    const int body = (kLines - int(lines.size()) - 4) / 2;
    // Every fiftieth line is a sub-heading, starting with the first: 993 lines hold 20 of them and
    // 973 ingredients.
    for (int i = 0; i < body; ++i) {
        if (i % 50 == 0)
            lines << QStringLiteral("For part %1:").arg(i / 50 + 1);
        else
            lines << QString::fromUtf8(amounts[i % 10]);
    }
    lines << QString() << QStringLiteral("Method");
    // Bounded by the list's size rather than by body, so an odd line left over from the halving
    // becomes one more step.
    for (int i = 0; lines.size() < kLines - 2; ++i)
        lines << QStringLiteral("Step %1: Stir the pot for a while, then taste and season it again.").arg(i + 1);
    lines << QStringLiteral("Notes") << QStringLiteral("Keeps for two days.");
    return lines.join(QLatin1Char('\n'));
}

// Gives nanoseconds, or -1 if the parser warned; an elapsed time on a steady clock is not
// negative, so the two can't be confused.
double parseNs(const QString& text)
{
    const auto start = SteadyClock::now();
    ParsedRecipe parsed = RecipeParser::parseText(text);
    benchmark::DoNotOptimize(parsed.steps.data());
    const double ns = std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
    return parsed.warnings.isEmpty() ? ns : -1;
}

double matchNs(const QString& text)
{
    // Static, so later calls reuse the same expression object. In this text only "Serves: 40"
    // matches: "to serve" has no number after it.
    static const QRegularExpression pattern(
        QStringLiteral("(?:serves?|servings?|makes?|yield|portions?)[:\\s]+(\\d+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto start = SteadyClock::now();
    int hits = 0;
    // Splitting and trimming happen inside the timed part, as they belong to the baseline.
    for (const QString& line : text.split(QLatin1Char('\n')))
        hits += pattern.match(line.trimmed()).hasMatch() ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    return std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
}

void BM_RecipeParse(benchmark::State& state)
{
    const QString text = benchRecipe();
    // The join leaves no trailing newline, so there is one line more than there are newlines.
    if (text.count(QLatin1Char('\n')) + 1 != kLines) {
        state.SkipWithError("the recipe does not have the lines it should");
        return;
    }
    double parseTotal = 0;
    double matchTotal = 0;
    for (auto _ : state) {
        const double parsed = parseNs(text);
        // Leaves before either total grows, so both sums cover the same iterations.
        if (parsed < 0) {
            state.SkipWithError("the recipe parsed with warnings");
            return;
        }
        parseTotal += parsed;
        matchTotal += matchNs(text);
    }
    const double runs = double(state.iterations());
    state.counters["parse_ms"] = parseTotal / runs / 1e6;
    state.counters["match_ms"] = matchTotal / runs / 1e6;
    // Both totals span the same runs, so their quotient equals that of the averages.
    state.counters["ratio"] = matchTotal > 0 ? parseTotal / matchTotal : 0;
}
BENCHMARK(BM_RecipeParse)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(20));

} // namespace

int main(int argc, char** argv)
{
    // Constructed before the benchmarks run and alive until they have returned.
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
