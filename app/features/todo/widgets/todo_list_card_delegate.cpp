#include "app/features/todo/widgets/todo_list_card_delegate.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/painted_card.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStaticText>
#include <QWidgetAction>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Sizes in logical pixels. layoutFor and sizeHint both add up the heights, so a new line on the
// card has to be counted in both.
constexpr int kOuterX = 12;
constexpr int kOuterY = 5;
constexpr int kPad = 12;
constexpr int kStrip = 6;
constexpr int kNameHeight = 22;
constexpr int kDescriptionHeight = 18;
constexpr int kCountsHeight = 22;
constexpr int kFooterHeight = 18;
constexpr int kGap = 4;
constexpr int kButton = 32;
constexpr int kArrow = 22;

QFont cardFont(int pixelSize, bool bold = false)
{
    // Read from the current theme on each call, so a new theme font shows at the next paint.
    QFont font = AppThemes::current().font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Beyond this many laid-out texts the cache starts again: names come and go
// while the screen stays open.
constexpr qsizetype kMaxCachedTexts = 4000;
// One entry stands for a size, pixel ratio, accent and pair of theme colours, so cards of equal
// size and colour share it.
constexpr qsizetype kMaxCachedBackgrounds = 64;
constexpr int kCopyBandRows = 64;

// Enough to tell the card's fonts apart; QFont::key() costs more than the
// drawing it saves.
QString fontKey(const QFont& font)
{
    // A bold 16 pixel font gives family/16/700. Fonts that differ in anything else, such as
    // underline, would share a key and so a cached layout.
    return font.family() + u'/' + QString::number(font.pixelSize()) + u'/' + QString::number(font.weight())
        + (font.italic() ? u"/i"_s : QString());
}

} // namespace

// ---- Model ----

TodoHomeListModel::TodoHomeListModel(TodoHomeState* state, QObject* parent)
    : QAbstractListModel(parent)
    , state_(state)
{
    // Fills the ids before any signal is connected, so the model has its rows from the start.
    takeLists();
    connect(state_, &TodoHomeState::listsChanged, this, &TodoHomeListModel::takeLists);
    connect(state_, &TodoHomeState::chromeChanged, this, [this] {
        if (!ids_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1));
    });
    connect(state_, &TodoHomeState::countsChanged, this, [this](const QString& listId) {
        // The signal names a list, not a row; a list that is not shown gives -1 and is ignored.
        const int row = static_cast<int>(ids_.indexOf(listId));
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    });
}

void TodoHomeListModel::takeLists()
{
    QStringList ids;
    for (const TodoList& list : state_->shownLists())
        ids << list.id;
    // The comparison covers order as well as membership, so a moved list takes the reset path
    // below.
    if (ids == ids_) {
        // Same cards in the same places: only their contents may differ.
        if (!ids_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1));
        return;
    }
    // A reset invalidates persistent indexes, so a press begun on a card before it no longer
    // matches any card at its release.
    beginResetModel();
    ids_ = std::move(ids);
    endResetModel();
}

int TodoHomeListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

const TodoList* TodoHomeListModel::listAt(int row) const
{
    const QList<TodoList>& lists = state_->shownLists();
    // Checked against both sizes, because the state's lists can already have changed while ids_
    // still holds the rows the view knows. With 5 ids and 3 lists left, row 4 gives null.
    if (row < 0 || row >= lists.size() || row >= ids_.size())
        return nullptr;
    return &lists[row];
}

QVariant TodoHomeListModel::data(const QModelIndex& index, int role) const
{
    const TodoList* list = listAt(index.row());
    if (!list)
        return {};
    // Only the name goes out through roles; the rest of the card reaches the delegate through
    // contentOf.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return list->name;
    return {};
}

Qt::ItemFlags TodoHomeListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space outside the rows, which accepts drops too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Neither selectable nor drag enabled: a drag starts from the handle, through dragRequested.
    return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
}

// ---- Layout ----

