#include "app/shared/widgets/pdf_page.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QToolButton>
#include <QVBoxLayout>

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
    setTextStyle(title_, TextRole::titleLarge);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(theme.components.barForeground)));
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);
    layout->addWidget(bar);

    // The document reads from the buffer for as long as it is shown, so both
    // live with the page.
    buffer_ = new QBuffer(&bytes_, this);
    buffer_->open(QIODevice::ReadOnly);
    document_ = new QPdfDocument(this);
    document_->load(buffer_);

    view_ = new QPdfView(this);
    view_->setObjectName(QStringLiteral("pdfView"));
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setDocumentMargins(QMargins(16, 16, 16, 16));
    view_->setPageSpacing(12);
    view_->setDocument(document_);
    layout->addWidget(view_, 1);

    connect(back_, &QToolButton::clicked, this, [this] { Navigator::instance().close(this); });
}

PdfPage::~PdfPage()
{
    // The view lets go of the document before the document goes.
    view_->setDocument(nullptr);
    document_->close();
}

QString PdfPage::title() const { return title_->text(); }

} // namespace orvello
