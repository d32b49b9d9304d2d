/*
 * Draws the home of a recipe book: tabs, search, filters, a list of cards and a button for a new
 * recipe. RecipeBookHomeState holds the tab, the query, the filters and the lists; user input goes
 * to it, and its signals come back to the update methods, which copy its values into the widgets.
 * Since writing to a widget can fire that widget's own signal, those methods compare first or set
 * a guard. The widgets are built once, and the state is started when the screen is first shown.
 * Screens and dialogs are opened by coroutines run in the background.
 */
#include "app/features/cookbook/screens/recipe_book_home_screen.h"

#include "app/features/cookbook/screens/cookbook_recipe_edit_screen.h"
#include "app/features/cookbook/screens/inspiration_tab.h"
#include "app/features/cookbook/screens/recipe_card_delegate.h"
#include "app/features/cookbook/screens/recipe_share_dialog.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/bounded_view.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// These are positions in pages_, so they must follow the order of the addWidget calls in build().
constexpr int kRecipeHomeListPage = 0;
constexpr int kRecipeHomeEmptyPage = 1;
constexpr int kRecipeHomeInspirationPage = 2;

// The cards' list, with room under the last card for the floating button.
class RecipeHomeListView : public BoundedListView {
public:
    explicit RecipeHomeListView(QWidget* parent)
        : BoundedListView(PageWidth::List, parent)
    {
        setViewportMargins(0, 8, 0, FloatingActionButton::kSize + 24);
    }
};

// The parameters are taken by value because the coroutine can be suspended long after the caller's
// own strings and maps are gone.
QCoro::Task<> recipeHomePush(QString screen, QVariantMap params)
{
    static_cast<void>(co_await ScreenRegistry::instance().push(std::move(screen), std::move(params)));
}

QCoro::Task<> recipeHomeOpenEditor(std::optional<RecipeRepository> repository, bool isCocktail)
{
    // The home follows its streams; the saved recipe needs nothing more.
    static_cast<void>(co_await CookbookRecipeEditScreen::open(std::nullopt, std::move(repository), isCocktail));
}

QString recipeHomeSearchStyle()
{
    // The border is there at rest too, only transparent, so gaining focus changes its colour
    // without moving the text by a pixel.
    const AppTheme& theme = AppThemes::current();
    return u"QLineEdit { background: %1; color: %2; border: 1px solid transparent; border-radius: 20px;"
           u" padding: 0 10px; min-height: 40px; }"
           u" QLineEdit:focus { border: 1px solid %3; }"_s.arg(cssColor(theme.colors.surfaceContainerHigh),
               cssColor(theme.colors.onSurface), cssColor(theme.colors.primary));
}

} // namespace

RecipeBookHomeScreen::RecipeBookHomeScreen(RecipeBook book, QWidget* parent)
    : QWidget(parent)
{
    state_ = new RecipeBookHomeState(book, this);
    RecipeBookHomePrompts prompts;
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    // The sync runs as a coroutine and reports through these prompts, so they check that the
    // screen still exists before using it.
    const QPointer<RecipeBookHomeScreen> self(this);
    prompts.showSyncProgress = [self] {
        if (self)
            self->openSyncProgress();
    };
    prompts.closeSyncProgress = [self] {
        if (self)
            self->closeSyncProgress();
    };
    state_->setPrompts(std::move(prompts));
    // build() reads the book and its texts from state_, and the slots connected below use the
    // widgets it makes, so it has to stand between the two.
    build();
    connect(state_, &RecipeBookHomeState::listsChanged, this, [this] {
        updateTabTexts();
        updateLists();
    });
    connect(state_, &RecipeBookHomeState::filtersChanged, this, &RecipeBookHomeScreen::updateFilters);
    connect(state_, &RecipeBookHomeState::tabChanged, this, &RecipeBookHomeScreen::updateTab);
    connect(state_, &RecipeBookHomeState::flagChanged, this, [this] {
        // The inspiration page does not exist until its tab is first opened; updateTab then hands
        // it the flag of that moment, so nothing is lost by skipping it here.
        if (inspiration_)
            inspiration_->setCanPublish(state_->flag());
    });
    // The cover cache is shared, so an address may belong to no row here. Only the rows that show
    // this cover are repainted; the model is not reset.
    connect(&RecipeCoverCache::instance(), &RecipeCoverCache::coverReady, this, [this](const QString& address) {
        for (const int row : model_->rowsWithCover(address))
            list_->update(model_->index(row));
    });
    // The connections carry later changes only, so the widgets are filled once by hand from the
    // state as it is now.
    updateTabTexts();
    updateFilters();
    updateLists();
    updateTab();
}