const TodoListCardHit* TodoListCardLayout::find(TodoListCardControl control) const
{
    for (const TodoListCardHit& hit : controls)
        if (hit.control == control)
            return &hit;
    return nullptr;
}

const TodoListCardHit* TodoListCardLayout::at(const QPoint& point) const
{
    // The controls' rectangles do not overlap, so the first match is the only one.
    for (const TodoListCardHit& hit : controls)
        if (hit.rect.contains(point))
            return &hit;
    return nullptr;
}

QString TodoListCardContent::membersText() const
{
    const qsizetype n = list.members.size();
    return QString::number(n) + (n == 1 ? u" member"_s : u" members"_s);
}

TodoListCardDelegate::TodoListCardDelegate(TodoHomeListModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , model_(model)
{
}

TodoListCardContent TodoListCardDelegate::contentOf(const QModelIndex& index) const
{
    TodoListCardContent c;
    const TodoList* list = model_->listAt(index.row());
    // A row whose list has gone gives default content instead of failing.
    if (!list)
        return c;
    const TodoHomeState* state = model_->state();
    c.list = *list;
    // Default counts stand in while the state has none for this list.
    c.counts = state->countsOf(list->id).value_or(TodoListCounts{});
    c.label = state->labelOf(*list);
    c.householdLabel = TodoHomeState::labelIsHousehold(*list);
    c.row = index.row();
    c.rowCount = model_->rowCount();
    return c;
}

TodoListCardLayout TodoListCardDelegate::layoutFor(const QRect& rect, const TodoListCardContent& c) const
{
    TodoListCardLayout l;
    l.card = rect.adjusted(kOuterX, kOuterY, -kOuterX, -kOuterY);
    l.strip = QRect(l.card.left(), l.card.top(), kStrip, l.card.height());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 below. In a row 400
    // wide starting at 0 the card spans 12 to 387, the handle 352 to 383, the menu 320 to 351 and
    // the arrows 296 to 317.
    const int right = l.card.right() - 4;
    const QRect handle(right - kButton + 1, l.card.center().y() - kButton / 2, kButton, kButton);
    const QRect menu(handle.left() - kButton, handle.top(), kButton, kButton);
    const int arrowsLeft = menu.left() - kArrow - 2;
    const QRect up(arrowsLeft, l.card.center().y() - kArrow, kArrow, kArrow);
    const QRect down(arrowsLeft, l.card.center().y(), kArrow, kArrow);
    // The first row cannot go up nor the last one down, and a single list has both arrows
    // disabled. Disabled arrows stay in the list of controls, so a click on one does nothing
    // instead of opening the card.
    l.controls.push_back({TodoListCardControl::moveUp, up, c.row > 0, QString()});
    l.controls.push_back({TodoListCardControl::moveDown, down, c.row < c.rowCount - 1, QString()});
    l.controls.push_back({TodoListCardControl::menu, menu, true, u"More actions"_s});
    l.controls.push_back({TodoListCardControl::dragHandle, handle, true, QString()});

    const int left = l.strip.right() + 1 + kPad;
    // The arrows' column is kept free even while they are not drawn, so the text does not shift
    // when the pointer arrives. In the 400 wide row the text runs from 30 for 296 - 8 - 30 = 258
    // pixels.
    const int width = arrowsLeft - 8 - left;
    int y = l.card.top() + kPad;
    l.name = QRect(left, y, width, kNameHeight);
    y += kNameHeight;
    // Without a description the rectangle stays null, which paint takes as the sign to skip it,
    // and the lines below move up.
    if (c.list.description && !c.list.description->isEmpty()) {
        l.description = QRect(left, y, width, kDescriptionHeight);
        y += kDescriptionHeight;
    }
    y += kGap;
    l.counts = QRect(left, y, width, kCountsHeight);
    y += kCountsHeight + kGap;
    l.footer = QRect(left, y, width, kFooterHeight);
    return l;
}

QSize TodoListCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TodoList* list = model_->listAt(index.row());
    const bool described = list && list->description && !list->description->isEmpty();
    // The same sum as in layoutFor: 70 without a description and 88 with one, so rows of 104 and
    // 122 once padding and margins are added.
    const int inner = kNameHeight + (described ? kDescriptionHeight : 0) + kGap + kCountsHeight + kGap + kFooterHeight;
    // A narrow row: the view's Adjust mode stretches the card to its width.
    return QSize(std::max(200, option.rect.width()), inner + 2 * kPad + 2 * kOuterY);
}

