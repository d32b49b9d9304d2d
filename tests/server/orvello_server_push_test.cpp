/*
 * Drives push delivery end to end: test clients talk to a running server over web sockets,
 * register device tokens, send to one another, and compare what arrives with what the server still
 * holds in its queue. A send names one token but is delivered to the devices of the account
 * holding it; a copy for a device that is away waits in the queue until that device registers
 * again, the copy expires or the account is deleted. Time comes from the fixture's clock, which
 * tests move by hand, so days pass at once. Registration has to come before a send, because a
 * token nobody registered is refused.
 */
#include "tests/server/server_fixture.h"

#include "server/push_service.h"

namespace {

namespace ops = wire::ops;
using orvello::server::PushService;

// Forty equal characters make a well-formed token, so one letter stands for one device: the same
// letter in two calls is the same installation, another letter a different one.
QString tokenOf(char c) { return QString(40, QLatin1Char(c)); }

// The installation's own secret, the same for every token of one test
// unless another is named.
QCborMap tokenArgs(const QString& token, const QString& secret = QString(40, QLatin1Char('s')))
{
    return QCborMap {{QLatin1String("token"), token}, {QLatin1String("secret"), secret}};
}

// Only token, title and data vary. The body is fixed and holds curly quotes, so a delivered body
// that compares equal also shows that non-ASCII text survives the trip.
QCborMap sendArgs(const QString& token, const QString& title, const QCborMap& data = {})
{
    const QCborMap notification {{QLatin1String("title"), title}, {QLatin1String("body"), QStringLiteral("Ada added “Dinner”")}};
    return QCborMap {{QLatin1String("token"), token},
        {QLatin1String("message"), QCborMap {{QLatin1String("notification"), notification}, {QLatin1String("data"), data}}}};
}

// Wraps a connection and records the arguments of each push message in arrival order, so tests can
// look at deliveries after the fact.
class PushTestClient {
public:
    explicit PushTestClient(std::unique_ptr<TestClient> c)
        : client(std::move(c))
    {
        // Frames of other kinds, such as responses to calls, pass through here too and are
        // skipped. The handler is attached on construction, before the caller can register a
        // token, so messages released by that registration are recorded.
        QObject::connect(&client->socket(), &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
            const QCborMap frame = wire::decodeFrame(bytes);
            if (wire::frameKind(frame) == wire::FrameKind::Push) {
                const auto push = wire::Push::fromMap(frame);
                if (push.name == wire::pushes::kPushMessage)
                    messages << push.args;
            }
        });
    }
    // The handler above holds `this`.
    PushTestClient(PushTestClient&&) = delete;
    wire::Response call(const QString& op, const QCborMap& args) { return client->call(op, args); }
    // Succeeds on n or more, so an extra message does not fail it. Tests that need an exact count
    // check the size or the titles afterwards.
    bool waitMessages(int n) { return testing_support::waitUntil([&] { return messages.size() >= n; }); }
    QStringList titles() const
    {
        QStringList t;
        for (const auto& m : messages)
            t << m.value(QLatin1String("notification")).toMap().value(QLatin1String("title")).toString();
        return t;
    }

    std::unique_ptr<TestClient> client;
    QList<QCborMap> messages;
};

struct PushFixture : ServerFixture {
    // Returning a freshly built object needs no move, which is why this compiles although the move
    // constructor is deleted. Storing the result in a named variable and returning that would not.
    PushTestClient signedUp(const QString& email, QString* uid = nullptr) { return PushTestClient(signedUpClient(email, uid)); }

    PushTestClient signedIn(const QString& email)
    {
        // Opens a further connection for an account that must already exist with this password.
        // Two clients of one account then stand for two devices.
        auto c = std::make_unique<TestClient>(url());
        const auto r = c->call(ops::kAuthSignIn,
            QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
        // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_FALSE(r.isError());
        return PushTestClient(std::move(c));
    }

    // Asks the engine directly, past the server's access checks, and counts the whole queue:
    // copies for every device and account together.
    qint64 kept()
    {
        docstore::QueryDefinition q;
        q.collectionPath = QStringLiteral("_server/push/queue");
        return testing_support::await(engine->count(q));
    }

    // Moves only the fixture's clock. Nothing is triggered by it; the new time shows in the next
    // request or purge.
    void advance(qint64 ms) { now = now.addMSecs(ms); }
};

TEST(OrvelloServerPush, AMessageReachesEveryConnectedDeviceOfTheTokensAccount)
{
    PushFixture f;
    auto laptop = f.signedUp(QStringLiteral("ada@example.com"));
    auto desktop = f.signedIn(QStringLiteral("ada@example.com"));
    auto bob = f.signedUp(QStringLiteral("bob@example.com"));
    // Laptop and desktop hold different tokens under one account. The send below names only the
    // laptop's, so the desktop's copy shows that the account is what gets addressed.
    ASSERT_FALSE(laptop.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    ASSERT_FALSE(desktop.call(ops::kPushRegister, tokenArgs(tokenOf('b'))).isError());
    ASSERT_FALSE(bob.call(ops::kPushRegister, tokenArgs(tokenOf('c'))).isError());

    const auto sent = bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("New expense"),
        QCborMap {{QLatin1String("type"), QStringLiteral("connect4_turn")}}));
    ASSERT_FALSE(sent.isError()) << errorCode(sent).toStdString();
    const QString messageId = sent.result.toMap().value(QLatin1String("messageId")).toString();
    EXPECT_FALSE(messageId.isEmpty());

