#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace orvello {

class Spinner;
class ZoomableImageView;

inline const QString kDocumentResolveFailedPrefix = QStringLiteral("Could not retrieve document: ");
inline const QString kDocumentOpenFailedText = QStringLiteral("Could not open the document.");
inline const QString kOpenOutsideText = QStringLiteral("Open outside the app");

// Turns a stored document path into the address it downloads from.
using DocumentAddressResolver = std::function<QCoro::Task<QString>(QString path)>;

// The last "/"-separated segment of a stored path: what viewers title a
// document with.
QString documentFileName(const QString& path);

// Shows a trip or traveller document. Pictures (.jpg, .jpeg, .png, in any
// letter case) open in the picture viewer and this completes at once; a PDF
// opens on a pushed page inside the app. Any other file was uploaded by
// someone and may be anything, so it is handed to another program only
// after the user says so in a dialog naming it. Failures show a banner while
// `context` is still shown; never throws.
QCoro::Task<> viewDocument(QPointer<QWidget> context, DocumentAddressResolver resolver, QString path);

// The document picture viewer: a black page with a bar (a cross that closes
// it, the file name, "Open in browser"), the picture fitted and zoomable
// between 0.5 and 5 times; a white spinner while it loads and the
// broken-picture notice when it cannot be loaded.
class ImageViewerDialog : public QDialog {
    Q_OBJECT
public:
    ImageViewerDialog(QString address, const QString& path, QWidget* parent = nullptr);

    QString title() const;
    QString address() const { return address_; }
    bool isLoading() const;
    bool showsPicture() const;
    bool showsError() const;
    ZoomableImageView* imageView() const { return view_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* openInBrowserButton() const { return openInBrowser_; }

    // Loads the picture; the dialog starts it when created.
    QCoro::Task<> load();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString address_;
    QString name_;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    QToolButton* openInBrowser_ = nullptr;
    QStackedLayout* body_ = nullptr;
    Spinner* spinner_ = nullptr;
    ZoomableImageView* view_ = nullptr;
    QWidget* error_ = nullptr;
};

} // namespace orvello
