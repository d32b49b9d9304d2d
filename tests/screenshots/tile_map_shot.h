#pragma once

// The location map over a made-up town: tiles drawn here and placed in the
// map's disk cache, the tile address pointing at a closed port, so the shot
// never reaches the network. Two members, one place with its arrival circle.

#include "app/features/location/widgets/map_tile_source.h"
#include "app/features/location/widgets/tile_map_widget.h"
#include "platform/core/host_context.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace tile_map_shot {

// Streets on a world-pixel grid and a river, so neighbouring tiles join up.
inline QImage drawTile(orvello::TileKey key)
{
    const int size = orvello::web_mercator::kTileSize;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double ox = double(key.x) * size;
    const double oy = double(key.y) * size;
    const double step = 96;
    // Parks on some blocks.
    for (double bx = std::floor(ox / step) * step; bx < ox + size; bx += step)
        for (double by = std::floor(oy / step) * step; by < oy + size; by += step)
            if (int(std::fmod(bx / step * 7 + by / step * 3, 5.0)) == 0)
                p.fillRect(QRectF(bx - ox + 8, by - oy + 8, step - 16, step - 16), QColor(0xc8, 0xe6, 0xc0));
    p.setPen(QPen(Qt::white, 7));
    for (double gx = std::floor(ox / step) * step; gx < ox + size + step; gx += step)
        p.drawLine(QPointF(gx - ox, 0), QPointF(gx - ox, size));
    for (double gy = std::floor(oy / step) * step; gy < oy + size + step; gy += step)
        p.drawLine(QPointF(0, gy - oy), QPointF(size, gy - oy));
    QPainterPath river;
    for (int i = 0; i <= size; i += 4) {
        const double wx = ox + i;
        const double wy = std::fmod(wx, 4000.0) * 0.15 + 40 * std::sin(wx / 160.0);
        const double base = std::floor(oy / 4000.0) * 4000.0;
        const QPointF pt(i, base + 2000 + wy - 300 - oy);
        i == 0 ? river.moveTo(pt) : river.lineTo(pt);
    }
    p.setPen(QPen(QColor(0xaa, 0xd3, 0xdf), 18, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(river);
    return image;
}

inline std::function<QWidget*(platform::HostContext&)> mapShot()
{
    return [](platform::HostContext&) -> QWidget* {
        static QTemporaryDir cache;
        orvello::MapTileSource::Options options;
        options.urlTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
        options.cacheDirectory = cache.filePath(QStringLiteral("tiles"));
        auto* source = new orvello::MapTileSource(options);
        auto* map = new orvello::TileMapWidget(source);
        source->setParent(map);
        map->resize(720, 480);
        map->setAttribution(orvello::MapTileSource::defaultAttribution());
        const orvello::GeoPoint home {51.5074, -0.1278};
        map->setView(home, 15);
        // Every tile the view needs, and a ring around it.
        const QPointF c = orvello::web_mercator::toPixel(home, 15);
        const int size = orvello::web_mercator::kTileSize;
        for (int tx = int(c.x() / size) - 3; tx <= int(c.x() / size) + 3; ++tx)
            for (int ty = int(c.y() / size) - 3; ty <= int(c.y() / size) + 3; ++ty) {
                const orvello::TileKey key {15, tx, ty};
                QDir().mkpath(QFileInfo(source->cachePath(key)).path());
                drawTile(key).save(source->cachePath(key), "PNG");
            }
        map->setCircles({{{51.5081, -0.1248}, 150}});
        map->setMarkers({{{51.5070, -0.1301}, QStringLiteral("Ada"), QColor(0x3f, 0x51, 0xb5)},
                         {{51.5062, -0.1262}, QStringLiteral("Bea"), QColor(0x00, 0x96, 0x88)},
                         {{51.5081, -0.1248}, QStringLiteral("School"), QColor(0x19, 0x76, 0xd2)}});
        return map;
    };
}

} // namespace tile_map_shot
