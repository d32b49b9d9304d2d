/*
 * Keeps the cards' layout in step with a list and turns mouse events on their handles into a
 * requested move. The header's update() matches items to cards, then place() settles the layout
 * and order_. From there eventFilter() reads the row stored on a handle, previews the landing
 * place and passes both to onDrop_. A drop leaves order_ as it is: the new order shows once
 * update() runs again.
 */
#include "app/shared/widgets/keyed_card_column.h"

#include "app/shared/themes/app_themes.h"

#include <QFrame>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The row a handle drags, set on the handle itself: a handle without it is
// none of this column's.
const char* const kKeyedCardHandleRow = "keyedCardRow";

} // namespace

KeyedCardColumn::KeyedCardColumn(QWidget* column, QVBoxLayout* cards, QScrollArea* scroll)
    : QObject(column)
    , column_(column)
    , layout_(cards)
    , scroll_(scroll)
{
    // A child of the column but in no layout, so showDropLine() can position it freely over the
    // cards.
    dropLine_ = new QFrame(column_);
    dropLine_->setObjectName(u"dropLine"_s);
    dropLine_->setFixedHeight(3);
    dropLine_->setStyleSheet(
        u"background: %1; border-radius: 1px;"_s.arg(cssColor(AppThemes::current().colors.primary)));
    dropLine_->hide();
}

QWidget* KeyedCardColumn::at(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return order_[static_cast<size_t>(row)];
}

int KeyedCardColumn::rowOf(const QWidget* card) const
{
    const auto it = std::find(order_.begin(), order_.end(), card);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

void KeyedCardColumn::watchHandle(QWidget* handle) { handle->installEventFilter(this); }

void KeyedCardColumn::setHandleRow(QWidget* handle, int row) { handle->setProperty(kKeyedCardHandleRow, row); }

// update() has taken each card it keeps out of byKey_, so until `kept` replaces the map it holds
// just the cards to remove. They leave the layout first, so that its indices match those of
// `order`.
void KeyedCardColumn::place(std::map<QString, QWidget*> kept, std::vector<QWidget*> order)
{
    // What is left went from the list.
    for (auto& [key, card] : byKey_) {
        layout_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    byKey_ = std::move(kept);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        QWidget* card = order[static_cast<size_t>(i)];
        // Only cards out of place move. From A, B, C to C, A, B, inserting C at 0 already puts A
        // and B right. A new card has index -1 and is simply inserted.
        if (layout_->indexOf(card) != i) {
            layout_->removeWidget(card);
            layout_->insertWidget(i, card);
        }
        card->show();
    }
    order_ = std::move(order);
    // Rows may now mean other cards, so a drag under way ends here.
    dragFrom_ = -1;
    dropLine_->hide();
}

// The middle of a card decides. With cards at 0–99 and 110–209 the middles are 49 and 159: y = 48
// gives 0, 120 gives 1 and 200 gives 2, after the last.
int KeyedCardColumn::dropIndexAt(int y) const
{
    for (int i = 0; i < count(); ++i)
        if (y < order_[static_cast<size_t>(i)]->geometry().center().y())
            return i;
    return count();
}

// Half way through the gap above the card at `index`, or below the last.
void KeyedCardColumn::showDropLine(int index)
{
    if (order_.empty())
        return;
    const int gap = layout_->spacing();
    // With a gap of 10 and a card top of 110, y is 104, so the line covers 104–106 of the gap
    // 100–109.
    const int y = index < count() ? order_[static_cast<size_t>(index)]->geometry().top() - gap / 2 - 1
                                  : order_.back()->geometry().bottom() + gap / 2;
    const QRect first = order_.front()->geometry();
    dropLine_->setGeometry(first.left(), y, first.width(), dropLine_->height());
    dropLine_->show();
    dropLine_->raise();
}

bool KeyedCardColumn::eventFilter(QObject* watched, QEvent* event)
{
    auto* handle = qobject_cast<QWidget*>(watched);
    const QVariant row = handle ? handle->property(kKeyedCardHandleRow) : QVariant();
    if (!row.isValid() || (canDrag_ && !canDrag_()))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            dragFrom_ = row.toInt();
            handle->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (dragFrom_ >= 0) {
            const QPoint at = handle->mapTo(column_, static_cast<QMouseEvent*>(event)->position().toPoint());
            showDropLine(dropIndexAt(at.y()));
            if (scroll_)
                scroll_->ensureVisible(0, at.y(), 0, 48);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragFrom_ >= 0) {
            const QPoint at = handle->mapTo(column_, static_cast<QMouseEvent*>(event)->position().toPoint());
            // The drag is over before onDrop_ runs, as that may call update() and change the rows.
            // The place counts in the old order: from 0 to 2 means before the card now in row 2.
            const int from = dragFrom_;
            dragFrom_ = -1;
            dropLine_->hide();
            handle->setCursor(Qt::OpenHandCursor);
            // The cards are usually shown again at once; a card that goes
            // is deleted only later, so the handle outlives this event.
            if (onDrop_)
                onDrop_(from, dropIndexAt(at.y()));
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvello
