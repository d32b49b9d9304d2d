#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace orvello {

// One tile of the home screen: the feature it opens and how it is drawn.
struct DashboardTile {
    QString id;
    QString icon;
    // A picture of its own, drawn instead of the icon when it loads.
    QString imageAsset;
    QString label;
    QString description;
    // The registry name of the screen it opens, without arguments.
    QString screen;
};

// The ten tiles in their fixed order.
const std::vector<DashboardTile>& dashboardTiles();
// The tile of `id`; every id the screen asks for is in the table, an
// unknown one gives the first tile rather than nothing.
const DashboardTile& dashboardTileById(const QString& id);
bool isDashboardTile(const QString& id);
// Always shown first, in this order, never part of the App Tools layout.
const QStringList& topAppIds();
// The only ids App Tools can hold, in their default order.
const QStringList& defaultAppToolsOrder();

// The tile's picture at `size`: its image with rounded corners when it has
// one that loads, else the icon on a rounded square in the theme's
// primary-container colour.
QWidget* dashboardTilePicture(const DashboardTile& tile, int size, QWidget* parent);

} // namespace orvello
