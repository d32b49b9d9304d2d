#include "app/features/settings/widgets/my_currencies_section.h"

namespace orvello {

MyCurrenciesSection::MyCurrenciesSection(QWidget* parent)
    : SettingsSection(QStringLiteral("tune"), QStringLiteral("My Currencies"), parent)
{
}

} // namespace orvello
