/*
 * Resolves a stored document path to an address and chooses how to show it by the path's ending:
 * pictures go to ImageViewerDialog, PDFs to a pushed PdfPage, the rest to another program after a
 * question. The work runs in coroutines that can outlive the widgets they started from, so they
 * check a QPointer after waiting and before using those widgets. The picture dialog loads its own
 * bytes, and its browser button shares externalTarget() with the path that asks first.
 */
#include "app/shared/widgets/document_viewer.h"

#include "platform/core/atomic_file.h"

#include "app/shared/services/address_loader.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/pdf_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/zoomable_image_view.h"
#include "platform/core/plugin_names.h"
#include "platform/storage/object_storage.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orvello {

using namespace std::chrono_literals;

namespace {

// The suffixes are compared exactly, so the caller must pass lower-cased text: "Scan.JPG" matches
// ".jpg" only as "scan.jpg".
bool endsWithAny(const QString& lower, std::initializer_list<const char*> suffixes)
{
    for (const char* s : suffixes) {
        if (lower.endsWith(QLatin1String(s)))
            return true;
    }
    return false;
}

// The icon is white whatever the theme, because the bar it stands on is black.
QToolButton* barButton(const QString& iconName, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(iconName, Qt::white));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    return button;
}

// Only letters, digits, spaces, "-", "_" and "."; never ".."; a fixed name
// when nothing is left.
QString safeFileName(const QString& text)
{
    QString name;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.')
            name += c;
    }
    name = name.trimmed();
    // The fixed name also replaces names that start with a dot or contain two dots in a row. "Pass
    // (1).docx" becomes "Pass 1.docx", while "***", ".env" and "a..b" all become "document",
    // losing any extension.
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(QLatin1String("..")))
        return QStringLiteral("document");
    return name;
}

// What another program is given. An object of the app's storage is a file
// without a name of its own, and the desktop picks a program by the name, so
// it gets a copy named as the document in a folder of its own under the
// temporary folder. A web address goes as it is; anything else (a file://
// address that is not the storage's, a custom scheme) is refused.
QCoro::Task<std::optional<QUrl>> externalTarget(QString address, QString name)
{
    // The shared pointer keeps the storage alive while the load below is awaited. With no storage
    // registered, the address can only pass as a web link.
    const std::shared_ptr<platform::ObjectStorage> storage
        = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    if (storage && storage->pathFromDownloadUrl(address)) {
        // Loaded before the folder is made, so a load that throws leaves no empty folder behind.
        const QByteArray bytes = co_await loadAddressBytes(address);
        // A folder of its own made as the owner's alone (mkdtemp): the copy
        // is someone else's document, which other accounts of this computer
        // may not read, and nobody can have made the folder beforehand.
        QTemporaryDir made(QDir(QDir::tempPath()).filePath(QStringLiteral("orvello-document-XXXXXX")));
        if (!made.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        // The other program reads the copy after this function has returned. With automatic
        // removal on, the destructor of `made` would delete the file at co_return.
        made.setAutoRemove(false);
        const QString folder = made.path();
        const QString path = QDir(folder).filePath(safeFileName(name));
        // A non-empty result is the failure case here.
        if (!platform::writeFileAtomically(path, bytes).isEmpty())
            throw std::runtime_error("cannot write the temporary copy");
        co_return QUrl::fromLocalFile(path);
    }
    // Strict parsing makes a malformed address invalid; Qt's default tolerant mode would repair
    // it, for instance by encoding a stray percent sign.
    const QUrl url(address, QUrl::StrictMode);
    if (isOpenableWebLink(url))
        co_return url;
    co_return std::nullopt;
}

// Asks, prepares the target, then launches it. The parameters are held by value because they are
// used again after each wait, when the caller's own copies may be gone.
QCoro::Task<> openOutsideAfterAsking(QPointer<QWidget> context, QString address, QString name)
{
    ConfirmDialogOptions ask;
    ask.title = QStringLiteral("Open outside the app?");
    ask.message = QStringLiteral("“%1” cannot be shown in the app. Open it in another program on this computer? "
                                 "Only do so if you trust the person who added it.")
                      .arg(name);
    ask.confirmText = kOpenOutsideText;
    ask.cancelText = QStringLiteral("Cancel");
    ask.iconName = QStringLiteral("open_in_new");
    ask.parent = context;
    const std::optional<bool> answer = co_await showConfirmDialog(ask);
    // An empty answer counts as a no, and neither shows a banner.
    if (!answer || !*answer)
        co_return;
    bool opened = false;
    try {
        const std::optional<QUrl> target = co_await externalTarget(address, name);
        // Thrown so that a refused address takes the same log entry and banner as a failed load or
        // write.
        if (!target)
            throw std::runtime_error("not an address another program may open");
        opened = openExternally(*target);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"viewDocument", e);
    }
    // `opened` stays false after an exception as well as after a failed launch, so one banner
    // covers both. The context is checked again because it may have gone during the question or
    // the load.
    if (!opened && context)
        BannerQueue::instance().show(kDocumentOpenFailedText, 4000ms);
}

} // namespace

