#pragma once

#include <QFrame>

namespace orvello {

// A thin horizontal rule in the theme's divider colour. The theme's sheet
// styles it through its "divider" role, so it follows theme changes.
class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
};

} // namespace orvello
