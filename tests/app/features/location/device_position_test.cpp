/*
 * Checks which position DevicePosition answers with and which updates it passes on, both directly
 * and through LocationSharingService. walk() turns coordinates into NMEA text with the help of
 * angle() and sentence(), and Replay plays that text through Qt's NMEA source into a
 * DevicePosition, so that no receiver is needed. The cases cover a single ask, a position set by
 * hand, the distance filter on updates and a device without a source.
 */
#include "app/features/location/services/device_position.h"
#include "app/features/location/services/location_sharing_service.h"

#include "tests/support/test_support.h"

#include <QBuffer>
#include <QNmeaPositionInfoSource>

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace device_position_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Frames a body as an NMEA sentence. The checksum is the XOR of the bytes between $ and *, as two
// upper-case hex digits: the body "AB" gives 0x41 ^ 0x42 = 3, hence "$AB*03".
QByteArray sentence(const QByteArray& body)
{
    quint8 sum = 0;
    for (const char c : body)
        sum ^= quint8(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// Writes an angle as NMEA degrees and minutes, with the sign turned into a letter: 51.5 with two
// degree digits gives "5130.0000,N", and -0.12 with three gives "00007.2000,W". Four decimals of a
// minute keep the rounding error below 1e-6 degrees, the tolerance the tests use.
QByteArray angle(double value, int degreeDigits, char positive, char negative)
{
    const double a = std::abs(value);
    const int degrees = int(a);
    const double minutes = (a - degrees) * 60;
    return QByteArray::number(degrees).rightJustified(degreeDigits, '0')
        + QByteArray::number(minutes, 'f', 4).rightJustified(7, '0') + ',' + (value < 0 ? negative : positive);
}

// A recorded walk: one fix every tenth of a second.
QByteArray walk(const std::vector<std::pair<double, double>>& fixes)
{
    QByteArray out;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        // Fix 0 is stamped 120010.00 and fix 12 is stamped 120011.20. The seconds start at 10 and
        // so need no padding, and they stay below 60 for up to 500 fixes.
        const QByteArray time = "1200" + QByteArray::number(10 + i / 10) + '.' + QByteArray::number(i % 10) + '0';
        out += sentence("GPRMC," + time + ",A," + angle(fixes[i].first, 2, 'N', 'S') + ','
            + angle(fixes[i].second, 3, 'E', 'W') + ",0.0,0.0,161226,,");
    }
    return out;
}

class Replay {
public:
    explicit Replay(const QByteArray& nmea)
        : buffer_(new QBuffer)
    {
        // QBuffer ignores setData() once it is open, so the data goes in first.
        buffer_->setData(nmea);
        buffer_->open(QIODevice::ReadOnly);
        // SimulationMode replays at the pace of the time stamps in the sentences, so a walk of
        // five fixes takes about 0.4 s.
        auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
        // The buffer must live as long as the source that reads it; as its child it is deleted
        // together with it.
        buffer_->setParent(source);
        source->setDevice(buffer_);
        device.setSource(source);
    }
    DevicePosition device;

private:
    QBuffer* buffer_;
};

TEST(DevicePosition, OnePositionComesFromTheReplayedSource)
{
    Replay replay(walk({{51.5, -0.12}, {51.6, -0.12}}));
    const std::optional<DevicePositionFix> fix = await(LocationSharingService::getCurrentPosition(replay.device));
    ASSERT_TRUE(fix.has_value());
    EXPECT_NEAR(fix->latitude, 51.5, 1e-6);
    EXPECT_NEAR(fix->longitude, -0.12, 1e-6);
    EXPECT_TRUE(isGranted(await(LocationSharingService::requestPermission(replay.device))));
}

TEST(DevicePosition, APositionSetByHandIsAnsweredBeforeTheSource)
{
    // A desktop whose location service never answers would otherwise make
    // every ask wait the whole timeout although the person said where they are.
    Replay replay(walk({{51.5, -0.12}}));
    replay.device.setManualPosition(48.85, 2.35, 20);
    std::optional<DevicePositionFix> fix = await(LocationSharingService::getCurrentPosition(replay.device));
    ASSERT_TRUE(fix.has_value());
    // Compared exactly, since a position set by hand never goes through the rounded NMEA text.
    EXPECT_EQ(*fix, (DevicePositionFix {48.85, 2.35, 20}));
    replay.device.clearManualPosition();
    fix = await(LocationSharingService::getCurrentPosition(replay.device));
    ASSERT_TRUE(fix.has_value());
    EXPECT_NEAR(fix->latitude, 51.5, 1e-6);
}

TEST(DevicePosition, UpdatesPassOnlyMovesOfFiftyMetresOrMore)
{
    // About 11 m, then 111 m, then 5 m on from there.
    Replay replay(walk({{51.5, -0.12}, {51.5001, -0.12}, {51.501, -0.12}, {51.50105, -0.12}, {51.5, -0.12}}));
    std::vector<DevicePositionFix> sent;
    QObject::connect(&replay.device, &DevicePosition::positionUpdated, [&](const DevicePositionFix& f) { sent.push_back(f); });
    replay.device.startUpdates();
    ASSERT_TRUE(waitUntil([&] { return sent.size() >= 3; }));
    replay.device.stopUpdates();
    // The fixes at 51.5001 and 51.50105 are held back. The last one, back at 51.5, lies about 111
    // m from 51.501 and so passes.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NEAR(sent[0].latitude, 51.5, 1e-6);
    EXPECT_NEAR(sent[1].latitude, 51.501, 1e-6);
    EXPECT_NEAR(sent[2].latitude, 51.5, 1e-6);
}

TEST(DevicePosition, WithoutASourceThePositionIsTheOneSetByHand)
{
    DevicePosition device;
    // With nothing to ask, the answer is an empty optional once the 50 ms are over.
    EXPECT_FALSE(await(device.currentPosition(std::chrono::milliseconds(50))).has_value());
    EXPECT_TRUE(isGranted(await(LocationSharingService::requestPermission(device))));

    std::vector<DevicePositionFix> sent;
    QObject::connect(&device, &DevicePosition::positionUpdated, [&](const DevicePositionFix& f) { sent.push_back(f); });
    device.setManualPosition(48.85, 2.35, 20);
    // Before startUpdates() a position set by hand is kept but not signalled.
    EXPECT_TRUE(sent.empty());
    device.startUpdates();
    // Each position set by hand is passed on, however near the last.
    device.setManualPosition(48.8501, 2.35);
    // NaN is refused without a signal, which is why two updates are counted below and not three.
    device.setManualPosition(std::nan(""), 2.35);
    device.setManualPosition(48.8502, 2.35);
    // There is no wait before this check: a position set by hand is signalled within the call that
    // sets it.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].latitude, 48.8502);
    const std::optional<DevicePositionFix> fix = await(device.currentPosition());
    ASSERT_TRUE(fix.has_value());
    EXPECT_EQ(fix->latitude, 48.8502);
    device.clearManualPosition();
    EXPECT_FALSE(await(device.currentPosition(std::chrono::milliseconds(10))).has_value());
}

} // namespace

} // namespace device_position_test
