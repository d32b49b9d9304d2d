#pragma once

#include <QStringList>

#include <memory>

namespace docstore {
class DocumentStore;
class StorageEngine;
}

namespace orvello::server {

// The served store as the server's own services (the mail worker, push)
// use it: the DocumentStore API straight on the engine, passing no access
// rules, as these services act for the server and not for a client.
//
// An engine tells one observer of its changes, and that one is the
// server's; the server hands each change on through changed(), so that
// listeners opened here see them too.
class ServerStore {
public:
    explicit ServerStore(std::shared_ptr<docstore::StorageEngine> engine);
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    std::shared_ptr<docstore::DocumentStore> store() const { return store_; }
    // From the server's change observer, on its thread.
    void changed(const QStringList& paths);

private:
    class Tap;
    std::shared_ptr<Tap> tap_;
    std::shared_ptr<docstore::DocumentStore> store_;
};

} // namespace orvello::server
