/*
 * Holds what an engine knows of its server, signalling only real changes, and finds that state on
 * engines that have one.
 */
#include "platform/docstore/server_sync.h"

#include "platform/docstore/storage_engine.h"

namespace docstore {

void ServerSync::setReachable(bool reachable)
{
    if (reachable == reachable_)
        return;
    // Stored before the signal, so a slot that reads it back sees the new value.
    reachable_ = reachable;
    emit reachableChanged(reachable_);
}

void ServerSync::setWaitingWrites(int count)
{
    if (count == waiting_)
        return;
    waiting_ = count;
    emit waitingWritesChanged(waiting_);
}

ServerSyncSource::~ServerSyncSource() = default;

ServerSync* serverSyncOf(StorageEngine& engine)
{
    auto* source = dynamic_cast<ServerSyncSource*>(&engine);
    return source ? source->serverSync() : nullptr;
}

} // namespace docstore
