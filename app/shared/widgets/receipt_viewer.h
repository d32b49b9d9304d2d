#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QToolButton;

namespace orvello {

class ZoomableImageView;

inline const QString kReceiptPdfTitle = QStringLiteral("Receipt");
inline const QString kReceiptLoadFailedPrefix = QStringLiteral("Could not load receipt: ");

// Shows an expense's or payment's receipt from object storage: a PDF
// (content type exactly "application/pdf") on a pushed page titled
// "Receipt", anything else as a zoomable picture. A failed download shows a
// banner while `context` is still shown. Completes when the viewer closes;
// never throws.
QCoro::Task<> viewReceipt(QPointer<QWidget> context, QString path, std::optional<QString> contentType);

// The receipt picture: black, edge to edge, the picture fitted inside and
// zoomable, a white cross at the top right that closes it. Bytes that are
// no picture show the broken-picture notice instead.
class ReceiptPictureDialog : public QDialog {
    Q_OBJECT
public:
    ReceiptPictureDialog(const QByteArray& bytes, QWidget* parent = nullptr);

    bool showsPicture() const;
    ZoomableImageView* imageView() const { return view_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ZoomableImageView* view_ = nullptr;
    QWidget* error_ = nullptr;
    QToolButton* close_ = nullptr;
};

} // namespace orvello
