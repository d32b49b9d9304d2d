/*
 * Draws the shopping home from a ShoppingHomeState: either a welcome guide or three tabs of cards,
 * with a header above and a floating button over the corner. The state's chromeChanged leads to
 * updateChrome, which settles header, page and button; its listsChanged leads to updateTab, which
 * rebuilds the content of one tab. Presses travel the other way, from cards, tab bar and buttons
 * into the state or into a coroutine started through runInBackground. The three dialog coroutines
 * share dialogOpen_, so they exclude one another, and after each wait they check that the screen
 * still exists before touching its members. The state is started on the first show, so the
 * constructor draws only what the state already holds.
 */
#include "app/features/shopping/screens/shopping_home_screen.h"

#include "app/features/shopping/dialogs/shopping_create_dialogs.h"
#include "app/features/shopping/widgets/shopping_list_card.h"
#include "app/features/shopping/widgets/template_card.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// build() adds the spinner to each tab's stack first and updateTab removes only content, so the
// spinner keeps index 0.
constexpr int kSpinnerPage = 0;

// The enum value serves as index into tabPages_, tabContents_, the tabs_ stack and the tab bar, so
// its order has to match the addTab calls in rebuildHeader.
int indexOf(ShoppingHomeTab tab) { return static_cast<int>(tab); }

