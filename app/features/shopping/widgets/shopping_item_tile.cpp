/*
 * Lays out, hit-tests and paints one row of a shopping list, and shows an item's photo over the
 * whole window. ShoppingItemTile holds no state: its rectangles are worked out from the row and
 * its data on each call, and paint() and partAt() share them, so the places pressed match the
 * places drawn. Passing the result of partAt() to actionFor() gives a press its action.
 * ShoppingPhotoView is separate: its constructor builds the child widgets and starts load(), which
 * swaps the spinner for the photo or a failure icon, while place() positions the children.
 */
#include "app/features/shopping/widgets/shopping_item_tile.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/zoomable_image_view.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>

namespace orvello {

namespace {

const QString kSeparator = QStringLiteral("  •  ");

// An empty string counts as missing, so no separator is left over: "2 kg" with empty notes gives
// "2 kg", and two empty parts give nullopt, which makes height() choose the lower row.
std::optional<QString> joinSubtitle(const std::optional<QString>& quantity, const std::optional<QString>& notes)
{
    QStringList parts;
    if (quantity && !quantity->isEmpty())
        parts << *quantity;
    if (notes && !notes->isEmpty())
        parts << *notes;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kSeparator);
}

const QColor kGreen(0x43, 0xA0, 0x47);
const QColor kGrey400(0xBD, 0xBD, 0xBD);
const QColor kGrey600(0x75, 0x75, 0x75);
const QColor kRed(0xE5, 0x39, 0x35);

// The save and restore pair keeps the icon font and pen out of the caller's painter. The glyph is
// centred in `rect`, so it may be smaller than its box, such as 20 pixels in a 36 pixel button.
void paintGlyph(QPainter* painter, const QRect& rect, const QString& name, int pixelSize, const QColor& colour)
{
    painter->save();
    painter->setFont(iconFont(pixelSize));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter, iconGlyph(name));
    painter->restore();
}

} // namespace

std::optional<QString> itemSubtitleText(const ShoppingListItem& item)
{
    return joinSubtitle(item.quantityLabel(), item.notes);
}

std::optional<QString> templateItemSubtitleText(const ShoppingTemplateItem& item)
{
    return joinSubtitle(item.quantityLabel(), item.notes);
}

// ---- the row ----

int ShoppingItemTile::height(const ShoppingItemTileData& data)
{
    // Has to use the same test as paint(), which draws a second line just when there is a
    // subtitle.
    return itemSubtitleText(data.item) ? kHeightWithSubtitle : kHeight;
}

QRect ShoppingItemTile::leadingRect(const QRect& row)
{
    // Takes no data because the icon's place is the same in each mode. In a row that starts at x 0
    // it spans 16 to 43, and paint() starts the text at 59.
    return QRect(row.left() + 16, row.center().y() - kLeading / 2, kLeading, kLeading);
}

QRect ShoppingItemTile::removeRect(const QRect& row, const ShoppingItemTileData& data)
{
    // An empty rectangle here also empties editRect() and thumbnailRect(), so selection mode drops
    // the buttons and the photo together.
    if (data.selectionMode)
        return {};
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. In a
    // row from x 0 to 399 the button spans 356 to 391, which leaves 8 pixels free beside it.
    return QRect(row.right() - 8 - kButton + 1, row.center().y() - kButton / 2, kButton, kButton);
}

QRect ShoppingItemTile::editRect(const QRect& row, const ShoppingItemTileData& data)
{
    const QRect remove = removeRect(row, data);
    if (remove.isEmpty())
        return {};
    return remove.translated(-kButton, 0);
}

QRect ShoppingItemTile::thumbnailRect(const QRect& row, const ShoppingItemTileData& data)
{
    const QRect edit = editRect(row, data);
    if (edit.isEmpty() || data.templateRow || !data.item.imageUrl || data.item.imageUrl->isEmpty())
        return {};
    // In that same row the edit button starts at 320, so the photo spans 276 to 315.
    return QRect(edit.left() - 4 - kThumbnail, row.center().y() - kThumbnail / 2, kThumbnail, kThumbnail);
}

ShoppingTilePart ShoppingItemTile::partAt(const QRect& row, const ShoppingItemTileData& data, const QPoint& pos)
{
    // The press area is 6 pixels larger than the icon on each side, 40 square instead of 28. It is
    // tested first, so it wins if a very narrow row makes areas overlap.
    if (leadingRect(row).adjusted(-6, -6, 6, 6).contains(pos))
        return data.selectionMode ? ShoppingTilePart::checkbox : ShoppingTilePart::tick;
    if (removeRect(row, data).contains(pos))
        return ShoppingTilePart::remove;
    if (editRect(row, data).contains(pos))
        return ShoppingTilePart::edit;
    if (thumbnailRect(row, data).contains(pos))
        return ShoppingTilePart::thumbnail;
    // An empty rectangle contains no point, so in selection mode a press beside the checkbox ends
    // up here.
    return ShoppingTilePart::row;
}

