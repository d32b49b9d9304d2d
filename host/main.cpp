// The orvello program: opens the main window, registers the platform
// plugins, loads the app library from the data folder beside the program and
// runs the event loop until the window is closed.

#include "host/arguments.h"
#include "host/engine_window.h"
#include "host/plugin_registration.h"
#include "host/startup_clock.h"
#include "platform/core/app_core.h"
#include "platform/core/host_context.h"
#include "platform/core/local/data_folder.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_registry.h"
#include "platform/core/post_ahead.h"
#include "platform/core/startup_log.h"
#include "platform/links/local/local_app_links.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

int fail(const QString& line)
{
    std::fprintf(stderr, "orvello: %s\n", qPrintable(line));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    host::StartupClock clock;

    // Decoded before QApplication sees argv: Qt may take its own options out.
    const QStringList arguments = host::entryPointArguments(argc, argv);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvello"));
    QApplication::setApplicationVersion(QStringLiteral(ORVELLO_PRODUCT_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    clock.phaseDone("application object");

    const QString programData = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    const QString appLibraryPath = QDir(programData).filePath(QStringLiteral("app.so"));

    const QString userData = platform::resolveUserDataDirectory();
    // Private from the first start, and narrowed when an older version or a
    // wide umask left it readable by others.
    if (const QString error = platform::prepareDataFolder(userData); !error.isEmpty())
        return fail(error);

    // A start that carries an orvello:// link for an instance already
    // running on this data folder hands the link over and ends here.
    const auto appLinks = platform::LocalAppLinks::startForProcess(arguments, userData);
    if (!appLinks)
        return 0;
    clock.phaseDone("data folder and program link");

    host::EngineWindow window;
    if (!window.create(QStringLiteral("Orvello"), QPoint(10, 10), QSize(1280, 720)))
        return fail(QStringLiteral("cannot create the main window"));
    clock.phaseDone("main window");

    platform::PluginRegistry registry;
    auto core = std::make_shared<platform::LocalAppCore>(userData, programData,
                                                         QStringLiteral(ORVELLO_PRODUCT_VERSION));
    host::registerPlugins(registry, core);
    clock.phaseDone("platform services");

    QLibrary appLibrary(appLibraryPath);
    // The library's own symbols are looked up in it first, not after the
    // program and every library it brought: binding the tens of thousands of
    // references the library makes to itself was most of the time to the
    // first frame. Nothing is defined both here and there that must be one
    // object (the registry matches services by type name, and the program
    // has no copies of library data), so the answers are the same.
    appLibrary.setLoadHints(QLibrary::DeepBindHint);
    if (!appLibrary.load())
        return fail(QStringLiteral("cannot load the app library %1: %2").arg(appLibraryPath, appLibrary.errorString()));
    auto entry = reinterpret_cast<platform::AppEntryPoint>(appLibrary.resolve(platform::kAppEntryPointName));
    if (!entry)
        return fail(QStringLiteral("the app library %1 has no entry point %2")
                        .arg(appLibraryPath, QString::fromLatin1(platform::kAppEntryPointName)));
    clock.phaseDone("app library");

    // Benchmarks and smoke checks time the start to the first frame.
    const bool quitAfterFirstFrame = qEnvironmentVariableIsSet("ORVELLO_QUIT_AFTER_FIRST_FRAME");

    platform::HostContext context;
    context.arguments = arguments;
    context.window = window.content();
    context.registry = &registry;
    bool shown = false;
    context.firstFrameDrawn = [&window, &shown, &clock, &registry, quitAfterFirstFrame] {
        if (shown)
            return;
        shown = true;
        window.showNormal();
        clock.phaseDone("app start-up to the first frame");
        qCInfo(platform::log::startup, "first frame: %.1f ms since the process started", clock.sinceProcessStartMs());
        // A run that ends at its first frame closes ahead of what the start-up
        // queued behind it (the signed-out page): the app's widgets go first,
        // so the work still running ends without drawing, and the services
        // are torn down only once it has ended.
        if (quitAfterFirstFrame)
            platform::postAhead(&window, [&window] {
                qDeleteAll(window.content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
                host::whenStartupWorkDone([&window] { window.close(); });
            });
        else
            QTimer::singleShot(0, &window, [&registry] { host::startAfterFirstFrame(registry); });
    };

    window.setQuitOnClose(true);
    if (!entry(&context))
        return fail(QStringLiteral("the app could not start"));
    clock.phaseDone("app entry point");

    // Requests still open when the loop ends fail now, while their callers
    // can be resumed; the networked store's queue stays in its file.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { host::stopServices(); });
    const int code = QApplication::exec();
    clock.phaseDone("event loop");
    // The app's widgets live in the window; they go before the library does.
    delete window.content();
    clock.phaseDone("closing the app's widgets");
    // What the closed connection failed finishes before the services go,
    // then they go in a fixed order, ahead of the library and the core.
    host::drainServices(std::chrono::seconds(2));
    registry.clear();
    clock.phaseDone("closing the services");
    return code;
}
