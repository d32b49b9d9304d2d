/*
 * Turns each connection kind into a fixed lower-case word, with "unknown" as the fallback.
 */
#include "platform/connectivity/connectivity.h"

namespace platform {

QString connectionTypeName(ConnectionType type)
{
    switch (type) {
    case ConnectionType::None:
        return QStringLiteral("none");
    case ConnectionType::Wifi:
        return QStringLiteral("wifi");
    case ConnectionType::Ethernet:
        return QStringLiteral("ethernet");
    case ConnectionType::Mobile:
        return QStringLiteral("mobile");
    case ConnectionType::Bluetooth:
        return QStringLiteral("bluetooth");
    case ConnectionType::Vpn:
        return QStringLiteral("vpn");
    case ConnectionType::Other:
        return QStringLiteral("other");
    case ConnectionType::Unknown:
        // Leaving the switch, rather than returning here, gives a value outside the enumerators
        // the same "unknown" answer as this one.
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace platform
