#pragma once

#include <QImage>
#include <QString>

namespace orvello {

// `text` as a QR code (its UTF-8 bytes, medium error correction): each
// module a black square of `moduleSize` pixels, inside the white quiet zone
// of four modules that scanners need. A null image when the text does not
// fit in a QR code or `moduleSize` is not positive.
QImage qrCodeImage(const QString& text, int moduleSize = 6);

} // namespace orvello
