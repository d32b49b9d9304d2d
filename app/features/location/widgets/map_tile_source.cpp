/*
 * Converts between degrees and Web Mercator pixels, and hands out map tiles to code that paints
 * them. tile() looks in memory, checks running downloads and failures, then tries the disk and
 * last starts a download. The reply handler fills memory and disk or records a failure, then emits
 * tileChanged so that the tile is asked for again. One timer serves the back-offs of all failed
 * tiles. A running byte count decides when the disk folder is trimmed.
 */
#include "app/features/location/widgets/map_tile_source.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/core/atomic_file.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace orvello {

namespace web_mercator {

// At zoom 0 the world is 256 pixels wide, so latitude 0, longitude 0 lands on (128, 128).
// Longitude is not wrapped: 190 gives an x past the right edge of the world.
QPointF toPixel(GeoPoint point, int zoom)
{
    const double world = kTileSize * std::ldexp(1.0, zoom);
    // Towards the poles the tangent and 1/cos grow without bound; the clamp keeps y within the
    // world's square.
    const double lat = std::clamp(point.lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (point.lng + 180.0) / 360.0 * world;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * world;
    return {x, y};
}

GeoPoint fromPixel(QPointF pixel, int zoom)
{
    const double world = kTileSize * std::ldexp(1.0, zoom);
    const double lng = pixel.x() / world * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * pixel.y() / world);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lng};
}

// At zoom 0 a pixel covers about 156543 m on the equator. Each further zoom halves that, and so
// does latitude 60, where the cosine is 0.5.
double metresPerPixel(double lat, int zoom)
{
    // The equator's length on the WGS 84 sphere the tiles are drawn on.
    constexpr double kEquatorMetres = 40075016.686;
    const double clamped = std::clamp(lat, -kMaxLatitude, kMaxLatitude);
    return kEquatorMetres * std::cos(clamped * std::numbers::pi / 180.0) / (kTileSize * std::ldexp(1.0, zoom));
}

} // namespace web_mercator

namespace {

// Only PNG is accepted: a server's HTML error page or a cut-off body would
// otherwise be cached and shown as a broken square for good.
QImage decodePng(const QByteArray& bytes)
{
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(kSignature))
        return {};
    QImage image;
    if (!image.loadFromData(bytes, "PNG"))
        return {};
    return image;
}

// The same folder for the same template in every run, and nothing of the
// template itself in the path: it holds "/", ":" and "{…}", and may hold
// "..".
QString serverFolderName(const QString& urlTemplate)
{
    // Eight bytes of the digest make 16 hex digits. After a change of template the old folder
    // stays until trimCache empties it.
    const QByteArray digest = QCryptographicHash::hash(urlTemplate.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

} // namespace

MapTileSource::Options MapTileSource::optionsFromSettings()
{
    Options options;
    options.urlTemplate = defaultUrl();
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    if (!core)
        return options;
    const QString url = core->setting(urlSettingKey(), defaultUrl()).toString();
    if (!url.trimmed().isEmpty())
        options.urlTemplate = url.trimmed();
    options.cacheDirectory = QDir(core->dataDirectory()).filePath(QStringLiteral("map-tiles"));
    options.userAgent = "Orvello/" + core->applicationVersion().toUtf8();
    return options;
}

QString MapTileSource::attributionFromSettings()
{
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    return core ? core->setting(attributionSettingKey(), defaultAttribution()).toString() : defaultAttribution();
}

QString coordinatesText(GeoPoint point)
{
    return QString::number(point.lat, 'f', 5) + QStringLiteral(", ") + QString::number(point.lng, 'f', 5);
}

namespace {
QPointer<MapTileSource>& sharedSource()
{
    static QPointer<MapTileSource> source;
    return source;
}
} // namespace

MapTileSource* MapTileSource::shared()
{
    QPointer<MapTileSource>& source = sharedSource();
    // The QPointer turns null when the source is destroyed, and a new one is then made here. As a
    // child of the application object it is deleted with it, so that object has to exist first.
    if (!source)
        source = new MapTileSource(optionsFromSettings(), QCoreApplication::instance());
    return source;
}

void MapTileSource::setSharedForTesting(MapTileSource* source) { sharedSource() = source; }

// memory_ reads its limit from options_, since the parameter has been moved from by then; options_
// must stay declared before it. Each image costs 1, so the limit counts tiles. It is at least 1,
// as a QCache without room deletes what is inserted.
MapTileSource::MapTileSource(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , memory_(std::max(1, options_.memoryTiles))
{
    if (!options_.cacheDirectory.isEmpty())
        serverDirectory_ = QDir(options_.cacheDirectory).filePath(serverFolderName(options_.urlTemplate));
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MapTileSource::announceRetries);
}

QUrl MapTileSource::urlFor(TileKey key) const
{
    QString url = options_.urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(key.z));
    url.replace(QLatin1String("{x}"), QString::number(key.x));
    url.replace(QLatin1String("{y}"), QString::number(key.y));
    return QUrl(url);
}

