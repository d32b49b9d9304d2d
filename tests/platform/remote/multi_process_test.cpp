// Devices and servers as separate programs, as users run them: the real
// orvello-server and remote_client processes, started, stopped and killed.

#include "tests/platform/remote/child_process.h"
#include "tests/server/postgres/pg_test_cluster.h"
#include "tests/support/test_support.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/wire/wire_codec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using procs::ClientProcess;
using procs::ServerProcess;
using procs::Snapshot;

namespace {

// The collection's documents as a server running on the SQLite engine keeps
// them, in the clients' snapshot form.
QJsonObject storedDocs(const QString& serverFolder, const QString& collection)
{
    docstore::DocumentStore store(std::make_shared<docstore::SqliteEngine>(QDir(serverFolder).filePath(QStringLiteral("store.db"))));
    const docstore::QuerySnapshot snapshot = testing_support::await(store.collection(collection).get());
    QJsonObject docs;
    for (const auto& d : snapshot.docs())
        docs.insert(d.reference().path(), wire::toCbor(d.data()).toJsonObject());
    return docs;
}

std::string json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

// What the server has answered, as opposed to the cache's own guess.
bool fromServer(const Snapshot& s) { return !s.fromCache && !s.pending; }

// A field of a document in a snapshot, as text ("" when missing).
QString field(const Snapshot& s, const char* path, const char* name)
{
    const QJsonValue v = s.docs.value(QLatin1String(path)).toObject().value(QLatin1String(name));
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// The server lets accounts share what lies under a group they are members of:
// `owner` makes the group "groups/g" and adds the others. False when a write
// failed.
bool shareGroup(ClientProcess& owner, const std::vector<ClientProcess*>& others)
{
    const auto quoted = [](const QString& uid) { return "\"" + uid.toUtf8() + "\""; };
    const QByteArray me = quoted(owner.uid());
    QByteArray members = me;
    for (const ClientProcess* other : others)
        members += "," + quoted(other->uid());
    const QByteArray alone = R"(set groups/g {"createdBy":)" + me + R"(,"members":[)" + me + R"(],"admins":[)" + me + "]}";
    const QByteArray all = R"(set groups/g {"createdBy":)" + me + R"(,"members":[)" + members + R"(],"admins":[)" + me + "]}";
    return owner.run(alone) && owner.run(all);
}

// Each client listens to a collection of a group they share; a write on
// either one reaches the other one's listener from the server.
void expectWritesCross(ClientProcess& a, ClientProcess& b)
{
    ASSERT_TRUE(shareGroup(a, {&b}));
    ASSERT_TRUE(a.run("listen s groups/g/shared"));
    ASSERT_TRUE(b.run("listen s groups/g/shared"));
    ASSERT_TRUE(a.waitForSnapshot("s", fromServer));
    ASSERT_TRUE(b.waitForSnapshot("s", fromServer));

    ASSERT_TRUE(a.run(R"(set groups/g/shared/one {"by":"a","n":1})"));
    const auto seesA = [](const Snapshot& s) { return fromServer(s) && field(s, "groups/g/shared/one", "by") == u"a"; };
    EXPECT_TRUE(b.waitForSnapshot("s", seesA)) << json(b.latest("s").value_or(Snapshot {}).docs);

    ASSERT_TRUE(b.run(R"(set groups/g/shared/two {"by":"b"})"));
    ASSERT_TRUE(b.run("bump groups/g/shared/one n"));
    const auto seesB = [](const Snapshot& s) {
        return fromServer(s) && field(s, "groups/g/shared/two", "by") == u"b" && field(s, "groups/g/shared/one", "n") == u"2";
    };
    EXPECT_TRUE(a.waitForSnapshot("s", seesB)) << json(a.latest("s").value_or(Snapshot {}).docs);
}

// Polls the client's queue (each poll a round trip through its command loop)
// until at most `count` commits are left, and then that some are, so that
// what follows happens while the queue is still going out.
bool waitForPendingAtMost(ClientProcess& client, int count)
{
    QElapsedTimer sending;
    sending.start();
    std::optional<QByteArray> pending;
    while ((pending = client.run("pending")) && pending->toInt() > count && sending.elapsed() < procs::kReplyTimeoutMs) {
    }
    if (!pending || pending->toInt() > count) {
        ADD_FAILURE() << "the queue does not go out: " << pending.value_or("no answer").toStdString() << " commits left";
        return false;
    }
    EXPECT_GT(pending->toInt(), 0) << "the queue went out before the test could interrupt it";
    return true;
}

} // namespace

TEST(MultiProcess, AWriteOnOneClientReachesTheOtherClientsListener)
{
    QTemporaryDir dir;
    ServerProcess server(QStringLiteral("server"), dir.filePath(QStringLiteral("server")));
    ASSERT_TRUE(server.start());
    ClientProcess a(QStringLiteral("client a"), dir.filePath(QStringLiteral("a")), QStringLiteral("a@example.com"));
    ClientProcess b(QStringLiteral("client b"), dir.filePath(QStringLiteral("b")), QStringLiteral("b@example.com"));
    ASSERT_TRUE(a.start(server.url(), true));
    ASSERT_TRUE(b.start(server.url(), true));
    expectWritesCross(a, b);
    a.quit();
    b.quit();
    server.terminate();
}

// Each server has its own accounts; the documents are in the one database,
// and its notifications carry one server's commits to the other's listeners.
TEST(MultiProcess, ClientsOfTwoServersOnOneDatabaseSeeEachOthersWrites)
{
    testing_pg::TestSchema schema;
    QTemporaryDir dir;
    ServerProcess first(QStringLiteral("server 1"), dir.filePath(QStringLiteral("server1")), schema.conninfo());
    ServerProcess second(QStringLiteral("server 2"), dir.filePath(QStringLiteral("server2")), schema.conninfo());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    ClientProcess a(QStringLiteral("client of server 1"), dir.filePath(QStringLiteral("a")), QStringLiteral("a@example.com"));
    ClientProcess b(QStringLiteral("client of server 2"), dir.filePath(QStringLiteral("b")), QStringLiteral("b@example.com"));
    ASSERT_TRUE(a.start(first.url(), true));
    ASSERT_TRUE(b.start(second.url(), true));
    expectWritesCross(a, b);
    a.quit();
    b.quit();
    // The server processes go before the schema they use.
    first.terminate();
    second.terminate();
}

// Each commit adds a document of a fresh id and increments one counter, so a
// commit the server applied twice shows as a 1,001st document or a count
// past 1,000, and a lost one as fewer.
TEST(MultiProcess, WritesQueuedOfflineSurviveKillsAndArriveOnce)
{
    constexpr int kCommits = 1000;
    QTemporaryDir dir;
    const QString serverFolder = dir.filePath(QStringLiteral("server"));
    ServerProcess server(QStringLiteral("server"), serverFolder);
    ASSERT_TRUE(server.start());
    ClientProcess client(QStringLiteral("client"), dir.filePath(QStringLiteral("client")), QStringLiteral("offline@example.com"));
    ASSERT_TRUE(client.start(server.url(), true));
    server.terminate();
    // The account's own documents, which it alone may write.
    const QString mine = QStringLiteral("users/") + client.uid();
    const QByteArray items = (mine + QStringLiteral("/items")).toUtf8();

    ASSERT_TRUE(client.run("fill " + items + " 1000 " + mine.toUtf8() + "/counters/c", 120000));
    EXPECT_EQ(client.run("pending"), QByteArray::number(kCommits));
    client.kill();
    ASSERT_TRUE(client.start(server.url())) << "a restart without the server runs on the kept session";
    EXPECT_EQ(client.run("pending"), QByteArray::number(kCommits)) << "the queue is kept across a kill";

    // Then, while the queue goes out, the client is killed halfway and the
    // server at three quarters: commits sent whose answer was lost, with the
    // client or with the server, are sent a second time.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitForPendingAtMost(client, kCommits / 2));
    client.kill();
    ASSERT_TRUE(client.start(server.url()));
    ASSERT_TRUE(waitForPendingAtMost(client, kCommits / 4));
    server.kill();
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(client.run("sent", 120000));
    EXPECT_EQ(client.run("pending"), "0");

    ASSERT_TRUE(client.run("listen i " + items));
    EXPECT_TRUE(client.waitForSnapshot("i", [&](const Snapshot& s) { return fromServer(s) && s.docs.size() == kCommits; }))
        << client.latest("i").value_or(Snapshot {}).docs.size();
    client.quit();
    server.terminate();

    const QJsonObject stored = storedDocs(serverFolder, mine + QStringLiteral("/items"));
    std::multiset<int> numbers;
    for (const auto& d : stored)
        numbers.insert(d.toObject().value(QStringLiteral("n")).toInt(-1));
    EXPECT_EQ(stored.size(), kCommits);
    for (int i = 0; i < kCommits; ++i)
        EXPECT_EQ(numbers.count(i), 1u) << "commit " << i;
    EXPECT_EQ(storedDocs(serverFolder, mine + QStringLiteral("/counters"))
                  .value(mine + QStringLiteral("/counters/c"))
                  .toObject()
                  .value(QStringLiteral("count"))
                  .toInt(),
        kCommits);
}

// Three devices write over each other on a few documents while the server
// goes away (killed mid-write, or down while they write) and devices are
// killed; at the end each device's listener shows exactly what the server
// keeps.
TEST(MultiProcess, ClientsWritingThroughDisconnectsConvergeOnTheServersState)
{
    constexpr int kClients = 3;
    constexpr int kRounds = 8;
    constexpr int kWritesPerRound = 10;
    constexpr int kDocuments = 6;
    constexpr quint32 kSeed = 1919;
    QRandomGenerator rng(kSeed);
    SCOPED_TRACE(::testing::Message() << "seed " << kSeed);

    QTemporaryDir dir;
    const QString serverFolder = dir.filePath(QStringLiteral("server"));
    ServerProcess server(QStringLiteral("server"), serverFolder);
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<ClientProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<ClientProcess>(QStringLiteral("client %1").arg(i), dir.filePath(QStringLiteral("c%1").arg(i)),
            QStringLiteral("c%1@example.com").arg(i)));
        ASSERT_TRUE(clients.back()->start(server.url(), true));
    }
    // The devices share the board as members of one group.
    ASSERT_TRUE(shareGroup(*clients[0], {clients[1].get(), clients[2].get()}));
    for (auto& c : clients)
        ASSERT_TRUE(c->run("listen b groups/g/board"));

    const auto postWrites = [&] {
        for (int c = 0; c < kClients; ++c) {
            for (int w = 0; w < kWritesPerRound; ++w) {
                const QByteArray doc = "groups/g/board/d" + QByteArray::number(rng.bounded(kDocuments));
                const quint32 kind = rng.bounded(10);
                if (kind < 5)
                    clients[c]->post("set " + doc + R"( {"by":)" + QByteArray::number(c) + R"(,"v":)" + QByteArray::number(rng.bounded(1000)) + "}");
                else if (kind < 8)
                    clients[c]->post("bump " + doc + " hits");
                else
                    clients[c]->post("delete " + doc);
            }
        }
    };
    // What happened when, for the failure message.
    std::string events;
    for (int round = 0; round < kRounds; ++round) {
        const quint32 event = rng.bounded(4);
        events += std::to_string(event) + ' ';
        switch (event) {
        case 0: // down while they write: the writes queue
            server.kill();
            postWrites();
            ASSERT_TRUE(server.start()) << "round " << round;
            break;
        case 1: // killed with writes in flight
            postWrites();
            server.kill();
            ASSERT_TRUE(server.start()) << "round " << round;
            break;
        case 2: { // a device killed with writes of its own queued or in flight
            postWrites();
            ClientProcess& victim = *clients[rng.bounded(kClients)];
            events += victim.name().toStdString() + ' ';
            victim.kill();
            ASSERT_TRUE(victim.start(server.url())) << "round " << round;
            ASSERT_TRUE(victim.run("listen b groups/g/board"));
            break;
        }
        default:
            postWrites();
        }
    }

    // Commands run in order, so "sent" answers after every write before it.
    for (auto& c : clients)
        ASSERT_TRUE(c->run("sent", 120000));
    const QJsonObject truth = storedDocs(serverFolder, QStringLiteral("groups/g/board"));
    for (auto& c : clients) {
        EXPECT_TRUE(c->waitForSnapshot("b", [&](const Snapshot& s) { return fromServer(s) && s.docs == truth; }))
            << "events: " << events << "\nserver: " << json(truth) << '\n' << c->name().toStdString() << ": "
            << json(c->latest("b").value_or(Snapshot {}).docs);
        c->quit();
    }
    server.terminate();
}