ShoppingTileAction ShoppingItemTile::actionFor(ShoppingTilePart part, bool selectionMode)
{
    if (selectionMode)
        return ShoppingTileAction::toggleSelection;
    switch (part) {
    case ShoppingTilePart::thumbnail:
        return ShoppingTileAction::openPhoto;
    case ShoppingTilePart::edit:
        return ShoppingTileAction::edit;
    case ShoppingTilePart::remove:
        return ShoppingTileAction::remove;
    case ShoppingTilePart::row:
    case ShoppingTilePart::tick:
    case ShoppingTilePart::checkbox:
        break;
    }
    return ShoppingTileAction::tick;
}

// The text comes last because its right limit is known only once the buttons and the photo have
// been placed.
void ShoppingItemTile::paint(QPainter* painter, const QRect& row, const ShoppingItemTileData& data)
{
    const AppTheme& theme = AppThemes::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (data.selectionMode && data.selected) {
        // primary stands in when the theme has no valid primaryContainer. The alpha of 120 lets
        // what lies behind the row show through.
        QColor highlight = theme.colors.primaryContainer.isValid() ? theme.colors.primaryContainer : theme.colors.primary;
        highlight.setAlpha(120);
        painter->fillRect(row, highlight);
    }

    const QRect leading = leadingRect(row);
    // Selection mode goes before the template label, and that before the tick state. A ticked item
    // in selection mode therefore shows a checkbox, though its name is still struck through below.
    if (data.selectionMode)
        paintGlyph(painter, leading, data.selected ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
            24, data.selected ? theme.colors.primary : kGrey600);
    else if (data.templateRow)
        paintGlyph(painter, leading, QStringLiteral("label"), 22, kGrey600);
    else if (data.item.ticked)
        paintGlyph(painter, leading, QStringLiteral("check_circle"), kLeading, kGreen);
    else
        paintGlyph(painter, leading, QStringLiteral("radio_button_unchecked"), kLeading, kGrey400.darker(115));

    int right = row.right() - 8;
    if (!data.selectionMode) {
        const QRect remove = removeRect(row, data);
        const QRect edit = editRect(row, data);
        // Only the drawing depends on actionsShown; `right` moves either way, so the name is not
        // elided anew when the buttons appear.
        if (data.actionsShown) {
            paintGlyph(painter, remove, QStringLiteral("delete"), 20, kRed);
            paintGlyph(painter, edit, QStringLiteral("edit"), 20, kGrey600);
        }
        right = edit.left() - 4;
        const QRect thumb = thumbnailRect(row, data);
        if (!thumb.isEmpty()) {
            QPainterPath clip;
            clip.addRoundedRect(thumb, 6, 6);
            painter->save();
            painter->setClipPath(clip);
            if (data.thumbnail == ShoppingItemTileData::Thumbnail::loaded && !data.image.isNull()) {
                // Scaled to device pixels so the photo stays sharp on dense displays. With a ratio
                // of 2 a 200x100 picture becomes 160x80 to cover an 80x80 target, and `source`
                // cuts out its middle, x 40 to 120.
                const QImage scaled = data.image.scaled(thumb.size() * painter->device()->devicePixelRatioF(),
                    Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                QRectF source(QPointF(0, 0), QSizeF(thumb.size()) * painter->device()->devicePixelRatioF());
                source.moveCenter(QPointF(scaled.width() / 2.0, scaled.height() / 2.0));
                painter->drawImage(QRectF(thumb), scaled, source);
            } else {
                // Without a usable image the place is plain grey; only the failed state adds an
                // icon.
                painter->fillRect(thumb, QColor(0xEE, 0xEE, 0xEE));
                if (data.thumbnail == ShoppingItemTileData::Thumbnail::failed)
                    paintGlyph(painter, thumb, QStringLiteral("broken_image"), 20, kGrey600);
            }
            painter->restore();
            right = thumb.left() - 4;
        }
    }

    const int textLeft = leading.right() + 16;
    const QRect textArea(textLeft, row.top(), std::max(0, right - textLeft), row.height());
    QFont titleFont = theme.font;
    titleFont.setPixelSize(15);
    titleFont.setStrikeOut(data.item.ticked);
    const QColor normal = theme.palette.color(QPalette::Text);
    const std::optional<QString> subtitle = itemSubtitleText(data.item);
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(data.item.ticked ? kGrey600 : normal);
    if (!subtitle) {
        painter->drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
            titleMetrics.elidedText(data.item.name, Qt::ElideRight, textArea.width()));
    } else {
        QFont subFont = theme.font;
        subFont.setPixelSize(12);
        const QFontMetrics subMetrics(subFont);
        // Both lines and their 2 pixel gap are centred as one block: line heights of 18 and 14
        // make 34, so in a 60 pixel row the title starts 13 below the top.
        const int block = titleMetrics.height() + 2 + subMetrics.height();
        const int top = row.top() + (row.height() - block) / 2;
        painter->drawText(QRect(textLeft, top, textArea.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(data.item.name, Qt::ElideRight, textArea.width()));
        painter->setFont(subFont);
        painter->setPen(data.item.ticked ? kGrey400 : kGrey600);
        painter->drawText(QRect(textLeft, top + titleMetrics.height() + 2, textArea.width(), subMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(*subtitle, Qt::ElideRight, textArea.width()));
    }
    painter->restore();
}

// ---- the full-screen photo ----

ShoppingPhotoView::ShoppingPhotoView(const QString& itemName, Loader loader, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("shoppingPhotoView"));
    // The view deletes itself when closed, so a pointer kept beyond that has to be a QPointer, as
    // in load().
    setAttribute(Qt::WA_DeleteOnClose);
    // The selector matches by object name, which keeps the black off the child widgets.
    setStyleSheet(QStringLiteral("QDialog#shoppingPhotoView { background: black; }"));
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);

    image_ = new ZoomableImageView(this);
    image_->setMaxZoom(4.0);
    image_->hide();

    failure_ = iconLabel(QStringLiteral("broken_image"), 64, QColor(255, 255, 255, 138), this);
    failure_->setObjectName(QStringLiteral("photoFailure"));
    failure_->hide();

    spinner_ = new Spinner(this, 36);
    spinner_->setColor(Qt::white);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("photoClose"));
    close->setIcon(icon(QStringLiteral("close"), Qt::white));
    close->setIconSize(QSize(28, 28));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(close, &QToolButton::clicked, this, &QDialog::close);
    close_ = close;

    name_ = new QLabel(itemName, this);
    name_->setObjectName(QStringLiteral("photoName"));
    name_->setAlignment(Qt::AlignCenter);
    QFont font = AppThemes::current().font;
    font.setPointSize(16);
    font.setWeight(QFont::Medium);
    name_->setFont(font);
    name_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    if (parent && parent->window())
        setGeometry(parent->window()->geometry());
    // Comes last: a QCoro task runs at once up to its first suspension, so with an empty loader
    // load() reaches place(), which needs all the children, before the constructor returns.
    runInBackground(load(std::move(loader)), QStringLiteral("ShoppingPhotoView.load"));
}

