#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace orvello {

// One position of the device: degrees, and the horizontal accuracy in
// metres (0 when the source does not say).
struct DevicePositionFix {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0;
    friend bool operator==(const DevicePositionFix&, const DevicePositionFix&) = default;
};

// Where the device is: the desktop's own position source (QtPositioning:
// GeoClue and the like) when it has one, else a position the user sets by
// hand on the map. Positions are followed only while someone asks for the
// updates (the location screen, while it is open).
class DevicePosition : public QObject {
    Q_OBJECT
public:
    // Updates closer than this to the last one sent are not passed on.
    static constexpr double kDistanceFilterMetres = 50;

    static DevicePosition& instance();
    // The app uses instance(), which takes the desktop's default source;
    // tests make their own with the source they replay.
    explicit DevicePosition(QObject* parent = nullptr);
    ~DevicePosition() override;

    // Takes ownership; null leaves only the hand-set position.
    void setSource(QGeoPositionInfoSource* source);
    bool hasSource() const { return source() != nullptr; }
    // The source refused access (the desktop's location service said no).
    bool accessRefused() const { return accessRefused_; }

    // The position the map screen sets when the desktop has no source (or
    // the user moves theirs): what currentPosition() answers while it is
    // set, and sent to the updates at once. A position that is not a fix is
    // ignored.
    void setManualPosition(double latitude, double longitude, double accuracy = 0);
    void clearManualPosition();
    std::optional<DevicePositionFix> manualPosition() const { return manual_; }

    // The hand-set position at once when there is one, else the source's
    // within `timeout`, else none. Never fails.
    QCoro::Task<std::optional<DevicePositionFix>> currentPosition(std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // positionUpdated() is emitted while updates run: for each of the
    // source's positions at least kDistanceFilterMetres from the last one
    // sent (the first always), and for each hand-set position.
    void startUpdates();
    void stopUpdates();
    bool updating() const { return updating_; }

signals:
    void positionUpdated(const orvello::DevicePositionFix& fix);

private:
    void onSourcePosition(const QGeoPositionInfo& info);
    void send(const DevicePositionFix& fix);

    // The source while it lives (QPointer needs the complete type, which
    // only this feature's files see).
    QGeoPositionInfoSource* source() const;
    QPointer<QObject> sourceObject_;
    QGeoPositionInfoSource* source_ = nullptr;
    std::optional<DevicePositionFix> manual_;
    std::optional<DevicePositionFix> lastSent_;
    bool updating_ = false;
    bool accessRefused_ = false;
};

} // namespace orvello
