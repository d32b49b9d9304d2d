// Opening the contact book of a busy user: 2,000 linked contacts who share
// 50 groups of 2,000 expenses each with the user. The first full draw (the
// state's opening sequence, the list's rows filled and the rows in view
// painted offscreen) is timed against reckoning those balances alone, in the
// same run; the quotient is the counter "ratio". Each tile's balance comes
// from one pass over the groups, so the book should cost little more than
// the balances themselves.
#include "bench/bench_signed_in_store.h"
#include "bench/bench_support.h"
#include "app/features/contacts/screens/contact_directory_screen.h"
#include "app/features/contacts/services/contact_balances.h"
#include "app/features/contacts/widgets/contact_tiles_list.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/services/platform_services.h"
#include "platform/auth/local/local_auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/preferences/local/local_preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace orvello;

namespace {

using Clock = std::chrono::steady_clock;

const int kContacts = bench_support::scaled(2000, 100);
const int kGroups = bench_support::scaled(50, 5);
const int kExpensesPerGroup = bench_support::scaled(2000, 40);
const int kMembersPerGroup = kContacts / kGroups;

template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<> { o.emplace(co_await std::move(t)); }(
        std::move(task), out));
    return std::move(*out);
}

void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 600000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QString contactUid(int i) { return QStringLiteral("person-%1").arg(i); }

// One signed-in user with the book and the groups above, on a store of its
// own; made once for every benchmark of the run.
struct World : bench_support::BenchSignedInStore {

    World()
    {
        seed();
    }
    void commitEvery(docstore::WriteBatch& batch, bool force = false)
    {
        if (batch.size() >= 400 || (force && batch.size() > 0)) {
            run(batch.commit());
            batch = store->batch();
        }
    }

    void seed()
    {
        docstore::WriteBatch batch = store->batch();
        docstore::Map me;
        me[QStringLiteral("email")] = QStringLiteral("owner@example.com");
        me[QStringLiteral("welcomeSeen_contacts")] = true;
        batch.set(store->doc(QStringLiteral("users/") + uid), me);
        for (int i = 0; i < kContacts; ++i) {
            docstore::Map user;
            user[QStringLiteral("email")] = QStringLiteral("person%1@example.com").arg(i);
            user[QStringLiteral("displayName")] = QStringLiteral("Person %1").arg(i, 4, 10, QLatin1Char('0'));
            batch.set(store->doc(QStringLiteral("users/") + contactUid(i)), user);
            Contact c(QStringLiteral("Person %1").arg(i, 4, 10, QLatin1Char('0')), contactUid(i));
            c.email = QStringLiteral("person%1@example.com").arg(i);
            if (i % 7 == 0)
                c.relationship = Relationship::sibling;
            batch.set(store->collection(QStringLiteral("users/%1/contacts").arg(uid)).doc(), c.toJson());
            commitEvery(batch);
        }
        const QDateTime when(QDate(2025, 6, 1), QTime(12, 0));
        for (int g = 0; g < kGroups; ++g) {
            const QString groupId = QStringLiteral("group-%1").arg(g);
            docstore::Array members{docstore::Value(uid)};
            for (int m = 0; m < kMembersPerGroup; ++m)
                members.emplace_back(contactUid(g * kMembersPerGroup + m));
            docstore::Map group;
            group[QStringLiteral("name")] = groupId;
            group[QStringLiteral("members")] = members;
            batch.set(store->doc(QStringLiteral("groups/") + groupId), group);
            for (int e = 0; e < kExpensesPerGroup; ++e) {
                const QString other = contactUid(g * kMembersPerGroup + e % kMembersPerGroup);
                const bool mine = e % 3 != 0;
                const double amount = 10 + (e % 17);
                Expense expense(QString(), groupId, QStringLiteral("Shared"), amount, mine ? uid : other, when);
                const docstore::DocumentReference doc
                    = store->collection(QStringLiteral("groups/%1/expenses").arg(groupId)).doc();
                batch.set(doc, expense.toFirestore());
                const docstore::CollectionReference splits = store->collection(doc.path() + QStringLiteral("/splits"));
                batch.set(splits.doc(), ExpenseSplit(QString(), doc.id(), uid, amount / 2).toFirestore());
                batch.set(splits.doc(), ExpenseSplit(QString(), doc.id(), other, amount / 2).toFirestore());
                commitEvery(batch);
            }
        }
        commitEvery(batch, true);
    }
};

World& world()
{
    static World w;
    return w;
}

// The state's opening, the list filled and the rows in view painted.
double firstDrawNs()
{
    const auto start = Clock::now();
    auto* screen = new ManageContactsScreen();
    screen->resize(420, 900);
    screen->show();
    ManageContactsScreenState& state = screen->state();
    spinUntil([&] {
        return !state.loading() && state.balancesLoaded() && int(state.contacts().size()) == kContacts;
    });
    screen->list()->buildVisibleRows();
    const QPixmap drawn = screen->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
    const auto end = Clock::now();
    delete screen;
    // The opening's background work (the guest migration, the clean-up of
    // duplicates) finishes before the next measurement starts.
    spinUntil([] { return false; }, 300);
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// The same balances, read and reckoned for every contact, and nothing else.
double balancesAloneNs()
{
    const auto start = Clock::now();
    const ContactBalanceBook book = run(ContactBalanceBook::load());
    double sum = 0;
    for (int i = 0; i < kContacts; ++i)
        sum += book.balanceWith(contactUid(i));
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_ContactDirectoryOpen(benchmark::State& state)
{
    world();
    double drawNs = 0;
    double aloneNs = 0;
    for (auto _ : state) {
        drawNs += firstDrawNs();
        aloneNs += balancesAloneNs();
    }
    const double runs = double(state.iterations());
    state.counters["draw_ms"] = drawNs / runs / 1e6;
    state.counters["balances_ms"] = aloneNs / runs / 1e6;
    state.counters["ratio"] = aloneNs > 0 ? drawNs / aloneNs : 0;
}
BENCHMARK(BM_ContactDirectoryOpen)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(2));

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
