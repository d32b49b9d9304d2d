/*
 * Shows one template's items as grouped rows, with a header, an import menu, a selection bar and
 * an add button. The template state holds the data and runs the item dialogs, while the grouping
 * state inside it holds modes, selection and group order. Signals from the grouping state drive
 * updateBody() and updateModes(), which are the way back from data to widgets. Loading begins with
 * the first show event. Editing the template and creating a list from it share one dialog routine,
 * whose confirm step runs while the dialog is still open.
 */
#include "app/features/shopping/screens/shopping_template_detail_screen.h"

#include "app/features/shopping/dialogs/shopping_create_dialogs.h"
#include "app/features/shopping/dialogs/shopping_list_actions.h"
#include "app/features/shopping/screens/shopping_list_detail_screen.h"
#include "app/features/shopping/screens/shopping_list_detail_state.h"
#include "app/features/shopping/screens/shopping_rows_pointer.h"
#include "app/features/shopping/widgets/shopping_item_tile.h"
#include "app/features/shopping/widgets/shopping_pages.h"
#include "app/shared/help/help_section.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace orvello {

namespace {

// The texts name controls that build() makes, such as "Export as CSV", so renaming a menu entry
// there calls for the same change here.
std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("add_circle"), QStringLiteral("Adding Items"),
            QStringLiteral("Tap + to add an item individually. Use the ⋮ menu to import items from a product group, an "
                           "existing shopping list, or by pasting a text list.")},
        {QStringLiteral("category"), QStringLiteral("Product Groups"),
            QStringLiteral("Items are organised by product group. Drag a group header to reorder groups for this template "
                           "— the order is remembered per shop.")},
        {QStringLiteral("checklist"), QStringLiteral("Select Mode"),
            QStringLiteral("Long-press any item to enter select mode. Select multiple items and bulk-assign a product group "
                           "or quantity to all of them at once.")},
        {QStringLiteral("playlist_add_check"), QStringLiteral("Create a List from This Template"),
            QStringLiteral("Tap \"Create list\" (or use the ⋮ menu) to instantly populate a new shopping list with all "
                           "items from this template.")},
        {QStringLiteral("table_chart"), QStringLiteral("Exporting"),
            QStringLiteral("Use the ⋮ menu → \"Export as CSV\" to download the template as a spreadsheet, useful for "
                           "sharing or backing up your standard shop.")},
    };
}

// "Save" or "Create" once pressed: true closes the dialog. A failure is
// reported and keeps the dialog with its entries.
QCoro::Task<bool> confirmDetails(QPointer<ShoppingTemplateDetailState> state, bool creating,
    std::shared_ptr<std::optional<ShoppingCreatedList>> created, ShoppingTemplateDetails details)
{
    // An incomplete form returns false without a banner, so the dialog simply stays open. The same
    // answer covers a state that is already gone.
    if (!state || !ShoppingTemplateDetailState::isComplete(details))
        co_return false;
    std::exception_ptr failure;
    try {
        // The new list is stored in the shared slot rather than opened here, because the dialog is
        // still showing. The slot stays empty when createList() throws, so a failed first try
        // followed by a good one leaves just the second list in it.
        if (creating)
            *created = co_await state->createList(details);
        else
            co_await state->saveDetails(details);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    log::logFailure(
        log::ui(), creating ? u"ShoppingTemplateDetailScreen.createList" : u"ShoppingTemplateDetailScreen.saveDetails", failure);
    // The state is checked again because the screen may have been closed during the await. The
    // failure is logged either way; only the banner needs the state.
    if (state) {
        BannerRequest banner;
        banner.text = (creating ? QStringLiteral("Could not create list: ") : QStringLiteral("Could not save template: "))
            + log::describe(failure);
        banner.error = true;
        state->showBanner(std::move(banner));
    }
    co_return false;
}

} // namespace

// Uses the running app's backend; the other constructor takes one from the caller and does all the
// work.
ShoppingTemplateDetailScreen::ShoppingTemplateDetailScreen(ShoppingTemplateArgs args, QWidget* parent)
    : ShoppingTemplateDetailScreen(std::move(args), makeShoppingTemplateDetailBackend(), parent)
{
}

ShoppingTemplateDetailScreen::ShoppingTemplateDetailScreen(
    ShoppingTemplateArgs args, std::unique_ptr<ShoppingTemplateDetailBackend> backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shoppingTemplateDetailScreen"));
    // The order matters here: build() reads the state for the subtitle and the grouping, so the
    // state comes first. The signals are connected after build(), because both slots touch widgets
    // it creates. The two direct calls then set the first look, as no signal has announced it yet.
    state_ = new ShoppingTemplateDetailState(std::move(args), std::move(backend), this);
    state_->setDialogScreen(this);
    build();
    ShoppingListDetailState* grouping = state_->grouping();
    connect(grouping, &ShoppingListDetailState::changed, this, &ShoppingTemplateDetailScreen::updateBody);
    connect(grouping, &ShoppingListDetailState::modesChanged, this, &ShoppingTemplateDetailScreen::updateModes);
    updateModes();
    updateBody();
}

