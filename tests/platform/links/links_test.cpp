#include "platform/core/service_error.h"
#include "platform/links/local/desktop_url_launcher.h"
#include "platform/links/local/local_app_links.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::DesktopUrlLauncher;
using platform::LocalAppLinks;
using platform::ServiceError;
using testing_support::await;

TEST(UrlLauncher, OpensOnlyWebMailAndTelephoneLinks)
{
    // Records the links that get as far as the callback, so a refused link that slipped through
    // would show in the final count.
    QList<QUrl> opened;
    DesktopUrlLauncher launcher([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const struct {
        const char* link;
        bool accepted;
    } cases[] = {
        {"https://example.org/help", true},
        {"HTTP://example.org", true},
        {"mailto:support@example.org", true},
        {"tel:+441234567890", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"orvello://open", false},
        {"example.org/no-scheme", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.link));
        EXPECT_EQ(launcher.canLaunch(url), c.accepted) << c.link;
        // Stays empty when launch() ends without an error, which lets one comparison cover
        // accepted and refused links.
        QString code;
        try {
            await(launcher.launch(url));
        } catch (const ServiceError& e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.accepted ? QString() : QStringLiteral("invalid-argument")) << c.link;
    }
    // The four accepted rows are https, HTTP, mailto and tel; the other seven have to fail before
    // the callback runs.
    EXPECT_EQ(opened.size(), 4);
}

TEST(UrlLauncher, ADesktopThatCannotOpenTheLinkIsAnError)
{
    // The link is valid here and the callback reports failure, so the code has to be "unavailable"
    // and not "invalid-argument".
    DesktopUrlLauncher launcher([](const QUrl&) { return false; });
    try {
        await(launcher.launch(QUrl(QStringLiteral("https://example.org"))));
        FAIL() << "no error";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.code(), "unavailable");
    }
}

TEST(AppLinks, FindsTheFirstAppLinkAmongTheArguments)
{
    // The https link comes first but is passed over, and of the two orvello links the earlier one
    // wins with its query whole.
    EXPECT_EQ(LocalAppLinks::linkFromArguments({"--flag", "https://example.org", "orvello://pay?paypalReturn=true&token=T1",
                                                "orvello://second"}),
              QUrl("orvello://pay?paypalReturn=true&token=T1"));
    EXPECT_EQ(LocalAppLinks::linkFromArguments({"ORVELLO://upper"}), QUrl("orvello://upper"));
    EXPECT_FALSE(LocalAppLinks::linkFromArguments({}));
    // An empty argument, the bare word without a scheme, and the word as part of a host name are
    // not app links.
    EXPECT_FALSE(LocalAppLinks::linkFromArguments({"", "orvello", "https://orvello.example"}));
    // Ten characters of prefix and 9,000 more make 9,010, which is over the accepted length.
    EXPECT_FALSE(LocalAppLinks::linkFromArguments({"orvello://" + QString(9000, 'a')}));
}

TEST(AppLinks, EachDataFolderHasItsOwnSocketInTheRuntimeFolder)
{
    const QString a = LocalAppLinks::socketName("/home/u/.local/share/orvello");
    // A trailing slash must not matter, or two starts on one folder would miss each other.
    EXPECT_EQ(a, LocalAppLinks::socketName("/home/u/.local/share/orvello/"));
    EXPECT_NE(a, LocalAppLinks::socketName("/home/u/other"));
    EXPECT_FALSE(a.contains("home/u"));
}

TEST(AppLinks, ARunningInstanceTakesLinksAndRefusesOthers)
{
    QTemporaryDir data;
    LocalAppLinks first(data.path(), QUrl("orvello://start"));
    ASSERT_TRUE(first.listen());
    LocalAppLinks second(data.path(), std::nullopt);
    EXPECT_FALSE(second.listen()) << "only one instance per data folder takes links";

    QSignalSpy spy(&first, &platform::AppLinks::linkReceived);
    bool handed = false;
    // The handing side blocks, so it runs where the receiver's loop can turn.
    QTimer::singleShot(0, [&] { handed = LocalAppLinks::handToRunningInstance(data.path(), QUrl("orvello://x?a=1")); });
    ASSERT_TRUE(testing_support::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toUrl(), QUrl("orvello://x?a=1"));

    // Speaks to the socket directly, without the checks of handToRunningInstance, to show that the
    // receiver tests the link itself.
    QLocalSocket rogue;
    rogue.connectToServer(LocalAppLinks::socketName(data.path()));
    ASSERT_TRUE(rogue.waitForConnected(2000));
    rogue.write("file:///etc/passwd\n");
    ASSERT_TRUE(testing_support::waitUntil([&] { return rogue.canReadLine(); }));
    EXPECT_EQ(rogue.readLine(), "refused\n");
    // Still the one link from before: the refused line raised no signal.
    EXPECT_EQ(spy.count(), 1);
}

