/*
 * Works out the data folder's path from the environment, without creating or checking the folder.
 */
#include "platform/core/app_core.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString resolveUserDataDirectory()
{
    const QString overridden = qEnvironmentVariable("ORVELLO_DATA_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, whereas a relative ORVELLO_DATA_DIR is resolved
    // against the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/orvello"));
}

} // namespace platform
