/*
 * Lays out a tree of elements on A4 pages, in points, and returns the finished PDF as bytes.
 * PdfReportWriter::write works in two passes: the first measures the top-level elements and
 * places, splits or moves them to the next page, the second paints them once the page total is
 * known. Containers hand a width down through height, split and paint, so these three must agree
 * on the same geometry. LayoutContext supplies the device and font family, which keeps measured
 * and painted text alike. Font registration is shared by the whole process, happens on first use
 * and is guarded by one mutex.
 */
#include "app/shared/services/pdf_report_writer.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRectF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>

namespace orvello::pdf {

namespace {

struct FaceSet {
    const char* package;
    std::vector<const char*> files; // the regular face first
};

// The tables are built once and returned by reference, so callers may keep the result. The
// notoSans case breaks out to the final return, which also gives the function a result for a value
// outside the enumeration.
const FaceSet& facesOf(FontFamily family)
{
    static const FaceSet noto{"fonts-noto-core", {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSans-Italic.ttf"}};
    static const FaceSet nimbus{"fonts-urw-base35",
        {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf", "NimbusSans-Italic.otf", "NimbusSans-BoldItalic.otf"}};
    static const FaceSet symbols{"fonts-noto-core", {"NotoSansSymbols2-Regular.ttf"}};
    switch (family) {
    case FontFamily::nimbusSans:
        return nimbus;
    case FontFamily::notoSansSymbols2:
        return symbols;
    case FontFamily::notoSans:
        break;
    }
    return noto;
}

// The two directories are kept apart so that a change of setting is noticed: loadFonts registers
// the faces again when they differ. The name stays empty until a load has succeeded.
struct LoadedFamily {
    QString directory; // where the registered faces came from
    QString directoryWanted;
    QString name;
};

// The map is mutable state of the whole process, so callers hold fontsMutex for as long as they
// use a reference into it. The lambda fills in the Debian font directories once, on the first
// call.
std::map<FontFamily, LoadedFamily>& families()
{
    static std::map<FontFamily, LoadedFamily> loaded = [] {
        std::map<FontFamily, LoadedFamily> m;
        m[FontFamily::notoSans].directoryWanted = QStringLiteral("/usr/share/fonts/truetype/noto");
        m[FontFamily::notoSansSymbols2].directoryWanted = QStringLiteral("/usr/share/fonts/truetype/noto");
        m[FontFamily::nimbusSans].directoryWanted = QStringLiteral("/usr/share/fonts/opentype/urw-base35");
        return m;
    }();
    return loaded;
}

// Registration is global to the process; two reports written at once on
// different threads must not register the same faces twice.
std::mutex& fontsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Shared by measuring and painting. If only one side changed its flags, text would wrap
// differently from what was measured and would overflow or leave gaps.
constexpr int kTextFlags = Qt::TextWordWrap;

int alignFlag(Align align)
{
    switch (align) {
    case Align::center:
        return Qt::AlignHCenter;
    case Align::right:
        return Qt::AlignRight;
    case Align::left:
        break;
    }
    return Qt::AlignLeft;
}

// Wrapped text in a single style. It does not override split, so a text that does not fit goes
// whole to the next page; FlowingTextElement adds the breaking.
class TextElement : public Element {
public:
    TextElement(QString content, TextStyle style, Align align)
        : content_(std::move(content))
        , style_(std::move(style))
        , align_(align)
    {
    }
    double height(const LayoutContext& ctx, double width) const override
    {
        // A page is laid out by measuring the same texts again and again
        // (the rest of a column after every break, then the paint); each
        // text keeps its last answer.
        if (measured_.matches(ctx, width))
            return measured_.height;
        const QFontMetricsF metrics(ctx.font(style_), ctx.device());
        // Empty text still takes the height of one line, so a blank entry keeps its place.
        // Otherwise the text is wrapped in a rectangle 1e6 high, which leaves the height unlimited
        // in practice, and at least one point wide.
        const double h = content_.isEmpty()
            ? metrics.height()
            : metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), kTextFlags | alignFlag(align_), content_).height();
        measured_.keep(ctx, width, h);
        return h;
    }
    double naturalWidth(const LayoutContext& ctx) const override
    {
        // The natural width depends on no offered width, so -1 stands in as the key. In this
        // second cache the field called height holds the width that was found.
        if (natural_.matches(ctx, -1))
            return natural_.height;
        const QFontMetricsF metrics(ctx.font(style_), ctx.device());
        double widest = 0;
        // Lines are measured one by one because a line feed starts a new line when painted; the
        // widest decides. An advance of 41.3 gives 42 after rounding up and 43 with the extra
        // point.
        for (const QString& line : content_.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // A hair more than the advance, so the painter does not wrap the
        // last word because of rounding.
        const double w = std::ceil(widest) + 1;
        natural_.keep(ctx, -1, w);
        return w;
    }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override
    {
        painter.setFont(ctx.font(style_));
        painter.setPen(style_.color);
        painter.drawText(rect, kTextFlags | alignFlag(align_) | Qt::AlignTop, content_);
    }

private:
    // One measurement and what it was made for.
    struct Measured {
        const QPaintDevice* device = nullptr;
        FontFamily family = FontFamily::notoSans;
        double width = 0;
        double height = 0;
        bool known = false;
        // The text, style and alignment never change after construction, so device, family and
        // width are the whole key. A setter for one of the others would have to clear the cache.
        bool matches(const LayoutContext& ctx, double w) const
        {
            return known && device == ctx.device() && family == ctx.family() && width == w;
        }
        void keep(const LayoutContext& ctx, double w, double h)
        {
            device = ctx.device();
            family = ctx.family();
            width = w;
            height = h;
            known = true;
        }
    };

    // The measurements are mutable because height and naturalWidth are const but store their
    // answer here.
    QString content_;
    TextStyle style_;
    Align align_;
    mutable Measured measured_;
    mutable Measured natural_;
};

// Text that breaks between its lines at a page foot. The lines are found
// with the same wrapping the painter uses, so the two parts together show
// the lines of the whole.
class FlowingTextElement : public TextElement {
public:
    // The base class is constructed first and gets copies; only then are the arguments moved into
    // the members here. Moving them into the base would leave these members empty. The second set
    // is needed because the base keeps its own private.
    FlowingTextElement(QString content, TextStyle style, Align align)
        : TextElement(content, style, align)
        , content_(std::move(content))
        , style_(std::move(style))
        , align_(align)
    {
    }
    std::optional<std::pair<ElementPtr, ElementPtr>> split(
        const LayoutContext& ctx, double width, double available) const override
    {
        const std::vector<int> starts = lineStarts(ctx, width);
        // The most lines whose height, measured as the painter measures it,
        // fits; heights grow with the number of lines.
        std::size_t low = 1;
        // starts[k] is where line k begins, so cutting there leaves k lines in the head. Index 0
        // would give an empty head and is left out. With one line or none, high is 0 and the loop
        // does not run, so the text cannot be split.
        std::size_t high = starts.size() > 0 ? starts.size() - 1 : 0;
        std::optional<std::pair<QString, QString>> best;
        // Four lines of which two fit: low 1 and high 3 try mid 2, which fits, then mid 3, which
        // does not, and the search ends with two lines in best. As mid is at least 1, high cannot
        // fall below 0 and wrap round.
        while (low <= high) {
            const std::size_t mid = (low + high) / 2;
            auto parts = partsAt(starts[mid]);
            if (!parts.first.isEmpty() && TextElement(parts.first, style_, align_).height(ctx, width) <= available) {
                best = std::move(parts);
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        // Nothing in the head or nothing in the tail means there is no useful break; the caller
        // then moves the text to a fresh page.
        if (!best || best->second.isEmpty())
            return std::nullopt;
        return std::make_pair(ElementPtr(std::make_shared<FlowingTextElement>(std::move(best->first), style_, align_)),
            ElementPtr(std::make_shared<FlowingTextElement>(std::move(best->second), style_, align_)));
    }

    // Where each wrapped line begins, wrapped as the painter wraps.
    std::vector<int> lineStarts(const LayoutContext& ctx, double width) const
    {
        QString laidOut = content_;
        // A line feed breaks a line in a text layout only in this form; it
        // keeps every position where it was.
        laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(laidOut, ctx.font(style_), ctx.device());
        QTextOption option(Qt::Alignment(alignFlag(align_)));
        // A word wider than the column is broken inside, so a long unbroken string still yields
        // several lines to split between.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        std::vector<int> starts;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the next createLine, because it decides where this line
            // ends and so where the following one starts.
            line.setLineWidth(std::max(width, 1.0));
            starts.push_back(line.textStart());
        }
        layout.endLayout();
        return starts;
    }
    // The white space around the cut is dropped, as it would otherwise show as blank lines at the
    // foot or head of a page. For "a", two line feeds and "b" cut at position 2, the head is
    // trimmed to "a" and the tail loses its leading line feed and becomes "b".
    std::pair<QString, QString> partsAt(int position) const
    {
        QString head = content_.left(position);
        QString tail = content_.mid(position);
        while (!head.isEmpty() && head.back().isSpace())
            head.chop(1);
        if (tail.startsWith(QLatin1Char('\n')))
            tail.remove(0, 1);
        return {std::move(head), std::move(tail)};
    }

private:
    QString content_;
    TextStyle style_;
    Align align_;
};

// Refuses to split as long as its content would fit on an empty page, which makes the caller move
// it there whole. A page room of zero or less also means no split.
class KeepTogetherElement : public Element {
public:
    explicit KeepTogetherElement(ElementPtr inner)
        : inner_(std::move(inner))
    {
    }
    double height(const LayoutContext& ctx, double width) const override { return inner_->height(ctx, width); }
    double naturalWidth(const LayoutContext& ctx) const override { return inner_->naturalWidth(ctx); }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override { inner_->paint(painter, ctx, rect); }
    std::optional<std::pair<ElementPtr, ElementPtr>> split(
        const LayoutContext& ctx, double width, double available) const override
    {
        // Whole on the next page when a page can hold it.
        if (ctx.pageRoom() <= 0 || inner_->height(ctx, width) <= ctx.pageRoom())
            return std::nullopt;
        // Only content taller than a page gets here. With a room of 700, content of 300 moves
        // whole when 100 are left, but content of 900 starts in those 100 at once.
        return inner_->split(ctx, width, available);
    }
    bool keepsWithNext() const override { return inner_->keepsWithNext(); }

private:
    ElementPtr inner_;
};

// Paints nothing, yet isSpace matters to the layout: columns and write drop spaces at a page
// break, and a split whose second part is a space tells the caller that no real content is left.
class SpaceElement : public Element {
public:
    explicit SpaceElement(double height)
        : height_(height)
    {
    }
    double height(const LayoutContext&, double) const override { return height_; }
    void paint(QPainter&, const LayoutContext&, const QRectF&) const override { }
    bool isSpace() const override { return true; }

private:
    double height_;
};

// A filled bar as wide as the rectangle it gets. It has no natural width of its own, so in a row
// it needs a positive flex to be visible.
class RuleElement : public Element {
public:
    RuleElement(double thickness, QColor color)
        : thickness_(thickness)
        , color_(color)
    {
    }
    double height(const LayoutContext&, double) const override { return thickness_; }
    void paint(QPainter& painter, const LayoutContext&, const QRectF& rect) const override
    {
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), thickness_), color_);
    }

private:
    double thickness_;
    QColor color_;
};

// Padding, background and border around one child, which may be null. The border takes no room in
// the layout; it is drawn inside the rectangle, so padding smaller than the border width lets the
// child touch it.
class BoxElement : public Element {
public:
    BoxElement(ElementPtr child, BoxStyle style)
        : child_(std::move(child))
        , style_(std::move(style))
    {
    }
    double innerWidth(double width) const { return std::max(0.0, width - style_.padding.left - style_.padding.right); }
    double height(const LayoutContext& ctx, double width) const override
    {
        return style_.padding.top + style_.padding.bottom + (child_ ? child_->height(ctx, innerWidth(width)) : 0);
    }
    double naturalWidth(const LayoutContext& ctx) const override
    {
        return style_.padding.left + style_.padding.right + (child_ ? child_->naturalWidth(ctx) : 0);
    }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override
    {
        const bool filled = style_.fill.alpha() > 0;
        const bool bordered = style_.borderWidth > 0 && style_.border.alpha() > 0;
        if (filled || bordered) {
            // A pen is centred on its path. Moving the path in by half the width keeps the stroke
            // inside the rectangle: a border of 2 on a path 1 point in covers the outer 2 points.
            const double inset = bordered ? style_.borderWidth / 2 : 0;
            const QRectF outline = rect.adjusted(inset, inset, -inset, -inset);
            QPainterPath path;
            if (style_.radius <= 0) {
                path.addRect(outline);
            } else if (style_.rounded == Corners::all) {
                path.addRoundedRect(outline, style_.radius, style_.radius);
            } else {
                // Only the two top corners are rounded in this branch. Half the height is the
                // limit so that the arcs cannot reach below the middle of a low box.
                const double r = std::min(style_.radius, outline.height() / 2);
                path.moveTo(outline.left(), outline.bottom());
                path.lineTo(outline.left(), outline.top() + r);
                // Qt counts angles anticlockwise from three o'clock. Starting at 180 and sweeping
                // -90 runs clockwise from the left side to the top; the second arc goes on from 90
                // to the right side.
                path.arcTo(QRectF(outline.left(), outline.top(), 2 * r, 2 * r), 180, -90);
                path.lineTo(outline.right() - r, outline.top());
                path.arcTo(QRectF(outline.right() - 2 * r, outline.top(), 2 * r, 2 * r), 90, -90);
                path.lineTo(outline.right(), outline.bottom());
                path.closeSubpath();
            }
            // The state is restored before the child is painted, so the box's brush, pen and
            // antialiasing do not reach it.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(filled ? QBrush(style_.fill) : QBrush(Qt::NoBrush));
            QPen pen = bordered ? QPen(style_.border, style_.borderWidth) : QPen(Qt::NoPen);
            if (bordered && !style_.borderDashes.empty()) {
                // Qt measures a dash pattern in pen widths.
                QList<qreal> pattern;
                // A dash of 6 points on a border of 1.5 becomes 4. The division needs no check for
                // zero, since this branch runs only when bordered is true.
                for (double length : style_.borderDashes)
                    pattern << length / style_.borderWidth;
                pen.setCapStyle(Qt::FlatCap);
                pen.setDashPattern(pattern);
            }
            painter.setPen(pen);
            painter.drawPath(path);
            painter.restore();
        }
        if (child_) {
            const QRectF inner = rect.adjusted(style_.padding.left, style_.padding.top, -style_.padding.right, -style_.padding.bottom);
            child_->paint(painter, ctx, inner);
        }
    }
    std::optional<std::pair<ElementPtr, ElementPtr>> split(
        const LayoutContext& ctx, double width, double available) const override
    {
        if (!child_)
            return std::nullopt;
        // Both halves become complete boxes with their own padding and border, so top and bottom
        // padding are taken off the room before the child is asked to split.
        const double room = available - style_.padding.top - style_.padding.bottom;
        if (room <= 0)
            return std::nullopt;
        auto parts = child_->split(ctx, innerWidth(width), room);
        if (!parts)
            return std::nullopt;
        // The child has ended on this page and only space is left. Passing that space up unwrapped
        // keeps its isSpace mark visible to the caller and avoids an empty box on the next page.
        if (parts->second->isSpace())
            return std::make_pair(ElementPtr(std::make_shared<BoxElement>(parts->first, style_)), parts->second);
        return std::make_pair(ElementPtr(std::make_shared<BoxElement>(parts->first, style_)),
            ElementPtr(std::make_shared<BoxElement>(parts->second, style_)));
    }

private:
    ElementPtr child_;
    BoxStyle style_;
};

// Marks an element, such as a title, that should not stay alone at a page foot.
// ColumnElement::split acts on the mark, so the title and what it heads belong in the same column.
// As split is not overridden, the element itself is never divided.
class KeepWithNextElement : public Element {
public:
    explicit KeepWithNextElement(ElementPtr inner)
        : inner_(std::move(inner))
    {
    }
    double height(const LayoutContext& ctx, double width) const override { return inner_->height(ctx, width); }
    double naturalWidth(const LayoutContext& ctx) const override { return inner_->naturalWidth(ctx); }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override { inner_->paint(painter, ctx, rect); }
    bool keepsWithNext() const override { return true; }

private:
    ElementPtr inner_;
};

// Stacks its children at full width with a gap between neighbours. Children must not be null,
// since they are used without a check.
class ColumnElement : public Element {
public:
    ColumnElement(std::vector<ElementPtr> children, double gap)
        : children_(std::move(children))
        , gap_(gap)
    {
    }
    double height(const LayoutContext& ctx, double width) const override
    {
        double total = 0;
        for (std::size_t i = 0; i < children_.size(); ++i)
            total += children_[i]->height(ctx, width) + (i ? gap_ : 0);
        return total;
    }
    double naturalWidth(const LayoutContext& ctx) const override
    {
        double widest = 0;
        for (const ElementPtr& child : children_)
            widest = std::max(widest, child->naturalWidth(ctx));
        return widest;
    }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override
    {
        double y = rect.top();
        for (const ElementPtr& child : children_) {
            // The height is asked for at the same width the column was measured with, so the
            // positions match the total that height returned.
            const double h = child->height(ctx, rect.width());
            child->paint(painter, ctx, QRectF(rect.left(), y, rect.width(), h));
            y += h + gap_;
        }
    }
    // Finds the first child that does not fit, splits it if it can, and divides the children into
    // a head and a tail column. The clean-up that follows may move the break further up.
    std::optional<std::pair<ElementPtr, ElementPtr>> split(
        const LayoutContext& ctx, double width, double available) const override
    {
        double used = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            // With heights 20, 30 and 40, a gap of 5 and 70 available, the first two end at 55.
            // The third would start at 60 and end at 100, so it is asked to split within the
            // remaining 10.
            const double before = used + (i ? gap_ : 0);
            const double h = children_[i]->height(ctx, width);
            if (before + h <= available) {
                used = before + h;
                continue;
            }
            std::vector<ElementPtr> head(children_.begin(), children_.begin() + static_cast<std::ptrdiff_t>(i));
            std::vector<ElementPtr> tail;
            if (auto parts = children_[i]->split(ctx, width, available - before)) {
                head.push_back(parts->first);
                tail.push_back(parts->second);
            } else {
                // The first child neither fits nor splits, so nothing could stay on this page and
                // the column as a whole has to move.
                if (i == 0)
                    return std::nullopt;
                tail.push_back(children_[i]);
            }
            tail.insert(tail.end(), children_.begin() + static_cast<std::ptrdiff_t>(i) + 1, children_.end());
            // A title at the foot of the page goes over with what it heads.
            while (!head.empty() && (head.back()->isSpace() || head.back()->keepsWithNext())) {
                // The head is taken back from its end: titles go to the front of the tail, which
                // keeps their order, while spaces are discarded. If that empties the head, there
                // is no split.
                if (head.back()->keepsWithNext())
                    tail.insert(tail.begin(), head.back());
                head.pop_back();
            }
            if (head.empty())
                return std::nullopt;
            // Space left at the break would open the next page with a gap;
            // when only space is left, the column ends on this page.
            while (!tail.empty() && tail.front()->isSpace())
                tail.erase(tail.begin());
            // The empty space in second place signals to the caller that the column is complete
            // and the page can go on.
            if (tail.empty())
                return std::make_pair(ElementPtr(std::make_shared<ColumnElement>(std::move(head), gap_)), space(0));
            return std::make_pair(ElementPtr(std::make_shared<ColumnElement>(std::move(head), gap_)),
                ElementPtr(std::make_shared<ColumnElement>(std::move(tail), gap_)));
        }
        // Reached when the children all fit or there are none, so there is nothing to divide.
        return std::nullopt;
    }

private:
    std::vector<ElementPtr> children_;
    double gap_;
};

// Places children side by side. A row does not override split, so one that does not fit moves to
// the next page as a whole.
class RowElement : public Element {
public:
    RowElement(std::vector<ElementPtr> children, std::vector<double> flex, double gap, VAlign valign)
        : children_(std::move(children))
        , flex_(std::move(flex))
        , gap_(gap)
        , valign_(valign)
    {
        // Makes flex_ as long as children_, which the index loops in widths rely on. Missing
        // weights become 1, surplus ones are dropped.
        flex_.resize(children_.size(), 1.0);
    }
    // A weight of zero or less gives a child its natural width; the others share what is left in
    // proportion. With width 500, gap 10, weights 0, 1 and 3 and a first child of 80, the fixed
    // part is 100 and the others get 100 and 300.
    std::vector<double> widths(const LayoutContext& ctx, double width) const
    {
        std::vector<double> result(children_.size(), 0);
        double fixed = gap_ * static_cast<double>(children_.empty() ? 0 : children_.size() - 1);
        double flexTotal = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (flex_[i] <= 0) {
                result[i] = children_[i]->naturalWidth(ctx);
                fixed += result[i];
            } else {
                flexTotal += flex_[i];
            }
        }
        // When fixed children and gaps already exceed the width, the flexible ones get zero
        // instead of a negative width. The fixed ones are not shrunk.
        const double rest = std::max(0.0, width - fixed);
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (flex_[i] > 0)
                result[i] = rest * flex_[i] / flexTotal;
        return result;
    }
    double height(const LayoutContext& ctx, double width) const override
    {
        const std::vector<double> w = widths(ctx, width);
        double tallest = 0;
        for (std::size_t i = 0; i < children_.size(); ++i)
            tallest = std::max(tallest, children_[i]->height(ctx, w[i]));
        return tallest;
    }
    double naturalWidth(const LayoutContext& ctx) const override
    {
        double total = gap_ * static_cast<double>(children_.empty() ? 0 : children_.size() - 1);
        for (const ElementPtr& child : children_)
            total += child->naturalWidth(ctx);
        return total;
    }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override
    {
        const std::vector<double> w = widths(ctx, rect.width());
        double x = rect.left();
        for (std::size_t i = 0; i < children_.size(); ++i) {
            // Children keep their own height and are not stretched to the row, so a box beside a
            // taller neighbour ends earlier.
            const double h = children_[i]->height(ctx, w[i]);
            const double y = valign_ == VAlign::center ? rect.top() + (rect.height() - h) / 2 : rect.top();
            children_[i]->paint(painter, ctx, QRectF(x, y, w[i], h));
            x += w[i] + gap_;
        }
    }

private:
    std::vector<ElementPtr> children_;
    std::vector<double> flex_;
    double gap_;
    VAlign valign_;
};

// A picture scaled to fit a largest size and centred across the width it gets. It cannot be split.
class ImageElement : public Element {
public:
    ImageElement(QImage picture, QSizeF maxSize)
        : picture_(std::move(picture))
        , maxSize_(maxSize)
    {
    }
    // The single source of the printed size for height, naturalWidth and paint. The ratio of the
    // sides is kept, and small pictures are enlarged to the bound too. A null picture gives a zero
    // size, takes no height and is not painted.
    QSizeF fitted(double width) const
    {
        if (picture_.isNull() || picture_.width() <= 0 || picture_.height() <= 0)
            return {0, 0};
        const QSizeF bound(std::min(width, maxSize_.width()), maxSize_.height());
        return QSizeF(picture_.size()).scaled(bound, Qt::KeepAspectRatio);
    }
    double height(const LayoutContext&, double width) const override { return fitted(width).height(); }
    double naturalWidth(const LayoutContext&) const override { return fitted(maxSize_.width()).width(); }
    void paint(QPainter& painter, const LayoutContext&, const QRectF& rect) const override
    {
        const QSizeF size = fitted(rect.width());
        if (size.isEmpty())
            return;
        const QRectF target(rect.left() + (rect.width() - size.width()) / 2, rect.top(), size.width(), size.height());
        // A phone photo is far sharper than paper needs; 200 dpi at the
        // printed size keeps the file small.
        const QSize cap = (size * (200.0 / 72.0)).toSize();
        // A picture of 4000 by 3000 pixels printed at 200 by 150 points gets a cap of 556 by 417
        // pixels. Pictures within the cap are embedded as they are, never scaled up.
        const QImage drawn = picture_.width() > cap.width() || picture_.height() > cap.height()
            ? picture_.scaled(cap, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture_;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, drawn);
        painter.restore();
    }

private:
    QImage picture_;
    QSizeF maxSize_;
};

// A grid with an optional header that is repeated on the pages it continues on. Breaks fall
// between rows, never inside one.
class TableElement : public Element {
public:
    explicit TableElement(Table table)
        : table_(std::move(table))
    {
    }
    // The widths in the table are shares, not points: 1 and 3 across 400 give 100 and 300. Shares
    // that add up to zero give columns of zero width instead of a division by zero.
    std::vector<double> columnWidths(double width) const
    {
        const double total = std::accumulate(table_.widths.begin(), table_.widths.end(), 0.0);
        std::vector<double> result;
        for (double w : table_.widths)
            result.push_back(total > 0 ? width * w / total : 0);
        return result;
    }
    // The tallest cell sets the height of the row. The wrapping width and flags must match those
    // in paintRow, or text would run past the cell. Cells beyond the last column are ignored.
    double rowHeight(const LayoutContext& ctx, const std::vector<TableCell>& cells, const std::vector<double>& widths,
        const Edges& padding) const
    {
        double tallest = 0;
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            const QFontMetricsF metrics(ctx.font(cells[i].style), ctx.device());
            const double inner = std::max(1.0, widths[i] - padding.left - padding.right);
            const double h = cells[i].text.isEmpty()
                ? metrics.height()
                : metrics.boundingRect(QRectF(0, 0, inner, 1e6), kTextFlags | alignFlag(cells[i].align), cells[i].text).height();
            tallest = std::max(tallest, h);
        }
        // A row without cells still gets one line in the default style, so its empty frame stays
        // visible.
        if (cells.empty()) {
            const QFontMetricsF metrics(ctx.font(TextStyle{}), ctx.device());
            tallest = metrics.height();
        }
        return tallest + padding.top + padding.bottom;
    }
    double headerHeight(const LayoutContext& ctx, double width) const
    {
        return table_.header ? rowHeight(ctx, *table_.header, columnWidths(width), table_.headerPadding) : 0;
    }
    double height(const LayoutContext& ctx, double width) const override
    {
        const std::vector<double> widths = columnWidths(width);
        double total = headerHeight(ctx, width);
        for (const auto& r : table_.rows)
            total += rowHeight(ctx, r, widths, table_.cellPadding);
        return total;
    }
    void paintRow(QPainter& painter, const LayoutContext& ctx, const std::vector<TableCell>& cells,
        const std::vector<double>& widths, const Edges& padding, double x, double y, double h, const QColor& fill) const
    {
        // The fill goes first, in one piece across the row, so that text and borders lie on top of
        // it.
        if (fill.alpha() > 0)
            painter.fillRect(QRectF(x, y, std::accumulate(widths.begin(), widths.end(), 0.0), h), fill);
        double cx = x;
        // The loop runs over the columns, not the cells, so a row with too few cells still gets
        // its frames up to the right edge.
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (i < cells.size()) {
                const TableCell& c = cells[i];
                painter.setFont(ctx.font(c.style));
                painter.setPen(c.style.color);
                const QRectF inner(cx + padding.left, y + padding.top, std::max(1.0, widths[i] - padding.left - padding.right),
                    h - padding.top - padding.bottom);
                painter.drawText(inner, kTextFlags | alignFlag(c.align) | Qt::AlignTop, c.text);
            }
            if (table_.borderWidth > 0) {
                painter.save();
                painter.setPen(QPen(table_.borderColor, table_.borderWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(cx, y, widths[i], h));
                painter.restore();
            }
            cx += widths[i];
        }
    }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override
    {
        const std::vector<double> widths = columnWidths(rect.width());
        double y = rect.top();
        if (table_.header) {
            const double h = rowHeight(ctx, *table_.header, widths, table_.headerPadding);
            paintRow(painter, ctx, *table_.header, widths, table_.headerPadding, rect.left(), y, h, table_.headerFill);
            y += h;
        }
        for (const auto& r : table_.rows) {
            const double h = rowHeight(ctx, r, widths, table_.cellPadding);
            paintRow(painter, ctx, r, widths, table_.cellPadding, rect.left(), y, h, Qt::transparent);
            y += h;
        }
    }
    std::optional<std::pair<ElementPtr, ElementPtr>> split(
        const LayoutContext& ctx, double width, double available) const override
    {
        const std::vector<double> widths = columnWidths(width);
        // The header counts against the room from the start. With a header of 20, rows of 15 and
        // 60 available, the sum runs 35, 50, 65, so two rows stay here.
        double used = headerHeight(ctx, width);
        std::size_t fit = 0;
        while (fit < table_.rows.size()) {
            const double h = rowHeight(ctx, table_.rows[fit], widths, table_.cellPadding);
            if (used + h > available)
                break;
            used += h;
            ++fit;
        }
        // Without a row that fits, a split would leave a bare header at the foot, so the table
        // moves on whole. When the rows all fit there is no tail to make.
        if (fit == 0 || fit == table_.rows.size())
            return std::nullopt;
        // Both parts are copies of the whole table with only the rows replaced, which carries
        // header, widths, padding and borders over to the next page.
        Table head = table_;
        head.rows.assign(table_.rows.begin(), table_.rows.begin() + static_cast<std::ptrdiff_t>(fit));
        Table tail = table_;
        tail.rows.assign(table_.rows.begin() + static_cast<std::ptrdiff_t>(fit), table_.rows.end());
        return std::make_pair(ElementPtr(std::make_shared<TableElement>(std::move(head))),
            ElementPtr(std::make_shared<TableElement>(std::move(tail))));
    }

private:
    Table table_;
};

