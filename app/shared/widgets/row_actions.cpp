/*
 * Gives rows their secondary actions by pointer, context menu and shortcut key, with RowAction
 * lists as the common currency. For widget rows, RowActions filters the row's events, tracks hover
 * and focus to show or hide the registered buttons, and derives the list afresh from those buttons
 * whenever a menu or key needs it; running an entry clicks the button. For painted rows,
 * RowActionsView asks its callbacks for the menu and the list by model index. Both kinds of row
 * answer keys through runRowShortcut.
 */
#include "app/shared/widgets/row_actions.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QWidgetAction>

namespace orvello {

namespace {

// The place a menu asked for from the keyboard opens: under the focused
// part of the row, else at the row's left, half way down.
QPoint keyboardMenuPoint(const QWidget* row)
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus != row && row->isAncestorOf(focus))
        return focus->mapToGlobal(QPoint(0, focus->height()));
    return row->mapToGlobal(QPoint(12, row->height() / 2));
}

} // namespace

void addRowActions(QMenu* menu, const std::vector<RowAction>& actions, QAction* before)
{
    // A `before` that is not in this menu counts as none, so the entries are appended.
    if (before && !menu->actions().contains(before))
        before = nullptr;
    // New entries are created at the end of the menu; with a `before`, they are then taken out and
    // put back in front of it, which keeps their given order.
    const auto place = [&](QAction* action) {
        if (before) {
            menu->removeAction(action);
            menu->insertAction(before, action);
        }
    };
    for (const RowAction& entry : actions) {
        // Worked out again for each entry, since earlier ones count as something above. If
        // `before` is the menu's first action and two entries both ask for a divider, the first
        // gets none; `before` then stands at index 1, so the second gets one.
        const bool somethingAbove = before ? menu->actions().indexOf(before) > 0 : !menu->actions().isEmpty();
        if (entry.separatorBefore && somethingAbove) {
            if (before)
                menu->insertSeparator(before);
            else
                menu->addSeparator();
        }
        QAction* action = nullptr;
        if (entry.destructive) {
            // A plain entry cannot colour its text: the red row the row's
            // own bin matches.
            action = addColouredMenuRow(menu, entry.objectName,
                entry.iconName.isEmpty() ? QStringLiteral("delete") : entry.iconName, entry.text,
                AppThemes::current().colors.error);
        } else {
            action = menu->addAction(entry.icon, entry.text);
            action->setObjectName(entry.objectName);
        }
        action->setEnabled(entry.enabled);
        if (!entry.shortcut.isEmpty()) {
            action->setShortcut(entry.shortcut);
            // Only while the menu itself has the keyboard: the row answers
            // the key the rest of the time.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        // Placed first: a menu losing an action cuts that action's
        // connections to the menu, this one's included.
        place(action);
        // Copied into the connection because the menu outlives the list: popupMenu's own vector is
        // gone as soon as it returns, before anything is chosen.
        const std::function<void()> run = entry.run;
        QObject::connect(action, &QAction::triggered, menu, [run] {
            if (run)
                run();
        });
    }
}

bool runRowShortcut(const std::vector<RowAction>& actions, const QKeyEvent* event)
{
    // Holds the modifiers as well as the key, so Ctrl+Delete does not match an action on plain
    // Delete.
    const QKeySequence pressed(event->keyCombination());
    for (const RowAction& action : actions) {
        if (action.shortcut.isEmpty() || action.shortcut != pressed)
            continue;
        // The first action with this shortcut decides. If it cannot run, the key counts as
        // unhandled and later actions with the same shortcut are not tried.
        if (!action.enabled || !action.run)
            return false;
        action.run();
        return true;
    }
    return false;
}

bool isContextMenuKey(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Menu)
        return true;
    // The modifiers must be exactly Shift; Ctrl+Shift+F10 is not a menu request. The Menu key
    // above counts with any modifiers.
    return event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
}

bool rowShowsActions(const QStyleOptionViewItem& option)
{
    return (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) != 0;
}

// ---- widget rows ----

RowActions::RowActions(QWidget* row)
    : QObject(row)
    , row_(row)
{
    // of() finds the object by this name among the row's direct children, so the two names have to
    // stay the same.
    setObjectName(QStringLiteral("rowActions"));
    row->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    // Events report changes only, so a row created under the pointer or around the focused widget
    // reads its starting state here.
    hovered_ = row->underMouse();
    focusMoved(QApplication::focusWidget());
}

