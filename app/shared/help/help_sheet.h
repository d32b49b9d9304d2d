#pragma once

#include "app/shared/help/help_section.h"

#include <QString>

#include <vector>

class QWidget;

namespace orvello {

// Opens the help bottom sheet over the window of `context` (the navigator's
// window when null): the heading title + " — Help", the sections, and the
// about footer. Returns at once.
void showHelpSheet(QWidget* context, const QString& title, std::vector<HelpSection> sections);

} // namespace orvello
