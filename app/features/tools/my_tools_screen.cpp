/*
 * Shows the My Tools hub, a column of tool cards that the user can reorder and hide. A fixed table
 * supplies the tools' ids, texts and target screens, while MyToolsScreenState holds the layout,
 * loads it once at the first show and stores it after Done or a reset. Clicks and Back requests
 * call state methods, which change the layout and emit changed(). The screen answers with
 * refresh(), which builds new content for the loading, normal or editing mode and a new header
 * when the mode differs from the last one.
 */
#include "app/features/tools/my_tools_screen.h"

#include "app/features/tools/hub_live_cards.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/hub_card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/tile_layout_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The screen remembers the current value as an int in headerMode_, which lets this type stay
// local; rebuildHeader() does the conversion.
enum class MyToolsHeaderMode { loading, normal, editing };

// The name is a parameter of the coroutine lambda, not a capture. Parameters are copied into the
// coroutine frame, whereas captures live in the lambda object, a temporary that is gone once this
// statement ends, possibly before the push has finished.
void pushMyToolsScreen(const QString& screen)
{
    runInBackground(
        [](QString name) -> QCoro::Task<> { static_cast<void>(co_await ScreenRegistry::instance().push(name)); }(screen),
        u"MyToolsScreen.openTool"_s);
}

// The card is its own connection context, so the tap handler is dropped together with the card
// when refresh() replaces it.
QWidget* plainToolCard(const ToolDef& tool, const std::function<void()>& onTap, QWidget* parent)
{
    auto* card = new HubCard(tool.icon, tool.title, parent);
    card->setSubtitle(tool.subtitle);
    QObject::connect(card, &HubCard::clicked, card, onTap);
    return card;
}

// The card a tool shows in normal mode: the live tools count their
// feature's data from the moment the card is shown until it goes.
QWidget* myToolsCard(const ToolDef& tool, const std::function<void()>& onTap, QWidget* parent)
{
    // These ids must match the table in myTools(). An id not listed here, such as finance or
    // ideas, falls through to the plain card with its subtitle.
    if (tool.id == u"todo")
        return new TodoLiveCard(onTap, parent);
    if (tool.id == u"shopping")
        return new ShoppingLiveCard(ShoppingCardForm::myTools, onTap, parent);
    if (tool.id == u"kitchen_shopping")
        return new KitchenLiveCard(onTap, parent);
    if (tool.id == u"travel_tracker")
        return new TravelLiveCard(onTap, parent);
    if (tool.id == u"manage_users")
        return new ContactsLiveCard(onTap, parent);
    return plainToolCard(tool, onTap, parent);
}


} // namespace

// Built at the first call and kept until the program ends, so the pointers toolById() returns stay
// valid. The table's order is the default order of the hub. The ids are also what the stored
// layout holds, so renaming one cuts the tool off from the place and visibility users have saved
// for it.
const std::vector<ToolDef>& myTools()
{
    static const std::vector<ToolDef> tools = {
        {u"finance"_s, u"account_balance_wallet"_s, u"My Finance Assistants"_s,
            u"Net worth, budgets, bill splits & expense claims"_s, screens::kFinanceAssistants},
        {u"vehicles"_s, u"directions_car"_s, u"My Vehicles"_s, u"MOT, tax and insurance renewals for your vehicles"_s,
            screens::kVehicles},
        {u"todo"_s, u"check_box"_s, u"My To Do Lists"_s, u"Personal and shared task lists"_s, screens::kToDoHome},
        {u"shopping"_s, u"shopping_cart"_s, u"My Shopping Lists"_s, u"Active lists, templates & product groups"_s,
            screens::kShoppingHome},
        {u"ideas"_s, u"lightbulb"_s, u"My Ideas"_s, u"Capture, share and promote ideas"_s, screens::kIdeasHome},
        {u"travel_tracker"_s, u"travel_explore"_s, u"My Travel Tracker"_s,
            u"Track countries visited, bucket list & world map"_s, screens::kTravelHome},
        {u"kitchen_shopping"_s, u"shopping_basket"_s, u"My Kitchen and Shopping Assistants"_s,
            u"Shopping lists, templates & recipes"_s, screens::kKitchenShopping},
        {u"manage_users"_s, u"contacts"_s, u"My Contacts"_s, u"View and manage your contacts"_s,
            screens::kManageContacts},
    };
    return tools;
}

// Returns null for an id that names no tool, which can happen because ids also come from a stored
// layout.
const ToolDef* toolById(const QString& id)
{
    for (const ToolDef& tool : myTools())
        if (tool.id == id)
            return &tool;
    return nullptr;
}

QStringList defaultMyToolsOrder()
{
    QStringList ids;
    for (const ToolDef& tool : myTools())
        ids << tool.id;
    return ids;
}

// ---- MyToolsScreenState ----

MyToolsScreenState::MyToolsScreenState(QObject* parent)
    : QObject(parent)
    , openScreen_(pushMyToolsScreen)
    , layout_(defaultMyToolsOrder())
{
}

void MyToolsScreenState::start()
{
    if (started_)
        return;
    // Set before the load begins, so a second call while the read is still pending does not start
    // another.
    started_ = true;
    runInBackground(loadConfig(), u"MyToolsScreenState.loadConfig"_s);
}

QCoro::Task<> MyToolsScreenState::loadConfig()
{
    // The screen may be closed during the read and take this object with it; after the await, self
    // has to be checked before members are used.
    QPointer<MyToolsScreenState> self(this);
    // Never fails: signed out, no document or a failed read give the
    // defaults with nothing hidden.
    const TileLayoutConfig config = co_await users_.getMyToolsConfig();
    if (!self)
        co_return;
    // The signal comes last because refresh() reads both the layout and loading_ while it is being
    // emitted. Emitting earlier would rebuild the screen with the spinner or with the default
    // order.
    layout_.apply(config);
    loading_ = false;
    emit changed();
}

// Gives an empty string, not a text about zero tiles, when nothing is hidden.
QString MyToolsScreenState::hiddenText() const
{
    return layout_.hidden().isEmpty() ? QString() : hiddenTilesText(int(layout_.hidden().size()));
}

void MyToolsScreenState::startEdit()
{
    // Editing has to wait for the load: otherwise the stored layout would arrive in the middle of
    // an edit and be applied over it.
    if (loading_ || layout_.editing())
        return;
    layout_.startEdit();
    emit changed();
}

void MyToolsScreenState::cancelEdit()
{
    // changed() makes the screen rebuild its content, so this method and the two below emit it
    // only when the layout reports true.
    if (layout_.cancelEdit())
        emit changed();
}

void MyToolsScreenState::toggleHidden(const QString& id)
{
    if (layout_.toggleHidden(id))
        emit changed();
}

void MyToolsScreenState::moveTile(int from, int to)
{
    if (layout_.moveTile(from, to))
        emit changed();
}

QCoro::Task<> MyToolsScreenState::saveEdit()
{
    // A false result ends here, without a signal and without a write.
    if (!layout_.saveEdit())
        co_return;
    // Sent before the write is awaited, so the screen leaves edit mode at once instead of waiting
    // for the store.
    emit changed();
    // Hidden ids that name no tool go back as they came.
    co_await store(layout_.hiddenList(), layout_.order());
}

QCoro::Task<> MyToolsScreenState::resetToDefault()
{
    // The dialog can stay open for any length of time, and this object may be gone when it is
    // answered.
    QPointer<MyToolsScreenState> self(this);
    ConfirmDialogOptions options;
    options.title = u"Reset to Default?"_s;
    options.message = u"This will restore the default order and show all tiles."_s;
    options.confirmText = u"Reset"_s;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    // The answer is an optional bool. Comparing it with true makes a dialog closed without an
    // answer count the same as a refusal, so only a clear yes resets the layout.
    if (!self || answer != true)
        co_return;
    layout_.reset();
    emit changed();
    // Stored straight away, with an empty hidden list; a reset does not wait for Done.
    co_await store({}, layout_.order());
}

// True means the request was used up here. The first Back during an edit drops the edit and stays
// on the hub; the next one returns false, and requestBack() closes the screen.
bool MyToolsScreenState::handleBackRequest()
{
    if (!layout_.editing())
        return false;
    cancelEdit();
    return true;
}

// Both lists are taken by value, so the coroutine writes the layout as it was at the call even if
// the user starts another edit before the write ends. A failure is logged and goes no further; the
// next load then gets whatever the store holds.
QCoro::Task<> MyToolsScreenState::store(QStringList hidden, QStringList order)
{
    // The new layout stays on screen for this visit whatever the store says.
    try {
        co_await users_.saveMyToolsConfig(hidden, order);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"MyToolsScreenState.store", e);
    }
}

