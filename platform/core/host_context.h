#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform {

class PluginRegistry;

// What the host hands the app library's entry point. The host owns every
// object referenced here and outlives the app's use of them.
struct HostContext {
    // The program's arguments after the program path, in UTF-8, in order.
    QStringList arguments;
    // The main window's content area; the app puts its root view in it.
    QWidget* window = nullptr;
    PluginRegistry* registry = nullptr;
    // The app calls this once its first frame has been drawn; the host
    // shows the window then.
    std::function<void()> firstFrameDrawn;
};

// Signature of the app library's entry point (exported as C so that the
// host can find it by name). Returns false when the app cannot start.
using AppEntryPoint = bool (*)(HostContext* context);
inline constexpr const char* kAppEntryPointName = "orvello_app_main";

} // namespace platform