// A grey icon over a title, an optional sentence and a hint: an empty tab.
QWidget* emptyNotice(
    const QString& iconName, const QString& text, const QString& hint, QWidget* parent, const QString& detail = {})
{
    auto* page = new QWidget(parent);
    page->setObjectName(u"emptyNotice"_s);
    auto* column = new QVBoxLayout(page);
    // Kept clear of the floating button in the bottom corner.
    column->setContentsMargins(24, 12, 24, FloatingActionButton::kSize + 24);
    // With the stretch of 2 at the end, a third of the spare height goes above the notice and two
    // thirds below: of 300 spare pixels, 100 above and 200 below.
    column->addStretch(1);
    const QColor grey = AppThemes::current().colors.onSurfaceVariant;
    column->addWidget(iconLabel(iconName, 64, grey, page), 0, Qt::AlignHCenter);
    auto* title = new QLabel(text, page);
    title->setObjectName(u"emptyTitle"_s);
    setTextStyle(title, TextRole::titleMedium);
    title->setStyleSheet(u"color: %1;"_s.arg(grey.name()));
    column->addWidget(title, 0, Qt::AlignHCenter);
    // An empty detail or hint adds no label at all, so the archived tab, which passes neither,
    // shows just its icon and title.
    if (!detail.isEmpty()) {
        auto* sentence = new QLabel(detail, page);
        sentence->setObjectName(u"emptyDetail"_s);
        sentence->setWordWrap(true);
        sentence->setAlignment(Qt::AlignHCenter);
        sentence->setMaximumWidth(420);
        setTextStyle(sentence, TextRole::bodyMedium);
        sentence->setStyleSheet(u"color: %1;"_s.arg(grey.name()));
        column->addWidget(sentence, 0, Qt::AlignHCenter);
    }
    if (!hint.isEmpty()) {
        auto* small = new QLabel(hint, page);
        small->setObjectName(u"emptyHint"_s);
        setTextStyle(small, TextRole::bodySmall);
        small->setStyleSheet(u"color: %1;"_s.arg(grey.name()));
        column->addWidget(small, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    return page;
}

} // namespace

ShoppingHomeScreen::ShoppingHomeScreen(std::optional<QString> householdId, QWidget* parent)
    : QWidget(parent)
    , householdId_(std::move(householdId))
{
    setObjectName(u"ShoppingHomeScreen"_s);
    // Built from the member, because the parameter has been moved from by now. As a child of the
    // screen, the state is deleted with it.
    state_ = new ShoppingHomeState(householdId_, ShoppingRepository(), this);
    state_->setPrompts(defaultShoppingHomePrompts(this));
    // Has to come before the connections and first updates: updateChrome and updateTab use the
    // stacks and buttons made here without checking them for null.
    build();
    connect(state_, &ShoppingHomeState::chromeChanged, this, &ShoppingHomeScreen::updateChrome);
    connect(state_, &ShoppingHomeState::listsChanged, this, &ShoppingHomeScreen::updateTab);
    // Signals tell only of later changes, so the first drawing is done by hand. A tab whose data
    // has not arrived yet lands on its spinner.
    updateChrome();
    for (int i = 0; i < 3; ++i)
        updateTab(static_cast<ShoppingHomeTab>(i));
}

ShoppingHomeScreen::~ShoppingHomeScreen() = default;

std::vector<HelpSection> ShoppingHomeScreen::helpSections()
{
    // Each text says only what this screen and the lists really offer.
    return {
        {u"explore"_s, u"Getting Here"_s,
            u"My Shopping Lists opens from the Shopping Lists entry of the home screen or from a Shopping favourite. "
            u"Both open the same screen with Active, Templates and Archived tabs."_s},
        {u"add_shopping_cart"_s, u"Creating a List"_s,
            u"Tap + to create a new shopping list. Give it a name, choose a shop and set a period. Optionally load "
            u"items from an existing template to populate the list instantly."_s},
        {u"playlist_add"_s, u"Templates"_s,
            u"Tap + on the Templates tab to create a template. Templates can be used to instantly populate a new list "
            u"with a standard set of items; \u201cCopy to...\u201d in a template card\u2019s \u22ee menu copies one."_s},
        {u"category"_s, u"Product Groups"_s,
            u"Organise items into product groups (Dairy, Bakery, Produce, etc.) via the Product Groups screen, opened "
            u"with the groups icon at the top of this screen. Groups mirror your preferred store layout."_s},
        {u"delete"_s, u"Moving & Deleting"_s,
            u"Use the \u22ee menu on a list card to move it between personal and household, or to permanently remove "
            u"the list and all its items. Archived lists come back with Unarchive."_s},
    };
}

// updateTab reads the hint from here too, for the empty active tab, so a new wording shows in both
// places. The action behind Continue is not set here; updateChrome adds it.
EmptyStateGuideOptions ShoppingHomeScreen::guideOptions()
{
    EmptyStateGuideOptions o;
    o.icon = u"shopping_basket"_s;
    o.title = u"Welcome to My Shopping Lists"_s;
    o.description = u"Manage your shopping the smart way \u2014 organised lists, type-ahead suggestions, and reusable "
                    u"templates."_s;
    o.points = {
        {u"shopping_cart"_s, u"Shopping lists"_s,
            u"Create lists, add items and tick them off as you shop. Items are saved for quick re-use."_s},
        {u"bolt"_s, u"Quick-add bar"_s,
            u"Type at the bottom of any list and add items instantly \u2014 no dialog needed."_s},
        {u"list_alt"_s, u"Templates"_s,
            u"Save a reusable template \u2014 e.g. Weekly Shop \u2014 and create a fresh list from it in one tap."_s},
        {u"category"_s, u"Product Groups"_s,
            u"Organise items by aisle to mirror your store layout and speed up your shop."_s},
    };
    o.hint = u"Tap + to create your first shopping list"_s;
    return o;
}

FavouriteConfig ShoppingHomeScreen::favourite()
{
    // Never carries the household: a favourite always reopens the personal
    // view.
    return favourites::shopping();
}

// Makes the parts that last as long as the screen: body_ holds pages_, which switches between the
// welcome page and tabs_, and tabs_ holds one stack per tab. Header, welcome guide and tab
// contents come and go later, in rebuildHeader, updateChrome and updateTab.
void ShoppingHomeScreen::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(body_);
    welcomePage_ = new QWidget(pages_);
    auto* welcomeLayout = new QVBoxLayout(welcomePage_);
    welcomeLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(welcomePage_);

    tabs_ = new QStackedWidget(pages_);
    tabs_->setObjectName(u"shoppingTabs"_s);
    // One stack per tab, so each can wait on its own spinner while another already shows cards.
    // The order of adding makes the stack's index equal to the tab's.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QStackedWidget(tabs_);
        page->setObjectName(u"shoppingTabPage%1"_s.arg(i));
        auto* spinnerPage = new QWidget(page);
        auto* spinnerLayout = new QVBoxLayout(spinnerPage);
        auto* spinner = new Spinner(spinnerPage);
        spinner->setObjectName(u"tabSpinner"_s);
        spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
        page->addWidget(spinnerPage);
        tabPages_[i] = page;
        tabs_->addWidget(page);
    }
    pages_->addWidget(tabs_);
    bodyLayout->addWidget(pages_);
    // The body takes all the height the header leaves; rebuildHeader puts the header in at index
    // 0, above it.
    layout_->addWidget(body_, 1);

    // Both buttons are children of body_ but not in its layout, so they float over the pages and
    // need placeFab or a DraggableFab to position them.
    listFab_ = new FloatingActionButton(u"add_shopping_cart"_s, QString(), body_);
    listFab_->setObjectName(u"newListButton"_s);
    listFab_->setToolTip(u"New shopping list"_s);
    connect(listFab_, &QAbstractButton::clicked, this, &ShoppingHomeScreen::openCreateListDialog);
    templateFab_ = new FloatingActionButton(u"playlist_add"_s, QString(), body_);
    templateFab_->setObjectName(u"newTemplateButton"_s);
    templateFab_->setToolTip(u"New template"_s);
    connect(templateFab_, &QAbstractButton::clicked, this, &ShoppingHomeScreen::openCreateTemplateDialog);
}

