#pragma once

#include "app/features/settings/widgets/settings_section.h"

namespace orvello {

// "My Currencies": which currencies the app offers, and the user's own
// currencies the built-in list lacks. Loads when built; saves each change.
class MyCurrenciesSection : public SettingsSection {
    Q_OBJECT
public:
    explicit MyCurrenciesSection(QWidget* parent = nullptr);
};

} // namespace orvello
