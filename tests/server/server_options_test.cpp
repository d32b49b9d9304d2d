/*
 * Checks how the server's command line becomes options, how key files and the store engine are set
 * up from those options, and how the built program behaves when it is run. The ServerOptions tests
 * call the server's functions directly and look at the returned options, the exit code and
 * message, or the error thrown. The ServerProgram tests start the executable as a child process
 * and judge it by exit code, output and the files in its data folder; they skip themselves when it
 * has not been built. Tests that need files work in a temporary folder of their own, so they share
 * nothing on disk.
 */
#include "server/server_options.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using orvello::server::parseListenAddress;
using orvello::server::parseServerOptions;

namespace {

// Puts a program name in front, because the parser is handed a whole argv and the tests want to
// write only what follows it. The strings are copied, so a pointer into a temporary needs to last
// only for the call.
QStringList args(std::initializer_list<const char*> rest)
{
    QStringList out {QStringLiteral("orvello-server")};
    for (const char* a : rest)
        out << QString::fromUtf8(a);
    return out;
}

} // namespace

// Only --data is given, so the other values checked here are the defaults: loopback, port 8787, no
// PostgreSQL connection and no TLS.
TEST(ServerOptions, DefaultsToLoopbackAndTheSqliteStore)
{
    const auto parsed = parseServerOptions(args({"--data", "/tmp/x"}));
    // Stops the test here on a refusal, since the lines below dereference the options.
    ASSERT_TRUE(parsed.options) << parsed.message.toStdString();
    EXPECT_EQ(parsed.options->dataDirectory, QStringLiteral("/tmp/x"));
    EXPECT_EQ(parsed.options->listenAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(parsed.options->listenPort, 8787);
    EXPECT_TRUE(parsed.options->postgresConnInfo.isEmpty());
    EXPECT_FALSE(parsed.options->usesTls());
}

TEST(ServerOptions, AcceptsLoopbackOrTlsAndRefusesTheRestWithExitCodeTwo)
{
    // One command line and its expected outcome. messagePart is a piece of text the refusal must
    // contain; accepted rows leave it empty and it is not looked at.
    struct Case {
        std::vector<const char*> argv;
        bool accepted;
        const char* messagePart;
    };
    const std::vector<Case> cases = {
        {{"--data", "d", "--listen", "127.0.0.1:0"}, true, ""},
        {{"--data", "d", "--listen", "localhost:9000"}, true, ""},
        {{"--data", "d", "--listen", "[::1]:9000"}, true, ""},
        {{"--data", "d", "--listen", "0.0.0.0:9000"}, false, "without TLS"},
        {{"--data", "d", "--listen", "192.168.1.5:9000"}, false, "without TLS"},
        {{"--data", "d", "--listen", "[::]:9000"}, false, "without TLS"},
        {{"--data", "d", "--listen", "0.0.0.0:9000", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, true, ""},
        {{"--data", "d", "--tls-cert", "c.pem"}, false, "go together"},
        {{"--listen", "127.0.0.1:1"}, false, "--data"},
        {{"--data", "d", "--listen", "127.0.0.1:70000"}, false, "HOST:PORT"},
        {{"--data", "d", "--listen", "nohost:12"}, false, "HOST:PORT"},
        {{"--data", "d", "--bogus"}, false, "bogus"},
        {{"--data", "d", "extra"}, false, "extra"},
        {{"--data", "d", "--postgres", "host=/tmp dbname=o"}, true, ""},
        {{"--data", "d", "--smtp-url", "smtps://mail:465", "--smtp-user", "u", "--smtp-password-file", "p"}, true, ""},
        {{"--data", "d", "--smtp-url", "smtp://127.0.0.1:25", "--smtp-user", "u", "--smtp-password-file", "p", "--smtp-tls", "none"},
            true, ""},
        {{"--data", "d", "--smtp-url", "smtps://mail:465", "--smtp-user", "u"}, false, "--smtp-password-file"},
        {{"--data", "d", "--smtp-user", "u", "--smtp-password-file", "p"}, false, "go with --smtp-url"},
        {{"--data", "d", "--smtp-url", "smtps://mail:465", "--smtp-user", "u", "--smtp-password-file", "p", "--smtp-tls", "off"},
            false, "only \"none\""},
    };
    for (const Case& c : cases) {
        QStringList argv {QStringLiteral("orvello-server")};
        for (const char* a : c.argv)
            argv << QString::fromUtf8(a);
        const auto parsed = parseServerOptions(argv);
        // Adds the row's full command line to any failure below, until this turn of the loop ends.
        SCOPED_TRACE(argv.join(u' ').toStdString());
        // EXPECT rather than ASSERT, so that one wrong row does not hide the results of those
        // after it.
        EXPECT_EQ(parsed.options.has_value(), c.accepted) << parsed.message.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(parsed.exitCode, 2);
            EXPECT_TRUE(parsed.message.contains(QString::fromUtf8(c.messagePart))) << parsed.message.toStdString();
        }
    }
}

TEST(ServerOptions, ListenAddressKeepsTheDefaultPortWhenNoneIsGiven)
{
    // The second argument is the port to fall back on: the text names none, so 8787 comes back. An
    // unclosed bracket and an empty host give no address at all.
    const auto a = parseListenAddress(QStringLiteral("127.0.0.1"), 8787);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->second, 8787);
    EXPECT_FALSE(parseListenAddress(QStringLiteral("[::1"), 1));
    EXPECT_FALSE(parseListenAddress(QStringLiteral(":80"), 1));
}

