#include "app/shared/services/user_data_functions.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/household_functions.h"
#include "platform/functions/user_data_functions.h"
#include "platform/storage/object_storage.h"

namespace orvello {

const QStringList& userDataSubcollections() { return platform::userDataSubcollections(); }

void registerUserDataFunctions(platform::Functions& functions)
{
    // The function itself lives with the platform's, so that a server runs
    // the same one for its accounts.
    platform::registerUserDataFunctions(
        functions, [] { return defaultStore(); },
        [] { return PlatformServices::get<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage)); });
    platform::registerHouseholdFunctions(functions, [] { return defaultStore(); });
}

} // namespace orvello
