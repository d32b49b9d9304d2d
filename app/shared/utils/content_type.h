#pragma once

#include <QByteArray>
#include <QString>

namespace orvello {

// The type an upload is stored under, read from its bytes first (a PNG
// named "scan.jpg" is a PNG) and from the name's extension, in any letter
// case, only when the bytes say nothing; "application/octet-stream" when
// neither does.
QString contentTypeOf(const QByteArray& bytes, const QString& fileName);

} // namespace orvello
