// links_helper <data folder> [arguments…]: starts app links as the program
// does. Prints "handed-off" and exits 0 when a running instance took the
// link; otherwise prints "listening" and the initial link, then one line per
// link received, and exits after `ORVELLO_HELPER_LINKS` links (default 1).

#include "platform/links/local/local_app_links.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString dataDirectory = arguments.takeFirst();

    auto links = platform::LocalAppLinks::startForProcess(arguments, dataDirectory);
    if (!links) {
        std::printf("handed-off\n");
        return 0;
    }
    std::printf("listening %d\n", links->isListening() ? 1 : 0);
    std::printf("initial %s\n", links->initialLink() ? links->initialLink()->toEncoded().constData() : "none");
    std::fflush(stdout);

    int remaining = qEnvironmentVariableIntValue("ORVELLO_HELPER_LINKS");
    if (remaining <= 0)
        remaining = 1;
    QObject::connect(links.get(), &platform::AppLinks::linkReceived, &application, [&remaining](const QUrl& link) {
        std::printf("link %s\n", link.toEncoded().constData());
        std::fflush(stdout);
        if (--remaining == 0)
            QCoreApplication::quit();
    });
    QTimer::singleShot(30000, &application, [] { QCoreApplication::exit(3); });
    return application.exec();
}
