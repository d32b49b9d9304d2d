/*
 * Tests the Web Mercator arithmetic, the tile source that fetches and caches map images, and the
 * widget that shows them and reports clicks. A fixture gives each test a fresh cache folder and a
 * local HTTP server whose handler decides what a tile request returns. Tile tests mostly ask
 * through a polling helper that keeps the event loop running, then compare pixel colours, request
 * counts and cache files to tell where an image came from. Tests of geometry and input pass the
 * widget a null source and send it mouse or wheel events directly.
 */
#include "app/features/location/widgets/map_tile_source.h"
#include "app/features/location/widgets/tile_map_widget.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/clock.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "tests/support/local_http_server.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <set>

namespace {

using orvello::GeoPoint;
using orvello::MapTileSource;
using orvello::TileKey;
using orvello::TileMapWidget;
using testing_support::LocalHttpServer;
namespace wm = orvello::web_mercator;

// One solid colour means that a single pixel identifies which image was served, and PNG is
// lossless, so tests can compare that colour exactly.
QByteArray pngOf(QColor colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(WebMercator, KnownPointsAndTheirTiles)
{
    // x and y are pixels from the top left of the whole world, which is 256·2^zoom wide. At zoom 2
    // it is 1024 wide, so longitude 90, three quarters across, gives 768, and the equator gives
    // 512.
    struct Case {
        GeoPoint point;
        int zoom;
        double x;
        double y;
    };
    // Tile indices from the XYZ scheme's own formula, as pixels of 256.
    const Case cases[] = {
        {{0, 0}, 0, 128, 128},
        {{0, 0}, 1, 256, 256},
        {{wm::kMaxLatitude, -180}, 3, 0, 0},
        {{-wm::kMaxLatitude, 180}, 3, 2048, 2048},
        {{0, 90}, 2, 768, 512},
        // London at zoom 10 lies in tile 511/340.
        {{51.5074, -0.1278}, 10, 511.0 * 256 + 162.9, 340.0 * 256 + 129.57},
        // Sydney.
        {{-33.8688, 151.2093}, 5, 29.0 * 256 + 112.85, 19.0 * 256 + 51.96},
    };
    for (const Case& c : cases) {
        const QPointF px = wm::toPixel(c.point, c.zoom);
        EXPECT_NEAR(px.x(), c.x, 0.2) << c.point.lat << "," << c.point.lng << " z" << c.zoom;
        EXPECT_NEAR(px.y(), c.y, 0.2) << c.point.lat << "," << c.point.lng << " z" << c.zoom;
        // The inverse gets the unrounded pixel, so the round trip can be held to 1e-9 degrees
        // although the expected pixels above are only good to 0.2.
        const GeoPoint back = wm::fromPixel(px, c.zoom);
        EXPECT_NEAR(back.lat, c.point.lat, 1e-9);
        EXPECT_NEAR(back.lng, c.point.lng, 1e-9);
    }
    // Beyond the square's edge a latitude is held at it, not sent to infinity.
    EXPECT_NEAR(wm::toPixel({89.9, 0}, 3).y(), 0, 1e-6);
}

TEST(WebMercator, MetresPerPixelShrinksWithLatitude)
{
    // The equator's 40075016.69 m over the 256 pixels of zoom 0 gives 156543.03. Each zoom level
    // halves that, and latitude scales it by its cosine: 152.874 at zoom 10 is halved at 60°
    // because cos 60° is 0.5.
    EXPECT_NEAR(wm::metresPerPixel(0, 0), 156543.03, 0.01);
    EXPECT_NEAR(wm::metresPerPixel(0, 19), 0.29858, 1e-5);
    EXPECT_NEAR(wm::metresPerPixel(60, 10), 152.874 / 2, 0.01);
}

class TileMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a usable folder the disk cache checks would mean nothing, so the test stops
        // here.
        ASSERT_TRUE(cache_.isValid());
        // The handler captures the fixture and reads the tile image when a request comes in. Tests
        // that need other answers replace it with their own.
        server_.setHandler([this](const LocalHttpServer::Request& r) {
            LocalHttpServer::Reply reply;
            reply.contentType = "image/png";
            // Two fixed addresses fail in different ways; any other path gets the good image.
            if (r.path == QStringLiteral("/tiles/10/511/341.png"))
                return LocalHttpServer::Reply {404, "missing", "text/plain"};
            // Status and content type both claim a good image here, so the source can reject the
            // tile only by trying to decode the body.
            if (r.path == QStringLiteral("/tiles/10/512/340.png"))
                return LocalHttpServer::Reply {200, "<html>oops</html>", "image/png"};
            reply.body = tilePng_;
            return reply;
        });
    }
    // The fixed time is shared beyond the fixture, so a test that sets it must not leave it behind
    // for the next one.
    void TearDown() override { orvello::Clock::reset(); }

