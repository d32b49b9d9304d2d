#include "app/shared/themes/app_themes.h"

#include "app/shared/utils/log.h"
#include "app/shared/widgets/wheel_guard.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>

#include <array>
#include <iterator>
#include <memory>

namespace orvello {

namespace {

const QColor kBrandNavy(0x00, 0x1A, 0x4D);

// Fusion outlines an unticked box in a shade of the window colour, which on
// the dark theme's near-black page is black on black. The box gets the
// theme's outline colour instead, on every theme, so it reads as a box.
class OutlinedIndicatorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool box = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
        if (!box || !option || !painter || (option->state & State_On))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option->palette.color(QPalette::Dark), 1));
        // Fusion's box is one pixel inside the indicator's rectangle.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

QColor hex(const char* text)
{
    return QColor(QString::fromLatin1(text));
}

// Tonal colours of the brand navy #001A4D, derived once: tone is CIE L*,
// the seed's hue is kept, and chroma is capped per palette (primary 48,
// secondary 20, tertiary 30 at hue + 60, neutral 5, neutral variant 10) and
// reduced where the colour would leave sRGB. The error tones are the
// standard Material ones. The roles then take the usual tones: light uses
// 40/100/90/10 for the accents and neutral 98…90 for surfaces, dark uses
// 80/20/30/90 and neutral 6…22.
ColorScheme navyLightScheme()
{
    ColorScheme c;
    c.dark = false;
    c.primary = hex("#4B58A7");
    c.onPrimary = hex("#FFFFFF");
    c.primaryContainer = hex("#E1E0FF");
    c.onPrimaryContainer = hex("#001848");
    c.secondary = hex("#5B5B7C");
    c.onSecondary = hex("#FFFFFF");
    c.secondaryContainer = hex("#E1E0FF");
    c.onSecondaryContainer = hex("#161934");
    c.tertiary = hex("#894B65");
    c.onTertiary = hex("#FFFFFF");
    c.tertiaryContainer = hex("#FFD8E7");
    c.onTertiaryContainer = hex("#3C0221");
    c.error = hex("#BA1A1A");
    c.onError = hex("#FFFFFF");
    c.errorContainer = hex("#FFDAD6");
    c.onErrorContainer = hex("#410002");
    c.surface = hex("#F9F9FF");
    c.onSurface = hex("#1B1B22");
    c.onSurfaceVariant = hex("#464555");
    c.surfaceContainerLowest = hex("#FFFFFF");
    c.surfaceContainerLow = hex("#F3F3FC");
    c.surfaceContainer = hex("#EDEDF7");
    c.surfaceContainerHigh = hex("#E8E7F1");
    c.surfaceContainerHighest = hex("#E2E2EB");
    c.outline = hex("#767587");
    c.outlineVariant = hex("#C5C5D7");
    c.inverseSurface = hex("#303037");
    c.onInverseSurface = hex("#F0F0F9");
    c.inversePrimary = hex("#C0C1FF");
    c.shadow = hex("#000000");
    c.scrim = hex("#000000");
    return c;
}

ColorScheme navyDarkScheme()
{
    ColorScheme c;
    c.dark = true;
    c.primary = hex("#C0C1FF");
    c.onPrimary = hex("#042B72");
    c.primaryContainer = hex("#2E418C");
    c.onPrimaryContainer = hex("#E1E0FF");
    c.secondary = hex("#C4C3E9");
    c.onSecondary = hex("#2C2E4B");
    c.secondaryContainer = hex("#434463");
    c.onSecondaryContainer = hex("#E1E0FF");
    c.tertiary = hex("#F9B2CE");
    c.onTertiary = hex("#551B37");
    c.tertiaryContainer = hex("#6E334D");
    c.onTertiaryContainer = hex("#FFD8E7");
    c.error = hex("#FFB4AB");
    c.onError = hex("#690005");
    c.errorContainer = hex("#93000A");
    c.onErrorContainer = hex("#FFDAD6");
    c.surface = hex("#13131A");
    c.onSurface = hex("#E2E2EB");
    c.onSurfaceVariant = hex("#C5C5D7");
    c.surfaceContainerLowest = hex("#0E0D16");
    c.surfaceContainerLow = hex("#1B1B22");
    c.surfaceContainer = hex("#1F1F26");
    c.surfaceContainerHigh = hex("#292930");
    c.surfaceContainerHighest = hex("#34343B");
    c.outline = hex("#908FA1");
    c.outlineVariant = hex("#464555");
    c.inverseSurface = hex("#E2E2EB");
    c.onInverseSurface = hex("#303037");
    c.inversePrimary = hex("#4B58A7");
    c.shadow = hex("#000000");
    c.scrim = hex("#000000");
    return c;
}

