#include "app/features/net_worth/widgets/net_worth_loan_details_sheet.h"

#include "app/shared/widgets/app_dialog.h"

namespace orvello {

// A placeholder until the form is built.
AppDialog* buildNetWorthLoanDetailsSheet(NetWorthLoanDetailsSheetInput, QWidget*) { return nullptr; }

} // namespace orvello