void MyToolsScreenState::openTool(const QString& id)
{
    // An unknown id or an empty openScreen_ makes the tap do nothing.
    const ToolDef* tool = toolById(id);
    if (tool && openScreen_)
        openScreen_(tool->screen);
}

std::vector<HelpSection> MyToolsScreenState::helpSections()
{
    return {
        {u"apps"_s, u"Feature Cards"_s,
            u"Each card links directly to a major area of the app. Tap any card to open that feature instantly."_s},
        {u"insights"_s, u"Live Summaries"_s,
            u"Cards show live information \u2014 active to-do list counts, shopping list progress, and more \u2014 so you "
            u"can see your status at a glance without opening each feature."_s},
        {u"drag_handle"_s, u"Reordering"_s,
            u"Long-press and drag any card to reorder your tools. The arrangement is saved and persists across "
            u"sessions."_s},
    };
}

FavouriteConfig MyToolsScreenState::favourite() { return favourites::myTools(); }

// ---- MyToolsScreen ----

MyToolsScreen::MyToolsScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"MyToolsScreen"_s);
    // Back requests arrive as key presses; the screen takes the focus so
    // they reach it even before anything inside has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    // Created before anything else is built, because rebuildHeader() and refresh() both read it.
    state_ = new MyToolsScreenState(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Runs before the scroll area is added below it. The refresh() at the end of this constructor
    // finds the mode unchanged and keeps this header.
    rebuildHeader();
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_->addWidget(scroll_, 1);
    connect(state_, &MyToolsScreenState::changed, this, &MyToolsScreen::refresh);
    refresh();
}

MyToolsScreen::~MyToolsScreen() = default;

// Searches the current content only, so cards of replaced content still awaiting deletion are not
// found. The result is null for a hidden tool, and while the spinner is shown there are no cards
// to find.
QWidget* MyToolsScreen::card(const QString& id) const
{
    return content_ ? content_->findChild<QWidget*>(u"toolCard_"_s + id) : nullptr;
}

void MyToolsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, for instance on return from a tool;
    // taking the focus and loading belong to the first one.
    if (!started_) {
        started_ = true;
        // Focus that is already on something inside the screen is left where it is.
        if (!isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
        state_->start();
    }
}

void MyToolsScreen::requestBack()
{
    if (!state_->handleBackRequest())
        Navigator::instance().close(this);
}

void MyToolsScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back || event->matches(QKeySequence::Back)) {
        // Accepting keeps the key from travelling on to the parent widget, where the same press
        // could be taken as a second Back request.
        event->accept();
        requestBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MyToolsScreen::mousePressEvent(QMouseEvent* event)
{
    // The mouse's back button follows the same path as the keys, so it too cancels an edit before
    // it closes the screen.
    if (event->button() == Qt::BackButton) {
        event->accept();
        requestBack();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MyToolsScreen::rebuildHeader()
{
    const MyToolsHeaderMode mode = state_->loading() ? MyToolsHeaderMode::loading
        : state_->editing()                          ? MyToolsHeaderMode::editing
                                                     : MyToolsHeaderMode::normal;
    // Hiding or moving a tile changes the content but not the mode, so the header and its buttons
    // survive those refreshes. A new header is made when loading ends and when an edit starts or
    // stops.
    if (header_ && int(mode) == headerMode_)
        return;
    headerMode_ = int(mode);
    AppHeaderOptions options;
    options.title = u"My Tools"_s;
    options.helpSections = MyToolsScreenState::helpSections();
    options.favourite = MyToolsScreenState::favourite();
    // The handlers hold this guarded pointer by value, so a click that arrives after the state is
    // gone does nothing.
    const QPointer<MyToolsScreenState> state(state_);
    if (mode == MyToolsHeaderMode::editing) {
        QToolButton* reset = headerTextButton(u"restart_alt"_s, u"Reset"_s, u"myToolsResetButton"_s);
        connect(reset, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->resetToDefault(), u"MyToolsScreenState.resetToDefault"_s);
        });
        QToolButton* done = headerTextButton(u"check"_s, u"Done"_s, u"myToolsDoneButton"_s);
        connect(done, &QToolButton::clicked, this, [state] {
            if (state)
                runInBackground(state->saveEdit(), u"MyToolsScreenState.saveEdit"_s);
        });
        QToolButton* cancel = headerActionButton(u"close"_s, u"Cancel"_s, u"myToolsCancelButton"_s);
        connect(cancel, &QToolButton::clicked, this, [state] {
            if (state)
                state->cancelEdit();
        });
        options.actions = {reset, done, cancel};
    } else if (mode == MyToolsHeaderMode::normal) {
        QToolButton* customise = headerActionButton(u"tune"_s, u"Customise"_s, u"myToolsCustomiseButton"_s);
        connect(customise, &QToolButton::clicked, this, [state] {
            if (state)
                state->startEdit();
        });
        options.actions = {customise};
    }
    // The back arrow keeps the header's own behaviour in every mode: it
    // closes the hub at once, dropping an unsaved edit with it.
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"myToolsHeader"_s);
    header_ = swapAppHeader(layout_, header_, header);
}

