/*
 * Builds the server's limits by laying the numbers from the data folder's settings over the
 * defaults of ServerLimits. fromSettings() starts from a default object and hands its fields by
 * reference to read() or, for durations, to readSeconds(). Both change a field only when the
 * setting passes their type and range checks, so a refused number leaves the default in force
 * without an error.
 */
#include "server/server_limits.h"

#include "platform/core/local/local_app_core.h"

#include <limits>

namespace orvello::server {

namespace {

// A whole number from the settings; anything else keeps `value`.
template <typename T>
void read(const platform::LocalAppCore& settings, const char* name, T& value, qint64 least, qint64 most = std::numeric_limits<T>::max())
{
    const QVariant v = settings.setting(QStringLiteral("limits.") + QLatin1String(name));
    if (!v.isValid() || (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int))
        return;
    const double d = v.toDouble();
    // The round trip through qint64 refuses fractions: 1.5 becomes 1 and no longer matches. For an
    // int field the upper bound also keeps the narrowing cast below in range.
    if (d != double(qint64(d)) || d < double(least) || d > double(most))
        return;
    value = T(qint64(d));
}

void readSeconds(const platform::LocalAppCore& settings, const char* name, std::chrono::milliseconds& value, qint64 least)
{
    // The current value goes in as seconds, so a refused setting writes the same duration back: 30
    // s enters as 30 and leaves as 30 s. A default with a fraction of a second would lose it here.
    qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(value).count();
    // At most a hundred years, 3153600000 s, which still fits 64 bits once counted in
    // milliseconds.
    read(settings, name, seconds, least, qint64(100) * 365 * 24 * 3600);
    value = std::chrono::seconds(seconds);
}

} // namespace

ServerLimits ServerLimits::fromSettings(const QString& dataDirectory)
{
    const platform::LocalAppCore settings(dataDirectory, QString(), QString());
    ServerLimits l;
    // A frame must hold the largest document with its envelope.
    read(settings, "maxFrameBytes", l.maxFrameBytes, 2 * 1024 * 1024);
    read(settings, "maxFrameContainers", l.maxFrameContainers, 1024);
    read(settings, "maxUnsentBytes", l.maxUnsentBytes, 1024 * 1024);
    read(settings, "maxHeldRequestBytes", l.maxHeldRequestBytes, 1024 * 1024);
    readSeconds(settings, "maxTimeOverUnsent", l.maxTimeOverUnsent, 1);
    read(settings, "maxRequestsInFlight", l.maxRequestsInFlight, 1);
    read(settings, "maxPendingSecondFactors", l.maxPendingSecondFactors, 1);
    read(settings, "maxListenersPerConnection", l.maxListenersPerConnection, 1);
    read(settings, "maxListenersPerAccount", l.maxListenersPerAccount, 1);
    read(settings, "maxConnectionsPerAccount", l.maxConnectionsPerAccount, 1);
    read(settings, "passwordHashThreads", l.passwordHashThreads, 0, 256);
    read(settings, "passwordResetMailsPerAddress", l.passwordResetMailsPerAddress, 0);
    read(settings, "passwordResetMailsPerConnection", l.passwordResetMailsPerConnection, 0);
    read(settings, "signUpsPerConnection", l.signUpsPerConnection, 0);
    read(settings, "signUpsPerPeerAddress", l.signUpsPerPeerAddress, 0);
    read(settings, "objectBytesPerAccount", l.objectBytesPerAccount, 0);
    read(settings, "documentBytesPerAccount", l.documentBytesPerAccount, 0);
    // At least an hour: a setting of 60 is ignored and the 30 days stay.
    readSeconds(settings, "commitRecordHorizon", l.commitRecordHorizon, 3600);
    return l;
}

} // namespace orvello::server
