// The account service's answers that must not tell who has an account. Each
// benchmark times both kinds of request in the same run and reports their
// quotient as the counter "ratio" (an address with an account over one
// without), which should stay near 1.
#include "bench/bench_support.h"
#include "platform/auth/local/local_auth.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/mail/local/local_mail_worker.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Requests of each kind per iteration.
const int kResetRequests = bench_support::scaled(20, 3);
const int kSignUps = bench_support::scaled(5, 2);

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}

QCoro::Task<> capture(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// The task, which is expected to fail, as one that finishes either way.
QCoro::Task<> refused(QCoro::Task<platform::AuthUser> task)
{
    try {
        co_await std::move(task);
    } catch (const platform::AuthError&) {
    }
}

// A nested event loop only for a task that is really pending, so that the
// timings are the service's, not QEventLoop's.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> out;
    QCoro::Task<> run = capture(std::move(task), &out);
    if (!out)
        QCoro::waitFor(std::move(run));
    return std::move(*out);
}

void await(QCoro::Task<>&& task)
{
    bool done = false;
    QCoro::Task<> run = capture(std::move(task), &done);
    if (!done)
        QCoro::waitFor(std::move(run));
}

// A data folder with one account, whose account mails go to the `mail`
// collection of the app's store as in the app (no worker sends them).
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<docstore::DocumentStore> store;
    std::unique_ptr<platform::LocalAuth> auth;

    Fixture()
    {
        store = std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("orvello.db"))));
        platform::LocalAuth::Options o;
        o.dataDirectory = dir.path();
        o.mailSender = platform::LocalMailWorker::accountMailSender(store);
        auth = std::make_unique<platform::LocalAuth>(o);
        await(auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("Correct-horse-1")));
        await(auth->signOut());
    }
};

// The forgot-password request of the login screen, for an address with an
// account and for one without.
void BM_LoginScreenPasswordResetKnownVsUnknownAddress(benchmark::State& state)
{
    Fixture f;
    const QString known = QStringLiteral("ada@example.com");
    const QString unknown = QStringLiteral("nobody@example.com");
    double knownNs = 0;
    double unknownNs = 0;
    for (auto _ : state) {
        // Alternated, so that whatever the store does in the background
        // falls on both alike.
        for (int i = 0; i < kResetRequests; ++i) {
            auto start = Clock::now();
            await(f.auth->sendPasswordResetEmail(known));
            knownNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            QCoreApplication::processEvents();
            start = Clock::now();
            await(f.auth->sendPasswordResetEmail(unknown));
            unknownNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            QCoreApplication::processEvents();
        }
    }
    const double runs = double(state.iterations()) * kResetRequests;
    state.counters["known_us"] = knownNs / runs / 1000;
    state.counters["unknown_us"] = unknownNs / runs / 1000;
    state.counters["ratio"] = unknownNs > 0 ? knownNs / unknownNs : 0;
}
BENCHMARK(BM_LoginScreenPasswordResetKnownVsUnknownAddress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::iterations(5));

// Sign-up with an address already taken ("email-already-in-use") and with a
// new one; the new one also stores the account and signs it in.
void BM_LoginScreenSignUpTakenVsNewAddress(benchmark::State& state)
{
    Fixture f;
    double takenNs = 0;
    double newNs = 0;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSignUps; ++i, ++n) {
            auto start = Clock::now();
            await(refused(f.auth->createUserWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("Another-pass-2"))));
            takenNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            start = Clock::now();
            await(f.auth->createUserWithEmailAndPassword(QStringLiteral("new%1@example.com").arg(n), QStringLiteral("Another-pass-2")));
            newNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            await(f.auth->signOut());
        }
    }
    const double runs = double(state.iterations()) * kSignUps;
    state.counters["taken_ms"] = takenNs / runs / 1e6;
    state.counters["new_ms"] = newNs / runs / 1e6;
    state.counters["ratio"] = newNs > 0 ? takenNs / newNs : 0;
}
BENCHMARK(BM_LoginScreenSignUpTakenVsNewAddress)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(3));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