RecipeBookHomeScreen::~RecipeBookHomeScreen()
{
    // The dialog is the window's; it must not outlive the run that shows it.
    closeSyncProgress();
}

void RecipeBookHomeScreen::build()
{
    const RecipeBook book = state_->book();
    const RecipeBookTexts& texts = state_->texts();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    menuButton_ = headerActionButton(u"more_vert"_s, u"More"_s, u"recipeBookMenuButton"_s, Qt::white);
    connect(menuButton_, &QToolButton::clicked, this, [this] {
        // The menu is built afresh for each click, so its entries match the state at that moment,
        // and it deletes itself on closing. popup() returns at once, which is why it cannot be a
        // local object.
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    });

    tabBar_ = new QTabBar;
    tabBar_->setObjectName(u"recipeBookTabBar"_s);
    tabBar_->setExpanding(true);
    tabBar_->setDrawBase(false);
    // The tabs start without text; updateTabTexts fills them in and refreshes them whenever the
    // lists change.
    for (int i = 0; i < state_->tabCount(); ++i)
        tabBar_->addTab(QString());
    // Connected after the tabs are added, because QTabBar reports a current index as soon as it
    // gets its first tab, and that must not reach the state as a choice of the user. The index is
    // cast straight to RecipeBookTab, so the tabs must stand in the order of that enum.
    connect(tabBar_, &QTabBar::currentChanged, this,
        [this](int index) { state_->setTab(static_cast<RecipeBookTab>(index)); });

    AppHeaderOptions options;
    options.title = texts.title;
    options.subtitle = texts.subtitle;
    options.actions = {menuButton_};
    options.bottom = tabBar_;
    options.helpSections = RecipeBookHomeState::helpSections(book);
    options.favourite = RecipeBookHomeState::favourite(book);
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"recipeBookHeader"_s);
    layout->addWidget(header_);

    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The member holds the bounding wrapper rather than the row itself, so hiding it takes the
    // whole strip out of the layout.
    searchRow_ = boundedColumn(buildSearchRow(), PageWidth::List, body_);
    bodyLayout->addWidget(searchRow_);
    filterPanel_ = boundedColumn(buildFilterPanel(), PageWidth::List, body_);
    bodyLayout->addWidget(filterPanel_);

    pages_ = new QStackedWidget(body_);
    list_ = new RecipeHomeListView(pages_);
    list_->setObjectName(u"recipeBookList"_s);
    list_->setFrameShape(QFrame::NoFrame);
    // The view then measures one item and takes its size for the rest, so the delegate has to give
    // each card the same height.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, the view would get mouse moves only while a button is held down.
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(u"QListView { background: transparent; }"_s);
    model_ = new RecipeCardModel(book, this);
    delegate_ = new RecipeCardDelegate(this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    delegate_->installRowActions(list_);
    connect(delegate_, &RecipeCardDelegate::openRequested, this, &RecipeBookHomeScreen::openRecipe);
    connect(delegate_, &RecipeCardDelegate::shareRequested, this, &RecipeBookHomeScreen::shareRecipe);
    pages_->addWidget(list_);

    emptyPage_ = new QWidget(pages_);
    auto* emptyLayout = new QVBoxLayout(emptyPage_);
    // The stretches of 1 above and 2 below put the text over the middle: of 300 spare pixels, 100
    // go above and 200 below.
    emptyLayout->addStretch(1);
    emptyIcon_ = iconLabel(texts.bookIcon, 64, AppThemes::current().colors.onSurfaceVariant, emptyPage_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    emptyText_ = new QLabel(emptyPage_);
    emptyText_->setObjectName(u"recipeBookEmptyText"_s);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    setTextTone(emptyText_, TextTone::muted);
    emptyLayout->addWidget(emptyText_);
    emptyLayout->addStretch(2);
    pages_->addWidget(emptyPage_);

    // Left empty here; updateTab puts the InspirationTab in on the first visit, so its stream is
    // not opened for a reader who stays on the lists.
    inspirationPage_ = new QWidget(pages_);
    auto* inspirationLayout = new QVBoxLayout(inspirationPage_);
    inspirationLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(inspirationPage_);
    bodyLayout->addWidget(pages_, 1);
    layout->addWidget(body_, 1);

    // The button is a child of body_ but in no layout, so that it can float over the pages.
    // placeButton therefore has to position it by hand.
    fab_ = new FloatingActionButton(u"add"_s, texts.newButton, body_);
    fab_->setObjectName(u"recipeBookNewButton"_s);
    connect(fab_, &QAbstractButton::clicked, this, &RecipeBookHomeScreen::createRecipe);
    fab_->raise();
}

QWidget* RecipeBookHomeScreen::buildSearchRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 4);
    layout->setSpacing(8);
    search_ = new QLineEdit(row);
    search_->setObjectName(u"recipeBookSearch"_s);
    search_->setPlaceholderText(state_->texts().searchHint);
    search_->setStyleSheet(recipeHomeSearchStyle());
    search_->addAction(icon(u"search"_s, AppThemes::current().colors.onSurfaceVariant), QLineEdit::LeadingPosition);
    clearSearch_ = search_->addAction(icon(u"close"_s), QLineEdit::TrailingPosition);
    clearSearch_->setObjectName(u"recipeBookClearSearch"_s);
    clearSearch_->setToolTip(u"Clear"_s);
    clearSearch_->setVisible(false);
    // Clearing goes through textChanged like typing, so the state learns of it without a second
    // call.
    connect(clearSearch_, &QAction::triggered, this, [this] { search_->clear(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Blanks alone do not count as a query, so they do not bring up the clear button.
        clearSearch_->setVisible(!text.trimmed().isEmpty());
        state_->setQueryText(text);
    });
    layout->addWidget(search_, 1);

    filterButton_ = new QToolButton(row);
    filterButton_->setObjectName(u"recipeBookFilterButton"_s);
    filterButton_->setToolTip(u"Filters"_s);
    filterButton_->setAutoRaise(true);
    filterButton_->setIconSize(QSize(24, 24));
    filterButton_->setFixedSize(40, 40);
    filterButton_->setCheckable(true);
    // Connected to clicked, which setChecked does not emit; updateFilters can thus set the button
    // from the state without toggling the panel again.
    connect(filterButton_, &QToolButton::clicked, this, [this] { state_->toggleFilterPanel(); });
    filterDot_ = new QLabel(filterButton_);
    filterDot_->setObjectName(u"recipeBookFilterDot"_s);
    filterDot_->setFixedSize(8, 8);
    // In the 40 pixel button the 8 pixel dot covers x 28 to 36 and y 6 to 14, its upper right
    // corner. The radius of 4 makes it round.
    filterDot_->move(28, 6);
    filterDot_->setStyleSheet(
        u"background: %1; border-radius: 4px;"_s.arg(cssColor(AppThemes::current().colors.primary)));
    layout->addWidget(filterButton_);
    return row;
}