    ASSERT_TRUE(laptop.waitMessages(1));
    ASSERT_TRUE(desktop.waitMessages(1));
    // Both devices must show the very id the sender was given, so one send yields one message
    // however many devices receive it.
    for (const QCborMap& m : {laptop.messages.at(0), desktop.messages.at(0)}) {
        EXPECT_EQ(m.value(QLatin1String("messageId")).toString(), messageId);
        EXPECT_EQ(m.value(QLatin1String("notification")).toMap().value(QLatin1String("title")).toString(), QStringLiteral("New expense"));
        EXPECT_EQ(m.value(QLatin1String("notification")).toMap().value(QLatin1String("body")).toString(), QStringLiteral("Ada added “Dinner”"));
        EXPECT_EQ(m.value(QLatin1String("data")).toMap().value(QLatin1String("type")).toString(), QStringLiteral("connect4_turn"));
        // Exact equality works because the clock has not been moved since the send.
        EXPECT_EQ(m.value(QLatin1String("sentTime")).toInteger(), f.now.toMSecsSinceEpoch());
    }
    // Handed over, nothing is kept; and the sender's own device gets nothing.
    EXPECT_EQ(f.kept(), 0);
    // The condition is never true, so this just lets the wait run out. It gives an unwanted push
    // time to arrive; without it the checks below could pass merely by being early.
    testing_support::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(bob.messages.isEmpty());
    EXPECT_EQ(laptop.messages.size(), 1);
}

TEST(OrvelloServerPush, RefusesWhatCannotBeSentAndKeepsTheBookkeepingFromClients)
{
    PushFixture f;
    auto ada = f.signedUp(QStringLiteral("ada@example.com"));
    auto bob = f.signedUp(QStringLiteral("bob@example.com"));
    ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    TestClient signedOut(f.url());

    // The value is the number 3 where data values have to be text.
    QCborMap notText = sendArgs(tokenOf('a'), QStringLiteral("x"), QCborMap {{QLatin1String("count"), 3}});
    // The title alone is 5000 bytes, so the 4096 limit is passed whatever the rest of the message
    // adds.
    QCborMap tooBig = sendArgs(tokenOf('a'), QString(5000, QLatin1Char('x')));
    // The client pointer does not own anything; the clients are locals declared earlier and
    // outlive the table.
    struct Case {
        const char* name;
        TestClient* client;
        QString op;
        QCborMap args;
        QString code;
    };
    // Rows share one server and run in order, so each must be refused without leaving a change
    // behind. Apart from its one defect a row is well-formed: the signed-out send, for example,
    // carries a token that is registered and a proper message.
    const Case cases[] = {
        {"a token nobody registered", ada.client.get(), QString(ops::kPushSend), sendArgs(tokenOf('z'), QStringLiteral("x")), QStringLiteral("not-found")},
        {"a malformed token", ada.client.get(), QString(ops::kPushRegister), tokenArgs(QStringLiteral("../../users/x")), QStringLiteral("invalid-argument")},
        {"no secret", ada.client.get(), QString(ops::kPushRegister), QCborMap {{QLatin1String("token"), tokenOf('b')}}, QStringLiteral("invalid-argument")},
        // Who read Ada's token from her user document cannot take her messages.
        {"another installation's token", bob.client.get(), QString(ops::kPushRegister), tokenArgs(tokenOf('a'), QString(40, QLatin1Char('t'))),
            QStringLiteral("permission-denied")},
        {"forgetting another installation's token", bob.client.get(), QString(ops::kPushUnregister), tokenArgs(tokenOf('a'), QString(40, QLatin1Char('t'))),
            QStringLiteral("permission-denied")},
        {"data that is not text", ada.client.get(), QString(ops::kPushSend), notText, QStringLiteral("invalid-argument")},
        {"a message over 4096 bytes", ada.client.get(), QString(ops::kPushSend), tooBig, QStringLiteral("invalid-argument")},
        {"no message", ada.client.get(), QString(ops::kPushSend), tokenArgs(tokenOf('a')), QStringLiteral("invalid-argument")},
        {"signed out", &signedOut, QString(ops::kPushSend), sendArgs(tokenOf('a'), QStringLiteral("x")), QStringLiteral("unauthenticated")},
        {"signed out, registering", &signedOut, QString(ops::kPushRegister), tokenArgs(tokenOf('b')), QStringLiteral("unauthenticated")},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the trace names the row that
    // failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorCode(c.client->call(c.op, c.args)), c.code);
    }
    EXPECT_EQ(f.kept(), 0);
    // Bob's refused attempts to take or forget the token must have changed nothing: it still works
    // and still leads to Ada.
    ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("still Ada's"))).isError());
    EXPECT_TRUE(ada.waitMessages(1));
    // Refusals are answers to single calls; her connection has to stay open through all of them.
    EXPECT_TRUE(ada.client->opened() && !ada.client->closed());
    // Even the account that registered the device may not read its record.
    EXPECT_EQ(errorCode(ada.call(ops::kGet, pathArgs(QStringLiteral("_server/push/devices/") + tokenOf('a')))), QStringLiteral("permission-denied"));
}

