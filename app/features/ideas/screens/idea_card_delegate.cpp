/*
 * Measures, paints and hit-tests the cards of an idea list. One function, `measure`, turns a row's
 * rectangle and its idea into the card's rectangles, and sizing, painting, clicks and tooltips all
 * go through it, so what is drawn and what answers the mouse stay in step. Sizing takes a shorter
 * path that works out only the height and remembers it per idea id. A click needs a press and a
 * release on the same button of the same row; it then leaves as `actionRequested`, as do the
 * context menu's entries, and nothing here changes an idea.
 */
#include "app/features/ideas/screens/idea_card_delegate.h"

#include "app/features/ideas/screens/idea_list_detail_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/painted_card.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Sizes in logical pixels.
constexpr int kGapBetween = 5;
constexpr int kPadH = 16;
constexpr int kPadTop = 12;
constexpr int kTitleLines = 3;
constexpr int kContextLines = 2;
constexpr int kBadgeH = 20;
constexpr int kMetaH = 24;
constexpr int kActionsH = 36;
constexpr int kButton = 32;
constexpr int kReactionW = 60;
constexpr int kPadBottom = 4;
constexpr int kMinimumWidth = 280;

const QColor kConvertedGreen(0xFF2E7D32);

const QString kBadgeText = u"\u2192 Task"_s;

// Every row's size is asked for when a list of thousands is laid out: the
// fonts and their metrics are made again only when the theme's font changes.
struct CardFonts {
    QFont base;
    // Order matters here: members are initialised as declared, so the fonts must come before the
    // metrics made from them, and `smallMetrics` before `badgeWidth`, which measures with it.
    QFont title, context, small;
    QFontMetrics titleMetrics, contextMetrics, smallMetrics;
    int badgeWidth;
    explicit CardFonts(const QFont& from)
        : base(from)
        , title(paintedCardFont(15, QFont::DemiBold))
        , context(paintedCardFont(13))
        , small(paintedCardFont(12))
        , titleMetrics(title)
        , contextMetrics(context)
        , smallMetrics(small)
        , badgeWidth(smallMetrics.horizontalAdvance(kBadgeText) + 16)
    {
    }
};

const CardFonts& fonts() { return cachedCardFonts<CardFonts>(); }

QFont titleFont() { return fonts().title; }
QFont contextFont() { return fonts().context; }
QFont smallFont() { return fonts().small; }

// The title and context fonts are answered from the kept metrics; another font gets new metrics on
// each call, which costs more when done per row.
int lineHeight(const QFont& font)
{
    const CardFonts& f = fonts();
    if (font == f.title)
        return f.titleMetrics.lineSpacing();
    if (font == f.context)
        return f.contextMetrics.lineSpacing();
    return QFontMetrics(font).lineSpacing();
}

int badgeWidth() { return fonts().badgeWidth; }

QFontMetrics metricsOf(const QFont& font)
{
    const CardFonts& f = fonts();
    if (font == f.title)
        return f.titleMetrics;
    if (font == f.context)
        return f.contextMetrics;
    return QFontMetrics(font);
}

// A couple of pixels to spare: the painter's metrics may round the other way.
int tagChipWidth(const QString& tag, int room) { return std::min(room, fonts().smallMetrics.horizontalAdvance(tag) + 24); }