QWidget* RecipeBookHomeScreen::buildFilterPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(u"recipeBookFilterPanel"_s);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(16, 4, 16, 8);
    outer->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(u"Filters"_s, panel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    top->addWidget(heading);
    top->addStretch(1);
    clearFilters_ = new QPushButton(u"Clear all"_s, panel);
    clearFilters_->setObjectName(u"recipeBookClearFilters"_s);
    setButtonVariant(clearFilters_, ButtonVariant::text);
    connect(clearFilters_, &QPushButton::clicked, state_, &RecipeBookHomeState::clearFilters);
    top->addWidget(clearFilters_);
    outer->addLayout(top);

    // Two rows of choosers; each takes what room there is.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const std::vector<RecipeFilterChooser>& all = RecipeBookHomeState::choosers(state_->book());
    // The combos are stored in the order of choosers(), and updateFilters pairs them with that
    // list again by index.
    for (size_t i = 0; i < all.size(); ++i) {
        const RecipeFilterChooser& chooser = all[i];
        auto* combo = new QComboBox(panel);
        combo->setObjectName(u"recipeBookChooser%1"_s.arg(i));
        combo->setToolTip(chooser.hint);
        combo->setAccessibleName(chooser.hint);
        combo->setFocusPolicy(Qt::StrongFocus);
        // The first entry carries no data; it stands for "no filter", and both the handler below
        // and updateFilters rely on its being at index 0.
        combo->addItem(chooser.anyText);
        for (const auto& [text, value] : chooser.entries)
            combo->addItem(text, value);
        const RecipeFilterField field = chooser.field;
        connect(combo, &QComboBox::activated, this, [this, combo, field](int index) {
            if (applyingFilters_)
                return;
            // Index 0 leaves the value unset, which clears this filter; the other entries send
            // their stored data, not their visible text.
            std::optional<QString> value;
            if (index > 0)
                value = combo->itemData(index).toString();
            state_->setFilter(field, value);
        });
        choosers_.push_back(combo);
        // Three to a row: the chooser with index 4 lands in row 1, column 1.
        grid->addWidget(combo, static_cast<int>(i) / 3, static_cast<int>(i) % 3);
    }
    outer->addLayout(grid);
    return panel;
}

