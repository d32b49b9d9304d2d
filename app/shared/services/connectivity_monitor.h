#pragma once

#include "platform/connectivity/connectivity.h"

#include <QObject>

#include <memory>

namespace orvello {

// The process-wide answer to "does the device have a network connection":
// the page header's offline badge and the exchange rates follow it. The
// answer comes from the connection types the desktop reports, not from
// reaching a server, and it is "online" until the desktop says otherwise.
class NetworkStatusService : public QObject {
    Q_OBJECT
public:
    // Created at first use, never released; creating it starts watching.
    static NetworkStatusService& instance();

    // The app uses instance(); tests watch a facility of their own. A null
    // facility (the plugin is missing) leaves the answer online.
    explicit NetworkStatusService(std::shared_ptr<platform::Connectivity> connectivity, QObject* parent = nullptr);

    bool isOnline() const { return isOnline_; }

signals:
    // Only on a change of isOnline.
    void onlineChanged(bool isOnline);

private:
    void start();
    void update(const QList<platform::ConnectionType>& types);

    std::shared_ptr<platform::Connectivity> connectivity_;
    bool isOnline_ = true;
    // The first check answers late; a change heard before it is newer.
    bool heardChange_ = false;
};

} // namespace orvello