ShoppingTemplateDetailScreen::~ShoppingTemplateDetailScreen() = default;

QWidget* ShoppingTemplateDetailScreen::fab() const
{
    // Null until build() has made the holder, which is why updateModes() tests the result.
    return fabHolder_ ? fabHolder_->fab() : nullptr;
}

void ShoppingTemplateDetailScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ShoppingListDetailState* grouping = state_->grouping();

    std::tie(sortButton_, reorderButton_) = makeShoppingModeButtons(grouping, this);

    importButton_ = headerActionButton(QStringLiteral("download"), QStringLiteral("Import items"),
        QStringLiteral("importItems"), {}, this);
    // A plain click opens the menu at once, so the button needs no click action of its own.
    importButton_->setPopupMode(QToolButton::InstantPopup);
    importMenu_ = new QMenu(importButton_);
    // The key serves twice: as the action's data, by which an entry can be found, and as the end
    // of the background task's name, giving for example "ShoppingTemplateDetailScreen.import_csv".
    const auto entry = [this](const QString& iconName, const QString& text, const QString& key, ShoppingImportAction action) {
        QAction* item = importMenu_->addAction(icon(iconName), text);
        item->setData(key);
        connect(item, &QAction::triggered, this, [this, key, action] {
            runInBackground(runTemplateImportAction(this, action), QStringLiteral("ShoppingTemplateDetailScreen.") + key);
        });
    };
    entry(QStringLiteral("category"), QStringLiteral("From product group"), QStringLiteral("products"),
        ShoppingImportAction::products);
    entry(QStringLiteral("list_alt"), QStringLiteral("From shopping list"), QStringLiteral("list"), ShoppingImportAction::list);
    entry(QStringLiteral("content_paste"), QStringLiteral("Paste text"), QStringLiteral("paste"), ShoppingImportAction::paste);
    entry(QStringLiteral("upload_file"), QStringLiteral("Import from CSV"), QStringLiteral("import_csv"),
        ShoppingImportAction::importCsv);
    importMenu_->addSeparator();
    entry(QStringLiteral("table_chart"), QStringLiteral("Export as CSV"), QStringLiteral("export_csv"),
        ShoppingImportAction::exportCsv);
    importButton_->setMenu(importMenu_);

    createListButton_ = headerActionButton(QStringLiteral("playlist_add_check"), QStringLiteral("Create active list from template"),
        QStringLiteral("createList"), {}, this);
    connect(createListButton_, &QToolButton::clicked, this,
        [this] { runInBackground(createListDialog(), QStringLiteral("ShoppingTemplateDetailScreen.createList")); });
    editButton_ = headerActionButton(QStringLiteral("edit"), QStringLiteral("Edit template details"),
        QStringLiteral("editTemplate"), {}, this);
    connect(editButton_, &QToolButton::clicked, this,
        [this] { runInBackground(editTemplateDialog(), QStringLiteral("ShoppingTemplateDetailScreen.editTemplate")); });

    // The header takes the finished buttons in display order, so all five must exist before this
    // point.
    AppHeaderOptions options;
    options.title = args().templateName;
    options.subtitle = state_->subtitle();
    options.actions = {sortButton_, reorderButton_, importButton_, createListButton_, editButton_};
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    column->addWidget(header_);

    selectionBar_ = buildSelectionBar();
    column->addWidget(selectionBar_);

    // The stack holds three pages, the spinner, the empty page and the list, and updateBody()
    // picks the one shown. It must exist before the pages, which take it as their parent.
    body_ = new QStackedWidget(this);
    spinnerPage_ = makeShoppingSpinnerPage(body_);
    body_->addWidget(spinnerPage_);
    empty_ = buildEmptyState();
    body_->addWidget(empty_);

    const ShoppingRowsView rows = makeShoppingRowsView(grouping, QStringLiteral("templateItems"),
        [this](const QModelIndex& index, const QPoint& pos) {
            // list_ and model_ are assigned after makeShoppingRowsView() returns. The handler
            // reads them through the screen at press time, when they are set.
            const ShoppingItemTileData tile = model_->tileAt(index.row());
            const ShoppingTilePart part = ShoppingItemTile::partAt(list_->visualRect(index), tile, pos);
            // Selection is tested before the hit part, so while selecting a press anywhere on the
            // row toggles it and cannot open a dialog.
            if (tile.selectionMode) {
                state_->grouping()->toggleSelection(tile.item.id);
            } else if (part == ShoppingTilePart::edit) {
                runInBackground(state_->openEditDialog(tile.item.id), QStringLiteral("ShoppingTemplateDetailScreen.editItem"));
            } else if (part == ShoppingTilePart::remove) {
                runInBackground(
                    state_->openDeleteDialog(tile.item.id), QStringLiteral("ShoppingTemplateDetailScreen.deleteItem"));
            }
            // A plain press elsewhere on a template row does nothing: there is no tick.
        },
        body_, this);
    list_ = rows.view;
    model_ = rows.model;
    pointer_ = rows.pointer;
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    auto* fabButton = new FloatingActionButton(QStringLiteral("add"), QString(), this);
    fabButton->setObjectName(QStringLiteral("templateAddFab"));
    fabButton->setToolTip(QStringLiteral("Add item"));
    connect(fabButton, &QAbstractButton::clicked, this,
        [this] { runInBackground(state_->openAddDialog(), QStringLiteral("ShoppingTemplateDetailScreen.addItem")); });
    fabHolder_ = new DraggableFab(fabButton, 16, this);

    ShoppingTemplateDetailPrompts prompts;
    // The prompt is handed to the state and may be called after an await, so it holds a guarded
    // pointer and does nothing once the screen is gone.
    QPointer<ShoppingTemplateDetailScreen> self(this);
    prompts.openList = [self](ShoppingCreatedList list) {
        if (!self)
            return;
        QVariantMap params;
        params.insert(QStringLiteral("listId"), list.id);
        params.insert(QStringLiteral("listName"), list.name);
        params.insert(QStringLiteral("shopName"), list.shopName);
        params.insert(QStringLiteral("period"), shoppingPeriodName(list.period));
        // The map goes in as a parameter, not a capture. The lambda object is destroyed when this
        // statement ends, while a coroutine's parameters live in its own frame and survive until
        // the push has finished.
        runInBackground(
            [](QVariantMap p) -> QCoro::Task<> {
                static_cast<void>(co_await ScreenRegistry::instance().push(screens::kShoppingListDetail, std::move(p)));
            }(std::move(params)),
            QStringLiteral("ShoppingTemplateDetailScreen.openList"));
    };
    state_->setPrompts(std::move(prompts));
}