// The result of the first pass: an element, or part of one, with its top edge on the page and the
// height it gets there.
struct Placed {
    ElementPtr element;
    double y = 0;
    double height = 0;
};

QByteArray xmpMetadata(const QString& title, const QString& author)
{
    // Title and author are free text inside XML, so markup characters are escaped. Both go into
    // one arg call, which fills the places in a single pass; a title containing %2 is therefore
    // left as it is.
    const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString xmp = QStringLiteral(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
                      .arg(esc(title), esc(author));
    return xmp.toUtf8();
}

} // namespace

// The one place where fonts are made, for measuring and painting alike. A family set in the style
// wins over the one of the report. Loading may throw PdfReportError, so measuring an element can
// throw too.
QFont LayoutContext::font(const TextStyle& style) const
{
    const FontFamily family = style.family.value_or(family_);
    // Must come before familyName, which returns an empty name for a family not yet loaded. Each
    // call takes the mutex on its own, as a std::mutex may not be locked twice by the same thread.
    PdfReportWriter::loadFonts(family);
    QFont font(PdfReportWriter::familyName(family));
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setStrikeOut(style.strikeOut);
    // Kerning and hinting tuned for a screen would make measured and painted
    // widths differ on paper.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// For elements with no width of their own, such as spaces, rules and tables. In a row with flex 0
// they get a width of zero.
double Element::naturalWidth(const LayoutContext&) const
{
    return 0;
}

// By default an element cannot be divided: write moves it to the next page, or cuts it off if it
// is taller than an empty one.
std::optional<std::pair<ElementPtr, ElementPtr>> Element::split(const LayoutContext&, double, double) const
{
    return std::nullopt;
}

ElementPtr keepWithNext(ElementPtr element)
{
    return std::make_shared<KeepWithNextElement>(std::move(element));
}

ElementPtr text(QString content, TextStyle style, Align align)
{
    return std::make_shared<TextElement>(std::move(content), std::move(style), align);
}

ElementPtr flowingText(QString content, TextStyle style, Align align)
{
    return std::make_shared<FlowingTextElement>(std::move(content), std::move(style), align);
}

ElementPtr keepTogether(ElementPtr element)
{
    return std::make_shared<KeepTogetherElement>(std::move(element));
}

ElementPtr space(double height)
{
    return std::make_shared<SpaceElement>(height);
}

ElementPtr rule(double thickness, QColor color)
{
    return std::make_shared<RuleElement>(thickness, color);
}

ElementPtr box(ElementPtr child, BoxStyle style)
{
    return std::make_shared<BoxElement>(std::move(child), std::move(style));
}

ElementPtr column(std::vector<ElementPtr> children, double gap)
{
    return std::make_shared<ColumnElement>(std::move(children), gap);
}

ElementPtr row(std::vector<ElementPtr> children, std::vector<double> flex, double gap, VAlign valign)
{
    return std::make_shared<RowElement>(std::move(children), std::move(flex), gap, valign);
}

namespace {

// Gives its child a set width and ignores the one offered. The same value is its natural width, so
// a row with flex 0 reserves exactly that much.
class PdfReportFixedWidthElement : public Element {
public:
    PdfReportFixedWidthElement(ElementPtr child, double width)
        : child_(std::move(child))
        , width_(width)
    {
    }
    double height(const LayoutContext& ctx, double) const override { return child_->height(ctx, width_); }
    double naturalWidth(const LayoutContext&) const override { return width_; }
    void paint(QPainter& painter, const LayoutContext& ctx, const QRectF& rect) const override
    {
        // The child is painted with width_ as it was measured, even when the rectangle is wider or
        // narrower.
        child_->paint(painter, ctx, QRectF(rect.left(), rect.top(), width_, rect.height()));
    }

private:
    ElementPtr child_;
    double width_;
};

} // namespace

ElementPtr fixedWidth(ElementPtr child, double width)
{
    return std::make_shared<PdfReportFixedWidthElement>(std::move(child), width);
}

ElementPtr image(QImage picture, QSizeF maxSize)
{
    return std::make_shared<ImageElement>(std::move(picture), maxSize);
}

ElementPtr table(Table table)
{
    return std::make_shared<TableElement>(std::move(table));
}

ElementPtr headerBand(QString title, QStringList lines, QColor fill)
{
    std::vector<ElementPtr> children{text(std::move(title), TextStyle{22, true, false, Qt::white})};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Six points separate the title from the first line and four separate the lines from each
        // other. Two lines thus give title, 6, line, 4, line.
        children.push_back(space(i == 0 ? 6 : 4));
        children.push_back(text(lines[i], TextStyle{10, false, false, Qt::white}));
    }
    BoxStyle style;
    style.fill = fill;
    style.radius = 6;
    style.padding = Edges::all(16);
    return box(column(std::move(children)), style);
}