// The older flat look: navy accents on white and light grey.
ColorScheme classicScheme()
{
    ColorScheme c = navyLightScheme();
    c.primary = kBrandNavy;
    c.onPrimary = hex("#FFFFFF");
    c.secondary = hex("#2E418C");
    c.error = hex("#B00020");
    c.surface = hex("#FFFFFF");
    c.onSurface = hex("#1F1F1F");
    c.onSurfaceVariant = hex("#616161");
    c.surfaceContainerLowest = hex("#FFFFFF");
    c.surfaceContainerLow = hex("#FFFFFF");
    c.surfaceContainer = hex("#FAFAFA");
    c.surfaceContainerHigh = hex("#F5F5F5");
    c.surfaceContainerHighest = hex("#EEEEEE");
    c.outline = hex("#9E9E9E");
    c.outlineVariant = hex("#E0E0E0");
    c.inverseSurface = hex("#323232");
    c.onInverseSurface = hex("#FFFFFF");
    return c;
}

// Pure black on white. Roles the rules leave open take the toolkit's
// defaults: error containers fall back to the error colours, surface
// containers to the surface.
ColorScheme highContrastScheme()
{
    const QColor black = hex("#000000");
    const QColor white = hex("#FFFFFF");
    const QColor grey = hex("#E0E0E0");
    ColorScheme c;
    c.dark = false;
    c.primary = black;
    c.onPrimary = white;
    c.primaryContainer = black;
    c.onPrimaryContainer = white;
    c.secondary = black;
    c.onSecondary = white;
    c.secondaryContainer = grey;
    c.onSecondaryContainer = black;
    c.tertiary = black;
    c.onTertiary = white;
    c.tertiaryContainer = grey;
    c.onTertiaryContainer = black;
    c.error = hex("#B71C1C");
    c.onError = white;
    c.errorContainer = c.error;
    c.onErrorContainer = white;
    c.surface = white;
    c.onSurface = black;
    c.onSurfaceVariant = black;
    c.surfaceContainerLowest = white;
    c.surfaceContainerLow = white;
    c.surfaceContainer = white;
    c.surfaceContainerHigh = white;
    c.surfaceContainerHighest = white;
    c.outline = black;
    c.outlineVariant = hex("#424242");
    c.inverseSurface = black;
    c.onInverseSurface = white;
    c.inversePrimary = white;
    c.shadow = black;
    c.scrim = black;
    return c;
}

ComponentStyle currentComponents(const ColorScheme& c)
{
    ComponentStyle s;
    s.pageBackground = c.surface;
    s.barBackground = c.surface;
    s.barForeground = c.onSurface;
    s.barElevation = 0;
    s.cardBackground = c.surfaceContainerLow;
    s.cardElevation = 1;
    s.cardBorderWidth = 0;
    s.cardBorder = c.outlineVariant;
    s.cardRadius = 12;
    s.buttonBackground = c.primary;
    s.buttonForeground = c.onPrimary;
    // Fully rounded: style sheets drop a radius above half the height.
    s.buttonRadius = 18;
    s.buttonBorderWidth = 0;
    s.buttonBorder = c.primary;
    s.buttonTextSize = 14;
    s.textButtonForeground = c.primary;
    s.fabBackground = c.primaryContainer;
    s.fabForeground = c.onPrimaryContainer;
    s.fabRadius = 16;
    s.fieldBorder = c.outline;
    s.fieldFocusedBorder = c.primary;
    s.divider = c.outlineVariant;
    s.icon = c.onSurfaceVariant;
    s.chipRadius = 8;
    s.chipBorderWidth = 1;
    s.chipBorder = c.outlineVariant;
    s.bannerBackground = c.inverseSurface;
    s.bannerForeground = c.onInverseSurface;
    s.bannerAction = c.inversePrimary;
    return s;
}

ComponentStyle classicComponents(const ColorScheme& c)
{
    ComponentStyle s = currentComponents(c);
    s.pageBackground = hex("#F5F5F5");
    s.barBackground = kBrandNavy;
    s.barForeground = hex("#FFFFFF");
    s.barElevation = 4;
    s.cardBackground = hex("#FFFFFF");
    s.cardElevation = 2;
    s.cardRadius = 4;
    s.buttonBackground = kBrandNavy;
    s.buttonForeground = hex("#FFFFFF");
    s.buttonRadius = 4;
    s.textButtonForeground = kBrandNavy;
    s.fabBackground = kBrandNavy;
    s.fabForeground = hex("#FFFFFF");
    s.fabRadius = 28;
    s.fieldBorder = hex("#000000");
    s.fieldBorderWidth = 1;
    s.fieldFocusedBorder = kBrandNavy;
    s.fieldFocusedBorderWidth = 2;
    s.divider = QColor(0, 0, 0, 0x1F);
    s.icon = hex("#616161");
    s.chipRadius = 16;
    s.chipBorder = hex("#BDBDBD");
    s.bannerBackground = hex("#323232");
    s.bannerForeground = hex("#FFFFFF");
    s.dialogRadius = 4;
    s.sheetRadius = 0;
    return s;
}