RowActions* RowActions::of(const QWidget* row)
{
    return row ? row->findChild<RowActions*>(QStringLiteral("rowActions"), Qt::FindDirectChildrenOnly) : nullptr;
}

void RowActions::addButton(QAbstractButton* button, Button options)
{
    if (!button)
        return;
    if (options.hiddenAtRest) {
        // Keeps the button's space in the layout while it is hidden, so the row does not shift
        // when it appears.
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        // apply() runs only when the shown state changes, so a button added while the row is
        // already hovered or focused must take the current state now.
        button->setVisible(actionsShown());
    }
    buttons_.push_back({button, options});
}

void RowActions::clearButtons()
{
    // Hover and focus are left as they are, so buttons registered after a rebuild start out in the
    // row's present state.
    buttons_.clear();
}

QMenu* RowActions::ownMenu() const
{
    for (const Entry& entry : buttons_)
        if (const auto* tool = qobject_cast<const QToolButton*>(entry.button.data()); tool && tool->menu())
            return tool->menu();
    return nullptr;
}

// Built from the live buttons on every call, so text, icon and enabled state are those of this
// moment. Buttons deleted since they were registered have become null and are skipped.
std::vector<RowAction> RowActions::actions() const
{
    std::vector<RowAction> out;
    for (const Entry& entry : buttons_) {
        QAbstractButton* button = entry.button;
        if (!button)
            continue;
        // This button stands for a whole menu rather than one action; popupMenu adds that menu's
        // entries through ownMenu().
        if (const auto* tool = qobject_cast<const QToolButton*>(button); tool && tool->menu())
            continue;
        RowAction action;
        action.objectName = button->objectName() + QStringLiteral("Entry");
        action.text = button->text().isEmpty() ? button->toolTip() : button->text();
        action.icon = button->icon();
        action.enabled = button->isEnabled();
        action.destructive = entry.options.destructive;
        action.shortcut = entry.options.shortcut;
        // The menu may still be open when the button is deleted; the guarded pointer then turns
        // the entry into a no-op.
        const QPointer<QAbstractButton> target(button);
        action.run = [target] {
            if (target)
                target->click();
        };
        out.push_back(std::move(action));
    }
    return out;
}

QMenu* RowActions::popupMenu(const QPoint& globalPos)
{
    if (!row_)
        return nullptr;
    // A second request while the menu is open returns the same menu and leaves it where it is.
    if (openMenu_ && openMenu_->isVisible())
        return openMenu_;
    const std::vector<RowAction> entries = actions();
    QMenu* own = ownMenu();
    QMenu* menu = nullptr;
    if (entries.empty() && own) {
        // The row's "⋮" menu is its whole menu: the same one opens.
        menu = own;
    } else if (!entries.empty()) {
        // Not the row's child: an entry that rebuilds the list (Edit, Move
        // up) deletes the row while the menu is still handling the click, and
        // a menu deleted with it would go on in freed memory. A row that goes
        // while the menu is open closes it instead.
        menu = new QMenu(row_->window());
        menu->setObjectName(QStringLiteral("rowActionsMenu"));
        // Set on the menu built here but not on the row's own, which has to survive to be opened
        // again. Once this one is deleted, openMenu_ becomes null by itself.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(row_, &QObject::destroyed, menu, &QMenu::close);
        addRowActions(menu, entries);
        if (own) {
            menu->addSeparator();
            // These are the same QAction objects, not copies: their connections still fire, and
            // deleting this menu does not delete them.
            menu->addActions(own->actions());
        }
    }
    if (!menu)
        return nullptr;
    openMenu_ = menu;
    // popup() returns at once instead of waiting for a choice, so the caller gets a menu that is
    // still open.
    menu->popup(globalPos);
    return menu;
}

void RowActions::setHovered(bool hovered)
{
    if (hovered_ == hovered)
        return;
    // Compares the combined state, not the one flag. If the pointer leaves while the focus is
    // inside the row, hovered_ turns false but the actions stay shown, so nothing is repainted or
    // signalled.
    const bool was = actionsShown();
    hovered_ = hovered;
    if (was != actionsShown()) {
        apply();
        emit actionsShownChanged(actionsShown());
    }
}