    MapTileSource::Options options() const
    {
        MapTileSource::Options o;
        // Tests with several sources share this server and cache folder, and change just the
        // fields they are about.
        o.urlTemplate = server_.address() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
        o.cacheDirectory = cache_.filePath(QStringLiteral("tiles"));
        o.userAgent = "Orvello/test";
        return o;
    }

    // Asks until the tile has arrived or failed.
    static QImage load(MapTileSource& source, TileKey key)
    {
        // The first call may return a null image while the request is still under way, hence the
        // loop.
        QImage image = source.tile(key);
        // Up to 200 rounds of 10 ms, about two seconds. A null result can therefore mean failure
        // or timeout, and callers check isFailed to tell them apart. A tile already marked as
        // failed ends the loop at once, without waiting.
        for (int i = 0; i < 200 && image.isNull() && !source.isFailed(key); ++i) {
            // Waiting this way runs the event loop, which the network reply needs to be delivered;
            // a plain sleep would block it.
            QTest::qWait(10);
            image = source.tile(key);
        }
        return image;
    }

    QTemporaryDir cache_;
    LocalHttpServer server_;
    QByteArray tilePng_ = pngOf(QColor(10, 200, 30));
};

TEST_F(TileMapTest, TileIsFetchedOnceCachedOnDiskAndReadBackOffline)
{
    const TileKey key {10, 511, 340};
    {
        // The inner scope destroys this source and the images it holds in memory, so the second
        // source below can find the tile only on disk.
        MapTileSource source(options());
        const QImage image = load(source, key);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(5, 5), QColor(10, 200, 30));
        // Asserted rather than expected, because the next line takes the first request and would
        // read from an empty list.
        ASSERT_EQ(server_.requestCount(), 1);
        EXPECT_EQ(server_.requests().front().header("User-Agent"), QByteArray("Orvello/test"));
        EXPECT_TRUE(QFile::exists(source.cachePath(key)));
        // Held in memory now: no second request.
        EXPECT_FALSE(source.tile(key).isNull());
        EXPECT_EQ(server_.requestCount(), 1);
    }
    // A new run with the server down still has the tile, without asking.
    server_.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply {503, "down", "text/plain"}; });
    MapTileSource source(options());
    // Called directly rather than through load: no event loop runs in between, so the image has to
    // come from the disk within this one call.
    const QImage again = source.tile(key);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.pixelColor(100, 100), QColor(10, 200, 30));
    EXPECT_EQ(server_.requestCount(), 1);
}

TEST_F(TileMapTest, RefusedOrGarbageTilesStayBlankAndAreNotCached)
{
    MapTileSource source(options());
    // The first key is refused with a 404, the second gets HTML labelled as an image. Both must
    // end the same way: no image, marked as failed, no cache file.
    for (const TileKey key : {TileKey {10, 511, 341}, TileKey {10, 512, 340}}) {
        EXPECT_TRUE(load(source, key).isNull());
        EXPECT_TRUE(source.isFailed(key));
        EXPECT_FALSE(QFile::exists(source.cachePath(key)));
    }
    // Not asked again on every paint.
    const int asked = server_.requestCount();
    source.tile({10, 511, 341});
    EXPECT_EQ(server_.requestCount(), asked);
}

