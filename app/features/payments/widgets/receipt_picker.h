#pragma once

#include "app/features/payments/services/payment_service.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orvello {

// The picture as a JPEG of quality 85, so that the stored content type
// "image/jpeg" is true whatever the file was; none when the bytes are no
// picture.
std::optional<ReceiptPicture> jpegReceipt(const QByteArray& pictureBytes);

inline const QString kReceiptNotAPictureText = QStringLiteral("That file is not a picture that can be attached.");

// Asks for a picture file (an open-file dialog filtered to images) and
// reads it; none when the person cancels, or when the file is no picture
// (which a banner says).
std::optional<ReceiptPicture> pickReceiptPicture(QWidget* parent);

// Test seam: while set, pickReceiptPicture asks this for the file's path
// (empty: cancelled) instead of showing the dialog.
using ReceiptFileChooser = std::function<QString()>;
void setReceiptFileChooser(ReceiptFileChooser chooser);

} // namespace orvello
