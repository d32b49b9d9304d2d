#include "app/shared/help/help_sheet.h"

namespace orvello {

void showHelpSheet(QWidget* context, const QString& title, std::vector<HelpSection> sections)
{
    Q_UNUSED(context);
    Q_UNUSED(title);
    Q_UNUSED(sections);
}

} // namespace orvello