TEST_F(TileMapTest, AFailedTileIsAskedForAgainOnlyAfterItsGrowingCappedBackOff)
{
    using namespace std::chrono_literals;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // With the clock frozen, each failure is stamped with an exact time, and the test can step
    // through waits of up to ten minutes without spending them.
    orvello::Clock::setFixed(start);
    // The server is down for the first eight asks, then answers.
    int refusals = 8;
    server_.setHandler([&](const LocalHttpServer::Request&) {
        // The counter is tested before it drops, so the values 8 to 1 refuse and the ninth request
        // is answered.
        if (refusals-- > 0)
            return LocalHttpServer::Reply {503, "busy", "text/plain"};
        return LocalHttpServer::Reply {200, tilePng_, "image/png"};
    });
    MapTileSource::Options o = options();
    // Doubling from 15 s reaches 480 s at the sixth wait; the seventh would be 960 s and is cut to
    // 600 s.
    o.firstRetryWait = 15s;
    o.longestRetryWait = 600s;
    MapTileSource source(o);
    const TileKey key {10, 511, 340};
    ASSERT_TRUE(load(source, key).isNull());
    ASSERT_TRUE(source.isFailed(key));
    ASSERT_EQ(server_.requestCount(), 1);

    // Each wait after the failure before it: doubled, then held at the cap.
    const std::chrono::seconds waits[] = {15s, 30s, 60s, 120s, 240s, 480s, 600s, 600s};
    QDateTime failedAt = start;
    int asked = 1;
    // Each round checks both sides of the limit. After the first failure nothing is asked at 14 s
    // and one request goes out at 15 s. That one fails too, so the next round looks at 44 s and 45
    // s from the start.
    for (const std::chrono::seconds wait : waits) {
        orvello::Clock::setFixed(failedAt.addSecs(wait.count() - 1));
        EXPECT_TRUE(load(source, key).isNull());
        EXPECT_EQ(server_.requestCount(), asked) << "asked again before " << wait.count() << " s";
        failedAt = failedAt.addSecs(wait.count());
        orvello::Clock::setFixed(failedAt);
        const QImage image = load(source, key);
        EXPECT_EQ(server_.requestCount(), ++asked) << "not asked again after " << wait.count() << " s";
        // The first ask and seven retries use up the eight refusals, so the eighth wait brings
        // asked to 9 and the image arrives.
        if (asked <= 8)
            EXPECT_TRUE(image.isNull());
        else
            EXPECT_EQ(image.pixelColor(5, 5), QColor(10, 200, 30));
    }
    // Success must clear the failed mark as well as store the tile.
    EXPECT_FALSE(source.isFailed(key));
    EXPECT_TRUE(QFile::exists(source.cachePath(key)));
}

TEST_F(TileMapTest, TheEndOfABackOffIsAnnouncedOnceSoAMapStillShowingTheTileAsksAgain)
{
    using namespace std::chrono_literals;
    bool down = true;
    server_.setHandler([&](const LocalHttpServer::Request&) {
        return down ? LocalHttpServer::Reply {503, "busy", "text/plain"} : LocalHttpServer::Reply {200, tilePng_, "image/png"};
    });
    MapTileSource::Options o = options();
    // The clock is not frozen in this test: the back-off has to run out in real time, so it is
    // kept short.
    o.firstRetryWait = 100ms;
    MapTileSource source(o);
    const TileKey key {10, 511, 340};
    // Connected before the first ask, so that the signal for the failure cannot be missed.
    QSignalSpy changed(&source, &MapTileSource::tileChanged);
    // A single ask, not load, since load would keep calling tile and the test needs a source that
    // nobody asks during the back-off.
    EXPECT_TRUE(source.tile(key).isNull());
    ASSERT_TRUE(changed.wait(5000)) << "the failure";
    ASSERT_TRUE(source.isFailed(key));
    ASSERT_TRUE(changed.wait(5000)) << "the end of the back-off";
    EXPECT_EQ(changed.count(), 2);
    // Nobody asked: it is not announced again and again.
    QTest::qWait(400);
    // Four more back-off lengths have passed. The count of 2 stands for the failure and the end of
    // its wait, and the single request shows that the source does not retry by itself.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(server_.requestCount(), 1);

    // The handler holds this flag by reference, so the change takes effect from the next request.
    down = false;
    EXPECT_EQ(load(source, key).pixelColor(5, 5), QColor(10, 200, 30));
    EXPECT_EQ(server_.requestCount(), 2);
}

