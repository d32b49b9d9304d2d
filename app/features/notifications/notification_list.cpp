/*
 * Shows one tab of the message centre as a custom-painted list with an empty page and an error
 * page beside it. NotificationList owns the inputs and hands new items and selection changes to
 * the model, then picks the page to show. The model signals what changed, the view turns mouse and
 * keyboard events into callbacks, and the delegate paints each row. Painting and hit testing take
 * their geometry from the same layoutFor, so a click lands on what was drawn. Select mode lives in
 * the model and changes both what a row shows and what a click does. The view and delegate hold
 * only a pointer to the inputs, so these must stay in place while either is in use.
 */
#include "app/features/notifications/notification_list.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/relative_time_ticker.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace orvello {

namespace {

// Takes the theme's font at the time of the call, so text painted with it picks up a changed theme
// font at the next repaint.
QFont sized(int pixelSize, bool bold = false)
{
    QFont font = AppThemes::current().font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QColor greyText() { return AppThemes::current().colors.onSurfaceVariant; }

// One entry of a pop-up menu: its icon and label 10 apart, red when the
// entry destroys something. A plain menu action cannot colour one entry.
class MenuRow : public QWidget {
public:
    MenuRow(const MessageCentreState::MenuItem& item, QAction* action, QWidget* parent)
        : QWidget(parent)
        , action_(action)
    {
        setObjectName(QStringLiteral("notificationMenuRow"));
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        const QColor colour = item.destructive ? AppThemes::current().colors.error : AppThemes::current().colors.onSurface;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 20, 8);
        row->setSpacing(10);
        row->addWidget(iconLabel(item.icon, 18, colour, this));
        auto* label = new QLabel(item.label, this);
        // QColor::name() gives "#rrggbb" without alpha, so a translucent colour would come out
        // opaque here.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        row->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The hover tint depends on where the mouse is at paint time. The enter and leave handlers
        // only ask for the repaint that makes it appear or go.
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(AppThemes::current().colors.onSurface, 0.08));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The widget that took the press also gets the release, even when the pointer has left it.
        // The rect check therefore lets the user drag off an entry to cancel it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_)
            action_->trigger();
    }

private:
    QPointer<QAction> action_;
};

// Adds one entry that closes the menu and then runs its action. The action may be empty, in which
// case the entry just closes the menu.
void addEntry(QMenu* menu, const MessageCentreState::MenuItem& item)
{
    auto* action = new QWidgetAction(menu);
    action->setText(item.label);
    action->setDefaultWidget(new MenuRow(item, action, menu));
    // A copy, because the caller's list of items is gone by the time the user picks an entry:
    // popup() returns at once while the menu stays open.
    const std::function<void()> run = item.action;
    QObject::connect(action, &QAction::triggered, menu, [menu, run] {
        // Close first, so that the pop-up is off the screen before the action shows or changes
        // anything.
        menu->close();
        if (run)
            run();
    });
    menu->addAction(action);
}

} // namespace

// ---- the model

NotificationListModel::NotificationListModel(std::optional<QString> footer, QObject* parent)
    : QAbstractListModel(parent)
    , footer_(std::move(footer))
{
}

// The footer counts as a row only when there are items: three items with a footer give 4 rows,
// none with a footer give 0. This must agree with isFooter(), which data(), sizeHint() and paint()
// ask before they look for an item.
int NotificationListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const int items = static_cast<int>(items_.size());
    return items + (footer_ && items > 0 ? 1 : 0);
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The footer stands one past the last item, so item() would return null for it; it has to be
    // handled first.
    if (isFooter(index.row()))
        return role == Qt::DisplayRole ? QVariant(*footer_) : QVariant();
    const AppNotification* n = item(index.row());
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return n->title;
    case Qt::ToolTipRole:
        return n->body;
    default:
        return {};
    }
}

