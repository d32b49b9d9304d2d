/*
 * Turns an image file the person chooses into a JPEG receipt held in memory. pickReceiptPicture
 * takes a path from the installed chooser or, without one, from the file dialog, then passes the
 * file's bytes to jpegReceipt, which decodes, flattens and re-encodes them. An empty path ends
 * quietly, while a file that can't be opened or decoded raises a banner; both give nullopt, so the
 * return value alone doesn't tell them apart.
 */
#include "app/features/payments/widgets/receipt_picker.h"

#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

namespace orvello {

namespace {

// Built on first use, so it is constructed before either the setter or the picker touches it.
ReceiptFileChooser& chooser()
{
    static ReceiptFileChooser instance;
    return instance;
}

} // namespace

void setReceiptFileChooser(ReceiptFileChooser c) { chooser() = std::move(c); }

std::optional<ReceiptPicture> jpegReceipt(const QByteArray& pictureBytes)
{
    QImage image;
    if (!image.loadFromData(pictureBytes) || image.isNull())
        return std::nullopt;
    // JPEG has no transparency: flatten onto white rather than black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so the fill has to come before the drawing.
        flat.fill(Qt::white);
        // The temporary painter ends with this statement, so nothing is painting on `flat` when it
        // is assigned.
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85))
        return std::nullopt;
    ReceiptPicture picture;
    picture.bytes = out;
    picture.contentType = QStringLiteral("image/jpeg");
    return picture;
}

std::optional<ReceiptPicture> pickReceiptPicture(QWidget* parent)
{
    QString path;
    if (chooser()) {
        path = chooser()();
    } else {
        path = QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a receipt picture"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif *.webp *.heic)"));
    }
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    std::optional<ReceiptPicture> picture;
    if (file.open(QIODevice::ReadOnly))
        picture = jpegReceipt(file.readAll());
    if (!picture)
        BannerQueue::instance().show(kReceiptNotAPictureText);
    return picture;
}

} // namespace orvello
