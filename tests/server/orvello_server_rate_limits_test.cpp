#include "tests/server/server_fixture.h"

#include "platform/mail/local/local_mail_worker.h"

#include <QSignalSpy>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace server_rate_limits_test {

namespace ops = wire::ops;

const QString kPassword = QStringLiteral("Correct-horse-1");
const QString kTooMany = QStringLiteral("Too many attempts — wait a minute then try again.");

QCborMap credentials(const QString& email, const QString& password = kPassword)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), password}};
}

QCborMap resetOf(const QString& email) { return QCborMap {{QLatin1String("email"), email}}; }

QStringList codesOf(TestClient& c, const QString& op, const QCborMap& args, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << errorCode(c.call(op, args));
    return out;
}

const QStringList kFiveThenRefused {{}, {}, {}, {}, {}, QStringLiteral("too-many-requests")};

TEST(OrvelloServerRateLimits, ResetMailIsLimitedPerAddressAlikeWithOrWithoutAnAccountAndPerConnection)
{
    ServerFixture f;
    f.signedUpClient(QStringLiteral("ada@example.com"));
    QSignalSpy delivered(&f.server->mailWorker(), &platform::MailWorker::deliveryFinished);

    // Five an hour to an address, answered alike whether or not it has an
    // account, so the answers tell nobody which addresses do.
    for (const QString& address : {QStringLiteral("ada@example.com"), QStringLiteral("nobody@example.com")}) {
        SCOPED_TRACE(address.toStdString());
        TestClient c(f.url());
        EXPECT_EQ(codesOf(c, ops::kAuthSendPasswordResetEmail, resetOf(address), 6), kFiveThenRefused);
    }
    // The address is the same however it is written, and on any connection.
    TestClient other(f.url());
    const auto refused = other.call(ops::kAuthSendPasswordResetEmail, resetOf(QStringLiteral(" ADA@example.com")));
    EXPECT_EQ(errorCode(refused), QStringLiteral("too-many-requests"));
    EXPECT_EQ(refused.error ? refused.error->message : QString(), kTooMany);
    ASSERT_TRUE(testing_support::waitUntil([&] { return delivered.count() == 5; }));
    EXPECT_FALSE(testing_support::waitUntil([&] { return delivered.count() > 5; }, 300));
    // An hour on, it may be mailed again.
    f.now = f.now.addSecs(3601);
    EXPECT_FALSE(other.call(ops::kAuthSendPasswordResetEmail, resetOf(QStringLiteral("ada@example.com"))).isError());

    // Ten an hour from a connection, to any addresses; a malformed address
    // sends nothing and costs nothing.
    TestClient spray(f.url());
    EXPECT_EQ(errorCode(spray.call(ops::kAuthSendPasswordResetEmail, resetOf(QStringLiteral("not-an-address")))),
        QStringLiteral("invalid-email"));
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(spray.call(ops::kAuthSendPasswordResetEmail, resetOf(QStringLiteral("p%1@example.com").arg(i))).isError()) << i;
    EXPECT_EQ(errorCode(spray.call(ops::kAuthSendPasswordResetEmail, resetOf(QStringLiteral("p10@example.com")))),
        QStringLiteral("too-many-requests"));
    // Another connection is not held back by it.
    TestClient fresh(f.url());
    EXPECT_FALSE(fresh.call(ops::kAuthSendPasswordResetEmail, resetOf(QStringLiteral("p10@example.com"))).isError());
}