ComponentStyle highContrastComponents(const ColorScheme& c)
{
    const QColor black = hex("#000000");
    const QColor white = hex("#FFFFFF");
    ComponentStyle s = currentComponents(c);
    s.pageBackground = white;
    s.barBackground = black;
    s.barForeground = white;
    s.barElevation = 0;
    s.cardBackground = white;
    s.cardElevation = 0;
    s.cardBorderWidth = 1.5;
    s.cardBorder = black;
    s.cardRadius = 4;
    s.buttonBackground = black;
    s.buttonForeground = white;
    s.buttonRadius = 4;
    s.buttonBorderWidth = 2;
    s.buttonBorder = black;
    s.buttonTextSize = 15;
    s.buttonTextBold = true;
    s.textButtonForeground = black;
    s.textButtonSize = 15;
    s.textButtonBold = true;
    s.fabBackground = black;
    s.fabForeground = white;
    s.fieldBorder = black;
    s.fieldFocusedBorder = black;
    s.fieldBorderWidth = 2;
    s.fieldFocusedBorderWidth = 3;
    s.fieldRadius = 4;
    s.fieldLabelBold = true;
    s.divider = black;
    s.dividerWidth = 1;
    s.icon = black;
    s.chipRadius = 4;
    s.chipBorderWidth = 1.5;
    s.chipBorder = black;
    s.bannerBackground = black;
    s.bannerForeground = white;
    s.bannerAction = white;
    return s;
}

TextStyle style(int size, int weight, const QColor& color)
{
    TextStyle t;
    t.pixelSize = size;
    t.weight = weight;
    t.color = color;
    return t;
}

TextStyles currentText(const ColorScheme& c)
{
    TextStyles t;
    t.headlineMedium = style(28, QFont::Normal, c.onSurface);
    t.headlineSmall = style(24, QFont::Normal, c.onSurface);
    t.titleLarge = style(22, QFont::Normal, c.onSurface);
    t.titleMedium = style(16, QFont::Medium, c.onSurface);
    t.titleSmall = style(14, QFont::Medium, c.onSurface);
    t.bodyLarge = style(16, QFont::Normal, c.onSurface);
    t.bodyMedium = style(14, QFont::Normal, c.onSurface);
    t.bodySmall = style(12, QFont::Normal, c.onSurface);
    t.labelLarge = style(14, QFont::Medium, c.onSurface);
    t.labelMedium = style(12, QFont::Medium, c.onSurface);
    t.labelSmall = style(11, QFont::Medium, c.onSurface);
    return t;
}

TextStyles classicText(const ColorScheme& c)
{
    TextStyles t = currentText(c);
    t.headlineMedium = style(34, QFont::Normal, c.onSurface);
    t.titleLarge = style(20, QFont::Medium, c.onSurface);
    t.titleMedium = style(16, QFont::Normal, c.onSurface);
    t.bodySmall = style(12, QFont::Normal, c.onSurfaceVariant);
    t.labelSmall = style(10, QFont::Normal, c.onSurface);
    return t;
}

TextStyles highContrastText(const ColorScheme& c)
{
    TextStyles t = currentText(c);
    const QColor black = hex("#000000");
    t.titleLarge = style(22, QFont::Bold, black);
    t.titleMedium = style(16, QFont::DemiBold, black);
    t.bodyLarge = style(16, QFont::Normal, black);
    t.bodyMedium = style(14, QFont::Normal, black);
    return t;
}