ElementPtr sectionTitle(QString title, QColor color)
{
    // Text, space and rule form one column inside the keep-with-next wrapper, so the title is
    // never parted from its rule.
    return keepWithNext(column({text(std::move(title), TextStyle{12, true, false, color}), space(4), rule(1.5, color)}));
}

TableCell headerCell(QString text, Align align)
{
    return TableCell{std::move(text), TextStyle{8, true, false, colors::darkGrey}, align};
}

TableCell cell(QString text, TextStyle style, Align align)
{
    return TableCell{std::move(text), std::move(style), align};
}

PdfReportWriter::PdfReportWriter() = default;

void PdfReportWriter::add(ElementPtr element)
{
    // A null element is skipped here because write uses the entries without a check.
    if (element)
        content_.push_back(std::move(element));
}

void PdfReportWriter::addSpace(double height)
{
    content_.push_back(space(height));
}

// Covers the two Noto families only; the directory for Nimbus Sans is set through the overload
// that takes a family. The first call gets a copy, as the string is still needed for the second.
void PdfReportWriter::setFontDirectory(QString directory)
{
    setFontDirectory(FontFamily::notoSans, directory);
    setFontDirectory(FontFamily::notoSansSymbols2, std::move(directory));
}

// Only records the wish. The files are looked for at the next loadFonts, so a wrong directory
// shows up there as an exception, not here.
void PdfReportWriter::setFontDirectory(FontFamily family, QString directory)
{
    const std::lock_guard lock(fontsMutex());
    families()[family].directoryWanted = std::move(directory);
}

