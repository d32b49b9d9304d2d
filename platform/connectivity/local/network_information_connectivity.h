#pragma once

#include "platform/connectivity/connectivity.h"

#include <QNetworkInformation>

namespace platform {

// Connectivity from QNetworkInformation. When no backend loads (no network
// manager on the system bus, as in containers), the answer stays {Unknown}.
class NetworkInformationConnectivity final : public Connectivity {
    Q_OBJECT
public:
    // Watches the network from the start.
    explicit NetworkInformationConnectivity(QObject* parent = nullptr);
    // Watches it once watch() is called. Loading the backend (a plug-in
    // with GLib and its libraries, a system-bus connection) takes
    // milliseconds the program's first frame need not wait for; until then
    // the answer is {Unknown}, which counts as online.
    struct WatchLater {};
    explicit NetworkInformationConnectivity(WatchLater, QObject* parent = nullptr);

    // Loads the backend and follows it; once only.
    void watch();

    QCoro::Task<QList<ConnectionType>> checkConnectivity() override;
    QList<ConnectionType> currentConnectionTypes() const override { return types_; }

    bool hasBackend() const { return backend_ != nullptr; }

    static QList<ConnectionType> typesFor(QNetworkInformation::Reachability reachability,
                                          QNetworkInformation::TransportMedium medium);

    // What the backend's signals feed; public so that tests can play a
    // sequence of network states.
    void applyState(QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);

private:
    void refresh();

    QNetworkInformation* backend_ = nullptr;
    bool watching_ = false;
    QList<ConnectionType> types_{ConnectionType::Unknown};
};

} // namespace platform