QPalette buildPalette(const ColorScheme& c, const ComponentStyle& s)
{
    QPalette p;
    auto both = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    both(QPalette::Window, s.pageBackground);
    both(QPalette::WindowText, c.onSurface);
    both(QPalette::Base, c.surfaceContainerLowest);
    both(QPalette::AlternateBase, c.surfaceContainer);
    both(QPalette::Text, c.onSurface);
    both(QPalette::Button, c.surfaceContainerHigh);
    both(QPalette::ButtonText, c.onSurface);
    both(QPalette::BrightText, c.error);
    both(QPalette::Highlight, c.primary);
    both(QPalette::HighlightedText, c.onPrimary);
    both(QPalette::ToolTipBase, c.inverseSurface);
    both(QPalette::ToolTipText, c.onInverseSurface);
    both(QPalette::PlaceholderText, c.onSurfaceVariant);
    both(QPalette::Link, c.primary);
    both(QPalette::LinkVisited, c.primary);
    both(QPalette::Light, c.surfaceContainerLowest);
    both(QPalette::Midlight, c.surfaceContainerHigh);
    both(QPalette::Mid, c.outlineVariant);
    both(QPalette::Dark, c.outline);
    both(QPalette::Shadow, c.shadow);
    const QColor faded = withAlpha(c.onSurface, 0.38);
    p.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    p.setColor(QPalette::Disabled, QPalette::Text, faded);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(c.onSurface, 0.12));
    return p;
}

// One PNG chunk: its length, type, data and the CRC-32 of type and data.
void themeArrowPngChunk(QByteArray& out, const char (&type)[5], const QByteArray& data)
{
    const auto bigEndian = [&out](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xff));
    };
    bigEndian(quint32(data.size()));
    const qsizetype from = out.size();
    out.append(type, 4);
    out.append(data);
    quint32 crc = 0xffffffffu;
    for (qsizetype i = from; i < out.size(); ++i) {
        crc ^= quint8(out[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    bigEndian(~crc);
}

// The image as an RGBA PNG, encoded here: QImageWriter looks for its
// handler among every image-format plugin and loads them all, which took
// longer than the rest of the first theme put together.
QByteArray themeArrowPngBytes(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    QByteArray header;
    for (const quint32 value : {quint32(image.width()), quint32(image.height())})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((value >> shift) & 0xff));
    // 8 bits a channel, colour with alpha, deflate, adaptive filters, no interlace.
    header.append("\x08\x06\x00\x00\x00", 5);
    QByteArray rows;
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    rows.reserve((rowBytes + 1) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        rows.append('\0'); // the row is not filtered
        rows.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    }
    // qCompress puts the length ahead of a zlib stream, which is what IDAT holds.
    const QByteArray compressed = qCompress(rows).mid(4);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    themeArrowPngChunk(png, "IHDR", header);
    themeArrowPngChunk(png, "IDAT", compressed);
    themeArrowPngChunk(png, "IEND", QByteArray());
    return png;
}

// The file of a combo's down arrow in `color`, drawn once per colour into a
// folder of this process. A style sheet that frames a combo leaves its arrow
// part either to a plain button, whose bevel doubled the field's right and
// bottom-right edge, or to an image: the image it is. Empty when it cannot
// be written; the combo then has no arrow, and the reason is logged.
// A small filled triangle in the colour, pointing down (or up), written
// once per colour for the style sheet's url().
QString arrowFile(const QColor& color, bool up)
{
    static const QTemporaryDir folder;
    static QHash<QString, QString> written;
    const QString key = QStringLiteral("%1-%2").arg(color.rgba(), 8, 16, QLatin1Char('0')).arg(up ? u"up" : u"down");
    if (const auto found = written.constFind(key); found != written.constEnd())
        return *found;
    if (!folder.isValid()) {
        log::logFailure(log::ui(), u"AppThemes.arrowFile",
                        QStringLiteral("no folder for the field arrows: %1").arg(folder.errorString()));
        return written[key] = QString();
    }
    // Twice the size it is shown at, for high-density screens.
    QImage image(20, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        if (up)
            painter.drawPolygon(QPolygonF({QPointF(1, 11), QPointF(19, 11), QPointF(10, 1)}));
        else
            painter.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(19, 1), QPointF(10, 11)}));
    }
    const QByteArray bytes = themeArrowPngBytes(image);
    const QString path = folder.filePath(QStringLiteral("arrow-%1.png").arg(key));
    // Written plainly, not made durable: the folder is this process's and
    // goes with it, and the path is handed out only once the file is whole.
    // Syncing each arrow to disk held the first frame for milliseconds.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        log::logFailure(log::ui(), u"AppThemes.arrowFile",
                        QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        file.remove();
        return written[key] = QString();
    }
    return written[key] = path;
}

QString px(double value)
{
    return QString::number(value) + QStringLiteral("px");
}

QString weightCss(int weight)
{
    return QString::number(weight);
}