TEST(OrvelloServerPush, WhatCameWhileADeviceWasAwayArrivesOnItsNextRegistrationForSevenDays)
{
    PushFixture f;
    auto bob = f.signedUp(QStringLiteral("bob@example.com"));
    {
        // The inner scope ends Ada's connection while her registration stays, which is what makes
        // the device away and not unknown.
        auto ada = f.signedUp(QStringLiteral("ada@example.com"));
        ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    }
    // The server learns of the disconnect a little later. Sending before only Bob's connection is
    // left could still find Ada's listed as present.
    ASSERT_TRUE(testing_support::waitUntil([&] { return f.server->connectionCount() == 1; }));

    ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("too old"))).isError());
    // Six days are 518,400,000 ms. With the later step of one day and 1 ms, the first message ends
    // up 604,800,001 ms old and the second 86,400,001 ms.
    f.advance(6LL * 24 * 3600 * 1000);
    ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("recent"))).isError());
    EXPECT_EQ(f.kept(), 2);
    // The first is now a millisecond past its seven days; the second has six left.
    f.advance(24LL * 3600 * 1000 + 1);

    auto ada = f.signedIn(QStringLiteral("ada@example.com"));
    ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    // Registering, not signing in, is what releases kept messages.
    ASSERT_TRUE(ada.waitMessages(1));
    testing_support::waitUntil([] { return false; }, 100);
    EXPECT_EQ(ada.titles(), QStringList {QStringLiteral("recent")});
    // The expired message has left the queue as well, not just been passed over in delivery.
    EXPECT_EQ(f.kept(), 0);
}

TEST(OrvelloServerPush, TheHourlyPurgeDropsWhatNoDeviceCameBackFor)
{
    PushFixture f;
    auto bob = f.signedUp(QStringLiteral("bob@example.com"));
    {
        auto ada = f.signedUp(QStringLiteral("ada@example.com"));
        ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    }
    ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("one"))).isError());
    // Pins the edge: at exactly the keeping time the message stays and the purge reports 0, one
    // millisecond later it goes and the purge reports 1.
    f.advance(PushService::kKeepMilliseconds);
    EXPECT_EQ(testing_support::await(f.server->push().purge()), 0);
    f.advance(1);
    EXPECT_EQ(testing_support::await(f.server->push().purge()), 1);
    EXPECT_EQ(f.kept(), 0);
}

