/*
 * Shows a PDF held in memory as a column of page pictures under a title bar. The constructor loads
 * the document and builds the scroll area, and from then on resizing, showing and a change of the
 * document's status lead to render(), which rebuilds the column. The width last drawn is
 * remembered, so repeated calls at the same width cost nothing. The bytes, the buffer over them
 * and the document reading that buffer must go away in the right order, which the destructor sees
 * to.
 */
#include "app/shared/widgets/pdf_page.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

PdfPage::PdfPage(const QString& title, QByteArray bytes, QWidget* parent)
    : QWidget(parent)
    , bytes_(std::move(bytes))
{
    setObjectName(QStringLiteral("pdfPage"));
    const AppTheme& theme = AppThemes::current();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pdfPageBar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, theme.components.barBackground);
    barPalette.setColor(QPalette::WindowText, theme.components.barForeground);
    bar->setPalette(barPalette);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 16, 6);
    barLayout->setSpacing(8);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setIcon(icon(QStringLiteral("arrow_back"), theme.components.barForeground));
    back_->setIconSize(QSize(24, 24));
    back_->setAutoRaise(true);
    back_->setToolTip(QStringLiteral("Back"));
    title_ = new QLabel(title, bar);
    title_->setObjectName(QStringLiteral("pdfPageTitle"));
    title_->setTextFormat(Qt::PlainText);
    setTextStyle(title_, TextRole::titleLarge);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(theme.components.barForeground)));
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);
    layout->addWidget(bar);

    // The document reads from the buffer for as long as it is shown, so both
    // live with the page. Pages are drawn here, on the UI thread, into
    // pictures: receipts and trip documents are a few pages long.
    buffer_ = new QBuffer(&bytes_, this);
    buffer_->open(QIODevice::ReadOnly);
    document_ = new QPdfDocument(this);
    document_->load(buffer_);
    // Connected after load() because render() uses scroll_ and pages_, which are still null here.
    // A status reached during load() is picked up by the render() that ends the constructor.
    connect(document_, &QPdfDocument::statusChanged, this, [this] {
        // A usable width is above 0, so -1 matches none and forces a redraw though the width is
        // the same.
        renderedWidth_ = -1;
        render();
    });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("pdfView"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width; render() measures the viewport to size the
    // pages.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea#pdfView { background: %1; }").arg(cssColor(theme.colors.surfaceContainerHighest)));
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("pdfPages"));
    content->setStyleSheet(QStringLiteral("QWidget#pdfPages { background: %1; }").arg(cssColor(theme.colors.surfaceContainerHighest)));
    pages_ = new QVBoxLayout(content);
    pages_->setContentsMargins(16, 16, 16, 16);
    pages_->setSpacing(12);
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);

    connect(back_, &QToolButton::clicked, this, [this] { Navigator::instance().close(this); });
    render();
}

// Members are destroyed before QWidget deletes its children, so bytes_ would go while the buffer
// and document still refer to it. Closing the document first ends its use of them.
PdfPage::~PdfPage()
{
    document_->close();
}

QString PdfPage::title() const { return title_->text(); }

void PdfPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    render();
}

void PdfPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    render();
}

void PdfPage::render()
{
    // The room between the side margins: a viewport 832 wide less 16 on each side leaves pages 800
    // wide.
    const int width = scroll_->viewport()->width() - pages_->contentsMargins().left() - pages_->contentsMargins().right();
    // Before layout there may be no room at all; returning without recording the width lets a
    // later resize or show draw the pages.
    if (width <= 0 || width == renderedWidth_)
        return;
    renderedWidth_ = width;
    // takeAt() hands over the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = pages_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rendered_ = 0;
    // The width is already recorded here, so once the document becomes ready only the reset in the
    // status handler gets past the check above. Until then the column stays blank, or holds the
    // message on an error.
    if (document_->status() != QPdfDocument::Status::Ready) {
        if (document_->status() == QPdfDocument::Status::Error) {
            auto* error = new QLabel(QStringLiteral("Could not show this PDF"), pages_->parentWidget());
            error->setObjectName(QStringLiteral("pdfError"));
            error->setAlignment(Qt::AlignCenter);
            setTextTone(error, TextTone::muted);
            pages_->addWidget(error);
        }
        pages_->addStretch(1);
        return;
    }
    const int count = document_->pageCount();
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < std::min(count, kMaxPages); ++i) {
        const QSizeF points = document_->pagePointSize(i);
        // A page without a size has no proportions to scale by, and a zero width would divide by
        // zero below. It is skipped and not counted in rendered_.
        if (points.width() <= 0 || points.height() <= 0)
            continue;
        // Height follows the page's proportions: 595 x 842 points at width 800 gives 800 x 1132,
        // the fraction dropped.
        const QSize size(width, static_cast<int>(width * points.height() / points.width()));
        // Pages are drawn without a background: put them on paper.
        const QImage drawn = document_->render(i, size * ratio);
        QImage image(drawn.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter paper(&image);
            paper.drawImage(0, 0, drawn);
        }
        // The picture was drawn at size * ratio pixels, so it must carry the ratio to show at the
        // label's size: at ratio 2, 1600 x 2264 pixels fill 800 x 1132 and stay sharp.
        image.setDevicePixelRatio(ratio);
        auto* page = new QLabel(pages_->parentWidget());
        page->setObjectName(QStringLiteral("pdfPageImage"));
        page->setPixmap(QPixmap::fromImage(image));
        page->setFixedSize(size);
        pages_->addWidget(page, 0, Qt::AlignHCenter);
        ++rendered_;
    }
    // Counted from the document's total, so 53 pages give "3 more pages are not shown".
    if (count > kMaxPages) {
        auto* more = new QLabel(QStringLiteral("%1 more pages are not shown").arg(count - kMaxPages), pages_->parentWidget());
        more->setAlignment(Qt::AlignCenter);
        setTextTone(more, TextTone::muted);
        pages_->addWidget(more);
    }
    pages_->addStretch(1);
}

} // namespace orvello
