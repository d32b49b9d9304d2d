/*
 * Shows a user's product groups as expandable cards and lets them add and remove items, create and
 * delete groups, and reset everything to the defaults. The screen owns a state object, which
 * reaches storage through a backend interface and tells the widgets about changes by signals. Data
 * flows one way: a live stream replaces the stored groups, groupsChanged fires, and the screen
 * matches its cards to the new list. User actions run as background coroutines against the backend
 * and do not touch the cards' item rows themselves; those change when the stream delivers the
 * result. Since a widget or the state can be destroyed while a coroutine waits, the code holds
 * QPointers and checks them before using the object again. The stream and the first load of
 * suggestion names start when the screen is first shown.
 */
#include "app/features/shopping/screens/product_groups_screen.h"

#include "app/features/shopping/widgets/shopping_pages.h"

#include "app/shared/help/help_section.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kOrange(0xFB, 0x8C, 0x00);

// Forwards each call to the repository unchanged. The state knows only the ProductGroupsBackend
// interface, so the screen's second constructor can be given another implementation. This class
// lives in the anonymous namespace and is reached through makeProductGroupsBackend.
class AppBackend : public ProductGroupsBackend {
public:
    explicit AppBackend(ProductGroupRepository repository)
        : repository_(std::move(repository))
    {
    }
    docstore::ListenerRegistration streamMyGroups(
        ProductGroupRepository::GroupsHandler onGroups, ProductGroupRepository::ErrorHandler onError) override
    {
        return repository_.streamMyGroups(std::move(onGroups), std::move(onError));
    }
    QCoro::Task<QStringList> getMyAllItems() override { return repository_.getMyAllItems(); }
    QCoro::Task<> addItemToGroup(QString groupId, QString name) override
    {
        return repository_.addItemToGroup(std::move(groupId), std::move(name));
    }
    QCoro::Task<> removeItemFromGroup(QString groupId, QString name) override
    {
        return repository_.removeItemFromGroup(std::move(groupId), std::move(name));
    }
    QCoro::Task<QString> addCustomGroup(QString name) override { return repository_.addCustomGroup(std::move(name)); }
    QCoro::Task<> deleteGroup(QString groupId) override { return repository_.deleteGroup(std::move(groupId)); }
    QCoro::Task<> resetToSystemDefaults() override { return repository_.resetToSystemDefaults(); }

private:
    ProductGroupRepository repository_;
};

// What the screen does, and nothing it does not: groups are neither
// renamed, reordered nor filled from lists here.
std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("add_circle"), QStringLiteral("Adding a Group"),
            QStringLiteral("Tap + to create a new product group (e.g. Dairy, Bakery, Produce). Give it a name — the group "
                           "appears as an aisle section in all your shopping lists and templates.")},
        {QStringLiteral("lock"), QStringLiteral("System vs Custom Groups"),
            QStringLiteral("Built-in system groups cannot be deleted. Custom groups you create can be deleted with the "
                           "bin icon, together with the items they hold.")},
        {QStringLiteral("playlist_add"), QStringLiteral("Adding Items to a Group"),
            QStringLiteral("Expand any group and type a product name, then tap + or press Enter. Suggestions from the "
                           "names already in your groups appear as you type. Tap the red icon beside a name to remove it.")},
        {QStringLiteral("reorder"), QStringLiteral("Group Order"),
            QStringLiteral("The aisle order is set per shop on a shopping list or template: tap its reorder button and "
                           "drag the groups into the order of your store.")},
        {QStringLiteral("restore"), QStringLiteral("Reset to Defaults"),
            QStringLiteral("Use the ⋮ menu → \"Reset to defaults\" to replace all your groups with the built-in set. "
                           "Custom groups and your changes are lost.")},
    };
}

} // namespace

// The repository is taken by value and moved into the backend, which then owns it. The screen's
// short constructor calls this without arguments.
std::unique_ptr<ProductGroupsBackend> makeProductGroupsBackend(ProductGroupRepository repository)
{
    return std::make_unique<AppBackend>(std::move(repository));
}

// ---- the state ----

ProductGroupsState::ProductGroupsState(std::unique_ptr<ProductGroupsBackend> backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
}

ProductGroupsState::~ProductGroupsState() = default;

