// Renders the app's screens offscreen to PNG files, so a developer can look
// at them: `make screenshots` writes them to ./screenshots.
//
// Each entry builds one screen on a temporary data folder; add a row for
// every new screen.

#include "app/app.h"
#include "app/main.h"
#include "app/shared/services/location_service.h"
#include "app/shared/utils/clock.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/widget_gallery.h"
#include "host/plugin_registration.h"
#include "platform/core/host_context.h"
#include "platform/core/local/local_app_core.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct Shot {
    const char* file;
    std::function<QWidget*(platform::HostContext&)> build;
};

// The shared widget kit on one page, in the given theme.
std::function<QWidget*(platform::HostContext&)> widgetGallery(orvello::AppThemeMode mode)
{
    return [mode](platform::HostContext&) -> QWidget* {
        orvello::AppThemes::apply(mode);
        auto* gallery = new orvello::WidgetGallery;
        gallery->resize(1100, 640);
        return gallery;
    };
}

// The whole program as the host starts it, in a window of its own, once
// `prepare` has set the scene (a signed-in account, say).
std::function<QWidget*(platform::HostContext&)> startedApp(std::function<void(platform::HostContext&)> prepare = {})
{
    return [prepare](platform::HostContext& ctx) -> QWidget* {
        if (prepare)
            prepare(ctx);
        auto* window = new QWidget;
        window->resize(1280, 720);
        ctx.window = window;
        bool drawn = false;
        ctx.firstFrameDrawn = [&drawn] { drawn = true; };
        orvello_app_main(&ctx);
        spinUntil([&] { return drawn; });
        // The sign-in state arrives after the first frame.
        auto* app = window->findChild<orvello::App*>();
        spinUntil([app] { return app && app->state()->home() != orvello::HomePage::progress; });
        spinUntil([] { return false; }, 200);
        return window;
    };
}

std::shared_ptr<platform::Auth> auth(platform::HostContext& ctx)
{
    return ctx.registry->get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
}

void await(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> t, bool& d) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "screenshots: %s\n", e.what());
        }
        d = true;
    }(std::move(task), done);
    spinUntil([&] { return done; });
}

void signedOut(platform::HostContext& ctx)
{
    if (auto a = auth(ctx))
        await(a->signOut());
}

// An account made an hour ago, past the first-run onboarding.
void signedIn(platform::HostContext& ctx)
{
    auto a = auth(ctx);
    if (!a)
        return;
    await([](std::shared_ptr<platform::Auth> a) -> QCoro::Task<> {
        co_await a->createUserWithEmailAndPassword(QStringLiteral("sam@example.org"), QStringLiteral("sample password"));
    }(a));
    orvello::Clock::setFixed(QDateTime::currentDateTimeUtc().addSecs(3600));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("ORVELLO_DATA_DIR", data.path().toUtf8());
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);

    platform::PluginRegistry registry;
    auto core = std::make_shared<platform::LocalAppCore>(data.path(), QCoreApplication::applicationDirPath() + "/data",
                                                         QStringLiteral(ORVELLO_PRODUCT_VERSION));
    // Nothing here reaches the internet.
    core->overrideSetting(orvello::LocationService::urlSettingKey(), QStringLiteral("http://127.0.0.1:9"));
    host::registerPlugins(registry, core);

    const Shot shots[] = {
        {"root_signed_out.png", startedApp(signedOut)},
        {"root_signed_in.png", startedApp(signedIn)},
        {"widgets_light.png", widgetGallery(orvello::AppThemeMode::light)},
        {"widgets_dark.png", widgetGallery(orvello::AppThemeMode::dark)},
        {"widgets_classic.png", widgetGallery(orvello::AppThemeMode::classic)},
        {"widgets_highContrast.png", widgetGallery(orvello::AppThemeMode::highContrast)},
    };

    int failures = 0;
    for (const Shot& shot : shots) {
        platform::HostContext ctx;
        ctx.registry = &registry;
        QWidget* w = shot.build(ctx);
        w->show();
        QCoreApplication::processEvents();
        const QString path = outDir + "/" + QString::fromLatin1(shot.file);
        if (!w->grab().save(path)) {
            std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        delete w;
    }
    return failures ? 1 : 0;
}