// Neither wraps nor cuts: the lines must already fit `rect`. The step is the same `lineHeight`
// that `measure` multiplied by the line count, so the last line ends where the rectangle does.
void drawLines(QPainter* painter, const QRect& rect, const QStringList& lines, const QFont& font, const QColor& colour)
{
    painter->setFont(font);
    painter->setPen(colour);
    const int step = lineHeight(font);
    int y = rect.top();
    for (const QString& line : lines) {
        painter->drawText(QRect(rect.left(), y, rect.width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

IdeaCardHit hitOf(IdeaCardAction action, const QRect& rect, bool enabled, const QString& toolTip)
{
    IdeaCardHit hit;
    hit.action = action;
    hit.rect = rect;
    hit.enabled = enabled;
    hit.toolTip = toolTip;
    return hit;
}

// Wrapping needs the width a row will have, so the viewport is asked first. Without an item view
// in the option, or with no widget at all, the option's own rectangle decides.
int viewWidth(const QStyleOptionViewItem& option)
{
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

// The card's parts that depend on the width, for sizeHint and paint alike.
struct Measured {
    IdeaCardLayout layout;
    // Left empty by a height-only measure, so such a result can't be drawn from.
    QStringList titleLines, contextLines;
};

int lineCountOf(const QString& text, const QFont& font, int width, int maxLines)
{
    // An empty text takes no line. The shortcut below multiplies the widest glyph by the character
    // count: at 20 px and a width of 300, up to 15 characters count as one line unmeasured. The
    // product is taken as qsizetype so that a very long text can't overflow an int.
    if (text.isEmpty())
        return 0;
    // Short enough that even the widest glyphs fit: no shaping needed.
    if (!text.contains(QLatin1Char('\n')) && qsizetype(metricsOf(font).maxWidth()) * text.size() <= width)
        return 1;
    return int(ideaWrappedLines(text, font, width, maxLines).size());
}

// `heightOnly`: just the card's height (the lines are counted, not kept), for
// the size of each of thousands of rows.
Measured measure(const QRect& rect, const Idea& idea, bool heightOnly = false)
{
    // `y` walks down the card, each part adding its height. Only the left, top and width of `rect`
    // are read, never its height, which is why sizeHint can pass a height of 0.
    Measured m;
    IdeaCardLayout& l = m.layout;
    const int left = rect.left() + kPadH;
    // QRect::right() is the last pixel inside, hence the + 1 in the width. A row 400 px wide from
    // 0 gives left 16, right 383 and a width of 368.
    const int right = rect.right() - kPadH;
    const int width = std::max(0, right - left + 1);
    // The gap belongs to the row but lies above the card, so neighbouring cards stand 5 px apart
    // without the view adding any spacing.
    int y = rect.top() + kGapBetween + kPadTop;

    const bool converted = idea.isConverted();
    const int badge = converted ? badgeWidth() : 0;
    // The badge takes its room, plus 8 px, from every title line and not just the first, so a
    // converted idea may wrap sooner and grow taller.
    const int titleWidth = std::max(0, width - (converted ? badge + 8 : 0));
    const QFont title = titleFont();
    int titleCount = 0;
    if (heightOnly) {
        titleCount = lineCountOf(idea.idea, title, titleWidth, kTitleLines);
    } else {
        m.titleLines = ideaWrappedLines(idea.idea, title, titleWidth, kTitleLines);
        titleCount = int(m.titleLines.size());
    }
    // An empty title still holds one line's height, which the badge is centred on.
    const int titleH = std::max(1, titleCount) * lineHeight(title);
    l.title = QRect(left, y, titleWidth, titleH);
    // Ends on the content's last pixel and is centred on the first title line. For other ideas the
    // rectangle stays default, and so invalid, which is how paint knows to draw no badge.
    if (converted)
        l.badge = QRect(right - badge + 1, y + (lineHeight(title) - kBadgeH) / 2, badge, kBadgeH);
    y += titleH;

    // Context of nothing but spaces counts as none: it gets neither a rectangle nor the 4 px above
    // it.
    if (idea.context && !idea.context->trimmed().isEmpty()) {
        const QFont context = contextFont();
        int count = 0;
        if (heightOnly) {
            count = lineCountOf(*idea.context, context, width, kContextLines);
        } else {
            m.contextLines = ideaWrappedLines(*idea.context, context, width, kContextLines);
            count = int(m.contextLines.size());
        }
        const int h = count * lineHeight(context);
        y += 4;
        l.context = QRect(left, y, width, h);
        y += h;
    }

    y += 6;
    int x = left;
    // The tag only pushes the date to the right inside a row of fixed height, so a height-only
    // measure skips it and the cost of measuring its text.
    if (idea.tag && !idea.tag->trimmed().isEmpty() && !heightOnly) {
        l.tag = QRect(x, y + 1, tagChipWidth(*idea.tag, width), kMetaH - 2);
        x = l.tag.right() + 1 + 8;
    }
    // A tag that fills the whole width leaves `x` beyond `right`; the width is then held at 0
    // instead of going negative.
    l.meta = QRect(x, y, std::max(0, right - x + 1), kMetaH);
    y += kMetaH + 2;

    const int buttonTop = y + (kActionsH - kButton) / 2;
    // Must add up to the same height as the full path below, or rows would be taller or shorter
    // than their cards. With a one-line title of 20 px and no context: 17 to the title, 20 for it,
    // 6, 26 for the date row and 40 for the buttons make 109.
    if (heightOnly) {
        y += kActionsH + kPadBottom;
        l.card = QRect(rect.left(), rect.top() + kGapBetween, rect.width(), y - rect.top() - kGapBetween);
        return m;
    }
    // The buttons reach 8 px into the side padding. In a row 400 px wide thumbs up covers 8 to 67
    // and thumbs down 68 to 127.
    l.controls.push_back(hitOf(IdeaCardAction::thumbsUp, QRect(left - 8, buttonTop, kReactionW, kButton), true, {}));
    l.controls.push_back(
        hitOf(IdeaCardAction::thumbsDown, QRect(left - 8 + kReactionW, buttonTop, kReactionW, kButton), true, {}));
    // Placed from the right edge inwards: at 400 px remove starts at 360, edit at 328 and convert
    // at 296, touching without overlapping.
    int r = right + 8 - kButton + 1;
    l.controls.push_back(hitOf(IdeaCardAction::remove, QRect(r, buttonTop, kButton, kButton), true, u"Remove idea"_s));
    r -= kButton;
    l.controls.push_back(hitOf(IdeaCardAction::edit, QRect(r, buttonTop, kButton, kButton), true, u"Edit idea"_s));
    r -= kButton;
    // A converted idea keeps this button, disabled, so that its tooltip can still say why it does
    // nothing.
    l.controls.push_back(hitOf(IdeaCardAction::convert, QRect(r, buttonTop, kButton, kButton), !converted,
        converted ? u"Already added to a task list"_s : u"Add to task list"_s));
    y += kActionsH + kPadBottom;

    l.card = QRect(rect.left(), rect.top() + kGapBetween, rect.width(), y - rect.top() - kGapBetween);
    return m;
}

} // namespace

QStringList ideaWrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    // No text or no room gives an empty list, so callers must not count on a first line.
    if (text.isEmpty() || width <= 0)
        return lines;
    // Most ideas are one short line: no layout needed.
    if (!text.contains(QLatin1Char('\n')) && metricsOf(font).horizontalAdvance(text) <= width) {
        lines.append(text.trimmed());
        return lines;
    }
    QString flowing = text;
    // QTextLayout lays out a single paragraph and breaks at a line separator, not at a newline.
    // The swap is one character for one, so the positions it reports index `flowing` directly.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    // A word wider than the line, such as a long link, is broken inside instead of running out of
    // the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int shown = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // One line more than wanted is asked for, just to learn whether text is left over: with
        // `maxLines` 2, a third valid line sets `more` and is not kept.
        if (shown == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        QString part = flowing.mid(line.textStart(), line.textLength());
        // A typed line break can be part of the line it ends. Removing it leaves an empty string
        // for a blank line, which still counts towards `maxLines`.
        part.remove(QChar::LineSeparator);
        lines.append(part.trimmed());
        ++shown;
    }
    layout.endLayout();
    if (more && !lines.isEmpty()) {
        const QFontMetrics metrics(font);
        // The ellipsis is appended first, because the line itself fits and would otherwise come
        // back uncut. If the longer text is too wide, elidedText shortens it and ends it with an
        // ellipsis of its own.
        lines.last() = metrics.elidedText(lines.last() + u"\u2026"_s, Qt::ElideRight, width);
    }
    return lines;
}

QString ideaMetaText(const Idea& idea)
{
    // A fixed locale, so the month names don't change with the system's language.
    static const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // The day is the reader's, not the server's: an idea added at 23:30 UTC on 3 March shows 4
    // March one hour further east.
    const QDate day = idea.createdAt.toLocalTime().date();
    return english.toString(day, u"d MMM yyyy"_s) + u" \u00b7 "_s + idea.addedByName;
}

// Points into `controls`, so the result lives only as long as this layout; null when the action
// has no button.
const IdeaCardHit* IdeaCardLayout::find(IdeaCardAction action) const
{
    for (const IdeaCardHit& hit : controls)
        if (hit.action == action)
            return &hit;
    return nullptr;
}

// Disabled and currently hidden buttons are found too. The caller has to check both, and must keep
// the layout in a variable while it uses the pointer.
const IdeaCardHit* IdeaCardLayout::at(const QPoint& point) const
{
    for (const IdeaCardHit& hit : controls)
        if (hit.rect.contains(point))
            return &hit;
    return nullptr;
}

IdeaCardDelegate::IdeaCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// Asked by both paint and editorEvent, so that a button which isn't drawn isn't clickable either.
bool IdeaCardDelegate::shownAtRest(IdeaCardAction action)
{
    return action != IdeaCardAction::edit && action != IdeaCardAction::remove;
}

// Copies the whole idea and formats its date, which is fine for the rows on screen but is what
// sizeHint avoids. The two `shows` flags use the same blank test as `measure`.
IdeaCardContent IdeaCardDelegate::contentOf(const QModelIndex& index)
{
    IdeaCardContent c;
    c.idea = index.data(IdeaListModel::IdeaRole).value<Idea>();
    c.mineUp = index.data(IdeaListModel::MineUpRole).toBool();
    c.mineDown = index.data(IdeaListModel::MineDownRole).toBool();
    c.metaText = ideaMetaText(c.idea);
    c.showsContext = c.idea.context && !c.idea.context->trimmed().isEmpty();
    c.showsTag = c.idea.tag && !c.idea.tag->trimmed().isEmpty();
    return c;
}

IdeaCardLayout IdeaCardDelegate::layoutFor(const QRect& rect, const IdeaCardContent& content)
{
    return measure(rect, content.idea).layout;
}

QSize IdeaCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int width = viewWidth(option);
    // A view without a width yet would give no lines at all and far too low a row, so 400 px is
    // assumed.
    if (width <= 0)
        width = 400;
    // Straight from the model's row: the size needs none of the texts a
    // card works out for drawing.
    const auto* model = qobject_cast<const IdeaListModel*>(index.model());
    // An index from another model, such as a proxy, or a row without an idea falls back to the
    // index's data, measured in full and not remembered.
    const Idea* idea = model ? model->ideaAt(index.row()) : nullptr;
    if (!idea)
        return QSize(kMinimumWidth, layoutFor(QRect(0, 0, width, 0), contentOf(index)).card.bottom() + 1);
    // A snapshot lays the whole list out again; only a card whose texts or
    // width changed is measured anew.
    if (sizesFont_ != AppThemes::current().font) {
        // The font isn't part of an entry, so a change of font has to drop every height at once.
        sizes_.clear();
        sizesFont_ = AppThemes::current().font;
    }
    // A new id gets a default entry whose height of -1 forces the first measure. The tag isn't
    // compared, because it never changes the height; being converted is, because the badge narrows
    // the title.
    SizeEntry& entry = sizes_[idea->id];
    if (entry.height < 0 || entry.width != width || entry.idea != idea->idea || entry.context != idea->context
        || entry.converted != idea->isConverted()) {
        entry.width = width;
        entry.idea = idea->idea;
        entry.context = idea->context;
        entry.converted = idea->isConverted();
        entry.height = measure(QRect(0, 0, width, 0), *idea, true).layout.card.bottom() + 1;
    }
    // The view stretches each row to its width; asking for all of it would
    // bring a sideways scroll bar once the vertical one takes its share.
    return QSize(kMinimumWidth, entry.height);
}

void IdeaCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = AppThemes::current();
    const IdeaCardContent c = contentOf(index);
    // Wraps to the row's own width, while sizeHint used the viewport's. The lines match the
    // reserved height as long as the view stretches rows to the viewport.
    const Measured m = measure(option.rect, c.idea);
    const IdeaCardLayout& l = m.layout;

    // The view uses one painter for many rows, so pen, brush, font and hints must be put back at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintCardFrame(painter, l.card);

    const QColor muted = theme.colors.onSurfaceVariant;
    drawLines(painter, l.title, m.titleLines, titleFont(), theme.colors.onSurface);
    if (l.badge.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(kConvertedGreen, 0.14));
        painter->drawRoundedRect(l.badge, kBadgeH / 2.0, kBadgeH / 2.0);
        painter->setFont(paintedCardFont(12, QFont::DemiBold));
        painter->setPen(theme.colors.dark ? QColor(0xFF81C784) : kConvertedGreen);
        painter->drawText(l.badge, Qt::AlignCenter, kBadgeText);
    }
    if (l.context.isValid())
        drawLines(painter, l.context, m.contextLines, contextFont(), muted);
    const QFont small = smallFont();
    if (l.tag.isValid()) {
        painter->setPen(QPen(withAlpha(theme.colors.primary, 0.4), 1));
        painter->setBrush(withAlpha(theme.colors.primary, 0.08));
        // Half a pixel inwards puts the 1 px outline on pixel centres, sharp and inside the chip's
        // rectangle.
        painter->drawRoundedRect(QRectF(l.tag).adjusted(0.5, 0.5, -0.5, -0.5), theme.components.chipRadius,
            theme.components.chipRadius);
        painter->setFont(small);
        painter->setPen(theme.colors.primary);
        // A text of 50 px gets a chip of 74 and 58 px to draw in, so it is only cut when the row's
        // width limited the chip. The tag can be dereferenced because its rectangle is valid only
        // when there is one.
        painter->drawText(l.tag.adjusted(8, 0, -8, 0), Qt::AlignCenter,
            QFontMetrics(small).elidedText(*c.idea.tag, Qt::ElideRight, l.tag.width() - 16));
    }
    painter->setFont(small);
    painter->setPen(muted);
    painter->drawText(l.meta, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(c.metaText, Qt::ElideRight, l.meta.width()));

    // The same test as in editorEvent; the two must agree on which buttons are there.
    const bool actions = rowShowsActions(option);
    for (const IdeaCardHit& hit : l.controls) {
        if (!actions && !shownAtRest(hit.action))
            continue;
        switch (hit.action) {
        case IdeaCardAction::thumbsUp:
        case IdeaCardAction::thumbsDown: {
            const bool up = hit.action == IdeaCardAction::thumbsUp;
            const bool mine = up ? c.mineUp : c.mineDown;
            const QColor colour = mine ? theme.colors.primary : muted;
            // For a button covering 8 to 67 the glyph's box covers 12 to 35, and the count starts
            // at 38.
            const QRect glyph(hit.rect.left() + 4, hit.rect.top(), 24, hit.rect.height());
            drawIconGlyph(painter, glyph, up ? u"thumb_up"_s : u"thumb_down"_s, colour, 18);
            painter->setFont(paintedCardFont(13, mine ? QFont::DemiBold : QFont::Normal));
            painter->setPen(colour);
            const qsizetype count = up ? c.idea.thumbsUp.size() : c.idea.thumbsDown.size();
            painter->drawText(QRect(glyph.right() + 3, hit.rect.top(), hit.rect.right() - glyph.right() - 3,
                                  hit.rect.height()),
                Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
            break;
        }
        case IdeaCardAction::convert:
            drawIconGlyph(painter, hit.rect, u"add_task"_s,
                hit.enabled ? theme.components.icon : withAlpha(muted, 0.45), 20);
            break;
        case IdeaCardAction::edit:
            drawIconGlyph(painter, hit.rect, u"edit"_s, theme.components.icon, 20);
            break;
        case IdeaCardAction::remove:
            drawIconGlyph(painter, hit.rect, u"delete_outline"_s, theme.colors.error, 20);
            break;
        }
    }
    painter->restore();
}

std::vector<RowAction> IdeaCardDelegate::rowActions(const QModelIndex& index)
{
    const IdeaCardContent c = contentOf(index);
    // The list may change while the menu is open: a persistent index follows its row, and turns
    // invalid when the row goes, in which case `run` does nothing.
    const QPersistentModelIndex row(index);
    const QPointer<IdeaCardDelegate> self(this);
    std::vector<RowAction> out;
    const auto add = [&](const QString& name, const QString& text, const QString& iconName, IdeaCardAction action,
                         bool enabled, bool destructive) {
        RowAction entry;
        entry.objectName = name;
        entry.text = text;
        entry.iconName = iconName;
        entry.icon = icon(iconName);
        entry.enabled = enabled;
        entry.destructive = destructive;
        if (action == IdeaCardAction::remove)
            entry.shortcut = QKeySequence(Qt::Key_Delete);
        entry.run = [self, row, action] {
            if (self && row.isValid())
                emit self->actionRequested(row, action);
        };
        out.push_back(std::move(entry));
    };
    // The wording follows the user's own reaction, since the same action both gives and withdraws
    // it.
    add(u"ideaThumbsUpEntry"_s, c.mineUp ? u"Withdraw thumbs up"_s : u"Thumbs up"_s, u"thumb_up"_s,
        IdeaCardAction::thumbsUp, true, false);
    add(u"ideaThumbsDownEntry"_s, c.mineDown ? u"Withdraw thumbs down"_s : u"Thumbs down"_s, u"thumb_down"_s,
        IdeaCardAction::thumbsDown, true, false);
    const bool converted = c.idea.isConverted();
    add(u"ideaConvertEntry"_s, converted ? u"Already added to a task list"_s : u"Add to task list"_s, u"add_task"_s,
        IdeaCardAction::convert, !converted, false);
    add(u"ideaEditEntry"_s, u"Edit idea"_s, u"edit"_s, IdeaCardAction::edit, true, false);
    add(u"ideaRemoveEntry"_s, u"Remove idea"_s, u"delete_outline"_s, IdeaCardAction::remove, true, true);
    return out;
}

void IdeaCardDelegate::installRowActions(QAbstractItemView* view)
{
    // The callback holds a bare `this`, so the delegate must live as long as the view can ask for
    // a menu.
    installCardRowActions(
        view, this, u"ideaContextMenu"_s, [this](const QModelIndex& index) { return rowActions(index); });
}

// Returns true when the event is used up. Presses and releases of the left button on the card are,
// even beside its buttons; those in the gap above it are not.
bool IdeaCardDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const IdeaCardContent c = contentOf(index);
    const IdeaCardLayout l = layoutFor(option.rect, c);
    const QPoint pos = mouse->position().toPoint();
    const IdeaCardHit* hit = l.at(pos);
    // A hidden button takes no click: the pointer over it shows it first,
    // so this only guards a touch or a synthetic click.
    if (hit && !shownAtRest(hit->action) && !rowShowsActions(option))
        hit = nullptr;
    // A double click counts as a press: Qt sends it in place of the second press, so without this
    // the second of two quick clicks would be lost.
    if (type != QEvent::MouseButtonRelease) {
        pressed_.reset();
        pressedIndex_ = index;
        if (hit)
            pressed_ = hit->action;
        return l.card.contains(pos);
    }
    // Sliding off the button or onto another row before letting go cancels the click. The stored
    // index is persistent, so rows inserted above in between don't break the match.
    const bool same = hit && pressed_ && *pressed_ == hit->action && pressedIndex_ == QPersistentModelIndex(index);
    // Cleared before the signal goes out, so that a slot which opens a dialog or changes the list
    // finds no press pending.
    pressed_.reset();
    pressedIndex_ = QPersistentModelIndex();
    // `same` is tested first because it implies that `hit` isn't null. A disabled button swallows
    // the click without acting.
    if (!same || !hit->enabled)
        return l.card.contains(pos);
    emit actionRequested(index, hit->action);
    return true;
}

bool IdeaCardDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const IdeaCardLayout l = layoutFor(option.rect, contentOf(index));
    // Disabled buttons have tooltips too. Away from the buttons, an empty text and rectangle are
    // handed on.
    const IdeaCardHit* hit = l.at(event->pos());
    showCardToolTip(event, view, hit ? hit->toolTip : QString(), hit ? hit->rect : QRect());
    return true;
}

} // namespace orvello
