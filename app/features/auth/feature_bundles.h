#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace orvello {

class UserRepository;

// A named group of the app's areas that a new user can choose. The choice
// itself is not stored: it becomes the hidden tiles of the two hubs.
struct FeatureBundle {
    QString key;
    QString title;
    QString description;
    // A name of the icon font.
    QString icon;
    QStringList toolsTiles;
    QStringList householdTiles;
};

// The six bundles, in the order every list of them is shown.
const std::vector<FeatureBundle>& featureBundles();
// Their keys in that order.
QStringList allFeatureBundleKeys();
// The bundle with `key`, or null.
const FeatureBundle* featureBundle(const QString& key);

// The fixed tile orders stored with the hidden lists.
QStringList defaultToolsHubOrder();
QStringList defaultHouseholdHubOrder();

// What a choice of bundles stores: a tile is hidden unless a chosen bundle
// names it; tiles no bundle names are never hidden here.
struct FeatureConfig {
    QStringList toolsHidden;
    QStringList toolsOrder;
    QStringList householdHidden;
    QStringList householdOrder;
    friend bool operator==(const FeatureConfig&, const FeatureConfig&) = default;
};
FeatureConfig featureConfigFor(const QStringList& selectedKeys);

// Writes featureConfigFor(selectedKeys) through the two hub settings, both
// started together. Never throws: a failed write is logged and the other
// still happens.
QCoro::Task<> applyFeatureConfig(QStringList selectedKeys, const UserRepository& users);

} // namespace orvello