TEST_F(TileMapTest, EachTileServerKeepsItsOwnTilesOnDisk)
{
    const QByteArray otherPng = pngOf(QColor(200, 20, 20));
    server_.setHandler([&](const LocalHttpServer::Request& r) {
        return LocalHttpServer::Reply {200, r.path.startsWith(QStringLiteral("/b/")) ? otherPng : tilePng_, "image/png"};
    });
    // Both sources use the same cache folder and differ only in their template, so that alone must
    // keep their files apart.
    MapTileSource::Options a = options();
    a.urlTemplate = server_.address() + QStringLiteral("/a/{z}/{x}/{y}.png");
    MapTileSource::Options b = options();
    b.urlTemplate = server_.address() + QStringLiteral("/b/{z}/{x}/{y}.png");
    const TileKey key {10, 511, 340};
    {
        MapTileSource first(a);
        ASSERT_EQ(load(first, key).pixelColor(5, 5), QColor(10, 200, 30));
    }
    MapTileSource second(b);
    // This ask also starts the fetch that load completes on the next line. The total of 2 requests
    // below shows that asking twice did not fetch twice.
    EXPECT_TRUE(second.tile(key).isNull()) << "the other server's tile came from the disk";
    EXPECT_EQ(load(second, key).pixelColor(5, 5), QColor(200, 20, 20));
    EXPECT_EQ(server_.requestCount(), 2);
    // Both stay: each reads its own back without the network.
    MapTileSource againA(a);
    EXPECT_EQ(againA.tile(key).pixelColor(5, 5), QColor(10, 200, 30));
    EXPECT_NE(againA.cachePath(key), second.cachePath(key));
    EXPECT_EQ(server_.requestCount(), 2);
}

TEST_F(TileMapTest, AServersCacheFolderIsAHashInsideTheCacheWhateverItsTemplateHolds)
{
    const QString root = options().cacheDirectory;
    // Anchored at both ends: 16 lowercase hex digits, then zoom, x and y, with no room for further
    // folders or leftovers of the template.
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{16}/10/511/340\\.png$"));
    // Used literally as a path, the second template would climb out of the cache and the third
    // would add folders of its own. The last shows that even text without an address gets a
    // well-formed folder.
    const QString templates[] = {
        QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"),
        QStringLiteral("http://127.0.0.1:9/../../../{z}/{x}/{y}.png"),
        QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png?key=a/b:c"),
        QStringLiteral("not a url"),
    };
    std::set<QString> folders;
    for (const QString& t : templates) {
        MapTileSource::Options o = options();
        o.urlTemplate = t;
        const QString path = MapTileSource(o).cachePath({10, 511, 340});
        // The prefix has to hold before it is cut off below, or the remainder would be
        // meaningless.
        ASSERT_TRUE(path.startsWith(root + u'/')) << path.toStdString();
        const QString inside = path.mid(root.size() + 1);
        EXPECT_TRUE(shape.match(inside).hasMatch()) << t.toStdString() << " -> " << inside.toStdString();
        folders.insert(inside.section(u'/', 0, 0));
    }
    // Four templates must give four folders; two falling together would mix the tiles of different
    // servers.
    EXPECT_EQ(folders.size(), std::size(templates));
}

TEST_F(TileMapTest, DamagedCacheFileIsDiscardedAndFetchedAgain)
{
    MapTileSource source(options());
    const TileKey key {10, 511, 340};
    // Opening a file for writing does not create its parent folders, and no tile has been saved
    // here yet.
    QDir().mkpath(QFileInfo(source.cachePath(key)).path());
    QFile file(source.cachePath(key));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The eight signature bytes are those of a real PNG, so checking the start of the file is not
    // enough to notice the damage. The length 19 is 8 + 10 characters of text and the closing
    // zero.
    file.write("\x89PNG\r\n\x1a\n truncated", 19);
    file.close();
    const QImage image = load(source, key);
    ASSERT_FALSE(image.isNull());
    // The one request proves that the damaged file was neither shown nor taken as a lasting
    // failure.
    EXPECT_EQ(server_.requestCount(), 1);
}

