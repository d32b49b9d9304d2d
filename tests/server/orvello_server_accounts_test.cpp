/*
 * Exercises the account requests of a server over real client connections: profile, password,
 * deletion, mailed codes, second factor, logging, start-up and shutdown. call() sends a request
 * and waits for its response, while send() with a later wait keeps several requests under way at
 * once. Time comes from the fixture's now, which tests move forward to let a sign-in grow old or a
 * lock run out. Session tokens are kept apart from connections, so a test can ask whether a
 * session still lives by resuming it on a new connection.
 */
#include "tests/server/server_fixture.h"

#include "platform/auth/local/local_auth.h"
#include "platform/auth/local/totp.h"
#include "platform/mail/local/local_mail_worker.h"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QThreadPool>

namespace ops = wire::ops;

namespace {

// Has to match the password the fixture signs accounts up with, because the tests sign in with it
// to accounts made by signedUpClient().
const QString kPassword = QStringLiteral("Correct-horse-1");

QCborMap credentials(const QString& email, const QString& password = kPassword)
{
    return QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), password}};
}

QCborMap arg(const char* key, const QString& value) { return QCborMap {{QLatin1String(key), value}}; }

QStringList docPathsOf(const wire::Response& r)
{
    QStringList out;
    for (const auto& d : wire::storedDocumentsFromCbor(r.result.toMap().value(QLatin1String("docs"))))
        out << d.path;
    return out;
}

// A reply without a user gives an empty map, whose fields read as empty strings or false.
QCborMap userOf(const wire::Response& r) { return r.result.toMap().value(QLatin1String("user")).toMap(); }

// A connection signed in with the password (not signed up), so that an
// account holds several sessions.
std::unique_ptr<TestClient> signedInClient(ServerFixture& f, const QString& email, const QString& password = kPassword,
    QString* token = nullptr)
{
    auto c = std::make_unique<TestClient>(f.url());
    const auto r = c->call(ops::kAuthSignIn, credentials(email, password));
    // EXPECT and not ASSERT, since the fatal form returns without a value and does not compile in
    // a function that returns one.
    EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
    if (token)
        *token = r.result.toMap().value(QLatin1String("token")).toString();
    return c;
}

// Tries the token on a connection of its own, which closes on return. The session itself survives
// that, so a test can probe a token and go on using the client that holds it.
bool resumes(ServerFixture& f, const QString& token)
{
    TestClient c(f.url());
    return !c.call(ops::kAuthResume, arg("token", token)).isError();
}

// The authenticator app of one account: its secret, enrolled over the
// connection.
struct Authenticator {
    QByteArray secret;
    QString factorUid;
    // Pass the fixture's now: the server checks codes against that clock, not against real time.
    QString code(const QDateTime& at) const { return platform::totp::code(secret, at.toSecsSinceEpoch()); }
    // Counts up from 000000 and returns the first code that does not match at this time. A fixed
    // code could happen to be the right one; if 000000 were valid, 000001 would be tried next. The
    // loop needs no bound, because just a few codes are valid at one moment.
    QString wrongCode(const QDateTime& at) const
    {
        for (int i = 0;; ++i) {
            // Pads to six digits, so 7 becomes 000007.
            const QString candidate = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            if (!platform::totp::matchStep(secret, at.toSecsSinceEpoch(), candidate))
                return candidate;
        }
    }
};

// Runs the whole enrolment on one connection: fetch a secret, prove it with a code for the present
// time, then read the factor's uid from the list of enrolled factors.
Authenticator enrol(ServerFixture& f, TestClient& c)
{
    const auto generated = c.call(ops::kAuthGenerateTotpSecret);
    EXPECT_FALSE(generated.isError()) << errorCode(generated).toStdString();
    const QCborMap secret = generated.result.toMap().value(QLatin1String("secret")).toMap();
    Authenticator a;
    a.secret = platform::totp::base32Decode(secret.value(QLatin1String("secretKey")).toString()).value_or(QByteArray());
    // The enrolment session id ties the code to the secret just generated, so it is sent back as
    // it came.
    QCborMap args {{QLatin1String("enrollmentSessionId"), secret.value(QLatin1String("enrollmentSessionId"))},
        {QLatin1String("code"), a.code(f.now)}, {QLatin1String("displayName"), QStringLiteral("Phone")}};
    EXPECT_FALSE(c.call(ops::kAuthEnrollTotp, args).isError());
    const auto factors = c.call(ops::kAuthEnrolledFactors).result.toMap().value(QLatin1String("factors")).toArray();
    EXPECT_EQ(factors.size(), 1);
    a.factorUid = factors.at(0).toMap().value(QLatin1String("uid")).toString();
    return a;
}

