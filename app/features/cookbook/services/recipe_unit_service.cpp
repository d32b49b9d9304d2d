#include "app/features/cookbook/services/recipe_unit_service.h"

namespace orvello {

const QStringList& RecipeUnitService::weightUnits()
{
    static const QStringList units;
    return units;
}

const QStringList& RecipeUnitService::volumeUnits()
{
    static const QStringList units;
    return units;
}

bool RecipeUnitService::isWeight(const QString&) { return false; }
bool RecipeUnitService::isVolume(const QString&) { return false; }
std::optional<QString> RecipeUnitService::unitGroup(const QString&) { return std::nullopt; }
QStringList RecipeUnitService::targetUnitsFor(const QString&, const std::optional<QString>&) { return {}; }

std::optional<double> RecipeUnitService::convert(double, const QString&, const QString&, const std::optional<QString>&)
{
    return std::nullopt;
}

std::optional<double> RecipeUnitService::convertSameGroup(const QString&, const QString&, double) { return std::nullopt; }
std::optional<double> RecipeUnitService::lookupDensity(const QString&) { return std::nullopt; }
QString RecipeUnitService::fmtQty(double value) { return QString::number(value); }

} // namespace orvello
