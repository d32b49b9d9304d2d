/*
 * Builds the screen for one shopping list, together with the row model, delegate and helper
 * functions that put its parts together. ShoppingListDetailState holds the rows, modes and
 * suggestions; the model, the delegate and the widgets read from it and keep no copy of the rows.
 * User input goes to the state or to a background task, and the state's signals come back to
 * updateBody, updateModes and updateSuggestions, which bring the widgets into line. Presses on the
 * list pass through ShoppingRowsPointer to pressItem, which works out the touched part of the tile
 * and the action it stands for. Construction creates the state first, then the widgets, then the
 * signal connections; the state is started from the show event.
 */
#include "app/features/shopping/screens/shopping_list_detail_screen.h"

#include "app/features/shopping/dialogs/shopping_list_actions.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/screens/shopping_rows_pointer.h"
#include "app/features/shopping/widgets/shopping_item_tile.h"
#include "app/features/shopping/widgets/shopping_pages.h"
#include "app/shared/help/help_section.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bounded_view.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace orvello {

namespace {

// Fixed colours that do not follow the theme. Green marks finished work (the basket, a full
// progress bar), blue-grey the group headers, and amber and grey tell template suggestions from
// history ones.
const QColor kGreen(0x43, 0xA0, 0x47);
const QColor kBlueGrey(0x54, 0x6E, 0x7A);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kAmber(0xFF, 0xA0, 0x00);

// Handed to the header in build(). The texts describe how this screen behaves, such as Enter
// adding an item and suggestions showing above the field, so a change to that behaviour needs a
// change here too.
std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("add_circle"), QStringLiteral("Adding Items"),
            QStringLiteral("Use the quick-add bar at the bottom to type a name and tap + or press Enter for an instant add. "
                           "Tap the tune icon in the bar to open the full dialog where you can set a product group, "
                           "quantity and notes.")},
        {QStringLiteral("flash_on"), QStringLiteral("Quick-add Bar"),
            QStringLiteral("The bar pinned to the bottom of the list lets you add items without opening a dialog. "
                           "Type a name, tap + or press Enter — the item is added immediately and the field clears ready "
                           "for the next entry.")},
        {QStringLiteral("history"), QStringLiteral("Type-ahead Suggestions"),
            QStringLiteral("As you type, matching suggestions appear above the input field. Items from your templates are "
                           "shown first with a pin icon; your product history appears below with a history icon. Tap any "
                           "suggestion to add it to the list immediately.")},
        {QStringLiteral("check_circle"), QStringLiteral("Checking Off Items"),
            QStringLiteral("Tap any item to mark it as collected. Checked items move to the In basket section at the "
                           "bottom with a strikethrough. Tap again to uncheck.")},
        {QStringLiteral("reorder"), QStringLiteral("Product Group Order"),
            QStringLiteral("Items are sorted by product group. Tap the reorder button and drag the groups into the order "
                           "of your store; every list for the same shop keeps that order.")},
        {QStringLiteral("refresh"), QStringLiteral("Refreshing Product Data"),
            QStringLiteral("Press F5 to reload product history and template data. This keeps type-ahead suggestions up to "
                           "date after adding new templates or product groups.")},
    };
}

// Heights of the rows that are not items.
int rowHeight(const ShoppingRow& row)
{
    // There is no default case, so a compiler that checks enum switches can point out a new kind
    // that has no height. Item rows leave the switch for the standard tile height, but sizeHint
    // does not send them here: it asks the tile for a height that suits its data.
    switch (row.kind) {
    case ShoppingRow::Kind::progress:
        return 40;
    case ShoppingRow::Kind::allTicked:
        return 36;
    case ShoppingRow::Kind::reorderHint:
        return 26;
    case ShoppingRow::Kind::divider:
        return 9;
    case ShoppingRow::Kind::groupHeader:
        return 34;
    case ShoppingRow::Kind::basketHeader:
        return 40;
    case ShoppingRow::Kind::item:
        break;
    }
    return ShoppingItemTile::kHeight;
}

// Icons are characters of an icon font, so one is drawn as text. The save and restore keep the
// icon font and colour from leaking into text the caller draws afterwards.
void drawGlyph(QPainter* painter, const QRect& rect, const QString& name, int size, const QColor& colour, int flags = Qt::AlignCenter)
{
    painter->save();
    painter->setFont(iconFont(size));
    painter->setPen(colour);
    painter->drawText(rect, flags, iconGlyph(name));
    painter->restore();
}

