/*
 * Answers where the device is, either once through currentPosition() or as a stream of
 * positionUpdated signals. Readings come from a QtPositioning source or from a position set by
 * hand, and fixOf() turns the source's readings into fixes or drops them. Both origins meet in
 * send(), which remembers the last fix sent so that the distance filter can hold back small
 * movements of the source. The updating_ flag outlives a change of source, so a source set while
 * updates run is started at once.
 */
#include "app/features/location/services/device_position.h"

#include "app/features/location/models/member_location.h"
#include "app/features/location/services/location_sharing_service.h"
#include "app/shared/utils/pending_result.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QTimer>

namespace orvello {

namespace {
std::optional<DevicePositionFix> fixOf(const QGeoPositionInfo& info)
{
    if (!info.isValid() || !info.coordinate().isValid())
        return std::nullopt;
    DevicePositionFix fix {info.coordinate().latitude(), info.coordinate().longitude(), 0};
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        fix.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    // The first test may fail on the accuracy alone. Setting that to 0, which means unknown, and
    // testing again keeps a reading with good coordinates and drops one whose coordinates are the
    // trouble.
    if (!isUsableFix(fix.latitude, fix.longitude, fix.accuracy))
        fix.accuracy = 0;
    if (!isUsableFix(fix.latitude, fix.longitude, fix.accuracy))
        return std::nullopt;
    return fix;
}

// The desktop's GeoClue source is made whether or not the location service
// can be reached, and without it every ask waits out its whole timeout and
// then says nothing. Such a source is no source: the position is set by hand.
bool reachable(const QGeoPositionInfoSource* source)
{
    // The D-Bus questions below make sense for GeoClue only; sources of other kinds are taken as
    // they are.
    if (source->sourceName() != u"geoclue2")
        return true;
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QStringLiteral("org.freedesktop.GeoClue2");
    if (bus.interface()->isServiceRegistered(service).value())
        return true;
    // A service that is not running yet still counts when D-Bus can start it on demand. A failed
    // reply gives an empty list, and so false.
    return bus.interface()->activatableServiceNames().value().contains(service);
}
} // namespace

DevicePosition& DevicePosition::instance()
{
    // The lambda runs once, on the first call. The object is never deleted, so references to it
    // hold until the process ends.
    static DevicePosition* shared = [] {
        auto* p = new DevicePosition();
        QGeoPositionInfoSource* source = QGeoPositionInfoSource::createDefaultSource(p);
        // createDefaultSource() returns null when there is no source to be had, and reachable()
        // dereferences its argument.
        if (source && !reachable(source)) {
            delete source;
            source = nullptr;
        }
        p->setSource(source);
        return p;
    }();
    return *shared;
}

DevicePosition::DevicePosition(QObject* parent)
    : QObject(parent)
{
}

DevicePosition::~DevicePosition() = default;

// source_ still holds the old address after the source is destroyed, while the QPointer turns
// null. Go through this method and not through source_ directly.
QGeoPositionInfoSource* DevicePosition::source() const { return sourceObject_ ? source_ : nullptr; }

void DevicePosition::setSource(QGeoPositionInfoSource* source)
{
    // Deletion waits for the event loop, so a source that is just emitting a signal is not
    // destroyed under it.
    if (QGeoPositionInfoSource* old = this->source())
        old->deleteLater();
    source_ = source;
    sourceObject_ = source;
    // A refusal belongs to the source that gave it. Once set, the flag is cleared nowhere else.
    accessRefused_ = false;
    if (!source)
        return;
    source->setParent(this);
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(source, &QGeoPositionInfoSource::positionUpdated, this, &DevicePosition::onSourcePosition);
    connect(source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error e) {
        if (e == QGeoPositionInfoSource::AccessError)
            accessRefused_ = true;
    });
    if (updating_)
        source->startUpdates();
}

void DevicePosition::setManualPosition(double latitude, double longitude, double accuracy)
{
    if (!isUsableFix(latitude, longitude, accuracy))
        return;
    manual_ = DevicePositionFix {latitude, longitude, accuracy};
    // Goes out without the distance filter. It also becomes the point the filter measures from, so
    // a source reading 30 metres away from it is then held back and one 60 metres away is sent.
    if (updating_)
        send(*manual_);
}

void DevicePosition::clearManualPosition() { manual_.reset(); }

QCoro::Task<std::optional<DevicePositionFix>> DevicePosition::currentPosition(std::chrono::milliseconds timeout)
{
    // The object may be destroyed while the coroutine is suspended, so members are touched after
    // the wait only once self has been checked.
    QPointer<DevicePosition> self(this);
    // Where the person said they are wins: they set it because the desktop's
    // source is missing or wrong, and one that never answers (a location
    // service that is not running) would otherwise cost the whole timeout.
    if (manual_)
        co_return manual_;
    if (QGeoPositionInfoSource* source = this->source()) {
        // The answer comes as a position, an error or not at all.
        PendingResult<DevicePositionFix> answer;
        // Context of both connections and of the timer. It dies when this block is left, which
        // removes them all; otherwise each ask would leave its handlers on the source.
        QObject guard;
        connect(source, &QGeoPositionInfoSource::positionUpdated, &guard,
            [answer](const QGeoPositionInfo& info) mutable {
                std::optional<DevicePositionFix> fix = fixOf(info);
                // An unusable reading ends the ask with none; it does not wait for a better one.
                answer.resolve(fix);
            });
        connect(source, &QGeoPositionInfoSource::errorOccurred, &guard,
            [answer, self](QGeoPositionInfoSource::Error e) mutable {
                if (e == QGeoPositionInfoSource::AccessError && self)
                    self->accessRefused_ = true;
                answer.resolve(std::nullopt);
            });
        QTimer::singleShot(timeout, &guard, [answer]() mutable { answer.resolve(std::nullopt); });
        // Asked only after the handlers are connected, so that a source answering at once is still
        // heard.
        source->requestUpdate(int(timeout.count()));
        std::optional<DevicePositionFix> got = co_await answer.wait();
        if (!self)
            co_return std::nullopt;
        if (got)
            co_return got;
    }
    co_return std::nullopt;
}

void DevicePosition::startUpdates()
{
    // Starts are not counted: a second one changes nothing, and a single stopUpdates() ends the
    // updates for everyone.
    if (updating_)
        return;
    updating_ = true;
    // Without a last fix the filter lets the first reading through, even if the device has not
    // moved since the previous run.
    lastSent_.reset();
    if (QGeoPositionInfoSource* s = source())
        s->startUpdates();
}

void DevicePosition::stopUpdates()
{
    updating_ = false;
    if (QGeoPositionInfoSource* s = source())
        s->stopUpdates();
}

void DevicePosition::onSourcePosition(const QGeoPositionInfo& info)
{
    // Answers to currentPosition() arrive through the same signal, and must not reach listeners
    // while updates are off.
    if (!updating_)
        return;
    const std::optional<DevicePositionFix> fix = fixOf(info);
    if (!fix)
        return;
    // Measured from the last fix sent, not the last received, so slow movement adds up: at 30
    // metres nothing is sent, at 60 the fix goes out. Exactly 50 metres passes.
    if (lastSent_
        && LocationSharingService::distanceMetres(lastSent_->latitude, lastSent_->longitude, fix->latitude, fix->longitude)
            < kDistanceFilterMetres)
        return;
    send(*fix);
}

void DevicePosition::send(const DevicePositionFix& fix)
{
    // Stored before the signal, so that a slot calling back into this object finds the filter up
    // to date.
    lastSent_ = fix;
    emit positionUpdated(fix);
}

} // namespace orvello
