#pragma once

// The one writer behind every printable report of the app: A4 portrait, one
// font family per writer (Noto Sans unless told), content that flows from
// page to page and a footer with "Page n of total" on every page (or, when
// asked, a header of the report's own on every page and no footer).
//
// A report is a list of elements (text, boxes, columns, rows, tables,
// images) added top to bottom; the writer lays them out once to learn the
// page count, then paints every page with its footer. Tables split between
// rows and repeat their header row; columns and boxes split between their
// children; anything else moves whole to the next page.
//
//     using namespace orvello::pdf;
//     PdfReportWriter writer;
//     writer.setTitle(u"Trip - Receipts"_s);
//     writer.setFooterText(u"Trip"_s);
//     writer.add(headerBand(u"Trip"_s, {u"Generated 5 Mar 2025"_s}));
//     writer.addSpace(16);
//     writer.add(sectionTitle(u"Receipts"_s));
//     writer.add(image(picture, QSizeF(460, 600)));
//     const QByteArray pdf = writer.write(); // throws PdfReportError
//
// Sizes are in PDF points (1/72 inch).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;
class QRectF;
class QFont;

namespace orvello::pdf {

// Why a report could not be written: a font missing, a page that could not
// be drawn. No bytes are produced when it is thrown.
class PdfReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reports' shared palette.
namespace colors {
inline const QColor accent{0x15, 0x65, 0xC0};
inline const QColor lightGrey{0xF5, 0xF5, 0xF5};
inline const QColor splitHeaderGrey{0xEE, 0xEE, 0xEE};
inline const QColor borderGrey{0xBD, 0xBD, 0xBD};
inline const QColor darkGrey{0x42, 0x42, 0x42};
inline const QColor grey{0x61, 0x61, 0x61};
inline const QColor midGrey{0x75, 0x75, 0x75};
inline const QColor green{0x38, 0x8E, 0x3C};
inline const QColor red{0xC6, 0x28, 0x28};
inline const QColor orange{0xF5, 0x7F, 0x17};
inline const QColor lightGreen{0xE8, 0xF5, 0xE9};
} // namespace colors

// The faces a report can be set in. Each comes from a Debian font package
// and is registered with Qt from its files the first time it is used.
enum class FontFamily {
    notoSans,  // fonts-noto-core: the app's own typeface
    nimbusSans, // fonts-urw-base35: Helvetica's metric twin
    // fonts-noto-core: check boxes, arrows and other signs the text faces
    // lack (☐ ☑)
    notoSansSymbols2,
};

struct TextStyle {
    double size = 8;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    // None: the writer's family.
    std::optional<FontFamily> family = std::nullopt;
    bool strikeOut = false;