QStaticText TodoListCardDelegate::laidOut(const QString& text, const QFont& font, int elideWidth) const
{
    // The text comes last, so separators inside a name cannot be mistaken for the key's own. The
    // width is part of the key because the elided text depends on it.
    const QString key = QString::number(elideWidth) + u'|' + fontKey(font) + u'|' + text;
    const auto it = texts_.constFind(key);
    if (it != texts_.cend())
        return *it;
    if (texts_.size() >= kMaxCachedTexts)
        texts_.clear();
    // A width of zero or less means the text is not elided at all, so callers with no room must
    // not pass it on.
    QStaticText laid(elideWidth > 0 ? QFontMetrics(font).elidedText(text, Qt::ElideRight, elideWidth) : text);
    // Names and descriptions are other people's words: never markup.
    laid.setTextFormat(Qt::PlainText);
    // Laid out now for this font; drawText sets the same font on the painter, so drawing can reuse
    // the work.
    laid.prepare(QTransform(), font);
    texts_.insert(key, laid);
    return laid;
}

int TodoListCardDelegate::drawText(QPainter* p, const QRect& r, const QString& text, const QFont& font,
    const QColor& colour, Qt::Alignment align, int elideWidth) const
{
    const QStaticText laid = laidOut(text, font, elideWidth);
    const QSizeF size = laid.size();
    // Only horizontal centring is honoured; other alignments start at the left edge. Vertically
    // the text is always centred. The rectangle places the text but does not clip it.
    const qreal x = align.testFlag(Qt::AlignHCenter) ? r.left() + (r.width() - size.width()) / 2 : r.left();
    const qreal y = r.top() + (r.height() - size.height()) / 2;
    p->setFont(font);
    p->setPen(colour);
    p->drawStaticText(QPointF(x, y), laid);
    // The drawn width lets the caller place the next piece on the same line.
    return qRound(size.width());
}

void TodoListCardDelegate::drawGlyph(
    QPainter* p, const QRect& r, const QString& name, const QColor& colour, int size) const
{
    // Icons are characters of an icon font, so they share the text cache.
    drawText(p, r, iconGlyph(name), iconFont(size), colour, Qt::AlignCenter);
}

