// A stand-in app library for the host tests. It records what the host handed
// it into the file named by FAKE_APP_REPORT, draws its "first frame" after a
// short delay, records whether the window was visible before and after, and
// then closes the window (unless FAKE_APP_KEEP_OPEN is set).

#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

namespace {

QJsonObject gReport;

void writeReport()
{
    QFile file(qEnvironmentVariable("FAKE_APP_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(gReport).toJson());
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool orvello_app_main(platform::HostContext* context)
{
    QJsonArray args;
    for (const QString& a : context->arguments)
        args.append(a);
    gReport.insert(QStringLiteral("arguments"), args);
    QWidget* top = context->window->window();
    gReport.insert(QStringLiteral("title"), top->windowTitle());
    gReport.insert(QStringLiteral("visibleAtEntry"), top->isVisible());
    QJsonArray plugins;
    for (const QString& name : context->registry->names())
        plugins.append(name);
    gReport.insert(QStringLiteral("plugins"), plugins);
    gReport.insert(QStringLiteral("coreStatus"), context->registry->status(QString::fromLatin1(platform::plugins::kCore)));
    writeReport();

    auto frame = context->firstFrameDrawn;
    QTimer::singleShot(150, top, [top, frame] {
        gReport.insert(QStringLiteral("visibleBeforeFrame"), top->isVisible());
        frame();
        QTimer::singleShot(50, top, [top] {
            gReport.insert(QStringLiteral("visibleAfterFrame"), top->isVisible());
            gReport.insert(QStringLiteral("width"), top->width());
            gReport.insert(QStringLiteral("height"), top->height());
            writeReport();
            if (!qEnvironmentVariableIsSet("FAKE_APP_KEEP_OPEN"))
                top->close();
        });
    });
    return true;
}
