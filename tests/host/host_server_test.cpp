#include "tests/host/host_layout.h"
#include "tests/server/freezable_proxy.h"
#include "tests/server/test_certificate.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// orvello-server on 127.0.0.1, started as the README says, over a data
// folder that outlives a restart.
class ServerProcess {
public:
    ~ServerProcess() { stop(); }

    // On `port`, or on one the system picks when 0. Empty when it started.
    QString start(quint16 port = 0, const QStringList& more = {})
    {
        process_.setProgram(QStringLiteral(ORVELLO_SERVER_BINARY));
        process_.setArguments(QStringList {QStringLiteral("--data"), data_.path(), QStringLiteral("--listen"),
                                  QStringLiteral("127.0.0.1:%1").arg(port)}
            + more);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(10000))
            return QStringLiteral("cannot start orvello-server: ") + process_.errorString();
        QByteArray out;
        const QRegularExpression line(QStringLiteral("listening on (\\S+)"));
        while (process_.state() == QProcess::Running && process_.waitForReadyRead(10000)) {
            out += process_.readAllStandardOutput();
            const auto match = line.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                url_ = QUrl(match.captured(1));
                return {};
            }
        }
        return QStringLiteral("orvello-server did not start: ") + QString::fromUtf8(process_.readAllStandardError());
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    QUrl url() const { return url_; }

private:
    QTemporaryDir data_;
    QProcess process_;
    QUrl url_;
};

QByteArray serverSettings(const QString& entry)
{
    return QStringLiteral("{\"server\": %1}").arg(entry).toUtf8();
}

QString profileOf(const HostLayout::Run& r, const char* key)
{
    return r.report.value(QLatin1String(key)).toString();
}

std::string describe(const HostLayout::Run& r)
{
    return (QJsonDocument(r.report).toJson(QJsonDocument::Compact) + "\n" + r.stderrText.toUtf8()).toStdString();
}