TEST(AppLinks, WithNobodyListeningTheLinkIsNotHandedOver)
{
    QTemporaryDir data;
    EXPECT_FALSE(LocalAppLinks::handToRunningInstance(data.path(), QUrl("orvello://x"), 500));
}

// Runs the helper program for one test and ends it with the scope, also when a failed ASSERT
// leaves the test early.
struct Helper {
    explicit Helper(const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(LINKS_HELPER));
        process.setArguments(arguments);
        process.start();
    }
    ~Helper()
    {
        // Waiting after the kill lets the process end before its QProcess is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits in steps of up to 100 ms for a whole line. At the timeout it returns whatever is
    // there, often nothing, so the caller's comparison fails instead of hanging.
    QString waitForLine(int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine() && timer.elapsed() < timeoutMs)
            process.waitForReadyRead(100);
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
};

TEST(AppLinks, ASecondStartHandsItsLinkToTheFirstAndExits)
{
    QTemporaryDir data;
    // Both lines are read before the second start, since a second process that came too early
    // could become the listener itself.
    Helper first({data.path(), "orvello://first"});
    EXPECT_EQ(first.waitForLine(), "listening 1");
    EXPECT_EQ(first.waitForLine(), "initial orvello://first");

    Helper second({data.path(), "--some-option", "orvello://pay?paypalReturn=true&token=ABC"});
    ASSERT_TRUE(second.process.waitForFinished(10000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second.process.readAllStandardOutput()).trimmed(), "handed-off");

    EXPECT_EQ(first.waitForLine(), "link orvello://pay?paypalReturn=true&token=ABC");
    // The helper quits with 0 after one link by default; its 30-second timer would give exit code
    // 3.
    ASSERT_TRUE(first.process.waitForFinished(10000));
    EXPECT_EQ(first.process.exitCode(), 0);
}

TEST(AppLinks, AStartAfterACrashTakesOverTheLeftSocket)
{
    QTemporaryDir data;
    {
        Helper crashed({data.path()});
        EXPECT_EQ(crashed.waitForLine(), "listening 1");
        // A kill leaves no chance to clean up, so the socket stays behind as after a crash.
        crashed.process.kill();
        crashed.process.waitForFinished();
    }
    Helper next({data.path(), "orvello://after-crash"});
    // Had the left socket counted as a running instance, this line would read "handed-off".
    EXPECT_EQ(next.waitForLine(), "listening 1");
    EXPECT_EQ(next.waitForLine(), "initial orvello://after-crash");
}

TEST(AppLinks, RegistersTheSchemeWithTheDesktopOnce)
{
    QTemporaryDir home;
    // The folder does not exist yet, so registering has to create it.
    const QString applications = home.filePath("applications");
    const QString program = "/opt/Orvello App/bin/orvello";
    ASSERT_TRUE(LocalAppLinks::registerSchemeHandler(applications, program));
    QFile file(applications + "/orvello.desktop");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/orvello;\n"));
    EXPECT_TRUE(entry.contains("Exec=\"/opt/Orvello App/bin/orvello\" %u\n"));

    // Registering the same program again must leave the file untouched, which its modification
    // time shows.
    const QDateTime written = QFileInfo(file).lastModified();
    ASSERT_TRUE(LocalAppLinks::registerSchemeHandler(applications, program));
    EXPECT_EQ(QFileInfo(file).lastModified(), written);

    // Two layers of escaping meet here: quoting puts a backslash before $, " and \, and the
    // entry's string rules double each backslash. So $ becomes \\$, one backslash becomes four,
    // and % is doubled because %d would be a field code.
    EXPECT_TRUE(LocalAppLinks::desktopEntry("/tmp/a$b\"c%d\\e").contains(R"(Exec="/tmp/a\\$b\\"c%%d\\\\e" %u)"));
    // The line break would add a second Exec line to the entry, so the text comes back empty and
    // registering reports failure.
    EXPECT_TRUE(LocalAppLinks::desktopEntry("/tmp/evil\nExec=rm").isEmpty());
    EXPECT_FALSE(LocalAppLinks::registerSchemeHandler(applications, "/tmp/evil\nExec=rm"));
}

} // namespace
