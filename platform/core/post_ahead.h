#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Runs `run` from the event loop ahead of every event already queued at the
// normal priority. Start-up uses it for the first frame, which should not
// wait behind work the start-up steps queued and the frame does not need.
// Nothing runs when `context` is destroyed first.
void postAhead(QObject* context, std::function<void()> run);

} // namespace platform
