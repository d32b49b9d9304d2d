#pragma once

#include "platform/core/host_context.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace orvello {

// The start-up steps, one operation each, run in this order by runStartup.
// defaultStartupSteps() wires them to the app's services; tests replace
// them to watch the order and the failures that are tolerated.
struct StartupSteps {
    // Makes the platform services reachable (the toolkit binding).
    std::function<void()> bindToolkit;
    // Lets the features register their routes and start-up pieces; the
    // steps after it may run what they registered.
    std::function<void()> registerFeatures;
    // The cloud app: false when start-up cannot go on (reason printed).
    std::function<QCoro::Task<bool>()> initializeCloudApp;
    std::function<void()> configureDocumentStore;
    // Creates the connectivity monitor; its first check is not awaited.
    std::function<void()> startConnectivityMonitor;
    // Failures of these three are ignored.
    std::function<QCoro::Task<>()> initializeGoogleSignIn;
    // By default, what the to-do feature registered for this point.
    std::function<QCoro::Task<>()> initializeTodoReminders;
    std::function<QCoro::Task<>()> initializeNotifications;
    std::function<QCoro::Task<>()> loadThemeMode;
    // Started, never awaited; its result and failure are dropped silently.
    std::function<QCoro::Task<>()> startUpdateCheck;
    std::function<void()> showRootView;
};

StartupSteps defaultStartupSteps(platform::HostContext* context);

// Runs the steps one after another (a step that waits is finished before
// the next begins). Resolves to false when the cloud app cannot be
// initialised; the root view is then not shown.
QCoro::Task<bool> runStartup(StartupSteps steps);
QCoro::Task<bool> runStartup(platform::HostContext* context);

// Renders `root` once and then calls `done`: the host shows its window only
// after the app's first frame exists.
void notifyAfterFirstFrame(QWidget* root, std::function<void()> done);

} // namespace orvello

extern "C" __attribute__((visibility("default"))) bool orvello_app_main(platform::HostContext* context);
