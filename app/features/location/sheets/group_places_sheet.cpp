#include "app/features/location/sheets/group_places_sheet.h"

namespace orvello {

// Stand-in until the sheet is built: it closes at once.
QCoro::Task<> showManagePlacesSheet(QList<GroupPlace>, QString, LocationRepository) { co_return; }

} // namespace orvello
