#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

class QLabel;
class QPainter;
class QRect;
class QWidget;

namespace orvello {

// The one door to the Material icon font (Debian's
// fonts-material-design-icons-iconfont). Icons are named as in the font's
// code-point table ("add", "check_circle", "group"); stored icons (a
// favourite's code point) go through glyphFor().
class Icons {
public:
    static Icons& instance();

    // False when the font could not be loaded; icons then come out empty
    // rather than as stray letters.
    bool isAvailable() const { return !family_.isEmpty(); }
    QString fontFamily() const { return family_; }
    QFont font(int pixelSize) const;

    std::optional<char32_t> codePoint(const QString& name) const;
    // The glyph text of `name`; empty for a name the font does not have.
    QString glyph(const QString& name) const;
    static QString glyphFor(char32_t codePoint);
    int nameCount() const { return static_cast<int>(codePoints_.size()); }

    // The code-point table's entries, `"name": hex`, wherever they stand in
    // the text; anything else is passed over.
    static QHash<QString, char32_t> parseCodePoints(QByteArrayView text);

private:
    Icons();
    void loadFont();
    void loadCodePoints();

    QString family_;
    QHash<QString, char32_t> codePoints_;
};

// An icon that paints the glyph at any size. Without a colour it takes the
// current theme's icon colour each time it is drawn, so it follows theme
// changes; disabled buttons show it faded.
QIcon icon(const QString& name, const QColor& color = QColor());
QIcon iconForCodePoint(char32_t codePoint, const QColor& color = QColor());
QString iconGlyph(const QString& name);
QFont iconFont(int pixelSize);
// Paints the named glyph centred in `rect`, in `color` at `pixelSize`; the
// painter keeps that font and pen.
void drawIconGlyph(QPainter* painter, const QRect& rect, const QString& name, const QColor& color, int pixelSize);
// A label showing one glyph. Without a colour it uses the label's text
// colour (the theme's, or a tone set with setTextTone).
QLabel* iconLabel(const QString& name, int pixelSize, const QColor& color = QColor(), QWidget* parent = nullptr);
// The glyph, `radius` pixels high, centred in a filled circle of that
// radius: the badge of the hub cards and of the layout editor's rows.
QLabel* iconBadge(const QString& name, int radius, const QColor& background, const QColor& foreground,
    QWidget* parent = nullptr);

} // namespace orvello