QString PdfReportWriter::familyName(FontFamily family)
{
    const std::lock_guard lock(fontsMutex());
    const LoadedFamily& loaded = families()[family];
    // The copy for the caller is made before the lock is released, so a later reload cannot change
    // it.
    return loaded.name;
}

// Registers the faces of a family once per directory. It holds the mutex throughout, so nothing
// called from here may lock it again.
void PdfReportWriter::loadFonts(FontFamily family)
{
    const std::lock_guard lock(fontsMutex());
    LoadedFamily& loaded = families()[family];
    // The usual way out, since this runs for each font made. Both conditions are needed: the name
    // shows that a load succeeded, the directories that it was for the current setting.
    if (!loaded.name.isEmpty() && loaded.directory == loaded.directoryWanted)
        return;
    const FaceSet& faces = facesOf(family);
    QString name;
    for (const char* file : faces.files) {
        const QString path = loaded.directoryWanted + QLatin1Char('/') + QLatin1String(file);
        if (!QFile::exists(path))
            throw PdfReportError(
                QStringLiteral("The font %1 is missing (Debian package %2)").arg(path, QLatin1String(faces.package)).toStdString());
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (names.isEmpty())
            throw PdfReportError(QStringLiteral("The font %1 could not be read").arg(path).toStdString());
        // The regular face comes first and names the family. The other faces are only registered;
        // bold and italic are chosen later through the flags on the QFont.
        if (name.isEmpty())
            name = names.first();
    }
    // Set only after every face has loaded. If one is missing or unreadable, the exception leaves
    // the old state in place and the next call tries again.
    loaded.directory = loaded.directoryWanted;
    loaded.name = name;
}

