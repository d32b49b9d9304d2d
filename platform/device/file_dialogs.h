#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

struct OpenFileOptions {
    QString title;
    // Without the dot, e.g. {"csv"}; empty means any file.
    QStringList extensions;
    bool allowMultiple = false;
    // Read each picked file into PickedFile::bytes.
    bool withData = false;
};

struct PickedFile {
    QString path;
    QString name;
    qint64 size = 0;
    std::optional<QByteArray> bytes;
};

struct SaveFileOptions {
    QString title;
    QString suggestedName;
    QStringList extensions;
    // When given, written to the chosen path (whole, or not at all).
    std::optional<QByteArray> bytes;
};

// The desktop's file dialogs. The app's tests use a scripted stand-in.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Empty when the person cancels. A picked file that cannot be read with
    // withData set throws platform::ServiceError "unavailable".
    virtual QCoro::Task<QList<PickedFile>> pickFiles(OpenFileOptions options) = 0;
    // The chosen path, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) = 0;
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QString title) = 0;
};

// What a save with bytes and a pick with data do with the files; shared by
// the real dialogs and the scripted ones.
PickedFile readPickedFile(const QString& path, bool withData);
void writeChosenFile(const QString& path, const QByteArray& bytes);

} // namespace platform
