/*
 * Drives a running server through client connections to check which `mail` documents a commit may
 * add, under which sender they leave and how many one account may add within an hour. appMail and
 * ownMail build documents on the same addresses that SetUp writes into the server's settings, and
 * the refusal cases alter copies of them or vary the reply address. Documents go out through send
 * or sendAll, which return the commit's error code and leave its message in lastMessage. Accepted
 * ones reach the SMTP sink, and the quota test moves the server's clock through now.
 */
#include "tests/server/server_fixture.h"
#include "tests/support/smtp_test_server.h"

#include "platform/auth/local/local_auth.h"
#include "platform/mail/mail_templates.h"
#include "server/mail_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace orvello_server_mail_rules_test {

using docstore::Array;
using docstore::Map;
using docstore::Value;
using platform::MailTemplates;
using Kind = platform::MailTemplates::Kind;
namespace ops = wire::ops;

const QString kSender = QStringLiteral("noreply@orvello.example");
const QString kWeb = QStringLiteral("http://127.0.0.1:8080/app");
const QString kSupport = QStringLiteral("help@orvello.example");

// These must equal the addresses SetUp puts into settings.json. The rules refuse one of the app's
// messages when its link differs, so a mismatch here would turn the accepted cases into
// permission-denied.
platform::MailAddresses serverAddresses()
{
    platform::MailAddresses a;
    a.senderAddress = kSender;
    a.supportAddress = kSupport;
    a.webAddress = kWeb;
    return a;
}

// A `mail` document of the app's: one of its kinds, as EmailService renders it.
Map appMail(Kind kind, const QStringList& names, const QString& recipient)
{
    const MailTemplates::Rendered r = MailTemplates::render(kind, names, recipient, serverAddresses());
    // The sender is passed just for a kind whose rendering sets namesSender; for the others the
    // argument is nullopt.
    return MailTemplates::document(recipient, r.subject, r.html,
        r.namesSender ? std::optional<QString>(MailTemplates::sender(serverAddresses())) : std::nullopt);
}

// The expense-claim report: the caller's own HTML, sent as the caller's.
Map ownMail(const QString& recipient, const std::optional<QString>& replyTo)
{
    // The sender is the server's own in each case, so what decides is replyTo and the account that
    // commits: cy with its own address gets through, cy with ada's address or with none does not.
    return MailTemplates::document(recipient, QStringLiteral("Expense Claim: March — March 2025"),
        QStringLiteral("<div><h2>Expense Claim Report</h2><p>Submitted by Ada</p></div>"), MailTemplates::sender(serverAddresses()),
        replyTo);
}

