#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <compare>

namespace orvello {

// A point on the ground, in degrees.
struct GeoPoint {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// "51.50740, -0.12780": both degrees with five decimals, as the place
// dialog and the map picker show a point.
QString coordinatesText(GeoPoint point);

// One square of an XYZ tile pyramid.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

inline size_t qHash(const TileKey& key, size_t seed = 0)
{
    return ::qHash((quint64(key.z) << 48) ^ (quint64(key.x) << 24) ^ quint64(key.y), seed);
}

// Web Mercator as the tile servers use it: at zoom z the world is a square
// of 256·2^z pixels, x growing east from longitude -180 and y growing south
// from latitude 85.0511.
namespace web_mercator {
inline constexpr int kTileSize = 256;
inline constexpr double kMaxLatitude = 85.05112877980659;

QPointF toPixel(GeoPoint point, int zoom);
GeoPoint fromPixel(QPointF pixel, int zoom);
// Ground metres covered by one pixel at that latitude.
double metresPerPixel(double lat, int zoom);
} // namespace web_mercator

// Fetches map tiles from the XYZ server named by the settings, keeps the
// recent ones in memory and every fetched one in a bounded folder on disk,
// so a tile seen before is shown again without the network. The disk
// folder has one subfolder per tile server: tiles of another style or
// server are never shown in place of this one's. A tile the server refuses,
// answers with something that is not a PNG, or that cannot be reached,
// stays blank until its back-off has passed (growing with each failure, up
// to a cap) rather than being asked for again on every paint; when the
// back-off ends, tileChanged lets a map still showing it ask again.
class MapTileSource : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Holds "{z}", "{x}" and "{y}".
        QString urlTemplate;
        // Empty: no disk cache.
        QString cacheDirectory;
        qint64 maxCacheBytes = 64 * 1024 * 1024;
        int memoryTiles = 256;
        QByteArray userAgent = "Orvello";
        // The wait after a tile's first failure, doubled by each further one
        // up to the longest: a server down for a minute is not hammered, and
        // one back after an hour is asked again within minutes.
        std::chrono::milliseconds firstRetryWait = std::chrono::seconds(15);
        std::chrono::milliseconds longestRetryWait = std::chrono::minutes(10);
    };

    static QString urlSettingKey() { return QStringLiteral("mapTiles.url"); }
    static QString defaultUrl() { return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"); }
    static QString attributionSettingKey() { return QStringLiteral("mapTiles.attribution"); }
    static QString defaultAttribution() { return QStringLiteral("© OpenStreetMap contributors"); }

    // The address from the settings, the cache under the user's data folder
    // and a User-Agent naming the app and its version, as tile servers ask.
    static Options optionsFromSettings();
    static QString attributionFromSettings();

    explicit MapTileSource(Options options, QObject* parent = nullptr);

    // The one source the app's maps share, made from the settings on first
    // use, so every map reuses the same memory cache. A test puts its own in
    // place (not owned); null makes it again from the settings on next use.
    static MapTileSource* shared();
    static void setSharedForTesting(MapTileSource* source);

    // The tile when held in memory or on disk. Otherwise a null image, and
    // the download starts (once, or again once a failed one's back-off has
    // passed by Clock::now()); tileChanged follows when it ends.
    QImage tile(TileKey key);
    // The last download of the tile failed and no other one runs.
    bool isFailed(TileKey key) const { return failed_.contains(key) && !pending_.contains(key); }
    QUrl urlFor(TileKey key) const;
    // Under the server's own subfolder, named by a hash of the URL template
    // (a template holds characters no path should).
    QString cachePath(TileKey key) const;
    // The whole disk cache, every server's tiles: the bound is on the folder.
    qint64 cacheBytes() const;

signals:
    // Loaded or failed: either way the map paints it again.
    void tileChanged(TileKey key);

private:
    struct Failure {
        int count = 0;
        QDateTime at;
        // tileChanged was sent for the end of this back-off.
        bool announced = false;
    };
    std::chrono::milliseconds retryWait(int failures) const;
    bool mayRetry(const Failure& failure, const QDateTime& now) const;
    void recordFailure(TileKey key);
    void armRetry();
    void announceRetries();
    void fetch(TileKey key);
    QImage readCached(TileKey key);
    void store(TileKey key, const QByteArray& png);
    void trimCache();

    Options options_;
    // The server's subfolder of the disk cache; empty without one.
    QString serverDirectory_;
    QNetworkAccessManager network_;
    QCache<TileKey, QImage> memory_;
    QSet<TileKey> pending_;
    QHash<TileKey, Failure> failed_;
    // Fires when the earliest back-off not yet announced ends.
    QTimer retryTimer_;
    // Bytes in the disk cache, counted on the first write of the run.
    qint64 cacheBytes_ = -1;
};

} // namespace orvello