// Accepts any row number, including the -1 of an invalid index and the footer's row, and returns
// null for both. The event handlers rely on this instead of checking the range themselves. The
// pointer goes into items_ and is no longer valid after setItems().
const AppNotification* NotificationListModel::item(int row) const
{
    if (row < 0 || row >= static_cast<int>(items_.size()))
        return nullptr;
    return &items_[static_cast<std::size_t>(row)];
}

// Compares ids only, from both ends, to find the single run that differs. From A B C D to A C D
// the prefix is 1 (A) and the suffix 2 (C, D), so one row is removed at row 1 and none is added.
void NotificationListModel::setItems(std::vector<AppNotification> items)
{
    const std::size_t oldSize = items_.size();
    const std::size_t newSize = items.size();
    // Going from or to an empty list also makes the footer row appear or vanish, which a plain
    // insert or remove of the item rows would not report.
    if (oldSize == 0 || newSize == 0) {
        beginResetModel();
        items_ = std::move(items);
        endResetModel();
        return;
    }
    std::size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && items_[prefix].id == items[prefix].id)
        ++prefix;
    std::size_t suffix = 0;
    // The suffix may only use what the prefix left over. With duplicate ids, as from A A to A, the
    // two could otherwise overlap and the unsigned subtractions below would wrap around.
    while (suffix < oldSize - prefix && suffix < newSize - prefix
           && items_[oldSize - 1 - suffix].id == items[newSize - 1 - suffix].id)
        ++suffix;
    const std::size_t removed = oldSize - prefix - suffix;
    const std::size_t added = newSize - prefix - suffix;
    // Rows both went and came, so one insert or remove cannot describe the change. From A B C to A
    // X C one is removed and one added; a swap from A B to B A counts as two of each.
    if (removed > 0 && added > 0) {
        beginResetModel();
        items_ = std::move(items);
        endResetModel();
        return;
    }
    const int first = static_cast<int>(prefix);
    if (removed > 0) {
        // Qt takes the last row inclusively, hence the -1. The vector may only change between the
        // begin and end calls, as the view works out its positions from them.
        beginRemoveRows({}, first, first + static_cast<int>(removed) - 1);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(prefix),
                     items_.begin() + static_cast<std::ptrdiff_t>(prefix + removed));
        endRemoveRows();
    } else if (added > 0) {
        beginInsertRows({}, first, first + static_cast<int>(added) - 1);
        // Copies the new run rather than moving it, because the whole of the new list is still
        // needed for the assignment below. The footer, if there is one, is pushed down by the same
        // number of rows.
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(prefix),
                      items.begin() + static_cast<std::ptrdiff_t>(prefix),
                      items.begin() + static_cast<std::ptrdiff_t>(prefix + added));
        endInsertRows();
    }
    // The same ids now stand in the same places: take their new copies.
    items_ = std::move(items);
    // The ids matched but the contents may not, for example when an item has been read, so the
    // remaining rows are announced as changed. With no rows, rowCount() - 1 would be -1 and give
    // an invalid index.
    if (!items_.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

// Replaces both the mode and the whole set of picked ids. Painting tints a picked row whether or
// not select mode is on, so leaving the mode takes an empty set to clear the tint.
void NotificationListModel::setSelection(bool selectMode, QSet<QString> selected)
{
    selectMode_ = selectMode;
    selected_ = std::move(selected);
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

// ---- the rows

NotificationRowDelegate::NotificationRowDelegate(const NotificationListInputs* inputs, NotificationListModel* model,
                                                 QObject* parent)
    : QStyledItemDelegate(parent)
    , inputs_(inputs)
    , model_(model)
{
}

// Calls menuItems and throws the list away, just to learn whether it is empty. As layoutFor() asks
// this, the callback runs at every paint of an item row outside select mode and should stay cheap
// and free of side effects.
bool NotificationRowDelegate::hasMenu(const AppNotification& n) const
{
    return !model_->selectMode() && inputs_->menuItems && !inputs_->menuItems(n).empty();
}

// Places the right-hand parts from the edge inwards, each one narrowing the text. In a row 360
// wide starting at 0, the menu button spans 316 to 351 and the unread dot starts at 306, which
// leaves the text 226 wide from 72. With neither, the text is 271 wide.
NotificationRowLayout NotificationRowDelegate::layoutFor(const QRect& rect, const AppNotification& n) const
{
    NotificationRowLayout layout;
    const int middle = rect.center().y();
    layout.leading = QRect(rect.left() + 16, middle - 20, 40, 40);
    int right = rect.right() - 16;
    if (!model_->selectMode()) {
        if (hasMenu(n)) {
            layout.more = QRect(rect.right() - 8 - 36 + 1, middle - 18, 36, 36);
            right = layout.more.left() - 2;
        }
        if (!n.isRead) {
            layout.dot = QRect(right - 8, middle - 4, 8, 8);
            right = layout.dot.left() - 8;
        }
    }
    // The text starts at the same place in both modes: 16 of margin, 40 for the circle or check
    // box and 16 of gap make 72. Entering select mode therefore does not shift it sideways. The
    // max keeps a very narrow row from giving a negative width.
    const int textLeft = rect.left() + kDividerIndent;
    layout.text = QRect(textLeft, rect.top() + 10, std::max(0, right - textLeft), rect.height() - 20);
    return layout;
}

QSize NotificationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int height = model_->isFooter(index.row()) ? kFooterHeight : kRowHeight;
    // The option may come without a width, in which case 360 stands in. The height depends only on
    // the kind of row, not on its text.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, height);
}

void NotificationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const AppTheme& theme = AppThemes::current();
    const QRect rect = option.rect;
    // The painter is shared with the other rows, so every way out of this method has to restore
    // it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (model_->isFooter(index.row())) {
        painter->setFont(sized(11));
        painter->setPen(greyText());
        painter->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, *model_->footer());
        painter->restore();
        return;
    }
    const AppNotification* n = model_->item(index.row());
    if (!n) {
        painter->restore();
        return;
    }
    const bool picked = model_->isSelected(n->id);
    const bool unread = !n->isRead;
    // Picked wins over unread: an unread row that is picked gets the stronger tint only, not both.
    if (picked)
        painter->fillRect(rect, withAlpha(theme.colors.primaryContainer, 0.45));
    else if (unread)
        painter->fillRect(rect, withAlpha(theme.colors.primaryContainer, 0.25));

    const NotificationRowLayout layout = layoutFor(rect, *n);
    if (model_->selectMode()) {
        QStyleOptionButton box;
        box.rect = QRect(layout.leading.center().x() - 10, layout.leading.center().y() - 10, 20, 20);
        box.state = QStyle::State_Enabled | (picked ? QStyle::State_On : QStyle::State_Off);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    } else {
        // Both callbacks are optional; without them the row shows the "notifications" icon in
        // grey.
        const QColor colour = inputs_->colourForType ? inputs_->colourForType(n->type) : greyText();
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(colour, 0.12));
        painter->drawEllipse(layout.leading);
        painter->setPen(colour);
        painter->setFont(iconFont(20));
        const QString iconName = inputs_->iconForType ? inputs_->iconForType(n->type) : QStringLiteral("notifications");
        painter->drawText(layout.leading, Qt::AlignCenter, iconGlyph(iconName));
    }

    // Three lines: the title, the body and the time.
    const QRect text = layout.text;
    // The lines are 20, 17 and 16 high, 53 in all, and fit the 56 that a 76 high row leaves after
    // 10 of padding above and below. A larger font or a fourth line needs a taller kRowHeight.
    const int titleHeight = 20;
    const int bodyHeight = 17;
    const QFont titleFont = sized(14, unread);
    painter->setFont(titleFont);
    painter->setPen(theme.colors.onSurface);
    const QRect titleRect(text.left(), text.top(), text.width(), titleHeight);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(n->title, Qt::ElideRight, text.width()));
    const QFont bodyFont = sized(12);
    painter->setFont(bodyFont);
    painter->setPen(theme.colors.onSurface);
    const QRect bodyRect(text.left(), titleRect.bottom() + 1, text.width(), bodyHeight);
    QString body = n->body;
    // The body has one line only, so line breaks become spaces before the text is measured and cut
    // off with an ellipsis.
    body.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter->drawText(bodyRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bodyFont).elidedText(body, Qt::ElideRight, text.width()));
    const QFont timeFont = sized(11);
    painter->setFont(timeFont);
    painter->setPen(greyText());
    const QRect timeRect(text.left(), bodyRect.bottom() + 1, text.width(), 16);
    const QString when = inputs_->relativeTime ? inputs_->relativeTime(n->createdAt) : QString();
    painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter, when);

    // A default QRect is empty, which is how layoutFor() says that a part is absent.
    if (!layout.dot.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.colors.primary);
        painter->drawEllipse(layout.dot);
    }
    if (!layout.more.isEmpty()) {
        painter->setPen(greyText());
        painter->setFont(iconFont(18));
        painter->drawText(layout.more, Qt::AlignCenter, iconGlyph(QStringLiteral("more_vert")));
    }

    // The cast gives null when something other than this list does the painting; there is then no
    // outline.
    const auto* view = qobject_cast<const NotificationListView*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && view && view->showsFocusOutline()) {
        painter->setPen(QPen(theme.colors.primary, 1));
        painter->setBrush(Qt::NoBrush);
        // The half pixel puts the middle of the 1 wide pen on a pixel's centre, so the antialiased
        // line stays sharp instead of spreading over two.
        painter->drawRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5));
    }

    // No divider after the last item, nor between it and the footer.
    if (index.row() + 1 < static_cast<int>(model_->items().size())) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(theme.components.divider, 1));
        painter->drawLine(QPoint(rect.left() + kDividerIndent, rect.bottom()), QPoint(rect.right(), rect.bottom()));
    }
    painter->restore();
}

