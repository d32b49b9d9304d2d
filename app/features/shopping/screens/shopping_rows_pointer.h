#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <optional>

class QListView;

namespace orvello {

class ShoppingListDetailState;
class ShoppingListRowsModel;

// The pointer on a grouped item view, the list screen's and the template
// screen's alike: a press acts on its row (a header collapses, an item
// goes to the screen), a held press selects an open item, in reorder mode a
// header dragged elsewhere moves its block, and a right click offers
// "Select" or moving the block.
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
    void contextMenuAt(const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The block a drop at `pos` lands in as a reorderable list counts it.
    std::optional<int> dropIndexAt(const QPoint& pos, int fromBlock) const;

    QListView* view_;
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
