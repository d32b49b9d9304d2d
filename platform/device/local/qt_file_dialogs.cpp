/*
 * Lets the person pick files, a save path or a directory, either through real Qt dialogs or from
 * answers queued beforehand. Each Qt method sets up a heap-allocated QFileDialog and hands it to
 * run, which owns it and suspends until it finishes; an empty path list then means cancelled. The
 * scripted methods record the request, take the next queued answer and return without suspending.
 * Both kinds read and write chosen files through the same readPickedFile and writeChosenFile
 * calls.
 */
#include "platform/device/local/qt_file_dialogs.h"

#include "platform/core/service_error.h"

#include <QApplication>
#include <QFileDialog>

#include <qcoro/qcorosignal.h>

namespace platform {

namespace {

// Shown without blocking, so that the event loop (and the app's timers and
// listeners) runs while the person chooses.
QCoro::Task<QStringList> run(QFileDialog* dialog)
{
    // Owned from here on, so the callers must not delete the dialog or use it after run has
    // finished.
    std::unique_ptr<QFileDialog> owner(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // finished is emitted on cancel as well as on accept and carries the result code, so a closed
    // dialog also resumes here.
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return dialog->selectedFiles();
}

} // namespace

QWidget* QtFileDialogs::dialogParent() const
{
    // The QPointer turns null once its widget is destroyed, so a parent that has gone falls back
    // to the active window, which may itself be null.
    return parent_ ? parent_.data() : QApplication::activeWindow();
}

QtFileDialogs::QtFileDialogs(QWidget* parent)
    : parent_(parent)
{
}

QString QtFileDialogs::nameFilter(const QStringList& extensions)
{
    if (extensions.isEmpty())
        return QStringLiteral("All files (*)");
    QStringList patterns;
    for (const QString& extension : extensions) {
        QString clean;
        for (const QChar c : extension)
            if (c.isLetterOrNumber())
                clean += c;
        // Both cases are listed for file systems that tell them apart: {".Png"} gives "Files
        // (*.png *.PNG)".
        if (!clean.isEmpty())
            patterns << QStringLiteral("*.") + clean.toLower() << QStringLiteral("*.") + clean.toUpper();
    }
    return QStringLiteral("Files (%1)").arg(patterns.join(u' '));
}

QCoro::Task<QList<PickedFile>> QtFileDialogs::pickFiles(OpenFileOptions options)
{
    auto* dialog = new QFileDialog(dialogParent(), options.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(options.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(options.extensions));
    const QStringList paths = co_await run(dialog);
    QList<PickedFile> picked;
    for (const QString& path : paths)
        picked << readPickedFile(path, options.withData);
    co_return picked;
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(SaveFileOptions options)
{
    auto* dialog = new QFileDialog(dialogParent(), options.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilter(options.extensions));
    if (!options.extensions.isEmpty())
        dialog->setDefaultSuffix(options.extensions.first());
    dialog->selectFile(options.suggestedName);
    const QStringList paths = co_await run(dialog);
    if (paths.isEmpty())
        co_return std::nullopt;
    // Without bytes the caller just gets the path and nothing is written here.
    if (options.bytes)
        writeChosenFile(paths.first(), *options.bytes);
    co_return std::optional<QString>(paths.first());
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickDirectory(QString title)
{
    auto* dialog = new QFileDialog(dialogParent(), title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList paths = co_await run(dialog);
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(paths.first());
}

QCoro::Task<QList<PickedFile>> ScriptedFileDialogs::pickFiles(OpenFileOptions options)
{
    openRequests << options;
    // With no answer left the call behaves like a cancelled dialog.
    const QStringList paths = picks_.isEmpty() ? QStringList() : picks_.takeFirst();
    QList<PickedFile> picked;
    for (const QString& path : paths)
        picked << readPickedFile(path, options.withData);
    co_return picked;
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::saveFile(SaveFileOptions options)
{
    saveRequests << options;
    std::optional<QString> path = saves_.isEmpty() ? std::nullopt : saves_.takeFirst();
    if (path && options.bytes)
        writeChosenFile(*path, *options.bytes);
    co_return path;
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::pickDirectory(QString title)
{
    // Recorded among the save requests and answered from the same queue as saveFile, so a test
    // must queue the answers of both in call order.
    saveRequests << SaveFileOptions{title, {}, {}, std::nullopt};
    co_return saves_.isEmpty() ? std::nullopt : saves_.takeFirst();
}

} // namespace platform
