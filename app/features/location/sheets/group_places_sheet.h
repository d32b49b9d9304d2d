#pragma once

#include "app/features/location/models/group_place.h"
#include "app/features/location/repositories/location_repository.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// Opens "Group places" over the window with the places as the screen had
// them; resolves when it closes. Writes go through `repository`.
QCoro::Task<> showManagePlacesSheet(QList<GroupPlace> places, QString currentUid, LocationRepository repository);

} // namespace orvello
