#include "app/features/todo/screens/todo_home_screen.h"

#include "app/features/todo/dialogs/todo_list_dialogs.h"
#include "app/features/todo/screens/todo_calendar_screen.h"
#include "app/features/todo/screens/todo_list_detail_screen.h"
#include "app/features/todo/screens/todo_list_members_screen.h"
#include "app/features/todo/screens/todo_self_export_import_screen.h"
#include "app/features/todo/widgets/todo_list_card_delegate.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/home_body.h"
#include "app/shared/widgets/placeholder_page.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// For slots, which return at once and leave the page's task running; where labels that task for
// runInBackground().
void push(QWidget* page, const QString& where) { runInBackground(pushPage(page), where); }

} // namespace

// The order matters: the model and the connections in build() need state_, and updateView() uses
// the header buttons and body_ that build() creates. The last call sets the first view without
// waiting for a signal.
ToDoHomeScreen::ToDoHomeScreen(std::optional<QString> householdId, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"ToDoHomeScreen"_s);
    state_ = new TodoHomeState(std::move(householdId), this);
    // The prompts are in place before state_->start() can run, as that waits for showEvent().
    state_->setPrompts(defaultTodoHomePrompts(this));
    model_ = new TodoHomeListModel(state_, this);
    build();
    connect(state_, &TodoHomeState::listsChanged, this, &ToDoHomeScreen::updateView);
    connect(state_, &TodoHomeState::chromeChanged, this, &ToDoHomeScreen::updateView);
    updateView();
}

ToDoHomeScreen::~ToDoHomeScreen() = default;

std::vector<HelpSection> ToDoHomeScreen::helpSections()
{
    return {
        {u"add"_s, u"Creating a List"_s,
            u"Tap + to create a new to-do list. Give it a name and choose an accent colour to distinguish it at a "
            u"glance."_s},
        {u"palette"_s, u"Colour Coding"_s,
            u"Each list has its own accent colour shown on the card and used as a highlight throughout the task "
            u"view."_s},
        {u"edit"_s, u"Renaming & Deleting"_s,
            u"Tap the edit icon on a list card to rename it or change its colour. Use the delete icon to remove the "
            u"list and all its tasks permanently."_s},
        {u"calendar_month"_s, u"Calendar View"_s,
            u"Tap the calendar icon in the header to see all tasks across all lists laid out by their start and due "
            u"dates."_s},
        {u"sort"_s, u"Sorting"_s,
            u"Use the sort icon to order tasks within any list by default order, start date, due date, priority or "
            u"status."_s},
    };
}

// Uses no instance data: updateView() passes this function itself, not its result, to showGuide().
EmptyStateGuideOptions ToDoHomeScreen::guideOptions()
{
    EmptyStateGuideOptions o;
    o.icon = u"check_box"_s;
    o.title = u"Welcome to My To Do Lists"_s;
    o.description = u"Stay on top of everything with personal task lists, or share them with a group so the whole "
                    u"team stays in sync."_s;
    o.points = {
        {u"trending_up"_s, u"Track progress"_s,
            u"Move tasks through Not Started \u2192 In Progress \u2192 Completed to keep everyone up to date."_s},
        {u"group"_s, u"Shared lists"_s,
            u"Link a list to a group and all members can view, add and update tasks in real time."_s},
        {u"calendar_month"_s, u"Calendar view"_s, u"See tasks by due date across all your lists in a single calendar."_s},
        {u"list"_s, u"Multiple lists"_s,
            u"Create separate lists for work, home, projects or anything else you need to track."_s},
    };
    o.hint = u"Tap + to create your first list"_s;
    return o;
}

FavouriteConfig ToDoHomeScreen::favourite()
{
    FavouriteConfig config;
    config.id = u"todo"_s;
    config.label = u"To Do Lists"_s;
    config.iconName = u"check_box"_s;
    config.routeKey = u"todo"_s;
    return config;
}