TEST(ServerOptions, PostgresWithoutTheEngineBuiltInIsRefusedClearly)
{
    orvello::server::ServerOptions o;
    o.dataDirectory = QStringLiteral("/nonexistent");
    o.postgresConnInfo = QStringLiteral("dbname=x");
    // The factory function returns a reference to shared state, but plain auto makes a copy, so
    // the saved value survives the assignment of nullptr below.
    auto saved = orvello::server::postgresEngineFactory();
    orvello::server::postgresEngineFactory() = nullptr;
    try {
        orvello::server::openEngine(o);
        // ADD_FAILURE records the failure and carries on, so the restoring line at the end is
        // still reached when no exception comes.
        ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("PostgreSQL support is not built"), std::string::npos);
    }
    // Other tests in the same process would otherwise find the factory still empty.
    orvello::server::postgresEngineFactory() = saved;
}

TEST(ServerOptions, TheAssistantsKeyIsTheFirstLineOfItsFileAndAnUnreadableFileStopsTheStart)
{
    QTemporaryDir dir;
    QFile keyFile(dir.filePath(QStringLiteral("assistant.key")));
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    // The first line ends in CR LF: the key must come back without either character and without
    // anything from the second line.
    keyFile.write("sk-server\r\nsecond line\n");
    // Closing flushes the buffered bytes, so the key is on disk before the setup reads it.
    keyFile.close();
    const auto parsed = parseServerOptions(args({"--data", "d", "--assistant-url", "https://assistant.example/v1/messages",
        "--assistant-model", "m1", "--assistant-key-file", keyFile.fileName().toUtf8().constData()}));
    ASSERT_TRUE(parsed.options) << parsed.message.toStdString();
    const orvello::server::AssistantSetup setup = orvello::server::assistantSetup(*parsed.options);
    EXPECT_EQ(setup.url, QStringLiteral("https://assistant.example/v1/messages"));
    EXPECT_EQ(setup.model, QStringLiteral("m1"));
    EXPECT_EQ(setup.key, QStringLiteral("sk-server"));

    // Without the option the assistant is simply not set up.
    EXPECT_TRUE(orvello::server::assistantSetup(*parseServerOptions(args({"--data", "d"})).options).key.isEmpty());
    // A copy that differs only in the key file's path, so the error can come from nothing but the
    // file.
    orvello::server::ServerOptions missing = *parsed.options;
    missing.assistantKeyFile = dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(testing_support::errorCodeOf([&] { orvello::server::assistantSetup(missing); }), QStringLiteral("unavailable"));
}

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <sqlite3.h>

