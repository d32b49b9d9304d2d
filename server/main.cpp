/*
 * Starts the server process: options, signal handling and the data folder come first, then either
 * the one-off book admin grant or the server itself until it is told to quit. SIGTERM and SIGINT
 * travel as a byte through a socket pair into the event loop, so that shutdown runs as ordinary
 * code after exec() returns.
 */
#include "server/book_admin_grant.h"
#include "server/epoll_event_dispatcher.h"
#include "server/orvello_server.h"
#include "server/server_options.h"
#include "server/postgres/postgres_engine_factory.h"

#include "platform/core/local/data_folder.h"
#include "platform/core/log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to the first end and the notifier reads the second; both are -1 until main()
// makes the pair.
int signalPipe[2] = {-1, -1};

// Only write() is safe in a signal handler; the event loop reads the pipe
// and quits from there.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt takes a custom dispatcher only before the application object exists.
    QCoreApplication::setEventDispatcher(new orvello::server::EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvello-server"));
    // Has to come before the OrvelloServer constructor, which opens the engine the options name.
    orvello::server::registerPostgresEngine();
    const auto parsed = orvello::server::parseServerOptions(QCoreApplication::arguments());
    // No options does not always mean an error: with exit code 0 the message is the requested
    // output and goes to stdout.
    if (!parsed.options) {
        std::fprintf(parsed.exitCode == 0 ? stdout : stderr, "%s\n", qPrintable(parsed.message));
        return parsed.exitCode;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    // A signal that comes before exec() is not lost: its byte waits in the socket and the notifier
    // fires once the loop runs.
    QSocketNotifier notifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // Accounts and documents are nobody else's on this machine either.
    if (const QString why = platform::prepareDataFolder(parsed.options->dataDirectory); !why.isEmpty()) {
        std::fprintf(stderr, "orvello-server: %s\n", qPrintable(why));
        return 1;
    }
    if (parsed.options->grantsBookAdmin())
        return orvello::server::runGrantBookAdmin(*parsed.options);
    try {
        orvello::server::OrvelloServer::Config config;
        config.options = *parsed.options;
        config.limits = orvello::server::ServerLimits::fromSettings(config.options.dataDirectory);
        orvello::server::OrvelloServer server(config);
        server.start();
        // On stdout whatever the logging rules, for whoever started it.
        std::printf("orvello-server listening on %s\n", qPrintable(server.url().toString()));
        // Into a pipe stdout is buffered in blocks, so without the flush a parent process waiting
        // for this line might not see it while the server runs.
        std::fflush(stdout);
        const int rc = QCoreApplication::exec();
        server.stop();
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvello-server: %s\n", e.what());
        return 1;
    }
}
