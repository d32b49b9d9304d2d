/*
 * Fills the shared administration view with the cookbook's own parts: a state built on a backend,
 * and the texts the view displays. Both constructors end in the one that takes a backend; the
 * short one supplies the cookbook's. Behaviour comes from BookAdminView and BookAdminState, and
 * only wording is decided here.
 */
#include "app/features/cookbook/screens/cookbook_admin_screen.h"

namespace orvello {

using namespace Qt::StringLiterals;

CookbookAdminScreen::CookbookAdminScreen(QWidget* parent)
    : CookbookAdminScreen(cookbookAdminBackend(), parent)
{
}

// look() runs while the base class is still being constructed, which works because it and
// helpSections() are static and touch no member.
CookbookAdminScreen::CookbookAdminScreen(BookAdminBackend backend, QWidget* parent)
    : BookAdminView(new BookAdminState(std::move(backend)), look(), parent)
{
}

CookbookAdminScreen::~CookbookAdminScreen() = default;

std::vector<HelpSection> CookbookAdminScreen::helpSections()
{
    return {
        {u"admin_panel_settings"_s, u"Admins"_s,
            u"Admins can grant and revoke editor and admin roles for the Global Cookbook. Enter a user's email address and "
            u"tap Add to grant admin access."_s},
        {u"edit"_s, u"Editors"_s,
            u"Editors can publish recipes to the Global Cookbook and manage published content. Enter a user's email address "
            u"and tap Add to grant editor access."_s},
        {u"remove_circle"_s, u"Revoking Access"_s,
            u"Tap the remove icon next to any person to revoke their role. They will immediately lose the ability to publish "
            u"or manage Global Cookbook content."_s},
        {u"person"_s, u"Your Own Role"_s,
            u"You cannot revoke your own admin role from this screen. Ask another admin to do so if needed."_s},
    };
}

BookAdminLook CookbookAdminScreen::look()
{
    BookAdminLook look;
    look.screenObjectName = u"cookbookAdminScreen"_s;
    look.title = u"Cookbook Admin"_s;
    look.helpSections = helpSections();
    look.adminsLine = u"Can publish recipes and manage editors"_s;
    look.editorsLine = u"Can publish recipes to the Global Cookbook"_s;
    // One sentence in three pieces, with the menu entry's name between prefix and suffix. The
    // prefix ends in a space and the suffix starts with the full stop, so they join without
    // further spacing.
    look.infoPrefix = u"Admins and editors can tap the ⋮ menu on any recipe they own and choose "_s;
    look.infoMenuEntry = u"Publish to Global Cookbook"_s;
    look.infoSuffix = u". Published recipes appear in the Global Cookbook tab for all users."_s;
    return look;
}

} // namespace orvello
