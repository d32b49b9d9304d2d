#pragma once

// A PDF's first page fitted to the window on grey, as a viewer shows a page
// at "fit page", drawn again at each size the shot is taken at.

#include "app/shared/themes/app_themes.h"
#include "tests/screenshots/shot_support.h"

#include <QBuffer>
#include <QByteArray>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QString>
#include <QVBoxLayout>

#include <functional>

namespace shot_support {

class PdfPageShotResize : public QObject {
public:
    PdfPageShotResize(QObject* parent, std::function<void(QSize)> fit)
        : QObject(parent)
        , fit_(std::move(fit))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit_(static_cast<QWidget*>(watched)->size());
        return false;
    }

private:
    std::function<void(QSize)> fit_;
};

inline QWidget* pdfPageWindow(const QByteArray& pdf, const QString& objectName)
{
    orvello::AppThemes::apply(orvello::AppThemeMode::light);
    auto* window = new QWidget;
    window->setObjectName(objectName);
    window->setStyleSheet(QStringLiteral("#%1 { background: #9E9E9E; }").arg(objectName));
    auto* column = new QVBoxLayout(window);
    auto* label = new QLabel(window);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    auto* document = new QPdfDocument(window);
    auto* buffer = new QBuffer(window);
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    const auto fit = [label, document](QSize size) {
        const QSizeF points = document->pagePointSize(0);
        const int h = size.height() - 32;
        const QSize pixels(int(points.width() * h / points.height()), h);
        // The page has no paint of its own where nothing is printed.
        QPixmap paper(pixels);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, document->render(0, pixels));
        painter.end();
        label->setPixmap(paper);
    };
    window->installEventFilter(new PdfPageShotResize(window, fit));
    window->resize(1280, 800);
    window->show();
    spinUntil([] { return false; }, 300);
    return window;
}

} // namespace shot_support
