/*
 * Follows a mail document from a client's commit to its outcome: sent through the SMTP server
 * named in settings.json, marked with an error, or written to the outbox folder when no SMTP
 * server is set. MailServer holds the data folder and the server, so a test writes the settings
 * first, then calls start, then signs clients up. Tests wait on the worker's signals before they
 * look at the sink, the stored document or the outbox files. The last test starts no server and
 * calls mailSettings directly to check which source wins.
 */
#include "tests/server/server_fixture.h"
#include "tests/support/smtp_test_server.h"

#include "platform/core/service_error.h"
#include "platform/mail/mail_templates.h"
#include "server/mail_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

namespace ops = wire::ops;
using orvello::server::OrvelloServer;
using orvello::server::ServerOptions;

// Must run before the server is started on this folder. The file is flushed when the local QFile
// is destroyed on return. A failed ASSERT leaves just this helper, so the calling test goes on.
void writeSettings(const QString& dir, const QJsonObject& settings)
{
    QFile file(dir + QStringLiteral("/settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(settings).toJson());
}

// Builds the whole settings object, not only the inner part: the caller can write it as it is. TLS
// is off, which suits the plain test sink.
QJsonObject smtpEntry(const QString& url, const QString& password)
{
    return QJsonObject {{QStringLiteral("smtp"),
        QJsonObject {{QStringLiteral("url"), url}, {QStringLiteral("username"), QStringLiteral("mailer")},
            {QStringLiteral("password"), password}, {QStringLiteral("tls"), QStringLiteral("none")},
            {QStringLiteral("from"), QStringLiteral("Orvello <noreply@orvello.example>")},
            {QStringLiteral("timeoutSeconds"), 10}}}};
}

// One of the app's messages, as the app renders it on the built-in
// addresses, which these servers keep.
docstore::Map mailDocument(const QString& to, const QString& group)
{
    // The default MailAddresses matter: these servers have no addresses of their own in
    // settings.json, and a document rendered on others would not match what they accept.
    const platform::MailTemplates::Rendered r
        = platform::MailTemplates::render(platform::MailTemplates::Kind::GroupAdded, {group}, to, platform::MailAddresses());
    return platform::MailTemplates::document(to, r.subject, r.html);
}

// A Qt message handler is a plain function pointer, so the lambda installed below cannot capture a
// local list and needs this static one. It outlives a single test, which is why it is cleared
// before use.
QStringList& outboxLogLines()
{
    static QStringList lines;
    return lines;
}

// A server whose data folder holds settings.json before it starts.
struct MailServer {
    // Exists before start, so that settings can be written into it, and is destroyed after the
    // server, which is declared below it.
    QTemporaryDir dir;
    std::unique_ptr<OrvelloServer> server;

    // The data folder, address and port in options are overwritten, so a caller's values for these
    // three have no effect. Port 0 lets the system choose a free port.
    void start(ServerOptions options = {})
    {
        options.dataDirectory = dir.path();
        options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        options.listenPort = 0;
        OrvelloServer::Config config;
        config.options = options;
        config.minimalPasswordHashing = true;
        server = std::make_unique<OrvelloServer>(config);
        server->start();
    }

    // Needs start to have run, since the address comes from the running server. The returned
    // client stays signed in for the commits that follow.
    std::unique_ptr<TestClient> signedUp(const QString& email)
    {
        auto c = std::make_unique<TestClient>(server->url());
        const auto r = c->call(ops::kAuthSignUp,
            QCborMap {{QLatin1String("email"), email}, {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
        EXPECT_FALSE(r.isError());
        return c;
    }

    // Reads from the engine itself, not through a client's request, and gives an empty optional
    // when nothing is stored at path.
    std::optional<docstore::StoredDocument> stored(const QString& path)
    {
        return testing_support::await(server->engine().getDocument(path));
    }
};

TEST(OrvelloServerMail, AMailDocumentAClientAddsIsSentThroughTheServersSmtpSettingsAndItsStateWrittenBack)
{
    SmtpTestServer sink;
    MailServer s;
    writeSettings(s.dir.path(), smtpEntry(sink.url(), QStringLiteral("pw-from-the-server-settings")));
    s.start();
    // Attached before the commit, so the delivery cannot finish before the spy is listening.
    QSignalSpy finished(&s.server->storeMail().worker(), &platform::MailWorker::deliveryFinished);

    auto client = s.signedUp(QStringLiteral("ada@example.com"));
    const auto written = client->call(ops::kCommit,
        commitArgs(QStringLiteral("c1"), QCborArray {setWrite(QStringLiteral("mail/m1"), mailDocument(QStringLiteral("sam@example.org"), QStringLiteral("Café")))}));
    ASSERT_FALSE(written.isError()) << errorCode(written).toStdString();

    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 1; }, 15000));
    // The signal's second argument is the state, the same word that is later found in the
    // document's delivery map.
    EXPECT_EQ(finished.at(0).at(1).toString(), QStringLiteral("SUCCESS"));
    // Exactly one message: signing up sends none by itself.
    ASSERT_EQ(sink.received.size(), 1);
    EXPECT_EQ(sink.received.at(0).recipients, QList<QByteArray> {"<sam@example.org>"});
    EXPECT_EQ(sink.received.at(0).from, QByteArray("<noreply@orvello.example>"));
    // The sink keeps the login as a NUL, the user name, a NUL and the password. The length is
    // spelled out because the text begins with a NUL: 1 + 6 + 1 + 27 = 35 bytes.
    EXPECT_EQ(sink.received.at(0).credentials, QByteArray("\0mailer\0pw-from-the-server-settings", 35));

    const auto doc = s.stored(QStringLiteral("mail/m1"));
    ASSERT_TRUE(doc);
    const docstore::Map& delivery = doc->data.at(QStringLiteral("delivery")).toMap();
    EXPECT_EQ(delivery.at(QStringLiteral("state")).toString(), QStringLiteral("SUCCESS"));
    EXPECT_EQ(delivery.at(QStringLiteral("info")).toMap().at(QStringLiteral("transport")).toString(), QStringLiteral("smtp"));
    // Nothing went to the outbox instead.
    EXPECT_TRUE(QDir(s.server->storeMail().worker().outboxDirectory()).entryList(QDir::Files).isEmpty());
}

TEST(OrvelloServerMail, AMessageThatCannotBeSentIsMarkedAndTheNextOneStillGoes)
{
    SmtpTestServer sink;
    MailServer s;
    writeSettings(s.dir.path(), smtpEntry(sink.url(), QStringLiteral("pw")));
    s.start();
    QSignalSpy finished(&s.server->storeMail().worker(), &platform::MailWorker::deliveryFinished);
    auto client = s.signedUp(QStringLiteral("ada@example.com"));

    // Starts as a valid message and loses just its recipient, so the missing key is the one reason
    // for both the refusal and the later error.
    docstore::Map noRecipient = mailDocument(QStringLiteral("sam@example.org"), QStringLiteral("Hi"));
    noRecipient.erase(QStringLiteral("to"));
    // No client adds such a message; one left by an older server still gets
    // its outcome.
    EXPECT_EQ(errorCode(client->call(ops::kCommit, commitArgs(QStringLiteral("c1"), QCborArray {setWrite(QStringLiteral("mail/bad"), noRecipient)}))),
        QStringLiteral("permission-denied"));
    // Committing on the engine itself goes past the access rules that refused the same document
    // from the client, which puts it in front of the worker.
    docstore::WriteOperation left;
    left.kind = docstore::WriteOperation::Kind::Set;
    left.path = QStringLiteral("mail/bad");
    left.data = noRecipient;
    testing_support::await(s.server->engine().commit({left}, {}));
    ASSERT_FALSE(client->call(ops::kCommit,
                          commitArgs(QStringLiteral("c2"), QCborArray {setWrite(QStringLiteral("mail/good"), mailDocument(QStringLiteral("jo@example.org"), QStringLiteral("Hi")))}))
                     .isError());

    // The two outcomes are those of mail/bad and mail/good. The commit that was refused stored
    // nothing and so adds no third one.
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 2; }, 15000));
    const auto bad = s.stored(QStringLiteral("mail/bad"));
    ASSERT_TRUE(bad);
    const docstore::Map& delivery = bad->data.at(QStringLiteral("delivery")).toMap();
    EXPECT_EQ(delivery.at(QStringLiteral("state")).toString(), QStringLiteral("ERROR"));
    EXPECT_TRUE(delivery.at(QStringLiteral("error")).toString().contains(QStringLiteral("no recipient")));
    // The failed document never reached the SMTP server, and its failure did not stop the worker
    // from sending the next.
    ASSERT_EQ(sink.received.size(), 1);
    EXPECT_EQ(sink.received.at(0).recipients, QList<QByteArray> {"<jo@example.org>"});
}

TEST(OrvelloServerMail, WithoutSmtpSettingsTheMailIsWrittenToTheServersOutbox)
{
    MailServer s;
    s.start();
    QSignalSpy finished(&s.server->storeMail().worker(), &platform::MailWorker::deliveryFinished);
    auto client = s.signedUp(QStringLiteral("ada@example.com"));
    ASSERT_FALSE(client->call(ops::kCommit,
                          commitArgs(QStringLiteral("c1"), QCborArray {setWrite(QStringLiteral("mail/m1"), mailDocument(QStringLiteral("sam@example.org"), QStringLiteral("Hi")))}))
                     .isError());
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 1; }));
    // The file takes its name from the document's id: mail/m1 becomes m1.eml.
    EXPECT_TRUE(QFile::exists(QDir(s.server->storeMail().worker().outboxDirectory()).filePath(QStringLiteral("m1.eml"))));
}

// Whoever runs a server without a mail server reads an account's code from
// the file this line names.
TEST(OrvelloServerMail, EachMailWrittenToTheOutboxIsLoggedWithItsRecipientSubjectAndFile)
{
    MailServer s;
    s.start();
    QStringList lines;
    // Joins the three values into one line, which is split at the bars again further down.
    const auto collect = [&lines](const QString& recipient, const QString& subject, const QString& file) {
        lines << recipient + u'|' + subject + u'|' + file;
    };
    // The server has two mail workers. Both are connected, so a message is collected whichever of
    // them writes it.
    QObject::connect(&s.server->mailWorker(), &platform::LocalMailWorker::writtenToOutbox, collect);
    QObject::connect(&s.server->storeMail().worker(), &platform::LocalMailWorker::writtenToOutbox, collect);
    // While this handler is installed, messages that do not match are dropped, not passed on to
    // the previous one.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QLatin1String(context.category) == QLatin1String("orvello.server") && message.startsWith(QLatin1String("mail to ")))
            outboxLogLines() << message;
    });
    outboxLogLines().clear();
    auto client = s.signedUp(QStringLiteral("ada@example.com"));
    ASSERT_FALSE(client->call(ops::kAuthSendEmailVerification).isError());
    ASSERT_FALSE(client->call(ops::kCommit,
                          commitArgs(QStringLiteral("c1"), QCborArray {setWrite(QStringLiteral("mail/m1"), mailDocument(QStringLiteral("sam@example.org"), QStringLiteral("Hi")))}))
                     .isError());
    // The space after the recipient makes the whole address match, not just the start of a longer
    // one. Without a match the result is an empty string.
    const auto loggedFor = [](const QString& recipient) {
        for (const QString& line : outboxLogLines())
            if (line.startsWith(QStringLiteral("mail to ") + recipient + u' '))
                return line;
        return QString();
    };
    // The outcome is kept and asserted only after the previous handler is back. An ASSERT here
    // could leave the test with its own handler still installed.
    const bool both = testing_support::waitUntil(
        [&] { return !loggedFor(QStringLiteral("ada@example.com")).isEmpty() && !loggedFor(QStringLiteral("sam@example.org")).isEmpty(); });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(both) << outboxLogLines().join(u'\n').toStdString();
    ASSERT_FALSE(lines.isEmpty());
    // value(0) gives an empty string when nothing matches. Splitting that yields one part, so the
    // size check fails before any index is used.
    const QStringList verify = lines.filter(QStringLiteral("ada@example.com|")).value(0).split(u'|');
    ASSERT_EQ(verify.size(), 3);
    EXPECT_TRUE(verify.at(1).startsWith(QStringLiteral("Verify your email"))) << verify.at(1).toStdString();
    EXPECT_TRUE(QFile::exists(verify.at(2)));
    // Both values are filled in by a single arg call, so a percent sign in the path cannot be
    // taken for a placeholder.
    EXPECT_EQ(loggedFor(QStringLiteral("ada@example.com")),
        QStringLiteral("mail to ada@example.com written to %1 subject: %2").arg(verify.at(2), verify.at(1)));
    EXPECT_TRUE(loggedFor(QStringLiteral("sam@example.org")).contains(s.server->storeMail().worker().outboxDirectory()));
}

