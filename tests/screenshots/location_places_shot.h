#pragma once

// The group's places: the places sheet with three places over an empty
// page, the edit dialog of one of them, and the map picker over the drawn
// town of the location map (tiles placed in its disk cache, the tile
// address at a closed port). Stand-in services answer, so nothing is
// written.

#include "app/features/location/screens/map_picker_screen.h"
#include "app/features/location/sheets/add_edit_place_dialog.h"
#include "app/features/location/sheets/group_places_sheet.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/tile_map_shot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace location_places_shot {

// picker returns its own screen; sheet and dialog both return the blank window they are opened
// over.
enum class Shot { sheet, dialog, picker };

inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline orvello::GroupPlace place(const char* id, const char* name, double lat, double lng, double radius, bool notify)
{
    orvello::GroupPlace p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromUtf8(name);
    p.lat = lat;
    p.lng = lng;
    p.radiusMetres = radius;
    p.notifyOnArrival = notify;
    p.createdBy = QStringLiteral("shotAda");
    return p;
}

// The three differ in radius (200, 500 and 1000 metres) and the last has its arrival notice off,
// so the sheet shows both states. The order matters: the dialog shot edits the one at index 1, the
// school.
inline QList<orvello::GroupPlace> places()
{
    return {place("shotHome", "Home", 51.50740, -0.12780, 200, true),
        place("shotSchool", "Riverside Primary School", 51.50812, -0.12480, 500, true),
        place("shotAllotment", "Allotment", 51.50415, -0.13102, 1000, false)};
}

// Each call finishes at once and stores nothing; adding answers with a fixed id.
inline orvello::PlaceServices services()
{
    orvello::PlaceServices s;
    s.addPlace = [](orvello::GroupPlace) -> QCoro::Task<QString> { co_return QStringLiteral("shotNew"); };
    s.updatePlace = [](orvello::GroupPlace) -> QCoro::Task<> { co_return; };
    s.deletePlace = [](QString) -> QCoro::Task<> { co_return; };
    return s;
}

// The map source every map of the run shares, over drawn tiles around
// `centre` at `zoom`.
inline void useDrawnTiles(orvello::GeoPoint centre, int zoom)
{
    // The folder and the source are made on the first call and kept for the whole run, so later
    // calls add tiles to the same cache. The folder is removed when the program ends.
    static QTemporaryDir cache;
    static orvello::MapTileSource* source = [] {
        orvello::MapTileSource::Options options;
        options.urlTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
        options.cacheDirectory = cache.filePath(QStringLiteral("tiles"));
        return new orvello::MapTileSource(options);
    }();
    // The centre in pixels of the whole world map at this zoom; dividing by the tile size gives
    // the tile it lies in. With tiles of 256 pixels, say, x = 1300 is in tile 5, and the loop then
    // covers tiles 1 to 9.
    const QPointF c = orvello::web_mercator::toPixel(centre, zoom);
    const int size = orvello::web_mercator::kTileSize;
    // Four tiles on each side of the centre one, so 9 by 9, or 81 tiles. A larger window or
    // another zoom may need a wider range, as tiles outside it are not in the cache.
    for (int tx = int(c.x() / size) - 4; tx <= int(c.x() / size) + 4; ++tx)
        for (int ty = int(c.y() / size) - 4; ty <= int(c.y() / size) + 4; ++ty) {
            const orvello::TileKey key {zoom, tx, ty};
            // Saving an image does not create folders, so the tile's folder has to be there first.
            QDir().mkpath(QFileInfo(source->cachePath(key)).path());
            tile_map_shot::drawTile(key).save(source->cachePath(key), "PNG");
        }
    orvello::MapTileSource::setSharedForTesting(source);
}

inline std::function<QWidget*(platform::HostContext&)> placesShot(Shot which)
{
    return [which](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        if (which == Shot::picker) {
            // The same point as the school in places(), so the two must be changed together.
            const orvello::GeoPoint school {51.50812, -0.12480};
            // Before the screen is made, and at the picker's own zoom: tiles drawn for another
            // zoom level would have different keys and not be found.
            useDrawnTiles(school, orvello::MapPickerState::kPointZoom);
            auto* screen = new orvello::MapPickerScreen(school);
            screen->resize(720, 860);
            screen->show();
            settle(300);
            return screen;
        }
        auto* window = new QWidget;
        window->resize(760, 860);
        window->setAutoFillBackground(true);
        window->show();
        if (which == Shot::sheet) {
            // Started in the background because the sheet stays open; waiting for it to close
            // would keep the window from being returned.
            orvello::runInBackground(
                orvello::showManagePlacesSheet(places(), QStringLiteral("shotAda"), services(), window), QString());
        } else {
            orvello::runInBackground(
                [](QWidget* over) -> QCoro::Task<> {
                    // The dialog's task yields a bool, so the lambda awaits it and drops the
                    // answer, leaving a task without a result for runInBackground. The window is
                    // passed as a parameter and so lives in the coroutine's frame.
                    QCoro::Task<bool> shown
                        = orvello::showAddEditPlaceDialog(places().at(1), QStringLiteral("shotAda"), services(), over);
                    static_cast<void>(co_await std::move(shown));
                }(window),
                QString());
        }
        // Time for the sheet or the dialog to open and paint before the window is handed back.
        settle(400);
        return window;
    };
}

} // namespace location_places_shot