QPixmap TodoListCardDelegate::cardBackground(const QSize& size, const QColor& accent, qreal dpr) const
{
    const AppTheme& theme = AppThemes::current();
    const QColor fill = theme.components.cardBackground;
    const QColor border = theme.components.cardBorder;
    // The theme's fill and border are in the key, so a theme change draws new backgrounds instead
    // of reusing old ones.
    const QString key = QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@'
        + QString::number(dpr) + u'|' + accent.name(QColor::HexArgb) + fill.name(QColor::HexArgb)
        + border.name(QColor::HexArgb);
    const auto it = backgrounds_.constFind(key);
    if (it != backgrounds_.cend())
        return *it;
    if (backgrounds_.size() >= kMaxCachedBackgrounds)
        backgrounds_.clear();

    // The outline's pen reaches half a pixel past the card on each side.
    QPixmap pixmap((QSizeF(size + QSize(2, 2)) * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel in from the pixmap's edge leaves room for the outline; paint starts its copy one
    // pixel up and left to make up for it.
    const QRect card(QPoint(1, 1), size);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(card), 12, 12);
    p.fillPath(outline, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(outline);
    // Clipped to the outline, so the square strip follows the card's rounded corners.
    p.setClipPath(outline);
    p.fillRect(QRect(card.left(), card.top(), kStrip, card.height()), accent);
    // Painting ends before the pixmap is copied into the cache, so the cache and the caller share
    // finished pixels.
    p.end();
    backgrounds_.insert(key, pixmap);
    return pixmap;
}

void TodoListCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TodoListCardContent c = contentOf(index);
    const TodoListCardLayout l = layoutFor(option.rect, c);
    const AppTheme& theme = AppThemes::current();
    // The stored number is read as 32-bit ARGB, with the alpha in the top byte.
    const QColor accent = QColor::fromRgba(static_cast<QRgb>(c.list.colorValue));
    // drawText changes the painter's font and pen; the restore at the end keeps that from reaching
    // the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // Every card of a size and colour looks the same under its text: drawn
    // once, then copied.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QPixmap background = cardBackground(l.card.size(), accent, dpr);
    // In bands of device rows: Qt hands a taller copy to its thread pool,
    // and waking the pool, on a busy machine, costs more than the copy.
    const QPointF at = l.card.topLeft() - QPoint(1, 1);
    // Rows here are device pixels, while the target offset is logical. A card 94 high at ratio 1.5
    // has a pixmap of 96 * 1.5 = 144 rows, copied as 64, 64 and 16; the second band lands 64 /
    // 1.5, about 42.7, lower.
    const int rows = background.height();
    for (int y = 0; y < rows; y += kCopyBandRows) {
        const QRect part(0, y, background.width(), std::min(kCopyBandRows, rows - y));
        p->drawPixmap(at + QPointF(0, y / dpr), background, part);
    }

    const QColor text = theme.colors.onSurface;
    const QColor muted = theme.colors.onSurfaceVariant;
    drawText(p, l.name, c.list.name, cardFont(16, true), text, Qt::AlignLeft, l.name.width());
    // The rectangle is set only when there is a description, which makes the dereference valid.
    if (!l.description.isNull())
        drawText(p, l.description, *c.list.description, cardFont(13), muted, Qt::AlignLeft, l.description.width());

    // The three counts: an icon and the number, both in the status colour.
    const QFont countFont = cardFont(13, true);
    int x = l.counts.left();
    const struct {
        const char* icon;
        QRgb colour;
        int value;
    } counts[] = {{"radio_button_unchecked", kNotStartedColor, c.counts.notStarted},
        {"timelapse", kInProgressColor, c.counts.inProgress}, {"check_circle", kCompletedColor, c.counts.completed}};
    for (const auto& count : counts) {
        const QColor colour = QColor::fromRgba(count.colour);
        drawGlyph(p, QRect(x, l.counts.top(), 18, l.counts.height()), QString::fromLatin1(count.icon), colour, 16);
        // Each number starts 20 after its icon, and the next icon 14 after the number. From 30, a
        // number 8 wide sits at 50 and the next icon at 72.
        x += 20;
        const QString number = QString::number(count.value);
        const int w = laidOut(number, countFont).size().width();
        drawText(p, QRect(x, l.counts.top(), w + 2, l.counts.height()), number, countFont, colour, Qt::AlignLeft);
        x += w + 14;
    }

    // The footer: members, then the label with its house or group icon.
    const QFont footerFont = cardFont(12);
    int fx = l.footer.left();
    fx += drawText(p, l.footer, c.membersText(), footerFont, muted, Qt::AlignLeft);
    if (!c.label.isEmpty()) {
        const QString dot = u"  \u00B7  "_s;
        fx += drawText(p, QRect(fx, l.footer.top(), 40, l.footer.height()), dot, footerFont, muted, Qt::AlignLeft);
        drawGlyph(p, QRect(fx, l.footer.top(), 16, l.footer.height()), c.householdLabel ? u"home"_s : u"group"_s,
            muted, 14);
        fx += 18;
        // What the members text, the dot and the icon leave over. At zero the label is skipped,
        // since laidOut would take that width as a request for the whole text.
        const int room = std::max(0, l.footer.right() - fx);
        if (room > 0)
            drawText(p, QRect(fx, l.footer.top(), room, l.footer.height()), c.label, footerFont, muted,
                Qt::AlignLeft, room);
    }

    // The arrows and the menu come with the pointer or the focus; the
    // handle stays, where a drag starts.
    const bool actions = rowShowsActions(option);
    for (const TodoListCardHit& hit : l.controls) {
        if (!actions && hit.control != TodoListCardControl::dragHandle)
            continue;
        switch (hit.control) {
        case TodoListCardControl::moveUp:
        case TodoListCardControl::moveDown: {
            const QColor colour = QColor::fromRgba(hit.enabled ? kArrowColor : kPaleArrowColor);
            drawGlyph(p, hit.rect, hit.control == TodoListCardControl::moveUp ? u"keyboard_arrow_up"_s
                                                                             : u"keyboard_arrow_down"_s,
                colour, 22);
            break;
        }
        case TodoListCardControl::menu:
            drawGlyph(p, hit.rect, u"more_vert"_s, muted, 20);
            break;
        case TodoListCardControl::dragHandle:
            drawGlyph(p, hit.rect, u"drag_handle"_s, muted, 22);
            break;
        }
    }
    p->restore();
}

// Builds a new menu each time, owned by the given parent. Its entries report the row it was built
// for, along with the chosen action.
QMenu* TodoListCardDelegate::actionsMenu(int row, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"listCardMenu"_s);
    const auto add = [&](const QString& iconName, const QString& text, TodoListAction action, QColor colour = {}) {
        QAction* entry = menu->addAction(icon(iconName, colour), text);
        entry->setData(static_cast<int>(action));
        connect(entry, &QAction::triggered, this, [this, row, action] { emit actionChosen(row, action); });
        return entry;
    };
    add(u"edit"_s, u"Edit list"_s, TodoListAction::edit);
    add(u"group"_s, u"Manage members"_s, TodoListAction::members);
    menu->addSeparator();
    add(u"picture_as_pdf"_s, u"Export as PDF"_s, TodoListAction::exportPdf);
    add(u"table_chart"_s, u"Export as CSV"_s, TodoListAction::exportCsv);
    add(u"upload_file"_s, u"Import from CSV"_s, TodoListAction::importCsv);
    menu->addSeparator();
    // Added and connected by hand, because the coloured row is a QWidgetAction that the helper
    // above does not make.
    QWidgetAction* remove = addColouredMenuRow(
        menu, u"deleteListEntry"_s, u"delete"_s, u"Delete list"_s, AppThemes::current().colors.error);
    remove->setData(static_cast<int>(TodoListAction::remove));
    connect(remove, &QAction::triggered, this, [this, row] { emit actionChosen(row, TodoListAction::remove); });
    return menu;
}

