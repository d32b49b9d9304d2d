#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orvello {

// The named routes. Everything else is opened by the screens themselves.
namespace routes {
inline const QString kLogin = QStringLiteral("/login");
inline const QString kGroups = QStringLiteral("/groups");
inline const QString kProfile = QStringLiteral("/profile");
} // namespace routes

using RouteBuilder = std::function<QWidget*()>;

// The route table: a name maps to the builder of its screen. Features that
// own a named screen register its builder when they are built.
class RouteTable {
public:
    static RouteTable& instance();

    QStringList names() const;
    bool contains(const QString& name) const;
    void setBuilder(const QString& name, RouteBuilder builder);
    // Null when the name is not a route.
    QWidget* build(const QString& name) const;

private:
    RouteTable();
    struct Route {
        QString name;
        RouteBuilder builder;
    };
    std::vector<Route> routes_;
};

} // namespace orvello