QWidget* ShoppingTemplateDetailScreen::buildSelectionBar()
{
    const ShoppingSelectionBar parts = makeShoppingSelectionBar(this);
    selectionClose_ = parts.close;
    selectionTitle_ = parts.title;
    bulkCategory_ = parts.category;
    bulkQuantity_ = parts.quantity;
    // Closing goes straight to the grouping state; the bar itself is hidden by updateModes() when
    // the mode change is signalled.
    connect(selectionClose_, &QToolButton::clicked, state_->grouping(), &ShoppingListDetailState::exitSelection);
    connect(bulkCategory_, &QToolButton::clicked, this, [this] {
        runInBackground(runTemplateBulkCategory(this), QStringLiteral("ShoppingTemplateDetailScreen.bulkCategory"));
    });
    connect(bulkQuantity_, &QToolButton::clicked, this, [this] {
        runInBackground(runTemplateBulkQuantity(this), QStringLiteral("ShoppingTemplateDetailScreen.bulkQuantity"));
    });
    return parts.bar;
}

QWidget* ShoppingTemplateDetailScreen::buildEmptyState()
{
    // The page is parented to body_, so build() must have created the stack before calling this.
    QWidget* empty = makeShoppingEmptyPage(QStringLiteral("templateEmpty"), QStringLiteral("list"), 64,
        QStringLiteral("No items yet"), QStringLiteral("Tap + to add items, or import from a product group"), body_);
    emptyImport_ = new QPushButton(icon(QStringLiteral("category")), QStringLiteral("Import from product group"), empty);
    emptyImport_->setObjectName(QStringLiteral("emptyImportButton"));
    setButtonVariant(emptyImport_, ButtonVariant::outlined);
    connect(emptyImport_, &QPushButton::clicked, this, [this] {
        // Runs the same import as the menu's "From product group" entry, under the same task name.
        runInBackground(runTemplateImportAction(this, ShoppingImportAction::products),
            QStringLiteral("ShoppingTemplateDetailScreen.products"));
    });
    addToShoppingPage(empty, emptyImport_);
    return empty;
}

