/*
 * Downloads a receipt and shows it in one of two ways: a PDF as a page pushed on the navigator,
 * anything else as a picture in a modal dialog. viewReceipt() is the way in and a coroutine, so
 * the widget it was called for may be gone after the download, and it checks for that before
 * showing anything. It finishes only after the wait on the page or dialog ends, or early when the
 * download fails or the widget has gone.
 */
#include "app/shared/widgets/receipt_viewer.h"

#include "app/shared/services/receipt_repository.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/pdf_page.h"
#include "app/shared/widgets/zoomable_image_view.h"

#include <QImage>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QToolButton>

#include <exception>

namespace orvello {

namespace {

QSize windowSizeFor(QWidget* parent)
{
    // Measures the whole window rather than the parent itself, so the picture covers it; without a
    // parent or a width yet, the fixed size below serves.
    if (parent && parent->window()->width() > 0)
        return parent->window()->size();
    return QSize(960, 720);
}

} // namespace

ReceiptPictureDialog::ReceiptPictureDialog(const QByteArray& bytes, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("receiptPictureDialog"));
    setWindowTitle(kReceiptPdfTitle);
    setModal(true);
    // The dialog deletes itself once closed, so viewReceipt() doesn't delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setStyleSheet(QStringLiteral("QDialog#receiptPictureDialog { background: black; }"));

    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    view_ = new ZoomableImageView(this);
    view_->setObjectName(QStringLiteral("imageView"));
    stack->addWidget(view_);
    // The format is found from the bytes themselves; data that can't be decoded gives a null
    // image, and the error panel takes the view's place.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        error_ = makeImageErrorPanel(this);
        stack->addWidget(error_);
        stack->setCurrentWidget(error_);
    } else {
        view_->setImage(image);
    }

    // Kept out of the stacked layout so it can float over the picture; resizeEvent() places it.
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setIcon(icon(QStringLiteral("close"), Qt::white));
    close_->setIconSize(QSize(28, 28));
    close_->setAutoRaise(true);
    close_->setToolTip(QStringLiteral("Close"));
    close_->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    connect(close_, &QToolButton::clicked, this, &QDialog::accept);
    resize(windowSizeFor(parent));
}

// The panel is made only when decoding failed, so its absence means a picture is shown.
bool ReceiptPictureDialog::showsPicture() const { return error_ == nullptr; }

void ReceiptPictureDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    close_->adjustSize();
    // Holds the button 12 px from the top right corner: in a dialog 960 wide, a button 36 wide
    // goes to x = 912. It is raised so that the picture doesn't cover it.
    close_->move(width() - close_->width() - 12, 12);
    close_->raise();
}

// Parameters are taken by value because the coroutine goes on after its caller has moved on, when
// references could dangle.
QCoro::Task<> viewReceipt(QPointer<QWidget> context, QString path, std::optional<QString> contentType)
{
    QByteArray bytes;
    try {
        const ReceiptRepository receipts;
        bytes = co_await receipts.downloadBytes(path);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log::logFailure(log::ui(), u"viewReceipt", error);
        // The failure is logged in either case, but the banner is shown only while the widget that
        // asked still exists.
        if (context)
            BannerQueue::instance().show(kReceiptLoadFailedPrefix + log::describe(error));
        co_return;
    }
    if (!context)
        co_return;

    // Needs an exact match; a missing type or any other goes to the picture dialog, which shows
    // its error panel if the bytes aren't an image.
    if (contentType && *contentType == QLatin1String("application/pdf")) {
        auto* page = new PdfPage(kReceiptPdfTitle, std::move(bytes));
        static_cast<void>(co_await Navigator::instance().push(page));
        co_return;
    }

    auto* dialog = new ReceiptPictureDialog(bytes, defaultDialogParent(context));
    // Both handlers below hold copies of this and resolve it. A normal close fires finished and
    // later destroyed, so resolve() is called twice.
    PendingResult<bool> closed;
    QObject::connect(dialog, &QDialog::finished, dialog, [closed]() mutable { closed.resolve(true); });
    // A dialog torn down with its window still counts as closed.
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(true); });
    // show() returns at once, unlike exec(), so no nested event loop runs; the wait below suspends
    // only this coroutine.
    dialog->show();
    static_cast<void>(co_await closed.wait());
}

} // namespace orvello