void RowActions::focusMoved(QWidget* now)
{
    // Focus on a descendant counts as the row's. `now` is null when no widget of the application
    // has the focus, which clears the flag.
    const bool focused = row_ && now && (now == row_ || row_->isAncestorOf(now));
    if (focused_ == focused)
        return;
    const bool was = actionsShown();
    focused_ = focused;
    if (was != actionsShown()) {
        apply();
        emit actionsShownChanged(actionsShown());
    }
}

void RowActions::apply()
{
    const bool shown = actionsShown();
    for (const Entry& entry : buttons_)
        if (entry.button && entry.options.hiddenAtRest)
            entry.button->setVisible(shown);
}

bool RowActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != row_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    // Both kinds of event may arrive for one crossing; setHovered ignores the repeat. The event
    // then goes on to the row as usual.
    case QEvent::Enter:
    case QEvent::HoverEnter:
        setHovered(true);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    case QEvent::ContextMenu: {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const QPoint at = menuEvent->reason() == QContextMenuEvent::Mouse ? menuEvent->globalPos()
                                                                          : keyboardMenuPoint(row_);
        // Returning true keeps the event from the row and its parents. Without a menu it carries
        // on to their normal handling.
        if (popupMenu(at)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isContextMenuKey(key)) {
            if (popupMenu(keyboardMenuPoint(row_))) {
                key->accept();
                return true;
            }
            break;
        }
        // Qt passes a key that a focused child leaves unhandled up to its parent, so a shortcut
        // can work from inside the row, while a child that uses the key itself keeps it.
        if (runRowShortcut(actions(), key)) {
            key->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- painted rows ----

RowActionsView::RowActionsView(QAbstractItemView* view, MenuFor menuFor, ActionsFor actionsFor)
    : QObject(view)
    , view_(view)
    , viewport_(view->viewport())
    , menuFor_(std::move(menuFor))
    , actionsFor_(std::move(actionsFor))
{
    setObjectName(QStringLiteral("rowActionsView"));
    // Hover events tell the view which row the pointer is over, which the
    // delegate reads as State_MouseOver.
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->setMouseTracking(true);
    // Both are watched: key presses arrive at the view, while context menu events can arrive at
    // the viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

QMenu* RowActionsView::popupMenu(const QModelIndex& index, const QPoint& pos)
{
    if (!index.isValid() || !menuFor_)
        return nullptr;
    if (openMenu_ && openMenu_->isVisible())
        return openMenu_;
    // The menu is deleted when it closes, so the callback has to build a new one for each call
    // rather than hand out one it keeps. A null result means the row has no menu.
    QMenu* menu = menuFor_(index, view_);
    if (!menu)
        return nullptr;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    openMenu_ = menu;
    menu->popup(view_->viewport()->mapToGlobal(pos));
    return menu;
}

bool RowActionsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != viewport_ && watched != view_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QModelIndex index;
        QPoint at;
        if (menuEvent->reason() == QContextMenuEvent::Mouse) {
            // indexAt() and popupMenu() expect viewport coordinates; an event caught on the view
            // is in the view's own, which differ by the viewport's offset, such as a header or
            // margin.
            at = watched == viewport_ ? menuEvent->pos() : view_->viewport()->mapFrom(view_, menuEvent->pos());
            index = view_->indexAt(at);
        } else {
            // From the keyboard the menu belongs to the current row and opens 24 px in from its
            // top left: a row at (0, 120) gives (24, 144).
            index = view_->currentIndex();
            at = view_->visualRect(index).topLeft() + QPoint(24, 24);
        }
        if (popupMenu(index, at)) {
            event->accept();
            return true;
        }
        // Empty space below the rows gives an invalid index and so no menu; the event goes on to
        // its target.
        return false;
    }
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid())
            return false;
        if (isContextMenuKey(key)) {
            if (popupMenu(current, view_->visualRect(current).topLeft() + QPoint(24, 24))) {
                key->accept();
                return true;
            }
            return false;
        }
        // This runs before the view sees the key, so a row's shortcut wins over the view's own use
        // of it. Other keys, such as the arrows, pass through.
        if (actionsFor_ && runRowShortcut(actionsFor_(current), key)) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvello
