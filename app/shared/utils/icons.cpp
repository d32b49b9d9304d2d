/*
 * Turns icon names or stored code points into glyphs of the Material icon font, and offers them as
 * QIcons, painted text and labels. The Icons singleton loads the font and parses the name table
 * once, on first use. A name then goes through codePoint() and glyphFor() to become a
 * one-character text, which is drawn with the font from Icons::font(). A name that is not in the
 * table gives an empty text, and from that a null QIcon. GlyphIconEngine keeps the text and colour
 * and draws them anew for each size.
 */
#include "app/shared/utils/icons.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/log.h"

#include <QFile>
#include <QFontDatabase>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace orvello {

namespace {

// Where Debian installs the font and its code-point table (the SCSS map
// "name": hex of the package).
const char* const kFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const char* const kCodePointFile = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";
const char* const kFamily = "Material Icons";

class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString glyph, QColor color)
        : glyph_(std::move(glyph))
        , color_(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (glyph_.isEmpty())
            return;
        // An invalid colour is resolved here and not in the constructor, since a stored theme
        // colour would go stale when the theme changes.
        QColor color = color_.isValid() ? color_ : AppThemes::current().components.icon;
        if (mode == QIcon::Disabled)
            color = withAlpha(color, 0.38);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(color);
        // The shorter side sets the glyph's size, so a 24x16 rectangle gets a 16 pixel glyph,
        // centred.
        painter->setFont(Icons::instance().font(std::min(rect.width(), rect.height())));
        painter->drawText(rect, Qt::AlignCenter, glyph_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new QPixmap has undefined pixels, and paint() draws only the glyph, so the background
        // must be cleared first.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // QIcon clones the engine when a shared icon is modified, so any field added to this class
    // must be copied here too.
    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_, color_); }
    QString key() const override { return QStringLiteral("orvello.glyph"); }
    bool isNull() override { return glyph_.isEmpty(); }

private:
    QString glyph_;
    QColor color_;
};

} // namespace

// The first call loads the font through QFontDatabase, which needs the QGuiApplication to exist
// already. Static initialisers must therefore not ask for icons.
Icons& Icons::instance()
{
    static Icons icons;
    return icons;
}

Icons::Icons()
{
    loadFont();
    loadCodePoints();
}

void Icons::loadFont()
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    // addApplicationFont() returns -1 on failure. The family name is taken from the file itself,
    // since QFont finds a font by that name.
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family_ = families.first();
    }
    // A system that already has the font installed can serve it under its usual family name even
    // if the file above did not load.
    if (family_.isEmpty() && QFontDatabase::families().contains(QString::fromLatin1(kFamily)))
        family_ = QString::fromLatin1(kFamily);
    if (family_.isEmpty())
        log::logFailure(log::ui(), u"Icons.loadFont",
                        QStringLiteral("the Material icon font is not installed (%1)").arg(QLatin1String(kFontFile)));
}

void Icons::loadCodePoints()
{
    QFile file(QString::fromLatin1(kCodePointFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log::logFailure(log::ui(), u"Icons.loadCodePoints",
                        QStringLiteral("cannot read the icon code points from %1: %2")
                            .arg(QLatin1String(kCodePointFile), file.errorString()));
        // The table stays empty, so every lookup by name finds nothing, while glyphFor() still
        // works for stored code points.
        return;
    }
    codePoints_ = parseCodePoints(file.readAll());
}

QHash<QString, char32_t> Icons::parseCodePoints(QByteArrayView text)
{
    // Scanned by hand rather than with a regular expression: the table has
    // some two thousand entries and is read while the first page is built.
    const auto isNameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Unlike std::isspace, this does not depend on the locale and is defined for negative char
    // values, which bytes above 0x7F can be.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };

    QHash<QString, char32_t> points;
    const qsizetype n = text.size();
    // Each quote is tried as the start of an entry. When a check below fails, the search resumes
    // just after that same quote, so a malformed entry cannot hide the next one. For `"add":
    // e145,` the name ends at index 4, the digits run from 7 to 10, and the value is 0xE145.
    for (qsizetype quote = text.indexOf('"'); quote >= 0; quote = text.indexOf('"', quote + 1)) {
        // "name" : hex, with a name of [a-z0-9_] and four to six hex digits.
        qsizetype i = quote + 1;
        while (i < n && isNameChar(text[i]))
            ++i;
        // Rejects an empty name, a name cut off by the end of the text and one with a character
        // outside the allowed set.
        if (i == quote + 1 || i >= n || text[i] != '"')
            continue;
        const QByteArrayView name = text.sliced(quote + 1, i - quote - 1);
        ++i;
        while (i < n && isSpace(text[i]))
            ++i;
        if (i >= n || text[i] != ':')
            continue;
        ++i;
        while (i < n && isSpace(text[i]))
            ++i;
        char32_t value = 0;
        int digits = 0;
        // Stops after six digits, so the value is at most 0xFFFFFF and cannot overflow; glyphFor()
        // turns away what lies beyond Unicode.
        for (; digits < 6 && i < n && hexValue(text[i]) >= 0; ++digits, ++i)
            value = value * 16 + char32_t(hexValue(text[i]));
        if (digits < 4)
            continue;
        // A name that occurs twice keeps its last value.
        points.insert(QString::fromLatin1(name), value);
        // The loop searches from quote + 1, which is now i, the first character after the digits.
        quote = i - 1;
    }
    return points;
}

QFont Icons::font(int pixelSize) const
{
    QFont f(family_.isEmpty() ? QString::fromLatin1(kFamily) : family_);
    // QFont refuses a pixel size of zero or less, which an empty paint rectangle would ask for.
    f.setPixelSize(std::max(1, pixelSize));
    // Without this, Qt could draw a glyph the font lacks from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

std::optional<char32_t> Icons::codePoint(const QString& name) const
{
    const auto it = codePoints_.constFind(name);
    if (it == codePoints_.constEnd())
        return std::nullopt;
    return *it;
}

QString Icons::glyph(const QString& name) const
{
    const std::optional<char32_t> cp = codePoint(name);
    return cp ? glyphFor(*cp) : QString();
}

QString Icons::glyphFor(char32_t codePoint)
{
    // 0x10FFFF is the last Unicode code point. The empty text returned here makes
    // iconForCodePoint() give a null icon.
    if (codePoint == 0 || codePoint > 0x10FFFF)
        return QString();
    return QString::fromUcs4(&codePoint, 1);
}

QIcon icon(const QString& name, const QColor& color)
{
    const QString glyph = Icons::instance().glyph(name);
    if (glyph.isEmpty())
        return QIcon();
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, color));
}

QIcon iconForCodePoint(char32_t codePoint, const QColor& color)
{
    const QString glyph = Icons::glyphFor(codePoint);
    if (glyph.isEmpty())
        return QIcon();
    return QIcon(new GlyphIconEngine(glyph, color));
}

QString iconGlyph(const QString& name)
{
    return Icons::instance().glyph(name);
}

QFont iconFont(int pixelSize)
{
    return Icons::instance().font(pixelSize);
}

void drawIconGlyph(QPainter* painter, const QRect& rect, const QString& name, const QColor& color, int pixelSize)
{
    painter->setFont(iconFont(pixelSize));
    painter->setPen(color);
    // An unknown name has an empty glyph, so nothing is drawn, though the font and pen have
    // changed.
    painter->drawText(rect, Qt::AlignCenter, iconGlyph(name));
}

QLabel* iconLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(iconGlyph(name), parent);
    // The name makes the label findable: "add" becomes "icon_add".
    label->setObjectName(QStringLiteral("icon_") + name);
    label->setFont(iconFont(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize, pixelSize);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    return label;
}

QLabel* iconBadge(const QString& name, int radius, const QColor& background, const QColor& foreground, QWidget* parent)
{
    QLabel* badge = iconLabel(name, radius, foreground, parent);
    // Replaces the fixed size iconLabel() set. With a radius of 20, a 20 pixel glyph sits in a
    // 40x40 label, and the 20 pixel border radius rounds that square into a circle.
    badge->setFixedSize(radius * 2, radius * 2);
    // One sheet for both colours: a second setStyleSheet would drop the
    // glyph's colour that iconLabel set.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: %3px; }")
                             .arg(cssColor(foreground), cssColor(background))
                             .arg(radius));
    return badge;
}

} // namespace orvello
