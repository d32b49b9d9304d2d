#pragma once

#include "platform/connectivity/connectivity.h"
#include "platform/docstore/server_sync.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace orvello {

// The process-wide answer to "can this computer reach what it shares its
// data through": the page header's offline badge and the exchange rates
// follow it. It is "offline" while the desktop reports no network and,
// with a server configured, while the server cannot be reached; "online"
// until one of them says otherwise. With a server it also counts the
// changes made here that the server has not taken yet.
class NetworkStatusService : public QObject {
    Q_OBJECT
public:
    // Created at first use, never released; creating it starts watching.
    static NetworkStatusService& instance();

    // The app uses instance(); tests watch a facility of their own. A null
    // facility (the plugin is missing) leaves the answer online.
    explicit NetworkStatusService(std::shared_ptr<platform::Connectivity> connectivity, QObject* parent = nullptr);

    bool isOnline() const { return isOnline_; }
    // The desktop's half of the answer alone, for what is fetched from
    // elsewhere than the server.
    bool hasNetwork() const { return hasNetwork_; }
    // Writes waiting to be sent to the server; always 0 without one.
    int waitingChanges() const { return sync_ ? sync_->waitingWrites() : 0; }

    // Follows the store's server as well as the desktop; null (no server,
    // or a store that could not be made) follows the desktop only.
    // instance() does it for the app's store.
    void followServer(docstore::ServerSync* sync);

signals:
    // Only on a change of isOnline.
    void onlineChanged(bool isOnline);
    void waitingChangesChanged(int count);

private:
    void start();
    void update(const QList<platform::ConnectionType>& types);
    void recompute();

    std::shared_ptr<platform::Connectivity> connectivity_;
    QPointer<docstore::ServerSync> sync_;
    bool hasNetwork_ = true;
    bool isOnline_ = true;
    // The first check answers late; a change heard before it is newer.
    bool heardChange_ = false;
};

} // namespace orvello
