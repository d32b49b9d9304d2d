#pragma once

#include "app/shared/themes/app_theme_mode.h"

#include <QColor>
#include <QWidget>

namespace orvello {

// A round swatch of one theme mode, 36 px across: the mode's fill with a
// thin grey border and a paint-roller icon in the mode's accent colour.
// Drawn in fixed opaque colours, so it looks the same under every theme.
class ThemePreviewDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 36;

    explicit ThemePreviewDot(AppThemeMode mode, QWidget* parent = nullptr);

    AppThemeMode mode() const { return mode_; }
    static QColor fillFor(AppThemeMode mode);
    static QColor iconColorFor(AppThemeMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppThemeMode mode_;
};

} // namespace orvello