// Creates the layout first because buildHeader() inserts into it. The signals are connected last,
// once both ends exist.
void ToDoHomeScreen::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    buildHeader();

    // This callback sets list_ and delegate_, and the connections below use both, so it has to
    // have run by the time the HomeBody constructor returns.
    body_ = new HomeBody(
        [this](QWidget* pages) {
            list_ = new TaskListView(pages);
            list_->setObjectName(u"todoHomeList"_s);
            list_->setModel(model_);
            delegate_ = new TodoListCardDelegate(model_, list_);
            list_->setItemDelegate(delegate_);
            delegate_->installRowActions(list_);
            // Room for the floating button plus 24 pixels, so that the last card can be scrolled
            // out from under it.
            list_->setBottomRoom(FloatingActionButton::kSize + 24);
            list_->setStyleSheet(u"QListView { background: transparent; }"_s);
            return list_;
        },
        this);
    layout_->addWidget(body_, 1);

    connect(delegate_, &TodoListCardDelegate::openRequested, this, &ToDoHomeScreen::openList);
    connect(delegate_, &TodoListCardDelegate::moveUpRequested, state_, &TodoHomeState::moveUp);
    connect(delegate_, &TodoListCardDelegate::moveDownRequested, state_, &TodoHomeState::moveDown);
    connect(delegate_, &TodoListCardDelegate::actionChosen, this, &ToDoHomeScreen::runCardAction);
    // A drag passes through three objects: the delegate asks for it, the list view carries it out,
    // and the state hears of its start, its end and the drop. The new order is thus the state's to
    // make, in moveList().
    connect(delegate_, &TodoListCardDelegate::dragRequested, list_, &TaskListView::startRowDrag);
    connect(list_, &TaskListView::dragBegan, state_, &TodoHomeState::dragStarted);
    connect(list_, &TaskListView::dragFinished, state_, &TodoHomeState::dragEnded);
    connect(list_, &TaskListView::rowDropped, state_, &TodoHomeState::moveList);

    fab_ = body_->addButton();
    fab_->setObjectName(u"addListButton"_s);
    fab_->setToolTip(u"New list"_s);
    connect(fab_, &QAbstractButton::clicked, this, &ToDoHomeScreen::openCreateDialog);
}

// Builds the header once, with its buttons for all views. The button pointers are kept in members
// because updateHeader() shows and hides them later, after the options have been moved into the
// header.
void ToDoHomeScreen::buildHeader()
{
    AppHeaderOptions options;
    options.title = u"To Do Lists"_s;
    options.helpSections = helpSections();
    options.favourite = favourite();
    auto* calendar = headerActionButton(u"calendar_month"_s, u"Calendar view"_s, u"calendarButton"_s, Qt::white);
    // Each click makes a new calendar screen, so its selected day and month do not carry over from
    // the last visit.
    connect(calendar, &QToolButton::clicked, this, [] { push(new TodoCalendarScreen, u"ToDoHomeScreen.calendar"_s); });
    options.actions << calendar;
    calendarButton_ = calendar;

    auto* menuButton = headerActionButton(u"import_export"_s, u"Export / Import"_s, u"exportImportButton"_s, Qt::white);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton);
    // The value ties an entry to its branch in runHeaderEntry(), so the strings in both places
    // must match. The inner lambda copies it because it outlives this function, while the outer
    // one may capture by reference, being called only here.
    const auto entry = [&](const QString& iconName, const QString& text, const QString& value) {
        auto* action = new QAction(icon(iconName), text, menu);
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, value] { runHeaderEntry(value); });
        return action;
    };
    menu->addAction(entry(u"picture_as_pdf"_s, u"Export all as PDF"_s, u"export_pdf"_s));
    menu->addAction(entry(u"table_chart"_s, u"Export all as CSV"_s, u"export_csv"_s));
    menu->addSeparator();
    menu->addAction(entry(u"data_object"_s, u"Export / Import (JSON)"_s, u"self_io"_s));
    // Both admin actions are made here but not yet added to the menu; updateHeader() does that for
    // admins. The menu is their parent, so they survive being removed from its list of actions and
    // can be added again.
    adminSeparator_ = new QAction(menu);
    adminSeparator_->setSeparator(true);
    adminEntry_ = entry(u"admin_panel_settings"_s, u"Export / Import lists (Admin)"_s, u"admin_io"_s);
    menuButton->setMenu(menu);
    options.actions << menuButton;
    menuButton_ = menuButton;

    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"todoHomeHeader"_s);
    layout_->insertWidget(0, header_);
}

void ToDoHomeScreen::updateHeader()
{
    // One header for every view, its buttons shown or hidden: a new header
    // at each change of view cost the home another layout and repaint of
    // the whole screen when its first lists arrived.
    const TodoHomeView view = state_->view();
    // The welcome view hides both buttons, the cards view shows both, and any other view leaves
    // just the calendar.
    calendarButton_->setVisible(view != TodoHomeView::welcome);
    menuButton_->setVisible(view == TodoHomeView::cards);
    QMenu* menu = menuButton_->menu();
    // The menu's own content records whether the entry is shown, so no extra flag is needed.
    // updateView() runs at every state signal, and this leaves the menu alone unless the admin
    // status has changed.
    const bool listed = menu->actions().contains(adminEntry_);
    if (state_->isAdmin() && !listed) {
        menu->addAction(adminSeparator_);
        menu->addAction(adminEntry_);
    } else if (!state_->isAdmin() && listed) {
        menu->removeAction(adminSeparator_);
        menu->removeAction(adminEntry_);
    }
}