// Two computers signed in to one server as one account: what one stores in
// the profile is on the server, for the other to read, and outlasts both the
// program's restart and the server's.
TEST(HostWithServer, StoresTheProfileOnTheServerAcrossRestarts)
{
    ServerProcess server;
    ASSERT_EQ(server.start(), QString());
    const QByteArray settings = serverSettings(QStringLiteral("{\"url\": \"%1\"}").arg(server.url().toString()));

    HostLayout first(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
    ASSERT_TRUE(first.writeSettings(settings));
    first.setEnv("FAKE_ACCOUNT_EMAIL", "ada@example.org");
    first.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
    first.setEnv("FAKE_ACCOUNT_ACTION", "signUp");
    first.setEnv("FAKE_PROFILE_NAME", "Ada");
    const auto signedUp = first.run({});
    ASSERT_EQ(signedUp.exitCode, 0) << describe(signedUp);
    const QString uid = profileOf(signedUp, "uid");
    ASSERT_FALSE(uid.isEmpty()) << describe(signedUp);
    EXPECT_EQ(profileOf(signedUp, "serverProfile"), QStringLiteral("Ada")) << describe(signedUp);
    // The embedded store is not opened: the document is in the cache of
    // the server's store.
    EXPECT_FALSE(QFile::exists(first.userData() + "/orvello.db"));
    EXPECT_TRUE(QDir(first.userData() + "/remote-cache").exists());

    // Another computer: its own data folder, nothing kept, the same account.
    HostLayout second(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
    ASSERT_TRUE(second.writeSettings(settings));
    second.setEnv("FAKE_ACCOUNT_EMAIL", "ada@example.org");
    second.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
    second.setEnv("FAKE_ACCOUNT_ACTION", "signIn");
    const auto signedIn = second.run({});
    ASSERT_EQ(signedIn.exitCode, 0) << describe(signedIn);
    EXPECT_EQ(profileOf(signedIn, "uid"), uid) << describe(signedIn);
    EXPECT_EQ(profileOf(signedIn, "serverProfile"), QStringLiteral("Ada")) << describe(signedIn);

    // The first computer again, after the server's restart on its port: the
    // kept session is resumed and the profile read back from the server.
    const quint16 port = quint16(server.url().port());
    server.stop();
    ASSERT_EQ(server.start(port), QString());
    first.setEnv("FAKE_ACCOUNT_ACTION", QString());
    first.setEnv("FAKE_PROFILE_NAME", QString());
    const auto restarted = first.run({});
    ASSERT_EQ(restarted.exitCode, 0) << describe(restarted);
    EXPECT_EQ(profileOf(restarted, "keptUser"), uid) << describe(restarted);
    EXPECT_EQ(profileOf(restarted, "serverProfile"), QStringLiteral("Ada")) << describe(restarted);
}

// A start while the server is down keeps the user signed in and serves
// what was read before from this computer's cache; the server's own reads
// fail as unavailable rather than hanging or signing the user out.
TEST(HostWithServer, StartsSignedInFromTheCacheWhileTheServerIsDown)
{
    ServerProcess server;
    ASSERT_EQ(server.start(), QString());
    HostLayout layout(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
    ASSERT_TRUE(layout.writeSettings(serverSettings(QStringLiteral("{\"url\": \"%1\"}").arg(server.url().toString()))));
    layout.setEnv("FAKE_ACCOUNT_EMAIL", "bea@example.org");
    layout.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
    layout.setEnv("FAKE_ACCOUNT_ACTION", "signUp");
    layout.setEnv("FAKE_PROFILE_NAME", "Bea");
    const auto signedUp = layout.run({});
    ASSERT_EQ(signedUp.exitCode, 0) << describe(signedUp);
    const QString uid = profileOf(signedUp, "uid");
    ASSERT_FALSE(uid.isEmpty()) << describe(signedUp);

    server.stop();
    layout.setEnv("FAKE_ACCOUNT_ACTION", QString());
    layout.setEnv("FAKE_PROFILE_NAME", QString());
    const auto offline = layout.run({});
    ASSERT_EQ(offline.exitCode, 0) << describe(offline);
    EXPECT_EQ(profileOf(offline, "keptUser"), uid) << describe(offline);
    EXPECT_EQ(profileOf(offline, "cacheProfile"), QStringLiteral("Bea")) << describe(offline);
    EXPECT_EQ(profileOf(offline, "listenerCacheProfile"), QStringLiteral("Bea")) << describe(offline);
    EXPECT_EQ(offline.report.value("serverProfileError").toObject().value("code").toString(), QStringLiteral("unavailable"))
        << describe(offline);
}

// Another account signed in on the same computer has a cache of its own: it
// does not see what the account before it read or wrote.
TEST(HostWithServer, KeepsEachAccountsCacheApart)
{
    ServerProcess server;
    ASSERT_EQ(server.start(), QString());
    HostLayout other(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
    const QByteArray settings = serverSettings(QStringLiteral("{\"url\": \"%1\"}").arg(server.url().toString()));
    ASSERT_TRUE(other.writeSettings(settings));
    other.setEnv("FAKE_ACCOUNT_EMAIL", "cy@example.org");
    other.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
    other.setEnv("FAKE_ACCOUNT_ACTION", "signUp");
    ASSERT_EQ(other.run({}).exitCode, 0);

    HostLayout layout(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
    ASSERT_TRUE(layout.writeSettings(settings));
    layout.setEnv("FAKE_ACCOUNT_EMAIL", "dee@example.org");
    layout.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
    layout.setEnv("FAKE_ACCOUNT_ACTION", "signUp");
    layout.setEnv("FAKE_PROFILE_NAME", "Dee");
    layout.setEnv("FAKE_SWITCH_EMAIL", "cy@example.org");
    const auto r = layout.run({});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(profileOf(r, "cacheProfile"), QStringLiteral("Dee")) << describe(r);
    ASSERT_FALSE(profileOf(r, "switchedUid").isEmpty()) << describe(r);
    EXPECT_NE(profileOf(r, "switchedUid"), profileOf(r, "uid")) << describe(r);
    EXPECT_EQ(profileOf(r, "switchedCacheOfFirst"), QStringLiteral("<missing>")) << describe(r);
}

// The program is closed while a write waits for a server that stopped
// answering: it ends at once and cleanly, the write's caller hears that it
// stays queued (instead of being left suspended), and the queued write
// reaches the server at the next start.
TEST(HostWithServer, QuitsPromptlyWithAWriteOnItsWayAndSendsItAtTheNextStart)
{
    ServerProcess server;
    ASSERT_EQ(server.start(), QString());
    FreezableProxy proxy(quint16(server.url().port()));
    HostLayout layout(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
    ASSERT_TRUE(layout.writeSettings(serverSettings(QStringLiteral("{\"url\": \"%1\"}").arg(proxy.url().toString()))));
    layout.setEnv("FAKE_ACCOUNT_EMAIL", "eve@example.org");
    layout.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
    layout.setEnv("FAKE_ACCOUNT_ACTION", "signUp");
    layout.setEnv("FAKE_PROFILE_NAME", "Eve");
    const auto signedUp = layout.runServing({}, {});
    ASSERT_EQ(signedUp.exitCode, 0) << describe(signedUp);
    ASSERT_EQ(profileOf(signedUp, "serverProfile"), QStringLiteral("Eve")) << describe(signedUp);

    const QString ready = layout.path() + "/ready";
    const QString go = layout.path() + "/go";
    const QString result = layout.path() + "/write-result";
    layout.setEnv("FAKE_ACCOUNT_ACTION", QString());
    layout.setEnv("FAKE_PROFILE_NAME", QString());
    layout.setEnv("FAKE_QUIT_WRITING", "Eve, later");
    layout.setEnv("FAKE_READY_FILE", ready);
    layout.setEnv("FAKE_GO_FILE", go);
    layout.setEnv("FAKE_WRITE_RESULT", result);
    const auto quit = layout.runServing({}, [&] {
        if (QFile::exists(ready) && !QFile::exists(go)) {
            // Signed in and connected: from now on the server hears nothing.
            proxy.freeze();
            QFile(go).open(QIODevice::WriteOnly);
        }
    }, 15000);
    ASSERT_TRUE(quit.finished) << describe(quit);
    EXPECT_EQ(quit.exitCode, 0) << describe(quit);
    EXPECT_TRUE(QFile::exists(go)) << describe(quit);
    QFile written(result);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the write's caller was never resumed\n" << describe(quit);
    EXPECT_EQ(written.readAll(), QByteArray("finished"));

    // The next start connects anew (the proxy passes new connections) and
    // sends what was queued.
    layout.setEnv("FAKE_QUIT_WRITING", QString());
    const auto restarted = layout.runServing({}, {});
    ASSERT_EQ(restarted.exitCode, 0) << describe(restarted);
    EXPECT_EQ(profileOf(restarted, "serverProfile"), QStringLiteral("Eve, later")) << describe(restarted);
}

// A server with a certificate of its own is trusted through the
// "caCertificate" of the settings, and only then: without it the password is
// never sent, and the sign-in fails as unreachable.
TEST(HostWithServer, TrustsAPrivateCertificateOnlyWhenNamed)
{
    QTemporaryDir keys;
    const TestCertificate certificate = TestCertificate::make(keys.path(), QStringLiteral("server"));
    ASSERT_TRUE(certificate.error.isEmpty()) << certificate.error.toStdString();
    ServerProcess server;
    ASSERT_EQ(server.start(0, {QStringLiteral("--tls-cert"), certificate.certificateFile, QStringLiteral("--tls-key"),
                                  certificate.keyFile}),
        QString());
    ASSERT_EQ(server.url().scheme(), QStringLiteral("wss"));

    struct Case {
        const char* name;
        QString entry;
        QString uidError; // empty: signed up
    };
    const QString url = server.url().toString();
    const Case cases[] = {
        {"trusted", QStringLiteral("{\"url\": \"%1\", \"caCertificate\": \"%2\"}").arg(url, certificate.certificateFile), {}},
        {"not trusted", QStringLiteral("{\"url\": \"%1\"}").arg(url), QStringLiteral("network-request-failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostLayout layout(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
        ASSERT_TRUE(layout.writeSettings(serverSettings(c.entry)));
        layout.setEnv("FAKE_ACCOUNT_EMAIL", QStringLiteral("%1@example.org").arg(c.uidError.isEmpty() ? "tls" : "plain"));
        layout.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
        layout.setEnv("FAKE_ACCOUNT_ACTION", "signUp");
        layout.setEnv("FAKE_PROFILE_NAME", "Tess");
        const auto r = layout.run({});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        if (c.uidError.isEmpty()) {
            EXPECT_FALSE(profileOf(r, "uid").isEmpty()) << describe(r);
            EXPECT_EQ(profileOf(r, "serverProfile"), QStringLiteral("Tess")) << describe(r);
        } else {
            EXPECT_EQ(profileOf(r, "uid"), QString()) << describe(r);
            EXPECT_EQ(r.report.value("signInError").toObject().value("code").toString(), c.uidError) << describe(r);
        }
    }
}

// A "server" entry that cannot be used starts the program signed out, with
// the reason on one log line and in the sign-in error the login screen
// shows, and neither the server nor this computer's own store in use.
TEST(HostWithServer, RefusesAnUnusableServerSettingClearly)
{
    struct Case {
        const char* name;
        QString entry;
        const char* reason;
    };
    const Case cases[] = {
        {"not an object", QStringLiteral("\"wss://example.org\""), "expected an object"},
        {"no url", QStringLiteral("{\"caCertificate\": \"/tmp/ca.pem\"}"), "\"url\" is missing"},
        {"not a url", QStringLiteral("{\"url\": \"::not an address\"}"), "is not an address"},
        {"wrong scheme", QStringLiteral("{\"url\": \"https://example.org\"}"), "is not a ws:// or wss:// address"},
        {"plain ws to another computer", QStringLiteral("{\"url\": \"ws://192.0.2.7:8787\"}"), "use wss://"},
        {"password in the address", QStringLiteral("{\"url\": \"wss://ada:secret@example.org\"}"), "user name or password"},
        {"missing certificate", QStringLiteral("{\"url\": \"wss://example.org\", \"caCertificate\": \"/nonexistent/ca.pem\"}"),
            "does not exist"},
        {"not a certificate", QStringLiteral("{\"url\": \"wss://example.org\", \"caCertificate\": \"%1\"}"),
            "holds no certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostLayout layout(QStringLiteral(FAKE_ACCOUNT_APP_LIBRARY));
        const QString notACertificate = layout.userData() + "/settings.json";
        ASSERT_TRUE(layout.writeSettings(serverSettings(c.entry.contains("%1") ? c.entry.arg(notACertificate) : c.entry)));
        layout.setEnv("FAKE_ACCOUNT_EMAIL", "ada@example.org");
        layout.setEnv("FAKE_ACCOUNT_PASSWORD", "correct horse battery");
        layout.setEnv("FAKE_ACCOUNT_ACTION", "signIn");
        const auto r = layout.run({});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        const QStringList lines = r.stderrText.split('\n').filter(QStringLiteral("settings.json \"server\""));
        EXPECT_EQ(lines.size(), 1) << describe(r);
        EXPECT_TRUE(r.stderrText.contains(QLatin1String(c.reason))) << describe(r);
        EXPECT_FALSE(r.stderrText.contains(QLatin1String("secret"))) << describe(r);
        // The reason is for whoever set the computer up (the log); the person
        // signing in reads what it means for them, without file or key names.
        const QJsonObject error = r.report.value("signInError").toObject();
        EXPECT_TRUE(error.value("message").toString().startsWith(QLatin1String("Signing in is not available: "))) << describe(r);
        EXPECT_FALSE(error.value("message").toString().contains(QLatin1String("settings.json"))) << describe(r);
        EXPECT_FALSE(error.value("message").toString().contains(QLatin1String(c.reason))) << describe(r);
        EXPECT_EQ(profileOf(r, "uid"), QString());
        EXPECT_TRUE(profileOf(r, "storeStatus").contains(QLatin1String(c.reason))) << describe(r);
        EXPECT_FALSE(QFile::exists(layout.userData() + "/orvello.db"));
        EXPECT_FALSE(QDir(layout.userData() + "/remote-cache").exists());
    }
}

} // namespace