// "trips/42/ticket.pdf" gives "ticket.pdf". A path without a slash comes back whole, and one
// ending in a slash gives an empty name.
QString documentFileName(const QString& path)
{
    return path.section(u'/', -1);
}

ImageViewerDialog::ImageViewerDialog(QString address, const QString& path, QWidget* parent)
    : QDialog(parent)
    , address_(std::move(address))
{
    setObjectName(QStringLiteral("imageViewerDialog"));
    setWindowTitle(documentFileName(path));
    setModal(true);
    // The dialog deletes itself when closed, which can happen while load() is still waiting. No
    // caller needs to own it, but a pointer kept to it must be guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog#imageViewerDialog { background: black; }"));
    // Covers the parent's window when that has a width; otherwise a fixed starting size is used.
    if (parent && parent->window()->width() > 0)
        resize(parent->window()->size());
    else
        resize(960, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("imageViewerBar"));
    bar->setStyleSheet(QStringLiteral("QWidget#imageViewerBar { background: black; }"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    barLayout->setSpacing(8);
    close_ = barButton(QStringLiteral("close"), QStringLiteral("Close"), bar);
    close_->setObjectName(QStringLiteral("closeButton"));
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("imageViewerTitle"));
    // Plain text shows a file name containing markup such as "<b>" literally.
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(14);
    title_->setFont(titleFont);
    title_->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 14px;"));
    title_->setMinimumWidth(40);
    // With the Ignored policy the layout disregards the text's width, so the label can shrink and
    // resizeEvent() can cut the name to fit.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name_ = documentFileName(path);
    title_->setText(name_);
    title_->setToolTip(name_);
    openInBrowser_ = barButton(QStringLiteral("open_in_browser"), QStringLiteral("Open in browser"), bar);
    openInBrowser_->setObjectName(QStringLiteral("openInBrowserButton"));
    barLayout->addWidget(close_);
    barLayout->addWidget(title_, 1);
    barLayout->addWidget(openInBrowser_);
    layout->addWidget(bar);

    auto* bodyHost = new QWidget(this);
    bodyHost->setStyleSheet(QStringLiteral("background: black;"));
    body_ = new QStackedLayout(bodyHost);
    body_->setContentsMargins(0, 0, 0, 0);
    auto* spinnerHost = new QWidget(bodyHost);
    auto* spinnerLayout = new QVBoxLayout(spinnerHost);
    spinnerLayout->setAlignment(Qt::AlignCenter);
    spinner_ = new Spinner(spinnerHost);
    spinner_->setObjectName(QStringLiteral("imageSpinner"));
    spinner_->setColor(Qt::white);
    spinnerLayout->addWidget(spinner_);
    // The spinner page must be added first: isLoading() recognises it by index 0, whereas the
    // other two pages are recognised by their widget.
    body_->addWidget(spinnerHost);
    view_ = new ZoomableImageView(bodyHost);
    view_->setObjectName(QStringLiteral("imageView"));
    body_->addWidget(view_);
    error_ = makeImageErrorPanel(bodyHost);
    body_->addWidget(error_);
    body_->setCurrentIndex(0);
    layout->addWidget(bodyHost, 1);

    connect(close_, &QToolButton::clicked, this, &QDialog::accept);
    // The person asked for it, so no question first; a failure is not
    // reported.
    connect(openInBrowser_, &QToolButton::clicked, this, [this] {
        // The lambda captures nothing and takes its strings as parameters, since a coroutine's
        // frame keeps parameters but not captures. Captures would die with the temporary lambda at
        // the first suspension, and the dialog itself may be closed before the target is ready.
        runInBackground(
            [](QString address, QString name) -> QCoro::Task<> {
                const std::optional<QUrl> target = co_await externalTarget(address, name);
                if (target)
                    static_cast<void>(openExternally(*target));
            }(address_, name_),
            QStringLiteral("ImageViewerDialog.openInBrowser"));
    });

    // Started last because load() begins running at once and, if the bytes arrive without a wait,
    // switches between pages that must already exist.
    runInBackground(load(), QStringLiteral("ImageViewerDialog.load"));
}

QString ImageViewerDialog::title() const { return name_; }

void ImageViewerDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A long file name is cut with an ellipsis rather than pushing the
    // buttons off the bar.
    title_->setText(title_->fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, title_->width())));
}
bool ImageViewerDialog::isLoading() const { return body_->currentIndex() == 0; }
bool ImageViewerDialog::showsPicture() const { return body_->currentWidget() == view_; }
bool ImageViewerDialog::showsError() const { return body_->currentWidget() == error_; }

