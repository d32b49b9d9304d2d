#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QKeyEvent;
class QModelIndex;
class QPoint;
class QStyleOptionViewItem;
class QWidget;

namespace orvello {

// A row's secondary actions on the desktop (see scroll_page.h for the
// page as a whole). A row shows at rest what says what it is: its checkbox
// or status button, its title and its status, and a reorder handle that
// stays where the hand expects it. Its other buttons (edit, delete, move,
// more) appear while the pointer is over the row or the focus is in it.
// Every one of them is also an entry of the row's right-click menu, with
// the same text, icon and enabled state, so the keyboard reaches them all:
// focus the row, then the Menu key or Shift+F10; Delete where the row has
// a bin.
//
// A hidden button keeps its place (the layout reserves its width), rather
// than being laid over the row when it appears: the title is cut at the
// same width at rest and under the pointer, so nothing moves or re-elides
// as the pointer crosses a list, and no button ever covers the row's text.
//
// Widget rows use `RowActions`; rows an item view paints (a delegate, no
// widget per row) ask `rowShowsActions` while painting and get their menu
// and keys from `RowActionsView`.

// One secondary action of a row, as its button offers it and its menu
// lists it.
struct RowAction {
    // The menu entry's object name, for tests.
    QString objectName;
    QString text;
    QIcon icon;
    bool enabled = true;
    // In the theme's error colour, like the row's red bin, with the icon
    // of that name (a bin when empty) drawn in it.
    bool destructive = false;
    QString iconName;
    // Answered while the row has the focus, and shown beside the entry.
    QKeySequence shortcut;
    // A divider goes before this entry (none at the top of a menu).
    bool separatorBefore = false;
    std::function<void()> run;
};

// Adds `actions` to `menu`, before `before` when it is one of the menu's.
void addRowActions(QMenu* menu, const std::vector<RowAction>& actions, QAction* before = nullptr);

// Runs the enabled action whose shortcut `event` is; true when one ran.
bool runRowShortcut(const std::vector<RowAction>& actions, const QKeyEvent* event);

// The keyboard's request for a context menu: the Menu key or Shift+F10.
bool isContextMenuKey(const QKeyEvent* event);

// Whether a painted row shows its secondary actions: the pointer is over
// it or it is the view's current row while the view has the focus. The
// view must follow the pointer (`RowActionsView` sees to it).
bool rowShowsActions(const QStyleOptionViewItem& option);

// The secondary buttons of one widget row. Installed on the row (a widget
// that stays while its content may be rebuilt); the row owns it.
class RowActions : public QObject {
    Q_OBJECT
public:
    explicit RowActions(QWidget* row);

    // The row's own, or null.
    static RowActions* of(const QWidget* row);

    struct Button {
        QKeySequence shortcut;
        bool destructive = false;
        // False for a button that is itself a status (a filled favourite
        // star): shown always, and still an entry of the menu.
        bool hiddenAtRest = true;
    };
    // A secondary button of the row. Its menu entry takes the button's
    // text, else its tooltip, and its icon; choosing it clicks the button.
    // A tool button with a menu of its own (the row's "⋮") gives the row's
    // menu that menu's entries instead.
    void addButton(QAbstractButton* button, Button options);
    void addButton(QAbstractButton* button) { addButton(button, Button {}); }
    // Forgets the buttons, before the row's content is built again.
    void clearButtons();

    bool actionsShown() const { return hovered_ || focused_; }
    // What the row's menu lists, in the buttons' order.
    std::vector<RowAction> actions() const;
    // Opens the row's menu at `globalPos`; null when it has no entries.
    QMenu* popupMenu(const QPoint& globalPos);
    // The menu last opened, while it is open.
    QMenu* openMenu() const { return openMenu_; }

signals:
    void actionsShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    void focusMoved(QWidget* now);
    void apply();
    QMenu* ownMenu() const;

    struct Entry {
        QPointer<QAbstractButton> button;
        Button options;
    };
    QPointer<QWidget> row_;
    std::vector<Entry> buttons_;
    bool hovered_ = false;
    bool focused_ = false;
    QPointer<QMenu> openMenu_;
};

// The same for an item view whose delegate paints the rows: the view
// follows the pointer so the hovered row repaints with its actions; a
// right click, the Menu key or Shift+F10 opens the menu that `menuFor`
// builds for the row (under the pointer, or the current one from the
// keyboard), and a key that is one of `actionsFor`'s shortcuts runs it on
// the current row. The view owns it.
class RowActionsView : public QObject {
    Q_OBJECT
public:
    using MenuFor = std::function<QMenu*(const QModelIndex& index, QWidget* parent)>;
    using ActionsFor = std::function<std::vector<RowAction>(const QModelIndex& index)>;

    RowActionsView(QAbstractItemView* view, MenuFor menuFor, ActionsFor actionsFor = {});

    // Opens the row's menu at `pos` in the viewport; null when it has none.
    QMenu* popupMenu(const QModelIndex& index, const QPoint& pos);
    QMenu* openMenu() const { return openMenu_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    // Compared without asking the view, which may be half destroyed by the
    // time its viewport's last events arrive.
    QObject* viewport_;
    MenuFor menuFor_;
    ActionsFor actionsFor_;
    QPointer<QMenu> openMenu_;
};

} // namespace orvello