// The button that fits what is on screen, or null on the welcome page and the archived tab, where
// there is nothing to create. updateChrome compares both buttons with the result, so null hides
// both.
FloatingActionButton* ShoppingHomeScreen::addButton() const
{
    if (state_->showsWelcome())
        return nullptr;
    switch (state_->tab()) {
    case ShoppingHomeTab::active:
        return listFab_;
    case ShoppingHomeTab::templates:
        return templateFab_;
    case ShoppingHomeTab::archived:
        break;
    }
    return nullptr;
}

QWidget* ShoppingHomeScreen::tabPage(ShoppingHomeTab tab) const { return tabPages_[indexOf(tab)]; }
// Null while the tab shows its spinner; otherwise the empty notice or the scroll area. The pointer
// goes stale at the tab's next update, which replaces the widget.
QWidget* ShoppingHomeScreen::tabContent(ShoppingHomeTab tab) const { return tabContents_[indexOf(tab)]; }

void ShoppingHomeScreen::rebuildHeader()
{
    // Only two kinds of header exist, 0 without a tab bar and 1 with it. Going from Active to
    // Templates keeps kind 1 and returns below, so the tab bar is not replaced while it is still
    // reporting the press.
    const int kind = state_->showsWelcome() ? 0 : 1;
    if (header_ && kind == headerKind_)
        return;
    headerKind_ = kind;
    AppHeaderOptions options;
    options.title = u"Shopping"_s;
    options.helpSections = helpSections();
    options.favourite = favourite();
    auto* groups = headerActionButton(u"category"_s, u"Manage product groups"_s, u"productGroupsButton"_s, Qt::white);
    connect(groups, &QToolButton::clicked, state_, &ShoppingHomeState::openProductGroups);
    options.actions << groups;
    productGroupsButton_ = groups;
    // Stays null for the welcome header, which is why updateChrome tests tabBar_ before using it.
    tabBar_.clear();
    if (!state_->showsWelcome()) {
        auto* bar = new QTabBar;
        bar->setObjectName(u"shoppingTabBar"_s);
        bar->setExpanding(true);
        bar->setDrawBase(false);
        bar->addTab(icon(u"shopping_cart"_s, Qt::white), u"Active"_s);
        bar->addTab(icon(u"list"_s, Qt::white), u"Templates"_s);
        bar->addTab(icon(u"inventory_2"_s, Qt::white), u"Archived"_s);
        // Set before the connection below, so that filling the bar and selecting the state's tab
        // are not taken for a press and sent back to setTab.
        bar->setCurrentIndex(indexOf(state_->tab()));
        connect(bar, &QTabBar::currentChanged, state_,
            [this](int index) { state_->setTab(static_cast<ShoppingHomeTab>(index)); });
        options.bottom = bar;
        tabBar_ = bar;
    }
    // Index 0 keeps the new header above body_ in the outer layout.
    header_ = swapAppHeader(layout_, header_, new AppHeader(std::move(options), this), 0);
    header_->setObjectName(u"shoppingHomeHeader"_s);
}

void ShoppingHomeScreen::updateChrome()
{
    // Comes first, since a change between welcome and tabs replaces the tab bar that the lines
    // below select in.
    rebuildHeader();
    if (!state_->showsWelcome()) {
        // The guide's own Continue can be what leads here, so it is deleted later rather than at
        // once. Clearing the pointer now lets a later welcome build a fresh guide.
        if (welcome_) {
            welcome_->hide();
            welcome_->deleteLater();
            welcome_ = nullptr;
        }
        pages_->setCurrentWidget(tabs_);
        tabs_->setCurrentIndex(indexOf(state_->tab()));
        // Needed when the tab was changed by code, as createTemplate does. Moving the bar fires
        // currentChanged, which calls setTab again, but with the tab the state already has.
        if (tabBar_ && tabBar_->currentIndex() != indexOf(state_->tab()))
            tabBar_->setCurrentIndex(indexOf(state_->tab()));
    } else {
        if (!welcome_) {
            EmptyStateGuideOptions options = guideOptions();
            // The guide keeps this callback, so it holds a QPointer and does nothing once the
            // screen is gone.
            options.onContinue = [self = QPointer<ShoppingHomeScreen>(this)] {
                if (self)
                    runInBackground(self->state_->dismissWelcome(), u"ShoppingHomeState.dismissWelcome"_s);
            };
            welcome_ = new EmptyStateGuide(std::move(options), welcomePage_);
            welcome_->setObjectName(u"shoppingWelcome"_s);
            welcomePage_->layout()->addWidget(welcome_);
        }
        pages_->setCurrentWidget(welcomePage_);
    }
    FloatingActionButton* shown = addButton();
    listFab_->setVisible(shown == listFab_);
    templateFab_->setVisible(shown == templateFab_);
    // The drag holder is made the first time its button is shown and then kept, so a button's
    // position survives tab changes. It is made before placeFab runs, which then leaves that
    // button's geometry alone.
    if (shown == listFab_ && !listDrag_)
        listDrag_ = new DraggableFab(listFab_, 16, body_);
    if (shown == templateFab_ && !templateDrag_)
        templateDrag_ = new DraggableFab(templateFab_, 16, body_);
    placeFab();
}