// Paints every kind of row; item rows are the tiles.
class ShoppingListDelegate : public QStyledItemDelegate {
public:
    // The parent does double duty: it owns the delegate and, when it is a list view, also gets its
    // layout policy set here.
    ShoppingListDelegate(ShoppingListRowsModel* model, ShoppingListDetailState* state, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
        , state_(state)
    {
        // Rows are as wide as the view and follow it when the window is
        // resized, so a row's end buttons never slide out of reach.
        if (auto* view = qobject_cast<QListView*>(parent)) {
            // Adjust makes the view lay its rows out again on a resize, which is when sizeHint
            // gets to report the new viewport width.
            view->setResizeMode(QListView::Adjust);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }

    // The width comes from the viewport and not from the content, so a long name cannot widen a
    // row. An index outside the state's rows gives an invalid size, and option.rect serves when no
    // item view is supplied.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ShoppingRow* row = model_->rowAt(index.row());
        if (!row)
            return {};
        // An item's height depends on its tile data, so it is measured from the same tileAt result
        // that paint draws from; the other kinds have fixed heights.
        const int h = row->kind == ShoppingRow::Kind::item ? ShoppingItemTile::height(model_->tileAt(index.row())) : rowHeight(*row);
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        return QSize(view ? view->viewport()->width() : option.rect.width(), h);
    }

    // Draws one row straight from the state's data, without the base class's painting. The layers
    // go from back to front: the reorder card, then what belongs to the row's kind.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ShoppingRow* row = model_->rowAt(index.row());
        // This return has to come before painter->save(), so that each save is matched by the
        // restore at the end.
        if (!row)
            return;
        const AppTheme& theme = AppThemes::current();
        const QRect r = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Rows with a negative block belong to no draggable block and get no card. Without product
        // groups there is nothing to reorder, so the cards are left out then too.
        if (state_->reorderMode() && row->block >= 0 && !state_->productGroups().empty()) {
            // Each block is one card while it can be dragged.
            QColor card = theme.colors.primary;
            // Neighbouring blocks alternate in strength so that their borders can be seen: blocks
            // 0 and 2 get alpha 26, blocks 1 and 3 get 14.
            card.setAlpha(row->block % 2 ? 14 : 26);
            painter->fillRect(r.adjusted(8, 0, -8, 0), card);
        }
        switch (row->kind) {
        case ShoppingRow::Kind::progress: {
            QFont font = theme.font;
            font.setPixelSize(14);
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(theme.palette.color(QPalette::Text));
            const QString text = state_->progressText();
            const int textWidth = QFontMetrics(font).horizontalAdvance(text);
            painter->drawText(QRect(r.left() + 16, r.top(), textWidth, r.height()), Qt::AlignVCenter, text);
            // The 44 is the left margin of 16, the gap of 12 after the text and a right margin of
            // 16. In a row 400 wide with text 100 wide, the track starts at 128, is 256 wide and
            // ends at 384. The lower bound of 0 stops a narrow row from giving a negative width.
            const QRectF track(r.left() + 16 + textWidth + 12, r.center().y() - 4, std::max(0, r.width() - textWidth - 44), 8);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xE0, 0xE0, 0xE0));
            painter->drawRoundedRect(track, 4, 4);
            QRectF fill = track;
            // The fraction scales the track's own width, so 0.25 of a 256 pixel track fills 64
            // pixels. At a fraction of 0 the fill is skipped and the bare track remains.
            fill.setWidth(track.width() * state_->progressFraction());
            painter->setBrush(state_->allTicked() ? kGreen : theme.colors.primary);
            if (fill.width() > 0)
                painter->drawRoundedRect(fill, 4, 4);
            break;
        }
        case ShoppingRow::Kind::allTicked: {
            drawGlyph(painter, QRect(r.left() + 16, r.top(), 22, r.height()), QStringLiteral("check_circle"), 20, kGreen);
            QFont font = theme.font;
            font.setPixelSize(14);
            painter->setFont(font);
            painter->setPen(kGreen);
            // The text inset of 46 is the margin of 16, the icon box of 22 and a gap of 8. The
            // basket header uses the same numbers, so the two line up.
            painter->drawText(r.adjusted(46, 0, -16, 0), Qt::AlignVCenter, QStringLiteral("All items in basket! Tap ✓ to complete."));
            break;
        }
        case ShoppingRow::Kind::reorderHint: {
            QFont font = theme.font;
            font.setPixelSize(12);
            font.setItalic(true);
            painter->setFont(font);
            painter->setPen(kGrey);
            painter->drawText(r.adjusted(16, 0, -16, 0), Qt::AlignVCenter,
                QStringLiteral("Drag  ≡  to reorder groups for ") + state_->args().shopName);
            break;
        }
        case ShoppingRow::Kind::divider:
            painter->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
            painter->drawLine(r.left(), r.center().y(), r.right(), r.center().y());
            break;
        case ShoppingRow::Kind::groupHeader: {
            // The left edge moves right by 28 in reorder mode, for a handle 22 wide and a gap of
            // 6, and the title's width shrinks by the same amount.
            int left = r.left() + 16;
            if (state_->reorderMode()) {
                drawGlyph(painter, QRect(left, r.top(), 22, r.height()), QStringLiteral("drag_handle"), 20, kBlueGrey);
                left += 28;
            }
            QFont font = theme.font;
            font.setPointSize(11);
            font.setBold(true);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            painter->setFont(font);
            painter->setPen(kBlueGrey);
            // The 48 keeps the title clear of the arrow at the right. In a 400 pixel row in
            // reorder mode the title starts at 44, is 308 wide and ends at 352, while the arrow's
            // box starts at 359.
            painter->drawText(QRect(left, r.top(), r.width() - (left - r.left()) - 48, r.height()), Qt::AlignVCenter, row->text);
            drawGlyph(painter, QRect(r.right() - 40, r.top(), 24, r.height()),
                row->collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), 20, kBlueGrey);
            break;
        }
        case ShoppingRow::Kind::basketHeader: {
            drawGlyph(painter, QRect(r.left() + 16, r.top(), 22, r.height()), QStringLiteral("check_circle"), 20, kGreen);
            QFont font = theme.font;
            font.setPixelSize(14);
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(kGreen);
            painter->drawText(r.adjusted(46, 0, -16, 0), Qt::AlignVCenter, row->text);
            break;
        }
        case ShoppingRow::Kind::item: {
            if (option.state & QStyle::State_MouseOver)
                painter->fillRect(r, QColor(0, 0, 0, 8));
            ShoppingItemTileData tile = model_->tileAt(index.row());
            // Whether the row's action buttons show depends on the view's option for this paint,
            // which the model does not know, so it is filled in after tileAt.
            tile.actionsShown = rowShowsActions(option);
            ShoppingItemTile::paint(painter, r, tile);
            break;
        }
        }
        // Undoes the fonts, pens and brushes set above. The cases leave with break and not return
        // so that they reach this line.
        painter->restore();
    }