QMenu* TodoListCardDelegate::contextMenu(int row, QWidget* parent)
{
    // Starts from the same menu as the card's button, then puts the moves at its top.
    QMenu* menu = actionsMenu(row, parent);
    menu->setObjectName(u"listCardContextMenu"_s);
    const int rows = model_->rowCount();
    RowAction up;
    up.objectName = u"moveUpEntry"_s;
    up.text = u"Move up"_s;
    up.icon = icon(u"arrow_upward"_s);
    up.enabled = row > 0;
    up.run = [this, row] { emit moveUpRequested(row); };
    RowAction down;
    down.objectName = u"moveDownEntry"_s;
    down.text = u"Move down"_s;
    down.icon = icon(u"arrow_downward"_s);
    down.enabled = row < rows - 1;
    down.run = [this, row] { emit moveDownRequested(row); };
    // The former first entry, Edit list, marks the place: the moves go before it, and the
    // separator then lands between them and it.
    QAction* first = menu->actions().value(0);
    addRowActions(menu, {up, down}, first);
    if (first)
        menu->insertSeparator(first);
    return menu;
}

void TodoListCardDelegate::installRowActions(QAbstractItemView* view)
{
    // The callback can outlive the delegate, so it holds a guarded pointer and gives no menu once
    // the delegate is gone.
    const QPointer<TodoListCardDelegate> self(this);
    new RowActionsView(view, [self](const QModelIndex& index, QWidget* parent) -> QMenu* {
        return self ? self->contextMenu(index.row(), parent) : nullptr;
    });
}