QCoro::Task<> ImageViewerDialog::load()
{
    // Guards against the dialog being closed and deleted during the load; members may be touched
    // after the wait only once `self` has been checked.
    QPointer<ImageViewerDialog> self(this);
    QImage image;
    try {
        const QByteArray bytes = co_await loadAddressBytes(address_);
        // Bytes that are not a readable picture give a null image, just as a failed load leaves it
        // null, so both end on the error page.
        image = QImage::fromData(bytes);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"ImageViewerDialog.load", e);
    }
    if (!self)
        co_return;
    if (image.isNull()) {
        body_->setCurrentWidget(error_);
        co_return;
    }
    view_->setImage(image);
    body_->setCurrentWidget(view_);
}

// Resolving comes first, and its failure ends the task with a banner. The parameters are taken by
// value so that they stay valid across the waits.
QCoro::Task<> viewDocument(QPointer<QWidget> context, DocumentAddressResolver resolver, QString path)
{
    QString address;
    try {
        // An empty resolver becomes an ordinary failure, reported by the same handler as one that
        // throws.
        if (!resolver)
            throw std::runtime_error("No way to find the document");
        address = co_await resolver(path);
    } catch (...) {
        // Kept as an exception_ptr because catch (...) also takes types not derived from
        // std::exception, and both the log and the banner need it.
        const std::exception_ptr error = std::current_exception();
        log::logFailure(log::ui(), u"viewDocument", error);
        if (context)
            BannerQueue::instance().show(kDocumentResolveFailedPrefix + log::describe(error));
        co_return;
    }
    // The screen that asked has gone, so nothing is opened over whatever replaced it.
    if (!context)
        co_return;

    // The kind is decided by the stored path, not the resolved address. Only this copy is
    // lower-cased; the name shown keeps its letter case.
    const QString lower = path.toLower();
    const QString name = documentFileName(path);
    if (endsWithAny(lower, {".jpg", ".jpeg", ".png"})) {
        // Shown without waiting for it to close. The dialog does its own loading, so a failure
        // appears on its error page and not in a banner.
        auto* dialog = new ImageViewerDialog(address, path, defaultDialogParent(context));
        dialog->show();
        co_return;
    }

    if (lower.endsWith(QLatin1String(".pdf"))) {
        // The bytes are fetched before the page exists, so a failed load shows a banner and pushes
        // no page.
        QByteArray bytes;
        try {
            bytes = co_await loadAddressBytes(address);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            log::logFailure(log::ui(), u"viewDocument", error);
            if (context)
                BannerQueue::instance().show(kDocumentResolveFailedPrefix + log::describe(error));
            co_return;
        }
        if (!context)
            co_return;
        auto* page = new PdfPage(name, std::move(bytes));
        // The task stays suspended until the push completes; its result is not used.
        static_cast<void>(co_await Navigator::instance().push(page));
        co_return;
    }

    co_await openOutsideAfterAsking(context, address, name);
}

} // namespace orvello