// ---- the view

NotificationListView::NotificationListView(const NotificationListInputs* inputs, NotificationListModel* model,
                                           QWidget* parent)
    : BoundedListView(PageWidth::List, parent)
    , inputs_(inputs)
    , model_(model)
    , delegate_(new NotificationRowDelegate(inputs, model, this))
{
    setObjectName(QStringLiteral("notificationListView"));
    setModel(model);
    setItemDelegate(delegate_);
    // Qt's own selection is off because the picked ids are kept in the model, where they do not
    // depend on row numbers.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(kLongPressMs);
    connect(&holdTimer_, &QTimer::timeout, this, &NotificationListView::longPress);
}

// Uses the row's current place in the viewport, so the result is out of date after a scroll or a
// change of rows. The footer and rows out of range give a layout whose parts are all empty.
NotificationRowLayout NotificationListView::rowLayout(int row) const
{
    const AppNotification* n = model_->item(row);
    if (!n)
        return {};
    return delegate_->layoutFor(visualRect(model_->index(row)), *n);
}

QMenu* NotificationListView::openMenu(int row, const QPoint& globalPos)
{
    const AppNotification* n = model_->item(row);
    if (!n || !inputs_->menuItems)
        return nullptr;
    const std::vector<MessageCentreState::MenuItem> items = inputs_->menuItems(*n);
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("notificationMenu"));
    // Nobody has to keep the returned pointer: the menu deletes itself once closed, so callers
    // must not hold on to it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MessageCentreState::MenuItem& item : items)
        addEntry(menu, item);
    menu->popup(globalPos);
    return menu;
}