bool RecipeBookHomeScreen::showsEmptyText() const { return pages_->currentIndex() == kRecipeHomeEmptyPage; }

void RecipeBookHomeScreen::updateTabTexts()
{
    const QStringList texts = state_->tabTexts();
    // Both counts bound the loop, so a difference between texts and tabs leaves the surplus alone.
    for (int i = 0; i < texts.size() && i < tabBar_->count(); ++i)
        tabBar_->setTabText(i, texts[i]);
}

void RecipeBookHomeScreen::updateLists()
{
    // The inspiration tab has no list of recipes. Deliveries that arrive meanwhile are skipped
    // here, and updateTab calls this method again on the way back to a list.
    if (state_->onInspiration())
        return;
    const RecipeBookTab tab = state_->tab();
    std::shared_ptr<const std::vector<Recipe>> shown = state_->visibleList(tab);
    // Asked before the list is moved into the model, since shown is empty-handed after that.
    const bool empty = shown->empty();
    // A delivery of the same tab keeps the reader where they were; a new
    // tab starts at its top.
    const bool sameTab = model_->tab() == tab;
    // The tab comparison and the scroll position are both taken before setRecipes, which replaces
    // the model's tab and contents.
    const int scrolled = list_->verticalScrollBar()->value();
    model_->setRecipes(std::move(shown), tab, state_->userId());
    if (sameTab && scrolled > 0) {
        // The layout is forced now because a list view otherwise puts it off, and the scroll bar
        // would cut the old position down to a range that is out of date. If the new list is
        // shorter, the position ends at its new bottom.
        list_->doItemsLayout();
        list_->verticalScrollBar()->setValue(scrolled);
    } else if (!sameTab) {
        list_->scrollToTop();
    }
    emptyText_->setText(state_->texts().emptyTexts[static_cast<size_t>(tab)]);
    pages_->setCurrentIndex(empty ? kRecipeHomeEmptyPage : kRecipeHomeListPage);
}