QString buildStyleSheet(const AppTheme& t)
{
    const ColorScheme& c = t.colors;
    const ComponentStyle& s = t.components;
    QString css;
    auto add = [&css](const QString& rule) { css += rule + QLatin1Char('\n'); };

    // Buttons: the filled form is the default, variants by property.
    const QString buttonFont = QStringLiteral("font-size: %1; font-weight: %2;")
                                   .arg(px(s.buttonTextSize), weightCss(s.buttonTextBold ? QFont::Bold : QFont::Medium));
    const QString border = s.buttonBorderWidth > 0
                               ? QStringLiteral("border: %1 solid %2;").arg(px(s.buttonBorderWidth), cssColor(s.buttonBorder))
                               // A border in the fill colour: the sheet rounds
                               // corners only for bordered buttons.
                               : QStringLiteral("border: 1px solid %1;").arg(cssColor(s.buttonBackground));
    add(QStringLiteral("QPushButton { background-color: %1; color: %2; %3 border-radius: %4; padding: 8px 20px; "
                       "min-height: 22px; %5 }")
            .arg(cssColor(s.buttonBackground), cssColor(s.buttonForeground), border, px(s.buttonRadius), buttonFont));
    add(QStringLiteral("QPushButton:hover { background-color: %1; border-color: %1; }")
            .arg(cssColor(s.buttonBackground.lighter(c.dark ? 108 : 125))));
    add(QStringLiteral("QPushButton:pressed { background-color: %1; border-color: %1; }")
            .arg(cssColor(s.buttonBackground.darker(c.dark ? 95 : 115))));
    add(QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; border-color: %1; }")
            .arg(cssColor(withAlpha(c.onSurface, 0.12)), cssColor(withAlpha(c.onSurface, 0.38))));
    add(QStringLiteral("QPushButton[variant=\"tonal\"] { background-color: %1; color: %2; border: 1px solid %1; }")
            .arg(cssColor(c.secondaryContainer), cssColor(c.onSecondaryContainer)));
    add(QStringLiteral("QPushButton[variant=\"tonal\"]:hover { background-color: %1; border-color: %1; }")
            .arg(cssColor(c.secondaryContainer.darker(106))));
    const QString textFont = QStringLiteral("font-size: %1; font-weight: %2;")
                                 .arg(px(s.textButtonSize), weightCss(s.textButtonBold ? QFont::Bold : QFont::Medium));
    add(QStringLiteral("QPushButton[variant=\"text\"], QPushButton[variant=\"destructiveText\"] { background-color: "
                       "transparent; color: %1; border: none; padding: 8px 12px; %2 }")
            .arg(cssColor(s.textButtonForeground), textFont));
    add(QStringLiteral("QPushButton[variant=\"destructiveText\"] { color: %1; }").arg(cssColor(c.error)));
    add(QStringLiteral("QPushButton[variant=\"text\"]:hover, QPushButton[variant=\"destructiveText\"]:hover, "
                       "QPushButton[variant=\"outlined\"]:hover { background-color: %1; }")
            .arg(cssColor(withAlpha(c.primary, 0.08))));
    add(QStringLiteral("QPushButton[variant=\"outlined\"] { background-color: transparent; color: %1; border: %2 solid "
                       "%3; }")
            .arg(cssColor(s.textButtonForeground), px(std::max(1, s.buttonBorderWidth)),
                 cssColor(s.buttonBorderWidth > 0 ? s.buttonBorder : c.outline)));
    add(QStringLiteral("QPushButton[variant=\"destructive\"] { background-color: %1; color: %2; border-color: %1; }")
            .arg(cssColor(c.error), cssColor(c.onError)));
    add(QStringLiteral("QPushButton[variant=\"text\"]:disabled, QPushButton[variant=\"outlined\"]:disabled { "
                       "background-color: transparent; color: %1; }")
            .arg(cssColor(withAlpha(c.onSurface, 0.38))));

    // Text fields: outlined; the focused border is wider, and the padding
    // shrinks by the same amount so the text does not move.
    const int focusGrow = s.fieldFocusedBorderWidth - s.fieldBorderWidth;
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    // Selected text keeps the field's text colour: on the light wash of the
    // selection the palette's text-on-primary (white) could not be read.
    add(QStringLiteral("%1 { background-color: %2; color: %3; border: %4 solid %5; border-radius: %6; padding: %7 %8; "
                       "selection-background-color: %9; selection-color: %3; }")
            .arg(fields, cssColor(c.surfaceContainerLowest), cssColor(c.onSurface), px(s.fieldBorderWidth),
                 cssColor(s.fieldBorder), px(s.fieldRadius), px(6 + focusGrow), px(8 + focusGrow))
            .arg(cssColor(withAlpha(c.primary, 0.3))));
    add(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, "
                       "QComboBox:focus { border: %1 solid %2; padding: 6px 8px; }")
            .arg(px(s.fieldFocusedBorderWidth), cssColor(s.fieldFocusedBorder)));
    add(QStringLiteral("QLineEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled { "
                       "color: %1; border-color: %2; }")
            .arg(cssColor(withAlpha(c.onSurface, 0.38)), cssColor(withAlpha(c.onSurface, 0.12))));
    // A combo's list opens below or above it as a plain list the height of
    // its entries: the style's menu-like list, laid over the chosen entry,
    // shrank to one row with scroll arrows in a combo a screen had padded.
    add(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    add(QStringLiteral("QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; "
                       "width: 20px; border: none; background: transparent; }"));
    add(QStringLiteral("QComboBox::down-arrow { image: url(%1); width: 10px; height: 6px; }")
            .arg(arrowFile(c.onSurfaceVariant, false)));
    add(QStringLiteral("QComboBox::down-arrow:disabled { image: url(%1); }")
            .arg(arrowFile(withAlpha(c.onSurface, 0.38), false)));
    // A number field's step buttons: the field's border and padding leave
    // the style's own buttons a sliver, so they get a column of their own
    // with arrows like the combo's.
    add(QStringLiteral("QAbstractSpinBox { padding-right: %1; } QAbstractSpinBox:focus { padding-right: 24px; }")
            .arg(px(24 + focusGrow)));
    add(QStringLiteral("QAbstractSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; "
                       "width: 22px; border: none; background: transparent; }"));
    add(QStringLiteral("QAbstractSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; "
                       "width: 22px; border: none; background: transparent; }"));
    add(QStringLiteral("QAbstractSpinBox::up-arrow { image: url(%1); width: 10px; height: 6px; }")
            .arg(arrowFile(c.onSurfaceVariant, true)));
    add(QStringLiteral("QAbstractSpinBox::down-arrow { image: url(%1); width: 10px; height: 6px; }")
            .arg(arrowFile(c.onSurfaceVariant, false)));
    add(QStringLiteral("QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: url(%1); }")
            .arg(arrowFile(withAlpha(c.onSurface, 0.38), true)));
    add(QStringLiteral("QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: url(%1); }")
            .arg(arrowFile(withAlpha(c.onSurface, 0.38), false)));
    add(QStringLiteral("QComboBox QAbstractItemView { background-color: %1; color: %2; border: %3 solid %4; "
                       "selection-background-color: %5; selection-color: %2; outline: none; }")
            .arg(cssColor(c.surfaceContainerLowest), cssColor(c.onSurface), px(s.fieldBorderWidth),
                 cssColor(s.fieldBorder), cssColor(withAlpha(c.primary, 0.16))));
    add(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 28px; padding: 0 8px; }"));
    add(QStringLiteral("QLineEdit[invalid=\"true\"] { border-color: %1; }").arg(cssColor(c.error)));
    add(QStringLiteral("QLabel[role=\"fieldLabel\"] { color: %1; font-weight: %2; }")
            .arg(cssColor(c.onSurfaceVariant), weightCss(s.fieldLabelBold ? QFont::Bold : QFont::Normal)));

    // Text styles and tones.
    for (TextRole role : {TextRole::headlineMedium, TextRole::headlineSmall, TextRole::titleLarge, TextRole::titleMedium,
                          TextRole::titleSmall, TextRole::bodyLarge, TextRole::bodyMedium, TextRole::bodySmall,
                          TextRole::labelLarge, TextRole::labelMedium, TextRole::labelSmall}) {
        const TextStyle& ts = t.text.forRole(role);
        add(QStringLiteral("*[textStyle=\"%1\"] { font-size: %2; font-weight: %3; color: %4; }")
                .arg(textRoleName(role), px(ts.pixelSize), weightCss(ts.weight), cssColor(ts.color)));
    }
    add(QStringLiteral("*[tone=\"muted\"] { color: %1; }").arg(cssColor(c.onSurfaceVariant)));
    add(QStringLiteral("*[tone=\"primary\"] { color: %1; }").arg(cssColor(c.primary)));
    add(QStringLiteral("*[tone=\"error\"] { color: %1; }").arg(cssColor(c.error)));

    add(QStringLiteral("QFrame[role=\"divider\"] { background-color: %1; border: none; min-height: %2; max-height: "
                       "%2; }")
            .arg(cssColor(s.divider), px(s.dividerWidth)));
    add(QStringLiteral("QWidget[role=\"topBar\"] { background-color: %1; color: %2; }")
            .arg(cssColor(s.barBackground), cssColor(s.barForeground)));
    add(QStringLiteral("QWidget[role=\"topBar\"] QLabel { color: %1; }").arg(cssColor(s.barForeground)));

    add(QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; padding: 4px 8px; }")
            .arg(cssColor(c.inverseSurface), cssColor(c.onInverseSurface)));
    add(QStringLiteral("QMenu { background-color: %1; color: %2; border: %3; padding: 4px 0; }")
            .arg(cssColor(c.surfaceContainer), cssColor(c.onSurface),
                 t.mode == AppThemeMode::highContrast ? QStringLiteral("2px solid black")
                                                       : QStringLiteral("1px solid ") + cssColor(c.outlineVariant)));
    add(QStringLiteral("QMenu::item { padding: 8px 24px 8px 16px; } QMenu::item:selected { background-color: %1; }")
            .arg(cssColor(withAlpha(c.onSurface, 0.08))));
    add(QStringLiteral("QMenu::item:disabled { color: %1; }").arg(cssColor(c.onSurfaceVariant)));
    add(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 10px 16px; border: none; "
                       "border-bottom: 3px solid transparent; }")
            .arg(cssColor(c.onSurfaceVariant)));
    add(QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: 3px solid %1; }").arg(cssColor(c.primary)));
    add(QStringLiteral("QProgressBar { border: none; background-color: %1; border-radius: 2px; max-height: 4px; "
                       "text-align: center; } QProgressBar::chunk { background-color: %2; border-radius: 2px; }")
            .arg(cssColor(c.surfaceContainerHighest), cssColor(c.primary)));
    // Scroll bars: a slim thumb in the text's colour over a clear track.
    // Fusion's bar, under these palettes, drew a pale thumb in a darker
    // groove, which reads the wrong way round: the dark part looked like the
    // one that moves. The wheel, the keyboard and the track scroll, so the
    // arrow buttons go.
    const bool heavy = t.mode == AppThemeMode::highContrast;
    const QColor thumb = heavy ? c.onSurface : withAlpha(c.onSurfaceVariant, 0.45);
    const QColor thumbActive = heavy ? c.onSurface : withAlpha(c.onSurfaceVariant, 0.7);
    add(QStringLiteral("QScrollBar { background: transparent; border: none; margin: 0; } "
                       "QScrollBar:vertical { width: 12px; } QScrollBar:horizontal { height: 12px; }"));
    add(QStringLiteral("QScrollBar::handle { background-color: %1; border-radius: 4px; margin: 2px; } "
                       "QScrollBar::handle:vertical { min-height: 32px; } "
                       "QScrollBar::handle:horizontal { min-width: 32px; }")
            .arg(cssColor(thumb)));
    add(QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed { background-color: %1; }")
            .arg(cssColor(thumbActive)));
    add(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; "
                       "background: none; } QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));

    // The kit's own widgets paint their shapes themselves (cards, chips,
    // badges, the floating button); these rules style their inner parts.
    add(QStringLiteral("orvello--AppDialog { background-color: %1; }").arg(cssColor(c.surfaceContainerHigh)));
    add(QStringLiteral("orvello--Banner QLabel { color: %1; font-size: 14px; }").arg(cssColor(s.bannerForeground)));
    add(QStringLiteral("orvello--Banner QPushButton { background-color: transparent; color: %1; border: none; "
                       "padding: 6px 10px; font-weight: %2; }")
            .arg(cssColor(s.bannerAction), weightCss(QFont::Bold)));
    add(QStringLiteral("orvello--Banner QPushButton:hover { background-color: %1; }")
            .arg(cssColor(withAlpha(s.bannerAction, 0.12))));
    return css;
}

