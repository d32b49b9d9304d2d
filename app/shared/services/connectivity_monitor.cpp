/*
 * Keeps one online/offline answer from two sources: the desktop's connection types, which set
 * hasNetwork_, and the store's server, read through sync_. Changes from either source end in
 * recompute, which joins both and signals only when the result flips. The first desktop check runs
 * in the background, and a change heard meanwhile wins over its late reply. The count of waiting
 * writes comes from the server alone and has its own signal.
 */
#include "app/shared/services/connectivity_monitor.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"

#include <QPointer>

namespace orvello {

NetworkStatusService& NetworkStatusService::instance()
{
    // The initialiser runs once, at the first call; calling instance() from inside it would
    // re-enter a static still being made.
    static NetworkStatusService* service = [] {
        auto* made = new NetworkStatusService(
            PlatformServices::get<platform::Connectivity>(QString::fromLatin1(platform::plugins::kConnectivity)));
        if (const auto store = PlatformServices::get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore)))
            made->followServer(docstore::serverSyncOf(store->engine()));
        return made;
    }();
    return *service;
}

void NetworkStatusService::followServer(docstore::ServerSync* sync)
{
    // Drops the old server's connections first, so calling this twice, even with the same server,
    // does not deliver a signal twice.
    if (sync_)
        sync_->disconnect(this);
    // Read before sync_ changes, since waitingChanges() answers from whichever server is current.
    const int waitingBefore = waitingChanges();
    sync_ = sync;
    if (sync_) {
        connect(sync_, &docstore::ServerSync::reachableChanged, this, &NetworkStatusService::recompute);
        connect(sync_, &docstore::ServerSync::waitingWritesChanged, this, &NetworkStatusService::waitingChangesChanged);
        // Gone with the store (at the program's end): nothing waits any more
        // that anyone could show.
        connect(sync_, &QObject::destroyed, this, [this] {
            // The QPointer already reads null when destroyed is emitted, so this falls back to the
            // desktop's answer.
            recompute();
            emit waitingChangesChanged(0);
        });
    }
    recompute();
    if (waitingChanges() != waitingBefore)
        emit waitingChangesChanged(waitingChanges());
}

NetworkStatusService::NetworkStatusService(std::shared_ptr<platform::Connectivity> connectivity, QObject* parent)
    : QObject(parent)
    , connectivity_(std::move(connectivity))
{
    start();
}

void NetworkStatusService::start()
{
    if (!connectivity_)
        return;
    connect(connectivity_.get(), &platform::Connectivity::connectionTypesChanged, this,
            [this](const QList<platform::ConnectionType>& types) {
                heardChange_ = true;
                update(types);
            });
    // Not awaited: start-up goes on while the desktop answers. A failed
    // check leaves the answer online and is not reported.
    [](QPointer<NetworkStatusService> self, std::shared_ptr<platform::Connectivity> facility) -> QCoro::Task<> {
        // The lambda captures nothing: its parameters live in the coroutine's frame, while
        // captures would die with the temporary lambda at the first suspension.
        QList<platform::ConnectionType> types;
        try {
            types = co_await facility->checkConnectivity();
        } catch (...) {
            co_return;
        }
        if (self && !self->heardChange_)
            self->update(types);
    }(QPointer<NetworkStatusService>(this), connectivity_);
}

void NetworkStatusService::update(const QList<platform::ConnectionType>& types)
{
    // An empty list counts as no network, like a list holding only None.
    hasNetwork_ = std::any_of(types.begin(), types.end(),
                              [](platform::ConnectionType t) { return t != platform::ConnectionType::None; });
    recompute();
}

void NetworkStatusService::recompute()
{
    const bool online = hasNetwork_ && (!sync_ || sync_->isReachable());
    if (online == isOnline_)
        return;
    isOnline_ = online;
    emit onlineChanged(isOnline_);
}

} // namespace orvello
