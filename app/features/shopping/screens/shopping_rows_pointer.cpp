/*
 * Sorts the left-button events on a list's viewport into short presses, held presses and drags.
 * The event filter remembers where a press began, a timer detects the hold, and the release
 * decides between pressAt() and dragBlock(). These look up the row under the position, then change
 * the shared list state or call the screen's item callback. Menu entries use the same state calls
 * and the same callback as the mouse does.
 */
#include "app/features/shopping/screens/shopping_rows_pointer.h"

#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/widgets/shopping_item_tile.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/row_actions.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>

namespace orvello {

ShoppingRowsPointer::ShoppingRowsPointer(
    QListView* view, ShoppingListRowsModel* model, ShoppingListDetailState* state, ItemPress pressItem, QObject* parent)
    : QObject(parent)
    , view_(view)
    , viewport_(view->viewport())
    , model_(model)
    , state_(state)
    , pressItem_(std::move(pressItem))
{
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    // A release or a move beyond the drag distance stops the timer, so it fires for a press still
    // held near its start. The flag is set first so that the release that follows is swallowed.
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (!pressPos_)
            return;
        longPressFired_ = true;
        longPressAt(*pressPos_);
    });
    rowActions_ = new RowActionsView(
        view_, [this](const QModelIndex& index, QWidget* parent) { return menuFor(index, parent); },
        [this](const QModelIndex& index) { return itemActions(index); });
    view_->viewport()->installEventFilter(this);
}

void ShoppingRowsPointer::pressAt(const QPoint& pos)
{
    const QModelIndex index = view_->indexAt(pos);
    const ShoppingRow* row = model_->rowAt(index.row());
    if (!row)
        return;
    // An item press is passed on with its position, so the screen can tell which part of the row
    // was hit. Other kinds, such as the basket header, ignore a press.
    if (row->kind == ShoppingRow::Kind::groupHeader)
        state_->toggleCollapsed(row->groupKey);
    else if (row->kind == ShoppingRow::Kind::item && pressItem_)
        pressItem_(index, pos);
}

void ShoppingRowsPointer::longPressAt(const QPoint& pos)
{
    const ShoppingRow* row = model_->rowAt(view_->indexAt(pos).row());
    if (row && row->kind == ShoppingRow::Kind::item && !row->inBasket)
        state_->enterSelection(row->item->id);
}

std::optional<int> ShoppingRowsPointer::dropIndexAt(const QPoint& pos, int fromBlock) const
{
    const ShoppingRow* row = model_->rowAt(view_->indexAt(pos).row());
    // Headers and the items under them carry a block, so a drop anywhere in a group targets that
    // group. The basket header and the space below the rows mean the last block. Other rows
    // without a block leave -1, which gives no drop.
    int target = -1;
    if (row && row->block >= 0)
        target = row->block;
    else if (row && row->kind == ShoppingRow::Kind::basketHeader)
        target = int(state_->groupData().size()) - 1;
    else if (!row && pos.y() > 0)
        target = int(state_->groupData().size()) - 1;
    // With four blocks, dragging block 1 onto block 3 returns 4, which movedBlock() turns into
    // place 3 once the block is out. Dragging it onto block 0 returns 0.
    if (target < 0 || target == fromBlock)
        return std::nullopt;
    // Counted before the block is taken out, as a reorderable list reports it.
    return target > fromBlock ? target + 1 : target;
}

void ShoppingRowsPointer::dragBlock(const QPoint& from, const QPoint& to)
{
    if (!state_->reorderMode())
        return;
    const ShoppingRow* row = model_->rowAt(view_->indexAt(from).row());
    if (!row || row->kind != ShoppingRow::Kind::groupHeader || row->block < 0)
        return;
    const int fromBlock = row->block;
    if (const std::optional<int> to_ = dropIndexAt(to, fromBlock))
        state_->dropGroup(fromBlock, *to_);
}