private:
    // Borrowed, not owned: both must outlive the painting done by the view this delegate belongs
    // to.
    ShoppingListRowsModel* model_;
    ShoppingListDetailState* state_;
};

// Both screens float their add button over the rows' bottom edge: the rows
// end above it, so it never covers the last item.
class ShoppingRowsListView : public BoundedView<QListView> {
public:
    explicit ShoppingRowsListView(QWidget* parent)
        : BoundedView<QListView>(PageWidth::List, parent)
    {
        // setViewportMargins is protected in Qt, hence the subclass. The margin shortens the
        // viewport itself instead of adding an empty row, so row numbers in the model still match
        // the state's rows.
        setViewportMargins(0, 0, 0, kFloatingButtonClearance);
    }
};

} // namespace

// Creates the view, model, delegate and pointer handler and wires them to one state. The view
// belongs to parent, the model and pointer handler to owner, and the delegate to the view.
// pressItem is moved into the pointer handler, which is given the job of reporting presses on
// items.
ShoppingRowsView makeShoppingRowsView(ShoppingListDetailState* state, const QString& objectName,
    std::function<void(const QModelIndex& index, const QPoint& pos)> pressItem, QWidget* parent, QObject* owner)
{
    ShoppingRowsView parts;
    parts.view = new ShoppingRowsListView(parent);
    parts.view->setObjectName(objectName);
    parts.view->setFrameShape(QFrame::NoFrame);
    // Qt's own selection stays off because the selected items are kept in the state by id. That
    // way a selection does not hang on row indexes, which a model reset would invalidate.
    parts.view->setSelectionMode(QAbstractItemView::NoSelection);
    parts.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    parts.view->setMouseTracking(true);
    // Reached with Tab, not taken by a click: a tap on a row leaves the
    // quick-add field its focus.
    parts.view->setFocusPolicy(Qt::TabFocus);
    // The model has to exist before the delegate and the pointer handler, since both are
    // constructed with it.
    parts.model = new ShoppingListRowsModel(state, owner);
    parts.view->setModel(parts.model);
    // A view does not take ownership of its delegate, so the view is passed as parent to have it
    // deleted along with the view. The delegate's constructor also relies on this parent to set
    // the resize mode.
    parts.view->setItemDelegate(new ShoppingListDelegate(parts.model, state, parts.view));
    parts.pointer = new ShoppingRowsPointer(parts.view, parts.model, state, std::move(pressItem), owner);
    return parts;
}

// Returns the sort button first and the reorder button second; build() unpacks them in that order.
// Both start with the tooltip for the mode being off, and a click only toggles the state: their
// look follows later from showShoppingModeButtons.
std::pair<QToolButton*, QToolButton*> makeShoppingModeButtons(ShoppingListDetailState* state, QWidget* parent)
{
    QToolButton* sort = headerActionButton(QStringLiteral("sort_by_alpha"), ShoppingListDetailState::azToolTip(false),
        QStringLiteral("sortAZ"), {}, parent);
    QObject::connect(sort, &QToolButton::clicked, state, &ShoppingListDetailState::toggleSortAZ);
    QToolButton* reorder = headerActionButton(QStringLiteral("reorder"),
        ShoppingListDetailState::reorderToolTip(false, state->args().shopName), QStringLiteral("reorderGroups"), {}, parent);
    QObject::connect(reorder, &QToolButton::clicked, state, &ShoppingListDetailState::toggleReorder);
    return {sort, reorder};
}

// ---- the model ----

ShoppingListRowsModel::ShoppingListRowsModel(ShoppingListDetailState* state, QObject* parent)
    : QAbstractListModel(parent)
    , state_(state)
{
}

// Qt asks a list model for the children of its rows as well. Any valid parent must answer 0, or
// the flat list would look like a tree.
int ShoppingListRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(state_->rows().size());
}