void RecipeBookHomeScreen::updateFilters()
{
    const RecipeBookFilters& filters = state_->filters();
    const bool any = filters.anySet();
    const AppTheme& theme = AppThemes::current();
    filterButton_->setIcon(icon(u"tune"_s, any ? theme.colors.primary : theme.colors.onSurfaceVariant));
    filterDot_->setVisible(any);
    filterButton_->setChecked(state_->filterPanelShown());
    filterPanel_->setVisible(state_->filterPanelShown() && !state_->onInspiration());
    // Compared without outer blanks, so typing "gin " while the query is "gin" does not rewrite
    // the field and move the cursor. The field is replaced when the query really differs, for
    // instance after a change made in the state.
    if (search_->text().trimmed() != state_->query())
        search_->setText(state_->query());
    clearSearch_->setVisible(!state_->query().isEmpty());
    // Set while the combos are brought in line with the state, so that the chooser handler cannot
    // take these changes for the user's and send them back.
    applyingFilters_ = true;
    const std::vector<RecipeFilterChooser>& all = RecipeBookHomeState::choosers(state_->book());
    for (size_t i = 0; i < all.size() && i < choosers_.size(); ++i) {
        const std::optional<QString> value = RecipeBookHomeState::filterValue(filters, all[i].field);
        // No filter selects the "any" entry at 0. findData gives -1 for a value the chooser does
        // not offer, and that falls back to 0 as well, though the filter in the state stays set.
        const int index = value ? choosers_[i]->findData(*value) : 0;
        choosers_[i]->setCurrentIndex(index < 0 ? 0 : index);
    }
    applyingFilters_ = false;
}

void RecipeBookHomeScreen::updateTab()
{
    const int index = static_cast<int>(state_->tab());
    // Setting the index fires currentChanged, which calls setTab; the comparison stops this loop
    // when the change came from the tab bar itself.
    if (tabBar_->currentIndex() != index)
        tabBar_->setCurrentIndex(index);
    const bool inspiration = state_->onInspiration();
    // The query and the filters stay as they are, only out of sight.
    searchRow_->setVisible(!inspiration);
    filterPanel_->setVisible(!inspiration && state_->filterPanelShown());
    fab_->setVisible(!inspiration);
    if (inspiration) {
        // Created once and then kept, so going back and forth between tabs keeps its links and
        // covers, and it goes on following its stream while hidden.
        if (!inspiration_) {
            inspiration_ = new InspirationTab(state_->flag(), state_->repository(), inspirationPage_);
            inspiration_->setObjectName(u"recipeBookInspiration"_s);
            inspirationPage_->layout()->addWidget(inspiration_);
        }
        pages_->setCurrentIndex(kRecipeHomeInspirationPage);
        return;
    }
    // The list may be out of date after a stay on the inspiration tab, and after a change between
    // lists it still shows the former tab.
    updateLists();
    placeButton();
}

void RecipeBookHomeScreen::placeButton()
{
    // The size comes first because the place in the corner depends on it, and raising it last
    // keeps the button above the pages.
    fab_->adjustSize();
    fab_->placeInCorner();
    fab_->raise();
}

void RecipeBookHomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout moves the floating button, so each resize has to place it anew.
    placeButton();
}

void RecipeBookHomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeButton();
    // A screen is shown again whenever it comes back into view, but its state must start once
    // only. started_ is set before the call, so a show event during start() cannot start it a
    // second time. With startsOnShow_ off, nothing is started here.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

// ---- where the home leads ----

QMenu* RecipeBookHomeScreen::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(u"recipeBookMenu"_s);
    for (const RecipeBookMenuEntry& entry : state_->menuEntries()) {
        // Only the admin entry is tinted; the others pass an invalid colour and so name no tint of
        // their own.
        const QColor colour = entry.value == u"admin"_s ? AppThemes::current().colors.primary : QColor();
        QAction* action = menu->addAction(icon(entry.iconName, colour), entry.text);
        action->setObjectName(u"recipeBookMenu_"_s + entry.value);
        const QString value = entry.value;
        connect(action, &QAction::triggered, this, [this, value] { runMenuEntry(value); });
    }
    return menu;
}