void ShoppingTemplateDetailScreen::updateModes()
{
    const ShoppingListDetailState* grouping = state_->grouping();
    showShoppingModeButtons(sortButton_, reorderButton_, *grouping);
    // The header and the selection bar take turns: one is shown exactly when the other is hidden.
    // The add button hides along with the header.
    const bool selecting = grouping->selectionMode();
    header_->setVisible(!selecting);
    selectionBar_->setVisible(selecting);
    selectionTitle_->setText(grouping->selectionTitle());
    // The bulk actions need at least one selected item, so with an empty selection both buttons
    // are disabled while the bar stays up.
    bulkCategory_->setEnabled(!grouping->selectedIds().isEmpty());
    bulkQuantity_->setEnabled(!grouping->selectedIds().isEmpty());
    if (QWidget* button = fab())
        button->setVisible(!selecting);
}

void ShoppingTemplateDetailScreen::updateBody()
{
    if (state_->isWaiting())
        body_->setCurrentWidget(spinnerPage_);
    else if (state_->isEmpty())
        body_->setCurrentWidget(empty_);
    else
        body_->setCurrentWidget(list_);
    // The scroll position is read before the reload and put back after it, so that a changed item
    // or a collapsed group does not throw the person back to the top. The rows are reloaded even
    // while another page is showing, which keeps the list current for when it returns.
    const int scroll = list_->verticalScrollBar()->value();
    model_->reload();
    list_->verticalScrollBar()->setValue(scroll);
}

void ShoppingTemplateDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, so started_ limits loading to the first
    // one. With startsOnShow_ off, nothing is started from here.
    if (startsOnShow_ && !started_) {
        started_ = true;
        state_->start();
    }
}

void ShoppingTemplateDetailScreen::pressAt(const QPoint& pos)
{
    // Positions here and in the next two methods are in the list viewport's coordinates, since the
    // pointer passes them to the view's indexAt().
    pointer_->pressAt(pos);
}

void ShoppingTemplateDetailScreen::longPressAt(const QPoint& pos)
{
    pointer_->longPressAt(pos);
}

void ShoppingTemplateDetailScreen::dragBlock(const QPoint& from, const QPoint& to)
{
    // Has an effect only in reorder mode and when `from` lies on a group header; the pointer
    // checks both.
    pointer_->dragBlock(from, to);
}

QCoro::Task<> ShoppingTemplateDetailScreen::editTemplateDialog()
{
    return runDetailsDialog(false);
}

QCoro::Task<> ShoppingTemplateDetailScreen::createListDialog()
{
    return runDetailsDialog(true);
}

QCoro::Task<> ShoppingTemplateDetailScreen::runDetailsDialog(bool creating)
{
    // The dialog can stay open for a long time, and the screen or its state may be destroyed
    // meanwhile. Both are therefore guarded and tested after the wait, before any member is
    // touched.
    QPointer<ShoppingTemplateDetailScreen> self(this);
    QPointer<ShoppingTemplateDetailState> state(state_);
    // Both cases fill the same form and differ in their starting values, their labels and what the
    // confirm step calls.
    const ShoppingTemplateDetails start = creating ? state_->createListStart() : state_->editStart();
    ShoppingDetailsForm form;
    form.title = creating ? QStringLiteral("Create list from template") : QStringLiteral("Edit template");
    form.nameLabel = creating ? QStringLiteral("List name *") : QStringLiteral("Template name *");
    form.confirmText = creating ? QStringLiteral("Create") : QStringLiteral("Save");
    form.name = start.name;
    form.shopName = start.shopName;
    form.period = start.period;
    // The list made, kept until the dialog has closed.
    auto created = std::make_shared<std::optional<ShoppingCreatedList>>();
    // The callback holds the guarded state and the shared slot instead of the screen, so running
    // it never reaches through a screen that is gone.
    ShoppingDetailsConfirm confirm = [state, creating, created](QString name, QString shop, ShoppingPeriod period) {
        return confirmDetails(state, creating, created, ShoppingTemplateDetails{name, shop, period});
    };
    AppDialog* dialog = buildShoppingDetailsDialog(std::move(form), std::move(confirm), this);
    dialog->setObjectName(creating ? QStringLiteral("createListFromTemplateDialog") : QStringLiteral("editTemplateDialog"));
    dialog_ = dialog;
    co_await dialog->showAndWait();
    if (!self || !state)
        co_return;
    // Cleared only if it still refers to this dialog, so that one opened in the meantime keeps its
    // entry.
    if (dialog_ == dialog)
        dialog_ = nullptr;
    // The slot is empty when the dialog was cancelled, and nothing is opened then. Editing needs
    // no step here, because confirmDetails() has already saved before letting the dialog close.
    if (creating && *created)
        state->openCreatedList(**created);
}

} // namespace orvello
