#pragma once

#include <QObject>

namespace docstore {

// How a networked engine's data stands with its server, for whoever shows
// the person whether their changes have reached it: whether the server can
// be reached now, and how many writes made on this computer it has not yet
// acknowledged. An engine without a server has none (serverSyncOf()
// answers null): it is always reachable, nothing ever waits.
class ServerSync : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True until an attempt to reach the server fails, and again once one
    // succeeds.
    bool isReachable() const { return reachable_; }
    // Commits queued on this computer and not yet acknowledged, counted for
    // the account signed in (another account's stay in its own queue).
    int waitingWrites() const { return waiting_; }

    // The engine's side; each tells only of a change.
    void setReachable(bool reachable);
    void setWaitingWrites(int count);

signals:
    void reachableChanged(bool reachable);
    void waitingWritesChanged(int count);

private:
    bool reachable_ = true;
    int waiting_ = 0;
};

class StorageEngine;

// Implemented by an engine that keeps its data with a server.
class ServerSyncSource {
public:
    virtual ~ServerSyncSource();
    // Owned by the engine, and gone with it.
    virtual ServerSync* serverSync() = 0;
};

// The engine's ServerSync; null for an engine without a server.
ServerSync* serverSyncOf(StorageEngine& engine);

} // namespace docstore
