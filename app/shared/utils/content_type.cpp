#include "app/shared/utils/content_type.h"

#include <QMimeDatabase>

namespace orvello {

QString contentTypeOf(const QByteArray& bytes, const QString& fileName)
{
    const QMimeDatabase db;
    // No bytes read as "zero size", and any short text as text/plain: only
    // a type the bytes really identify beats the name.
    const QMimeType fromBytes = bytes.isEmpty() ? QMimeType() : db.mimeTypeForData(bytes);
    if (fromBytes.isValid() && !fromBytes.isDefault() && fromBytes.name() != QLatin1String("text/plain"))
        return fromBytes.name();
    const QMimeType fromName = db.mimeTypeForFile(fileName.toLower(), QMimeDatabase::MatchExtension);
    if (fromName.isValid() && !fromName.isDefault())
        return fromName.name();
    return fromBytes.isValid() && !fromBytes.isDefault() ? fromBytes.name() : QStringLiteral("application/octet-stream");
}

} // namespace orvello
