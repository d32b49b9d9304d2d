/*
 * Translates what Qt's network information backend reports into a one-element list of connection
 * types. Both backend signals lead through refresh(), which reads reachability and medium afresh,
 * to applyState(), which stores the list and announces a change. Until watch() has found a
 * backend, refresh() is not called and the list keeps its initial {Unknown}.
 */
#include "platform/connectivity/local/network_information_connectivity.h"

#include "platform/core/log.h"

namespace platform {

NetworkInformationConnectivity::NetworkInformationConnectivity(QObject* parent)
    : Connectivity(parent)
{
    watch();
}

NetworkInformationConnectivity::NetworkInformationConnectivity(WatchLater, QObject* parent)
    : Connectivity(parent)
{
}

void NetworkInformationConnectivity::watch()
{
    if (watching_)
        return;
    // Set before the backend is tried, so a failed load is not tried again by a later call.
    watching_ = true;
    // The default backend is loaded once per process and shared; a second
    // service reuses it.
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend())
        backend_ = QNetworkInformation::instance();
    if (!backend_) {
        qCInfo(log::service()) << "NetworkInformationConnectivity: no network information backend; connectivity is unknown";
        return;
    }
    connect(backend_, &QNetworkInformation::reachabilityChanged, this, [this] { refresh(); });
    connect(backend_, &QNetworkInformation::transportMediumChanged, this, [this] { refresh(); });
    // Through applyState: whoever asked before the backend came hears the change.
    refresh();
}

QCoro::Task<QList<ConnectionType>> NetworkInformationConnectivity::checkConnectivity()
{
    // refresh() dereferences backend_, hence the check. Listeners may hear of a change before the
    // caller gets its answer.
    if (backend_)
        refresh();
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return QList<ConnectionType>(types_);
}

QList<ConnectionType> NetworkInformationConnectivity::typesFor(QNetworkInformation::Reachability reachability,
                                                               QNetworkInformation::TransportMedium medium)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    // Reachability decides first: Disconnected with WiFi gives {None}, while Site with WiFi gives
    // {Wifi}. A connected device with an unknown medium gives {Other}, not {Unknown}.
    switch (reachability) {
    case R::Disconnected:
        return {ConnectionType::None};
    case R::Unknown:
        return {ConnectionType::Unknown};
    case R::Local:
    case R::Site:
    case R::Online:
        break;
    }
    switch (medium) {
    case M::Ethernet:
        return {ConnectionType::Ethernet};
    case M::Cellular:
        return {ConnectionType::Mobile};
    case M::WiFi:
        return {ConnectionType::Wifi};
    case M::Bluetooth:
        return {ConnectionType::Bluetooth};
    case M::Unknown:
        break;
    }
    return {ConnectionType::Other};
}

void NetworkInformationConnectivity::applyState(QNetworkInformation::Reachability reachability,
                                                QNetworkInformation::TransportMedium medium)
{
    const QList<ConnectionType> types = typesFor(reachability, medium);
    // Going from Local to Online on WiFi gives {Wifi} both times, so nothing is sent.
    if (types == types_)
        return;
    types_ = types;
    emit connectionTypesChanged(types_);
}

void NetworkInformationConnectivity::refresh()
{
    applyState(backend_->reachability(), backend_->transportMedium());
}

} // namespace platform
