#include "app/shared/widgets/wrap_row.h"

#include <QResizeEvent>

namespace orvello {

WrapRow::WrapRow(int spacing, QWidget* parent)
    : QWidget(parent)
    , spacing_(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrapRow::add(QWidget* child)
{
    // Qt leaves a child hidden that joins a parent already on screen, and a
    // hidden child takes no room here: chips that arrive once a read is done
    // would never appear. Only a child its owner hid keeps hidden.
    const bool hiddenOnPurpose = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
    child->setParent(this);
    if (!hiddenOnPurpose)
        child->show();
    items_.push_back(child);
    updateGeometry();
}

void WrapRow::setCentred(bool centred)
{
    centred_ = centred;
    place(width());
}

QSize WrapRow::sizeHint() const
{
    int w = 0, h = 0;
    for (QWidget* item : items_) {
        if (item->isHidden())
            continue;
        w += item->sizeHint().width() + (w ? spacing_ : 0);
        h = qMax(h, item->sizeHint().height());
    }
    return QSize(w, h);
}

QSize WrapRow::minimumSizeHint() const
{
    // One row's height: the layout asks heightForWidth for the rows at the
    // width it gives. The height at the narrowest width (a chip per row)
    // would hold a dialog at that height whatever its width, and the layout
    // would share the surplus out as gaps between the other rows.
    int w = 0, h = 0;
    for (QWidget* item : items_) {
        if (item->isHidden())
            continue;
        w = qMax(w, item->sizeHint().width());
        h = qMax(h, item->sizeHint().height());
    }
    return QSize(w, h);
}

void WrapRow::resizeEvent(QResizeEvent* event)
{
    place(event->size().width());
}

bool WrapRow::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        place(width());
        updateGeometry();
    }
    return QWidget::event(event);
}

WrapRow::Placement WrapRow::rows(int width) const
{
    Placement out;
    int x = 0, y = 0, rowHeight = 0;
    std::vector<size_t> rowStart{0};
    for (size_t i = 0; i < items_.size(); ++i) {
        // A hidden child (a count shown only when above 0) takes no room.
        if (items_[i]->isHidden()) {
            out.rects.emplace_back();
            continue;
        }
        const QSize hint = items_[i]->sizeHint();
        // A child wider than the row still gets a row of its own rather
        // than an empty row before it.
        if (x > 0 && x + hint.width() > width) {
            y += rowHeight + spacing_;
            x = 0;
            rowHeight = 0;
            rowStart.push_back(i);
        }
        out.rects.emplace_back(x, y, hint.width(), hint.height());
        x += hint.width() + spacing_;
        rowHeight = qMax(rowHeight, hint.height());
    }
    out.height = y + rowHeight;
    if (centred_) {
        rowStart.push_back(items_.size());
        for (size_t r = 0; r + 1 < rowStart.size(); ++r) {
            const size_t first = rowStart[r], last = rowStart[r + 1];
            if (first >= last)
                continue;
            int used = 0;
            for (size_t i = first; i < last; ++i)
                used = qMax(used, out.rects[i].right() + 1);
            const int shift = qMax(0, (width - used) / 2);
            for (size_t i = first; i < last; ++i)
                out.rects[i].translate(shift, 0);
        }
    }
    return out;
}

void WrapRow::place(int width)
{
    const Placement p = rows(width);
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(p.rects[i]);
}

} // namespace orvello
