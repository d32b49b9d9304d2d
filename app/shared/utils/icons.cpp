#include "app/shared/utils/icons.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/log.h"

#include <QFile>
#include <QFontDatabase>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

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
        QColor color = color_.isValid() ? color_ : AppThemes::current().components.icon;
        if (mode == QIcon::Disabled)
            color = withAlpha(color, 0.38);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(color);
        painter->setFont(Icons::instance().font(std::min(rect.width(), rect.height())));
        painter->drawText(rect, Qt::AlignCenter, glyph_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_, color_); }
    QString key() const override { return QStringLiteral("orvello.glyph"); }
    bool isNull() override { return glyph_.isEmpty(); }

private:
    QString glyph_;
    QColor color_;
};

} // namespace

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
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family_ = families.first();
    }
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
        return;
    }
    static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-fA-F]{4,6})"));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const uint value = m.captured(2).toUInt(&ok, 16);
        if (ok)
            codePoints_.insert(m.captured(1), static_cast<char32_t>(value));
    }
}

QFont Icons::font(int pixelSize) const
{
    QFont f(family_.isEmpty() ? QString::fromLatin1(kFamily) : family_);
    f.setPixelSize(std::max(1, pixelSize));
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
    if (codePoint == 0 || codePoint > 0x10FFFF)
        return QString();
    return QString::fromUcs4(&codePoint, 1);
}

QIcon icon(const QString& name, const QColor& color)
{
    const QString glyph = Icons::instance().glyph(name);
    if (glyph.isEmpty())
        return QIcon();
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

QLabel* iconLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(iconGlyph(name), parent);
    label->setObjectName(QStringLiteral("icon_") + name);
    label->setFont(iconFont(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize, pixelSize);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    return label;
}

} // namespace orvello
