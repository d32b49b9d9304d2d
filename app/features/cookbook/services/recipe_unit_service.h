#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// Kitchen unit conversion, on the device. Within weights or volumes by fixed
// factors; between the two only when the ingredient's name tells how heavy
// a cup of it is. Unit names compare exactly, case included: "Cup" or
// "quart" belong to no group and convert to nothing.
class RecipeUnitService {
public:
    // In table order, which is also the order the targets are offered in.
    static const QStringList& weightUnits();
    static const QStringList& volumeUnits();
    static bool isWeight(const QString& unit);
    static bool isVolume(const QString& unit);
    // "volume" or "weight"; none for a unit in no group.
    static std::optional<QString> unitGroup(const QString& unit);

    // The units of the unit's own group (itself left out), followed by the
    // other group's when the name has a known density.
    static QStringList targetUnitsFor(const QString& unit, const std::optional<QString>& name);
    // Unrounded; none when the units are in no group or the groups differ
    // and the name has no density.
    static std::optional<double> convert(
        double qty, const QString& from, const QString& to, const std::optional<QString>& name);
    static std::optional<double> convertSameGroup(const QString& from, const QString& to, double qty);

    // Grams per 240 ml cup for the longest table key found in the name
    // (keys of equal length in table order); none for no key or a blank name.
    static std::optional<double> lookupDensity(const QString& name);

    // "3", "1.5", "0.33", "2" for 2.004: the short form every quantity is
    // shown in.
    static QString fmtQty(double value);
};

} // namespace orvello
