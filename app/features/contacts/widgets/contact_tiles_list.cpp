/*
 * A list view that holds no row data and makes row widgets lazily. setRows stores the two
 * callbacks, resets the count-only model and asks for a build; painting, resizing and scrolling
 * ask for one too. These requests collapse into a single zero-delay timer call, after which
 * buildVisibleRows walks from the row at the top of the viewport to its bottom edge and fills the
 * rows that still lack a widget. The delegate supplies sizes and draws nothing, so layout needs
 * heights but no widgets.
 */
#include "app/features/contacts/widgets/contact_tiles_list.h"

#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

namespace orvello {

class TileList::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void reset(int count)
    {
        beginResetModel();
        count_ = count;
        endResetModel();
    }

private:
    int count_ = 0;
};

class TileList::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TileList* list)
        : QStyledItemDelegate(list)
        , list_(list)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = list_->viewport()->width();
        // Before the first setRows heightOf_ is empty, and calling an empty std::function throws,
        // so the height is 0 until then.
        return QSize(width, list_->heightOf_ ? list_->heightOf_(index.row()) : 0);
    }
    // The row's own widget draws it.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override { }

private:
    TileList* list_;
};

TileList::TileList(QWidget* parent)
    : BoundedView<QListView>(PageWidth::List, parent)
{
    setObjectName(QStringLiteral("tileList"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    model_ = new Model(this);
    setModel(model_);
    setItemDelegate(new Delegate(this));
}

void TileList::setRows(int count, HeightOf heightOf, Build build)
{
    // Both callbacks go in before the reset, so that a layout after it measures the new rows with
    // the new function.
    heightOf_ = std::move(heightOf);
    build_ = std::move(build);
    // A reset drops every row widget; only the rows in view are made again.
    model_->reset(count);
    scheduleBuild();
}

int TileList::rowCount() const { return model_->rowCount(); }

QWidget* TileList::rowWidget(int row) const
{
    if (row < 0 || row >= model_->rowCount())
        return nullptr;
    return indexWidget(model_->index(row));
}

void TileList::buildVisibleRows()
{
    // Cleared before the early return, or a build on an empty list would block every later
    // request.
    buildPending_ = false;
    if (!build_ || model_->rowCount() == 0)
        return;
    const QRect area = viewport()->rect();
    QModelIndex index = indexAt(QPoint(0, area.top()));
    if (!index.isValid())
        index = model_->index(0);
    for (int row = index.row(); row < model_->rowCount(); ++row) {
        const QModelIndex at = model_->index(row);
        const QRect rect = visualRect(at);
        // Rows run downwards, so the first one starting below the viewport ends the walk: with a
        // height of 600, bottom() is 599 and a row at 600 stops it.
        if (rect.top() > area.bottom())
            break;
        if (indexWidget(at))
            continue;
        QWidget* widget = build_(row, viewport());
        if (widget)
            setIndexWidget(at, widget);
    }
}

void TileList::scheduleBuild()
{
    if (buildPending_)
        return;
    buildPending_ = true;
    QPointer<TileList> self(this);
    QTimer::singleShot(0, this, [self] {
        // A direct buildVisibleRows call in the meantime clears the flag, and this late call then
        // does nothing.
        if (self && self->buildPending_)
            self->buildVisibleRows();
    });
}

void TileList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // Widgets are made outside the paint, never inside it.
    scheduleBuild();
}

void TileList::resizeEvent(QResizeEvent* event)
{
    BoundedView<QListView>::resizeEvent(event);
    scheduleBuild();
}

void TileList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleBuild();
}

} // namespace orvello
