// A victim's sign-in while a crowd of connections sends wrong passwords for
// addresses without accounts, against the same sign-in on the idle server.
// The server (hashing at its real cost) and every client share this
// process and its thread; all traffic stays on 127.0.0.1, and the crowd's
// loops stop after a bounded number of attempts or when the measuring is
// done, whichever comes first.
#include "bench/server_bench_support.h"

#include "platform/docstore/local/sqlite_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"

#include "server/orvello_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A wait this long is a hang (the slow side of the first design took some
// 24 s): the run ends rather than going on.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

const QString kVictim = QStringLiteral("victim@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");

const int kAttackers = bench_support::scaled(200, 20);
const int kVictimSignIns = bench_support::scaled(10, 2);
// Each attacker's bound; far more than a run takes.
const int kAttemptsPerAttacker = 10000;

template <typename P>
bool spinUntil(P&& done)
{
    return bench_support::spinFor(std::forward<P>(done), kGiveUpAfter);
}

QCborMap credentials(const QString& email, const QString& password)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), password}};
}

// One connection that signs in when asked and notes the answer.
class Client {
public:
    explicit Client(const QUrl& url)
    {
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
            const QCborMap frame = wire::decodeFrame(bytes);
            if (wire::frameKind(frame) != wire::FrameKind::Response)
                return;
            const auto r = wire::Response::fromMap(frame);
            ++answers_;
            lastOk_ = !r.isError();
            lastCode_ = r.error ? r.error->code : QString();
            if (onAnswer_)
                onAnswer_();
        });
        socket_.open(url);
    }
    bool open() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QString& op, const QCborMap& args) { socket_.sendBinaryMessage(wire::encodeFrame(wire::Request {nextId_++, op, args}.toMap())); }
    void signIn(const QString& email, const QString& password) { send(wire::ops::kAuthSignIn, credentials(email, password)); }
    int answers() const { return answers_; }
    bool lastOk() const { return lastOk_; }
    QString lastCode() const { return lastCode_; }
    void onAnswer(std::function<void()> f) { onAnswer_ = std::move(f); }
    void close() { socket_.close(); }

private:
    QWebSocket socket_;
    qint64 nextId_ = 1;
    int answers_ = 0;
    bool lastOk_ = false;
    QString lastCode_;
    std::function<void()> onAnswer_;
};

struct SignInServer {
    QTemporaryDir dir;
    std::unique_ptr<orvello::server::OrvelloServer> server;

    SignInServer()
    {
        auto config = bench_support::loopbackServer(dir.path());
        config.engine = std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")));
        // The real cost and the default pool: what a hostile crowd meets.
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
    }
};

// Milliseconds of each of `runs` sign-ins of the victim, one after the other
// on a connection of its own; nothing when one failed or hung.
std::optional<double> victimSignIn(const QUrl& url, int runs, std::string* error)
{
    Client victim(url);
    if (!spinUntil([&] { return victim.open(); })) {
        *error = "the victim could not connect";
        return std::nullopt;
    }
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        const int before = victim.answers();
        const auto start = Clock::now();
        victim.signIn(kVictim, kPassword);
        if (!spinUntil([&] { return victim.answers() > before; })) {
            *error = "the victim's sign-in was not answered";
            return std::nullopt;
        }
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!victim.lastOk()) {
            *error = "the victim's sign-in failed: " + victim.lastCode().toStdString();
            return std::nullopt;
        }
    }
    return total / runs;
}

void BM_ServerSignInUnderAttack(benchmark::State& state)
{
    SignInServer s;
    const QUrl url = s.server->url();
    {
        Client maker(url);
        spinUntil([&] { return maker.open(); });
        maker.send(wire::ops::kAuthSignUp, credentials(kVictim, kPassword));
        if (!spinUntil([&] { return maker.answers() > 0; }) || !maker.lastOk()) {
            state.SkipWithError("the victim's account could not be made");
            return;
        }
    }
    for (auto _ : state) {
        std::string error;
        // The idle side first, then the same with the crowd at work.
        const auto idle = victimSignIn(url, kVictimSignIns, &error);
        if (!idle) {
            state.SkipWithError(error.c_str());
            return;
        }

        std::vector<std::unique_ptr<Client>> crowd;
        bool attacking = true;
        int attempts = 0;
        for (int i = 0; i < kAttackers; ++i) {
            crowd.push_back(std::make_unique<Client>(url));
            Client* a = crowd.back().get();
            // Another address each time: a fresh one is never slowed by
            // its own failures, so each attempt is a full check.
            a->onAnswer([a, i, &attacking, &attempts] {
                if (attacking && a->answers() < kAttemptsPerAttacker) {
                    ++attempts;
                    a->signIn(QStringLiteral("nobody-%1-%2@example.com").arg(i).arg(a->answers()), QStringLiteral("wrong"));
                }
            });
        }
        if (!spinUntil([&] { return std::all_of(crowd.begin(), crowd.end(), [](const auto& a) { return a->open(); }); })) {
            state.SkipWithError("the crowd could not connect");
            return;
        }
        for (int i = 0; i < kAttackers; ++i)
            crowd[std::size_t(i)]->signIn(QStringLiteral("nobody-%1-start@example.com").arg(i), QStringLiteral("wrong"));
        // Under way: every attacker has had an answer and sent again.
        spinUntil([&] { return std::all_of(crowd.begin(), crowd.end(), [](const auto& a) { return a->answers() > 0; }); });
        const auto underAttack = victimSignIn(url, kVictimSignIns, &error);
        attacking = false;
        const int sent = attempts + kAttackers;
        // Every attempt sent is answered before the crowd goes.
        spinUntil([&] {
            int answered = 0;
            for (const auto& a : crowd)
                answered += a->answers();
            return answered >= sent;
        });
        for (auto& a : crowd)
            a->close();
        crowd.clear();
        if (!underAttack) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["idle_ms"] = *idle;
        state.counters["under_attack_ms"] = *underAttack;
        state.counters["attackers"] = kAttackers;
        state.counters["ratio"] = *underAttack / *idle;
    }
}

} // namespace

BENCHMARK(BM_ServerSignInUnderAttack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return bench_support::runServerBenchmarks(argc, argv); }
