/*
 * Runs Qt event loops on an epoll-based dispatcher in a thread of their own and checks timers,
 * nested loops, posted calls, sockets and finally a whole server. The test thread sends work into
 * the loop through a blocking call and learns of progress through atomics. Plain containers are
 * filled in the loop's thread and read there, or after a blocking call has returned. Objects that
 * depend on the loop are made and destroyed inside it, before the thread is stopped.
 */
#include "server/epoll_event_dispatcher.h"

#include "tests/server/server_fixture.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace epoll_event_dispatcher_test {

using orvello::server::EpollEventDispatcher;

// A thread whose loop waits on epoll, and a way to run code in it.
class EpollThread {
public:
    // The dispatcher has to be set before start(), since a running thread already has one; the
    // thread takes ownership of it.
    EpollThread()
    {
        thread_.setEventDispatcher(new EpollEventDispatcher);
        thread_.start();
        // Called from the thread that made the anchor, as Qt requires. From here on, calls queued
        // to the anchor run in the epoll loop.
        anchor_.moveToThread(&thread_);
    }
    ~EpollThread()
    {
        // The loop must have ended before the members go: a QThread may not be destroyed while it
        // runs, and the anchor may then be destroyed from this thread. A second quit() after a
        // test's own does no harm.
        thread_.quit();
        thread_.wait();
    }

    // Returns once f has run in the loop's thread, so f may capture the caller's locals by
    // reference. Calling it from that same thread would deadlock. As it queues behind earlier
    // posts, an empty f serves as a barrier.
    void run(const std::function<void()>& f) { QMetaObject::invokeMethod(&anchor_, f, Qt::BlockingQueuedConnection); }
    QObject* anchor() { return &anchor_; }
    QThread& thread() { return thread_; }

private:
    QThread thread_;
    QObject anchor_;
};

TEST(EpollEventDispatcher, FiresTimersInTheOrderTheyFallDueAndStopsThoseKilled)
{
    EpollThread t;
    std::vector<int> fired;
    std::atomic<bool> done {false};
    t.run([&] {
        // Started out of order on purpose: 30, 5, 15 must come out as 5, 15, 30.
        for (const int ms : {30, 5, 15})
            QTimer::singleShot(ms, t.anchor(), [&fired, ms] { fired.push_back(ms); });
        // A repeating timer stopped from its own handler at its third turn.
        auto* repeating = new QTimer(t.anchor());
        repeating->setInterval(2);
        // The turn is recorded before it is counted, so the third one sees a count of 3 and stops
        // the timer. The -1 marks keep these turns apart from the single shots.
        QObject::connect(repeating, &QTimer::timeout, t.anchor(), [&fired, repeating] {
            fired.push_back(-1);
            if (std::count(fired.begin(), fired.end(), -1) == 3)
                repeating->stop();
        });
        repeating->start();
        // Killed before it is due: never fires.
        auto* killed = new QTimer(t.anchor());
        killed->setSingleShot(true);
        QObject::connect(killed, &QTimer::timeout, t.anchor(), [&fired] { fired.push_back(999); });
        // Due at 10 ms but stopped by the 1 ms timer below. Were it to fire, its 999 would pass
        // the filter for positive values and break the final comparison.
        killed->start(10);
        QTimer::singleShot(1, t.anchor(), [killed] { killed->stop(); });
        // Due well after the longest single shot of 30 ms, so the other timers have had their turn
        // when the flag is set.
        QTimer::singleShot(60, t.anchor(), [&done] { done = true; });
    });
    ASSERT_TRUE(testing_support::waitUntil([&] { return done.load(); }));
    std::vector<int> singles;
    // The list belongs to the loop's thread, so it is read there.
    t.run([&] {
        for (const int f : fired)
            if (f > 0)
                singles.push_back(f);
        EXPECT_EQ(std::count(fired.begin(), fired.end(), -1), 3);
    });
    EXPECT_EQ(singles, (std::vector<int> {5, 15, 30}));
}

TEST(EpollEventDispatcher, RunsALoopInsideATimersHandlerWithoutFiringThatTimerAgain)
{
    EpollThread t;
    std::atomic<int> outerTurns {0};
    std::atomic<int> innerTurns {0};
    t.run([&] {
        auto* outer = new QTimer(t.anchor());
        outer->setInterval(1);
        // A second entry only raises the count, which the check for exactly one turn then catches.
        QObject::connect(outer, &QTimer::timeout, t.anchor(), [&, outer] {
            if (++outerTurns > 1)
                return;
            // A handler that waits in a loop of its own (as a blocking
            // dialog or a wait for an answer does) while its timer is due.
            QEventLoop inner;
            auto* other = new QTimer(&inner);
            QObject::connect(other, &QTimer::timeout, &inner, [&] {
                if (++innerTurns == 5)
                    inner.quit();
            });
            // Five turns of 1 ms leave time for the outer timer, also at 1 ms, to fall due again
            // while its handler is still running.
            other->start(1);
            inner.exec();
            // Stopped before the handler returns, so the thread's own loop has no later turn to
            // deliver.
            outer->stop();
        });
        outer->start();
    });
    ASSERT_TRUE(testing_support::waitUntil([&] { return innerTurns.load() >= 5; }));
    // The fifth inner turn is counted before the inner loop quits, so this waits for the thread to
    // handle one more posted call before the outer count is read.
    t.run([] {});
    EXPECT_EQ(outerTurns.load(), 1);
}

