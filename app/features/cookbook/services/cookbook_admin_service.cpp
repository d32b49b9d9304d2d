/*
 * Provides the cookbook's single role document, created on first use and then reused.
 */
#include "app/features/cookbook/services/cookbook_admin_service.h"

namespace orvello {

const BookRoleDocument& CookbookAdminService::document()
{
    static const BookRoleDocument roles(QStringLiteral("app_config/cookbook_roles"), QStringLiteral("CookbookAdminService"));
    return roles;
}

} // namespace orvello