void MyToolsScreen::refresh()
{
    rebuildHeader();
    // Made without a parent; it gets its owner further down, when it is placed in the scroll area.
    auto* content = new QWidget;
    content->setObjectName(u"myToolsContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    if (state_->loading()) {
        auto* spinner = new Spinner(content);
        spinner->setObjectName(u"myToolsSpinner"_s);
        // Equal stretches above and below keep the spinner in the vertical middle. In the other
        // modes a single stretch at the end pushes the content to the top.
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        column->addWidget(state_->editing() ? editorView(content) : toolsView(content));
        column->addStretch(1);
    }
    // The old content goes later: the click that led here may belong to it.
    // Hidden at once, its live cards stop drawing; deleted, they end their
    // queries.
    QWidget* old = scroll_->takeWidget();
    // Read before the old content is hidden, since hiding a widget moves the focus away from it.
    // At the first call there is no old content and this is false.
    const bool focusWasInside = old && old->isAncestorOf(QApplication::focusWidget());
    // setWidget() deletes a widget that is still installed, on the spot. takeWidget() has already
    // handed the old one back to this method, which is what allows its deletion to be put off.
    scroll_->setWidget(boundedColumn(content, PageWidth::List));
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Points to the inner content, not to what boundedColumn() returned, because card() searches
    // below it.
    content_ = content;
    // A pressed eye or card goes with the old content; the keys stay here.
    if (focusWasInside)
        setFocus(Qt::OtherFocusReason);
}

QWidget* MyToolsScreen::toolsView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QPointer<MyToolsScreenState> state(state_);
    // The ids come in the layout's order, and a hidden tool is left out. An id that is not in the
    // table is passed over without leaving a gap.
    for (const QString& id : state_->visibleTools()) {
        const ToolDef* tool = toolById(id);
        if (!tool)
            continue;
        // The handler keeps its own copy of the id, as the loop variable is gone long before a
        // tap.
        QWidget* card = myToolsCard(
            *tool,
            [state, id] {
                if (state)
                    state->openTool(id);
            },
            view);
        card->setObjectName(u"toolCard_"_s + id);
        column->addWidget(card);
    }
    // Leads into edit mode, where the eye of a hidden tile brings it back.
    if (!state_->hidden().isEmpty()) {
        QToolButton* restore = hiddenTilesButton(int(state_->hidden().size()), view);
        connect(restore, &QToolButton::clicked, this, [state] {
            if (state)
                state->startEdit();
        });
        column->addWidget(restore, 0, Qt::AlignHCenter);
    }
    return view;
}

QWidget* MyToolsScreen::editorView(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const QPointer<MyToolsScreenState> state(state_);
    auto* editor = new TileLayoutEditor(u"My Tools \u00b7 drag to reorder \u00b7 tap eye to hide or show"_s,
        state_->editOrder(), state_->editHidden(),
        [&colors](const QString& id, QWidget* row) -> QWidget* {
            return iconBadge(toolById(id)->icon, 18, colors.primaryContainer, colors.onPrimaryContainer, row);
        },
        [](const QString& id) { return toolById(id)->title; }, parent);
    editor->setObjectName(u"myToolsEditor"_s);
    // The editor only asks for a change. The state makes it and emits changed(), and refresh()
    // then puts a new editor in place of this one while its signal is still being handled; that is
    // why old content is deleted later and not at once.
    connect(editor, &TileLayoutEditor::toggleRequested, this, [state](const QString& id) {
        if (state)
            state->toggleHidden(id);
    });
    // Both numbers are passed on as they come, so they must be positions in the order given by
    // editOrder(), hidden tools included.
    connect(editor, &TileLayoutEditor::moveRequested, this, [state](int from, int to) {
        if (state)
            state->moveTile(from, to);
    });
    return editor;
}

} // namespace orvello