QString MapTileSource::cachePath(TileKey key) const
{
    if (serverDirectory_.isEmpty())
        return {};
    return QStringLiteral("%1/%2/%3/%4.png").arg(serverDirectory_).arg(key.z).arg(key.x).arg(key.y);
}

// With the default 15 s and 10 min the waits run 15, 30, 60, 120, 240, 480 and then 600 s: the
// seventh doubles to 960 and is cut at the end. A longest wait below the first is raised to it.
std::chrono::milliseconds MapTileSource::retryWait(int failures) const
{
    const std::chrono::milliseconds longest = std::max(options_.longestRetryWait, options_.firstRetryWait);
    std::chrono::milliseconds wait = std::max(options_.firstRetryWait, std::chrono::milliseconds(0));
    // Doubling stops at the cap, so no count of failures overflows it.
    for (int i = 1; i < failures && wait < longest; ++i)
        wait *= 2;
    return std::min(wait, longest);
}

bool MapTileSource::mayRetry(const Failure& failure, const QDateTime& now) const
{
    const qint64 waited = failure.at.msecsTo(now);
    // A clock set back is no reason to wait out the difference as well.
    return waited < 0 || waited >= retryWait(failure.count).count();
}

// A new entry starts at 0, so the first failure counts 1; a successful download removes the entry.
// Clearing announced makes armRetry take this back-off into account.
void MapTileSource::recordFailure(TileKey key)
{
    Failure& failure = failed_[key];
    ++failure.count;
    failure.at = Clock::now();
    failure.announced = false;
    armRetry();
}

void MapTileSource::armRetry()
{
    std::optional<QDateTime> earliest;
    for (const Failure& failure : std::as_const(failed_)) {
        if (failure.announced)
            continue;
        const QDateTime due = failure.at.addMSecs(retryWait(failure.count).count());
        if (!earliest || due < *earliest)
            earliest = due;
    }
    if (!earliest) {
        retryTimer_.stop();
        return;
    }
    // A back-off already over gives a negative wait, raised to 0 so that the timer fires from the
    // event loop without delay.
    const qint64 wait = Clock::now().msecsTo(*earliest);
    // QTimer takes an int: a longer wait is cut short, and the timer armed
    // again for the rest.
    retryTimer_.start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
}

void MapTileSource::announceRetries()
{
    const QDateTime now = Clock::now();
    // Keys are gathered first and signalled after the loop: a slot may call tile(), and a failure
    // recorded there would change failed_ during the walk.
    QList<TileKey> due;
    for (auto it = failed_.begin(); it != failed_.end(); ++it) {
        if (!it->announced && mayRetry(*it, now)) {
            // Once: a tile no map paints any more is not announced again
            // until it has been asked for and failed again.
            it->announced = true;
            due << it.key();
        }
    }
    armRetry();
    for (const TileKey key : std::as_const(due))
        emit tileChanged(key);
}