namespace {

// Looks in the folder of the running test binary, which needs a QCoreApplication to exist already.
QString serverProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orvello-server"));
}

} // namespace

TEST(ServerProgram, RefusesBeyondLoopbackWithoutTlsAndStopsCleanlyOnSigterm)
{
    if (!QFile::exists(serverProgram()))
        GTEST_SKIP() << "orvello-server is not built beside the tests";
    QTemporaryDir dir;
    QProcess refused;
    refused.start(serverProgram(), {QStringLiteral("--data"), dir.path(), QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
    ASSERT_TRUE(refused.waitForFinished(20000));
    // The same exit code the parser tests expect for a refused command line.
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.readAllStandardError().contains("without TLS"));

    QProcess server;
    // Both streams are read as one, so the test need not know which of them carries the "listening
    // on" line.
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(serverProgram(), {QStringLiteral("--data"), dir.path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(server.waitForStarted(20000));
    QByteArray output;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            // Each read empties the process's buffer, so the pieces are gathered; a phrase split
            // between two reads is still found.
            output += server.readAll();
            return output.contains("listening on");
        },
        20000))
        << output.toStdString();
    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(20000));
    // A process killed by the signal itself would be reported as CrashExit. NormalExit with code 0
    // shows that the server caught SIGTERM and ended on its own.
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("accounts.db"))));
}

// Another program's database where the accounts file belongs: the server
// says so and stops, and the file is as it was.
TEST(ServerProgram, StopsWithAClearMessageOnAnAccountsFileThatIsNotItsOwn)
{
    if (!QFile::exists(serverProgram()))
        GTEST_SKIP() << "orvello-server is not built beside the tests";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("accounts.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // WAL mode is recorded in the database file, so whoever uses the file later may create -wal
    // and -shm files beside it.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('keep');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Closing the last connection moves the WAL's content into the main file and removes the side
    // files, so the bytes read next are the complete database.
    sqlite3_close(db);
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    QProcess server;
    server.start(serverProgram(), {QStringLiteral("--data"), dir.path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    // Code 1, unlike the 2 of a refused command line: the options were fine and the start failed.
    EXPECT_EQ(server.exitCode(), 1);
    const QByteArray said = server.readAllStandardError();
    EXPECT_TRUE(said.contains("is not this program's account store")) << said.toStdString();
    EXPECT_TRUE(said.contains("left unchanged")) << said.toStdString();

    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // Comparing the main file alone would miss changes left in a WAL, so the side files must be
    // absent too.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-shm")));
}

TEST(ServerOptions, TheVehicleRegistrysKeyIsTheFirstLineOfItsFileAndAnUnreadableFileStopsTheStart)
{
    QTemporaryDir dir;
    QFile keyFile(dir.filePath(QStringLiteral("registry.key")));
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    // As with the assistant's key, only the first line counts; here it ends in a plain LF.
    keyFile.write("dvla-server\nsecond line\n");
    keyFile.close();
    const auto parsed = parseServerOptions(args({"--data", "d", "--vehicle-registry-url", "https://registry.example/v1/vehicles",
        "--vehicle-registry-key-file", keyFile.fileName().toUtf8().constData()}));
    ASSERT_TRUE(parsed.options) << parsed.message.toStdString();
    const orvello::server::VehicleRegistrySetup setup = orvello::server::vehicleRegistrySetup(*parsed.options);
    EXPECT_EQ(setup.url, QStringLiteral("https://registry.example/v1/vehicles"));
    EXPECT_EQ(setup.key, QStringLiteral("dvla-server"));

    // Without the options the setup has an empty key and no error; only a file that was named and
    // cannot be read is an error.
    EXPECT_TRUE(orvello::server::vehicleRegistrySetup(*parseServerOptions(args({"--data", "d"})).options).key.isEmpty());
    orvello::server::ServerOptions missing = *parsed.options;
    missing.vehicleRegistryKeyFile = dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(testing_support::errorCodeOf([&] { orvello::server::vehicleRegistrySetup(missing); }), QStringLiteral("unavailable"));
}