std::unique_ptr<AppTheme> build(AppThemeMode mode)
{
    auto theme = std::make_unique<AppTheme>();
    theme->mode = mode;
    switch (mode) {
    case AppThemeMode::light:
        theme->colors = navyLightScheme();
        theme->components = currentComponents(theme->colors);
        theme->text = currentText(theme->colors);
        break;
    case AppThemeMode::dark:
        theme->colors = navyDarkScheme();
        theme->components = currentComponents(theme->colors);
        theme->text = currentText(theme->colors);
        break;
    case AppThemeMode::classic:
        theme->currentComponentStyle = false;
        theme->colors = classicScheme();
        theme->components = classicComponents(theme->colors);
        theme->text = classicText(theme->colors);
        break;
    case AppThemeMode::highContrast:
        theme->colors = highContrastScheme();
        theme->components = highContrastComponents(theme->colors);
        theme->text = highContrastText(theme->colors);
        break;
    }
    theme->font = QFont(AppThemes::fontFamily());
    theme->font.setPixelSize(14);
    theme->palette = buildPalette(theme->colors, theme->components);
    theme->styleSheet = buildStyleSheet(*theme);
    return theme;
}

const AppTheme* g_current = nullptr;


} // namespace

QFont TextStyle::font() const
{
    QFont f(AppThemes::fontFamily());
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

namespace {
// One row per role, in the enum's order: the style member it reads and the
// name style sheets select it by.
struct TextRoleRow {
    TextRole role;
    TextStyle TextStyles::*member;
    const char* name;
};

constexpr TextRoleRow kTextRoles[] = {
    {TextRole::headlineMedium, &TextStyles::headlineMedium, "headlineMedium"},
    {TextRole::headlineSmall, &TextStyles::headlineSmall, "headlineSmall"},
    {TextRole::titleLarge, &TextStyles::titleLarge, "titleLarge"},
    {TextRole::titleMedium, &TextStyles::titleMedium, "titleMedium"},
    {TextRole::titleSmall, &TextStyles::titleSmall, "titleSmall"},
    {TextRole::bodyLarge, &TextStyles::bodyLarge, "bodyLarge"},
    {TextRole::bodyMedium, &TextStyles::bodyMedium, "bodyMedium"},
    {TextRole::bodySmall, &TextStyles::bodySmall, "bodySmall"},
    {TextRole::labelLarge, &TextStyles::labelLarge, "labelLarge"},
    {TextRole::labelMedium, &TextStyles::labelMedium, "labelMedium"},
    {TextRole::labelSmall, &TextStyles::labelSmall, "labelSmall"},
};

const TextRoleRow& textRoleRow(TextRole role)
{
    const auto index = static_cast<size_t>(role);
    static_assert(std::size(kTextRoles) == static_cast<size_t>(TextRole::labelSmall) + 1);
    static_assert([] {
        for (size_t i = 0; i < std::size(kTextRoles); ++i)
            if (static_cast<size_t>(kTextRoles[i].role) != i)
                return false;
        return true;
    }());
    return index < std::size(kTextRoles) ? kTextRoles[index] : kTextRoles[static_cast<size_t>(TextRole::bodyMedium)];
}
} // namespace

const TextStyle& TextStyles::forRole(TextRole role) const
{
    return this->*(textRoleRow(role).member);
}

const AppTheme& AppThemes::forMode(AppThemeMode mode)
{
    // Single UI thread: plain lazy slots are enough.
    static std::array<std::unique_ptr<AppTheme>, kAllThemeModes.size()> built;
    std::unique_ptr<AppTheme>& slot = built[static_cast<size_t>(mode)];
    if (!slot)
        slot = build(mode);
    return *slot;
}

void AppThemes::apply(AppThemeMode mode)
{
    const AppTheme& theme = forMode(mode);
    g_current = &theme;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Fusion draws from the palette alone, so the platform's own light or
    // dark setting never leaks into the chosen theme.
    // (Once: with a style sheet set, style() is the sheet's wrapper.)
    static bool fusionSet = false;
    if (!fusionSet) {
        QApplication::setStyle(new OutlinedIndicatorStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        installWheelGuard();
        fusionSet = true;
    }
    QApplication::setFont(theme.font);
    QApplication::setPalette(theme.palette);
    app->setStyleSheet(theme.styleSheet);
    // Widgets that paint from current() are told to repaint.
    for (QWidget* w : QApplication::allWidgets())
        w->update();
}

const AppTheme& AppThemes::current()
{
    return g_current ? *g_current : forMode(AppThemeMode::light);
}

QString AppThemes::fontFamily()
{
    return QStringLiteral("Noto Sans");
}

QString textRoleName(TextRole role)
{
    return QString::fromLatin1(textRoleRow(role).name);
}

namespace {
void setStyleProperty(QWidget* widget, const char* name, const QString& value)
{
    if (!widget)
        return;
    widget->setProperty(name, value);
    // Property selectors are matched at polish time only. A widget not yet
    // polished matches them at its first polish; polishing it now would
    // only be undone when it is put in its window.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    if (QStyle* st = widget->style()) {
        st->unpolish(widget);
        st->polish(widget);
    }
}
} // namespace

void setTextStyle(QWidget* widget, TextRole role)
{
    setStyleProperty(widget, "textStyle", textRoleName(role));
}

void setTextTone(QWidget* widget, TextTone tone)
{
    static const char* names[] = {"", "muted", "primary", "error"};
    setStyleProperty(widget, "tone", QString::fromLatin1(names[static_cast<int>(tone)]));
}

void setButtonVariant(QWidget* button, ButtonVariant variant)
{
    static const char* names[] = {"", "tonal", "outlined", "text", "destructive", "destructiveText"};
    setStyleProperty(button, "variant", QString::fromLatin1(names[static_cast<int>(variant)]));
}

QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace orvello
