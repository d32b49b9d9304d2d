#pragma once

#include "app/features/shopping/screens/shopping_template_detail_state.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QListView;
class QMenu;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace orvello {

class AppHeader;
class DraggableFab;
class ShoppingListRowsModel;
class ShoppingRowsPointer;

// One shopping template: its items grouped as the list screen groups them,
// with the template's own header, "Edit template" and "Create list from
// template".
class ShoppingTemplateDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingTemplateDetailScreen(ShoppingTemplateArgs args, QWidget* parent = nullptr);
    // Test seam: the screen on a backend of the test's.
    ShoppingTemplateDetailScreen(ShoppingTemplateArgs args, std::unique_ptr<ShoppingTemplateDetailBackend> backend,
        QWidget* parent = nullptr);
    ~ShoppingTemplateDetailScreen() override;

    const ShoppingTemplateArgs& args() const { return state_->args(); }
    ShoppingTemplateDetailState* state() const { return state_; }
    // Whether showing the screen starts its queries (tests drive them).
    void setStartsOnShow(bool starts) { startsOnShow_ = starts; }

    AppHeader* header() const { return header_; }
    QWidget* selectionBar() const { return selectionBar_; }
    QLabel* selectionTitle() const { return selectionTitle_; }
    QToolButton* selectionClose() const { return selectionClose_; }
    QToolButton* bulkCategoryButton() const { return bulkCategory_; }
    QToolButton* bulkQuantityButton() const { return bulkQuantity_; }
    QToolButton* sortButton() const { return sortButton_; }
    QToolButton* reorderButton() const { return reorderButton_; }
    QToolButton* importButton() const { return importButton_; }
    QMenu* importMenu() const { return importMenu_; }
    QToolButton* createListButton() const { return createListButton_; }
    QToolButton* editButton() const { return editButton_; }
    QListView* listView() const { return list_; }
    ShoppingListRowsModel* model() const { return model_; }
    QWidget* emptyState() const { return empty_; }
    QPushButton* emptyImportButton() const { return emptyImport_; }
    QWidget* spinnerPage() const { return spinnerPage_; }
    QStackedWidget* body() const { return body_; }
    QWidget* fab() const;

    // The dialogs, open while they wait; the screen's arguments fill them.
    QCoro::Task<> editTemplateDialog();
    QCoro::Task<> createListDialog();
    // The dialog open at the moment (tests confirm it), or none.
    QDialog* openDialog() const { return dialog_; }

    // What a press at `pos` of the view's viewport does.
    void pressAt(const QPoint& pos);
    void longPressAt(const QPoint& pos);
    // Reorder mode: drags the block under `from` to the place under `to`.
    void dragBlock(const QPoint& from, const QPoint& to);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildSelectionBar();
    QWidget* buildEmptyState();
    void updateModes();
    void updateBody();
    QCoro::Task<> runDetailsDialog(bool creating);

    ShoppingTemplateDetailState* state_ = nullptr;
    bool startsOnShow_ = true;
    bool started_ = false;

    AppHeader* header_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionTitle_ = nullptr;
    QToolButton* selectionClose_ = nullptr;
    QToolButton* bulkCategory_ = nullptr;
    QToolButton* bulkQuantity_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QToolButton* reorderButton_ = nullptr;
    QToolButton* importButton_ = nullptr;
    QMenu* importMenu_ = nullptr;
    QToolButton* createListButton_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* empty_ = nullptr;
    QPushButton* emptyImport_ = nullptr;
    QListView* list_ = nullptr;
    ShoppingListRowsModel* model_ = nullptr;
    ShoppingRowsPointer* pointer_ = nullptr;
    DraggableFab* fabHolder_ = nullptr;
    QPointer<QDialog> dialog_;
};

} // namespace orvello
