#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QListView;
class QMenu;

namespace orvello {

class RowActionsView;
struct RowAction;

class ShoppingListDetailState;
class ShoppingListRowsModel;

// The pointer on a grouped item view, the list screen's and the template
// screen's alike: a press acts on its row (a header collapses, an item
// goes to the screen), a held press selects an open item, in reorder mode a
// header dragged elsewhere moves its block, and a right click (or the Menu
// key on the current row) offers "Select", the row's edit and delete
// buttons, or moving the block. Delete on the current item asks to delete
// it, as its bin does.
class ShoppingRowsPointer : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    // A press on an item row outside a held press, with the row's index.
    using ItemPress = std::function<void(const QModelIndex& index, const QPoint& pos)>;

    ShoppingRowsPointer(QListView* view, ShoppingListRowsModel* model, ShoppingListDetailState* state, ItemPress pressItem,
        QObject* parent);

    void pressAt(const QPoint& pos);
    void longPressAt(const QPoint& pos);
    void dragBlock(const QPoint& from, const QPoint& to);
    // Opens the row's menu at `pos` in the viewport; null for a row with none.
    QMenu* contextMenuAt(const QPoint& pos);
    QMenu* menuFor(const QModelIndex& index, QWidget* parent);
    // An item row's edit and delete, as its buttons do them.
    std::vector<RowAction> itemActions(const QModelIndex& index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The block a drop at `pos` lands in as a reorderable list counts it.
    std::optional<int> dropIndexAt(const QPoint& pos, int fromBlock) const;

    QListView* view_;
    RowActionsView* rowActions_ = nullptr;
    // Compared in the event filter without asking the view, which may be
    // half destroyed by the time its viewport's last events arrive.
    QObject* viewport_;
    ShoppingListRowsModel* model_;
    ShoppingListDetailState* state_;
    ItemPress pressItem_;
    QTimer longPress_;
    std::optional<QPoint> pressPos_;
    bool longPressFired_ = false;
};

} // namespace orvello
