#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace orvello {

// The categories a group of each kind offers when neither the group nor
// the user chose any: group-type name ("home", "trip", ...) to category
// ids, in the order they are offered. Keyed by name so that every feature
// can read it without knowing the groups' own type.
const QMap<QString, QStringList>& builtInCategoryDefaults();
// One kind's list; empty for a name that is no group type.
QStringList builtInCategoryDefaultsFor(const QString& groupTypeName);

} // namespace orvello
