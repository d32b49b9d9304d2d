/*
 * Checks which settings.json LocalAppCore accepts and what it logs when it refuses one. Each test
 * prepares a folder, starts a ServiceLogCapture, builds a core on the folder and looks up dotted
 * names with setting, which falls back to the caller's default. The capture has to exist before
 * the core, so that a warning logged during construction is caught.
 */
#include "platform/core/local/local_app_core.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using platform::LocalAppCore;

namespace {

// The warnings the platform services log while it lives.
class ServiceLogCapture {
public:
    ServiceLogCapture()
    {
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture `this` and the
        // lines live in a static list. Messages of other categories are dropped while the capture
        // is in place.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category) == QLatin1String("orvello.service"))
                lines() << text;
        });
    }
    ~ServiceLogCapture() { qInstallMessageHandler(previous_); }
    // A copy would put the old handler back a second time, from its own destructor.
    ServiceLogCapture(const ServiceLogCapture&) = delete;
    ServiceLogCapture& operator=(const ServiceLogCapture&) = delete;
    static QStringList& lines()
    {
        // Shared by all captures and cleared by each constructor, so a new capture wipes what an
        // earlier one collected.
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A settings object padded with spaces to exactly `size` bytes.
QByteArray settingsOfSize(qsizetype size)
{
    // The object takes 29 bytes, the smallest size that can be asked for. Trailing spaces are
    // valid JSON, so a padded file can only be refused for its size.
    QByteArray json = R"({"mail":{"host":"smtp.test"}})";
    json.append(QByteArray(size - json.size(), ' '));
    return json;
}

// The tests pin the limit from both sides: 1048576 bytes are read and 1048577 are refused.
constexpr qsizetype kMiB = 1024 * 1024;

} // namespace

TEST(LocalAppCore, ReadsNestedSettingsFromARegularFile)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("settings.json"), settingsOfSize(kMiB));
    ServiceLogCapture log;
    LocalAppCore core(dir.path(), dir.path(), "1.0");
    EXPECT_EQ(core.setting("mail.host").toString(), "smtp.test") << "a file of exactly the limit is read";
    EXPECT_EQ(core.setting("mail.port", 25).toInt(), 25);
    EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join('\n'));
}

// Whatever stands at settings.json, the app starts on defaults and says why
// in one line: nothing blocks on a FIFO, reads a device without end or
// loads more than the limit.
TEST(LocalAppCore, SettingsThatAreNotASmallRegularFileAreIgnoredWithOneLine)
{
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const QString& settings)> make;
        const char* reason;
    };
    // A link is named as a link whatever it points to: /dev/zero must not be reported as "not a
    // regular file", which would show that the target had been looked at.
    const Case cases[] = {
        {"a link to /dev/zero", [](const QString&, const QString& s) { ASSERT_TRUE(QFile::link("/dev/zero", s)); },
            "symbolic link"},
        {"a FIFO",
            [](const QString&, const QString& s) { ASSERT_EQ(::mkfifo(QFile::encodeName(s).constData(), 0600), 0); },
            "not a regular file"},
        {"a 2 MiB file", [](const QString&, const QString& s) { writeFile(s, settingsOfSize(2 * kMiB)); }, "larger than"},
        {"one byte over the limit", [](const QString&, const QString& s) { writeFile(s, settingsOfSize(kMiB + 1)); },
            "larger than"},
        // Links are not followed even to a good file beside it: the check
        // would otherwise have to follow the link's target, and nothing
        // needs one.
        {"a link to a good file",
            [](const QString& folder, const QString& s) {
                writeFile(folder + "/real.json", settingsOfSize(100));
                ASSERT_TRUE(QFile::link(folder + "/real.json", s));
            },
            "symbolic link"},
        {"a folder", [](const QString&, const QString& s) { ASSERT_TRUE(QDir().mkdir(s)); }, "not a regular file"},
        {"malformed JSON", [](const QString&, const QString& s) { writeFile(s, "{\"mail\":"); }, "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString settings = dir.filePath("settings.json");
        c.make(dir.path(), settings);
        ServiceLogCapture log;
        LocalAppCore core(dir.path(), dir.path(), "1.0");
        // The good file behind a link holds smtp.test, so getting the default shows that it was
        // not read.
        EXPECT_EQ(core.setting("mail.host", "default").toString(), "default");
        ASSERT_EQ(log.lines().size(), 1) << qPrintable(log.lines().join('\n'));
        EXPECT_TRUE(log.lines().first().contains("settings.json")) << qPrintable(log.lines().first());
        EXPECT_TRUE(log.lines().first().contains(c.reason)) << qPrintable(log.lines().first());
    }
}

// A missing file is a normal case and no reason to warn, unlike one that is there but cannot be
// used.
TEST(LocalAppCore, NoSettingsFileIsSilent)
{
    QTemporaryDir dir;
    ServiceLogCapture log;
    LocalAppCore core(dir.path(), dir.path(), "1.0");
    EXPECT_EQ(core.setting("mail.host", "default").toString(), "default");
    EXPECT_TRUE(log.lines().isEmpty());
}
