#include "app/main.h"

#include "app/app.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace orvello {

void notifyAfterFirstFrame(QWidget* root, std::function<void()> done)
{
    QPointer<QWidget> guard(root);
    // Posted so that the layout has settled before the frame is drawn.
    QTimer::singleShot(0, root, [guard, done = std::move(done)] {
        if (!guard)
            return;
        QWidget* w = guard.data();
        w->ensurePolished();
        if (QLayout* l = w->layout())
            l->activate();
        const QSize size = w->size().isEmpty() ? w->sizeHint().expandedTo(QSize(1, 1)) : w->size();
        QImage frame(size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        w->render(&frame);
        if (done)
            done();
    });
}

QCoro::Task<bool> runStartup(platform::HostContext* context)
{
    PlatformServices::install(context->registry);

    // Step 2: the cloud app. Here it is the core service with the data folder
    // and the settings; without it nothing can be stored.
    auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    if (!core) {
        std::fprintf(stderr, "orvello: the core platform service is not available; cannot start\n");
        co_return false;
    }

    // Later steps (document store settings, connectivity monitor, sign-in,
    // reminders, notifications, theme, update check) join here as their
    // services arrive.

    // Step 10: the root view.
    QWidget* host = context->window;
    if (!host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* root = new App(host);
    host->layout()->addWidget(root);
    notifyAfterFirstFrame(root, context->firstFrameDrawn);
    co_return true;
}

} // namespace orvello

bool orvello_app_main(platform::HostContext* context)
{
    if (!context || !context->window || !context->registry) {
        std::fprintf(stderr, "orvello: the app was started without a window or a plugin registry\n");
        return false;
    }
    orvello::runInBackground(
        [](platform::HostContext* ctx) -> QCoro::Task<> {
            const bool ok = co_await orvello::runStartup(ctx);
            // Queued: start-up may finish before the host's event loop runs,
            // and an exit requested before the loop starts would be lost.
            if (!ok)
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        }(context),
        QStringLiteral("orvello_app_main"));
    return true;
}
