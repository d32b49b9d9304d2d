#include "app/features/location/sheets/location_sharing_sheet.h"

namespace orvello {

// Stand-in until the sheet is built: it closes at once.
QCoro::Task<> showLocationSharingSheet(LocationSharingSheetArgs) { co_return; }

} // namespace orvello
