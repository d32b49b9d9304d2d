#include "host/arguments.h"
#include "tests/host/host_layout.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(HostProgram, PassesArgumentsInOrderAsUtf8AndExitsZeroAfterClose)
{
    // An empty argument must keep its place, and -platform is an option Qt itself reads from a
    // command line, so its arrival shows that the app gets the arguments as typed.
    const QStringList args = {QStringLiteral("first"), QString(), QStringLiteral("ünïcødé ✓ 日本"),
                              QStringLiteral("--with space=1"), QStringLiteral("-platform")};
    HostLayout layout(QStringLiteral(FAKE_APP_LIBRARY));
    const auto r = layout.run(args);
    ASSERT_TRUE(r.finished) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    QStringList received;
    for (const auto& v : r.report.value("arguments").toArray())
        received << v.toString();
    EXPECT_EQ(received, args);
}

TEST(HostProgram, NoArgumentsGiveAnEmptyList)
{
    HostLayout layout(QStringLiteral(FAKE_APP_LIBRARY));
    const auto r = layout.run({});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(r.report.value("arguments").toArray().isEmpty());
}

TEST(HostProgram, WindowStaysHiddenUntilTheFirstFrame)
{
    HostLayout layout(QStringLiteral(FAKE_APP_LIBRARY));
    const auto r = layout.run({});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(r.report.value("title").toString(), QStringLiteral("Orvello"));
    // Each default is the opposite of the expected value, so a key absent from the report fails
    // the test. The library reads visibleBeforeFrame 150 ms after entry, just before it reports
    // its frame.
    EXPECT_FALSE(r.report.value("visibleAtEntry").toBool(true));
    EXPECT_FALSE(r.report.value("visibleBeforeFrame").toBool(true));
    EXPECT_TRUE(r.report.value("visibleAfterFrame").toBool(false));
    EXPECT_EQ(r.report.value("width").toInt(), 1280);
    EXPECT_EQ(r.report.value("height").toInt(), 720);
}

TEST(HostProgram, RegistersEveryPluginInOrderWithCoreAvailable)
{
    HostLayout layout(QStringLiteral(FAKE_APP_LIBRARY));
    const auto r = layout.run({});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QJsonArray plugins = r.report.value("plugins").toArray();
    // The table's 18 rows first; further services follow them.
    ASSERT_GE(plugins.size(), 18);
    // Positions 0, 2, 6 and 17 stand for the whole order: a row inserted at 3 would push
    // url_launcher to 18 and fail here, while one added at the end passes.
    EXPECT_EQ(plugins.first().toString(), QStringLiteral("app_links"));
    EXPECT_EQ(plugins.at(2).toString(), QStringLiteral("document_store"));
    EXPECT_EQ(plugins.at(6).toString(), QStringLiteral("core"));
    EXPECT_EQ(plugins.at(17).toString(), QStringLiteral("url_launcher"));
    EXPECT_EQ(r.report.value("coreStatus").toString(), QStringLiteral("available"));
}

TEST(HostProgram, FailsWithOneLineAndCodeOneWhenTheAppCannotBeLoaded)
{
    struct Case {
        const char* name;
        QString library;
        const char* expected;
    };
    // With an empty path HostLayout copies no data/app.so at all; the second library loads but
    // does not export orvello_app_main.
    const Case cases[] = {
        {"missing library", QString(), "cannot load the app library"},
        {"no entry point", QStringLiteral(FAKE_APP_NO_ENTRY_LIBRARY), "has no entry point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostLayout layout(c.library);
        const auto r = layout.run({});
        ASSERT_TRUE(r.finished);
        // A crash or a timeout would give -1, so 1 means the program ended by itself.
        EXPECT_EQ(r.exitCode, 1);
        // Qt may add its own warnings; the program's own report is one line.
        const QStringList ours = r.stderrText.split('\n').filter(QRegularExpression("^orvello: "));
        EXPECT_EQ(ours.size(), 1) << r.stderrText.toStdString();
        EXPECT_TRUE(r.stderrText.contains(QLatin1String(c.expected))) << r.stderrText.toStdString();
    }
}

TEST(HostProgram, RealAppDrawsItsFirstFrame)
{
    HostLayout layout(QStringLiteral(ORVELLO_REAL_APP_LIBRARY));
    // The child inherits this process's environment. The variable is removed before the
    // assertions, as a failed ASSERT returns at once and would leave it set for later tests.
    qputenv("ORVELLO_QUIT_AFTER_FIRST_FRAME", "1");
    const auto r = layout.run({});
    qunsetenv("ORVELLO_QUIT_AFTER_FIRST_FRAME");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
}

// Data left open to other users by an older version or a wide umask is
// made the user's alone before any service opens it.
TEST(HostProgram, NarrowsTheDataFolderToItsOwnerAtStart)
{
    HostLayout layout(QStringLiteral(FAKE_APP_LIBRARY));
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const QString kept = layout.userData() + "/leftover.log";
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Modes are set explicitly, since the umask decides those of a new file. The folder keeps its
    // owner's execute bit, needed to enter it: 0755 becomes 0700, but 0644 becomes 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(layout.userData()).constData(), 0755), 0);
    const auto r = layout.run({});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(modeOf(layout.userData()), 0700);
    EXPECT_EQ(modeOf(kept), 0600);
}

TEST(HostArguments, DecodesUtf8AndBlanksInvalidBytes)
{
    char program[] = "orvello";
    char plain[] = "plain";
    char empty[] = "";
    char accented[] = "caf\xc3\xa9";
    char invalid[] = "bad\xff\xfe";
    char truncated[] = "\xe2\x82";
    char* argv[] = {program, plain, empty, accented, invalid, truncated};
    // The program name is dropped, so six entries give five strings. One bad byte blanks the whole
    // argument, not just that byte, and the blank keeps its position; the last entry is a
    // three-byte sequence cut after two.
    const QStringList out = host::entryPointArguments(6, argv);
    EXPECT_EQ(out, (QStringList{"plain", "", QStringLiteral("café"), "", ""}));
    char* only[] = {program};
    EXPECT_TRUE(host::entryPointArguments(1, only).isEmpty());
}

} // namespace
