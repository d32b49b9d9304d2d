/*
 * Shows the rows that an ExpenseFilter lets through as painted tiles and turns mouse input on them
 * into row signals. The owner hands row numbers to the model with setRows() and then calls
 * updateHeight(), which reads the new rows to size the view. The delegate reads heights, texts and
 * selection through the model, which asks the filter for the first two. Painting and the receipt
 * click test both use ExpenseTileDelegate::layout(), so a click lands on what was drawn. The view
 * only reports gestures; selection state changes when someone calls the model's setters.
 */
#include "app/features/groups/ledger/expenses_tab_list.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace orvello {

namespace {

constexpr int kLeadingSize = 40;
// Includes the chevron: the share text gets 112 - 24 - 2 = 86 pixels, and the chevron stands to
// its right.
constexpr int kShareWidth = 112;
constexpr int kChevronWidth = 24;
constexpr auto kHoldInterval = std::chrono::milliseconds(500);

// Fixed colours that do not follow the theme; only the tint behind a private expense switches
// between two of them, for dark and light.
const QColor kAmberDark(0xFF, 0x8F, 0x00);
const QColor kAmberLight(0xFF, 0xF8, 0xE1);
const QColor kDeepAmber(0xFF, 0x6F, 0x00);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kPaidGreen(0x2E, 0x7D, 0x32);

// Takes the font by value, so the theme's own font keeps its weight.
QFont weighted(QFont font, int weight)
{
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// One glyph of the icon font, then a text, on one line; the width drawn.
int drawIconText(QPainter* p, QPoint at, int lineHeight, const QString& iconName, const QString& text,
    const QColor& color, const QFont& font, int maxWidth)
{
    // The glyph has a box of 16 pixels plus a gap of 2, and both count towards maxWidth and the
    // returned width. With maxWidth 100 an icon leaves 82 for the text, which is cut with an
    // ellipsis beyond that. An empty iconName starts the text at the left edge.
    int x = at.x();
    p->setPen(color);
    if (!iconName.isEmpty()) {
        p->setFont(iconFont(14));
        p->drawText(QRect(x, at.y(), 16, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, iconGlyph(iconName));
        x += 18;
    }
    p->setFont(font);
    const QFontMetrics fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, maxWidth - (x - at.x())));
    p->drawText(QRect(x, at.y(), maxWidth, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, shown);
    return x - at.x() + fm.horizontalAdvance(shown);
}

} // namespace

// Keeps only a pointer to the filter, which must outlive the model: heights, ids and tiles are
// read from it on demand.
ExpenseListModel::ExpenseListModel(const ExpenseFilter* filter, QObject* parent)
    : QAbstractListModel(parent)
    , filter_(filter)
{
}

// Tiles are cached by position, so each call empties the whole cache, even when the row numbers
// stay the same but the expenses behind them changed. The reset also invalidates persistent
// indexes, including the view's pressed row, so a hold or tap begun before a reload is dropped.
// The selected ids are left alone.
void ExpenseListModel::setRows(std::vector<int> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    tiles_.assign(rows_.size(), std::nullopt);
    endResetModel();
}

// Repaints without a reset, because selection mode changes how a tile is drawn but not its height.
// An empty list has no first or last index to report, hence the check.
void ExpenseListModel::setSelectionMode(bool on)
{
    if (selectionMode_ == on)
        return;
    selectionMode_ = on;
    if (!rows_.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

// Replaces the whole set. It holds expense ids rather than rows, so a selection still fits after
// the filter reorders or drops rows.
void ExpenseListModel::setSelected(QSet<QString> ids)
{
    selected_ = std::move(ids);
    if (!rows_.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

// The list is flat: a valid parent is itself a row and has no children.
int ExpenseListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ExpenseListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return tile(index.row()).title;
    case expenseIdRole:
        return filter_->expense(filterRow(index.row())).id;
    default:
        return {};
    }
}

// Fills the cache slot on first use. The reference points into the cache and is good only until
// the next setRows(); row must be within rowCount(), as nothing here checks it.
const ExpenseTile& ExpenseListModel::tile(int row) const
{
    std::optional<ExpenseTile>& cached = tiles_[static_cast<size_t>(row)];
    if (!cached)
        cached = filter_->tile(filterRow(row));
    return *cached;
}

// The line count from the filter must match the lines paint() draws below the title, or the last
// line runs into the next tile. Date, category and amount make 3 lines, so 2 * 10 + 22 + 3 * 18 =
// 96 pixels.
int ExpenseListModel::rowHeight(int row) const
{
    return ExpenseTileDelegate::heightFor(filter_->subtitleLines(filterRow(row)));
}

// Visits each row, which stays cheap because rowHeight() leaves the tile cache untouched.
int ExpenseListModel::totalHeight() const
{
    int total = 0;
    for (int r = 0; r < rowCount(); ++r)
        total += rowHeight(r);
    return total;
}

// For a tile 400 wide at x = 0 with a share, the badge covers 12 to 51, the text starts at 65 and
// the trailing column at 399 - 8 - 112 = 279, leaving 279 - 8 - 65 = 206 for text. Selection mode
// drops the trailing column and the text widens to 318. In a very narrow tile the text width stops
// at 0.
ExpenseTileLayout ExpenseTileDelegate::layout(const QRect& rect, const ExpenseTile& tile, bool selectionMode)
{
    ExpenseTileLayout l;
    l.leading = QRect(rect.left() + 12, rect.center().y() - kLeadingSize / 2, kLeadingSize, kLeadingSize);
    const int trailingWidth = selectionMode ? 0 : (tile.shareAmount ? kShareWidth : kChevronWidth);
    l.trailing = QRect(rect.right() - 8 - trailingWidth, rect.top(), trailingWidth, rect.height());
    const int textLeft = l.leading.right() + 14;
    l.text = QRect(textLeft, rect.top() + kPadding, std::max(0, l.trailing.left() - 8 - textLeft),
        rect.height() - 2 * kPadding);
    if (tile.hasReceipt) {
        // The receipt line comes last, so its place depends on the optional lines before it. With
        // a rate line only, it starts 22 + 4 * 18 = 94 pixels below the top of the text. Any new
        // line in paint() must be counted here too.
        const int lines = 3 + int(!tile.rateLine.isEmpty()) + int(!tile.unallocated.isEmpty());
        l.receipt = QRect(textLeft, l.text.top() + kTitleHeight + lines * kLineHeight, 120, kLineHeight);
    }
    return l;
}

// The height does not depend on the width, since texts are elided and not wrapped. Another model
// type gets the height of a tile with 3 lines.
QSize ExpenseTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ExpenseListModel*>(index.model());
    const int height = model ? model->rowHeight(index.row()) : heightFor(3);
    return QSize(std::max(1, option.rect.width()), height);
}

void ExpenseTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ExpenseListModel*>(index.model());
    if (!model)
        return;
    const AppTheme& theme = AppThemes::current();
    const ColorScheme& c = theme.colors;
    const ExpenseTile& t = model->tile(index.row());
    const bool selecting = model->selectionMode();
    // A leftover id in the set shows no highlight once selection mode is off.
    const bool selected = selecting && model->isSelected(t.expenseId);
    const QRect rect = option.rect;
    const ExpenseTileLayout l = layout(rect, t, selecting);

    // The view uses one painter for all rows, so pen, brush and font are restored at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);

    // Selection wins over the private tint, while the hover shade goes on top of either.
    if (selected)
        p->fillRect(rect, withAlpha(c.primaryContainer, 0.4));
    else if (t.isPrivate)
        p->fillRect(rect, c.dark ? withAlpha(kDeepAmber, 0.35) : kAmberLight);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(rect, withAlpha(c.onSurface, 0.04));
    p->setPen(QPen(theme.components.divider, 1));
    p->drawLine(rect.left() + 12, rect.bottom(), rect.right() - 12, rect.bottom());

    // Leading: the category badge, or the check box while selecting.
    if (selecting) {
        p->setPen(selected ? c.primary : c.onSurfaceVariant);
        p->setFont(iconFont(26));
        p->drawText(l.leading, Qt::AlignCenter,
            iconGlyph(selected ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank")));
    } else {
        const QColor colour = colorForCategory(t.parentId);
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(colour, 0.15));
        p->drawEllipse(l.leading);
        p->setPen(colour);
        p->setFont(iconFont(22));
        p->drawText(l.leading, Qt::AlignCenter, iconGlyph(iconForCategory(t.parentId)));
    }

    // Title, with a lock before a private one.
    const QFont titleFont = weighted(theme.text.titleSmall.font(), QFont::DemiBold);
    // From here y moves down one line for each line drawn, in the order that layout() and
    // rowHeight() assume.
    int y = l.text.top();
    if (t.isPrivate) {
        drawIconText(p, QPoint(l.text.left(), y), kTitleHeight, QStringLiteral("lock"), QString(), kAmberDark,
            titleFont, 18);
    }
    const int titleLeft = l.text.left() + (t.isPrivate ? 18 : 0);
    p->setPen(c.onSurface);
    p->setFont(titleFont);
    p->drawText(QRect(titleLeft, y, l.text.right() - titleLeft, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(titleFont).elidedText(t.title, Qt::ElideRight, l.text.right() - titleLeft));
    y += kTitleHeight;

    const QFont small = theme.text.bodySmall.font();
    const QColor muted = c.onSurfaceVariant;
    const int w = l.text.width();
    drawIconText(p, QPoint(l.text.left(), y), kLineHeight, QString(), t.dateLine, muted, small, w);
    y += kLineHeight;
    drawIconText(p, QPoint(l.text.left(), y), kLineHeight, QString(), t.categoryLine, muted, small, w);
    y += kLineHeight;
    const int amountWidth = drawIconText(p, QPoint(l.text.left(), y), kLineHeight, QString(), t.amountLine,
        c.onSurface, small, w);
    // Recurrence shares the amount's line, 10 pixels after its text, so it adds nothing to the
    // tile's height.
    if (!t.recurrence.isEmpty()) {
        const int x = l.text.left() + amountWidth + 10;
        drawIconText(p, QPoint(x, y), kLineHeight, QStringLiteral("repeat"), t.recurrence, c.primary, small,
            l.text.right() - x);
    }
    y += kLineHeight;
    if (!t.rateLine.isEmpty()) {
        drawIconText(p, QPoint(l.text.left(), y), kLineHeight, QString(), t.rateLine, muted, small, w);
        y += kLineHeight;
    }
    if (!t.unallocated.isEmpty()) {
        drawIconText(p, QPoint(l.text.left(), y), kLineHeight, QStringLiteral("warning_amber"), t.unallocated,
            kOrange, small, w);
        y += kLineHeight;
    }
    if (t.hasReceipt) {
        // The width limit keeps the text inside the rectangle that viewportEvent() tests for
        // clicks.
        drawIconText(p, QPoint(l.text.left(), y), kLineHeight,
            t.receiptIsPdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("receipt"),
            QStringLiteral("View receipt"), c.primary, small, std::min(w, l.receipt.width()));
    }

    // Trailing: my (or the chosen member's) share and my payment status.
    if (!selecting) {
        const QRect chevron(l.trailing.right() - kChevronWidth + 1, rect.top(), kChevronWidth, rect.height());
        p->setPen(muted);
        p->setFont(iconFont(22));
        p->drawText(chevron, Qt::AlignCenter, iconGlyph(QStringLiteral("chevron_right")));
        if (t.shareAmount) {
            // The 2 pixels taken off besides the chevron's width keep the share text clear of it.
            const QRect column(l.trailing.left(), rect.top() + kPadding, l.trailing.width() - kChevronWidth - 2,
                kTitleHeight);
            p->setPen(c.onSurface);
            p->setFont(titleFont);
            p->drawText(column, Qt::AlignRight | Qt::AlignVCenter, *t.shareAmount);
            const QFont label = theme.text.labelSmall.font();
            p->setPen(muted);
            p->setFont(label);
            const QRect labelRect = column.translated(0, kTitleHeight).adjusted(0, 0, 0, -4);
            p->drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(label).elidedText(t.shareLabel, Qt::ElideRight, column.width()));
            if (t.status != ShareStatus::none) {
                const bool paid = t.status == ShareStatus::paid;
                const QString text = paid ? QStringLiteral("PAID") : QStringLiteral("PART PAID");
                const QColor colour = paid ? kPaidGreen : kAmberDark;
                QFont chipFont = weighted(label, QFont::Bold);
                chipFont.setPixelSize(10);
                const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(text) + 10;
                // QRect::right() is left + width - 1, so the + 1 lines up the chip's right edge
                // with the column's. In a tile at y = 0 the chip covers 53 to 68, which fits even
                // the lowest tile of 96.
                const QRect chip(column.right() - chipWidth + 1, labelRect.bottom() + 4, chipWidth, 16);
                p->setPen(QPen(colour, 1));
                p->setBrush(withAlpha(colour, 0.1));
                p->drawRoundedRect(chip, 4, 4);
                p->setFont(chipFont);
                p->drawText(chip, Qt::AlignCenter, text);
            }
        }
    }
    p->restore();
}

ExpenseListView::ExpenseListView(QWidget* parent)
    : QListView(parent)
{
    setItemDelegate(new ExpenseTileDelegate(this));
    // Tiles differ in height, 96 for 3 lines and 114 for 4, so the view must ask for each row's
    // size.
    setUniformItemSizes(false);
    // Turns off Qt's own selection; the chosen expenses are kept in the model and drawn by the
    // delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(kHoldInterval);
    // Runs once the button has been down for the full interval. held_ tells the release that
    // follows not to count as a tap as well.
    connect(&holdTimer_, &QTimer::timeout, this, [this] {
        if (!pressed_.isValid())
            return;
        held_ = true;
        emit expenseLongPressed(pressed_.row());
    });
}

ExpenseListModel* ExpenseListView::expenseModel() const { return qobject_cast<ExpenseListModel*>(model()); }

// Call it after each setRows(): the height is fixed and does not follow the model by itself. Two
// tiles with 3 and 4 lines give 96 + 114 = 210. Without an ExpenseListModel the rows count as 0.
void ExpenseListView::updateHeight()
{
    const ExpenseListModel* m = expenseModel();
    setFixedHeight((m ? m->totalHeight() : 0) + 2 * frameWidth());
}

// A left press remembers the row and starts the hold timer, a move off the row stops the timer,
// and the release decides between nothing, a receipt tap and a tile tap. A release that becomes a
// tap ends here; other events go on to QListView.
bool ExpenseListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            pressed_ = indexAt(e->position().toPoint());
            held_ = false;
            if (longPressEnabled_ && pressed_.isValid())
                holdTimer_.start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Small movements within the row do not break a hold. Leaving it stops only the timer, so
        // coming back before the release still makes a tap.
        if (holdTimer_.isActive() && pressed_.isValid()
            && !visualRect(pressed_).contains(e->position().toPoint()))
            holdTimer_.stop();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        holdTimer_.stop();
        const QModelIndex at = indexAt(e->position().toPoint());
        const bool wasHeld = held_;
        held_ = false;
        // No tap follows a hold, a release on empty space or a release on another row than the
        // pressed one.
        if (wasHeld || !at.isValid() || at != pressed_)
            break;
        const ExpenseListModel* m = expenseModel();
        // While selecting, the receipt line is not tested, so a tap on it counts for the whole
        // tile.
        if (m && !m->selectionMode()) {
            const ExpenseTileLayout l = ExpenseTileDelegate::layout(visualRect(at), m->tile(at.row()), false);
            if (l.receipt.contains(e->position().toPoint())) {
                emit receiptTapped(at.row());
                return true;
            }
        }
        emit expenseTapped(at.row());
        return true;
    }
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void ExpenseListView::wheelEvent(QWheelEvent* event)
{
    // The list is as tall as its rows and never scrolls itself: the page
    // around it does.
    if (std::abs(event->angleDelta().y()) >= std::abs(event->angleDelta().x())) {
        // Starts at the parent so that the list itself is skipped, and stops at the nearest scroll
        // area. Mainly sideways movement goes to QListView.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                QCoreApplication::sendEvent(area->verticalScrollBar(), event);
                return;
            }
        }
    }
    QListView::wheelEvent(event);
}

// Offers the hold gesture as a menu entry under the same switch, setLongPressEnabled(). No menu
// opens while selecting or away from a tile.
void ExpenseListView::contextMenuEvent(QContextMenuEvent* event)
{
    const ExpenseListModel* m = expenseModel();
    const QModelIndex at = indexAt(viewport()->mapFrom(this, event->pos()));
    if (!longPressEnabled_ || !m || m->selectionMode() || !at.isValid())
        return;
    QMenu menu(this);
    const int row = at.row();
    menu.addAction(icon(QStringLiteral("check_box")), QStringLiteral("Select"), this,
        [this, row] { emit expenseLongPressed(row); });
    menu.exec(event->globalPos());
}

} // namespace orvello