TEST(EpollEventDispatcher, RunsWhatOtherThreadsPostInOrderAndQuitsWhenAsked)
{
    auto t = std::make_unique<EpollThread>();
    constexpr int kPosts = 5000;
    std::vector<int> seen;
    for (int i = 0; i < kPosts; ++i)
        QMetaObject::invokeMethod(t->anchor(), [&seen, i] { seen.push_back(i); }, Qt::QueuedConnection);
    // Asked from here while the thread sleeps in epoll_wait with nothing due.
    t->run([] {});
    // The empty blocking call was queued behind all 5000 posts, so by now they have run and the
    // list can be read from here.
    std::vector<int> expected(kPosts);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
    t->thread().quit();
    // The quit comes from another thread and has to wake the sleeping loop; wait() gives false if
    // the thread has not ended within five seconds.
    EXPECT_TRUE(t->thread().wait(5000));
}

// Many sockets at once, each read and written through the loop; a peer
// that goes is seen as gone.
TEST(EpollEventDispatcher, CarriesManySocketsAndSeesAPeerHangUp)
{
    constexpr int kSockets = 200;
    EpollThread t;
    std::unique_ptr<QTcpServer> server;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::atomic<int> echoed {0};
    std::atomic<int> hungUp {0};
    t.run([&] {
        // Made in the loop's thread, as are the clients, so that their socket notifiers register
        // with the dispatcher under test.
        server = std::make_unique<QTcpServer>();
        // All of them connect at once: none is to wait on a full backlog.
        server->setListenBacklogSize(4 * kSockets);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost));
        QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [&] {
            // One signal may stand for several pending connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, &hungUp] {
                    ++hungUp;
                    // Deleted later because the socket is still emitting the signal being handled.
                    s->deleteLater();
                });
            }
        });
        for (int i = 0; i < kSockets; ++i) {
            auto c = std::make_unique<QTcpSocket>();
            QTcpSocket* raw = c.get();
            // The text differs for each socket, so bytes delivered to the wrong one would not
            // match. Number 7 gives 64 bytes, 199 gives 192.
            const QByteArray message = QByteArray::number(i).repeated(64);
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw, message] { raw->write(message); });
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, message, &echoed] {
                // A partial echo stays in the buffer until the full length has arrived; only then
                // is it read and compared.
                if (raw->bytesAvailable() >= message.size() && raw->readAll() == message)
                    ++echoed;
            });
            c->connectToHost(QHostAddress::LocalHost, server->serverPort());
            clients.push_back(std::move(c));
        }
    });
    ASSERT_TRUE(testing_support::waitUntil([&] { return echoed.load() == kSockets; })) << echoed.load();
    t.run([&] {
        // Every second client, 0 to 198, which makes 100 hang-ups.
        for (int i = 0; i < kSockets; i += 2)
            clients[std::size_t(i)]->abort();
    });
    ASSERT_TRUE(testing_support::waitUntil([&] { return hungUp.load() == kSockets / 2; })) << hungUp.load();
    t.run([&] {
        // Sockets and server are destroyed in the thread they live in, while its loop still runs.
        clients.clear();
        server.reset();
    });
}

// The server as it runs in its own process: its loop on epoll, and clients
// that are told of each other's writes; a malformed frame is refused and
// the others are served on.
TEST(EpollEventDispatcher, ServesTheServersClientsAndSurvivesAMalformedFrame)
{
    EpollThread t;
    std::unique_ptr<ServerFixture> fixture;
    // The server lives in the epoll thread, while the clients below are made in the test's thread.
    t.run([&] { fixture = std::make_unique<ServerFixture>(); });
    const QUrl url = fixture->url();
    {
        auto reader = std::make_unique<TestClient>(url);
        ASSERT_TRUE(reader->opened());
        ASSERT_FALSE(reader->call(wire::ops::kAuthSignUp,
                                 QCborMap {{QLatin1String("email"), QStringLiteral("ada@example.com")},
                                     {QLatin1String("password"), QStringLiteral("Correct-horse-1")}})
                         .isError());
        docstore::QueryDefinition q;
        q.collectionPath = QStringLiteral("notes");
        ASSERT_FALSE(reader
                         ->call(wire::ops::kListen,
                             QCborMap {{QLatin1String("listenId"), 7},
                                 {QLatin1String("target"), QCborMap {{QLatin1String("query"), wire::toCbor(q)}}}})
                         .isError());
        // The listener's first changes are taken before anything is written, so the later wait is
        // for the commit.
        ASSERT_TRUE(reader->waitChanges(7));

        TestClient broken(url);
        ASSERT_TRUE(broken.opened());
        // The length is given because the second byte is zero, where a plain C string would end.
        broken.sendRaw(QByteArray("\xff\x00not a frame", 13));

        // Connects after the bad frame was sent, so new clients are tested as well as the reader
        // already listening.
        TestClient writer(url);
        ASSERT_TRUE(writer.opened());
        ASSERT_FALSE(writer.call(wire::ops::kAuthSignUp,
                               QCborMap {{QLatin1String("email"), QStringLiteral("bo@example.com")},
                                   {QLatin1String("password"), QStringLiteral("Correct-horse-1")}})
                         .isError());
        const auto committed = writer.call(wire::ops::kCommit,
            commitArgs(QStringLiteral("c1"), QCborArray {setWrite(QStringLiteral("notes/n1"), docstore::Map {{"text", docstore::Value(QStringLiteral("hello"))}})}));
        ASSERT_FALSE(committed.isError()) << errorCode(committed).toStdString();
        const auto changes = reader->waitChanges(7);
        ASSERT_TRUE(changes);
        const QCborArray upserts = changes->value(QLatin1String("upserts")).toArray();
        ASSERT_EQ(upserts.size(), 1);
        EXPECT_EQ(upserts.at(0).toMap().value(QLatin1String("path")).toString(), QStringLiteral("notes/n1"));
    }
    // Destroyed in its own thread, after the block above has closed the clients.
    t.run([&] { fixture.reset(); });
}

} // namespace epoll_event_dispatcher_test