std::vector<RowAction> ShoppingRowsPointer::itemActions(const QModelIndex& index) const
{
    const ShoppingRow* row = model_->rowAt(index.row());
    if (!row || row->kind != ShoppingRow::Kind::item || !pressItem_)
        return {};
    const ShoppingItemTileData tile = model_->tileAt(index.row());
    const QRect rect = view_->visualRect(index);
    const QRect edit = ShoppingItemTile::editRect(rect, tile);
    const QRect remove = ShoppingItemTile::removeRect(rect, tile);
    // Selecting rows draws neither button; nor does the menu offer them.
    if (edit.isEmpty() || remove.isEmpty())
        return {};
    // The row's own buttons do the work, so the screen that owns the rows
    // decides what they mean, as it does for a click.
    const QPersistentModelIndex at(index);
    // Builds the action for one button, handing the screen that button's centre as the pressed
    // point. The persistent index follows its row while others come and go and turns invalid when
    // the row is removed, so a late choice does nothing.
    const auto press = [this, at](QPoint point) {
        return [this, at, point] {
            if (at.isValid() && pressItem_)
                pressItem_(at, point);
        };
    };
    RowAction editEntry;
    editEntry.objectName = QStringLiteral("editItemEntry");
    editEntry.text = QStringLiteral("Edit item");
    editEntry.icon = icon(QStringLiteral("edit"));
    editEntry.separatorBefore = true;
    editEntry.run = press(edit.center());
    RowAction removeEntry;
    removeEntry.objectName = QStringLiteral("deleteItemEntry");
    removeEntry.text = QStringLiteral("Delete item");
    removeEntry.destructive = true;
    removeEntry.shortcut = QKeySequence(Qt::Key_Delete);
    removeEntry.run = press(remove.center());
    return {editEntry, removeEntry};
}

QMenu* ShoppingRowsPointer::menuFor(const QModelIndex& index, QWidget* parent)
{
    const ShoppingRow* row = model_->rowAt(index.row());
    if (!row)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("shoppingRowMenu"));
    if (row->kind == ShoppingRow::Kind::item) {
        if (!row->inBasket && !state_->selectionMode()) {
            const QString id = row->item->id;
            menu->addAction(QStringLiteral("Select"), this, [this, id] { state_->enterSelection(id); });
        }
        addRowActions(menu, itemActions(index));
    } else if (row->kind == ShoppingRow::Kind::groupHeader && state_->reorderMode() && row->block >= 0) {
        // The keyboard's and the touchpad's way to move a block.
        const int block = row->block;
        const int count = int(state_->groupData().size());
        // Places are counted before the block is taken out, so moving down needs block + 2: from
        // block 0 that is 2, which becomes place 1. With block + 1 the block would land where it
        // was.
        QAction* up = menu->addAction(QStringLiteral("Move up"), this, [this, block] { state_->dropGroup(block, block - 1); });
        up->setEnabled(block > 0);
        QAction* down = menu->addAction(QStringLiteral("Move down"), this, [this, block] { state_->dropGroup(block, block + 2); });
        down->setEnabled(block + 1 < count);
    }
    // A basket header, or a group header outside reorder mode, adds no entries. Null then stands
    // for "no menu", so that no empty one pops up.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QMenu* ShoppingRowsPointer::contextMenuAt(const QPoint& pos)
{
    return rowActions_->popupMenu(view_->indexAt(pos), pos);
}

bool ShoppingRowsPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != viewport_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        pressPos_ = mouse->position().toPoint();
        longPressFired_ = false;
        const ShoppingRow* row = model_->rowAt(view_->indexAt(*pressPos_).row());
        if (row && row->kind == ShoppingRow::Kind::item && !row->inBasket && !state_->selectionMode())
            longPress_.start();
        if (row && row->kind == ShoppingRow::Kind::groupHeader && state_->reorderMode())
            view_->viewport()->setCursor(Qt::ClosedHandCursor);
        // Taking the event keeps the list view from handling the left press itself; the release
        // decides what it means.
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (pressPos_ && (mouse->position().toPoint() - *pressPos_).manhattanLength() > QApplication::startDragDistance())
            longPress_.stop();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressPos_)
            break;
        longPress_.stop();
        view_->viewport()->unsetCursor();
        const QPoint from = *pressPos_;
        const QPoint to = mouse->position().toPoint();
        pressPos_.reset();
        // Otherwise the release ending a held press would also count as a press on the row just
        // selected, and a screen that toggles rows while selecting would deselect it at once.
        if (longPressFired_)
            return true;
        // Only the two ends are compared. A short distance acts on the row where the press began;
        // a longer one moves a block if it began on a header in reorder mode, and otherwise does
        // nothing.
        const bool moved = (to - from).manhattanLength() > QApplication::startDragDistance();
        const ShoppingRow* row = model_->rowAt(view_->indexAt(from).row());
        if (moved && row && row->kind == ShoppingRow::Kind::groupHeader && state_->reorderMode())
            dragBlock(from, to);
        else if (!moved)
            pressAt(from);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvello
