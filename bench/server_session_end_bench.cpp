// How soon a session ended on one device ends on the account's other one.
// A server on 127.0.0.1 and two devices of one account (the app's own
// client: connection and account service) share this process and its
// thread. One device changes the password; timed from the request are its
// own answer and the moment the other device's account service has signed
// out, without asking the server. "ratio" is the second over the first: at
// about 1 or below, the other device is signed out as soon as the one that
// made the change hears it was made.
#include "bench/bench_await.h"
#include "bench/server_bench_support.h"
#include "platform/auth/remote/remote_auth.h"
#include "platform/wire/remote/server_connection.h"

#include "server/orvello_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

using bench_support::spinUntil;

struct Device {
    std::shared_ptr<wire::ServerConnection> connection;
    std::unique_ptr<platform::RemoteAuth> auth;

    explicit Device(const QUrl& url)
    {
        wire::ServerConnection::Options o;
        o.url = url;
        connection = std::make_shared<wire::ServerConnection>(o);
        auth = std::make_unique<platform::RemoteAuth>(platform::RemoteAuth::Options {connection, nullptr});
        bench_support::awaitVoid(auth->restoreSession());
    }
};

QCoro::Task<> changePassword(platform::RemoteAuth* auth, QString password, std::optional<Clock::time_point>* answered)
{
    co_await auth->updatePassword(password);
    *answered = Clock::now();
}

void sessionEndAfterPasswordChange(benchmark::State& state)
{
    QTemporaryDir dir;
    auto config = bench_support::loopbackServer(dir.path());
    // The hash is the same on both sides; at its least it hides nothing.
    config.minimalPasswordHashing = true;
    orvello::server::OrvelloServer server(config);
    server.start();

    const QString email = QStringLiteral("ada@example.com");
    QString password = QStringLiteral("Correct-horse-0");
    Device phone(server.url());
    Device laptop(server.url());
    bench_support::await(phone.auth->createUserWithEmailAndPassword(email, password));

    double answerNs = 0;
    double signedOutNs = 0;
    int changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_support::await(laptop.auth->signInWithEmailAndPassword(email, password));
        password = QStringLiteral("Correct-horse-%1").arg(++changes);
        state.ResumeTiming();

        const auto start = Clock::now();
        std::optional<Clock::time_point> answered;
        std::optional<Clock::time_point> signedOut;
        QMetaObject::Connection watch = QObject::connect(laptop.auth.get(), &platform::Auth::authStateChanged, [&] {
            if (!laptop.auth->currentUser() && !signedOut)
                signedOut = Clock::now();
        });
        const QCoro::Task<> change = changePassword(phone.auth.get(), password, &answered);
        spinUntil([&] { return answered && signedOut; });
        QObject::disconnect(watch);
        answerNs += std::chrono::duration<double, std::nano>(*answered - start).count();
        signedOutNs += std::chrono::duration<double, std::nano>(*signedOut - start).count();
    }
    state.counters["answer_ms"] = answerNs / changes / 1e6;
    state.counters["signed_out_ms"] = signedOutNs / changes / 1e6;
    state.counters["ratio"] = answerNs > 0 ? signedOutNs / answerNs : 0;
}

void guarded(benchmark::State& state)
{
    try {
        sessionEndAfterPasswordChange(state);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(guarded)
    ->Name("BM_SessionEndAfterPasswordChange")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::iterations(50));

} // namespace

int main(int argc, char** argv) { return bench_support::runServerBenchmarks(argc, argv); }
