#pragma once

#include "platform/core/host_context.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace orvello {

// Runs the start-up steps in their fixed order and shows the root view in
// `window`. Resolves to false when start-up cannot go on (the cloud app's
// core service is missing); the reason has been printed by then.
QCoro::Task<bool> runStartup(platform::HostContext* context);

// Renders `root` once and then calls `done`: the host shows its window only
// after the app's first frame exists.
void notifyAfterFirstFrame(QWidget* root, std::function<void()> done);

} // namespace orvello

extern "C" __attribute__((visibility("default"))) bool orvello_app_main(platform::HostContext* context);
