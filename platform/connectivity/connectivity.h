#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {

// The kinds of connection the device has. `Unknown` is reported when the
// desktop cannot say; it is not `None`, so it counts as online.
enum class ConnectionType { None, Wifi, Ethernet, Mobile, Bluetooth, Vpn, Other, Unknown };

QString connectionTypeName(ConnectionType type);

// The device's network connections, as the desktop reports them (not a probe
// of any server).
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connectivity() override = default;

    // Never empty: a device with no connection answers {None}.
    virtual QCoro::Task<QList<ConnectionType>> checkConnectivity() = 0;
    virtual QList<ConnectionType> currentConnectionTypes() const = 0;

signals:
    // Sent only when the list differs from the one before.
    void connectionTypesChanged(const QList<platform::ConnectionType>& types);
};

} // namespace platform