void ShoppingHomeScreen::updateTab(ShoppingHomeTab tab)
{
    QStackedWidget* page = tabPages_[indexOf(tab)];
    // A reference to the array slot, so each assignment below updates the member itself and no
    // pointer to a deleted widget stays behind.
    QWidget*& content = tabContents_[indexOf(tab)];
    // The cards are drawn anew for every change, another computer's too:
    // the person stays where they had scrolled to.
    int kept = 0;
    // The cast gives null for a missing content or an empty notice, and kept then stays 0.
    if (auto* scroll = qobject_cast<QScrollArea*>(content))
        kept = scroll->verticalScrollBar()->value();
    if (content) {
        page->removeWidget(content);
        // Deleted later because the change may stem from a signal of a card inside this very
        // content, whose code is still running.
        content->deleteLater();
        content = nullptr;
    }
    // An unset optional means not loaded yet and gets the spinner; a set but empty one means there
    // is nothing to list and gets the notice.
    const bool loaded = (tab == ShoppingHomeTab::active && state_->activeLists())
        || (tab == ShoppingHomeTab::templates && state_->templates())
        || (tab == ShoppingHomeTab::archived && state_->archivedLists());
    if (!loaded) {
        page->setCurrentIndex(kSpinnerPage);
        return;
    }
    const size_t count = tab == ShoppingHomeTab::active ? state_->activeLists()->size()
        : tab == ShoppingHomeTab::templates            ? state_->templates()->size()
                                                       : state_->archivedLists()->size();
    if (count == 0) {
        switch (tab) {
        case ShoppingHomeTab::active:
            // The welcome's points again, just after "Continue" put them
            // away, would be the same guide once more: the tab says only
            // that it is empty and how to fill it.
            content = emptyNotice(u"shopping_cart"_s, u"No active lists yet"_s, guideOptions().hint, page,
                u"Create a list to get started. Add items using the quick-add bar or the full add dialog."_s);
            // Replaces the shared name emptyNotice, so this notice can be told from those of the
            // other two tabs.
            content->setObjectName(u"noActiveListsNotice"_s);
            break;
        case ShoppingHomeTab::templates:
            content = emptyNotice(u"list"_s, u"No templates yet"_s, u"Tap + to create a reusable template"_s, page);
            break;
        case ShoppingHomeTab::archived:
            content = emptyNotice(u"inventory_2"_s, u"No archived lists yet"_s, QString(), page);
            break;
        }
    } else {
        auto* scroll = new QScrollArea(page);
        scroll->setObjectName(u"cardsScroll"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* inner = new QWidget(scroll);
        inner->setObjectName(u"cards"_s);
        auto* column = new QVBoxLayout(inner);
        // The button's lower edge sits 16 above the bottom, so for a button kSize high this margin
        // leaves 8 between it and the last card when scrolled to the end.
        column->setContentsMargins(12, 12, 12, FloatingActionButton::kSize + 24);
        column->setSpacing(8);
        const QPointer<ShoppingHomeScreen> self(this);
        if (tab == ShoppingHomeTab::active) {
            for (const ShoppingList& list : *state_->activeLists()) {
                auto* card = new ShoppingListCard(list, *state_, inner);
                // The list is captured by value: the loop's reference points into the state's own
                // data, which a later update may replace while the card can still be clicked.
                connect(card, &Card::clicked, this, [this, list] { state_->openList(list); });
                connect(card, &ShoppingListCard::actionChosen, this,
                    [this, list](ShoppingCardAction a) { runListAction(list, a); });
                column->addWidget(card);
            }
        } else if (tab == ShoppingHomeTab::templates) {
            for (const ShoppingTemplate& item : *state_->templates()) {
                auto* card = new TemplateCard(item, *state_, inner);
                connect(card, &Card::clicked, this, [this, item] { state_->openTemplate(item); });
                connect(card, &TemplateCard::actionChosen, this,
                    [this, item](ShoppingCardAction a) { runTemplateAction(item, a); });
                column->addWidget(card);
            }
        } else {
            for (const ShoppingList& list : *state_->archivedLists()) {
                auto* card = new ArchivedListCard(list, *state_, inner);
                connect(card, &Card::clicked, this, [this, list] { state_->openList(list); });
                // Archived lists open through the same openList as active ones; only their menu
                // actions go to a handler of their own.
                connect(card, &ArchivedListCard::actionChosen, this,
                    [this, list](ShoppingCardAction a) { runArchivedAction(list, a); });
                column->addWidget(card);
            }
        }
        // Takes up the spare height, so that a few cards stay at the top in their natural size
        // instead of being stretched.
        column->addStretch(1);
        scroll->setWidget(boundedColumn(inner, PageWidth::List));
        content = scroll;
    }
    page->addWidget(content);
    page->setCurrentWidget(content);
    if (auto* scroll = qobject_cast<QScrollArea*>(content); scroll && kept > 0) {
        // Laid out now rather than at the next event, so that the range
        // the value is set in is the new cards'.
        scroll->setGeometry(page->contentsRect());
        scroll->widget()->layout()->activate();
        // The scroll bar clamps the value to its range: someone at 900 in a list that now ends at
        // 600 lands on 600.
        scroll->verticalScrollBar()->setValue(kept);
    }
    placeFab();
}

// Puts a button without a drag holder 16 pixels from the bottom right corner. In a body of 400 by
// 700, a button of 56 by 56 goes to x 328 and y 628.
void ShoppingHomeScreen::placeFab()
{
    for (FloatingActionButton* fab : {listFab_, templateFab_}) {
        const bool dragged = (fab == listFab_ && listDrag_) || (fab == templateFab_ && templateDrag_);
        if (!dragged) {
            const QSize size = fab->sizeHint();
            fab->setGeometry(body_->width() - size.width() - 16, body_->height() - size.height() - 16,
                size.width(), size.height());
        }
        // Done for dragged buttons too, because a button that is not on top of its siblings would
        // be covered by them.
        fab->raise();
    }
}

void ShoppingHomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeFab();
    // Show events come again whenever the screen is hidden and reshown, so started_ limits this to
    // one start. With startsOnShow_ off, starting the state is left to the caller.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

void ShoppingHomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The corner position is computed from body_'s size, so it has to be worked out again for a
    // button that has no drag holder yet.
    placeFab();
}