ShoppingPhotoView::~ShoppingPhotoView() = default;

// The loader is taken by value so that it lives in the coroutine frame until the photo arrives. An
// empty loader, an exception, an empty optional and a null image all end in the failure icon.
QCoro::Task<> ShoppingPhotoView::load(Loader loader)
{
    QPointer<ShoppingPhotoView> self(this);
    std::optional<QImage> image;
    if (loader) {
        try {
            image = co_await loader();
        } catch (...) {
            image.reset();
        }
    }
    // The view may have been closed and deleted during the await, so no member is touched before
    // this check.
    if (!self)
        co_return;
    loading_ = false;
    spinner_->hide();
    if (image && !image->isNull()) {
        image_->setImage(*image);
        image_->show();
        image_->lower();
    } else {
        failure_->show();
    }
    place();
}

void ShoppingPhotoView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    place();
}

void ShoppingPhotoView::place()
{
    image_->setGeometry(rect());
    const QSize failureSize = failure_->sizeHint();
    failure_->setGeometry(QRect(rect().center() - QPoint(failureSize.width() / 2, failureSize.height() / 2), failureSize));
    spinner_->move(rect().center() - QPoint(spinner_->width() / 2, spinner_->height() / 2));
    close_->adjustSize();
    close_->move(16, 40);
    const int nameHeight = name_->sizeHint().height();
    name_->setGeometry(16, height() - 40 - nameHeight, std::max(0, width() - 32), nameHeight);
    // The photo fills the whole view, so the button and the name are raised to stay above it.
    close_->raise();
    name_->raise();
}

ShoppingPhotoView* showShoppingPhotoFullScreen(QWidget* parent, const QString& itemName, ShoppingPhotoView::Loader load)
{
    auto* view = new ShoppingPhotoView(itemName, std::move(load), parent);
    // Modality takes effect only if it is set before show().
    view->setModal(true);
    view->show();
    return view;
}

} // namespace orvello
