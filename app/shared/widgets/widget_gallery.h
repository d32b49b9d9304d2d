#pragma once

#include <QWidget>

namespace orvello {

// One page showing every control of the kit in the current theme, for
// looking at the themes side by side (the screenshots render it).
class WidgetGallery : public QWidget {
    Q_OBJECT
public:
    explicit WidgetGallery(QWidget* parent = nullptr);
};

} // namespace orvello
