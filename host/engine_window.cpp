/*
 * Sets up a window in two steps, the constructor and then create(), around a single content widget
 * that fills it, and can end the event loop once a close is accepted.
 */
#include "host/engine_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace host {

EngineWindow::EngineWindow()
{
    setObjectName(QStringLiteral("EngineWindow"));
}

bool EngineWindow::create(const QString& title, QPoint origin, QSize size)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("EngineContent"));
    layout->addWidget(content_);
    resize(size);
    move(origin);
    // Creates the native window now, still hidden, so a failure shows here.
    winId();
    return windowHandle() != nullptr;
}

void EngineWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The base class decides first, so an ignored close leaves the program running.
    if (event->isAccepted() && quitOnClose_)
        QCoreApplication::exit(0);
}

} // namespace host