// Starts a possible tap or long press; the release decides which it was. Any press first cancels
// an earlier hold, and it hides the keyboard outline, which needs a repaint.
void NotificationListView::mousePressEvent(QMouseEvent* event)
{
    held_ = false;
    holdTimer_.stop();
    if (keyboardInUse_) {
        keyboardInUse_ = false;
        viewport()->update();
    }
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->position().toPoint();
    pressedRow_ = indexAt(pressedAt_).row();
    // The hold is timed only where it can lead to something: on an item, outside select mode and
    // with a callback set.
    if (model_->item(pressedRow_) && !model_->selectMode() && inputs_->onLongPress)
        holdTimer_.start();
    event->accept();
}

void NotificationListView::mouseMoveEvent(QMouseEvent* event)
{
    // Moving further than the drag distance ends the hold but not the tap: a release on the same
    // row still activates it.
    if (holdTimer_.isActive()
        && (event->position().toPoint() - pressedAt_).manhattanLength() > QApplication::startDragDistance())
        holdTimer_.stop();
    QListView::mouseMoveEvent(event);
}

void NotificationListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is a click like the first: it toggles in select mode.
    mousePressEvent(event);
}

void NotificationListView::mouseReleaseEvent(QMouseEvent* event)
{
    holdTimer_.stop();
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const int pressed = pressedRow_;
    pressedRow_ = -1;
    // The release that ends a long press must not count as a click as well. If the long press has
    // turned select mode on, that click would toggle the row straight away.
    if (held_) {
        held_ = false;
        return;
    }
    const QPoint at = event->position().toPoint();
    const int row = indexAt(at).row();
    // A click needs press and release on the same item; the footer and the space below the rows
    // have no item and end here.
    if (!model_->item(row) || row != pressed)
        return;
    const NotificationRowLayout layout = rowLayout(row);
    if (!model_->selectMode() && layout.more.contains(at)) {
        openMenu(row, viewport()->mapToGlobal(layout.more.bottomLeft()));
        return;
    }
    activate(row);
}