// Gives plain text for the display role and an empty value for other roles or rows out of range.
// The delegate does not paint from this; it uses rowAt and tileAt.
QVariant ShoppingListRowsModel::data(const QModelIndex& index, int role) const
{
    const ShoppingRow* row = rowAt(index.row());
    if (!row || role != Qt::DisplayRole)
        return {};
    // A row of kind item must carry an item, since it is read here without a check.
    if (row->kind == ShoppingRow::Kind::item)
        return row->item->name;
    if (row->kind == ShoppingRow::Kind::progress)
        return state_->progressText();
    return row->text;
}

// Returns null outside the range, so with 5 rows both -1 and 5 give null. The pointer leads into
// the state's own rows, so use it at once and do not hold on to it while the state may change.
const ShoppingRow* ShoppingListRowsModel::rowAt(int row) const
{
    const auto& rows = state_->rows();
    return row >= 0 && row < int(rows.size()) ? &rows[size_t(row)] : nullptr;
}

// Gathers all that a tile needs from the row and the state, for painting, measuring and hit
// testing alike. Rows without an item give default data.
ShoppingItemTileData ShoppingListRowsModel::tileAt(int row) const
{
    ShoppingItemTileData data;
    const ShoppingRow* r = rowAt(row);
    if (!r || !r->item)
        return data;
    data.item = *r->item;
    // Items in the basket stay out of selection mode. While open items are being selected, a
    // basket tile keeps its normal look and its normal actions, and it never counts as selected.
    data.selectionMode = state_->selectionMode() && !r->inBasket;
    data.selected = data.selectionMode && state_->isSelected(data.item.id);
    data.templateRow = state_->isTemplateForm();
    if (data.item.imageUrl && !data.item.imageUrl->isEmpty()) {
        const QString& url = *data.item.imageUrl;
        // A photo nobody has asked for yet looks the same as one on its way, because updateBody
        // requests the image of each row that has one. An item without a URL skips this and keeps
        // the default thumbnail.
        switch (state_->imageState(url)) {
        case ShoppingListDetailState::ImageState::none:
        case ShoppingListDetailState::ImageState::loading:
            data.thumbnail = ShoppingItemTileData::Thumbnail::loading;
            break;
        case ShoppingListDetailState::ImageState::loaded:
            data.thumbnail = ShoppingItemTileData::Thumbnail::loaded;
            data.image = state_->image(url);
            break;
        case ShoppingListDetailState::ImageState::failed:
            data.thumbnail = ShoppingItemTileData::Thumbnail::failed;
            break;
        }
    }
    return data;
}

// The rows live in the state and have already changed by the time this runs, so nothing happens
// between begin and end. The reset makes the view drop what it remembered and read the rows
// afresh.
void ShoppingListRowsModel::reload()
{
    beginResetModel();
    endResetModel();
}

// Announces a change for the rows showing this URL, without resetting the model. The loop goes on
// after a match because several items may share one photo; an item with no URL does not compare
// equal.
void ShoppingListRowsModel::refreshImage(const QString& url)
{
    const auto& rows = state_->rows();
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[size_t(i)].item && rows[size_t(i)].item->imageUrl == url)
            emit dataChanged(index(i), index(i));
}

// ---- the screen ----

ShoppingListDetailScreen::ShoppingListDetailScreen(ShoppingListArgs args, QWidget* parent)
    : ShoppingListDetailScreen(std::move(args), makeShoppingListDetailBackend(), parent)
{
}

// Takes the backend from the caller; the other constructor passes in the standard one. The order
// matters: build() reads the state, and the slots connected below use widgets and a model that
// build() creates. The two update calls at the end give the first display, before any signal has
// arrived.
ShoppingListDetailScreen::ShoppingListDetailScreen(
    ShoppingListArgs args, std::unique_ptr<ShoppingListDetailBackend> backend, QWidget* parent)
    : QWidget(parent)
    , args_(std::move(args))
{
    setObjectName(QStringLiteral("shoppingListDetailScreen"));
    // Uses the member args_, because the parameter args has already been moved from.
    state_ = new ShoppingListDetailState(args_, std::move(backend), this);
    state_->setDialogScreen(this);
    build();
    connect(state_, &ShoppingListDetailState::changed, this, &ShoppingListDetailScreen::updateBody);
    connect(state_, &ShoppingListDetailState::modesChanged, this, &ShoppingListDetailScreen::updateModes);
    connect(state_, &ShoppingListDetailState::suggestionsChanged, this, &ShoppingListDetailScreen::updateSuggestions);
    // Clearing from code does not emit textEdited, so this does not come back to the state as if
    // the user had typed.
    connect(state_, &ShoppingListDetailState::quickAddCleared, this, [this] { quickField_->clear(); });
    // Text handed back by the state is put in only if the field is still empty, so something typed
    // in the meantime is not overwritten.
    connect(state_, &ShoppingListDetailState::quickAddRestored, this, [this](const QString& text) {
        if (quickField_->text().isEmpty())
            quickField_->setText(text);
    });
    // Goes straight to the model, so a finished download refreshes its own rows without a reset of
    // the whole list.
    connect(state_, &ShoppingListDetailState::imageReady, model_, &ShoppingListRowsModel::refreshImage);
    updateModes();
    updateBody();
}

ShoppingListDetailScreen::~ShoppingListDetailScreen() = default;

// Gives null while there is no holder, for which updateModes checks before using the button.
QWidget* ShoppingListDetailScreen::fab() const
{
    return fabHolder_ ? fabHolder_->fab() : nullptr;
}

// Creates the widgets and stacks them from top to bottom: header, selection bar, body, quick-add
// bar. The body has the stretch factor and takes the spare height. Header and selection bar share
// the top place, as updateModes shows one or the other.
void ShoppingListDetailScreen::build()
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    combineButton_ = headerActionButton(QStringLiteral("merge"), QStringLiteral("Combine with list"),
        QStringLiteral("combineLists"), {}, this);
    connect(combineButton_, &QToolButton::clicked, this, [this] {
        runInBackground(runShoppingImportAction(this, ShoppingImportAction::combine),
            QStringLiteral("ShoppingListDetailScreen.combine"));
    });
    std::tie(sortButton_, reorderButton_) = makeShoppingModeButtons(state_, this);
    importButton_ = headerActionButton(QStringLiteral("download"), QStringLiteral("Import / Export"),
        QStringLiteral("importExport"), {}, this);
    // A press opens the menu directly, so the button needs no clicked handler.
    importButton_->setPopupMode(QToolButton::InstantPopup);
    auto* importMenu = new QMenu(importButton_);
    // Built as it opens: the household sync is offered only once the
    // household is known to hold someone else.
    connect(importMenu, &QMenu::aboutToShow, this, [this, importMenu] {
        // Clearing deletes the entries the menu owns, and their connections with them. Without it
        // each opening would add a second set.
        importMenu->clear();
        // This helper may capture by reference because it is used only while the menu is being
        // filled. The triggered handler lives on after that, so it holds its own copies of key and
        // run. The key also completes the task label: "paste" gives
        // ShoppingListDetailScreen.paste.
        const auto entry = [&](const QString& iconName, const QString& text, const QString& key,
                               std::function<QCoro::Task<>()> run) {
            QAction* action = importMenu->addAction(icon(iconName), text);
            action->setData(key);
            connect(action, &QAction::triggered, this, [this, key, run = std::move(run)] {
                runInBackground(run(), QStringLiteral("ShoppingListDetailScreen.") + key);
            });
        };
        // Wraps an action in a function, so that the import starts when its entry is chosen and
        // not while the menu is being built.
        const auto importing = [this](ShoppingImportAction action) {
            return [this, action] { return runShoppingImportAction(this, action); };
        };
        entry(QStringLiteral("category"), QStringLiteral("From product group"), QStringLiteral("products"),
            importing(ShoppingImportAction::products));
        entry(QStringLiteral("list_alt"), QStringLiteral("From shopping list"), QStringLiteral("list"),
            importing(ShoppingImportAction::list));
        entry(QStringLiteral("merge"), QStringLiteral("Combine with list"), QStringLiteral("combine"),
            importing(ShoppingImportAction::combine));
        entry(QStringLiteral("content_paste"), QStringLiteral("Paste text"), QStringLiteral("paste"),
            importing(ShoppingImportAction::paste));
        entry(QStringLiteral("upload_file"), QStringLiteral("Import from CSV"), QStringLiteral("import_csv"),
            importing(ShoppingImportAction::importCsv));
        importMenu->addSeparator();
        entry(QStringLiteral("table_chart"), QStringLiteral("Export as CSV"), QStringLiteral("export_csv"),
            importing(ShoppingImportAction::exportCsv));
        if (state_->householdMembers().size() > 1)
            entry(QStringLiteral("sync"), QStringLiteral("Sync categories to household"), QStringLiteral("sync_categories"),
                [this] { return runSyncAllCategories(this); });
    });
    importButton_->setMenu(importMenu);
    addButton_ = headerActionButton(QStringLiteral("add"), QStringLiteral("Add item"), QStringLiteral("addItem"), {}, this);
    connect(addButton_, &QToolButton::clicked, this,
        [this] { runInBackground(state_->openAddDialog(), QStringLiteral("ShoppingListDetailScreen.addItem")); });

    completeButton_ = headerActionButton(QStringLiteral("check"), QStringLiteral("Complete shopping"),
        QStringLiteral("completeShopping"), {}, this);
    connect(completeButton_, &QToolButton::clicked, this,
        [this] { runInBackground(runCompleteShopping(this), QStringLiteral("ShoppingListDetailScreen.complete")); });

    AppHeaderOptions options;
    options.title = args_.listName;
    options.subtitle = state_->subtitle();
    options.actions = {combineButton_, sortButton_, reorderButton_, importButton_, addButton_};
    // A completed list has nothing left to complete.
    if (args_.archived)
        completeButton_->hide();
    else
        options.actions.push_back(completeButton_);
    options.helpSections = helpSections();
    options.refresh = [this] { return state_->refreshSupportingData(); };
    header_ = new AppHeader(std::move(options), this);
    column_->addWidget(header_);

    selectionBar_ = buildSelectionBar();
    column_->addWidget(selectionBar_);

    body_ = new QStackedWidget(this);
    spinnerPage_ = makeShoppingSpinnerPage(body_);
    body_->addWidget(spinnerPage_);
    empty_ = makeShoppingEmptyPage(QStringLiteral("shoppingEmpty"), QStringLiteral("shopping_cart"), 64,
        QStringLiteral("No items yet"), QStringLiteral("Tap + to add items"), body_);
    body_->addWidget(empty_);

    const ShoppingRowsView rows = makeShoppingRowsView(state_, QStringLiteral("shoppingItems"),
        [this](const QModelIndex& index, const QPoint& pos) { pressItem(index, pos); }, body_, this);
    list_ = rows.view;
    model_ = rows.model;
    pointer_ = rows.pointer;
    body_->addWidget(list_);
    column_->addWidget(body_, 1);

    quickBar_ = buildQuickAddBar();
    column_->addWidget(quickBar_);

    // Parented to the stack but not added as a page, so it floats over whichever page is current,
    // the empty one included.
    auto* fabButton = new FloatingActionButton(QStringLiteral("add"), QString(), body_);
    fabButton->setObjectName(QStringLiteral("shoppingAddFab"));
    fabButton->setToolTip(QStringLiteral("Add item"));
    connect(fabButton, &QAbstractButton::clicked, this,
        [this] { runInBackground(state_->openAddDialog(), QStringLiteral("ShoppingListDetailScreen.addItem")); });
    // Over the rows, which leave room for it, and so above the quick-add
    // bar whatever that bar's height.
    fabHolder_ = new DraggableFab(fabButton, 16, body_);

}

// Builds the bar without connecting anything; the caller wires up the returned parts. It starts
// hidden and is meant to be shown once selection begins.
ShoppingSelectionBar makeShoppingSelectionBar(QWidget* parent)
{
    const AppTheme& theme = AppThemes::current();
    ShoppingSelectionBar parts;
    auto* bar = new QFrame(parent);
    parts.bar = bar;
    bar->setObjectName(QStringLiteral("shoppingSelectionBar"));
    // The selector names this one frame. A plain QFrame rule would reach the title too, since
    // QLabel is derived from QFrame.
    bar->setStyleSheet(QStringLiteral("QFrame#shoppingSelectionBar { background: %1; }").arg(cssColor(theme.colors.primary)));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    parts.close = new QToolButton(bar);
    parts.close->setObjectName(QStringLiteral("selectionClose"));
    parts.close->setIcon(icon(QStringLiteral("close"), Qt::white));
    parts.close->setIconSize(QSize(24, 24));
    parts.close->setAutoRaise(true);
    parts.close->setToolTip(QStringLiteral("Close"));
    row->addWidget(parts.close);
    parts.title = new QLabel(bar);
    parts.title->setObjectName(QStringLiteral("selectionTitle"));
    parts.title->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 500;"));
    row->addWidget(parts.title, 1);
    // Adds each button to the row as it is created, so the order of the calls is the order on
    // screen. The disabled colour matters because the bulk buttons are switched off while nothing
    // is selected.
    const auto textButton = [&](const QString& text, const QString& name) {
        auto* button = new QToolButton(bar);
        button->setObjectName(name);
        button->setText(text);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: 500; padding: 6px 10px; }"
                                             "QToolButton:disabled { color: rgba(255, 255, 255, 0.5); }"));
        row->addWidget(button);
        return button;
    };
    parts.category = textButton(QStringLiteral("Category"), QStringLiteral("bulkCategory"));
    parts.quantity = textButton(QStringLiteral("Quantity"), QStringLiteral("bulkQuantity"));
    bar->hide();
    return parts;
}

// Shows each mode by the strength of its icon: solid white when on, 55 percent white when off. It
// reads the state and changes nothing there, so it can be called again at no risk of toggling a
// mode.
void showShoppingModeButtons(QToolButton* sort, QToolButton* reorder, const ShoppingListDetailState& state)
{
    const QColor on(Qt::white);
    QColor off = on;
    off.setAlphaF(0.55);
    sort->setIcon(icon(QStringLiteral("sort_by_alpha"), state.sortAZ() ? on : off));
    sort->setToolTip(ShoppingListDetailState::azToolTip(state.sortAZ()));
    reorder->setIcon(icon(QStringLiteral("reorder"), state.reorderMode() ? on : off));
    reorder->setToolTip(ShoppingListDetailState::reorderToolTip(state.reorderMode(), state.args().shopName));
}

// Keeps the parts as members because updateModes sets the title and enables the buttons. Closing
// only tells the state to leave selection; hiding the bar is left to updateModes.
QWidget* ShoppingListDetailScreen::buildSelectionBar()
{
    const ShoppingSelectionBar parts = makeShoppingSelectionBar(this);
    selectionClose_ = parts.close;
    selectionTitle_ = parts.title;
    bulkCategory_ = parts.category;
    bulkQuantity_ = parts.quantity;
    connect(selectionClose_, &QToolButton::clicked, state_, &ShoppingListDetailState::exitSelection);
    connect(bulkCategory_, &QToolButton::clicked, this,
        [this] { runInBackground(runBulkCategory(this), QStringLiteral("ShoppingListDetailScreen.bulkCategory")); });
    connect(bulkQuantity_, &QToolButton::clicked, this,
        [this] { runInBackground(runBulkQuantity(this), QStringLiteral("ShoppingListDetailScreen.bulkQuantity")); });
    return parts.bar;
}