TEST(OrvelloServerRateLimits, SignUpsAreLimitedPerConnectionAndPerPeerAddress)
{
    ServerFixture f;
    TestClient c(f.url());
    // What the checks refuse before a password is hashed costs no attempt.
    EXPECT_EQ(errorCode(c.call(ops::kAuthSignUp, credentials(QStringLiteral("a@b")))), QStringLiteral("invalid-email"));
    EXPECT_EQ(errorCode(c.call(ops::kAuthSignUp, credentials(QStringLiteral("x@example.com"), QStringLiteral("abc")))),
        QStringLiteral("weak-password"));
    // An address in use does: it costs a hash and tells the address has an account.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(c.call(ops::kAuthSignUp, credentials(QStringLiteral("u%1@example.com").arg(i))).isError()) << i;
    EXPECT_EQ(errorCode(c.call(ops::kAuthSignUp, credentials(QStringLiteral("u0@example.com")))), QStringLiteral("email-already-in-use"));
    const auto refused = c.call(ops::kAuthSignUp, credentials(QStringLiteral("u9@example.com")));
    EXPECT_EQ(errorCode(refused), QStringLiteral("too-many-requests"));
    EXPECT_EQ(refused.error ? refused.error->message : QString(), kTooMany);
    TestClient probe(f.url());
    EXPECT_EQ(errorCode(probe.call(ops::kAuthSignIn, credentials(QStringLiteral("u9@example.com")))), QStringLiteral("invalid-credential"));

    // An hour on, the connection may sign up again; from one machine fifty
    // an hour count, however many connections it opens.
    f.now = f.now.addSecs(3601);
    int made = 0;
    std::vector<std::unique_ptr<TestClient>> connections;
    while (made < 50) {
        connections.push_back(std::make_unique<TestClient>(f.url()));
        for (int i = 0; i < 5 && made < 50; ++i, ++made)
            ASSERT_FALSE(connections.back()->call(ops::kAuthSignUp, credentials(QStringLiteral("v%1@example.com").arg(made))).isError()) << made;
    }
    TestClient fiftyFirst(f.url());
    EXPECT_EQ(errorCode(fiftyFirst.call(ops::kAuthSignUp, credentials(QStringLiteral("v50@example.com")))), QStringLiteral("too-many-requests"));
}

// Names and addresses pass the checks of the app's own forms, whatever the
// client sends; nothing of a refused sign-up is kept.
TEST(OrvelloServerSignUpChecks, NamesAndAddressesAreCheckedAsTheAppChecksThem)
{
    ServerFixture f;
    const QString email = QStringLiteral("ada@example.com");
    const struct {
        QString email;
        QString name;
        QString code;
    } refusals[] = {
        {QStringLiteral("a@b"), {}, QStringLiteral("invalid-email")},
        {QStringLiteral("ada@example"), {}, QStringLiteral("invalid-email")},
        {QStringLiteral("ada@-example.com"), {}, QStringLiteral("invalid-email")},
        {email, QStringLiteral("Ada\r\nBcc: all@example.com"), QStringLiteral("invalid-argument")},
        {email, QStringLiteral("Ada\n"), QStringLiteral("invalid-argument")},
        {email, QString::fromUtf16(u"Ada\u0000Lovelace", 12), QStringLiteral("invalid-argument")},
        {email, QString::fromUtf16(u"Ada\u2028Lovelace"), QStringLiteral("invalid-argument")},
        {email, QString(5000, u'a'), QStringLiteral("invalid-argument")},
        {email, QString(257, u'a'), QStringLiteral("invalid-argument")},
    };
    TestClient c(f.url());
    for (const auto& r : refusals) {
        QCborMap args = credentials(r.email);
        args.insert(QLatin1String("displayName"), r.name);
        const auto answer = c.call(ops::kAuthSignUp, args);
        EXPECT_EQ(errorCode(answer), r.code) << r.email.toStdString() << " / " << r.name.left(20).toStdString();
        if (r.code == QLatin1String("invalid-email")) {
            EXPECT_EQ(answer.error ? answer.error->message : QString(), QStringLiteral("The email address is badly formatted."));
        }
    }
    EXPECT_EQ(errorCode(c.call(ops::kAuthSignIn, credentials(email))), QStringLiteral("invalid-credential")) << "no account was made";

    QCborMap named = credentials(email);
    const QString longest(256, u'n');
    named.insert(QLatin1String("displayName"), longest);
    const auto made = c.call(ops::kAuthSignUp, named);
    ASSERT_FALSE(made.isError()) << errorCode(made).toStdString();
    EXPECT_EQ(made.result.toMap().value(QLatin1String("displayName")).toString(), longest);

    // A profile change is held to the same; the name stays as it was.
    for (const QString& bad : {QStringLiteral("Ada\nLovelace"), QString(257, u'a')})
        EXPECT_EQ(errorCode(c.call(ops::kAuthUpdateProfile, QCborMap {{QLatin1String("displayName"), bad}})), QStringLiteral("invalid-argument"));
    const auto same = c.call(ops::kAuthUpdateProfile, QCborMap {});
    EXPECT_EQ(same.result.toMap().value(QLatin1String("user")).toMap().value(QLatin1String("displayName")).toString(), longest);
}

} // namespace server_rate_limits_test
