/*
 * Fits the shared administration page to the cocktail book by giving it a backend, a new state and
 * the book's own texts; everything that happens afterwards is the base class's work.
 */
#include "app/features/cookbook/screens/cocktailbook_admin_screen.h"

namespace orvello {

using namespace Qt::StringLiterals;

CocktailbookAdminScreen::CocktailbookAdminScreen(QWidget* parent)
    : CocktailbookAdminScreen(cocktailbookAdminBackend(), parent)
{
}

// The state is created without a parent because the base constructor adopts it. look() can be
// called here, before the base exists, only because it is static.
CocktailbookAdminScreen::CocktailbookAdminScreen(BookAdminBackend backend, QWidget* parent)
    : BookAdminView(new BookAdminState(std::move(backend)), look(), parent)
{
}

CocktailbookAdminScreen::~CocktailbookAdminScreen() = default;

std::vector<HelpSection> CocktailbookAdminScreen::helpSections()
{
    return {
        {u"admin_panel_settings"_s, u"Admins"_s,
            u"Admins can publish cocktails to the Global Cocktail Book and manage other admins and editors. Add admins by "
            u"their registered email address."_s},
        {u"edit"_s, u"Editors"_s,
            u"Editors can publish cocktails to the Global Cocktail Book but cannot manage roles. Add editors by their "
            u"registered email address."_s},
        {u"remove_circle"_s, u"Revoking Access"_s,
            u"Tap the remove button next to a user to revoke their admin or editor role. You cannot remove yourself as "
            u"admin."_s},
    };
}

BookAdminLook CocktailbookAdminScreen::look()
{
    BookAdminLook look;
    look.screenObjectName = u"cocktailbookAdminScreen"_s;
    look.title = u"Cocktail Book Admin"_s;
    look.helpSections = helpSections();
    look.adminsLine = u"Can publish cocktails and manage editors"_s;
    look.editorsLine = u"Can publish cocktails to the Global Cocktail Book"_s;
    // Ends in a space because the view puts the quoted menu entry straight after it; the suffix
    // opens with the full stop for the same reason.
    look.infoPrefix = u"Admins and editors can tap the ⋮ menu on any cocktail they own and choose "_s;
    look.infoMenuEntry = u"Publish to Global Cocktail Book"_s;
    look.infoSuffix = u". Published cocktails appear in the Global tab for all users."_s;
    return look;
}

} // namespace orvello
