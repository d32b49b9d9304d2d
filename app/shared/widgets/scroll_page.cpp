/*
 * Lays out pages whose content is a centred column of bounded width. makeScrollPage stacks an
 * optional header over a scroll area and has boundedColumn wrap the content in a holder, whose
 * private layout does the centring on each resize. pageSideMargin gives the matching margins to
 * lists that scroll themselves. Throughout, a limit of 0 means no bound.
 */
#include "app/shared/widgets/scroll_page.h"

#include <QFrame>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace orvello {

namespace {

// Places its one widget centred and no wider than `limit_`, and keeps the
// widget's height-for-width, so a scroll area sizes the page by its column.
class CentredColumnLayout : public QLayout {
public:
    CentredColumnLayout(QWidget* parent, int limit)
        : QLayout(parent)
        , limit_(limit)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~CentredColumnLayout() override { delete item_; }

    void addItem(QLayoutItem* item) override
    {
        // There is a single slot, owned by the layout: a second item replaces the first, and the
        // destructor deletes what is left.
        delete item_;
        item_ = item;
    }
    int count() const override { return item_ ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
    QLayoutItem* takeAt(int index) override
    {
        if (index != 0)
            return nullptr;
        // Ownership passes to the caller, so the slot is emptied to keep the destructor from
        // deleting the item too.
        QLayoutItem* out = item_;
        item_ = nullptr;
        return out;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    QSize sizeHint() const override { return item_ ? item_->sizeHint() : QSize(); }
    QSize minimumSize() const override { return item_ ? item_->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return item_ && item_->hasHeightForWidth(); }
    // Asks for the height at the column's width, not the full one: with 2000 px available and a
    // limit of 960, text wraps at 960 and needs the height for that.
    int heightForWidth(int width) const override { return item_ ? item_->heightForWidth(columnWidth(width)) : -1; }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        if (!item_)
            return;
        const int width = columnWidth(rect.width());
        // In a 1200 px rectangle with a limit of 960, the column starts 120 px from the left.
        item_->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height()));
    }

private:
    int columnWidth(int available) const
    {
        // The item's minimum width beats the limit: a minimum of 700 under a limit of 640 gives
        // 700.
        const int floor = item_ ? item_->minimumSize().width() : 0;
        return limit_ > 0 ? std::max(floor, std::min(available, limit_)) : available;
    }

    QLayoutItem* item_ = nullptr;
    int limit_;
};

} // namespace

int pageWidthLimit(PageWidth width)
{
    switch (width) {
    case PageWidth::Form:
        return kFormPageWidth;
    case PageWidth::List:
        return kListPageWidth;
    case PageWidth::Grid:
        return kGridPageWidth;
    case PageWidth::Full:
        return 0;
    }
    return 0;
}

int pageSideMargin(int available, PageWidth width)
{
    const int limit = pageWidthLimit(width);
    // A List page in 1200 px gets (1200 - 960) / 2 = 120 on each side; in 800 px the difference is
    // negative and the margin is 0.
    return limit > 0 ? std::max(0, (available - limit) / 2) : 0;
}

QWidget* boundedColumn(QWidget* inner, PageWidth width, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    int limit = pageWidthLimit(width);
    // The bound is on what the person reads, so the column's own side margins
    // come on top of it.
    if (limit > 0 && inner->layout()) {
        // Read once, so the margins must be set before this call. A Form column with 24 px on each
        // side gets 640 + 48 = 688.
        const QMargins m = inner->layout()->contentsMargins();
        limit += m.left() + m.right();
    }
    auto* layout = new CentredColumnLayout(holder, limit);
    layout->addWidget(inner);
    return holder;
}

ScrollPage makeScrollPage(QWidget* owner, QMargins margins, int spacing, PageWidth width)
{
    return makeScrollPage(owner, nullptr, margins, spacing, width);
}

ScrollPage makeScrollPage(QWidget* owner, QWidget* header, QMargins margins, int spacing, PageWidth width)
{
    // Becomes the owner's layout, so the owner must not have one already.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (header) {
        header->setParent(owner);
        outer->addWidget(header);
    }
    ScrollPage page;
    page.scroll = new QScrollArea(owner);
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    // The stretch gives the scroll area the height the header leaves over.
    outer->addWidget(page.scroll, 1);
    page.content = new QWidget;
    page.column = new QVBoxLayout(page.content);
    page.column->setContentsMargins(margins);
    page.column->setSpacing(spacing);
    // Comes last because boundedColumn reads the margins set above. It also settles ownership: the
    // holder takes the parentless content, and the scroll area takes the holder.
    page.scroll->setWidget(boundedColumn(page.content, width));
    return page;
}

} // namespace orvello
