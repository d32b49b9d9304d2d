// The yardstick for the program's start: an empty window of the main
// window's size, shown the way the program shows its own. With
// ORVELLO_QUIT_AFTER_FIRST_FRAME it quits after its first frame, as the
// program does.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(&window);
    layout->addWidget(content);
    window.resize(1280, 720);
    window.move(10, 10);
    window.winId();
    if (!window.windowHandle())
        return 1;

    const bool quitAfterFirstFrame = qEnvironmentVariableIsSet("ORVELLO_QUIT_AFTER_FIRST_FRAME");
    // As the program does: the content is drawn once off screen, then the
    // window is shown and, in a run that ends there, closed next (nothing
    // else is queued here, so no priority is needed).
    QTimer::singleShot(0, content, [&window, content, quitAfterFirstFrame] {
        QImage frame(content->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        content->render(&frame);
        window.showNormal();
        if (quitAfterFirstFrame)
            QTimer::singleShot(0, &window, [&window] { window.close(); });
    });
    return QApplication::exec();
}