TEST_F(TileMapTest, DiskCacheStaysWithinItsBound)
{
    MapTileSource::Options o = options();
    // Room for three of the eight equal images requested below, so older files have to make way.
    o.maxCacheBytes = tilePng_.size() * 3;
    MapTileSource source(o);
    for (int x = 0; x < 8; ++x)
        ASSERT_FALSE(load(source, {6, x, 20}).isNull());
    EXPECT_LE(source.cacheBytes(), o.maxCacheBytes);
    // Rules out meeting the bound by keeping nothing at all.
    EXPECT_GT(source.cacheBytes(), 0);
    EXPECT_TRUE(QFile::exists(source.cachePath({6, 7, 20}))) << "the newest tile is kept";
}

TEST_F(TileMapTest, MapAsksOnlyForTheTilesInView)
{
    MapTileSource source(options());
    TileMapWidget map(&source);
    map.resize(512, 512);
    // The centre on a tile corner: exactly 2 by 2 tiles show.
    map.setView(wm::fromPixel(QPointF(511 * 256, 340 * 256), 10), 10);
    // Renders the widget without showing it on screen; it is the painting that asks the source for
    // tiles.
    map.grab();
    QTest::qWait(50);
    std::set<QString> paths;
    for (const auto& r : server_.requests())
        paths.insert(r.path);
    // The view covers world pixels 510·256 to 512·256 across, so column 512 begins exactly at its
    // right edge and must not be requested. Rows work the same way with 339 and 340.
    EXPECT_EQ(paths, (std::set<QString> {QStringLiteral("/tiles/10/510/339.png"), QStringLiteral("/tiles/10/511/339.png"),
                                         QStringLiteral("/tiles/10/510/340.png"), QStringLiteral("/tiles/10/511/340.png")}));
}

TEST_F(TileMapTest, CircleRadiusFollowsTheGroundScale)
{
    // No tile source is needed for questions of scale and position, so none is given.
    TileMapWidget map(nullptr);
    map.setZoom(15);
    // 200 m at the equator at zoom 15 is 200 / 4.777 pixels; at 60° twice that.
    EXPECT_NEAR(map.circleRadiusPixels({{0, 0}, 200}), 41.87, 0.05);
    EXPECT_NEAR(map.circleRadiusPixels({{60, 0}, 200}), 83.73, 0.05);
    // One level closer halves the metres per pixel, so the same 200 m cover twice the pixels.
    map.setZoom(16);
    EXPECT_NEAR(map.circleRadiusPixels({{0, 0}, 200}), 83.73, 0.05);
}

