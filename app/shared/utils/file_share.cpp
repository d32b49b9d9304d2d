/*
 * Saves copies of files where the person chooses, and lets them pick a file to read, with each
 * dialog replaceable by a handler. shareBytes() first writes its bytes into the temporary share
 * folder and then hands the resulting path to shareFile(), which does the copying. A cancelled
 * dialog is an ordinary result (false or nullopt), while file errors are thrown as
 * std::runtime_error. The two handlers are process-wide statics, and an empty one means the real
 * dialog.
 */
#include "app/shared/utils/file_share.h"

#include "platform/core/atomic_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace orvello {

namespace {

ShareHandler& shareOverride()
{
    static ShareHandler handler;
    return handler;
}

PickHandler& pickOverride()
{
    static PickHandler handler;
    return handler;
}

// Thrown inside a coroutine such as shareFile(), the exception reaches the caller at its co_await.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// A type not listed here falls back to the suggested name's suffix: "notes.txt" gives "*.txt", and
// a name without a suffix gives no filter.
QString filterFor(const QString& mimeType, const QString& suffix)
{
    if (mimeType == QLatin1String("text/csv"))
        return QStringLiteral("CSV files (*.csv)");
    if (mimeType == QLatin1String("application/pdf"))
        return QStringLiteral("PDF documents (*.pdf)");
    if (mimeType == QLatin1String("application/json"))
        return QStringLiteral("JSON files (*.json)");
    return suffix.isEmpty() ? QString() : QStringLiteral("*.") + suffix;
}

} // namespace

QString shareFolder()
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("orvello-share"));
    QDir().mkpath(folder);
    return folder;
}

QString writeShareFile(const QString& fileName, const QByteArray& bytes)
{
    // Only the name is kept: a list called "../x" must not write elsewhere.
    const QString name = QFileInfo(fileName).fileName();
    // fileName() is empty for a path that ends in a slash, and returns "." and ".." unchanged;
    // none of these names a file.
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        fail(QStringLiteral("Not a file name: ") + fileName);
    const QString path = QDir(shareFolder()).filePath(name);
    // The writer reports failure as a text, so an empty string means success.
    if (const QString error = platform::writeFileAtomically(path, bytes); !error.isEmpty())
        fail(QStringLiteral("Could not write %1: %2").arg(name, error));
    return path;
}

QCoro::Task<bool> shareFile(ShareRequest request)
{
    if (!QFileInfo::exists(request.path))
        fail(QStringLiteral("No such file: ") + request.path);
    // Tested after the existence check, so a replaced dialog still fails for a missing file.
    if (shareOverride())
        co_return shareOverride()(request);
    const QString suggestedName = request.subject.isEmpty() ? QFileInfo(request.path).fileName() : request.subject;
    const QString target = QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Save a copy"),
        QDir::home().filePath(suggestedName), filterFor(request.mimeType, QFileInfo(suggestedName).suffix()));
    if (target.isEmpty())
        co_return false;
    // Choosing the source itself leaves nothing to copy and counts as shared. Absolute paths are
    // compared as text, without resolving symbolic links.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(request.path).absoluteFilePath())
        co_return true;
    // The dialog already asked whether to replace an existing file.
    QFile source(request.path);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not read %1: %2").arg(QFileInfo(request.path).fileName(), source.errorString()));
    const QByteArray bytes = source.readAll();
    if (const QString error = platform::writeFileAtomically(target, bytes); !error.isEmpty())
        fail(QStringLiteral("Could not save %1: %2").arg(QFileInfo(target).fileName(), error));
    co_return true;
}

QCoro::Task<bool> shareBytes(QByteArray bytes, QString fileName, QString mimeType)
{
    const QString path = writeShareFile(fileName, bytes);
    ShareRequest request {path, mimeType, QFileInfo(path).fileName()};
    // The request is a named local that is moved in, and the result is stored before co_return, in
    // keeping with the GCC 12 rules in async.h.
    const bool shared = co_await shareFile(std::move(request));
    co_return shared;
}

QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions)
{
    if (pickOverride())
        co_return pickOverride()(extensions);
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << QStringLiteral("*.") + e;
    // The extensions {"csv", "txt"} give "Files (*.csv *.txt)"; an empty list gives no filter.
    const QString filter = patterns.isEmpty() ? QString() : QStringLiteral("Files (%1)").arg(patterns.join(u' '));
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Choose a file"), QDir::homePath(), filter);
    if (path.isEmpty())
        co_return std::nullopt;
    // bytes stays unset here, so pickedFileContent() reads the file only when its content is asked
    // for.
    PickedFile picked;
    picked.name = QFileInfo(path).fileName();
    picked.path = path;
    co_return picked;
}

QByteArray pickedFileContent(const PickedFile& file)
{
    // Bytes that are set but empty still count as the content; the path is not tried then.
    if (file.bytes)
        return *file.bytes;
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not read %1: %2").arg(file.name, in.errorString()));
    return in.readAll();
}

ShareHandler setShareHandler(ShareHandler handler)
{
    // The slot is assigned right after the move, so its moved-from state is never called.
    ShareHandler previous = std::move(shareOverride());
    shareOverride() = std::move(handler);
    return previous;
}

PickHandler setPickHandler(PickHandler handler)
{
    PickHandler previous = std::move(pickOverride());
    pickOverride() = std::move(handler);
    return previous;
}

} // namespace orvello
