/*
 * Turns a text into a picture in two steps: libqrencode computes the grid of modules, then
 * QPainter fills a black square for each dark one on a white image.
 */
#include "app/features/profile/security_qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace orvello {

namespace {

constexpr int kQuietZone = 4;

struct QrCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QImage qrCodeImage(const QString& text, int moduleSize)
{
    if (moduleSize <= 0 || text.isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the bytes; it returns null
    // when none does.
    const std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code)
        return {};
    const int modules = code->width;
    // The quiet zone counts on both sides: 21 modules of 6 pixels give (21 + 8) * 6 = 174.
    const int side = (modules + 2 * kQuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each module's byte says whether it is dark.
            if (code->data[y * modules + x] & 1)
                painter.drawRect((x + kQuietZone) * moduleSize, (y + kQuietZone) * moduleSize, moduleSize, moduleSize);
        }
    }
    return image;
}

} // namespace orvello