QWidget* ShoppingListDetailScreen::buildQuickAddBar()
{
    // The bar spans the window under the list; its field stays in the
    // list's column.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("quickAddBar"));
    auto* holder = new QVBoxLayout(bar);
    holder->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(bar);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(8, 4, 8, 8);
    column->setSpacing(4);

    suggestions_ = new QListWidget(bar);
    suggestions_->setObjectName(QStringLiteral("quickAddSuggestions"));
    // Caps the height so that many matches scroll inside the box instead of pushing the shopping
    // list off the screen.
    suggestions_->setMaximumHeight(180);
    suggestions_->setFrameShape(QFrame::NoFrame);
    suggestions_->hide();
    // A tapped suggestion is added by its stored name, through the same quickAdd call as typed
    // text.
    connect(suggestions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        runInBackground(state_->quickAdd(item->data(Qt::UserRole).toString()), QStringLiteral("ShoppingListDetailScreen.quickAdd"));
    });
    column->addWidget(suggestions_);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    quickField_ = new QLineEdit(bar);
    quickField_->setObjectName(QStringLiteral("quickAddField"));
    quickField_->setPlaceholderText(QStringLiteral("Quick add item..."));
    // textEdited reports only edits by the user. With textChanged, the clear and setText calls
    // made on the state's behalf would be sent back to it as new input.
    connect(quickField_, &QLineEdit::textEdited, state_, &ShoppingListDetailState::setQuickAddText);
    // The field is not emptied here. The state signals quickAddCleared or quickAddRestored, and
    // the handlers in the constructor change the text; the add button works the same way.
    connect(quickField_, &QLineEdit::returnPressed, this, [this] {
        runInBackground(state_->quickAdd(quickField_->text()), QStringLiteral("ShoppingListDetailScreen.quickAdd"));
    });
    row->addWidget(quickField_, 1);

    quickAdd_ = new QToolButton(bar);
    quickAdd_->setObjectName(QStringLiteral("quickAddButton"));
    quickAdd_->setIcon(icon(QStringLiteral("add_circle"), AppThemes::current().colors.primary));
    quickAdd_->setIconSize(QSize(28, 28));
    quickAdd_->setAutoRaise(true);
    quickAdd_->setToolTip(QStringLiteral("Add item"));
    connect(quickAdd_, &QToolButton::clicked, this, [this] {
        runInBackground(state_->quickAdd(quickField_->text()), QStringLiteral("ShoppingListDetailScreen.quickAdd"));
    });
    row->addWidget(quickAdd_);

    fullAdd_ = new QToolButton(bar);
    fullAdd_->setObjectName(QStringLiteral("fullAddButton"));
    fullAdd_->setIcon(icon(QStringLiteral("tune"), kGrey.darker(130)));
    fullAdd_->setIconSize(QSize(24, 24));
    fullAdd_->setAutoRaise(true);
    fullAdd_->setToolTip(QStringLiteral("Full add dialog"));
    connect(fullAdd_, &QToolButton::clicked, this,
        [this] { runInBackground(state_->openAddDialog(), QStringLiteral("ShoppingListDetailScreen.fullAdd")); });
    row->addWidget(fullAdd_);
    column->addLayout(row);
    holder->addWidget(boundedColumn(inner, PageWidth::List, bar));
    return bar;
}

// Brings the widgets in line with the state's modes. Selecting swaps the header for the selection
// bar and puts away the quick-add bar and the floating button, leaving the bulk actions. It sets
// everything anew from the state, so calling it twice does no harm.
void ShoppingListDetailScreen::updateModes()
{
    showShoppingModeButtons(sortButton_, reorderButton_, *state_);

    const bool selecting = state_->selectionMode();
    header_->setVisible(!selecting);
    selectionBar_->setVisible(selecting);
    selectionTitle_->setText(state_->selectionTitle());
    // Selection mode can be on with no ids selected, and a bulk action would then have nothing to
    // work on.
    bulkCategory_->setEnabled(!state_->selectedIds().isEmpty());
    bulkQuantity_->setEnabled(!state_->selectedIds().isEmpty());
    quickBar_->setVisible(!selecting);
    if (QWidget* button = fab())
        button->setVisible(!selecting);
}

