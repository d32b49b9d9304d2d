#include "app/routes.h"

#include "app/login_screen.h"
#include "app/shared/widgets/placeholder_page.h"

namespace orvello {

RouteTable& RouteTable::instance()
{
    static RouteTable table;
    return table;
}

namespace {

RouteBuilder placeholder(const QString& title, const QString& screenName)
{
    return [title, screenName]() -> QWidget* { return new PlaceholderPage(title, screenName); };
}

} // namespace

// Each route opens a page that names its screen until the feature that owns
// the screen sets the real builder.
RouteTable::RouteTable()
    : routes_{{routes::kLogin, [] () -> QWidget* { return new LoginScreen; }},
              {routes::kGroups, placeholder(QStringLiteral("Groups"), QStringLiteral("GroupListScreen"))},
              {routes::kProfile, placeholder(QStringLiteral("Profile"), QStringLiteral("UserProfileScreen"))}}
{
}

QStringList RouteTable::names() const
{
    QStringList out;
    for (const Route& r : routes_)
        out << r.name;
    return out;
}

bool RouteTable::contains(const QString& name) const
{
    for (const Route& r : routes_)
        if (r.name == name)
            return true;
    return false;
}

void RouteTable::setBuilder(const QString& name, RouteBuilder builder)
{
    for (Route& r : routes_) {
        if (r.name == name) {
            r.builder = std::move(builder);
            return;
        }
    }
}

QWidget* RouteTable::build(const QString& name) const
{
    for (const Route& r : routes_)
        if (r.name == name)
            return r.builder ? r.builder() : nullptr;
    return nullptr;
}

} // namespace orvello