// A tile being downloaded or waiting out its back-off returns before the disk is touched, so
// repeated paints cost little.
QImage MapTileSource::tile(TileKey key)
{
    if (const QImage* held = memory_.object(key))
        return *held;
    if (pending_.contains(key))
        return {};
    if (const auto failure = failed_.constFind(key); failure != failed_.constEnd() && !mayRetry(*failure, Clock::now()))
        return {};
    QImage cached = readCached(key);
    if (!cached.isNull()) {
        memory_.insert(key, new QImage(cached));
        return cached;
    }
    fetch(key);
    return {};
}

QImage MapTileSource::readCached(TileKey key)
{
    const QString path = cachePath(key);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QImage image = decodePng(file.readAll());
    // Closed before the removal below, as Windows does not delete an open file.
    file.close();
    if (image.isNull()) {
        // Damaged on disk: drop it and fetch it afresh.
        log::logFailure(log::ui(), u"MapTileSource.readCached", QStringLiteral("unreadable tile removed: ") + path);
        QFile::remove(path);
    }
    return image;
}

void MapTileSource::fetch(TileKey key)
{
    const QUrl url = urlFor(key);
    // An unusable address counts as a failure at once. No signal is sent here, as tile() may be
    // running inside a paint; announceRetries sends it when the back-off ends.
    if (!url.isValid() || url.scheme().isEmpty()) {
        recordFailure(key);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromUtf8(options_.userAgent));
    // In milliseconds. A stalled transfer is aborted and reaches the handler below; otherwise its
    // key would stay in pending_ and block further requests for the tile.
    request.setTransferTimeout(15000);
    pending_.insert(key);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        // Removed before tileChanged is sent, or isFailed would still say false to a slot that
        // asks.
        pending_.remove(key);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        const QImage image = reply->error() == QNetworkReply::NoError && status == 200 ? decodePng(body) : QImage();
        if (image.isNull()) {
            log::logFailure(log::ui(), u"MapTileSource.fetch",
                reply->url().toString() + QStringLiteral(" gave no PNG, status %1: ").arg(status) + reply->errorString());
            recordFailure(key);
        } else {
            failed_.remove(key);
            memory_.insert(key, new QImage(image));
            store(key, body);
        }
        emit tileChanged(key);
    });
}

// Writes the body as received. A limit of 0 or less turns writing off, but tiles already in the
// folder are still read.
void MapTileSource::store(TileKey key, const QByteArray& png)
{
    const QString path = cachePath(key);
    if (path.isEmpty() || options_.maxCacheBytes <= 0)
        return;
    // Counted before this tile is written, or the first write would add its bytes twice.
    if (cacheBytes_ < 0)
        cacheBytes_ = cacheBytes();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return;
    const qint64 before = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
    if (const QString error = platform::writeFileAtomically(path, png); !error.isEmpty()) {
        log::logFailure(log::ui(), u"MapTileSource.store", QStringLiteral("cannot write ") + path + QStringLiteral(": ") + error);
        return;
    }
    cacheBytes_ += png.size() - before;
    if (cacheBytes_ > options_.maxCacheBytes)
        trimCache();
}

qint64 MapTileSource::cacheBytes() const
{
    if (options_.cacheDirectory.isEmpty())
        return 0;
    qint64 total = 0;
    // The same filter as in trimCache, so both totals cover the same files.
    QDirIterator it(options_.cacheDirectory, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Removes the oldest written tiles first, whichever server they came from. Reading does not change
// the modification time, so a tile shown often can go too.
void MapTileSource::trimCache()
{
    struct Entry {
        QString path;
        QDateTime modified;
        qint64 size;
    };
    std::vector<Entry> entries;
    QDirIterator it(options_.cacheDirectory, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    qint64 total = 0;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back({info.filePath(), info.lastModified(), info.size()});
        total += info.size();
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    // Down to three quarters, so that the next few tiles do not each walk
    // the folder again.
    const qint64 target = options_.maxCacheBytes * 3 / 4;
    for (const Entry& e : entries) {
        if (total <= target)
            break;
        // A file that cannot be removed stays in the total, which becomes the new running count.
        if (QFile::remove(e.path))
            total -= e.size;
    }
    cacheBytes_ = total;
}

} // namespace orvello
