#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <type_traits>
#include <vector>

class QFrame;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvello {

// A column of cards, one per item of a list that arrives again whole, kept
// by the items' keys: a card, and whatever it follows, lives as long as its
// item is listed. Each card has a drag handle (its dragHandle()); dragging
// one shows a line where the card would land and scrolls the page along,
// and letting go asks for the move. A press elsewhere on a card is the
// card's own.
class KeyedCardColumn : public QObject {
    Q_OBJECT
public:
    // `column` is the cards' parent, in whose layout `cards` holds them from
    // its first place; `scroll` shows `column`. The column owns this.
    KeyedCardColumn(QWidget* column, QVBoxLayout* cards, QScrollArea* scroll);

    // Called with the row dragged and the place before which it is let go
    // (the list's length: after the last).
    void setOnDrop(std::function<void(int from, int to)> onDrop) { onDrop_ = std::move(onDrop); }
    // Asked when a handle is pressed; without, every handle drags.
    void setCanDrag(std::function<bool()> canDrag) { canDrag_ = std::move(canDrag); }

    // Shows `items` in their order. A card whose key `keyOf(item)` was shown
    // before is kept, a new key gets `make(item)`'s card, and `show(card,
    // item, first, last)` brings each one up to date. Cards whose key is no
    // longer listed go, later: their own button may be what removed them.
    template <typename Item, typename KeyOf, typename Make, typename Show>
    void update(const std::vector<Item>& items, const KeyOf& keyOf, const Make& make, const Show& show);

    int count() const { return static_cast<int>(order_.size()); }
    // Null outside the rows.
    QWidget* at(int row) const;
    // -1 for a card no longer shown.
    int rowOf(const QWidget* card) const;
    // In the order shown.
    template <typename Card>
    std::vector<Card*> cards() const;

    // The place a card let go at `y` in the column lands before.
    int dropIndexAt(int y) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchHandle(QWidget* handle);
    void setHandleRow(QWidget* handle, int row);
    void place(std::map<QString, QWidget*> kept, std::vector<QWidget*> order);
    void showDropLine(int index);

    QWidget* column_;
    QVBoxLayout* layout_;
    QPointer<QScrollArea> scroll_;
    QFrame* dropLine_ = nullptr;
    std::map<QString, QWidget*> byKey_;
    std::vector<QWidget*> order_;
    std::function<void(int, int)> onDrop_;
    std::function<bool()> canDrag_;
    int dragFrom_ = -1;
};

template <typename Item, typename KeyOf, typename Make, typename Show>
void KeyedCardColumn::update(const std::vector<Item>& items, const KeyOf& keyOf, const Make& make, const Show& show)
{
    using Card = std::remove_pointer_t<std::invoke_result_t<const Make&, const Item&>>;
    std::map<QString, QWidget*> kept;
    std::vector<QWidget*> order;
    const int count = static_cast<int>(items.size());
    for (int i = 0; i < count; ++i) {
        const Item& item = items[static_cast<size_t>(i)];
        const QString key = keyOf(item);
        Card* card = nullptr;
        if (const auto it = byKey_.find(key); it != byKey_.end()) {
            card = static_cast<Card*>(it->second);
            byKey_.erase(it);
        } else {
            card = make(item);
            watchHandle(card->dragHandle());
        }
        show(card, item, i == 0, i == count - 1);
        setHandleRow(card->dragHandle(), i);
        kept.emplace(key, card);
        order.push_back(card);
    }
    place(std::move(kept), std::move(order));
}

template <typename Card>
std::vector<Card*> KeyedCardColumn::cards() const
{
    std::vector<Card*> shown;
    shown.reserve(order_.size());
    for (QWidget* card : order_)
        shown.push_back(static_cast<Card*>(card));
    return shown;
}

} // namespace orvello