// Shared by mouse clicks and the Enter and Space keys. Without a current row the key handler
// passes -1, which finds no item and does nothing.
void NotificationListView::activate(int row)
{
    const AppNotification* item = model_->item(row);
    if (!item)
        return;
    // The callbacks may change the rows: work on a copy.
    const AppNotification n = *item;
    if (model_->selectMode()) {
        if (inputs_->onToggle)
            inputs_->onToggle(n.id);
        return;
    }
    if (inputs_->onTap)
        inputs_->onTap(n);
}

void NotificationListView::keyPressEvent(QKeyEvent* event)
{
    if (!keyboardInUse_) {
        keyboardInUse_ = true;
        viewport()->update();
    }
    const int row = currentIndex().row();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(row);
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

// Checks again what the press already checked, since the rows or the mode may have changed during
// the half second in between.
void NotificationListView::longPress()
{
    const AppNotification* n = model_->item(pressedRow_);
    if (!n || model_->selectMode() || !inputs_->onLongPress)
        return;
    held_ = true;
    // The id is copied because n points into the model, whose rows the callback may replace.
    const QString id = n->id;
    inputs_->onLongPress(id);
}

void NotificationListView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click offers what a held press does, beside the row's menu.
    if (event->reason() == QContextMenuEvent::Keyboard && !keyboardInUse_) {
        keyboardInUse_ = true;
        viewport()->update();
    }
    // The keyboard's menu key acts on the current row, wherever the pointer is; a mouse click acts
    // on the row under it. The menu's position below follows the same split.
    const int row = event->reason() == QContextMenuEvent::Keyboard ? currentIndex().row() : indexAt(event->pos()).row();
    const AppNotification* n = model_->item(row);
    if (!n || model_->selectMode())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("notificationContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (inputs_->onLongPress) {
        // The menu outlives this call, so its entry carries its own copies of the id and the
        // callback rather than a pointer to a row that may be replaced meanwhile.
        const QString id = n->id;
        const std::function<void(const QString&)> select = inputs_->onLongPress;
        addEntry(menu, MessageCentreState::MenuItem{QStringLiteral("check_box"), QStringLiteral("Select"),
                                                    [select, id] { select(id); }, false});
    }
    if (inputs_->menuItems) {
        for (const MessageCentreState::MenuItem& item : inputs_->menuItems(*n))
            addEntry(menu, item);
    }
    if (menu->actions().isEmpty()) {
        // Deletion on close never comes for a menu that was not shown, so it is deleted by hand.
        delete menu;
        return;
    }
    menu->popup(event->reason() == QContextMenuEvent::Keyboard
                    ? viewport()->mapToGlobal(visualRect(model_->index(row)).center())
                    : event->globalPos());
    event->accept();
}

// ---- one tab

NotificationList::NotificationList(NotificationListInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("notificationList"));
    model_ = new NotificationListModel(inputs_.footer, this);
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);

    // Passes the address of the member, not of the constructor's parameter, which has been moved
    // from and ends with the constructor.
    view_ = new NotificationListView(&inputs_, model_, this);
    pages_->addWidget(view_);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("notificationListEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(iconLabel(inputs_.emptyIcon, 64, AppThemes::current().colors.outline, empty_), 0,
                           Qt::AlignHCenter);
    emptyColumn->addSpacing(12);
    auto* emptyText = new QLabel(inputs_.emptyText, empty_);
    emptyText->setObjectName(QStringLiteral("notificationListEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(greyText().name()));
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    pages_->addWidget(empty_);

    error_ = new QWidget(this);
    error_->setObjectName(QStringLiteral("notificationListError"));
    auto* errorColumn = new QVBoxLayout(error_);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->addStretch(1);
    auto* heading = new QLabel(kMessageCentreLoadErrorText, error_);
    heading->setObjectName(QStringLiteral("notificationListErrorHeading"));
    heading->setAlignment(Qt::AlignCenter);
    setTextStyle(heading, TextRole::titleMedium);
    errorColumn->addWidget(heading);
    errorText_ = new QLabel(error_);
    errorText_->setObjectName(QStringLiteral("notificationListErrorText"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    // Plain text keeps Qt from reading markup in the message, which is shown exactly as it came.
    errorText_->setTextFormat(Qt::PlainText);
    setTextTone(errorText_, TextTone::error);
    errorColumn->addWidget(errorText_);
    errorColumn->addSpacing(12);
    auto* retry = new QPushButton(QStringLiteral("Retry"), error_);
    retry->setObjectName(QStringLiteral("notificationListRetry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        // Looked up at each click, so setOnRetry() can be called at any time after construction.
        // Until then the button does nothing.
        if (onRetry_)
            onRetry_();
    });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    pages_->addWidget(error_);

    // The rows paint their age when drawn, so a repaint is all a tick needs.
    if (inputs_.relativeTime)
        RelativeTimeTicker::instance().subscribe(this, [this] { view_->viewport()->update(); });

    // A stacked layout starts on the first page added, here the list. This call puts the empty
    // page up until items or an error arrive.
    updatePage();
}

// Does not clear an error: after a failed read the new rows stay hidden until setError() is called
// without a value.
void NotificationList::setItems(std::vector<AppNotification> items)
{
    model_->setItems(std::move(items));
    updatePage();
}

void NotificationList::setSelection(bool selectMode, QSet<QString> selected)
{
    model_->setSelection(selectMode, std::move(selected));
    view_->viewport()->update();
}

// What counts is whether there is a value: an empty string still brings up the error page. The
// model keeps its rows, so clearing the error shows them again.
void NotificationList::setError(std::optional<QString> error)
{
    errorMessage_ = std::move(error);
    errorText_->setText(errorMessage_.value_or(QString()));
    updatePage();
}

// The error comes before the rows, and the empty page shows only without an error. Each change to
// the items or the error has to end here, or the wrong page stays up.
void NotificationList::updatePage()
{
    if (errorMessage_)
        pages_->setCurrentWidget(error_);
    else if (model_->items().empty())
        pages_->setCurrentWidget(empty_);
    else
        pages_->setCurrentWidget(view_);
}

} // namespace orvello