// A server with the app's rules whose settings name its own sender and
// addresses and an hourly limit; its clock is the test's. Ada and Cy have
// verified their addresses, Uma has not.
class MailRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        QJsonObject smtp {{QStringLiteral("url"), sink.url()}, {QStringLiteral("username"), QStringLiteral("mailer")},
            {QStringLiteral("password"), QStringLiteral("pw")}, {QStringLiteral("tls"), QStringLiteral("none")},
            {QStringLiteral("from"), QStringLiteral("Orvello <") + kSender + u'>'}, {QStringLiteral("timeoutSeconds"), 10}};
        // The limit of 3 shapes the tests: ada and uma each add exactly three documents in the
        // delivery test, so a further one there would be refused.
        QJsonObject settings {{QStringLiteral("smtp"), smtp},
            {QStringLiteral("mail"), QJsonObject {{QStringLiteral("supportAddress"), kSupport}, {QStringLiteral("hourlyLimitPerAccount"), 3}}},
            {QStringLiteral("app"), QJsonObject {{QStringLiteral("webAddress"), kWeb}}}};
        QFile file(dir.filePath(QStringLiteral("settings.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
        // The file object lives until SetUp returns, so without this close its buffered bytes
        // might not be on disk when the server is built.
        file.close();

        orvello::server::OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system pick a free port, which is why clients ask server->url() after
        // start.
        config.options.listenPort = 0;
        config.minimalPasswordHashing = true;
        // The lambda reads the fixture's now on each call, so a test moves the server's time by
        // assigning to that member.
        config.clock = [this] { return now; };
        server = std::make_unique<orvello::server::OrvelloServer>(config);
        server->start();
        ada = account(QStringLiteral("ada@example.com"), true);
        cy = account(QStringLiteral("cy@example.com"), true);
        uma = account(QStringLiteral("uma@example.com"), false);
    }

    // Signs up over a new connection, which stays signed in: the verification calls name no
    // account. The code is taken from the server's auth object, so no mail has to be read to
    // verify the address.
    std::unique_ptr<TestClient> account(const QString& email, bool verified)
    {
        auto c = std::make_unique<TestClient>(server->url());
        const auto r = c->call(ops::kAuthSignUp,
            QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
        EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
        if (verified) {
            EXPECT_FALSE(c->call(ops::kAuthSendEmailVerification).isError());
            const QString code = server->auth().lastActionCodeForTesting(email, platform::AccountMail::Kind::VerifyEmail);
            EXPECT_FALSE(c->call(ops::kAuthApplyActionCode, QCborMap {{QLatin1String("code"), code}}).isError());
        }
        return c;
    }

    // Puts all the mails into one commit, so they are accepted or refused together. Returns an
    // empty string on success and replaces lastMessage on each call, with an empty text when there
    // is no error.
    QString sendAll(TestClient& who, const std::vector<Map>& mails)
    {
        QCborArray writes;
        // sequence grows once per document, also for refused ones, so paths are not reused. After
        // two mails from a sequence of 11 the paths are mail/m12 and mail/m13 and the commit is
        // c13.
        for (const Map& m : mails)
            writes.append(setWrite(QStringLiteral("mail/m%1").arg(++sequence), m));
        const auto r = who.call(ops::kCommit, commitArgs(QStringLiteral("c%1").arg(sequence), writes));
        lastMessage = r.error ? r.error->message : QString();
        return errorCode(r);
    }
    QString send(TestClient& who, const Map& mail) { return sendAll(who, {mail}); }

    // Members are destroyed in reverse order: the clients go first, then the server, and only then
    // the clock value, the data folder and the sink that the server uses.
    SmtpTestServer sink;
    QTemporaryDir dir;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::unique_ptr<orvello::server::OrvelloServer> server;
    std::unique_ptr<TestClient> ada;
    std::unique_ptr<TestClient> cy;
    std::unique_ptr<TestClient> uma;
    int sequence = 0;
    QString lastMessage;
};

TEST_F(MailRules, AnOutsiderCannotRelayThroughTheServer)
{
    const QString victim = QStringLiteral("victim@example.org");
    Map otherSender = appMail(Kind::GroupInvitation, {QStringLiteral("Flat"), QStringLiteral("Ada")}, victim);
    otherSender[QStringLiteral("from")] = Value(QStringLiteral("Bank Security <security@bank.example>"));
    Map manyRecipients = appMail(Kind::GroupAdded, {QStringLiteral("Flat")}, victim);
    // Two addresses as two array entries; recipientText below puts two into one plain string
    // instead.
    manyRecipients[QStringLiteral("to")] = Value(Array {Value(victim), Value(QStringLiteral("second@example.org"))});
    Map noRecipient = appMail(Kind::GroupAdded, {QStringLiteral("Flat")}, victim);
    noRecipient.erase(QStringLiteral("to"));
    Map recipientText = appMail(Kind::GroupAdded, {QStringLiteral("Flat")}, victim);
    recipientText[QStringLiteral("to")] = Value(victim + QStringLiteral(", second@example.org"));
    Map phishing = appMail(Kind::ContactRequest, {QStringLiteral("Ada")}, victim);
    // This is a copy of the nested map, so the changed version has to be stored back under the
    // same key to take effect.
    Map message = phishing.at(QStringLiteral("message")).toMap();
    message[QStringLiteral("html")] = Value(message.at(QStringLiteral("html")).toString().replace(kWeb, QStringLiteral("http://127.0.0.1:9/login")));
    phishing[QStringLiteral("message")] = Value(message);
    Map blindCopy = appMail(Kind::ContactRequest, {QStringLiteral("Ada")}, victim);
    blindCopy[QStringLiteral("bcc")] = Value(QStringLiteral("all@example.org"));
    Map textBody = appMail(Kind::ContactRequest, {QStringLiteral("Ada")}, victim);
    Map withText = textBody.at(QStringLiteral("message")).toMap();
    withText[QStringLiteral("text")] = Value(QStringLiteral("Click here"));
    textBody[QStringLiteral("message")] = Value(withText);

    // who is borrowed from the fixture's unique_ptr, and what names the failing row through
    // SCOPED_TRACE.
    struct Case {
        const char* what;
        TestClient* who;
        Map mail;
    };
    const Case cases[] = {
        {"another sender", cy.get(), otherSender},
        {"two recipients", cy.get(), manyRecipients},
        {"no recipient", cy.get(), noRecipient},
        {"recipients in one text", cy.get(), recipientText},
        {"one of the app's messages with another link", cy.get(), phishing},
        {"a key the app never writes", cy.get(), blindCopy},
        {"a text body beside the app's HTML", cy.get(), textBody},
        {"arbitrary HTML replying to another account", cy.get(), ownMail(victim, QStringLiteral("ada@example.com"))},
        {"arbitrary HTML with no reply-to", cy.get(), ownMail(victim, std::nullopt)},
        {"arbitrary HTML from an unverified account", uma.get(), ownMail(victim, QStringLiteral("uma@example.com"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send(*c.who, c.mail), QStringLiteral("permission-denied"));
    }
    // One array entry, but its text holds two addresses. It is refused with invalid-argument,
    // where the same text as a plain string got permission-denied.
    Map twoInOne = appMail(Kind::GroupAdded, {QStringLiteral("Flat")}, victim);
    twoInOne[QStringLiteral("to")] = Value(Array {Value(victim + QStringLiteral(", second@example.org"))});
    EXPECT_EQ(send(*cy, twoInOne), QStringLiteral("invalid-argument"));
    // A refused message among allowed ones refuses the whole commit.
    EXPECT_EQ(sendAll(*cy, {appMail(Kind::GroupAdded, {QStringLiteral("Flat")}, victim), otherSender}), QStringLiteral("permission-denied"));
    // The ten cases used m1 to m10, twoInOne m11 and the pair m12 and m13. So sequence - 1 is 12,
    // the allowed message, which must not have been stored.
    EXPECT_FALSE(testing_support::await(server->engine().getDocument(QStringLiteral("mail/m%1").arg(sequence - 1))));
    // Sent once more on its own so that lastMessage belongs to the wrong sender alone; the text
    // has to name the address that is accepted.
    EXPECT_EQ(send(*cy, otherSender), QStringLiteral("permission-denied"));
    EXPECT_TRUE(lastMessage.contains(kSender)) << lastMessage.toStdString();
}

TEST_F(MailRules, TheAppsOwnMessagesAndTheClaimReportGoOutUnderTheServersSender)
{
    // The spy is attached before the first commit, so no delivery can finish unseen.
    QSignalSpy finished(&server->storeMail().worker(), &platform::MailWorker::deliveryFinished);
    // Markup, an ampersand and both kinds of quotes, with a plus sign in the address: a document
    // with such names must still be recognised as the app's own.
    const QString tricky = QStringLiteral("<b>Tom & \"Jerry\"</b>'s");
    const QString to = QStringLiteral("a+b@example.org");
    const std::vector<Map> mails = {
        appMail(Kind::GroupInvitation, {tricky, tricky}, to),
        appMail(Kind::ContactRequest, {tricky}, to),
        appMail(Kind::HouseholdInvitation, {tricky, tricky}, to),
    };
    ASSERT_EQ(sendAll(*ada, mails), QString()) << lastMessage.toStdString();
    // Uma has not verified her address: the app's own messages still go.
    ASSERT_EQ(sendAll(*uma, {appMail(Kind::RelationshipRequest, {QStringLiteral("Spouse"), tricky}, to),
                  appMail(Kind::GroupAdded, {tricky}, to), appMail(Kind::PasswordChanged, {}, to)}),
        QString())
        << lastMessage.toStdString();
    // The claim report replies to its sender, whatever the case of the address.
    ASSERT_EQ(send(*cy, ownMail(QStringLiteral("accounts@example.org"), QStringLiteral("Cy@Example.com"))), QString())
        << lastMessage.toStdString();

    // Three documents from ada, three from uma and one from cy make the seven.
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 7; }, 20000));
    // Beside the accounts' own verification mail.
    QList<SmtpTestServer::Received> sent;
    // The sink also received the verification mails of ada and cy from SetUp, so the list is
    // narrowed to the two addresses used in this test.
    for (const SmtpTestServer::Received& r : sink.received)
        if (r.recipients == QList<QByteArray> {"<a+b@example.org>"} || r.recipients == QList<QByteArray> {"<accounts@example.org>"})
            sent << r;
    ASSERT_EQ(sent.size(), 7);
    for (const SmtpTestServer::Received& r : sent)
        EXPECT_EQ(r.from, QByteArray("<noreply@orvello.example>"));
    const auto report = std::find_if(sent.begin(), sent.end(),
        [](const SmtpTestServer::Received& r) { return r.recipients == QList<QByteArray> {"<accounts@example.org>"}; });
    ASSERT_NE(report, sent.end());
    // The address keeps the capitals the client wrote, although it was matched to the account
    // without regard to case.
    EXPECT_TRUE(report->data.contains("Reply-To: Cy@Example.com")) << report->data.toStdString();
}

TEST_F(MailRules, EachAccountSendsAtMostItsHourlyShare)
{
    // Each number gives its own recipient, so a refusal cannot come from repeating an address.
    const auto mail = [](int i) { return appMail(Kind::GroupAdded, {QStringLiteral("Flat")}, QStringLiteral("p%1@example.org").arg(i)); };
    // Two of three places are now taken. The verification mail cy was sent in SetUp, at the same
    // clock time, does not count, or the third message below would fail.
    ASSERT_EQ(sendAll(*cy, {mail(1), mail(2)}), QString());
    // One place left: a commit of two takes none of it.
    EXPECT_EQ(sendAll(*cy, {mail(3), mail(4)}), QStringLiteral("resource-exhausted"));
    // Half an hour on, the first two still count. mail(3) gets the last place, which shows that
    // the refused pair used none.
    now = now.addSecs(30 * 60);
    EXPECT_EQ(send(*cy, mail(3)), QString());
    EXPECT_EQ(send(*cy, mail(4)), QStringLiteral("resource-exhausted"));
    EXPECT_TRUE(lastMessage.contains(QStringLiteral("3 e-mails allowed in an hour"))) << lastMessage.toStdString();
    // Another account's share is its own.
    EXPECT_EQ(send(*ada, mail(5)), QString());
    // An hour after the first two, their places are free again, and only theirs.
    now = now.addSecs(30 * 60 + 1);
    // At 60 minutes and one second the first two have expired, while the one from minute 30 still
    // counts. Two more bring the total back to three, so mail(8) is refused.
    EXPECT_EQ(sendAll(*cy, {mail(6), mail(7)}), QString());
    EXPECT_EQ(send(*cy, mail(8)), QStringLiteral("resource-exhausted"));
}

} // namespace orvello_server_mail_rules_test