TEST(OrvelloServerPush, AnInstallationSignedInAsAnotherAccountGetsNoneOfTheFirstAccountsMessages)
{
    PushFixture f;
    auto bob = f.signedUp(QStringLiteral("bob@example.com"));
    // The returned client is dropped at once, closing its connection. Only the account is needed,
    // for the sign-in further down.
    f.signedUp(QStringLiteral("cy@example.com"));
    {
        auto ada = f.signedUp(QStringLiteral("ada@example.com"));
        ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    }
    ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("for Ada"))).isError());

    // Cy signs in on Ada's computer: the token is Cy's from now on.
    {
        auto cy = f.signedIn(QStringLiteral("cy@example.com"));
        // This passes the same default secret Ada used, which lets the token change accounts. With
        // a different secret the same call is refused with permission-denied.
        ASSERT_FALSE(cy.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
        ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("for Cy"))).isError());
        ASSERT_TRUE(cy.waitMessages(1));
        testing_support::waitUntil([] { return false; }, 100);
        // The message kept for Ada must not come out here, although the token is the one it was
        // sent to: a kept message belongs to the account as well as the device.
        EXPECT_EQ(cy.titles(), QStringList {QStringLiteral("for Cy")});
    }
    // Ada back on it gets what was kept for her.
    auto ada = f.signedIn(QStringLiteral("ada@example.com"));
    // Registering again moves the token back to Ada, and her message, untouched by Cy's
    // registration, is delivered.
    ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    ASSERT_TRUE(ada.waitMessages(1));
    EXPECT_EQ(ada.titles(), QStringList {QStringLiteral("for Ada")});

    // A connection that signs out mid-way gets nothing more.
    ASSERT_FALSE(ada.call(ops::kAuthSignOut, {}).isError());
    // An empty code means the send succeeded. Signing out ends delivery on the connection but not
    // the registration, so the message is kept, as the count of 1 below shows.
    ASSERT_EQ(errorCode(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("later")))), QString());
    testing_support::waitUntil([] { return false; }, 100);
    EXPECT_EQ(ada.messages.size(), 1);
    EXPECT_EQ(f.kept(), 1);
}

TEST(OrvelloServerPush, ASenderGoingOnKeepsOnlyTheNewestHundredForADeviceAway)
{
    PushFixture f;
    auto bob = f.signedUp(QStringLiteral("bob@example.com"));
    {
        auto ada = f.signedUp(QStringLiteral("ada@example.com"));
        ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    }
    // Titles run from 0 to the maximum plus 4. With a maximum of 100 that is 105 sends, of which 0
    // to 4 are dropped and 5 to 104 remain.
    for (int i = 0; i < PushService::kMaxKeptPerDevice + 5; ++i) {
        // Gives each message its own send time, so which ones are oldest is never a tie.
        f.advance(1);
        ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QString::number(i))).isError());
    }
    EXPECT_EQ(f.kept(), PushService::kMaxKeptPerDevice);
    auto ada = f.signedIn(QStringLiteral("ada@example.com"));
    ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    ASSERT_TRUE(ada.waitMessages(PushService::kMaxKeptPerDevice));
    // First and last title together check both that the oldest were dropped and that delivery runs
    // oldest first.
    EXPECT_EQ(ada.titles().first(), QStringLiteral("5"));
    EXPECT_EQ(ada.titles().last(), QString::number(PushService::kMaxKeptPerDevice + 4));
}

TEST(OrvelloServerPush, ADeletedAccountsDevicesAndWhatWasKeptForThemGoWithIt)
{
    PushFixture f;
    auto bob = f.signedUp(QStringLiteral("bob@example.com"));
    auto ada = f.signedUp(QStringLiteral("ada@example.com"));
    ASSERT_FALSE(ada.call(ops::kPushRegister, tokenArgs(tokenOf('a'))).isError());
    ASSERT_FALSE(bob.call(ops::kPushRegister, tokenArgs(tokenOf('b'))).isError());
    // A second device of Ada's registers and then disconnects, leaving the account with one device
    // present and one away.
    auto away = f.signedIn(QStringLiteral("ada@example.com"));
    ASSERT_FALSE(away.call(ops::kPushRegister, tokenArgs(tokenOf('c'))).isError());
    away.client.reset();
    // Addressed to the connected device's token, yet a copy is kept for the other one, because the
    // send fans out over the account.
    ASSERT_FALSE(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("kept for the other computer"))).isError());
    ASSERT_TRUE(testing_support::waitUntil([&] { return f.kept() == 1; }));

    ASSERT_FALSE(ada.call(ops::kAuthDeleteUser, {}).isError());
    EXPECT_EQ(f.kept(), 0);
    // Both tokens now answer like ones never registered, the connected device's and the absent
    // one's alike.
    EXPECT_EQ(errorCode(bob.call(ops::kPushSend, sendArgs(tokenOf('a'), QStringLiteral("x")))), QStringLiteral("not-found"));
    EXPECT_EQ(errorCode(bob.call(ops::kPushSend, sendArgs(tokenOf('c'), QStringLiteral("x")))), QStringLiteral("not-found"));
    // Bob's own device is his still.
    ASSERT_FALSE(ada.call(ops::kAuthSignIn, QCborMap {{QLatin1String("email"), QStringLiteral("bob@example.com")},
                                                  {QLatin1String("password"), QStringLiteral("Correct-horse-1")}})
                     .isError());
    // The connection outlived its account and now acts for Bob. Sending to his token succeeds only
    // if the deletion left his registration alone.
    EXPECT_FALSE(ada.call(ops::kPushSend, sendArgs(tokenOf('b'), QStringLiteral("x"))).isError());
}

} // namespace
