// A trip of 40 members with 20 bookings each and 100 group bookings (each
// on three members' sections too): the lists' first answers handed to an
// open bookings screen and turned into its first full draw (the sections,
// tiles, badges and chips in view, painted offscreen at 1280×800) are timed
// against a bare QListView given the same rows' titles and grabbed at the
// same size, in the same run; the quotient is the counter "ratio" (goal: at
// most 3).
#include "bench/bench_support.h"
#include "app/features/trip_admin/screens/trip_bookings_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

using namespace orvello;
using Clock = std::chrono::steady_clock;

const int kMembers = bench_support::scaled(40, 8);
const int kPerMember = bench_support::scaled(20, 5);
const int kGroupBookings = bench_support::scaled(100, 10);
const QSize kWindow(1280, 800);

struct Trip {
    TripBookingsArgs args;
    std::map<QString, std::vector<TripBooking>> members;
    std::vector<TripBooking> group;
};

TripBooking benchBooking(const QString& id, int i)
{
    TripBooking b;
    b.id = id;
    b.title = QStringLiteral("Booking %1").arg(id);
    b.type = BookingType(i % 4);
    b.transportMode = TransportMode(i % 6);
    b.date = QDateTime(QDate(2026, 7, 1).addDays(i % 30), QTime(0, 0));
    if (i % 3 == 0)
        b.bookingUrl = QStringLiteral("https://www.example.com/b/%1").arg(id);
    if (i % 4 == 0)
        b.documentStoragePath = QStringLiteral("trip_documents/g/u/%1.pdf").arg(id);
    return b;
}

Trip trip()
{
    Trip t;
    t.args.groupId = QStringLiteral("bench");
    t.args.groupName = QStringLiteral("Bench trip");
    t.args.viewerIsAdmin = true;
    for (int m = 0; m < kMembers; ++m) {
        const QString uid = QStringLiteral("m%1").arg(m);
        t.args.memberIds << uid;
        t.args.memberNames.emplace_back(uid, QStringLiteral("Member %1").arg(m));
        std::vector<TripBooking>& list = t.members[uid];
        for (int i = 0; i < kPerMember; ++i)
            list.push_back(benchBooking(uid + QStringLiteral("-%1").arg(i), i));
    }
    t.args.viewerUid = t.args.memberIds.front();
    for (int g = 0; g < kGroupBookings; ++g) {
        TripBooking b = benchBooking(QStringLiteral("g%1").arg(g), g);
        for (int k = 0; k < 3; ++k)
            b.memberUids << t.args.memberIds[(g + k * 7) % kMembers];
        t.group.push_back(std::move(b));
    }
    return t;
}

// Every title the screen lists, in its order.
QStringList titles(const Trip& t)
{
    QStringList out;
    for (const TripBooking& b : t.group)
        out << b.title;
    for (const QString& uid : t.args.memberIds) {
        for (const TripBooking& b : t.members.at(uid))
            out << b.title;
        for (const TripBooking& b : t.group)
            if (b.memberUids.contains(uid))
                out << b.title;
    }
    return out;
}

// Lists that answer when the run says so, as a store's first snapshots do.
struct HeldLists {
    std::map<QString, TripBookingsBackend::BookingsHandler> members;
    TripBookingsBackend::BookingsHandler group;

    TripBookingsBackend backend()
    {
        TripBookingsBackend b;
        b.streamBookings = [this](QString, QString uid, TripBookingsBackend::BookingsHandler on,
                               TripBookingsBackend::ErrorHandler) {
            members[uid] = std::move(on);
            return docstore::ListenerRegistration();
        };
        b.streamGroupBookings = [this](QString, TripBookingsBackend::BookingsHandler on, TripBookingsBackend::ErrorHandler) {
            group = std::move(on);
            return docstore::ListenerRegistration();
        };
        return b;
    }
};

void spin()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

double screenNs(const Trip& t)
{
    HeldLists lists;
    TripBookingsScreen screen(t.args, lists.backend());
    screen.resize(kWindow);
    screen.show();
    spin();
    const auto start = Clock::now();
    for (const QString& uid : t.args.memberIds)
        lists.members.at(uid)(t.members.at(uid));
    lists.group(t.group);
    // The layout settles through posted layout requests (the page's
    // height, then the rows in it), as before a frame on screen.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap drawn = screen.grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // A look at what was timed: ORVELLO_BENCH_SAVE=/tmp/bookings.png.
    if (qEnvironmentVariableIsSet("ORVELLO_BENCH_SAVE"))
        drawn.save(qEnvironmentVariable("ORVELLO_BENCH_SAVE"));
    return ns;
}

double bareListNs(const QStringList& rows)
{
    QListView view;
    view.resize(kWindow);
    view.show();
    spin();
    const auto start = Clock::now();
    QStringListModel model(rows);
    view.setModel(&model);
    view.doItemsLayout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap drawn = view.grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_TripBookings(benchmark::State& state)
{
    const Trip t = trip();
    const QStringList rows = titles(t);
    double screen = 0;
    double bare = 0;
    for (auto _ : state) {
        screen += screenNs(t);
        bare += bareListNs(rows);
    }
    const double runs = double(state.iterations());
    state.counters["rows"] = double(rows.size());
    state.counters["screen_ms"] = screen / runs / 1e6;
    state.counters["bare_ms"] = bare / runs / 1e6;
    state.counters["ratio"] = bare > 0 ? screen / bare : 0;
}
BENCHMARK(BM_TripBookings)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
