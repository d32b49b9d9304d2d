#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUrl>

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
// so a tile seen before is shown again without the network. A tile the
// server refuses or answers with something that is not a PNG stays blank
// for the rest of the run rather than being asked for again on every paint.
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
    // the download starts (once); tileChanged follows when it ends.
    QImage tile(TileKey key);
    bool isFailed(TileKey key) const { return failed_.contains(key); }
    QUrl urlFor(TileKey key) const;
    QString cachePath(TileKey key) const;
    qint64 cacheBytes() const;

signals:
    // Loaded or failed: either way the map paints it again.
    void tileChanged(TileKey key);

private:
    void fetch(TileKey key);
    QImage readCached(TileKey key);
    void store(TileKey key, const QByteArray& png);
    void trimCache();

    Options options_;
    QNetworkAccessManager network_;
    QCache<TileKey, QImage> memory_;
    QSet<TileKey> pending_;
    QSet<TileKey> failed_;
    // Bytes in the disk cache, counted on the first write of the run.
    qint64 cacheBytes_ = -1;
};

} // namespace orvello
