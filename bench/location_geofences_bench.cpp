// The arrival test and the marker spread of the location map for 1,000
// sharing members and 1,000 places: eight positions of a walk checked
// against every place (the inside set carried along) and the members
// spread once, timed against the bare great-circle distances of the same
// points (each position to each place, each member to the first position)
// in the same run; the quotient is the counter "ratio" (goal: at most 2).
#include "bench/bench_support.h"
#include "app/features/location/services/location_sharing_service.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

using namespace orvello;
using SteadyClock = std::chrono::steady_clock;

constexpr int kMembers = 1000;
constexpr int kPlaces = 1000;

// Around one city, so that places overlap and some members stand together
// (one in four next to the member before them).
struct Scene {
    QList<MemberLocation> members;
    QList<GroupPlace> places;
    std::vector<DevicePositionFix> walk;
};

Scene scene()
{
    std::mt19937 random(36);
    std::uniform_real_distribution<double> lat(51.40, 51.60);
    std::uniform_real_distribution<double> lng(-0.25, 0.05);
    std::uniform_real_distribution<double> near(-0.00005, 0.00005);
    Scene s;
    for (int i = 0; i < kMembers; ++i) {
        MemberLocation m;
        m.uid = QStringLiteral("member%1").arg(i);
        if (i % 4 == 3 && !s.members.isEmpty()) {
            m.lat = s.members.back().lat + near(random);
            m.lng = s.members.back().lng + near(random);
        } else {
            m.lat = lat(random);
            m.lng = lng(random);
        }
        m.hasPosition = true;
        m.sharingEnabled = true;
        s.members << m;
    }
    for (int i = 0; i < kPlaces; ++i) {
        GroupPlace p;
        p.id = QStringLiteral("place%1").arg(i, 4, 10, QLatin1Char('0'));
        p.name = p.id;
        p.lat = lat(random);
        p.lng = lng(random);
        p.radiusMetres = (i % 3 + 1) * 500;
        p.notifyOnArrival = i % 10 != 0;
        s.places << p;
    }
    for (int i = 0; i < 8; ++i)
        s.walk.push_back({51.45 + 0.01 * i, -0.15 + 0.005 * i, 10});
    return s;
}

void BM_LocationGeofences(benchmark::State& state)
{
    const Scene s = scene();
    double ruleTotal = 0;
    double bareTotal = 0;
    qsizetype arrivals = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        QSet<QString> inside;
        for (const DevicePositionFix& position : s.walk)
            arrivals += LocationSharingService::checkGeofences(position, s.places, inside).size();
        const QList<DisplayLocation> drawn = LocationSharingService::spreadMarkers(s.members);
        benchmark::DoNotOptimize(drawn.data());
        const auto middle = SteadyClock::now();

        double sum = 0;
        for (const DevicePositionFix& position : s.walk)
            for (const GroupPlace& p : s.places)
                sum += LocationSharingService::distanceMetres(p.lat, p.lng, position.latitude, position.longitude);
        for (const MemberLocation& m : s.members)
            sum += LocationSharingService::distanceMetres(m.lat, m.lng, s.walk.front().latitude, s.walk.front().longitude);
        benchmark::DoNotOptimize(sum);
        const auto end = SteadyClock::now();

        ruleTotal += std::chrono::duration<double, std::micro>(middle - start).count();
        bareTotal += std::chrono::duration<double, std::micro>(end - middle).count();
    }
    const double runs = double(state.iterations());
    state.counters["rules_us"] = ruleTotal / runs;
    state.counters["bare_us"] = bareTotal / runs;
    state.counters["arrivals"] = double(arrivals) / runs;
    state.counters["ratio"] = bareTotal > 0 ? ruleTotal / bareTotal : 0;
}
BENCHMARK(BM_LocationGeofences)->Unit(benchmark::kMicrosecond)->Iterations(bench_support::iterations(200));

} // namespace

int main(int argc, char** argv)
{
    return bench_support::runBenchmarks(argc, argv);
}