QVariantMap RecipeBookHomeScreen::recipeParams(const Recipe* recipe) const
{
    // The recipe key is left out when there is no recipe, as for the import. Collection, image
    // folder and the cocktail mark go along in both cases, so the opened screen works on the same
    // book as this one.
    QVariantMap params;
    if (recipe)
        params.insert(u"recipe"_s, QVariant::fromValue(*recipe));
    params.insert(u"collection"_s, state_->repository().collection());
    params.insert(u"imageFolder"_s, state_->repository().imageFolder());
    params.insert(u"isCocktail"_s, state_->isCocktail());
    return params;
}

void RecipeBookHomeScreen::runMenuEntry(const QString& value)
{
    if (value == u"nlp"_s) {
        runInBackground(recipeHomePush(screens::kRecipeNlpImport, recipeParams(nullptr)), u"RecipeBookHomeScreen.import"_s);
    } else if (value == u"sync"_s) {
        // The progress dialog is not opened here; the state asks for it through the prompts set in
        // the constructor.
        runInBackground(state_->syncMetadata(), u"RecipeBookHomeState.syncMetadata"_s);
    } else if (value == u"admin"_s && state_->flag()) {
        // The flag is asked again at the click because it can change while the menu is open. A
        // value that matches none of the branches does nothing.
        const QString screen = state_->isCocktail() ? screens::kCocktailbookAdmin : screens::kCookbookAdmin;
        runInBackground(recipeHomePush(screen, {}), u"RecipeBookHomeScreen.admin"_s);
    }
}

void RecipeBookHomeScreen::openRecipe(const Recipe& recipe)
{
    runInBackground(recipeHomePush(screens::kCookbookRecipeDetail, recipeParams(&recipe)), u"RecipeBookHomeScreen.open"_s);
}

void RecipeBookHomeScreen::shareRecipe(const Recipe& recipe)
{
    // The home follows its streams, so it needs no word of the new access;
    // it passes no publishing right (publishing is the detail screen's).
    runInBackground(RecipeShareDialog::open(recipe, state_->repository(), false, {}, this), u"RecipeBookHomeScreen.share"_s);
}

void RecipeBookHomeScreen::createRecipe()
{
    // The cook book's editor makes its own repository; the cocktail book
    // hands over its own.
    std::optional<RecipeRepository> repository;
    if (state_->isCocktail())
        repository = state_->repository();
    runInBackground(recipeHomeOpenEditor(std::move(repository), state_->isCocktail()), u"RecipeBookHomeScreen.create"_s);
}

void RecipeBookHomeScreen::openSyncProgress()
{
    // An earlier dialog is closed first, so there is at most one, and syncDialog_ refers to the
    // one on screen.
    closeSyncProgress();
    auto* dialog = new AppDialog(QString(), window());
    dialog->setObjectName(u"recipeBookSyncDialog"_s);
    // The user cannot close it, so it stays until closeSyncProgress ends it; whoever opens it must
    // see to that call on failure too.
    dialog->setDismissible(false);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->addWidget(new Spinner(body, 28));
    row->addWidget(new QLabel(u"Syncing metadata\u2026"_s, body), 1);
    dialog->setBody(body);
    syncDialog_ = dialog;
    // The dialog is waited for in the background, so this method returns at once and the sync can
    // go on. It is passed as an argument because the coroutine may outlive the lambda object.
    runInBackground(
        [](AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog), QString());
}

void RecipeBookHomeScreen::closeSyncProgress()
{
    // May be called with no dialog open, as openSyncProgress and the destructor do; the reference
    // is cleared afterwards, so a second call finds nothing to finish.
    if (syncDialog_)
        syncDialog_->finishWith(QVariant(true));
    syncDialog_.clear();
}

// The two homes differ only in the book they pass on and in their object name; texts, tabs and
// choosers follow from the book.
CookbookHomeScreen::CookbookHomeScreen(QWidget* parent)
    : RecipeBookHomeScreen(RecipeBook::cookbook, parent)
{
    setObjectName(u"CookbookHomeScreen"_s);
}

CocktailBookHomeScreen::CocktailBookHomeScreen(QWidget* parent)
    : RecipeBookHomeScreen(RecipeBook::cocktailbook, parent)
{
    setObjectName(u"CocktailBookHomeScreen"_s);
}

} // namespace orvello
