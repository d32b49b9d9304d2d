/*
 * Does the file reading and writing behind the dialogs, turning failures to open or write into
 * ServiceError "unavailable".
 */
#include "platform/device/file_dialogs.h"

#include "platform/core/atomic_file.h"
#include "platform/core/service_error.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

PickedFile readPickedFile(const QString& path, bool withData)
{
    const QFileInfo info(path);
    PickedFile picked{info.absoluteFilePath(), info.fileName(), info.size(), std::nullopt};
    // Without data the file is never opened, so an unreadable one raises no error here.
    if (withData) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ServiceError(QStringLiteral("unavailable"),
                               QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        picked.bytes = file.readAll();
        // The file may have changed since info was taken, so size follows the bytes held.
        picked.size = picked.bytes->size();
    }
    return picked;
}

void writeChosenFile(const QString& path, const QByteArray& bytes)
{
    // An empty string means success.
    if (const QString error = writeFileAtomically(path, bytes, {.makeFolder = false}); !error.isEmpty())
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot write %1: %2").arg(path, error));
}

} // namespace platform