// Meant to run once per state; ProductGroupsScreen::showEvent sees to that. Until the first stream
// result arrives, groups() holds no value and the screen shows its spinner.
void ProductGroupsState::start()
{
    // The stream callback can come at any later time, so it captures a QPointer instead of a bare
    // this and does nothing once the state is gone.
    QPointer<ProductGroupsState> self(this);
    listener_ = backend_->streamMyGroups(
        [self](const std::vector<ProductGroup>& groups) {
            if (self)
                self->applyGroups(groups);
        },
        [](const docstore::StoreError& error) { log::logFailure(log::ui(), u"ProductGroupsState.streamMyGroups", error); });
    // The suggestion names are a separate one-shot read, not part of the stream. That is why
    // adding, removing, deleting and resetting each reload them afterwards.
    runInBackground(loadAllItems(), QStringLiteral("ProductGroupsState.loadAllItems"));
}

// Takes the whole result, not a difference. The groups are stored before the signal goes out
// because updateGroups reads them back through groups(). The first call also gives the optional
// its value, which ends the spinner even when the list is empty.
void ProductGroupsState::applyGroups(const std::vector<ProductGroup>& groups)
{
    groups_ = groups;
    emit groupsChanged();
}

// Singular for exactly one: 0 gives "0 items", 1 gives "1 item", 2 gives "2 items".
QString ProductGroupsState::countLabel(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// Finds names that contain the text anywhere, ignoring case, in the order of allItems and up to
// kMaxSuggestions of them. With Milk, Bread and Oil, typing "IL" gives Milk and Oil.
QStringList ProductGroupsState::suggestions(const QString& text, const QStringList& allItems)
{
    QStringList found;
    // Every string contains the empty string, so without this an empty field would suggest the
    // first names of the whole list.
    if (text.isEmpty())
        return found;
    const QString needle = text.toLower();
    for (const QString& name : allItems) {
        if (!name.toLower().contains(needle))
            continue;
        found << name;
        if (found.size() == kMaxSuggestions)
            break;
    }
    return found;
}

// Replaces the suggestion names. A failure is logged and the previous names stay, and no exception
// reaches the callers, so a failed reload does not turn a successful add or delete into a failure.
QCoro::Task<> ProductGroupsState::loadAllItems()
{
    QPointer<ProductGroupsState> self(this);
    // The coroutine keeps its own share of the backend, so the backend outlives the call even if
    // the state is destroyed during the wait.
    std::shared_ptr<ProductGroupsBackend> backend = backend_;
    QStringList names;
    try {
        names = co_await backend->getMyAllItems();
    } catch (...) {
        log::logFailure(log::ui(), u"ProductGroupsState.loadAllItems", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    allItems_ = std::move(names);
    emit allItemsChanged();
}

// Returns true only when the item was stored, which is the card's cue to clear its field. Blank
// text, an add still running for the same group, a failed write or a destroyed state all give
// false.
QCoro::Task<bool> ProductGroupsState::addItem(QString groupId, QString text)
{
    const QString name = trimBlanks(text);
    // The running adds are tracked by group id, so a second Enter in one group is ignored while
    // another group can still save at the same time.
    if (name.isEmpty() || saving_.contains(groupId))
        co_return false;
    QPointer<ProductGroupsState> self(this);
    std::shared_ptr<ProductGroupsBackend> backend = backend_;
    // Marked before the first wait, so a second submit that arrives during the write already finds
    // the group busy.
    saving_.insert(groupId);
    emit savingChanged(groupId);
    // The exception is carried out of the catch block so that it is logged in any case, while the
    // flag and the banner wait for the check that the state still exists.
    std::exception_ptr failure;
    try {
        co_await backend->addItemToGroup(groupId, name);
    } catch (...) {
        failure = std::current_exception();
        log::logFailure(log::ui(), u"ProductGroupsState.addItem", failure);
    }
    if (!self)
        co_return false;
    // Cleared before the outcome is looked at, so a failed add also gives the card its add button
    // back and the user can try again.
    saving_.remove(groupId);
    emit savingChanged(groupId);
    if (failure) {
        banner(QStringLiteral("Could not add item: ") + log::describe(failure), true);
        co_return false;
    }
    // The names are reloaded before true is returned, so by the time the card clears its field the
    // reload has finished, whether or not it succeeded.
    co_await loadAllItems();
    co_return true;
}

// Nothing is taken out of groups_ here: the row goes when the stream delivers the changed group.
// After a failure the row therefore stays, and the error goes to the log without a banner.
QCoro::Task<> ProductGroupsState::removeItem(QString groupId, QString name)
{
    QPointer<ProductGroupsState> self(this);
    std::shared_ptr<ProductGroupsBackend> backend = backend_;
    try {
        co_await backend->removeItemFromGroup(groupId, name);
    } catch (...) {
        log::logFailure(log::ui(), u"ProductGroupsState.removeItem", std::current_exception());
        co_return;
    }
    if (self)
        co_await self->loadAllItems();
}

// Returns false for a blank name or a failed write, which keeps the dialog open. No member is used
// after the wait, so there is no QPointer here; the local share of the backend is enough.
QCoro::Task<bool> ProductGroupsState::createGroup(QString name)
{
    const QString trimmed = trimBlanks(name);
    if (trimmed.isEmpty())
        co_return false;
    std::shared_ptr<ProductGroupsBackend> backend = backend_;
    try {
        co_await backend->addCustomGroup(trimmed);
    } catch (...) {
        log::logFailure(log::ui(), u"ProductGroupsState.createGroup", std::current_exception());
        co_return false;
    }
    co_return true;
}

// Asks nothing itself; confirmDelete gets the user's consent first. On success the suggestion
// names are read again, because the ones in memory date from before the delete.
QCoro::Task<> ProductGroupsState::deleteGroup(QString groupId)
{
    QPointer<ProductGroupsState> self(this);
    std::shared_ptr<ProductGroupsBackend> backend = backend_;
    std::exception_ptr failure;
    try {
        co_await backend->deleteGroup(groupId);
    } catch (...) {
        failure = std::current_exception();
        log::logFailure(log::ui(), u"ProductGroupsState.deleteGroup", failure);
    }
    if (!self)
        co_return;
    if (failure) {
        banner(QStringLiteral("Error deleting group: ") + log::describe(failure), true);
        co_return;
    }
    co_await loadAllItems();
}

// Called once the user has agreed in confirmReset. A failure ends in an error banner and skips the
// reload, so the success message appears only after the backend call has returned without an
// exception.
QCoro::Task<> ProductGroupsState::resetToDefaults()
{
    QPointer<ProductGroupsState> self(this);
    std::shared_ptr<ProductGroupsBackend> backend = backend_;
    std::exception_ptr failure;
    try {
        // The repository deletes and re-seeds in one commit and reports a
        // copy it could not make, so success here means the defaults are in.
        co_await backend->resetToSystemDefaults();
    } catch (...) {
        failure = std::current_exception();
        log::logFailure(log::ui(), u"ProductGroupsState.resetToDefaults", failure);
    }
    if (!self)
        co_return;
    if (failure) {
        banner(QStringLiteral("Error resetting groups: ") + log::describe(failure), true);
        co_return;
    }
    co_await loadAllItems();
    // Checked a second time because loadAllItems waits as well, and the state may have been
    // destroyed during that wait.
    if (self)
        self->banner(QStringLiteral("Product groups reset to defaults"), false);
}

// A showBanner_ function, when set, receives the request in place of the shared BannerQueue.
void ProductGroupsState::banner(const QString& text, bool error)
{
    BannerRequest request;
    request.text = text;
    request.error = error;
    if (showBanner_)
        showBanner_(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

// ---- a group's card ----

ProductGroupCard::ProductGroupCard(ProductGroupsState* state, ProductGroup group, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , group_(std::move(group))
{
    // Builds the fixed parts of the card once: the header, the holder for item rows, the add row
    // and the suggestion list. Texts and item rows are left to setGroup, which also serves later
    // updates.
    const AppTheme& theme = AppThemes::current();
    setObjectName(QStringLiteral("productGroupCard"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("productGroupFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#productGroupFrame { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(cssColor(theme.colors.surface), cssColor(theme.colors.outlineVariant)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 4, 12, 4);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 8, 8, 8);
    column->setSpacing(4);

    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(QStringLiteral("category"), 24, theme.colors.primary, frame));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    name_ = new QLabel(frame);
    name_->setObjectName(QStringLiteral("groupName"));
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    titles->addWidget(name_);
    count_ = new QLabel(frame);
    count_->setObjectName(QStringLiteral("groupCount"));
    // darker(130) divides the brightness by 1.3, which takes the grey from 158 to about 121.
    count_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(kGrey.darker(130))));
    titles->addWidget(count_);
    head->addLayout(titles, 1);
    // Decided once, at construction. setGroup does not add or remove this button, so a group whose
    // isSystem changes needs a new card.
    if (!group_.isSystem) {
        delete_ = new QToolButton(frame);
        delete_->setObjectName(QStringLiteral("deleteGroup"));
        delete_->setIcon(icon(QStringLiteral("delete"), kRed));
        delete_->setAutoRaise(true);
        delete_->setToolTip(QStringLiteral("Delete group"));
        connect(delete_, &QToolButton::clicked, this, [this] { emit deleteRequested(group_); });
        head->addWidget(delete_);
        // The bin comes with the pointer or the focus, and stays in the
        // card's right-click menu.
        RowActions::Button bin;
        bin.destructive = true;
        (new RowActions(this))->addButton(delete_, bin);
    }
    expand_ = new QToolButton(frame);
    expand_->setObjectName(QStringLiteral("expandGroup"));
    expand_->setAutoRaise(true);
    connect(expand_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    head->addWidget(expand_);
    column->addLayout(head);

    content_ = new QWidget(frame);
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(36, 0, 0, 0);
    contentColumn->setSpacing(0);
    // The item rows have a holder and layout of their own, so showItems can empty that layout
    // completely without touching the add row or the suggestions below it.
    auto* itemsHolder = new QWidget(content_);
    itemsColumn_ = new QVBoxLayout(itemsHolder);
    itemsColumn_->setContentsMargins(0, 0, 0, 0);
    itemsColumn_->setSpacing(0);
    contentColumn->addWidget(itemsHolder);

    auto* addRow = new QHBoxLayout;
    field_ = new QLineEdit(content_);
    field_->setObjectName(QStringLiteral("addItemField"));
    field_->setPlaceholderText(QStringLiteral("Add item..."));
    connect(field_, &QLineEdit::textChanged, this, &ProductGroupCard::showSuggestions);
    connect(field_, &QLineEdit::returnPressed, this, &ProductGroupCard::submit);
    addRow->addWidget(field_, 1);
    add_ = new QToolButton(content_);
    add_->setObjectName(QStringLiteral("addItemButton"));
    add_->setIcon(icon(QStringLiteral("add"), theme.colors.onPrimary));
    add_->setToolTip(QStringLiteral("Add item"));
    add_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; padding: 4px; }")
                            .arg(cssColor(theme.colors.primary)));
    connect(add_, &QToolButton::clicked, this, &ProductGroupCard::submit);
    addRow->addWidget(add_);
    addSpinner_ = new Spinner(content_, 20);
    addSpinner_->hide();
    addRow->addWidget(addSpinner_);
    contentColumn->addLayout(addRow);
    suggestions_ = new QListWidget(content_);
    suggestions_->setObjectName(QStringLiteral("addItemSuggestions"));
    suggestions_->setMaximumHeight(180);
    suggestions_->hide();
    connect(suggestions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString text = item->text();
        // Setting the text would emit textChanged and run showSuggestions, which would open the
        // list again for the name just picked. With the signals blocked the name only fills the
        // field; adding it still takes Enter or the add button.
        field_->blockSignals(true);
        field_->setText(text);
        field_->blockSignals(false);
        suggestions_->clear();
        suggestions_->hide();
    });
    contentColumn->addWidget(suggestions_);
    column->addWidget(content_);

    // The signal goes to every card with the id of one group, so each card reacts only to its own.
    connect(state_, &ProductGroupsState::savingChanged, this, [this](const QString& id) {
        if (id == group_.id)
            showSaving();
    });
    // The first fill takes the same path as later updates. Passing the member itself makes the
    // assignment inside setGroup a harmless self-assignment.
    setGroup(group_);
    setExpanded(false);
}

// Updates the card in place. Only the labels and item rows are redone, so a card that is open, or
// has half-typed text in its field, stays that way when the stream delivers new data.
void ProductGroupCard::setGroup(const ProductGroup& group)
{
    group_ = group;
    name_->setText(group_.name);
    count_->setText(ProductGroupsState::countLabel(group_.items.size()));
    showItems();
}

// Besides showing or hiding the content this sets the arrow icon, which has no icon until the
// constructor's first call.
void ProductGroupCard::setExpanded(bool expanded)
{
    expanded_ = expanded;
    content_->setVisible(expanded_);
    expand_->setIcon(icon(expanded_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), kGrey.darker(130)));
}

// Walks the layout from top to bottom, so the buttons come in the order of group_.items. The
// pointers last only until the next showItems, which deletes the rows.
std::vector<QToolButton*> ProductGroupCard::removeButtons() const
{
    std::vector<QToolButton*> buttons;
    for (int i = 0; i < itemsColumn_->count(); ++i)
        if (QWidget* row = itemsColumn_->itemAt(i)->widget())
            if (auto* button = row->findChild<QToolButton*>(QStringLiteral("removeItem")))
                buttons.push_back(button);
    return buttons;
}

void ProductGroupCard::showItems()
{
    // takeAt hands over the layout item but leaves its widget alive under its parent, so both are
    // deleted. Otherwise old rows would stay on the card beneath the new ones.
    while (QLayoutItem* item = itemsColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& name : group_.items) {
        auto* row = new QWidget(content_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(name, row), 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeItem"));
        remove->setIcon(icon(QStringLiteral("remove_circle_outline"), kRed));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove ") + name);
        // The click handler captures the id and name by value, so it acts on the item this row was
        // built for and does not depend on the loop variable.
        const QString id = group_.id;
        connect(remove, &QToolButton::clicked, this, [this, id, name] {
            runInBackground(state_->removeItem(id, name), QStringLiteral("ProductGroupCard.remove"));
        });
        line->addWidget(remove);
        // A row of its own for the keyboard: Tab reaches it, Delete or its
        // menu removes the item.
        row->setFocusPolicy(Qt::TabFocus);
        RowActions::Button bin;
        bin.shortcut = QKeySequence(Qt::Key_Delete);
        bin.destructive = true;
        (new RowActions(row))->addButton(remove, bin);
        itemsColumn_->addWidget(row);
    }
}

// Runs at each change of the field and rebuilds the list from the names currently loaded. If
// loadAllItems finishes later, an open list is not refreshed until the next change of text.
void ProductGroupCard::showSuggestions()
{
    suggestions_->clear();
    const QStringList found = ProductGroupsState::suggestions(field_->text(), state_->allItems());
    suggestions_->addItems(found);
    // As tall as its rows, up to 180, and scrolling beyond.
    const int rows = found.isEmpty() ? 0 : suggestions_->sizeHintForRow(0) * int(found.size());
    // With rows 20 high and a frame of 1, three matches give 3 * 20 + 2 = 62, and ten would give
    // 202, which is cut to 180. The row count is taken as 0 for an empty list, since there is no
    // first row to measure.
    suggestions_->setFixedHeight(std::min(180, rows + 2 * suggestions_->frameWidth()));
    suggestions_->setVisible(!found.isEmpty());
}

// Swaps the add button for the spinner while a save runs. The field stays usable, and an Enter
// pressed meanwhile is turned away by addItem.
void ProductGroupCard::showSaving()
{
    const bool saving = state_->isSaving(group_.id);
    add_->setVisible(!saving);
    addSpinner_->setVisible(saving);
}

void ProductGroupCard::submit()
{
    QPointer<ProductGroupCard> self(this);
    // The card and the task are passed as parameters, not captured: parameters are copied or moved
    // into the coroutine's frame, whereas the lambda object with its captures is gone at the end
    // of this statement. The card is checked after the wait because updateGroups may have deleted
    // it.
    runInBackground(
        [](QPointer<ProductGroupCard> card, QCoro::Task<bool> adding) -> QCoro::Task<> {
            const bool added = co_await std::move(adding);
            // After a failure the typed text stays in the field, so it can be sent again.
            if (!added || !card)
                co_return;
            card->field_->clear();
            card->suggestions_->clear();
            card->suggestions_->hide();
        }(self, state_->addItem(group_.id, field_->text())),
        QStringLiteral("ProductGroupCard.submit"));
}

// ---- the screen ----

ProductGroupsScreen::ProductGroupsScreen(QWidget* parent)
    : ProductGroupsScreen(makeProductGroupsBackend(), parent)
{
}

// The signal is connected after build, so updateGroups finds its pages and layout in place. The
// direct call that follows shows the spinner page, as no groups have arrived yet.
ProductGroupsScreen::ProductGroupsScreen(std::unique_ptr<ProductGroupsBackend> backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("productGroupsScreen"));
    state_ = new ProductGroupsState(std::move(backend), this);
    build();
    connect(state_, &ProductGroupsState::groupsChanged, this, &ProductGroupsScreen::updateGroups);
    updateGroups();
}

ProductGroupsScreen::~ProductGroupsScreen() = default;

QWidget* ProductGroupsScreen::fab() const
{
    return fabHolder_ ? fabHolder_->fab() : nullptr;
}

void ProductGroupsScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The click callback is left empty because the button opens its menu itself through
    // InstantPopup.
    QToolButton* more = headerActionButton(QStringLiteral("more_vert"), QStringLiteral("More"), QStringLiteral("groupsMenu"), {}, this);
    more->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(more);
    QAction* reset = menu_->addAction(icon(QStringLiteral("restore"), kOrange), QStringLiteral("Reset to defaults"));
    connect(reset, &QAction::triggered, this,
        [this] { runInBackground(confirmReset(), QStringLiteral("ProductGroupsScreen.reset")); });
    more->setMenu(menu_);

    AppHeaderOptions options;
    options.title = QStringLiteral("Product Groups");
    options.subtitle = QStringLiteral("Manage your shopping product list");
    options.actions = {more};
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    column->addWidget(header_);

    body_ = new QStackedWidget(this);
    spinnerPage_ = makeShoppingSpinnerPage(body_);
    body_->addWidget(spinnerPage_);

    empty_ = makeShoppingEmptyPage(
        QStringLiteral("productGroupsEmpty"), QStringLiteral("category"), 72, QStringLiteral("No product groups yet"), {}, body_);
    // Takes the same way as the menu entry, including the question in confirmReset, although there
    // are no groups to lose here.
    loadDefaults_ = new QPushButton(icon(QStringLiteral("restore")), QStringLiteral("Load default groups"), empty_);
    loadDefaults_->setObjectName(QStringLiteral("loadDefaultGroups"));
    setButtonVariant(loadDefaults_, ButtonVariant::text);
    connect(loadDefaults_, &QPushButton::clicked, this,
        [this] { runInBackground(confirmReset(), QStringLiteral("ProductGroupsScreen.reset")); });
    addToShoppingPage(empty_, loadDefaults_);
    body_->addWidget(empty_);

    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("productGroupList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    auto* cards = new QWidget(scroll_);
    cardsColumn_ = new QVBoxLayout(cards);
    cardsColumn_->setContentsMargins(0, 8, 0, 88); // room for the floating button
    cardsColumn_->setSpacing(0);
    // The stretch takes up the spare height, so a few cards stay at the top. updateGroups inserts
    // cards by index from 0, which keeps the stretch last.
    cardsColumn_->addStretch();
    scroll_->setWidget(boundedColumn(cards, PageWidth::List));
    body_->addWidget(scroll_);
    column->addWidget(body_, 1);

    auto* fabButton = new FloatingActionButton(QStringLiteral("add"), QStringLiteral("New group"), this);
    fabButton->setObjectName(QStringLiteral("newGroupFab"));
    connect(fabButton, &QAbstractButton::clicked, this,
        [this] { runInBackground(newGroupDialog(), QStringLiteral("ProductGroupsScreen.newGroup")); });
    fabHolder_ = new DraggableFab(fabButton, 16, this);
}

// Matches the cards to the streamed groups by id. Known groups keep their card, new ones get one,
// and cards whose group has gone are deleted. Three pages are possible: the spinner before any
// result, the empty page for an empty result, otherwise the list.
void ProductGroupsScreen::updateGroups()
{
    const std::optional<std::vector<ProductGroup>>& groups = state_->groups();
    if (!groups) {
        body_->setCurrentWidget(spinnerPage_);
        return;
    }
    body_->setCurrentWidget(groups->empty() ? empty_ : static_cast<QWidget*>(scroll_));
    QHash<QString, ProductGroupCard*> kept;
    for (int at = 0; at < int(groups->size()); ++at) {
        const ProductGroup& group = (*groups)[size_t(at)];
        // take removes the card from cards_, so whatever remains there after the loop belongs to
        // groups that no longer exist.
        ProductGroupCard* card = cards_.take(group.id);
        // A card whose kind changed is made afresh: only custom groups carry a delete button.
        if (card && card->group().isSystem != group.isSystem) {
            delete card;
            card = nullptr;
        }
        if (card) {
            card->setGroup(group);
        } else {
            card = new ProductGroupCard(state_, group, cardsColumn_->parentWidget());
            connect(card, &ProductGroupCard::deleteRequested, this, [this](const ProductGroup& g) {
                runInBackground(confirmDelete(g), QStringLiteral("ProductGroupsScreen.delete"));
            });
        }
        // Moving each card to its index puts them in stream order. With cards A, B, C and the new
        // order A, C, B, step 1 moves C in front of B and step 2 leaves B at index 2. For a new
        // card the removal does nothing, and cards about to be deleted are pushed behind the
        // placed ones.
        cardsColumn_->removeWidget(card);
        cardsColumn_->insertWidget(at, card);
        kept.insert(group.id, card);
    }
    for (ProductGroupCard* gone : std::as_const(cards_))
        delete gone;
    cards_ = std::move(kept);
}

// Create is an ordinary button, not a result button: the dialog stays open while the group is
// stored and closes only on success. A blank name or a failed write enables the button again and
// keeps the typed name.
QCoro::Task<> ProductGroupsScreen::newGroupDialog()
{
    QPointer<ProductGroupsScreen> self(this);
    QPointer<ProductGroupsState> state(state_);
    auto* dialog = new AppDialog(QStringLiteral("New product group"), this);
    dialog->setObjectName(QStringLiteral("newProductGroupDialog"));
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Group name *"), body);
    column->addWidget(label);
    auto* field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("groupNameField"));
    field->setAccessibleName(QStringLiteral("Group name *"));
    column->addWidget(field);
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* create = dialog->addButton(QStringLiteral("Create"), ButtonVariant::filled, {});
    create->setObjectName(QStringLiteral("confirmButton"));
    connect(create, &QPushButton::clicked, dialog, [d = QPointer<AppDialog>(dialog), state, field, create] {
        if (!state || !create->isEnabled())
            return;
        // Disabled before the write starts, so a second click or Enter cannot create the group
        // twice.
        create->setEnabled(false);
        runInBackground(
            [](QPointer<AppDialog> dialog, QPushButton* button, QCoro::Task<bool> run) -> QCoro::Task<> {
                const bool made = co_await std::move(run);
                // The raw button pointer is used only after this check, since the dialog may have
                // been closed while the write was running.
                if (!dialog)
                    co_return;
                if (made)
                    dialog->finishWith(true);
                else
                    button->setEnabled(true);
            }(d, create, state->createGroup(field->text())),
            QStringLiteral("ProductGroupsScreen.createGroup"));
    });
    // Enter goes through click(), which does nothing on a disabled button, so the keyboard obeys
    // the same lock as the mouse.
    connect(field, &QLineEdit::returnPressed, create, &QPushButton::click);
    field->setFocus();
    co_await dialog->showAndWait();
}

// The group is taken by value, because the card that sent it may be updated or deleted by the
// stream while the question is on screen. The name shown and the id deleted thus belong to the
// same group.
QCoro::Task<> ProductGroupsScreen::confirmDelete(ProductGroup group)
{
    QPointer<ProductGroupsState> state(state_);
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Delete group");
    options.message = QStringLiteral("Delete \"") + group.name + QStringLiteral("\" and all its items? This cannot be undone.");
    options.confirmText = QStringLiteral("Delete");
    options.destructive = true;
    options.parent = this;
    const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
    // A dialog that ends without an answer counts as no. The state is tested through its QPointer,
    // as the screen that owns it may have gone in the meantime.
    if (confirmed.value_or(false) && state)
        co_await state->deleteGroup(group.id);
}

// Both the header menu and the button on the empty page come here, so neither can reset the groups
// without asking.
QCoro::Task<> ProductGroupsScreen::confirmReset()
{
    QPointer<ProductGroupsState> state(state_);
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Reset to defaults");
    options.message = QStringLiteral("This will delete all your current product groups and restore the system defaults. "
                                     "Any custom groups or changes will be lost.");
    options.confirmText = QStringLiteral("Reset");
    options.iconName = QStringLiteral("restore");
    options.parent = this;
    const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
    if (confirmed.value_or(false) && state)
        co_await state->resetToDefaults();
}

// Qt sends a show event each time the widget becomes visible again, so started_ keeps a return to
// the screen from opening a second stream. With startsOnShow_ off, nothing is started from here.
void ProductGroupsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (startsOnShow_ && !started_) {
        started_ = true;
        state_->start();
    }
}

} // namespace orvello
