#include "app/routes.h"

namespace orvello {

RouteTable& RouteTable::instance()
{
    static RouteTable table;
    return table;
}

// The names are fixed here; each feature gives its route a builder when it
// registers. Until then the route builds nothing.
RouteTable::RouteTable()
    : routes_{{routes::kLogin, {}}, {routes::kGroups, {}}, {routes::kProfile, {}}}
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
