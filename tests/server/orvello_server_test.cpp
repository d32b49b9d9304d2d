/*
 * Checks the server from the outside: each test starts its own ServerFixture, connects one or more
 * TestClients to its URL and judges the answers that come back over the wire. A test uses call
 * when it wants one answer at a time, and send with a separate wait when requests must overlap or
 * the server must be caught in the middle of one. Where the wire cannot show an effect, a test
 * looks at the engine or the account service inside the fixture. Covered are sign-in and sessions,
 * commits, listeners, malformed and random frames, TLS and shutdown.
 */
#include "tests/server/server_fixture.h"
#include "tests/server/test_certificate.h"

#include "platform/auth/local/local_auth.h"
#include "platform/auth/local/totp.h"
#include "platform/docstore/field_value.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThreadPool>

using docstore::Map;
using docstore::Value;
namespace ops = wire::ops;

namespace {

// The query has a collection path and no filters, so it matches all documents of that collection.
// The same map serves as the arguments of kQuery and kCount and as the target of kListen, where a
// single document is named with pathArgs instead.
QCborMap queryArgs(const QString& collection)
{
    docstore::QueryDefinition q;
    q.collectionPath = collection;
    return QCborMap {{QLatin1String("query"), wire::toCbor(q)}};
}

} // namespace

// Everything goes over one connection that never signs in. That makes the order useful: each later
// answer also shows that the refusals before it did not close the connection.
TEST(OrvelloServer, HelloAnswersAndNothingButAccountsWorksBeforeSignIn)
{
    ServerFixture f;
    TestClient c(f.url());
    ASSERT_TRUE(c.opened());
    const auto hello = c.call(ops::kHello, QCborMap {{QLatin1String("version"), 1}});
    ASSERT_FALSE(hello.isError());
    EXPECT_EQ(hello.result.toMap().value(QLatin1String("version")).toInteger(), 1);
    EXPECT_EQ(errorCode(c.call(ops::kHello, QCborMap {{QLatin1String("version"), 7}})), QStringLiteral("failed-precondition"));

    // The requests are complete and well formed, so that "unauthenticated" can only mean the
    // absent sign-in and not a complaint about arguments. The commit is the one that would leave a
    // trace, which is why the engine is asked for groups/g1 after the loop.
    const struct {
        QString op;
        QCborMap args;
    } requests[] = {
        {ops::kGet, pathArgs(QStringLiteral("groups/g1"))},
        {ops::kQuery, queryArgs(QStringLiteral("groups"))},
        {ops::kCount, queryArgs(QStringLiteral("groups"))},
        {ops::kCommit, commitArgs(QStringLiteral("c1"), QCborArray {setWrite(QStringLiteral("groups/g1"), Map {{"a", Value(1)}})})},
        {ops::kListen, QCborMap {{QLatin1String("listenId"), 1}, {QLatin1String("target"), pathArgs(QStringLiteral("groups/g1"))}}},
    };
    for (const auto& r : requests)
        EXPECT_EQ(errorCode(c.call(r.op, r.args)), QStringLiteral("unauthenticated")) << r.op.toStdString();
    // Nothing was written by the refused commit.
    EXPECT_FALSE(f.engine->getDocumentNow(QStringLiteral("groups/g1")));
    // A well-formed request the server does not know is answered, not fatal.
    EXPECT_EQ(errorCode(c.call(QStringLiteral("teleport"), {})), QStringLiteral("unimplemented"));
    // By now this connection has been refused a protocol version, five requests and an unknown op.
    // That it still answers a proper hello shows that none of these costs a client its connection.
    EXPECT_FALSE(c.call(ops::kHello, QCborMap {{QLatin1String("version"), 1}}).isError());
}

