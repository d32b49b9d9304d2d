#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace orvello {

// The named routes. Everything else is opened by the screens themselves.
namespace routes {
inline const QString kLogin = QStringLiteral("/login");
inline const QString kGroups = QStringLiteral("/groups");
inline const QString kProfile = QStringLiteral("/profile");
} // namespace routes

using RouteBuilder = std::function<QWidget*()>;

// The route table: a name maps to the builder of its screen. The names are
// fixed; the feature that owns a named screen sets its builder when it
// registers (see registerAppFeatures), and a name no builder was set for
// builds nothing.
class RouteTable {
public:
    static RouteTable& instance();

    QStringList names() const;
    bool contains(const QString& name) const;
    // Replaces the name's builder; a name that is not a route is ignored.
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
