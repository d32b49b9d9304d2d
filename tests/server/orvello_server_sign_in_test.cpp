// Sign-ins of many connections at once: the password checks share the hash
// pool by address and connection instead of taking one turn for all.
#include "tests/server/server_fixture.h"

#include "platform/auth/local/local_auth.h"
#include "platform/auth/local/password_hash_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ops = wire::ops;
using testing_support::waitUntil;

namespace {

const QString kPassword = QStringLiteral("Correct-horse-1");

QCborMap credentials(const QString& email, const QString& password)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), password}};
}

// A server with a pool of `hashThreads`, hashing at the real cost when
// asked so that the checks queue up behind each other.
struct SignInServer {
    QTemporaryDir dir;
    std::unique_ptr<orvello::server::OrvelloServer> server;

    SignInServer(int hashThreads, bool realCost)
    {
        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.options.listenPort = 0;
        config.minimalPasswordHashing = !realCost;
        config.limits.passwordHashThreads = hashThreads;
        config.policy = openAccess();
        config.engine = std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")));
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
    }

    const platform::PasswordHashPool& pool() { return server->auth().passwordHashPoolForTesting(); }

    void signUp(const QString& email)
    {
        TestClient c(server->url());
        ASSERT_FALSE(c.call(ops::kAuthSignUp, credentials(email, kPassword)).isError());
    }
};

// Clients whose answers are noted in the order they came, across all of them.
struct Crowd {
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<qint64> ids;
    std::vector<int> answerOrder;

    int add(const QUrl& url)
    {
        clients.push_back(std::make_unique<TestClient>(url));
        const int index = int(clients.size()) - 1;
        QObject::connect(&clients.back()->socket(), &QWebSocket::binaryMessageReceived, [this, index] { answerOrder.push_back(index); });
        return index;
    }
    void send(int index, const QCborMap& args) { ids.push_back(clients[std::size_t(index)]->send(ops::kAuthSignIn, args)); }
    int place(int index) const { return int(std::find(answerOrder.begin(), answerOrder.end(), index) - answerOrder.begin()); }
};

} // namespace

// Six connections guess at one address; a victim signing in to another
// after them is answered after the one hash running and one more, not
// after all six (one turn for all put it last).
TEST(OrvelloServerSignIn, AVictimIsNotQueuedBehindAttemptsOnAnotherAddress)
{
    SignInServer s(1, true);
    const QString target = QStringLiteral("target@example.com");
    const QString victim = QStringLiteral("victim@example.com");
    s.signUp(target);
    s.signUp(victim);

    Crowd crowd;
    constexpr int kGuessers = 6;
    for (int i = 0; i < kGuessers; ++i) {
        crowd.add(s.server->url());
        ASSERT_TRUE(crowd.clients.back()->opened());
    }
    const int victimIndex = crowd.add(s.server->url());
    for (int i = 0; i < kGuessers; ++i)
        crowd.send(i, credentials(target, QStringLiteral("guess-%1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return s.pool().waitingCount() == kGuessers - 1; })) << "all but the first wait for the address";
    crowd.send(victimIndex, credentials(victim, kPassword));

    const auto signedIn = crowd.clients.back()->waitResponse(crowd.ids.back());
    ASSERT_FALSE(signedIn.isError()) << errorCode(signedIn).toStdString();
    EXPECT_FALSE(signedIn.result.toMap().value(QLatin1String("token")).toString().isEmpty());
    for (int i = 0; i < kGuessers; ++i) {
        const QString code = errorCode(crowd.clients[std::size_t(i)]->waitResponse(crowd.ids[std::size_t(i)]));
        EXPECT_TRUE(code == QStringLiteral("invalid-credential") || code == QStringLiteral("too-many-requests")) << code.toStdString();
    }
    EXPECT_EQ(crowd.place(victimIndex), 2) << "after the guess that was running and the one that had come before it";
}

// Wrong passwords for addresses without accounts, from many connections,
// hold no thread of the pool: the victim's check finds the pool free, and
// each of them answers as a wrong password for a real account does.
TEST(OrvelloServerSignIn, UnknownAddressesHoldNoThreadAndAnswerAsAWrongPassword)
{
    SignInServer s(1, false);
    const QString victim = QStringLiteral("victim@example.com");
    s.signUp(victim);
    TestClient probe(s.server->url());
    const auto wrong = probe.call(ops::kAuthSignIn, credentials(victim, QStringLiteral("not-it")));
    ASSERT_EQ(errorCode(wrong), QStringLiteral("invalid-credential"));
    const qint64 given = s.pool().threadPlacesGiven();

    Crowd crowd;
    constexpr int kStrangers = 20;
    for (int i = 0; i < kStrangers; ++i) {
        crowd.add(s.server->url());
        crowd.send(i, credentials(QStringLiteral("nobody%1@example.com").arg(i), QStringLiteral("guess")));
    }
    const int victimIndex = crowd.add(s.server->url());
    crowd.send(victimIndex, credentials(victim, kPassword));
    EXPECT_FALSE(crowd.clients.back()->waitResponse(crowd.ids.back()).isError());
    for (int i = 0; i < kStrangers; ++i) {
        const auto r = crowd.clients[std::size_t(i)]->waitResponse(crowd.ids[std::size_t(i)]);
        EXPECT_EQ(errorCode(r), errorCode(wrong));
        ASSERT_TRUE(r.error && wrong.error);
        EXPECT_EQ(r.error->message, wrong.error->message);
    }
    EXPECT_EQ(s.pool().threadPlacesGiven(), given + 1) << "only the victim's check took a thread";
}