bool TodoListCardDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const TodoListCardContent c = contentOf(index);
    const TodoListCardLayout l = layoutFor(option.rect, c);
    const QPoint pos = mouse->position().toPoint();
    // The margin around the card belongs to the row but not to the card, so clicks there are left
    // to the view.
    if (!l.card.contains(pos))
        return false;
    const TodoListCardHit* hit = l.at(pos);
    const QWidget* view = option.widget;
    // The rectangles are in the viewport's coordinates, so the menu's position has to be mapped
    // from the viewport, not from the view around it.
    const QWidget* host = view;
    if (const auto* itemView = qobject_cast<const QAbstractItemView*>(view))
        host = itemView->viewport();

    // A right click is the view's context menu (installRowActions), which
    // the keyboard opens too.
    if (mouse->button() != Qt::LeftButton)
        return false;

    // The second press of a double click arrives as its own event type. Treated as a press, it
    // gives the release after it something to match.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        pressed_.reset();
        pressedIndex_ = index;
        if (hit) {
            // The handle starts the drag at once; nothing else does.
            if (hit->control == TodoListCardControl::dragHandle && type == QEvent::MouseButtonPress) {
                // Forgotten before the signal goes out, so the release that ends the drag matches
                // no card and does not open the list.
                pressedIndex_ = QPersistentModelIndex();
                emit dragRequested(index.row());
                return true;
            }
            pressed_ = hit->control;
        }
        return true;
    }

    const bool sameCard = pressedIndex_ == QPersistentModelIndex(index);
    // Either both ends are on the same control or both are on the bare card. A press on the menu
    // button released over the name gives no hit but a stored control, so nothing happens.
    const bool sameControl = (hit && pressed_ && *pressed_ == hit->control) || (!hit && !pressed_);
    // Cleared before any signal is sent, so a slot that leads back here finds no press pending.
    pressed_.reset();
    pressedIndex_ = QPersistentModelIndex();
    if (!sameCard || !sameControl)
        return true;
    if (!hit) {
        // A full click on the card away from its controls opens the list.
        emit openRequested(index.row());
        return true;
    }
    switch (hit->control) {
    case TodoListCardControl::moveUp:
        if (hit->enabled)
            emit moveUpRequested(index.row());
        break;
    case TodoListCardControl::moveDown:
        if (hit->enabled)
            emit moveDownRequested(index.row());
        break;
    case TodoListCardControl::menu: {
        QMenu* menu = actionsMenu(index.row(), const_cast<QWidget*>(view));
        // popup returns at once, so the menu outlives this call and deletes itself when closed;
        // the choice arrives later through actionChosen.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        openMenu_ = menu;
        menu->popup(host ? host->mapToGlobal(hit->rect.bottomLeft()) : hit->rect.bottomLeft());
        break;
    }
    // Reached after a double click on the handle, whose second press is stored like that of any
    // other control. The drag itself starts on the press.
    case TodoListCardControl::dragHandle:
        break;
    }
    return true;
}

bool TodoListCardDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const TodoListCardLayout l = layoutFor(option.rect, contentOf(index));
    const TodoListCardHit* hit = l.at(event->pos());
    // Only the menu button has a tooltip text; elsewhere on the row an empty text is passed.
    showCardToolTip(event, view, hit ? hit->toolTip : QString(), hit ? hit->rect : QRect());
    return true;
}

} // namespace orvello