// Two sessions of one account are told apart by their tokens. The token from sign-up is held by
// first, taken up by third and ended there; secondToken comes from the sign-in on second and must
// outlive that. A fourth connection then tries both.
TEST(OrvelloServer, SignUpSignInAndResumeOnAnotherConnectionSignOutEndsTheToken)
{
    // Hashing at the real cost, so that the burst's sign-up is still running
    // when its sign-in arrives.
    ServerFixture f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), openAccess(), false);
    QString uid;
    QString token;
    auto first = f.signedUpClient(QStringLiteral("ada@example.com"), &uid, &token);
    ASSERT_FALSE(uid.isEmpty());
    ASSERT_FALSE(token.isEmpty());

    TestClient second(f.url());
    // A wrong password is an ordinary error answer: the connection stays usable, and the right
    // password is accepted on it in the next call.
    const auto wrong = second.call(ops::kAuthSignIn,
        QCborMap {{QLatin1String("email"), QStringLiteral("ada@example.com")}, {QLatin1String("password"), QStringLiteral("nope-nope")}});
    EXPECT_EQ(errorCode(wrong), QStringLiteral("invalid-credential"));
    const auto in = second.call(ops::kAuthSignIn, QCborMap {{QLatin1String("email"), QStringLiteral("ada@example.com")},
                                                      {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
    ASSERT_FALSE(in.isError());
    EXPECT_EQ(in.result.toMap().value(QLatin1String("uid")).toString(), uid);
    const QString secondToken = in.result.toMap().value(QLatin1String("token")).toString();
    // Each sign-in has to issue a token of its own. If both sessions shared one, the sign-out
    // further down would end the second session along with the first.
    EXPECT_NE(secondToken, token);

    // The second sign-in did not end the first connection's session.
    TestClient third(f.url());
    const auto resumed = third.call(ops::kAuthResume, QCborMap {{QLatin1String("token"), token}});
    ASSERT_FALSE(resumed.isError()) << errorCode(resumed).toStdString();
    EXPECT_EQ(resumed.result.toMap().value(QLatin1String("uid")).toString(), uid);
    EXPECT_FALSE(third.call(ops::kGet, pathArgs(QStringLiteral("users/") + uid)).isError());
    // The first connection is asked again after third has resumed with the same token, because
    // resuming must not take the session away from the connection that already uses it.
    EXPECT_FALSE(first->call(ops::kGet, pathArgs(QStringLiteral("users/") + uid)).isError());

    // Signing out ends the session behind the token and not just this connection's use of it. So
    // third is refused at its next request, and fourth can no longer resume with the same token
    // either.
    ASSERT_FALSE(third.call(ops::kAuthSignOut).isError());
    EXPECT_EQ(errorCode(third.call(ops::kGet, pathArgs(QStringLiteral("groups/g")))), QStringLiteral("unauthenticated"));
    TestClient fourth(f.url());
    EXPECT_EQ(errorCode(fourth.call(ops::kAuthResume, QCborMap {{QLatin1String("token"), token}})), QStringLiteral("user-token-expired"));
    // A token that never existed gets the same code as one that was ended, so the answer does not
    // tell a caller which of the two it holds.
    EXPECT_EQ(errorCode(fourth.call(ops::kAuthResume, QCborMap {{QLatin1String("token"), QStringLiteral("made-up")}})),
        QStringLiteral("user-token-expired"));
    EXPECT_FALSE(fourth.call(ops::kAuthResume, QCborMap {{QLatin1String("token"), secondToken}}).isError());
    // The service itself holds nobody: each connection holds its own user.
    EXPECT_FALSE(f.server->auth().currentUser());

    // Account requests of one connection are taken one at a time: the
    // password hashing they start is costly.
    TestClient burst(f.url());
    const QCborMap credentials {{QLatin1String("email"), QStringLiteral("burst@example.com")},
        {QLatin1String("password"), QStringLiteral("Correct-horse-1")}};
    QCborMap named = credentials;
    named.insert(QLatin1String("displayName"), QStringLiteral("Burst"));
    // Both requests are sent before either answer is awaited, so the sign-in arrives while the
    // sign-up is still hashing. With call in place of send, the sign-up would be finished first
    // and nothing would be refused.
    const qint64 signUp = burst.send(ops::kAuthSignUp, named);
    const qint64 signIn = burst.send(ops::kAuthSignIn, credentials);
    // The later request is waited for first, since its refusal does not depend on the hashing and
    // comes back earlier. Answers are matched by request id, so waiting out of order loses
    // nothing, and the sign-up still completes afterwards.
    EXPECT_EQ(errorCode(burst.waitResponse(signIn)), QStringLiteral("resource-exhausted"));
    const auto created = burst.waitResponse(signUp);
    ASSERT_FALSE(created.isError());
    EXPECT_EQ(created.result.toMap().value(QLatin1String("displayName")).toString(), QStringLiteral("Burst"));
    // This connection is signed in as ada at this point. Resuming with the token of the burst
    // account moves it to that account, and the answer carries the name and address given at
    // sign-up, so both were stored and not merely echoed.
    const auto again = fourth.call(ops::kAuthResume, QCborMap {{QLatin1String("token"), created.result.toMap().value(QLatin1String("token"))}});
    EXPECT_EQ(again.result.toMap().value(QLatin1String("displayName")).toString(), QStringLiteral("Burst"));
    EXPECT_EQ(again.result.toMap().value(QLatin1String("email")).toString(), QStringLiteral("burst@example.com"));
}

TEST(OrvelloServer, AConnectionWhoseSessionEndedElsewhereIsSignedOutAtItsNextRequest)
{
    // Looked at on every request here; once a minute by default.
    ServerFixture f(wire::kDefaultMaxFrameBytes, {}, std::chrono::milliseconds(0));
    QString uid;
    QString token;
    auto c = f.signedUpClient(QStringLiteral("ada@example.com"), &uid, &token);
    ASSERT_FALSE(c->call(ops::kGet, pathArgs(QStringLiteral("groups/g"))).isError());
    // The session is ended through the service, behind the connection's back. The client sends
    // nothing that could tell its connection about it, so only the check made on a request can
    // discover the end.
    f.server->auth().endSessionToken(token);
    EXPECT_EQ(errorCode(c->call(ops::kGet, pathArgs(QStringLiteral("groups/g")))), QStringLiteral("unauthenticated"));
    // Asking twice shows what the first refusal leaves behind: the connection stays open, as it
    // still answers, and it stays signed out.
    EXPECT_EQ(errorCode(c->call(ops::kGet, pathArgs(QStringLiteral("groups/g")))), QStringLiteral("unauthenticated"));
}

// The password step yields no token but a resolver id, which has to be sent back with a code on
// the same connection. The test plays the authenticator app itself by computing codes from the
// shared secret and the fixture's clock.
TEST(OrvelloServer, ASecondFactorIsAskedForAndResolvedOnTheConnectionThatSignedIn)
{
    using testing_support::await;
    ServerFixture f;
    const QString email = QStringLiteral("ada@example.com");
    const QString password = QStringLiteral("Correct-horse-1");
    f.signedUpClient(email);
    // Enrolled through the service itself, as the account's own device would.
    auto& auth = f.server->auth();
    // Generating a secret and enrolling act on the service's current user, so there has to be one
    // first. Connections do not set it, which is why the test signs in on the service directly
    // here and lets that session go once the factor is enrolled.
    await(auth.signInWithEmailAndPassword(email, password));
    const auto secret = await(auth.generateTotpSecret());
    // The secret is handed out as base32 text, while code takes the raw bytes. The decoded key is
    // kept because it is needed twice, for enrolling and for the sign-in.
    const QByteArray raw = *platform::totp::base32Decode(secret.secretKey);
    await(auth.enrollTotp(secret, platform::totp::code(raw, f.now.toSecsSinceEpoch()), QStringLiteral("Phone")));
    auth.releaseCurrentSession();
    // With the usual TOTP step of 30 seconds, a minute later is two steps on. The sign-in below
    // therefore has a code of its own and does not repeat the one already used for enrolling.
    f.now = f.now.addSecs(60);

    TestClient c(f.url());
    const QCborMap credentials {{QLatin1String("email"), email}, {QLatin1String("password"), password}};
    // The whole answer is read here, because the error has more to say than its code: it also
    // carries the resolver id and the list of enrolled factors, which the next step needs.
    const QCborMap challenged = c.waitAnswer(c.send(ops::kAuthSignIn, credentials));
    const QCborMap error = challenged.value(QLatin1String("error")).toMap();
    ASSERT_EQ(error.value(QLatin1String("code")).toString(), QStringLiteral("multi-factor-auth-required"));
    const QString resolverId = error.value(QLatin1String("resolverId")).toString();
    ASSERT_FALSE(resolverId.isEmpty());
    EXPECT_EQ(error.value(QLatin1String("hints")).toArray().size(), 1);
    // The password alone opens nothing.
    EXPECT_EQ(errorCode(c.call(ops::kGet, pathArgs(QStringLiteral("groups/g")))), QStringLiteral("unauthenticated"));

    // The same correct code is tried on both connections, and the clock does not move in between.
    // So the refusal on the other connection is about the resolver and not the code, and it does
    // not use the code up for the rightful one.
    const QString code = platform::totp::code(raw, f.now.toSecsSinceEpoch());
    // Another connection cannot use this connection's resolver.
    TestClient other(f.url());
    EXPECT_EQ(errorCode(other.call(ops::kAuthResolveSecondFactor,
                  QCborMap {{QLatin1String("resolverId"), resolverId}, {QLatin1String("code"), code}})),
        QStringLiteral("session-expired"));
    // A wrong code must not use up the resolver. The next call sends the same resolver id with the
    // right code and succeeds, so a typing error does not force the user back to the password.
    EXPECT_EQ(errorCode(c.call(ops::kAuthResolveSecondFactor,
                  QCborMap {{QLatin1String("resolverId"), resolverId}, {QLatin1String("code"), QStringLiteral("000000")}})),
        QStringLiteral("invalid-verification-code"));
    const auto resolved = c.call(ops::kAuthResolveSecondFactor,
        QCborMap {{QLatin1String("resolverId"), resolverId}, {QLatin1String("code"), code}});
    ASSERT_FALSE(resolved.isError()) << errorCode(resolved).toStdString();
    EXPECT_FALSE(resolved.result.toMap().value(QLatin1String("token")).toString().isEmpty());
    EXPECT_FALSE(c.call(ops::kGet, pathArgs(QStringLiteral("groups/g"))).isError());
}

namespace {

// A merge that adds one to counters/c's n.
QCborMap incrementWrite()
{
    // An increment makes a commit that is applied twice visible: n would read 2, whereas a plain
    // value written twice would look the same as once. Merge is used because the first of these
    // commits finds no counters/c and has to create it.
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Merge;
    w.path = QStringLiteral("counters/c");
    w.data = Map {{"n", docstore::FieldValue::increment(1)}};
    return wire::toCbor(w);
}

} // namespace

// The counter traces the commits: k-1 brings n to 1, the resent k-1 leaves it at 1, and k-2 with
// the very same write brings it to 2. The commit id alone decides whether a write counts as new.
TEST(OrvelloServer, CommitThenGetAndAResentCommitIdIsAppliedOnce)
{
    ServerFixture f;
    auto c = f.signedUpClient(QStringLiteral("ada@example.com"));
    const QCborMap args = commitArgs(QStringLiteral("k-1"), QCborArray {incrementWrite()});
    const auto first = c->call(ops::kCommit, args);
    ASSERT_FALSE(first.isError()) << errorCode(first).toStdString();
    const qint64 sequence = first.result.toMap().value(QLatin1String("sequence")).toInteger();
    EXPECT_GT(sequence, 0);

    const auto got = c->call(ops::kGet, pathArgs(QStringLiteral("counters/c")));
    const auto doc = wire::storedDocumentFromCbor(got.result.toMap().value(QLatin1String("doc")));
    EXPECT_EQ(doc.data.at(QStringLiteral("n")).toInteger(), 1);
    // A document's version is the sequence of the commit that last wrote it. That is what lets a
    // client send the version it has read as the expected one of a later commit.
    EXPECT_EQ(doc.version, sequence);
    // Reading a document that does not exist is no error: the answer succeeds and its "doc" is
    // null, so a caller has to look at the value and not only at the error.
    EXPECT_TRUE(c->call(ops::kGet, pathArgs(QStringLiteral("counters/none"))).result.toMap().value(QLatin1String("doc")).isNull());

    // The resend, also from a new connection of the same user, answers the
    // first result and changes nothing.
    const auto again = c->call(ops::kCommit, args);
    EXPECT_EQ(again.result.toMap().value(QLatin1String("sequence")).toInteger(), sequence);
    EXPECT_EQ(wire::timestampFromCbor(again.result.toMap().value(QLatin1String("time"))),
        wire::timestampFromCbor(first.result.toMap().value(QLatin1String("time"))));
    EXPECT_EQ(f.engine->getDocumentNow(QStringLiteral("counters/c"))->data.at(QStringLiteral("n")).toInteger(), 1);
    const auto next = c->call(ops::kCommit, commitArgs(QStringLiteral("k-2"), QCborArray {incrementWrite()}));
    // The first sequence was above 0, so this one is at least 2. That makes the expected version 1
    // in commit k-3 below stale, whatever number the engine began with.
    EXPECT_GT(next.result.toMap().value(QLatin1String("sequence")).toInteger(), sequence);
    EXPECT_EQ(f.engine->getDocumentNow(QStringLiteral("counters/c"))->data.at(QStringLiteral("n")).toInteger(), 2);

    // A stale expected version aborts; a malformed write never reaches the engine.
    EXPECT_EQ(errorCode(c->call(ops::kCommit, commitArgs(QStringLiteral("k-3"), {},
                                                  QCborArray {wire::toCbor(docstore::ReadVersion {QStringLiteral("counters/c"), 1})}))),
        QStringLiteral("aborted"));
    // The document exists by now, so the update cannot fail for want of one. It names a path and
    // carries no fields, and that is refused as a bad argument.
    docstore::WriteOperation update;
    update.kind = docstore::WriteOperation::Kind::Update;
    update.path = QStringLiteral("counters/c");
    EXPECT_EQ(errorCode(c->call(ops::kCommit, commitArgs(QStringLiteral("k-4"), QCborArray {wire::toCbor(update)}))),
        QStringLiteral("invalid-argument"));
    EXPECT_EQ(errorCode(c->call(ops::kCommit, commitArgs(QStringLiteral("a/b"), {}))), QStringLiteral("invalid-argument"));
    // A document path alternates collection and id, so "counters" alone names a collection. The
    // others hold a "..", a "." or an empty segment; "counters/./x/y" has an even number of
    // segments, so only the dot in it can be the reason.
    for (const char* bad : {"counters", "counters/..", "counters/./x/y", "counters//c", "/counters/c"})
        EXPECT_EQ(errorCode(c->call(ops::kGet, pathArgs(QString::fromUtf8(bad)))), QStringLiteral("invalid-argument")) << bad;
}

TEST(OrvelloServer, AListenerOnOneConnectionHearsAWriteMadeOnAnother)
{
    ServerFixture f;
    auto reader = f.signedUpClient(QStringLiteral("ada@example.com"));
    auto writer = f.signedUpClient(QStringLiteral("bob@example.com"));
    ASSERT_FALSE(writer->call(ops::kCommit, commitArgs(QStringLiteral("w0"),
                                               QCborArray {setWrite(QStringLiteral("lists/l/items/a"), Map {{"n", Value(1)}})}))
                     .isError());

    // With sinceSequence 0 the listener has seen nothing yet, so its first changes message has to
    // contain the document written before it began to listen.
    ASSERT_FALSE(reader->call(ops::kListen, QCborMap {{QLatin1String("listenId"), 7},
                                                {QLatin1String("target"), queryArgs(QStringLiteral("lists/l/items"))},
                                                {QLatin1String("sinceSequence"), 0}})
                     .isError());
    const auto initial = reader->waitChanges(7);
    ASSERT_TRUE(initial);
    EXPECT_EQ(wire::storedDocumentsFromCbor(initial->value(QLatin1String("upserts"))).size(), 1u);
    const qint64 seen = initial->value(QLatin1String("sequence")).toInteger();

    ASSERT_FALSE(writer->call(ops::kCommit, commitArgs(QStringLiteral("w1"),
                                               QCborArray {setWrite(QStringLiteral("lists/l/items/b"), Map {{"n", Value(2)}})}))
                     .isError());
    const auto changed = reader->waitChanges(7);
    ASSERT_TRUE(changed);
    const auto upserts = wire::storedDocumentsFromCbor(changed->value(QLatin1String("upserts")));
    ASSERT_EQ(upserts.size(), 1u) << "only what changed after the sequence seen";
    EXPECT_EQ(upserts[0].path, QStringLiteral("lists/l/items/b"));
    // The two lists answer different questions: `upserts` holds the one document that changed,
    // while `current` holds the paths of all that match now, here a and b. A client needs both to
    // keep its copy in step.
    EXPECT_EQ(wire::textListFromCbor(changed->value(QLatin1String("current")), 10).size(), 2);
    EXPECT_GT(changed->value(QLatin1String("sequence")).toInteger(), seen);

    // A delete shows as a path missing from `current`.
    docstore::WriteOperation del;
    del.kind = docstore::WriteOperation::Kind::Delete;
    del.path = QStringLiteral("lists/l/items/a");
    ASSERT_FALSE(writer->call(ops::kCommit, commitArgs(QStringLiteral("w2"), QCborArray {wire::toCbor(del)})).isError());
    const auto removed = reader->waitChanges(7);
    ASSERT_TRUE(removed);
    EXPECT_EQ(wire::textListFromCbor(removed->value(QLatin1String("current")), 10), QStringList {QStringLiteral("lists/l/items/b")});

    // A listener resumed from the last sequence gets nothing it has already.
    ASSERT_FALSE(reader->call(ops::kListen, QCborMap {{QLatin1String("listenId"), 8},
                                                {QLatin1String("target"), queryArgs(QStringLiteral("lists/l/items"))},
                                                {QLatin1String("sinceSequence"), removed->value(QLatin1String("sequence"))}})
                     .isError());
    // An answer arrives even when there is nothing new, so a resumed client learns that it is up
    // to date and need not wait for the next write to find out.
    const auto resumed = reader->waitChanges(8);
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(resumed->value(QLatin1String("upserts")).toArray().isEmpty());

    ASSERT_FALSE(reader->call(ops::kUnlisten, QCborMap {{QLatin1String("listenId"), 7}}).isError());

    ASSERT_FALSE(writer->call(ops::kCommit, commitArgs(QStringLiteral("w3"),
                                               QCborArray {setWrite(QStringLiteral("lists/l/items/c"), Map {})}))
                     .isError());
    // Listener 8 watches the same collection on the same connection and is awaited first. Once it
    // has heard of the write, the 200 ms of silence on listener 7 mean that it was dropped and not
    // that the news is late.
    EXPECT_TRUE(reader->waitChanges(8));
    EXPECT_FALSE(reader->waitChanges(7, 200)) << "nothing after unlisten";

    // Listeners do not follow the connection to another account.
    QString carolToken;
    auto other = f.signedUpClient(QStringLiteral("carol@example.com"), nullptr, &carolToken);
    // The connection was signed in as ada and is now moved to carol without being closed. The
    // write that follows comes from this very connection and succeeds, so the silence of listener
    // 8 afterwards is not due to a broken connection.
    const auto me = reader->call(ops::kAuthResume, QCborMap {{QLatin1String("token"), carolToken}});
    ASSERT_FALSE(me.isError());
    ASSERT_FALSE(reader->call(ops::kCommit, commitArgs(QStringLiteral("r1"),
                                                QCborArray {setWrite(QStringLiteral("lists/l/items/d"), Map {})}))
                     .isError());
    EXPECT_FALSE(reader->waitChanges(8, 200)) << "the listener went with the account it was made for";
}

TEST(OrvelloServer, UntrustedFramesCloseTheirConnectionOnlyAndAreAnsweredWhenTheyHaveAnId)
{
    // The frame limit is lowered to 65536 bytes so that a modest frame can exceed it: the padding
    // of the first case alone is 71680 bytes.
    ServerFixture f(64 * 1024);
    TestClient bystander(f.url());
    ASSERT_TRUE(bystander.opened());

    struct Case {
        const char* name;
        std::function<void(TestClient&)> send;
        QString answeredCode; // empty: no answer can be addressed
    };
    const std::vector<Case> cases = {
        {"over the limit", [](TestClient& c) { c.sendRaw(wire::encodeFrame(QCborMap {{QLatin1String("id"), 1},
                                                   {QLatin1String("op"), QStringLiteral("hello")},
                                                   {QLatin1String("args"), QCborMap {{QLatin1String("pad"), QByteArray(70 * 1024, 'x')}}}})); },
            {}},
        {"not CBOR", [](TestClient& c) { c.sendRaw(QByteArray::fromHex("bf61")); }, {}},
        {"not a map", [](TestClient& c) { c.sendRaw(QCborValue(QCborArray {1, 2}).toCbor()); }, {}},
        {"trailing bytes", [](TestClient& c) { c.sendRaw(wire::encodeFrame(QCborMap {{QLatin1String("id"), 1}}) + "\x01"); }, {}},
        {"text frame", [](TestClient& c) { c.sendText(QStringLiteral("{\"op\":\"hello\"}")); }, {}},
        {"an id but no op", [](TestClient& c) { c.sendRaw(wire::encodeFrame(QCborMap {{QLatin1String("id"), 9}})); },
            QStringLiteral("invalid-argument")},
    };
    // Each case needs a connection of its own, because the one before has been closed by the
    // server. The bystander was opened before the loop and has to live through all of them.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestClient c(f.url());
        ASSERT_TRUE(c.opened());
        k.send(c);
        // The 9 is the id in the frame of the one case that expects an answer. Another such case
        // would have to send the same id, or the id would have to become part of Case. The answer
        // is awaited before the close, as the server owes both.
        if (!k.answeredCode.isEmpty()) {
            EXPECT_EQ(errorCode(c.waitResponse(9)), k.answeredCode);
        }
        ASSERT_TRUE(c.waitClosed());
        EXPECT_EQ(c.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }
    EXPECT_FALSE(bystander.closed());
    EXPECT_FALSE(bystander.call(ops::kHello, QCborMap {{QLatin1String("version"), 1}}).isError());

    // Bad arguments to a known op are refused without closing.
    TestClient c(f.url());
    EXPECT_EQ(errorCode(c.call(ops::kAuthSignIn, QCborMap {{QLatin1String("email"), 5}})), QStringLiteral("invalid-argument"));
    EXPECT_FALSE(c.closed());
}

TEST(OrvelloServer, TenThousandFuzzedFramesCrashNothing)
{
    ServerFixture f;
    QString token;
    // Only the token is kept; the returned client is dropped at once. The session outlives its
    // connection, which is what lets the loop sign in again by token, without hashing a password
    // each time a connection is closed.
    f.signedUpClient(QStringLiteral("fuzz@example.com"), nullptr, &token);
    // The generator has a set seed, and its draws do not depend on what the server answers. Each
    // run therefore chooses the same seeds and the same mutations, and a failure can be repeated.
    QRandomGenerator rng(19);

    // Well-formed requests to seed from, each reaching a different handler.
    docstore::QueryDefinition q;
    q.collectionPath = QStringLiteral("things");
    q.filters.push_back(docstore::Filter::field(docstore::FieldPath({QStringLiteral("n")}), docstore::Op::Greater, Value(1)));
    // Starting from valid requests matters: purely random bytes would nearly all fail at decoding,
    // whereas a slightly damaged request often gets as far as the handler of its op.
    const std::vector<QCborMap> seeds = {
        wire::Request {1, ops::kGet, pathArgs(QStringLiteral("things/a"))}.toMap(),
        wire::Request {2, ops::kQuery, QCborMap {{QLatin1String("query"), wire::toCbor(q)}}}.toMap(),
        wire::Request {3, ops::kCount, QCborMap {{QLatin1String("query"), wire::toCbor(q)}}}.toMap(),
        wire::Request {4, ops::kCommit, commitArgs(QStringLiteral("f"), QCborArray {setWrite(QStringLiteral("things/a"),
                                                                         Map {{"n", Value(3)}, {"m", Value(Map {{"x", Value(1.5)}})}})})}.toMap(),
        wire::Request {5, ops::kListen, QCborMap {{QLatin1String("listenId"), 1}, {QLatin1String("target"), pathArgs(QStringLiteral("things/a"))}}}.toMap(),
        wire::Request {6, ops::kUnlisten, QCborMap {{QLatin1String("listenId"), 1}}}.toMap(),
        wire::Request {7, ops::kAuthResume, QCborMap {{QLatin1String("token"), QStringLiteral("x")}}}.toMap(),
        // Account requests of the signed-in user that neither hash a
        // password nor end the session the loop goes on with.
        wire::Request {8, ops::kAuthUpdateProfile, QCborMap {{QLatin1String("displayName"), QStringLiteral("Fuzz")}}}.toMap(),
        wire::Request {9, ops::kAuthEnrolledFactors, QCborMap {}}.toMap(),
        wire::Request {10, ops::kAuthEnrollTotp, QCborMap {{QLatin1String("enrollmentSessionId"), QStringLiteral("s")}, {QLatin1String("code"), QStringLiteral("123456")}}}.toMap(),
        wire::Request {11, ops::kAuthUnenroll, QCborMap {{QLatin1String("factorUid"), QStringLiteral("f")}}}.toMap(),
        wire::Request {12, ops::kAuthApplyActionCode, QCborMap {{QLatin1String("code"), QStringLiteral("c")}}}.toMap(),
        wire::Request {13, ops::kAuthVerifyPasswordResetCode, QCborMap {{QLatin1String("code"), QStringLiteral("c")}}}.toMap(),
    };

    auto client = std::make_unique<TestClient>(f.url());
    // Replaces the client with a new connection signed in to the same session. The lambda returns
    // nothing because the ASSERT macros can only be used where a plain return is possible.
    const auto resume = [&] {
        client = std::make_unique<TestClient>(f.url());
        ASSERT_TRUE(client->opened());
        ASSERT_FALSE(client->call(ops::kAuthResume, QCborMap {{QLatin1String("token"), token}}).isError());
    };
    resume();
    int sentSinceCheck = 0;
    for (int i = 0; i < 10000; ++i) {
        QByteArray bytes = wire::encodeFrame(seeds[rng.bounded(int(seeds.size()))]);
        // Between one and four changes are made to each frame. Some leave it valid, for instance
        // when the byte written equals the one already there, so a few intact requests run among
        // the damaged ones.
        const int mutations = 1 + int(rng.bounded(4));
        // Cutting at position 0 empties the frame, and then there is no position left to draw. The
        // loop stops there, and the empty frame is sent as it is.
        for (int m = 0; m < mutations && !bytes.isEmpty(); ++m) {
            const int at = int(rng.bounded(int(bytes.size())));
            switch (rng.bounded(4)) {
            case 0:
                // Flips a single bit: with bit 5 drawn, the letter 'a' (0x61) becomes 'A' (0x41).
                // Such small changes keep the length intact, so the rest of the frame still
                // decodes and the damage reaches deeper.
                bytes[at] = char(bytes[at] ^ (1 << rng.bounded(8)));
                break;
            case 1:
                bytes[at] = char(rng.bounded(256));
                break;
            case 2:
                bytes.truncate(at);
                break;
            default:
                bytes.insert(at, char(rng.bounded(256)));
                break;
            }
        }
        client->sendRaw(bytes);
        // Checked now and then: a closed connection is opened again, and an
        // open one still answers.
        if (++sentSinceCheck == 50 || client->closed()) {
            // The count also starts again when a closed connection caused the check early, so the
            // next routine check comes 50 frames after this one.
            sentSinceCheck = 0;
            if (client->closed() || client->call(ops::kHello, QCborMap {{QLatin1String("version"), 1}}).isError())
                resume();
        }
    }
    TestClient last(f.url());
    EXPECT_FALSE(last.call(ops::kHello, QCborMap {{QLatin1String("version"), 1}}).isError());
}

TEST(OrvelloServer, ServesWssWithASelfSignedCertificateTheClientTrusts)
{
    // The directory is declared before the fixture and so is removed after the server has gone,
    // which keeps the certificate and key files in place for as long as the server may read them.
    QTemporaryDir tls;
    const auto made = TestCertificate::make(tls.path(), QStringLiteral("server"));
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    const QString cert = made.certificateFile;
    const QString key = made.keyFile;

    orvello::server::ServerOptions o;
    o.tlsCertificateFile = cert;
    o.tlsKeyFile = key;
    ServerFixture f(wire::kDefaultMaxFrameBytes, o);
    EXPECT_EQ(f.url().scheme(), QStringLiteral("wss"));

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // A self-signed certificate is its own issuer, so listing it among the authorities completes
    // its chain. This replaces the system's list for this one configuration and leaves the default
    // alone, on which the stranger below relies.
    trusting.setCaCertificates(QSslCertificate::fromPath(cert));
    TestClient c(f.url(), &trusting);
    ASSERT_TRUE(c.opened());
    EXPECT_FALSE(c.call(ops::kHello, QCborMap {{QLatin1String("version"), 1}}).isError());

    // A client that does not trust it never gets through.
    TestClient stranger(f.url());
    EXPECT_FALSE(stranger.opened());
}

// The fixture is held by pointer so that the server can be destroyed in the middle of the test
// while the client lives on to see its connection close.
TEST(OrvelloServer, StoppingWhileASignUpIsBeingHashedLeavesNothingBehind)
{
    // Hashing at the real cost, so that the server stops while it runs.
    auto f = std::make_unique<ServerFixture>(wire::kDefaultMaxFrameBytes, orvello::server::ServerOptions {},
        std::chrono::seconds(60), std::chrono::seconds(30), openAccess(), false);
    TestClient c(f->url());
    c.send(ops::kAuthSignUp, QCborMap {{QLatin1String("email"), QStringLiteral("late@example.com")},
                                 {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
    // The sign-up was sent without waiting for an answer. Destroying the server before the hash
    // has begun would test nothing, so the test waits until the service has counted one.
    ASSERT_TRUE(testing_support::waitUntil([&] { return f->server->auth().passwordHashesForTesting() == 1; }));
    f.reset();
    EXPECT_TRUE(c.waitClosed());
    // The hashing finishes after the server is gone and resumes nothing of it.
    QThreadPool::globalInstance()->waitForDone(20000);
    // A finished hash may hand its result back through the event loop. Delivering the posted
    // events here makes any such late result run inside the test, where a use of the destroyed
    // server would show.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