// Every message logged while it lives.
class LogCapture {
public:
    // The handler reaches this object through instance_, so that has to be set before the handler
    // is installed. Just one capture may live at a time, since a second would take over instance_.
    // Messages are not passed on to the previous handler.
    LogCapture()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            QMutexLocker lock(&instance_->mutex_);
            instance_->lines_ << message;
        });
    }
    // Puts the old handler back first, so that later messages no longer go through instance_ when
    // it is cleared.
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    // Returns a copy made under the lock, because other threads may log while the caller reads.
    QStringList lines()
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    // Static because Qt takes a plain function pointer as its handler, and a lambda that captures
    // this cannot become one.
    static inline LogCapture* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QMutex mutex_;
    QStringList lines_;
};

} // namespace

// The requests in the table carry arguments of the right shape, so the missing sign-in is what
// gets them refused. The code and reset requests that follow work without a sign-in and fail on
// their content instead.
TEST(OrvelloServerAccounts, EveryAccountRequestOfTheUserNeedsASignedInConnection)
{
    ServerFixture f;
    // The account has to exist so that the credentials in the re-authentication case are correct;
    // the connection itself is not needed.
    f.signedUpClient(QStringLiteral("ada@example.com"));
    TestClient c(f.url());
    const struct {
        QString op;
        QCborMap args;
    } requests[] = {
        {ops::kAuthUpdateProfile, arg("displayName", QStringLiteral("Ada"))},
        {ops::kAuthUpdatePassword, arg("password", QStringLiteral("Another-horse-2"))},
        {ops::kAuthReauthenticate, credentials(QStringLiteral("ada@example.com"))},
        {ops::kAuthDeleteUser, {}},
        {ops::kAuthSendEmailVerification, {}},
        {ops::kAuthGenerateTotpSecret, {}},
        {ops::kAuthEnrollTotp, QCborMap {{QLatin1String("enrollmentSessionId"), QStringLiteral("x")}, {QLatin1String("code"), QStringLiteral("123456")}}},
        {ops::kAuthEnrolledFactors, {}},
        {ops::kAuthUnenroll, arg("factorUid", QStringLiteral("x"))},
    };
    for (const auto& r : requests)
        EXPECT_EQ(errorCode(c.call(r.op, r.args)), QStringLiteral("unauthenticated")) << r.op.toStdString();
    // The action codes are their own proof; a bad one is refused as the service refuses it.
    EXPECT_EQ(errorCode(c.call(ops::kAuthApplyActionCode, arg("code", QStringLiteral("bogus")))), QStringLiteral("invalid-action-code"));
    EXPECT_EQ(errorCode(c.call(ops::kAuthVerifyPasswordResetCode, arg("code", QStringLiteral("bogus")))),
        QStringLiteral("invalid-action-code"));
    EXPECT_EQ(errorCode(c.call(ops::kAuthSendPasswordResetEmail, arg("email", QStringLiteral("not an address")))),
        QStringLiteral("invalid-email"));
    // Arguments of the wrong type are refused before the service sees them.
    auto signedIn = f.signedUpClient(QStringLiteral("bob@example.com"));
    // A number where text is expected.
    EXPECT_EQ(errorCode(signedIn->call(ops::kAuthUpdateProfile, QCborMap {{QLatin1String("displayName"), 7}})),
        QStringLiteral("invalid-argument"));
    // Text of 300 characters is the right type but too long, and gets the same error.
    EXPECT_EQ(errorCode(signedIn->call(ops::kAuthUpdateProfile, arg("displayName", QString(300, u'x')))),
        QStringLiteral("invalid-argument"));
    // Leaves the password out altogether.
    EXPECT_EQ(errorCode(signedIn->call(ops::kAuthUpdatePassword, {})), QStringLiteral("invalid-argument"));
}