// Chooses the page, reloads the rows and asks for their photos. It runs on each changed signal and
// once from the constructor.
void ShoppingListDetailScreen::updateBody()
{
    // Waiting is tested before empty, so a list that is still loading shows the spinner and not
    // the message that it has no items.
    if (state_->isWaiting())
        body_->setCurrentWidget(spinnerPage_);
    else if (state_->isEmpty())
        body_->setCurrentWidget(empty_);
    else
        body_->setCurrentWidget(list_);
    // Has to be read before the reload, because the model reset makes the view forget its
    // position.
    const int scroll = list_->verticalScrollBar() ? list_->verticalScrollBar()->value() : 0;
    model_->reload();
    // A live update keeps the person's place in a long list.
    list_->verticalScrollBar()->setValue(scroll);
    // Covers the whole list, not just the visible part. A finished image comes back through
    // imageReady to refreshImage.
    for (const ShoppingRow& row : state_->rows())
        if (row.item && row.item->imageUrl && !row.item->imageUrl->isEmpty())
            state_->requestImage(*row.item->imageUrl);
}

// Rebuilds the box from scratch in the state's order. With no suggestions it is hidden, so it
// takes no room above the field.
void ShoppingListDetailScreen::updateSuggestions()
{
    suggestions_->clear();
    for (const ShoppingSuggestion& suggestion : state_->suggestions()) {
        // Constructing the item with the list as its parent appends it and gives the list
        // ownership, so there is no separate add call.
        auto* item = new QListWidgetItem(
            icon(suggestion.isTemplate ? QStringLiteral("push_pin") : QStringLiteral("history"),
                suggestion.isTemplate ? kAmber : kGrey),
            suggestion.name, suggestions_);
        item->setData(Qt::UserRole, suggestion.name);
    }
    suggestions_->setVisible(!state_->suggestions().empty());
}

void ShoppingListDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget appears again, so started_ limits this to one
    // start. It is set before start() so that a nested show event cannot start the state a second
    // time. With startsOnShow_ false, showing the screen does not start it.
    if (startsOnShow_ && !started_) {
        started_ = true;
        state_->start();
    }
}

// ---- the pointer on the list ----

void ShoppingListDetailScreen::pressAt(const QPoint& pos)
{
    // This and the two forwarders below, longPressAt and dragBlock, hand positions to the pointer
    // handler, so a gesture made from code uses the handler's own logic.
    pointer_->pressAt(pos);
}

// Called back by the pointer handler for a press on an item row. It works out the part of the
// tile, then the action, and then starts it.
void ShoppingListDetailScreen::pressItem(const QModelIndex& index, const QPoint& pos)
{
    const ShoppingItemTileData tile = model_->tileAt(index.row());
    // The hit test uses the row's on-screen rectangle and tile data from the same source as
    // painting. visualRect is in viewport coordinates, so pos must be as well.
    const ShoppingTilePart part = ShoppingItemTile::partAt(list_->visualRect(index), tile, pos);
    // The same part can mean different things in and out of selection mode. For a basket row
    // tileAt reports selection mode as off, so it keeps its usual actions even while other items
    // are being selected.
    switch (ShoppingItemTile::actionFor(part, tile.selectionMode)) {
    case ShoppingTileAction::tick:
        runInBackground(state_->tick(tile.item), QStringLiteral("ShoppingListDetailScreen.tick"));
        break;
    case ShoppingTileAction::toggleSelection:
        state_->toggleSelection(tile.item.id);
        break;
    case ShoppingTileAction::openPhoto:
        openPhoto(tile.item.id);
        break;
    case ShoppingTileAction::edit:
        runInBackground(state_->openEditDialog(tile.item), QStringLiteral("ShoppingListDetailScreen.editItem"));
        break;
    case ShoppingTileAction::remove:
        runInBackground(state_->openDeleteDialog(tile.item), QStringLiteral("ShoppingListDetailScreen.deleteItem"));
        break;
    }
}

void ShoppingListDetailScreen::longPressAt(const QPoint& pos)
{
    pointer_->longPressAt(pos);
}

void ShoppingListDetailScreen::dragBlock(const QPoint& from, const QPoint& to)
{
    pointer_->dragBlock(from, to);
}

// Opens the item's photo full screen and returns the view, or null when the id is unknown or the
// item has no photo.
ShoppingPhotoView* ShoppingListDetailScreen::openPhoto(const QString& itemId)
{
    // Returns a copy, so the result does not depend on the state's lists staying as they are.
    const auto find = [&itemId](const std::vector<ShoppingListItem>& items) -> std::optional<ShoppingListItem> {
        for (const ShoppingListItem& item : items)
            if (item.id == itemId)
                return item;
        return std::nullopt;
    };
    // Open items are searched first and the basket only if that fails, so ticked items can show
    // their photo too.
    std::optional<ShoppingListItem> item = find(state_->openItems());
    if (!item)
        item = find(state_->basketItems());
    if (!item || !item->imageUrl || item->imageUrl->isEmpty())
        return nullptr;
    // The photo view may ask for its image later, when the screen and its state may be gone. The
    // guarded pointer then turns null and the loader returns no image.
    QPointer<ShoppingListDetailState> state(state_);
    const QString url = *item->imageUrl;
    return showShoppingPhotoFullScreen(this, item->name, [state, url]() -> QCoro::Task<std::optional<QImage>> {
        // The guard is tested before the state is used. After the wait only the local image is
        // returned, so it does not matter if the state is deleted in between.
        if (!state)
            co_return std::nullopt;
        std::optional<QImage> image = co_await state->loadImage(url);
        co_return image;
    });
}

} // namespace orvello