TEST_F(TileMapTest, ClickReportsItsCoordinateAndDragPans)
{
    TileMapWidget map(nullptr);
    map.resize(400, 300);
    map.setView({51.5074, -0.1278}, 14);
    QSignalSpy tapped(&map, &TileMapWidget::tapped);
    // The middle of the 400 by 300 widget, so the reported coordinate must be the centre set
    // above.
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(200, 150));
    ASSERT_EQ(tapped.count(), 1);
    // Taking the signal out empties the spy, which lets the next click be counted from zero.
    auto at = tapped.takeFirst().at(0).value<GeoPoint>();
    EXPECT_NEAR(at.lat, 51.5074, 1e-4);
    EXPECT_NEAR(at.lng, -0.1278, 1e-4);
    // 100 pixels east of centre at zoom 14: 100·360/(256·2^14) degrees.
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(300, 150));
    ASSERT_EQ(tapped.count(), 1);
    at = tapped.takeFirst().at(0).value<GeoPoint>();
    EXPECT_NEAR(at.lng, -0.1278 + 100 * 360.0 / (256 * 16384.0), 1e-6);

    // A drag moves the map and is no tap.
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(200, 150));
    // Built by hand so that it says the left button is still held, which is what makes this move
    // part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 150), map.mapToGlobal(QPointF(100, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&map, &move);
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(100, 150));
    EXPECT_EQ(tapped.count(), 0);
    // Dragging 100 pixels to the left brings the land to the east into view, so the centre ends at
    // the longitude clicked earlier.
    EXPECT_NEAR(map.centre().lng, -0.1278 + 100 * 360.0 / (256 * 16384.0), 1e-6);

    map.setMarkers({{{51.5074, -0.1278}, QStringLiteral("Home")}});
    // The drag moved the map, so the marker's point is brought back to pixel (200, 150). The click
    // then lands 3 pixels right and 1 below it and must count as the marker's, not the map's.
    map.setCentre({51.5074, -0.1278});
    QSignalSpy marker(&map, &TileMapWidget::markerTapped);
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(203, 151));
    EXPECT_EQ(marker.count(), 1);
    EXPECT_EQ(tapped.count(), 0);
}

TEST_F(TileMapTest, APersonsAvatarAndAPlacesPinAreTappableOverTheirWholeShape)
{
    TileMapWidget map(nullptr);
    // The app's fonts are set in pixels; at this size the place's label is
    // wider than the gap to the avatar, and only clicks on it count.
    QFont font = map.font();
    font.setPixelSize(16);
    map.setFont(font);
    map.resize(400, 300);
    map.setView({51.5074, -0.1278}, 14);
    orvello::MapMarker person;
    person.point = {51.5074, -0.1278};
    person.kind = orvello::MapMarkerKind::avatar;
    person.initial = QStringLiteral("A");
    orvello::MapMarker place;
    // Derived from a pixel, so the pin sits 100 pixels right of the avatar and the cases below can
    // be written as pixel offsets.
    place.point = map.coordinateAt(QPointF(300, 150));
    place.kind = orvello::MapMarkerKind::placePin;
    place.label = QStringLiteral("A school with a long name");
    map.setMarkers({person, place});
    QSignalSpy marker(&map, &TileMapWidget::markerTapped);
    QSignalSpy tapped(&map, &TileMapWidget::tapped);
    // A value of 0 or more is the marker's position in the list given to setMarkers: 0 for the
    // person, 1 for the place.
    struct Case {
        QPoint at;
        int expected; // -1: the map itself
    };
    // The avatar (radius 18) and its pointer are centred on the point
    // together; the pin's label is wider than the pin.
    const Case cases[] = {
        {QPoint(200, 150 - 19), 0}, {QPoint(200 + 15, 150 - 3), 0}, {QPoint(200, 150 + 19), 0},
        {QPoint(200, 150 - 25), -1}, {QPoint(200 + 22, 150), -1},
        {QPoint(300 - 40, 150 + 14), 1}, {QPoint(300, 150 - 20), 1}, {QPoint(300, 150 - 30), -1},
    };
    for (const Case& c : cases) {
        // Both spies are emptied each round, so the counts belong to one click.
        marker.clear();
        tapped.clear();
        QTest::mouseClick(&map, Qt::LeftButton, {}, c.at);
        if (c.expected < 0) {
            EXPECT_EQ(marker.count(), 0) << c.at.x() << "," << c.at.y();
            EXPECT_EQ(tapped.count(), 1) << c.at.x() << "," << c.at.y();
        } else {
            ASSERT_EQ(marker.count(), 1) << c.at.x() << "," << c.at.y();
            EXPECT_EQ(marker.front().at(0).toInt(), c.expected);
        }
    }
}

