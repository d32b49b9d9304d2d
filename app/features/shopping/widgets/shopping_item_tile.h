#pragma once

#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_template.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QStyleOptionViewItem;

namespace orvello {

class Spinner;
class ZoomableImageView;

// The quantity label and the notes, joined by "  •  "; nothing when both
// are missing.
std::optional<QString> itemSubtitleText(const ShoppingListItem& item);
std::optional<QString> templateItemSubtitleText(const ShoppingTemplateItem& item);

// What one list item's row shows. The row is painted by the list view's
// delegate: a list of thousands of items has no widget per item.
struct ShoppingItemTileData {
    enum class Thumbnail { none, loading, loaded, failed };
    ShoppingListItem item;
    // As this row shows it: basket rows are never in selection mode.
    bool selectionMode = false;
    bool selected = false;
    // A template's row: a label in front of the name, no tick and no photo.
    bool templateRow = false;
    Thumbnail thumbnail = Thumbnail::none;
    QImage image;
    // The edit and delete buttons are drawn: the pointer is over the row
    // or it has the focus (row_actions.h). Their place is kept either way.
    bool actionsShown = true;
};

// The places of a row a press can land on.
enum class ShoppingTilePart { row, tick, checkbox, thumbnail, edit, remove };
// What a press does there.
enum class ShoppingTileAction { tick, toggleSelection, openPhoto, edit, remove };

class ShoppingItemTile {
public:
    static constexpr int kHeight = 48;
    static constexpr int kHeightWithSubtitle = 60;
    static constexpr int kLeading = 28;
    static constexpr int kThumbnail = 40;
    static constexpr int kButton = 36;

    static int height(const ShoppingItemTileData& data);
    static QRect leadingRect(const QRect& row);
    // Empty while the row shows none.
    static QRect thumbnailRect(const QRect& row, const ShoppingItemTileData& data);
    static QRect editRect(const QRect& row, const ShoppingItemTileData& data);
    static QRect removeRect(const QRect& row, const ShoppingItemTileData& data);
    static ShoppingTilePart partAt(const QRect& row, const ShoppingItemTileData& data, const QPoint& pos);
    // Outside selection mode the whole row ticks; inside it every part
    // toggles the selection.
    static ShoppingTileAction actionFor(ShoppingTilePart part, bool selectionMode);
    static void paint(QPainter* painter, const QRect& row, const ShoppingItemTileData& data);
};

// An item's photo over the whole window, on black: it loads, then zooms
// between 0.5 and 4 times and pans freely.
class ShoppingPhotoView : public QDialog {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<QImage>>()>;

    ShoppingPhotoView(const QString& itemName, Loader load, QWidget* parent = nullptr);
    ~ShoppingPhotoView() override;

    ZoomableImageView* imageView() const { return image_; }
    QWidget* failurePanel() const { return failure_; }
    Spinner* spinner() const { return spinner_; }
    QLabel* nameLabel() const { return name_; }
    bool isLoading() const { return loading_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> load(Loader loader);
    void place();

    ZoomableImageView* image_ = nullptr;
    QWidget* failure_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* name_ = nullptr;
    QWidget* close_ = nullptr;
    bool loading_ = true;
};

// Opens the view over `parent`'s window and returns at once.
ShoppingPhotoView* showShoppingPhotoFullScreen(QWidget* parent, const QString& itemName, ShoppingPhotoView::Loader load);

} // namespace orvello
