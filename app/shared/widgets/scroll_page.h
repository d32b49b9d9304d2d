#pragma once

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvello {

// A page that scrolls as a whole: a frameless scroll area filling `owner`,
// whose content is as wide as the area and grows downwards.
struct ScrollPage {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};

ScrollPage makeScrollPage(QWidget* owner, QMargins margins, int spacing);
// The same under a fixed widget (a screen's page header) that does not
// scroll; the owner takes it.
ScrollPage makeScrollPage(QWidget* owner, QWidget* header, QMargins margins, int spacing);

} // namespace orvello
