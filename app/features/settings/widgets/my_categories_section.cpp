#include "app/features/settings/widgets/my_categories_section.h"

namespace orvello {

MyCategoriesSection::MyCategoriesSection(QWidget* parent)
    : SettingsSection(QStringLiteral("category"), QStringLiteral("My Expense Categories"), parent)
{
}

} // namespace orvello
