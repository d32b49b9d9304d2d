#include "app/shared/services/connectivity_monitor.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"

#include <QPointer>

namespace orvello {

NetworkStatusService& NetworkStatusService::instance()
{
    static NetworkStatusService* service = new NetworkStatusService(
        PlatformServices::get<platform::Connectivity>(QString::fromLatin1(platform::plugins::kConnectivity)));
    return *service;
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
    const bool online = std::any_of(types.begin(), types.end(),
                                    [](platform::ConnectionType t) { return t != platform::ConnectionType::None; });
    if (online == isOnline_)
        return;
    isOnline_ = online;
    emit onlineChanged(isOnline_);
}

} // namespace orvello
