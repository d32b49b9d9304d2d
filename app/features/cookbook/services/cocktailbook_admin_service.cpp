/*
 * Provides the cocktail book's single role document, created on the first call and shared by later
 * ones.
 */
#include "app/features/cookbook/services/cocktailbook_admin_service.h"

namespace orvello {

const BookRoleDocument& CocktailbookAdminService::document()
{
    static const BookRoleDocument roles(QStringLiteral("app_config/cocktailbook_roles"), QStringLiteral("CocktailbookAdminService"));
    return roles;
}

} // namespace orvello