// Builds the document in memory and throws PdfReportError if a font or the PDF output fails. The
// content is only read, so the same report can be written again.
QByteArray PdfReportWriter::write() const
{
    // A missing report font is reported before any output is started. Families named only in a
    // style are loaded when they are first measured.
    loadFonts(family_);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title_);
    writer.setCreator(author_);
    if (!author_.isEmpty())
        writer.setDocumentXmpMetadata(xmpMetadata(title_, author_));
    // At 72 dots per inch one unit of the painter is one point.
    writer.setResolution(72);
    // The page margins are zero so that the painter's origin is the corner of the paper. The
    // margins of the report are added by hand through margins_.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    const double width = contentWidth();

    // The footer height is a rule of 0.5, a gap of 4 and one line of text. It is reserved even
    // when the rule is hidden, so switching the rule off does not move the content.
    const TextStyle& footerStyle = footerStyle_;
    const double footerHeight = footerShown_
        ? 0.5 + 4 + QFontMetricsF(LayoutContext(&writer, family_).font(footerStyle), &writer).height()
        : 0;
    // A header that would fill the page (a name of thousands of letters) is
    // cut at half of it, so the content still has room.
    const double headerHeight = pageHeader_
        ? std::min(pageHeader_->height(LayoutContext(&writer, family_), width),
              (kPageHeight - margins_.top() - margins_.bottom() - footerHeight) / 2)
        : 0;
    const double top = margins_.top() + headerHeight;
    const double bottom = kPageHeight - margins_.bottom() - footerHeight;
    const double room = bottom - top;
    // The room can be known only after footer and header have been measured, hence the temporary
    // contexts above. KeepTogetherElement compares its height with this value.
    const LayoutContext ctx(&writer, family_, room);

    // First pass: place every element on its page.
    std::vector<std::vector<Placed>> pages(1);
    double y = top;
    // A stack in reverse order: the back is the next element, so the rest of a split can be pushed
    // there and is handled first on the new page.
    std::vector<ElementPtr> queue(content_.rbegin(), content_.rend());
    while (!queue.empty()) {
        ElementPtr element = queue.back();
        queue.pop_back();
        // An empty page also means that y is still at top, since y grows only after something has
        // been placed.
        const bool pageEmpty = pages.back().empty();
        // Space at the head of a continued page is dropped. On the first page it is kept, where it
        // was asked for.
        if (element->isSpace() && pageEmpty && pages.size() > 1)
            continue;
        const double h = element->height(ctx, width);
        // The 0.01 absorbs rounding from adding up many fractional heights, so an element that
        // ends exactly at the foot is not pushed to the next page.
        if (y + h <= bottom + 0.01) {
            pages.back().push_back({element, y, h});
            y += h;
            continue;
        }
        if (auto parts = element->split(ctx, width, bottom - y)) {
            const double headHeight = parts->first->height(ctx, width);
            pages.back().push_back({parts->first, y, headHeight});
            if (parts->second->isSpace()) {
                // Only space was left over: the page goes on.
                y += headHeight;
                continue;
            }
            // The rest goes back on the stack and is measured anew against a full page; if it is
            // still too tall it is split again there.
            queue.push_back(parts->second);
            pages.emplace_back();
            y = top;
            continue;
        }
        // The element gets one more try on an empty page. There it is placed, split or cut off, so
        // this branch cannot repeat for it and the loop ends.
        if (!pageEmpty) {
            queue.push_back(element);
            pages.emplace_back();
            y = top;
            continue;
        }
        // Taller than a whole page and not splittable: it is cut off at
        // the footer rather than lost.
        pages.back().push_back({element, y, std::min(h, room)});
        // The full height is added although less was placed. With a room of 700 and a height of
        // 900, y lands 200 below the foot, so whatever follows opens a new page.
        y += h;
    }

    // Second pass: paint, now that the page count is known.
    QPainter painter;
    if (!painter.begin(&writer))
        throw PdfReportError("The PDF document could not be started");
    const int total = static_cast<int>(pages.size());
    for (int p = 0; p < total; ++p) {
        // The first page exists as soon as the painter has begun; only the later ones have to be
        // requested.
        if (p > 0 && !writer.newPage()) {
            painter.end();
            throw PdfReportError("A new PDF page could not be added");
        }
        // First, so that a reader's text of the page starts with it.
        if (pageHeader_) {
            painter.save();
            // The header may have been limited to less than its own height, and the clip keeps the
            // excess out of the content below it.
            painter.setClipRect(QRectF(margins_.left(), margins_.top(), width, headerHeight));
            pageHeader_->paint(painter, ctx, QRectF(margins_.left(), margins_.top(), width, headerHeight));
            painter.restore();
        }
        for (const Placed& placed : pages[static_cast<std::size_t>(p)]) {
            painter.save();
            // Cut-off elements still draw their whole content. The clip stops them at the foot so
            // they do not run over the footer, and restore lifts it again for the next element.
            painter.setClipRect(QRectF(margins_.left(), top, width, room));
            placed.element->paint(painter, ctx, QRectF(margins_.left(), placed.y, width, placed.height));
            painter.restore();
        }
        if (!footerShown_)
            continue;
        const double footerTop = bottom;
        if (footerRuleShown_)
            painter.fillRect(QRectF(margins_.left(), footerTop, width, 0.5), colors::borderGrey);
        // The 4.5 is the rule plus the gap from footerHeight, so what remains is the height of one
        // line. The three numbers have to change together.
        const QRectF line(margins_.left(), footerTop + 0.5 + 4, width, footerHeight - 4.5);
        painter.setFont(ctx.font(footerStyle));
        painter.setPen(footerStyle.color);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop, footerText_);
        painter.drawText(line, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Page %1 of %2").arg(p + 1).arg(total));
    }
    // Ending the painter writes the closing parts of the PDF into the buffer, so bytes is complete
    // only after this.
    if (!painter.end())
        throw PdfReportError("The PDF document could not be finished");
    buffer.close();
    // Updated only once the painter has ended successfully; an exception before this point leaves
    // the page count of the previous write.
    pages_ = total;
    if (bytes.isEmpty())
        throw PdfReportError("The PDF document came out empty");
    return bytes;
}

} // namespace orvello::pdf