void ShoppingHomeScreen::runListAction(const ShoppingList& list, ShoppingCardAction action)
{
    // Both moves share one branch, and the comparison turns the action into the direction:
    // moveToHousehold passes true, moveToPersonal false. Actions that do not apply to an active
    // list are ignored.
    switch (action) {
    case ShoppingCardAction::moveToHousehold:
    case ShoppingCardAction::moveToPersonal:
        runInBackground(state_->moveList(list, action == ShoppingCardAction::moveToHousehold),
            u"ShoppingHomeState.moveList"_s);
        return;
    case ShoppingCardAction::remove:
        // The second argument says whether the list is an archived one: false here, true in
        // runArchivedAction.
        runInBackground(state_->deleteList(list, false), u"ShoppingHomeState.deleteList"_s);
        return;
    default:
        return;
    }
}

void ShoppingHomeScreen::runTemplateAction(const ShoppingTemplate& item, ShoppingCardAction action)
{
    switch (action) {
    case ShoppingCardAction::moveToHousehold:
    case ShoppingCardAction::moveToPersonal:
        runInBackground(state_->moveTemplate(item, action == ShoppingCardAction::moveToHousehold),
            u"ShoppingHomeState.moveTemplate"_s);
        return;
    case ShoppingCardAction::copy:
        // The only template action that needs an answer first, so it goes through a dialog and the
        // shared dialogOpen_ guard instead of straight to the state.
        openCopyDialog(item);
        return;
    case ShoppingCardAction::remove:
        runInBackground(state_->deleteTemplate(item), u"ShoppingHomeState.deleteTemplate"_s);
        return;
    default:
        return;
    }
}

void ShoppingHomeScreen::runArchivedAction(const ShoppingList& list, ShoppingCardAction action)
{
    if (action == ShoppingCardAction::unarchive)
        runInBackground(state_->unarchiveList(list), u"ShoppingHomeState.unarchiveList"_s);
    else if (action == ShoppingCardAction::remove)
        runInBackground(state_->deleteList(list, true), u"ShoppingHomeState.deleteList"_s);
}

// One creation dialog at a time: a second press while one loads or shows
// would write twice.
void ShoppingHomeScreen::openCreateListDialog()
{
    // The test is enough because a QCoro task runs at once up to its first wait: dialogOpen_ is
    // already true when createList() returns, before another click can be handled.
    if (dialogOpen_)
        return;
    runInBackground(createList(), u"ShoppingHomeScreen.createListDialog"_s);
}

void ShoppingHomeScreen::openCreateTemplateDialog()
{
    if (dialogOpen_)
        return;
    runInBackground(createTemplate(), u"ShoppingHomeScreen.createTemplateDialog"_s);
}

