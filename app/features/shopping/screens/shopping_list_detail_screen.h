#pragma once

#include "app/features/shopping/models/shopping_period.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class DraggableFab;
class ShoppingListDetailBackend;
class ShoppingListDetailState;
class ShoppingPhotoView;
class ShoppingRowsPointer;
struct ShoppingItemTileData;
struct ShoppingRow;

// What the list screen is opened with; fixed for its life.
struct ShoppingListArgs {
    QString listId;
    QString listName;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::adhoc;
    std::optional<QString> householdId;
    // A completed list, opened from the archive: it cannot be completed again.
    bool archived = false;
};

// The rows of the list screen's one view: progress, group headers, items
// and the basket, as the state lays them out.
class ShoppingListRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ShoppingListRowsModel(ShoppingListDetailState* state, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const ShoppingRow* rowAt(int row) const;
    // The tile as row `row` shows it; only for item rows.
    ShoppingItemTileData tileAt(int row) const;
    void reload();
    void refreshImage(const QString& url);

private:
    ShoppingListDetailState* state_;
};

// The grouped rows of `state` in one view, the list screen's and the
// template screen's: the model, the painting and the pointer. The model
// and the pointer belong to `owner`; `pressItem` gets the presses on items.
struct ShoppingRowsView {
    QListView* view = nullptr;
    ShoppingListRowsModel* model = nullptr;
    ShoppingRowsPointer* pointer = nullptr;
};
ShoppingRowsView makeShoppingRowsView(ShoppingListDetailState* state, const QString& objectName,
    std::function<void(const QModelIndex& index, const QPoint& pos)> pressItem, QWidget* parent, QObject* owner);
// The header's A–Z and reorder buttons, toggling `state`'s flags.
std::pair<QToolButton*, QToolButton*> makeShoppingModeButtons(ShoppingListDetailState* state, QWidget* parent);

// The selection bar of the list and template screens: close, "N selected",
// "Category" and "Quantity"; hidden until the screen shows it.
struct ShoppingSelectionBar {
    QWidget* bar = nullptr;
    QToolButton* close = nullptr;
    QLabel* title = nullptr;
    QToolButton* category = nullptr;
    QToolButton* quantity = nullptr;
};
ShoppingSelectionBar makeShoppingSelectionBar(QWidget* parent);
// The A–Z and reorder buttons as the modes of `state` stand.
void showShoppingModeButtons(QToolButton* sort, QToolButton* reorder, const ShoppingListDetailState& state);

// One shopping list while the user shops: open items grouped by product
// group in the shop's order, the basket below, the quick-add bar.
class ShoppingListDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingListDetailScreen(ShoppingListArgs args, QWidget* parent = nullptr);
    // Test seam: the screen on a backend of the test's.
    ShoppingListDetailScreen(ShoppingListArgs args, std::unique_ptr<ShoppingListDetailBackend> backend,
        QWidget* parent = nullptr);
    ~ShoppingListDetailScreen() override;

    const ShoppingListArgs& args() const { return args_; }
    ShoppingListDetailState* state() const { return state_; }
    // Whether showing the screen starts its queries (tests drive them).
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    AppHeader* header() const { return header_; }
    QWidget* selectionBar() const { return selectionBar_; }
    QLabel* selectionTitle() const { return selectionTitle_; }
    QToolButton* selectionClose() const { return selectionClose_; }
    QToolButton* combineButton() const { return combineButton_; }
    QToolButton* importExportButton() const { return importButton_; }
    QToolButton* completeButton() const { return completeButton_; }
    QToolButton* bulkCategoryButton() const { return bulkCategory_; }
    QToolButton* bulkQuantityButton() const { return bulkQuantity_; }
    QToolButton* sortButton() const { return sortButton_; }
    QToolButton* reorderButton() const { return reorderButton_; }
    QToolButton* addButton() const { return addButton_; }
    QListView* listView() const { return list_; }
    ShoppingListRowsModel* model() const { return model_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* spinnerPage() const { return spinnerPage_; }
    QStackedWidget* body() const { return body_; }
    QWidget* quickAddBar() const { return quickBar_; }
    QLineEdit* quickAddField() const { return quickField_; }
    QListWidget* suggestionList() const { return suggestions_; }
    QToolButton* quickAddButton() const { return quickAdd_; }
    QToolButton* fullAddButton() const { return fullAdd_; }
    QWidget* fab() const;

    // What a press at `pos` of the view's viewport does: the row's own
    // action (tick, toggle, edit, …) or the header's collapse.
    void pressAt(const QPoint& pos);
    void longPressAt(const QPoint& pos);
    // Reorder mode: drags the block under `from` to the place under `to`.
    void dragBlock(const QPoint& from, const QPoint& to);
    // The full-screen photo view of the item, or nothing without a photo.
    ShoppingPhotoView* openPhoto(const QString& itemId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildSelectionBar();
    QWidget* buildQuickAddBar();
    void updateModes();
    void updateBody();
    void updateSuggestions();
    // A press on an item row: its tick, selection, photo, edit or delete.
    void pressItem(const QModelIndex& index, const QPoint& pos);

    ShoppingListArgs args_;
    ShoppingListDetailState* state_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;

    QVBoxLayout* column_ = nullptr;
    AppHeader* header_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionTitle_ = nullptr;
    QToolButton* selectionClose_ = nullptr;
    QToolButton* bulkCategory_ = nullptr;
    QToolButton* bulkQuantity_ = nullptr;
    QToolButton* combineButton_ = nullptr;
    QToolButton* importButton_ = nullptr;
    QToolButton* completeButton_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QToolButton* reorderButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* empty_ = nullptr;
    QListView* list_ = nullptr;
    ShoppingListRowsModel* model_ = nullptr;
    QWidget* quickBar_ = nullptr;
    QLineEdit* quickField_ = nullptr;
    QListWidget* suggestions_ = nullptr;
    QToolButton* quickAdd_ = nullptr;
    QToolButton* fullAdd_ = nullptr;
    DraggableFab* fabHolder_ = nullptr;
    ShoppingRowsPointer* pointer_ = nullptr;
};

} // namespace orvello
