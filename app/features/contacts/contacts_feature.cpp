/*
 * Registers the builder for kManageContacts, which makes a ManageContactsScreen without a parent
 * and ignores the arguments it is passed.
 */
#include "app/features/contacts/contacts_feature.h"

#include "app/features/contacts/screens/contact_directory_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerContactsFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kManageContacts, [](const QVariantMap&) -> QWidget* { return new ManageContactsScreen(); });
}

} // namespace orvello