// Which settings the server sends with: its settings.json, and the command
// line over it.
TEST(ServerMailSettings, ComeFromTheSettingsFileWithTheCommandLineOverIt)
{
    QTemporaryDir dir;
    writeSettings(dir.path(), smtpEntry(QStringLiteral("smtps://mail.example.org:465"), QStringLiteral("from-settings")));
    // The inner block ends the QFile's life, which flushes the file before mailSettings reads it.
    // Its trailing newline must not become part of the password: the expected value has none.
    const QString passwordFile = dir.filePath(QStringLiteral("smtp-password"));
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("from-file\n");
    }
    QTemporaryDir empty;

    // An empty url or from means that the option was not given on the command line.
    struct Case {
        const char* name;
        QString dataDirectory;
        QString url;
        QString from;
        QString wantUrl;
        QString wantPassword;
        QString wantFrom;
    };
    // In the second row both sources are present and the command line wins for the URL, the
    // password and the sender. The third has an empty folder, so only the built-in sender remains.
    const Case cases[] = {
        {"the settings file", dir.path(), {}, {}, QStringLiteral("smtps://mail.example.org:465"), QStringLiteral("from-settings"),
            QStringLiteral("Orvello <noreply@orvello.example>")},
        {"the command line over it", dir.path(), QStringLiteral("smtp://relay.example.org:587"), QStringLiteral("Ops <ops@example.org>"),
            QStringLiteral("smtp://relay.example.org:587"), QStringLiteral("from-file"), QStringLiteral("Ops <ops@example.org>")},
        {"neither: the outbox", empty.path(), {}, {}, {}, {}, QStringLiteral("Orvello <noreply@orvello.app>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions o;
        o.dataDirectory = c.dataDirectory;
        // Assigned even when empty: an empty sender must leave the one from the settings file, or
        // the built-in one, in place.
        o.smtpFrom = c.from;
        if (!c.url.isEmpty()) {
            o.smtpUrl = c.url;
            o.smtpUsername = QStringLiteral("relay");
            o.smtpPasswordFile = passwordFile;
        }
        const platform::SmtpSettings s = orvello::server::mailSettings(o);
        EXPECT_EQ(s.url, c.wantUrl);
        EXPECT_EQ(s.password, c.wantPassword);
        EXPECT_EQ(s.from, c.wantFrom);
        // Having a URL is what makes the settings count as configured; the third row has a sender
        // but no URL.
        EXPECT_EQ(s.isConfigured(), !c.wantUrl.isEmpty());
    }

    // The folder's settings.json does hold a password, yet a password file that was named and
    // cannot be read is an error, not a reason to fall back on it.
    ServerOptions unreadable;
    unreadable.dataDirectory = dir.path();
    unreadable.smtpUrl = QStringLiteral("smtp://relay.example.org:587");
    unreadable.smtpUsername = QStringLiteral("relay");
    unreadable.smtpPasswordFile = dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(testing_support::errorCodeOf([&] { orvello::server::mailSettings(unreadable); }), QStringLiteral("unavailable"));
}

} // namespace