// Follows one account with two sessions, and a second account beside it, through a profile change,
// a password change and a deletion. The order matters: the password change ends the second
// session, and the deletion relies on the sign-in still being recent after the re-authentication.
TEST(OrvelloServerAccounts, ProfilePasswordAndDeletionActForTheConnectionsUserWithTheServicesRules)
{
    // Sessions are looked at on every request here.
    // Hashing at the real cost, so that the requests overlap.
    ServerFixture f(wire::kDefaultMaxFrameBytes, {}, std::chrono::milliseconds(0), std::chrono::seconds(30), openAccess(), false);
    const QString email = QStringLiteral("ada@example.com");
    QString token;
    auto c = f.signedUpClient(email, nullptr, &token);
    QString otherToken;
    auto other = signedInClient(f, email, kPassword, &otherToken);
    auto bystander = f.signedUpClient(QStringLiteral("bob@example.com"));

    const auto named = c->call(ops::kAuthUpdateProfile,
        QCborMap {{QLatin1String("displayName"), QStringLiteral("Ada")}, {QLatin1String("photoUrl"), QStringLiteral("https://example.com/a.png")}});
    ASSERT_FALSE(named.isError()) << errorCode(named).toStdString();
    EXPECT_EQ(userOf(named).value(QLatin1String("displayName")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(userOf(named).value(QLatin1String("photoUrl")).toString(), QStringLiteral("https://example.com/a.png"));
    // A field left out stays; an empty one clears.
    const auto cleared = c->call(ops::kAuthUpdateProfile, arg("photoUrl", QString()));
    EXPECT_EQ(userOf(cleared).value(QLatin1String("displayName")).toString(), QStringLiteral("Ada"));
    EXPECT_TRUE(userOf(cleared).value(QLatin1String("photoUrl")).toString().isEmpty());
    // The name was set through the other connection, so seeing it here shows that the profile
    // belongs to the account and not to the session.
    const auto resumed = other->call(ops::kAuthResume, arg("token", otherToken));
    EXPECT_EQ(resumed.result.toMap().value(QLatin1String("displayName")).toString(), QStringLiteral("Ada"));

    // A password change needs a recent sign-in, proven again with the password.
    f.now = f.now.addSecs(10 * 60);
    const QString newPassword = QStringLiteral("Another-horse-2");
    // The clock stands ten minutes past the sign-in, which is too old for this request.
    EXPECT_EQ(errorCode(c->call(ops::kAuthUpdatePassword, arg("password", newPassword))), QStringLiteral("requires-recent-login"));
    EXPECT_EQ(errorCode(c->call(ops::kAuthReauthenticate, credentials(email, QStringLiteral("Wrong-horse-9")))),
        QStringLiteral("invalid-credential"));
    // Bob's credentials are correct, but proving another account does not count for this
    // connection.
    EXPECT_EQ(errorCode(c->call(ops::kAuthReauthenticate, credentials(QStringLiteral("bob@example.com")))),
        QStringLiteral("user-mismatch"));
    // From here the sign-in is recent again. The refused weak password does not use that up, as
    // the next change goes through without a new proof.
    ASSERT_FALSE(c->call(ops::kAuthReauthenticate, credentials(email)).isError());
    EXPECT_EQ(errorCode(c->call(ops::kAuthUpdatePassword, arg("password", QStringLiteral("abc")))), QStringLiteral("weak-password"));
    ASSERT_FALSE(c->call(ops::kAuthUpdatePassword, arg("password", newPassword)).isError());

    // The account's other session ended; this connection's and other users' go on.
    EXPECT_EQ(errorCode(other->call(ops::kGet, pathArgs(QStringLiteral("groups/g")))), QStringLiteral("unauthenticated"));
    EXPECT_FALSE(resumes(f, otherToken));
    EXPECT_TRUE(resumes(f, token));
    EXPECT_FALSE(c->call(ops::kGet, pathArgs(QStringLiteral("groups/g"))).isError());
    EXPECT_FALSE(bystander->call(ops::kGet, pathArgs(QStringLiteral("groups/g"))).isError());
    // A new connection, so that nothing but the old password is being tested.
    TestClient old(f.url());
    EXPECT_EQ(errorCode(old.call(ops::kAuthSignIn, credentials(email))), QStringLiteral("invalid-credential"));
    // The helper itself expects the sign-in to succeed, so the returned client can be dropped.
    signedInClient(f, email, newPassword);

    // Deleting the account signs the connection out and ends its sessions.
    ASSERT_FALSE(c->call(ops::kAuthDeleteUser).isError());
    // The connection stays open after the deletion and simply counts as signed out.
    EXPECT_EQ(errorCode(c->call(ops::kGet, pathArgs(QStringLiteral("groups/g")))), QStringLiteral("unauthenticated"));
    EXPECT_FALSE(resumes(f, token));
    TestClient gone(f.url());
    // A deleted account answers just as a wrong password does.
    EXPECT_EQ(errorCode(gone.call(ops::kAuthSignIn, credentials(email, newPassword))), QStringLiteral("invalid-credential"));
    EXPECT_FALSE(bystander->call(ops::kGet, pathArgs(QStringLiteral("groups/g"))).isError());
}

// Takes a password reset and an address verification from the request, through the outbox, to the
// use of the code. The codes are read from the service by a testing call, while the mail is
// checked separately as a file and by its delivery signal.
TEST(OrvelloServerAccounts, ResetAndVerificationMailGoesThroughTheServersOwnWorkerAndTheCodesWork)
{
    ServerFixture f;
    const QString email = QStringLiteral("ada@example.com");
    QString token;
    auto c = f.signedUpClient(email, nullptr, &token);
    QString otherToken;
    // Creates a second session and keeps just its token, to see later that the reset ends it too.
    signedInClient(f, email, kPassword, &otherToken);
    // Set up before the first request so that no delivery is missed. The count runs on through the
    // test: 1 after the reset mail, 2 after the verification mail.
    QSignalSpy delivered(&f.server->mailWorker(), &platform::MailWorker::deliveryFinished);
    const QDir outbox(f.server->mailWorker().outboxDirectory());

    // An address without an account answers the same and is sent nothing.
    TestClient anonymous(f.url());
    ASSERT_FALSE(anonymous.call(ops::kAuthSendPasswordResetEmail, arg("email", QStringLiteral("nobody@example.com"))).isError());
    ASSERT_FALSE(anonymous.call(ops::kAuthSendPasswordResetEmail, arg("email", email)).isError());
    // Two requests were made, the unknown address first, yet one delivery and one file are
    // expected, and that file has to contain the account's address.
    ASSERT_TRUE(testing_support::waitUntil([&] { return delivered.count() == 1; }));
    EXPECT_EQ(delivered.at(0).at(1).toString(), QStringLiteral("SUCCESS"));
    const QStringList files = outbox.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile message(outbox.filePath(files.at(0)));
    ASSERT_TRUE(message.open(QIODevice::ReadOnly));
    EXPECT_TRUE(message.readAll().contains(email.toUtf8()));
    // Kept apart from the served store, which every client may read.
    docstore::QueryDefinition mail;
    // Asks for the collection as a signed-in client would and expects it to be empty, although a
    // message has just been sent.
    mail.collectionPath = QStringLiteral("mail");
    EXPECT_TRUE(docPathsOf(c->call(ops::kQuery, QCborMap {{QLatin1String("query"), wire::toCbor(mail)}})).isEmpty());

    const QString code = f.server->auth().lastActionCodeForTesting(email, platform::AccountMail::Kind::ResetPassword);
    ASSERT_FALSE(code.isEmpty());
    // Verifying does not spend the code, as confirming with it still works afterwards.
    const auto verified = anonymous.call(ops::kAuthVerifyPasswordResetCode, arg("code", code));
    EXPECT_EQ(verified.result.toMap().value(QLatin1String("email")).toString(), email);
    const QString newPassword = QStringLiteral("Another-horse-2");
    ASSERT_FALSE(anonymous.call(ops::kAuthConfirmPasswordReset,
                              QCborMap {{QLatin1String("code"), code}, {QLatin1String("password"), newPassword}})
                     .isError());
    // Spent; and every session of the account ended with the old password.
    EXPECT_EQ(errorCode(anonymous.call(ops::kAuthConfirmPasswordReset,
                  QCborMap {{QLatin1String("code"), code}, {QLatin1String("password"), newPassword}})),
        QStringLiteral("invalid-action-code"));
    // Both sessions predate the reset, one with an open connection and one without, and neither
    // may be resumed.
    EXPECT_FALSE(resumes(f, token));
    EXPECT_FALSE(resumes(f, otherToken));
    auto again = signedInClient(f, email, newPassword);

    // A reset proves the mailbox; a verification code does too, for the
    // signed-in connection that applies it.
    auto fresh = f.signedUpClient(QStringLiteral("bob@example.com"));
    ASSERT_FALSE(fresh->call(ops::kAuthSendEmailVerification).isError());
    // Waits for the second delivery, after which the code for Bob's address can be fetched.
    ASSERT_TRUE(testing_support::waitUntil([&] { return delivered.count() == 2; }));
    const QString verification = f.server->auth().lastActionCodeForTesting(QStringLiteral("bob@example.com"), platform::AccountMail::Kind::VerifyEmail);
    const auto applied = fresh->call(ops::kAuthApplyActionCode, arg("code", verification));
    ASSERT_FALSE(applied.isError()) << errorCode(applied).toStdString();
    EXPECT_TRUE(userOf(applied).value(QLatin1String("emailVerified")).toBool());
}

// Covers the second factor from enrolment to removal. Time moves 50 minutes over the ten failed
// sign-ins, then one minute to find the account locked, then 15 more until the lock has run out,
// so by the end the first sign-in is long past being recent.
TEST(OrvelloServerAccounts, TotpEnrolmentBelongsToItsSessionAndFailedCodesLockAsLocally)
{
    ServerFixture f;
    const QString email = QStringLiteral("ada@example.com");
    auto c = f.signedUpClient(email);
    // Same account, different session, which is the one difference that matters to the first check
    // below.
    auto sameUser = signedInClient(f, email);

    // A set-up started on one session cannot be finished on another.
    const auto generated = c->call(ops::kAuthGenerateTotpSecret);
    const QCborMap secret = generated.result.toMap().value(QLatin1String("secret")).toMap();
    const QByteArray raw = platform::totp::base32Decode(secret.value(QLatin1String("secretKey")).toString()).value_or(QByteArray());
    // The same arguments are sent on both sessions. The clock does not move in between, so the
    // code stays valid until the right session uses it.
    const QCborMap enrolment {{QLatin1String("enrollmentSessionId"), secret.value(QLatin1String("enrollmentSessionId"))},
        {QLatin1String("code"), platform::totp::code(raw, f.now.toSecsSinceEpoch())}};
    // This refusal leaves the set-up intact, since the session that started it still completes it
    // below.
    EXPECT_EQ(errorCode(sameUser->call(ops::kAuthEnrollTotp, enrolment)), QStringLiteral("session-expired"));
    // It outlives the sign-ins of other connections meanwhile.
    signedInClient(f, email);
    f.signedUpClient(QStringLiteral("bob@example.com"));
    ASSERT_FALSE(c->call(ops::kAuthEnrollTotp, enrolment).isError());
    // Filled in by hand instead of through enrol(), because the enrolment has to be tried on the
    // wrong session first.
    Authenticator app;
    app.secret = raw;
    const auto factors = c->call(ops::kAuthEnrolledFactors).result.toMap().value(QLatin1String("factors")).toArray();
    ASSERT_EQ(factors.size(), 1);
    EXPECT_EQ(factors.at(0).toMap().value(QLatin1String("factorId")).toString(), QStringLiteral("totp"));
    app.factorUid = factors.at(0).toMap().value(QLatin1String("uid")).toString();

    // Ten wrong codes, each after a right password, lock the account as the
    // embedded service does.
    for (int i = 0; i < 10; ++i) {
        // Attempts five minutes apart still add up, and the right password before each one does
        // not reset the count.
        f.now = f.now.addSecs(5 * 60);
        TestClient attempt(f.url());
        // Reads the raw answer, because the resolverId needed for the next step sits inside the
        // error.
        const QCborMap challenged = attempt.waitAnswer(attempt.send(ops::kAuthSignIn, credentials(email)));
        const QCborMap error = challenged.value(QLatin1String("error")).toMap();
        ASSERT_EQ(error.value(QLatin1String("code")).toString(), QStringLiteral("multi-factor-auth-required")) << i;
        EXPECT_EQ(errorCode(attempt.call(ops::kAuthResolveSecondFactor,
                      QCborMap {{QLatin1String("resolverId"), error.value(QLatin1String("resolverId"))},
                          {QLatin1String("code"), app.wrongCode(f.now)}})),
            QStringLiteral("invalid-verification-code"))
            << i;
    }
    f.now = f.now.addSecs(60);
    TestClient locked(f.url());
    // The password is right, so this refusal comes from the lock and not from the credentials.
    EXPECT_EQ(errorCode(locked.call(ops::kAuthSignIn, credentials(email))), QStringLiteral("too-many-requests"));

    // Re-authenticating asks for the code too, and keeps the connection's session.
    f.now = f.now.addSecs(15 * 60);
    // Sixteen minutes after the last wrong code the lock is over, and the password is accepted as
    // far as the second step.
    const QCborMap challenged = c->waitAnswer(c->send(ops::kAuthReauthenticate, credentials(email)));
    const QCborMap error = challenged.value(QLatin1String("error")).toMap();
    ASSERT_EQ(error.value(QLatin1String("code")).toString(), QStringLiteral("multi-factor-auth-required"));
    // The password alone is half a proof: until the code is resolved, the sign-in still counts as
    // old.
    EXPECT_EQ(errorCode(c->call(ops::kAuthUnenroll, arg("factorUid", app.factorUid))), QStringLiteral("requires-recent-login"));
    const auto proven = c->call(ops::kAuthResolveSecondFactor,
        QCborMap {{QLatin1String("resolverId"), error.value(QLatin1String("resolverId"))}, {QLatin1String("code"), app.code(f.now)}});
    ASSERT_FALSE(proven.isError()) << errorCode(proven).toStdString();
    // Refused for the unknown factor and no longer for the old sign-in, which shows that the proof
    // took effect.
    EXPECT_EQ(errorCode(c->call(ops::kAuthUnenroll, arg("factorUid", QStringLiteral("not-a-factor")))),
        QStringLiteral("multi-factor-info-not-found"));
    ASSERT_FALSE(c->call(ops::kAuthUnenroll, arg("factorUid", app.factorUid)).isError());
    EXPECT_TRUE(c->call(ops::kAuthEnrolledFactors).result.toMap().value(QLatin1String("factors")).toArray().isEmpty());
    EXPECT_FALSE(c->call(ops::kGet, pathArgs(QStringLiteral("groups/g"))).isError());
}

// A password change waits for its hash with the connection's user lent to
// the account service; a sign-up hashing at the same time on another
// connection must neither end that session nor have it end its own.
TEST(OrvelloServerAccounts, AccountRequestsOfManyConnectionsAtOnceEachActForTheirOwnUser)
{
    ServerFixture f(wire::kDefaultMaxFrameBytes, {}, std::chrono::milliseconds(0));
    const QString email = QStringLiteral("ada@example.com");
    QString token;
    auto c = f.signedUpClient(email, nullptr, &token);
    QString otherToken;
    auto other = signedInClient(f, email, kPassword, &otherToken);

    std::vector<std::unique_ptr<TestClient>> newcomers;
    std::vector<qint64> signUps;
    // Sent without waiting, so that the change, the three sign-ups and the rename are under way
    // together.
    const qint64 change = c->send(ops::kAuthUpdatePassword, arg("password", QStringLiteral("Another-horse-2")));
    for (int i = 0; i < 3; ++i) {
        newcomers.push_back(std::make_unique<TestClient>(f.url()));
        // Request ids and clients share an index, so signUps[i] is to be awaited on newcomers[i].
        signUps.push_back(newcomers.back()->send(ops::kAuthSignUp, credentials(QStringLiteral("new%1@example.com").arg(i))));
    }
    // Comes from the very session that the password change ends, so two outcomes are possible, as
    // checked below.
    const qint64 rename = other->send(ops::kAuthUpdateProfile, arg("displayName", QStringLiteral("Other")));
    ASSERT_FALSE(c->waitResponse(change).isError());
    for (size_t i = 0; i < newcomers.size(); ++i) {
        const auto r = newcomers[i]->waitResponse(signUps[i]);
        ASSERT_FALSE(r.isError()) << errorCode(r).toStdString();
        // Had a sign-up been mixed up with another user's request, its token or its connection
        // would fail here.
        EXPECT_TRUE(resumes(f, r.result.toMap().value(QLatin1String("token")).toString())) << i;
        EXPECT_FALSE(newcomers[i]->call(ops::kGet, pathArgs(QStringLiteral("groups/g"))).isError()) << i;
    }
    // The rename ran after the change had ended its session, or before it.
    const QString renamed = errorCode(other->waitResponse(rename));
    // An empty code means the rename succeeded. Any other error than unauthenticated would mean it
    // ran in a wrong state.
    EXPECT_TRUE(renamed.isEmpty() || renamed == QStringLiteral("unauthenticated")) << renamed.toStdString();
    EXPECT_TRUE(resumes(f, token));
    EXPECT_FALSE(resumes(f, otherToken));
    // Once the requests are done, no connection's user may be left set in the service.
    EXPECT_FALSE(f.server->auth().currentUser());
}

// Drives requests that succeed and requests that are refused, gathers the passwords, codes and
// tokens they used in secrets, and then searches the captured log for each of them. The replies
// are mostly ignored, since the logging is what counts.
TEST(OrvelloServerAccounts, PasswordsCodesAndTokensAreNeverLogged)
{
    ServerFixture f;
    // Declared after the server, so it covers the requests from the first sign-up on and is gone
    // before the server shuts down.
    LogCapture log;
    const QString email = QStringLiteral("ada@example.com");
    QString token;
    auto c = f.signedUpClient(email, nullptr, &token);
    QStringList secrets {kPassword, token};
    const QString wrong = QStringLiteral("Wrong-horse-9");
    const QString newPassword = QStringLiteral("Another-horse-2");
    secrets << wrong << newPassword;
    c->call(ops::kAuthReauthenticate, credentials(email, wrong));
    c->call(ops::kAuthUpdatePassword, arg("password", newPassword));
    c->call(ops::kAuthUpdatePassword, arg("password", QStringLiteral("abc")));
    const Authenticator app = enrol(f, *c);
    // The clock has not moved since enrol(), so this is the same code that was sent there.
    secrets << app.code(f.now);
    c->call(ops::kAuthSendEmailVerification);
    const QString verification = f.server->auth().lastActionCodeForTesting(email, platform::AccountMail::Kind::VerifyEmail);
    secrets << verification;
    c->call(ops::kAuthApplyActionCode, arg("code", verification));
    // The second use of the same code is refused, which produces the log line looked for below.
    c->call(ops::kAuthApplyActionCode, arg("code", verification));
    TestClient anonymous(f.url());
    anonymous.call(ops::kAuthSendPasswordResetEmail, arg("email", email));
    const QString reset = f.server->auth().lastActionCodeForTesting(email, platform::AccountMail::Kind::ResetPassword);
    secrets << reset;
    anonymous.call(ops::kAuthVerifyPasswordResetCode, arg("code", reset));
    anonymous.call(ops::kAuthConfirmPasswordReset, QCborMap {{QLatin1String("code"), reset}, {QLatin1String("password"), QStringLiteral("Third-horse-3")}});
    // Sends the spent code and the new password again, so that a refused reset is covered as well
    // as a successful one.
    anonymous.call(ops::kAuthConfirmPasswordReset, QCborMap {{QLatin1String("code"), reset}, {QLatin1String("password"), QStringLiteral("Third-horse-3")}});
    secrets << QStringLiteral("Third-horse-3");
    // The reset has ended this session, so a token that is turned down passes through the log too.
    anonymous.call(ops::kAuthResume, arg("token", token));

    // The check for a known refusal comes first, because a capture that caught nothing would pass
    // the search for secrets.
    const QStringList lines = log.lines();
    // The refusals were logged, by name only.
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("refused auth.applyActionCode invalid-action-code"))) << lines.join(u'\n').toStdString();
    for (const QString& secret : secrets) {
        // Every line contains the empty string, so a code that could not be fetched has to stop
        // the test here, not show up as a leak.
        ASSERT_FALSE(secret.isEmpty());
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// The server's constructor is expected to throw for a file that is missing and for one without
// content, so a bad set-up shows at the start and not with the first mail.
TEST(OrvelloServerAccounts, AnSmtpPasswordFileThatCannotBeUsedStopsTheStartClearly)
{
    QTemporaryDir dir;
    QFile empty(dir.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // Opening for writing created the file; closed without a write, it exists with zero bytes.
    empty.close();
    const struct {
        const char* name;
        QString file;
        // Both cases share the error code, so a part of the message tells them apart.
        const char* messagePart;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("missing")), "Cannot read the SMTP password file"},
        {"empty", empty.fileName(), "is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.minimalPasswordHashing = true;
        // Port 0 lets the system choose a free port.
        config.options.listenPort = 0;
        config.options.smtpUrl = QStringLiteral("smtps://127.0.0.1:1");
        config.options.smtpUsername = QStringLiteral("mailer");
        config.options.smtpPasswordFile = c.file;
        try {
            orvello::server::OrvelloServer server(config);
            // Reached when the constructor returns, which would mean the unusable file was
            // accepted.
            ADD_FAILURE() << "started";
        } catch (const platform::ServiceError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
        }
    }
}

// Account requests queued behind one that is hashing are failed when the
// server stops, not left suspended for good.
TEST(OrvelloServerAccounts, StoppingWithAccountRequestsWaitingTheirTurnLeavesNothingBehind)
{
    // Hashing at the real cost, so that the other requests are still waiting.
    auto f = std::make_unique<ServerFixture>(wire::kDefaultMaxFrameBytes, orvello::server::ServerOptions {},
        std::chrono::seconds(60), std::chrono::seconds(30), openAccess(), false);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<TestClient>(f->url()));
        // Not awaited, so the three sign-ups reach the server without one waiting for the reply to
        // another.
        clients.back()->send(ops::kAuthSignUp, credentials(QStringLiteral("late%1@example.com").arg(i)));
    }
    // Waits until the first hash is counted. Stopping earlier could find nothing under way, and
    // the test would not cover a request interrupted in its hash.
    ASSERT_TRUE(testing_support::waitUntil([&] { return f->server->auth().passwordHashesForTesting() == 1; }));
    // Destroys the server while the clients are still connected and their requests unanswered.
    f.reset();
    for (auto& c : clients)
        EXPECT_TRUE(c->waitClosed());
    // The interrupted hash may still be running on the global pool. Once it has finished, the two
    // calls below deliver what it posted, so a late result that still reached for the destroyed
    // server would do so inside this test and not in a later one.
    QThreadPool::globalInstance()->waitForDone(20000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