// Can run any number of times, as it derives everything from the current state. Every view other
// than cards gets the guide, with a fixed button instead of a draggable one.
void ToDoHomeScreen::updateView()
{
    updateHeader();
    const TodoHomeView view = state_->view();
    if (view == TodoHomeView::cards) {
        body_->showCards();
        body_->setButtonDraggable(true);
    } else {
        // Stays empty outside the welcome view, so the guide gets a continue action only where
        // there is a welcome to dismiss.
        std::function<void()> onContinue;
        if (view == TodoHomeView::welcome) {
            // The guide holds on to this callback, so it tracks the screen through a QPointer and
            // does nothing once the screen is gone.
            onContinue = [self = QPointer<ToDoHomeScreen>(this)] {
                if (self)
                    runInBackground(self->state_->dismissWelcome(), u"TodoHomeState.dismissWelcome"_s);
            };
        }
        body_->showGuide(&ToDoHomeScreen::guideOptions, std::move(onContinue), u"todoHomeGuide"_s);
        body_->setButtonDraggable(false);
    }
    // Comes last, after the page and the button's draggable setting have been settled for this
    // view.
    body_->placeButton();
}

// Qt sends a show event each time the screen reappears, and started_ limits the start to one.
// While startsOnShow_ is false the flag stays unset, so a later show can still start the state.
void ToDoHomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

void ToDoHomeScreen::openCreateDialog()
{
    // One New list dialog at a time: a second press would write twice.
    if (createOpen_)
        return;
    // Set before the task is launched, so a second click is turned away even while the first
    // dialog is still being prepared.
    createOpen_ = true;
    TodoListDialogContext context;
    context.parent = window();
    context.householdId = state_->householdId();
    context.householdMemberIds = state_->householdMemberIds();
    // The lambda captures nothing and takes the screen and context as parameters on purpose.
    // Parameters are stored in the coroutine's frame, whereas captures would belong to the
    // temporary lambda and be gone after the first suspension.
    runInBackground(
        [](QPointer<ToDoHomeScreen> self, TodoListDialogContext c) -> QCoro::Task<> {
            // Clears the flag from a destructor, so it is reset whether the dialog ends normally
            // or throws; otherwise the button would stay dead. The QPointer covers a screen
            // destroyed while the dialog was open.
            struct Reset {
                QPointer<ToDoHomeScreen> screen;
                ~Reset()
                {
                    if (screen)
                        screen->createOpen_ = false;
                }
            } reset{self};
            co_await showCreateListDialog(std::move(c));
        }(QPointer<ToDoHomeScreen>(this), std::move(context)),
        u"ToDoHomeScreen.createListDialog"_s);
}

void ToDoHomeScreen::openList(int row)
{
    // The row comes from the view and is checked against the current lists; one that no longer
    // fits is ignored. With 3 lists, rows 0 to 2 pass.
    if (row < 0 || row >= state_->shownLists().size())
        return;
    const TodoList& list = state_->shownLists()[row];
    push(new TodoListDetailScreen(list.id, list.name, list.colorValue), u"ToDoHomeScreen.openList"_s);
}

// The two exports run as tasks of the state, while the JSON and admin entries open a page. A value
// that matches no branch does nothing.
void ToDoHomeScreen::runHeaderEntry(const QString& value)
{
    if (value == u"export_pdf")
        runInBackground(state_->exportAllToPdf(), u"TodoHomeState.exportAllToPdf"_s);
    else if (value == u"export_csv")
        runInBackground(state_->exportAllToCsv(), u"TodoHomeState.exportAllToCsv"_s);
    else if (value == u"self_io")
        push(new TodoSelfExportImportScreen, u"ToDoHomeScreen.selfExportImport"_s);
    else if (value == u"admin_io")
        // The operators' transfer screen is not built yet.
        push(new PlaceholderPage(u"To-Do Export / Import"_s, u"TodoExportImportScreen"_s),
            u"ToDoHomeScreen.adminExportImport"_s);
}

void ToDoHomeScreen::runCardAction(int row, TodoListAction action)
{
    if (row < 0 || row >= state_->shownLists().size())
        return;
    // Takes a copy, and from here on the actions work with this list rather than the row, whose
    // meaning changes when the lists are reordered.
    const TodoList list = state_->shownLists()[row];
    // Has no default, so a compiler that warns about unhandled enumerators can point here when an
    // action is added.
    switch (action) {
    case TodoListAction::edit: {
        // The household's id and members are read when the dialog is opened, as in
        // openCreateDialog(), and travel with the context.
        TodoListDialogContext context;
        context.parent = window();
        context.householdId = state_->householdId();
        context.householdMemberIds = state_->householdMemberIds();
        runInBackground(showEditListDialog(std::move(context), list), u"ToDoHomeScreen.editListDialog"_s);
        return;
    }
    case TodoListAction::members:
        push(new TodoListMembersScreen(list), u"ToDoHomeScreen.members"_s);
        return;
    case TodoListAction::exportPdf:
        runInBackground(state_->exportPdf(list), u"TodoHomeState.exportPdf"_s);
        return;
    case TodoListAction::exportCsv:
        runInBackground(state_->exportCsv(list), u"TodoHomeState.exportCsv"_s);
        return;
    case TodoListAction::importCsv:
        runInBackground(state_->importCsv(list), u"TodoHomeState.importCsv"_s);
        return;
    case TodoListAction::remove:
        runInBackground(state_->deleteListDialog(list), u"TodoHomeState.deleteListDialog"_s);
        return;
    }
}

} // namespace orvello
