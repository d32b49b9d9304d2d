/*
 * Loads a pixmap with one fallback location.
 */
#include "app/shared/utils/asset_image.h"

#include <QCoreApplication>
#include <QDir>

namespace orvello {

QPixmap loadAssetImage(const QString& path)
{
    QPixmap image(path);
    // filePath returns an absolute path unchanged, so that is tried twice.
    if (image.isNull())
        image.load(QDir(QCoreApplication::applicationDirPath()).filePath(path));
    return image;
}

} // namespace orvello
