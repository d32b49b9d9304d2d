#include "tests/server/server_fixture.h"

#include "platform/auth/local/local_auth.h"

#include <qcoro/qcorotimer.h>

#include <QObject>

#include <chrono>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace session_end_test {

using docstore::Map;
using docstore::Value;
namespace ops = wire::ops;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");
const QString kNewPassword = QStringLiteral("Another-horse-2");

QCborMap credentials(const QString& email, const QString& password = kPassword)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), password}};
}

QCborMap commitOf(const QString& id, const QString& path)
{
    return commitArgs(id, QCborArray {setWrite(path, Map {{QStringLiteral("text"), Value(QStringLiteral("written"))}})});
}

QCborMap listenTo(qint64 listenId, const QString& path)
{
    return QCborMap {{QLatin1String("listenId"), listenId}, {QLatin1String("target"), QCborMap {{QLatin1String("path"), path}}}};
}

// The server's SQLite store, whose reads of documents named "held" wait
// while the gate is shut: a commit stays in its judgement for as long as a
// test needs, as over a slow database.
class GatedEngine final : public docstore::StorageEngine {
public:
    explicit GatedEngine(std::shared_ptr<docstore::SqliteEngine> inner)
        : inner_(std::move(inner))
    {
    }

    void shut() { shut_ = true; }
    void open() { shut_ = false; }
    int waiting() const { return waiting_; }
    docstore::SqliteEngine& inner() { return *inner_; }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        const auto inner = inner_;
        if (path.section(u'/', -1) == QLatin1String("held")) {
            ++waiting_;
            while (shut_)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            --waiting_;
        }
        co_return inner->getDocumentNow(path);
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        return inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        return inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
    bool shut_ = false;
    int waiting_ = 0;
};

// The pushes "session.ended" one client got, counted beside the fixture's
// own reading of its frames.
class SessionEndWatch {
public:
    explicit SessionEndWatch(TestClient& client)
    {
        QObject::connect(&client.socket(), &QWebSocket::binaryMessageReceived, &context_, [this](const QByteArray& bytes) {
            const QCborMap frame = wire::decodeFrame(bytes);
            if (wire::frameKind(frame) == wire::FrameKind::Push
                && wire::Push::fromMap(frame).name == QLatin1String(wire::pushes::kSessionEnded))
                ++ended_;
        });
    }
    int count() const { return ended_; }
    bool waitEnded() { return testing_support::waitUntil([this] { return ended_ > 0; }); }

private:
    QObject context_;
    int ended_ = 0;
};

// A server over a GatedEngine with the default minute between the looks at
// each connection's session, so that nothing here is left to that look.
struct GatedServer {
    QTemporaryDir dir;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::shared_ptr<GatedEngine> engine;
    std::unique_ptr<orvello::server::OrvelloServer> server;

