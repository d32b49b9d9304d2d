#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class PluginRegistry;
class AppCore;
}

namespace host {

// Registers the platform plugins in their fixed order. A plugin whose
// service is not built on this machine is registered as a placeholder that
// reports "unavailable".
void registerPlugins(platform::PluginRegistry& registry, std::shared_ptr<platform::AppCore> core);

// Runs `run` once the work the services started at registration (looking
// at the kept session) has ended: at once when none is left.
void whenStartupWorkDone(std::function<void()> run);

// The program is closing (QCoreApplication::aboutToQuit): the networked
// store sends nothing more and the connection to the server is closed, so
// that every request still open fails "unavailable" now, while its callers
// can still be resumed. What was queued stays in its file for the next start.
void stopServices();

// Runs the event loop until the requests failed by stopServices() have
// finished (at most `limit`), so that no caller is left suspended when the
// services are destroyed.
void drainServices(std::chrono::milliseconds limit);

// Starts what the services leave until the first frame has been drawn,
// since the frame does not need it: the watch on the network. Until then
// connectivity reads as unknown, which counts as online.
void startAfterFirstFrame(platform::PluginRegistry& registry);

} // namespace host
