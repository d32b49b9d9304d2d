/*
 * Renders the group map with a fixed clock, seeded documents and tiles drawn in advance, so that
 * the picture needs no network. The closure fixes the time, signs in, writes users, group,
 * household and, unless empty, locations and places. It then puts its own tile source in place
 * before the screen is created. The id list and the closing wait are borrowed from the household
 * hub shot.
 */
#pragma once

// Ada's household map: Ada sharing until the evening, Bea and Ben beside
// each other near the school, the school and the park with their arrival
// circles; tiles drawn by the map shot and served from the disk cache, the
// tile address a closed port. With `empty`, nobody shares and the group
// has no place.

#include "app/features/location/screens/group_location_screen.h"
#include "app/features/location/widgets/map_tile_source.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/household_hub_shot.h"
#include "tests/screenshots/tile_map_shot.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace group_location_shot {

using SignIn = std::function<QString(platform::HostContext&)>;
using Put = std::function<void(platform::HostContext&, const QString&, docstore::Map)>;

inline orvello::MapTileSource* drawnTiles(orvello::GeoPoint around, int zoom)
{
    // Static because the tile source goes on reading these files after the function has returned.
    // The directory is shared by all calls and removed when the process ends.
    static QTemporaryDir cache;
    orvello::MapTileSource::Options options;
    options.urlTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
    options.cacheDirectory = cache.filePath(QStringLiteral("location_tiles"));
    auto* source = new orvello::MapTileSource(options);
    const QPointF c = orvello::web_mercator::toPixel(around, zoom);
    const int size = orvello::web_mercator::kTileSize;
    // Covers nine columns by seven rows, 63 tiles, around the tile that holds the centre. Wherever
    // the centre falls within its own tile, four whole tiles remain on the left and right and
    // three above and below.
    for (int tx = int(c.x() / size) - 4; tx <= int(c.x() / size) + 4; ++tx)
        for (int ty = int(c.y() / size) - 3; ty <= int(c.y() / size) + 3; ++ty) {
            const orvello::TileKey key {zoom, tx, ty};
            // Saving an image does not create missing directories, so the path is made first.
            // Taking it from cachePath puts each file exactly where the source will look for it.
            QDir().mkpath(QFileInfo(source->cachePath(key)).path());
            tile_map_shot::drawTile(key).save(source->cachePath(key), "PNG");
        }
    return source;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(bool empty, SignIn signIn, Put put)
{
    return [empty, signIn, put](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        const QDateTime now(QDate(2026, 3, 9), QTime(14, 30));
        // Set before sign-in and before any document is written, so that the sharing periods below
        // are judged against the same moment. It is not reset here and stays fixed for whatever
        // runs later in the process.
        orvello::Clock::setFixed(now);
        const QString uid = signIn(ctx);
        // The two variants use separate groups, so locations and places written for the full map
        // cannot turn up in the empty one, even in the same store.
        const QString group = empty ? QStringLiteral("shotLocEmpty") : QStringLiteral("shotLoc");
        const QStringList members {uid, QStringLiteral("shotLocBea"), QStringLiteral("shotLocBen")};
        const auto person = [&](const QString& id, const QString& name) {
            docstore::Map p;
            p[QStringLiteral("displayName")] = name;
            put(ctx, QStringLiteral("users/") + id, p);
        };
        docstore::Map me;
        me[QStringLiteral("displayName")] = QStringLiteral("Ada Lovelace");
        put(ctx, QStringLiteral("users/") + uid, me);
        person(QStringLiteral("shotLocBea"), QStringLiteral("Bea Lindqvist"));
        person(QStringLiteral("shotLocBen"), QStringLiteral("Ben Okafor"));
        docstore::Map groupDoc;
        groupDoc[QStringLiteral("members")] = household_hub_shot::ids(members);
        groupDoc[QStringLiteral("createdBy")] = uid;
        put(ctx, QStringLiteral("groups/") + group, groupDoc);
        docstore::Map house;
        house[QStringLiteral("createdBy")] = uid;
        house[QStringLiteral("members")] = household_hub_shot::ids(members);
        // Ties the household to the group of this variant; the household's own id is the same for
        // both.
        house[QStringLiteral("locationGroupId")] = group;
        house[QStringLiteral("name")] = QStringLiteral("Lovelace");
        put(ctx, QStringLiteral("households/shotLocHouse"), house);

        // Used only to choose which tiles to draw; the screen is not given it. The positions and
        // places below stay within 0.004 degrees of latitude and 0.009 of longitude from it, and
        // moving them far away would leave the drawn area.
        const orvello::GeoPoint home {51.5074, -0.1278};
        if (!empty) {
            const auto record = [&](const QString& id, double lat, double lng, int untilHours) {
                orvello::MemberLocation m;
                m.uid = id;
                m.sharingEnabled = true;
                // Each period began an hour before the fixed time, at 13:30, and is still running.
                // With 4, 2 and 3 hours to go, they end at 18:30, 16:30 and 17:30.
                m.shareFrom = now.addSecs(-3600);
                m.shareUntil = now.addSecs(untilHours * 3600);
                m.hasPosition = true;
                m.lat = lat;
                m.lng = lng;
                m.accuracy = 12;
                put(ctx, QStringLiteral("groups/") + group + QStringLiteral("/locations/") + id, m.toFirestore());
            };
            record(uid, 51.5066, -0.1318, 4);
            // Ten metres apart: fanned out so both stay tappable.
            record(QStringLiteral("shotLocBea"), 51.5086, -0.1238, 2);
            record(QStringLiteral("shotLocBen"), 51.50865, -0.12372, 3);
            const auto place = [&](const QString& id, const QString& name, double lat, double lng, double radius) {
                orvello::GroupPlace p;
                p.name = name;
                p.lat = lat;
                p.lng = lng;
                p.radiusMetres = radius;
                p.createdBy = uid;
                put(ctx, QStringLiteral("groups/") + group + QStringLiteral("/places/") + id, p.toFirestore());
            };
            place(QStringLiteral("school"), QStringLiteral("School"), 51.5112, -0.1196, 150);
            place(QStringLiteral("park"), QStringLiteral("Park"), 51.5049, -0.1352, 90);
        }

        // Has to happen before the screen is created, so that it finds this source. The zoom is
        // taken from the screen's own constant, because tiles cached for another zoom would have
        // other keys.
        orvello::MapTileSource::setSharedForTesting(drawnTiles(home, orvello::GroupLocationScreenState::kZoom));
        // The services hold only a plain pointer to it and the screen outlives this closure, so a
        // local object would leave that pointer dangling.
        static orvello::DevicePosition device;
        orvello::GroupLocationServices services;
        services.device = &device;
        services.notifications = std::shared_ptr<platform::LocalNotifications>();
        auto* screen = new orvello::GroupLocationScreen(group, QStringLiteral("Lovelace Location"), uid, true, members, services);
        screen->resize(900, 640);
        screen->show();
        // A fixed wait with no check for loading, so slower loading would need a larger number
        // here.
        household_hub_shot::settle(1500);
        return screen;
    };
}

} // namespace group_location_shot