    GatedServer()
    {
        docstore::SqliteEngine::Options eo;
        eo.pollIntervalMs = 20;
        engine = std::make_shared<GatedEngine>(std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")), eo));
        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.options.listenPort = 0;
        config.minimalPasswordHashing = true;
        config.clock = [this] { return now; };
        config.engine = engine;
        config.policy = openAccess();
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
    }

    std::unique_ptr<TestClient> client(const QString& op, const QCborMap& args, QString* uid = nullptr)
    {
        auto c = std::make_unique<TestClient>(server->url());
        const auto r = c->call(op, args);
        EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
        if (uid)
            *uid = r.result.toMap().value(QLatin1String("uid")).toString();
        return c;
    }

    QStringList documentsUnder(const QString& prefix)
    {
        QStringList out;
        docstore::QueryDefinition q;
        q.collectionGroup = QStringLiteral("notes");
        for (const auto& d : testing_support::await(engine->inner().runQuery(q)))
            if (d.path.startsWith(prefix))
                out << d.path;
        return out;
    }
};

enum class Ending { PasswordChange, Deletion };

// Two connections of one account; the session ends on one of them while
// the other has a commit in its judgement, a listener, and more writes
// right after.
TEST(OrvelloServerSessions, AnEndedSessionEndsAtOnceOnTheAccountsOtherConnections)
{
    for (const Ending ending : {Ending::PasswordChange, Ending::Deletion}) {
        SCOPED_TRACE(ending == Ending::PasswordChange ? "password change" : "deletion");
        GatedServer s;
        QString uid;
        auto changer = s.client(ops::kAuthSignUp, credentials(kEmail), &uid);
        auto other = s.client(ops::kAuthSignIn, credentials(kEmail));
        auto bystander = s.client(ops::kAuthSignUp, credentials(QStringLiteral("bob@example.com")));
        SessionEndWatch otherEnded(*other);
        SessionEndWatch changerEnded(*changer);
        SessionEndWatch bystanderEnded(*bystander);
        const QString notes = QStringLiteral("users/") + uid + QStringLiteral("/notes/");

        ASSERT_FALSE(other->call(ops::kListen, listenTo(1, QStringLiteral("shared/watched"))).isError());
        ASSERT_TRUE(other->waitChanges(1));
        s.engine->shut();
        const qint64 held = other->send(ops::kCommit, commitOf(QStringLiteral("judged"), notes + QStringLiteral("held")));
        ASSERT_TRUE(testing_support::waitUntil([&] { return s.engine->waiting() == 1; }));

        const auto ended = ending == Ending::PasswordChange
            ? changer->call(ops::kAuthUpdatePassword, QCborMap {{QLatin1String("password"), kNewPassword}})
            : changer->call(ops::kAuthDeleteUser);
        ASSERT_FALSE(ended.isError()) << errorCode(ended).toStdString();
        // Told without asking, long before the minute's look.
        EXPECT_TRUE(otherEnded.waitEnded());
        EXPECT_EQ(errorCode(other->call(ops::kGet, pathArgs(notes + QStringLiteral("n0")))), QStringLiteral("unauthenticated"));

        // A burst of writes right after, queued behind the one in its
        // judgement; then that one goes on. None is written.
        constexpr int kWrites = 20;
        std::vector<qint64> burst;
        for (int i = 0; i < kWrites; ++i)
            burst.push_back(other->send(ops::kCommit, commitOf(QStringLiteral("after-%1").arg(i), notes + QStringLiteral("n%1").arg(i))));
        s.engine->open();
        EXPECT_EQ(errorCode(other->waitResponse(held)), QStringLiteral("unauthenticated"));
        int accepted = 0;
        for (const qint64 id : burst)
            accepted += errorCode(other->waitResponse(id)) == QLatin1String("unauthenticated") ? 0 : 1;
        EXPECT_EQ(accepted, 0);
        EXPECT_TRUE(s.documentsUnder(notes).isEmpty()) << s.documentsUnder(notes).join(u' ').toStdString();

        // Its listener went with the session.
        ASSERT_FALSE(bystander->call(ops::kCommit, commitOf(QStringLiteral("w"), QStringLiteral("shared/watched"))).isError());
        EXPECT_FALSE(other->waitChanges(1, 300));

        // The other account never noticed; the changer goes on after a
        // password change and is signed out (by its answer) after deletion.
        EXPECT_EQ(bystanderEnded.count(), 0);
        EXPECT_FALSE(bystander->call(ops::kGet, pathArgs(QStringLiteral("shared/watched"))).isError());
        const auto mine = changer->call(ops::kCommit, commitOf(QStringLiteral("mine"), notes + QStringLiteral("mine")));
        if (ending == Ending::PasswordChange) {
            EXPECT_EQ(changerEnded.count(), 0);
            EXPECT_FALSE(mine.isError()) << errorCode(mine).toStdString();
        } else {
            EXPECT_EQ(errorCode(mine), QStringLiteral("unauthenticated"));
            EXPECT_TRUE(s.documentsUnder(notes).isEmpty());
        }
    }
}

// A reset by mail and a disabled account end sessions as a password change
// does; signing out ends the token on every connection that holds it, and
// only the one that signed out hears it by its answer.
TEST(OrvelloServerSessions, ResetsDisablingAndSignOutsEndEveryConnectionOfTheSession)
{
    ServerFixture f;
    QString uid;
    QString token;
    auto first = f.signedUpClient(kEmail, &uid, &token);
    TestClient twin(f.url());
    ASSERT_FALSE(twin.call(ops::kAuthResume, QCborMap {{QLatin1String("token"), token}}).isError());
    SessionEndWatch firstEnded(*first);
    SessionEndWatch twinEnded(twin);
    ASSERT_FALSE(first->call(ops::kAuthSignOut).isError());
    EXPECT_TRUE(twinEnded.waitEnded());
    EXPECT_EQ(errorCode(twin.call(ops::kGet, pathArgs(QStringLiteral("shared/x")))), QStringLiteral("unauthenticated"));
    EXPECT_EQ(firstEnded.count(), 0);

    auto signedIn = [&] {
        auto c = std::make_unique<TestClient>(f.url());
        EXPECT_FALSE(c->call(ops::kAuthSignIn, credentials(kEmail)).isError());
        return c;
    };
    {
        auto device = signedIn();
        SessionEndWatch ended(*device);
        TestClient anonymous(f.url());
        ASSERT_FALSE(anonymous.call(ops::kAuthSendPasswordResetEmail, QCborMap {{QLatin1String("email"), kEmail}}).isError());
        const QString code = f.server->auth().lastActionCodeForTesting(kEmail, platform::AccountMail::Kind::ResetPassword);
        ASSERT_FALSE(anonymous.call(ops::kAuthConfirmPasswordReset,
                                  QCborMap {{QLatin1String("code"), code}, {QLatin1String("password"), kPassword + u'!'}})
                         .isError());
        EXPECT_TRUE(ended.waitEnded());
        EXPECT_EQ(errorCode(device->call(ops::kCommit, commitOf(QStringLiteral("r"), QStringLiteral("shared/r")))),
            QStringLiteral("unauthenticated"));
    }
    {
        auto device = f.signedUpClient(QStringLiteral("bob@example.com"), &uid);
        SessionEndWatch ended(*device);
        f.server->auth().setUserDisabled(uid, true);
        EXPECT_TRUE(ended.waitEnded());
        EXPECT_EQ(errorCode(device->call(ops::kCommit, commitOf(QStringLiteral("d"), QStringLiteral("shared/d")))),
            QStringLiteral("unauthenticated"));
    }
    EXPECT_FALSE(testing_support::await(f.engine->getDocument(QStringLiteral("shared/r"))));
    EXPECT_FALSE(testing_support::await(f.engine->getDocument(QStringLiteral("shared/d"))));
}

// Another server process on the same accounts.db ends a session this one
// is not told of: the connection's next look at its session finds it.
TEST(OrvelloServerSessions, ASessionEndedByAnotherProcessEndsAtTheNextLook)
{
    ServerFixture f(wire::kDefaultMaxFrameBytes, {}, std::chrono::milliseconds(0));
    QString token;
    auto c = f.signedUpClient(kEmail, nullptr, &token);
    ASSERT_FALSE(c->call(ops::kGet, pathArgs(QStringLiteral("shared/x"))).isError());
    platform::LocalAuth::Options o;
    o.dataDirectory = f.dir.path();
    o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
    o.clock = [&f] { return f.now; };
    platform::LocalAuth elsewhere(o);
    elsewhere.endSessionToken(token);
    EXPECT_EQ(errorCode(c->call(ops::kCommit, commitOf(QStringLiteral("x"), QStringLiteral("shared/x")))), QStringLiteral("unauthenticated"));
    EXPECT_FALSE(testing_support::await(f.engine->getDocument(QStringLiteral("shared/x"))));
}

} // namespace session_end_test