// The source comes by value and is moved into the coroutine, so it outlives the card it was chosen
// on, which an update may delete while the dialog is open.
void ShoppingHomeScreen::openCopyDialog(ShoppingTemplate source)
{
    if (dialogOpen_)
        return;
    runInBackground(copyTemplate(std::move(source)), u"ShoppingHomeScreen.copyDialog"_s);
}

namespace {

// Clears dialogOpen_ however a coroutine ends, by co_return or by an exception; otherwise the
// create and copy dialogs could not be opened again. The flag lives inside the screen, so it is
// written only while the screen still exists.
struct OpenFlag {
    QPointer<ShoppingHomeScreen> screen;
    bool* flag;
    ~OpenFlag()
    {
        if (screen)
            *flag = false;
    }
};

} // namespace

QCoro::Task<> ShoppingHomeScreen::createList()
{
    const QPointer<ShoppingHomeScreen> self(this);
    dialogOpen_ = true;
    const OpenFlag reset{self, &dialogOpen_};
    // Loaded before the dialog is built, so that it opens with its templates and groups in place.
    // Should loading throw, no dialog appears and reset frees the flag.
    const ShoppingHomeState::CreateListData data = co_await state_->loadCreateListData();
    if (!self)
        co_return;
    auto* dialogState = new ShoppingNewListState(state_->repository(), state_->householdId(),
        state_->workingHouseholdId(), data.templates, data.groups);
    AppDialog* dialog = buildNewShoppingListDialog(dialogState, window());
    const std::optional<ShoppingCreated> created = co_await showShoppingCreateDialog(dialog);
    // Without a result there is no list to open; without the screen there is no state_ to open it
    // with.
    if (!self || !created)
        co_return;
    // Put together from the dialog's result rather than looked up in activeLists(), which need not
    // hold the new list yet. Fields not set here keep their defaults.
    ShoppingList list;
    list.id = created->id;
    list.name = created->name;
    list.shopName = created->shopName;
    list.period = created->period;
    list.householdId = created->householdId;
    state_->openList(list);
}

QCoro::Task<> ShoppingHomeScreen::createTemplate()
{
    const QPointer<ShoppingHomeScreen> self(this);
    dialogOpen_ = true;
    const OpenFlag reset{self, &dialogOpen_};
    auto* dialogState
        = new ShoppingNewTemplateState(state_->repository(), state_->householdId(), state_->workingHouseholdId());
    AppDialog* dialog = buildNewShoppingTemplateDialog(dialogState, window());
    const std::optional<ShoppingCreated> created = co_await showShoppingCreateDialog(dialog);
    if (!self || !created)
        co_return;
    // Switched before the template opens, so that Templates is the current tab even when the
    // dialog was followed by other changes on the screen.
    state_->setTab(ShoppingHomeTab::templates);
    ShoppingTemplate item;
    item.id = created->id;
    item.name = created->name;
    item.shopName = created->shopName;
    item.period = created->period;
    state_->openTemplate(item);
}

QCoro::Task<> ShoppingHomeScreen::copyTemplate(ShoppingTemplate source)
{
    const QPointer<ShoppingHomeScreen> self(this);
    dialogOpen_ = true;
    const OpenFlag reset{self, &dialogOpen_};
    std::optional<QString> household;
    // A failed lookup is logged and leaves household unset; the dialog still opens, just without a
    // household to offer.
    try {
        household = co_await ShoppingHomeState::userHouseholdId();
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"ShoppingHomeScreen.copyDialog", e);
    }
    // Stands after the try block so that it covers both outcomes of the wait; the catch above
    // touches no member.
    if (!self)
        co_return;
    auto* dialogState = new ShoppingCopyTemplateState(state_->repository(), std::move(source), household);
    AppDialog* dialog = buildCopyShoppingTemplateDialog(dialogState, window());
    const std::optional<ShoppingCreated> created = co_await showShoppingCreateDialog(dialog);
    if (!self || !created)
        co_return;
    // Unlike a new list or template, the copy is not opened, so the banner is the sign that it
    // worked.
    state_->banner(u"Template copied"_s);
}

} // namespace orvello
