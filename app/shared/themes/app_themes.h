#pragma once

#include "app/shared/themes/app_theme_mode.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace orvello {

// The colour roles every theme fills. The light and dark tables are tonal
// colours of the brand navy; classic and high contrast are fixed by hand.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim;
};

// What the component style decides beyond the colour roles: bars, cards,
// buttons, fields, dividers, the floating button and the banner. Sizes are
// logical pixels.
struct ComponentStyle {
    QColor pageBackground;
    QColor barBackground, barForeground;
    int barElevation = 0;

    QColor cardBackground;
    int cardElevation = 1;
    double cardBorderWidth = 0;
    QColor cardBorder;
    int cardRadius = 12;

    // The filled ("raised") button.
    QColor buttonBackground, buttonForeground;
    int buttonRadius = 18;
    int buttonBorderWidth = 0;
    QColor buttonBorder;
    int buttonTextSize = 14;
    bool buttonTextBold = false;

    QColor textButtonForeground;
    int textButtonSize = 14;
    bool textButtonBold = false;

    QColor fabBackground, fabForeground;
    int fabRadius = 16;

    QColor fieldBorder, fieldFocusedBorder;
    int fieldBorderWidth = 1;
    int fieldFocusedBorderWidth = 2;
    int fieldRadius = 4;
    bool fieldLabelBold = false;

    QColor divider;
    int dividerWidth = 1;

    QColor icon;

    int chipRadius = 8;
    double chipBorderWidth = 1;
    QColor chipBorder;

    QColor bannerBackground, bannerForeground, bannerAction;
    int dialogRadius = 28;
    int sheetRadius = 28;
};

// The text styles screens ask for by role.
enum class TextRole {
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

struct TextStyle {
    int pixelSize = 14;
    int weight = QFont::Normal; // a QFont::Weight
    QColor color;
    QFont font() const;
};

struct TextStyles {
    TextStyle headlineMedium, headlineSmall, titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;
    const TextStyle& forRole(TextRole role) const;
};

// One look of the app. Built once per mode by AppThemes and never changed.
struct AppTheme {
    AppThemeMode mode = AppThemeMode::light;
    // False for the older flat component style of the classic theme.
    bool currentComponentStyle = true;
    ColorScheme colors;
    ComponentStyle components;
    TextStyles text;
    QFont font;
    QPalette palette;
    QString styleSheet;
};

class AppThemes {
public:
    // Built at the first request; the same object is returned afterwards.
    static const AppTheme& forMode(AppThemeMode mode);

    // Puts the theme in force for the whole application: style, palette,
    // style sheet and font. Widgets that paint themselves read current().
    static void apply(AppThemeMode mode);
    // The theme last applied (light before any).
    static const AppTheme& current();

    static QString fontFamily();
};

// The name used in the style sheet's [textStyle="..."] selectors.
QString textRoleName(TextRole role);
// Styles a label (or any widget showing text) with a theme text style; it
// follows theme changes because the style sheet carries the style.
void setTextStyle(QWidget* widget, TextRole role);
// A secondary ("muted"), primary or error colour for a label's text.
enum class TextTone { normal, muted, primary, error };
void setTextTone(QWidget* widget, TextTone tone);
// Button variants the style sheet knows: filled (the default), tonal,
// outlined, text, destructive (filled in the error colour) and
// destructiveText.
enum class ButtonVariant { filled, tonal, outlined, text, destructive, destructiveText };
void setButtonVariant(QWidget* button, ButtonVariant variant);

// "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor& color);
QColor withAlpha(QColor color, double alpha);

} // namespace orvello