    TextStyle withColor(QColor c) const
    {
        TextStyle s = *this;
        s.color = c;
        return s;
    }
    TextStyle withBold(bool b = true) const
    {
        TextStyle s = *this;
        s.bold = b;
        return s;
    }
    TextStyle withFamily(FontFamily f) const
    {
        TextStyle s = *this;
        s.family = f;
        return s;
    }
};

enum class Align { left, center, right };

struct Edges {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    static Edges all(double v) { return {v, v, v, v}; }
    static Edges symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
};

// What the layout measures against: the PDF device, so that widths match
// what is painted, the writer's font family and the height a page offers.
class LayoutContext {
public:
    explicit LayoutContext(QPaintDevice* device, FontFamily family = FontFamily::notoSans, double pageRoom = 0)
        : device_(device)
        , family_(family)
        , pageRoom_(pageRoom)
    {
    }
    QPaintDevice* device() const { return device_; }
    // Registers the style's family first when needed; throws PdfReportError
    // when its files are missing.
    QFont font(const TextStyle& style) const;
    FontFamily family() const { return family_; }
    // The content height of one page; 0 when not known.
    double pageRoom() const { return pageRoom_; }

private:
    QPaintDevice* device_;
    FontFamily family_;
    double pageRoom_;
};

class Element;
using ElementPtr = std::shared_ptr<const Element>;

class Element {
public:
    virtual ~Element() = default;
    virtual double height(const LayoutContext& ctx, double width) const = 0;
    virtual void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const = 0;
    // The width the element needs when it is not stretched (rows use it for
    // columns of flex 0).
    virtual double naturalWidth(const LayoutContext& ctx) const;
    // A first part no taller than `available` and the rest, or none when the
    // element cannot be split there and moves whole.
    virtual std::optional<std::pair<ElementPtr, ElementPtr>> split(
        const LayoutContext& ctx, double width, double available) const;
    // Space that is dropped at the top of a page.
    virtual bool isSpace() const { return false; }
    // A title or caption that never ends a page without what follows it.
    virtual bool keepsWithNext() const { return false; }
};

// `element`, kept on the page of the element after it.
ElementPtr keepWithNext(ElementPtr element);

// Wrapped text.
ElementPtr text(QString content, TextStyle style = {}, Align align = Align::left);
// Wrapped text that may break between its lines at the foot of a page, for
// text that can run longer than a page (a note, a description).
ElementPtr flowingText(QString content, TextStyle style = {}, Align align = Align::left);
// `element` moved whole to the next page when it does not fit on the rest
// of this one, and split only when it is taller than a page.
ElementPtr keepTogether(ElementPtr element);
ElementPtr space(double height);
// A horizontal line across the width.
ElementPtr rule(double thickness, QColor color);

enum class Corners { all, top };
struct BoxStyle {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
    Corners rounded = Corners::all;
    Edges padding;
    // Dash and gap lengths in points, alternating; empty draws a solid
    // border.
    std::vector<double> borderDashes;
};
ElementPtr box(ElementPtr child, BoxStyle style);

// Children one below the other, `gap` apart.
ElementPtr column(std::vector<ElementPtr> children, double gap = 0);

enum class VAlign { top, center };
// Children side by side; each takes its share of the width by `flex`, a
// flex of 0 takes the child's natural width.
ElementPtr row(std::vector<ElementPtr> children, std::vector<double> flex, double gap = 0, VAlign valign = VAlign::top);
// Holds its child to exactly `width`, whatever its content measures, so
// that a row gives it the same column on every line.
ElementPtr fixedWidth(ElementPtr child, double width);

// A picture scaled to fit within `maxSize` (and the width) with its
// proportions kept, centred.
ElementPtr image(QImage picture, QSizeF maxSize);

struct TableCell {
    QString text;
    TextStyle style;
    Align align = Align::left;
};
struct Table {
    std::vector<double> widths; // relative
    std::optional<std::vector<TableCell>> header;
    QColor headerFill = colors::lightGrey;
    std::vector<std::vector<TableCell>> rows;
    double borderWidth = 0.5;
    QColor borderColor = Qt::black;
    Edges headerPadding = Edges::symmetric(6, 4);
    Edges cellPadding = Edges::symmetric(6, 3);
};
// Splits between rows; the header row is repeated on the next page.
ElementPtr table(Table table);

// The reports' blocks: a rounded band in `fill` with the title in white
// bold 22 pt and each line below in white 10 pt.
ElementPtr headerBand(QString title, QStringList lines, QColor fill = colors::accent);
// Bold 12 pt text underlined 4 pt below by a 1.5 pt rule, both in `color`;
// kept with what follows it.
ElementPtr sectionTitle(QString title, QColor color = colors::accent);
// Header cell: bold 8 pt dark grey. Body cell: regular 8 pt unless given.
TableCell headerCell(QString text, Align align = Align::left);
TableCell cell(QString text, TextStyle style = {}, Align align = Align::left);

class PdfReportWriter {
public:
    // A4 portrait: 595.28 x 841.89 pt.
    static constexpr double kPageWidth = 595.28;
    static constexpr double kPageHeight = 841.89;

    PdfReportWriter();

    void setTitle(QString title) { title_ = std::move(title); }
    void setAuthor(QString author) { author_ = std::move(author); }
    // Default: 28 pt left, top and right, 36 pt at the bottom.
    void setMargins(QMarginsF margins) { margins_ = margins; }
    // The footer's left text; the right reads "Page n of total".
    void setFooterText(QString text) { footerText_ = std::move(text); }
    // A report without a footer gives its room to the content.
    void setFooterShown(bool shown) { footerShown_ = shown; }
    // Default: 7 pt in mid grey below a thin rule across the width.
    void setFooterStyle(TextStyle style) { footerStyle_ = std::move(style); }
    void setFooterRuleShown(bool shown) { footerRuleShown_ = shown; }
    // Painted at the top of every page; the content starts below it.
    void setPageHeader(ElementPtr header) { pageHeader_ = std::move(header); }
    // What every text without a family of its own is set in.
    void setFontFamily(FontFamily family) { family_ = family; }
    FontFamily fontFamily() const { return family_; }

    void add(ElementPtr element);
    void addSpace(double height);

    double contentWidth() const { return kPageWidth - margins_.left() - margins_.right(); }

    // Lays out and paints the whole document; throws PdfReportError.
    QByteArray write() const;
    // The page count of the last write().
    int pageCount() const { return pages_; }

    // Registers the faces of `family` once; throws PdfReportError naming the
    // missing file and its package. Called by write() and by the layout.
    static void loadFonts(FontFamily family = FontFamily::notoSans);
    // Where the Noto faces are read from; the default is Debian's
    // /usr/share/fonts/truetype/noto. Tests point it elsewhere.
    static void setFontDirectory(QString directory);
    // Where the faces of `family` are read from.
    static void setFontDirectory(FontFamily family, QString directory);
    // The Qt family name of `family`, once loaded.
    static QString familyName(FontFamily family);

private:
    QString title_;
    QString author_;
    QMarginsF margins_{28, 28, 28, 36};
    QString footerText_;
    bool footerShown_ = true;
    TextStyle footerStyle_{7, false, false, colors::midGrey};
    bool footerRuleShown_ = true;
    ElementPtr pageHeader_;
    FontFamily family_ = FontFamily::notoSans;
    std::vector<ElementPtr> content_;
    mutable int pages_ = 0;
};

} // namespace orvello::pdf
