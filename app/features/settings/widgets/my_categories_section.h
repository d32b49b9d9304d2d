#pragma once

#include "app/features/settings/widgets/settings_section.h"

namespace orvello {

// "My Expense Categories": which spending categories the app offers; at
// least one always stays enabled. Loads when built; saves each change.
class MyCategoriesSection : public SettingsSection {
    Q_OBJECT
public:
    explicit MyCategoriesSection(QWidget* parent = nullptr);
};

} // namespace orvello