TEST_F(TileMapTest, ZoomIsClampedAndFitShowsEveryPoint)
{
    TileMapWidget map(nullptr);
    map.resize(400, 300);
    map.setZoom(25);
    EXPECT_EQ(map.zoom(), TileMapWidget::kMaxZoom);
    map.setZoom(0);
    EXPECT_EQ(map.zoom(), TileMapWidget::kMinZoom);

    const std::vector<GeoPoint> points {{51.50, -0.20}, {51.52, -0.05}, {51.45, -0.10}};
    map.fitPoints(points);
    for (const GeoPoint& p : points) {
        const QPointF px = map.pixelFor(p);
        // In a 400 by 300 widget a margin of 48 pixels leaves x from 48 to 352 and y from 48 to
        // 252; the extra 0.1 absorbs rounding.
        EXPECT_GE(px.x(), 47.9);
        EXPECT_LE(px.x(), 352.1);
        EXPECT_GE(px.y(), 47.9);
        EXPECT_LE(px.y(), 252.1);
    }
    // One level closer would not hold them.
    const int fitted = map.zoom();
    // The points span 0.15° of longitude, about 218 pixels at zoom 11 and 437 at zoom 12, while
    // 304 are free. So 11 is the closest level that fits, and going one further must push a point
    // out.
    map.setZoom(fitted + 1);
    bool outside = false;
    for (const GeoPoint& p : points) {
        const QPointF px = map.pixelFor(p);
        outside = outside || px.x() < 48 || px.x() > 352 || px.y() < 48 || px.y() > 252;
    }
    EXPECT_TRUE(outside);
}

TEST(MapTileSettings, AddressAttributionAndCacheComeFromTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::PluginRegistry registry;
    auto core = std::make_shared<platform::LocalAppCore>(dir.path(), dir.path(), QStringLiteral("2.3.4"));
    registry.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core);
    // The settings are read through static functions that take no arguments, so the registry has
    // to be installed before the first of them is called.
    orvello::PlatformServices::install(&registry);
    MapTileSource::Options defaults = MapTileSource::optionsFromSettings();
    EXPECT_EQ(defaults.urlTemplate, QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    EXPECT_EQ(MapTileSource::attributionFromSettings(), QStringLiteral("© OpenStreetMap contributors"));
    EXPECT_EQ(defaults.userAgent, QByteArray("Orvello/2.3.4"));
    EXPECT_TRUE(defaults.cacheDirectory.startsWith(dir.path()));

    // Overridden after the defaults were read, which also shows that later calls look the settings
    // up again.
    core->overrideSetting(MapTileSource::urlSettingKey(), QStringLiteral("http://127.0.0.1:9/t/{z}/{x}/{y}.png"));
    core->overrideSetting(MapTileSource::attributionSettingKey(), QStringLiteral("Tiles by us"));
    MapTileSource source(MapTileSource::optionsFromSettings());
    // A key lists zoom, x and y in that order, so {3, 4, 5} fills the template as 3/4/5.
    EXPECT_EQ(source.urlFor({3, 4, 5}), QUrl(QStringLiteral("http://127.0.0.1:9/t/3/4/5.png")));
    EXPECT_EQ(MapTileSource::attributionFromSettings(), QStringLiteral("Tiles by us"));
    // The installed pointer refers to a local registry and has to be cleared before that goes out
    // of scope.
    orvello::PlatformServices::install(nullptr);
}

TEST_F(TileMapTest, WheelZoomKeepsThePointUnderThePointer)
{
    TileMapWidget map(nullptr);
    map.resize(400, 300);
    map.setView({51.5074, -0.1278}, 14);
    // Away from the centre on purpose: at the centre, a zoom that ignored the pointer would pass
    // as well.
    const QPointF pointer(320, 80);
    const GeoPoint under = map.coordinateAt(pointer);
    // An angle of 120 is one notch of an ordinary wheel, which must change the zoom by exactly one
    // level.
    QWheelEvent wheel(pointer, map.mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    EXPECT_EQ(map.zoom(), 15);
    const GeoPoint after = map.coordinateAt(pointer);
    // At zoom 15 a pixel covers half the ground, so the pointer's offset of 120 right and 70 up
    // now spans half as much. The centre has to move halfway towards the pointer to keep the same
    // point under it.
    EXPECT_NEAR(after.lat, under.lat, 1e-6);
    EXPECT_NEAR(after.lng, under.lng, 1e-6);
}

} // namespace
