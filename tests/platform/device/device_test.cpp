/*
 * Exercises the device services: version text, a temporary folder, the clipboard, time zones and
 * file dialogs. ScriptedFileDialogs is given its answers beforehand and then reads and writes real
 * files, while the Qt dialogs are driven by a timer that plays the person as the test waits. A
 * cancelled save is an empty result in both, whereas a file the scripted dialogs cannot read or
 * write is the error unavailable.
 */
#include "platform/core/service_error.h"
#include "platform/device/local/local_device_services.h"
#include "platform/device/local/qt_file_dialogs.h"
#include "platform/device/local/system_time_zone.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using platform::LocalDeviceServices;
using platform::OpenFileOptions;
using platform::QtFileDialogs;
using platform::SaveFileOptions;
using platform::ScriptedFileDialogs;
using platform::ServiceError;
using testing_support::await;
using testing_support::errorCodeOf;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(DeviceServices, SplitsTheVersionAndBuildNumber)
{
    EXPECT_EQ(LocalDeviceServices("1.0.0+35").version(), "1.0.0");
    EXPECT_EQ(LocalDeviceServices("1.0.0+35").buildNumber(), "35");
    EXPECT_EQ(LocalDeviceServices("2.1").version(), "2.1");
    // Without a plus sign the whole text is the version and the build number is empty.
    EXPECT_EQ(LocalDeviceServices("2.1").buildNumber(), "");
}

TEST(DeviceServices, GivesOnePrivateTemporaryFolderPerRunAndRemovesIt)
{
    QString path;
    {
        LocalDeviceServices device("1.0.0+35");
        path = device.temporaryDirectory();
        EXPECT_EQ(device.temporaryDirectory(), path);
        const QFileInfo info(path);
        EXPECT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                  QFile::Permissions());
        // A file inside shows that removal also works on a folder that is not empty.
        writeFile(path + "/export.csv", "a,b");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(DeviceServices, CopiesTextToAndFromTheClipboard)
{
    LocalDeviceServices device("1.0.0+35");
    await(device.setClipboardText("IBAN GB33 BUKB 2020 1555 5555 55"));
    EXPECT_EQ(await(device.clipboardText()), std::optional<QString>("IBAN GB33 BUKB 2020 1555 5555 55"));
}

TEST(TimeZone, NamesTheSystemZoneFromTheDatabase)
{
    platform::SystemTimeZone zones;
    const QStringList available = await(zones.availableTimeZones());
    EXPECT_TRUE(available.contains("Europe/London"));
    QString code;
    // A machine may have no zone that can be named. That passes only with the code unavailable,
    // and a name that is returned must be known to Qt.
    try {
        const QString local = await(zones.localTimeZone());
        EXPECT_TRUE(QTimeZone(local.toUtf8()).isValid()) << local.toStdString();
    } catch (const ServiceError& e) {
        code = e.code();
    }
    EXPECT_TRUE(code.isEmpty() || code == "unavailable");
}

TEST(FileDialogs, TheScriptedDialogsReadAndWriteLikeTheRealOnes)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("list.csv"), "Milk,2\n");
    ScriptedFileDialogs dialogs;
    // Answers are used up in the order they are queued: a file, a cancelled dialog, then a file
    // that does not exist.
    dialogs.answerPick({dir.filePath("list.csv")});
    dialogs.answerPick({});
    dialogs.answerPick({dir.filePath("gone.csv")});

    const auto picked = await(dialogs.pickFiles(OpenFileOptions{"Import", {"csv"}, false, true}));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].name, "list.csv");
    EXPECT_EQ(picked[0].bytes, QByteArray("Milk,2\n"));
    EXPECT_EQ(dialogs.openRequests[0].extensions, QStringList{"csv"});
    EXPECT_TRUE(await(dialogs.pickFiles({})).isEmpty());
    EXPECT_EQ(errorCodeOf([&] { await(dialogs.pickFiles(OpenFileOptions{"Import", {}, false, true})); }), "unavailable");

    // Queued the same way: a path, a cancelled dialog, then a path in a missing folder, which the
    // save must not create.
    dialogs.answerSave(dir.filePath("report.pdf"));
    dialogs.answerSave(std::nullopt);
    dialogs.answerSave(dir.filePath("no/such/folder/report.pdf"));
    EXPECT_EQ(await(dialogs.saveFile(SaveFileOptions{"Save", "report.pdf", {"pdf"}, QByteArray("%PDF")})),
              std::optional<QString>(dir.filePath("report.pdf")));
    EXPECT_EQ(readFile(dir.filePath("report.pdf")), "%PDF");
    EXPECT_FALSE(await(dialogs.saveFile(SaveFileOptions{"Save", "x.pdf", {}, QByteArray("x")})));
    EXPECT_EQ(errorCodeOf([&] { await(dialogs.saveFile(SaveFileOptions{"Save", "r.pdf", {}, QByteArray("x")})); }),
              "unavailable");
}

TEST(FileDialogs, FiltersByExtensionInEitherCase)
{
    EXPECT_EQ(QtFileDialogs::nameFilter({}), "All files (*)");
    EXPECT_EQ(QtFileDialogs::nameFilter({"csv"}), "Files (*.csv *.CSV)");
    // A leading dot is dropped, so .pdf does not become *..pdf. Parentheses and semicolons delimit
    // patterns in a Qt name filter and are taken out, turning a)b; into ab.
    EXPECT_EQ(QtFileDialogs::nameFilter({"jpg", ".pdf", "a)b;"}), "Files (*.jpg *.JPG *.pdf *.PDF *.ab *.AB)");
}

// Returns the visible file dialog, or null when none shows up before waitUntil gives up, so
// callers check for null first.
QFileDialog* openDialog()
{
    QFileDialog* found = nullptr;
    testing_support::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

TEST(FileDialogs, TheQtDialogsAnswerWhatThePersonChose)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("receipt.pdf"), "%PDF-1.7");
    QtFileDialogs dialogs;

    // Set up before the await below, which does not return until the dialog is answered. The timer
    // fires once the event loop runs, and openDialog then waits for the dialog to show.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(dir.path());
        dialog->selectFile(dir.filePath("receipt.pdf"));
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const auto picked = await(dialogs.pickFiles(OpenFileOptions{"Attach receipt", {"pdf"}, false, true}));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].bytes, QByteArray("%PDF-1.7"));

    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    EXPECT_FALSE(await(dialogs.saveFile(SaveFileOptions{"Export", "list.csv", {"csv"}, QByteArray("a")})));
}

} // namespace
