/*
 * Shows the meal plans as a scrolling column of cards under a header, or a page with a create
 * button when there are none. The state object holds the plans. Its plansChanged signal leads to
 * showPlans, which throws the cards away and builds new ones from the current list. Clicks travel
 * the other way: a card opens its plan through the state, while creating, duplicating and deleting
 * run as background coroutines that share one flag, so a second dialog cannot start while one is
 * open. The state is started by the first show event and not by the constructor.
 */
#include "app/features/menu_planner/screens/menu_planner_home_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

    // Side of the square badge in pixels. The style sheet uses half of it as the corner radius, 44
    // / 2 = 22, which turns the square into a circle.
    constexpr int kMenuPlannerHomeBadge = 44;

    // One plan: its badge, name and days, and the "⋮" menu that comes with
    // the pointer or the focus (a right click opens the same menu). The
    // Delete key stands in for the phone's swipe: it asks, and the card
    // stays until the live list drops the plan.
    class MenuPlannerHomeCard : public Card {
    public:
        // The labels take their text from `plan` here and no reference is kept, so a changed plan
        // needs a new card. `onDelete` must be callable, since the delete entry calls it without a
        // check.
        MenuPlannerHomeCard(const MealPlan& plan, std::function<void()> onDuplicate, std::function<void()> onDelete,
            QWidget* parent)
            : Card(parent)
            , onDelete_(std::move(onDelete))
        {
            setObjectName(u"menuPlanCard"_s);
            setClickable(true);
            setAccessibleName(plan.name);
            const ColorScheme& c = AppThemes::current().colors;
            auto* line = new QHBoxLayout(this);
            line->setContentsMargins(16, 12, 8, 12);
            line->setSpacing(14);

            auto* badge = iconLabel(u"calendar_month"_s, 22, c.onPrimaryContainer, this);
            badge->setObjectName(u"planBadge"_s);
            badge->setFixedSize(kMenuPlannerHomeBadge, kMenuPlannerHomeBadge);
            badge->setAlignment(Qt::AlignCenter);
            // The selector ties the style to the object name set above, so the two must change
            // together.
            badge->setStyleSheet(u"QLabel#planBadge { background: %1; border-radius: %2px; color: %3; }"_s.arg(
                cssColor(c.primaryContainer), QString::number(kMenuPlannerHomeBadge / 2), cssColor(c.onPrimaryContainer)));
            line->addWidget(badge, 0, Qt::AlignVCenter);

            auto* column = new QVBoxLayout;
            column->setSpacing(2);
            auto* name = new QLabel(plan.name, this);
            name->setObjectName(u"cardTitle"_s);
            setTextStyle(name, TextRole::titleMedium);
            column->addWidget(name);
            auto* days = new QLabel(plan.dateRangeLabel(), this);
            days->setObjectName(u"cardSubtitle"_s);
            setTextStyle(days, TextRole::bodyMedium);
            days->setStyleSheet(u"color: %1;"_s.arg(cssColor(c.onSurfaceVariant)));
            column->addWidget(days);
            line->addLayout(column, 1);

            menuButton_ = new QToolButton(this);
            menuButton_->setObjectName(u"cardMenuButton"_s);
            menuButton_->setIcon(icon(u"more_vert"_s, c.onSurfaceVariant));
            menuButton_->setIconSize(QSize(22, 22));
            menuButton_->setAutoRaise(true);
            // A plain click opens the menu at once. The style sheet below hides the small arrow Qt
            // would add to a button that has a menu.
            menuButton_->setPopupMode(QToolButton::InstantPopup);
            menuButton_->setToolTip(u"More"_s);
            menuButton_->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
            auto* menu = new QMenu(menuButton_);
            menu->setObjectName(u"planCardMenu"_s);
            RowAction duplicate;
            duplicate.objectName = u"duplicateEntry"_s;
            duplicate.text = u"Duplicate to next week"_s;
            duplicate.icon = icon(u"content_copy"_s);
            duplicate.run = std::move(onDuplicate);
            RowAction remove;
            remove.objectName = u"deleteEntry"_s;
            remove.text = u"Delete"_s;
            remove.iconName = u"delete"_s;
            remove.destructive = true;
            remove.separatorBefore = true;
            // The Delete key stands in for the phone's swipe.
            remove.shortcut = QKeySequence(Qt::Key_Delete);
            // Capturing `this` is enough here: the entries are a member of the card, and the menu
            // hangs below it through the button.
            remove.run = [this] { onDelete_(); };
            // Kept as a member because keyPressEvent looks for the Delete shortcut in the same
            // entries the menu is built from, so key and menu run the same code.
            entries_ = {std::move(duplicate), std::move(remove)};
            addRowActions(menu, entries_);
            // setMenu does not take ownership; the menu is freed because the button is its parent.
            menuButton_->setMenu(menu);
            line->addWidget(menuButton_, 0, Qt::AlignVCenter);
            (new RowActions(this))->addButton(menuButton_);
        }

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            // The row's own shortcuts come from its plain buttons; these
            // live in the ⋮ menu, so the card answers them itself.
            if (runRowShortcut(entries_, event)) {
                // An accepted key stops here and does not travel on to the parent widgets. Keys
                // that match no entry keep the behaviour of Card.
                event->accept();
                return;
            }
            Card::keyPressEvent(event);
        }

    private:
        std::function<void()> onDelete_;
        std::vector<RowAction> entries_;
        QToolButton* menuButton_ = nullptr;
    };

    // A big calendar, what is missing and how to start.
    QWidget* menuPlannerHomeEmpty(QPushButton** create, QWidget* parent)
    {
        // `create` is written through without a check, so it must not be null. The caller gets the
        // button this way and connects it itself.
        const ColorScheme& c = AppThemes::current().colors;
        auto* page = new QWidget(parent);
        page->setObjectName(u"menuPlannerEmpty"_s);
        auto* column = new QVBoxLayout(page);
        // Kept clear of the floating button in the bottom corner.
        column->setContentsMargins(24, 12, 24, FloatingActionButton::kSize + 24);
        column->setSpacing(8);
        // The spare height is split one part above and two below, so the content sits a little
        // over the middle: 300 spare pixels give 100 above and 200 below.
        column->addStretch(1);
        column->addWidget(iconLabel(u"calendar_month"_s, 80, withAlpha(c.primary, 0.55), page), 0, Qt::AlignHCenter);
        column->addSpacing(4);
        auto* title = new QLabel(u"No plans yet"_s, page);
        title->setObjectName(u"emptyTitle"_s);
        setTextStyle(title, TextRole::titleLarge);
        column->addWidget(title, 0, Qt::AlignHCenter);
        auto* hint = new QLabel(u"Tap + to create your first meal plan"_s, page);
        hint->setObjectName(u"emptyHint"_s);
        setTextStyle(hint, TextRole::bodyMedium);
        hint->setStyleSheet(u"color: %1;"_s.arg(cssColor(c.onSurfaceVariant)));
        column->addWidget(hint, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        *create = new QPushButton(icon(u"add"_s, c.onPrimary), u"Create plan"_s, page);
        (*create)->setObjectName(u"emptyCreateButton"_s);
        (*create)->setCursor(Qt::PointingHandCursor);
        setButtonVariant(*create, ButtonVariant::filled);
        column->addWidget(*create, 0, Qt::AlignHCenter);
        column->addStretch(2);
        return page;
    }

} // namespace

MenuPlannerHomeScreen::MenuPlannerHomeScreen(QWidget* parent)
    : MenuPlannerHomeScreen(menuPlannerHomeBackend(), parent)
{
}

MenuPlannerHomeScreen::MenuPlannerHomeScreen(MenuPlannerHomeBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"MenuPlannerHomeScreen"_s);
    state_ = new MenuPlannerHomeState(std::move(backend), this);
    state_->setPrompts(defaultMenuPlannerHomePrompts(this));
    // build() comes before the first showPlans(), which needs the pages and the column. That
    // direct call picks a page without waiting for a signal.
    build();
    connect(state_, &MenuPlannerHomeState::plansChanged, this, &MenuPlannerHomeScreen::showPlans);
    showPlans();
}

MenuPlannerHomeScreen::~MenuPlannerHomeScreen() = default;

std::vector<HelpSection> MenuPlannerHomeScreen::helpSections()
{
    return {
        {u"add_circle"_s, u"Creating a Plan"_s,
            u"Tap + to create a new meal plan. Give it a name and set a start and end date \u2014 typically a week."_s},
        {u"touch_app"_s, u"Opening a Plan"_s,
            u"Tap any plan card to open it and start filling in meals for each day."_s},
        {u"content_copy"_s, u"Duplicating a Plan"_s,
            u"Use the card menu to duplicate an existing plan. The copy includes the same date range and meal layout "
            u"\u2014 useful for repeating a favourite week."_s},
        {u"delete"_s, u"Deleting a Plan"_s,
            u"Swipe a plan card or use the card menu to delete it. Deleted plans cannot be recovered."_s},
    };
}

void MenuPlannerHomeScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = u"Menu Planner"_s;
    options.subtitle = u"Your weekly meal plans"_s;
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"menuPlannerHomeHeader"_s);
    layout->addWidget(header_);

    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(body_);
    empty_ = menuPlannerHomeEmpty(&emptyCreate_, pages_);
    connect(emptyCreate_, &QPushButton::clicked, this, &MenuPlannerHomeScreen::openCreateDialog);
    pages_->addWidget(empty_);

    scroll_ = new QScrollArea(pages_);
    scroll_->setObjectName(u"planCardsScroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll_);
    inner->setObjectName(u"planCards"_s);
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(12, 16, 12, FloatingActionButton::kSize + 24);
    column_->setSpacing(10);
    // This stretch stays the last item of the column: it pushes the cards to the top, and
    // showPlans inserts in front of it.
    column_->addStretch(1);
    scroll_->setWidget(boundedColumn(inner, PageWidth::List));
    pages_->addWidget(scroll_);
    bodyLayout->addWidget(pages_);
    layout->addWidget(body_, 1);

    // The button is in no layout, so showEvent and resizeEvent have to place it. Being created
    // after the pages, it is stacked above them.
    addButton_ = new FloatingActionButton(u"add"_s, QString(), body_);
    addButton_->setObjectName(u"newPlanButton"_s);
    addButton_->setToolTip(u"New plan"_s);
    addButton_->setAccessibleName(u"New plan"_s);
    connect(addButton_, &QAbstractButton::clicked, this, &MenuPlannerHomeScreen::openCreateDialog);
}

std::vector<Card*> MenuPlannerHomeScreen::cards() const
{
    std::vector<Card*> out;
    // Gives the cards from top to bottom. The stretch at the end has no widget, so its cast gives
    // null and it is skipped.
    for (int i = 0; i < column_->count(); ++i)
        if (auto* card = qobject_cast<Card*>(column_->itemAt(i)->widget()))
            out.push_back(card);
    return out;
}

void MenuPlannerHomeScreen::showPlans()
{
    const std::vector<MealPlan>& plans = state_->plans();
    if (plans.empty()) {
        // There is no return yet: the old cards still have to be removed below, and shown_
        // emptied.
        pages_->setCurrentWidget(empty_);
    }
    // The cards are drawn anew for every delivery, another computer's too:
    // the person stays where they had scrolled to, and the focus stays on
    // the plan it was on.
    const int kept = scroll_->verticalScrollBar()->value();
    // The focus is remembered by plan id because positions can shift: if a new plan arrives above
    // the focused one, its index goes from 1 to 2, but the id still finds it.
    QString focusedId;
    const std::vector<Card*> before = cards();
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Index i means the same plan in `before` and in shown_, because shown_ still holds the
        // previous list. The focus is read before hide(), which would take it away.
        if (before[i]->hasFocus() && i < shown_.size())
            focusedId = shown_[i].id;
        // deleteLater waits for the event loop, so the card is hidden now to keep it from being
        // seen beside its replacement. The delay also lets a card finish its own event handler.
        before[i]->hide();
        before[i]->deleteLater();
        column_->removeWidget(before[i]);
    }
    // Must follow the loop above, which reads the old ids. The next redraw matches its cards
    // against this copy.
    shown_ = plans;
    if (plans.empty())
        return;
    const QPointer<MenuPlannerHomeScreen> self(this);
    for (const MealPlan& plan : plans) {
        auto* card = new MenuPlannerHomeCard(
            plan,
            [self, plan] {
                if (self)
                    self->openDuplicateDialog(plan);
            },
            [self, plan] {
                if (self)
                    self->openDeleteDialog(plan);
            },
            column_->parentWidget());
        connect(card, &Card::clicked, this, [this, plan] { state_->openPlan(plan); });
        // The last index belongs to the stretch. With no cards count() is 1, so the first goes to
        // 0 and the next to 1, which keeps the order of the list.
        column_->insertWidget(column_->count() - 1, card);
        if (!focusedId.isEmpty() && plan.id == focusedId)
            card->setFocus(Qt::OtherFocusReason);
    }
    pages_->setCurrentWidget(scroll_);
    if (kept > 0) {
        // A scroll bar clamps its value to its range, so the new cards are laid out first. If the
        // list got shorter, a kept 600 with a range ending at 400 becomes 400.
        scroll_->widget()->layout()->activate();
        scroll_->verticalScrollBar()->setValue(kept);
    }
}

namespace {

    // Clears the screen's flag when the dialog's flow ends, unless the
    // screen went first.
    struct MenuPlannerHomeOpenFlag {
        QPointer<MenuPlannerHomeScreen> screen;
        // Points at a member of the screen, so it may be written only while `screen` is not null.
        bool* flag;
        ~MenuPlannerHomeOpenFlag()
        {
            if (screen)
                *flag = false;
        }
    };

    // `flow` is taken by value so that the lambda and its captures live in this coroutine's frame
    // until the flow ends; a reference would dangle after the first suspension.
    QCoro::Task<> menuPlannerHomeRun(
        QPointer<MenuPlannerHomeScreen> screen, bool* flag, std::function<QCoro::Task<>()> flow)
    {
        *flag = true;
        // Resetting in a destructor also covers a flow that ends with an exception, which would
        // otherwise leave the flag set and block later dialogs.
        const MenuPlannerHomeOpenFlag reset {screen, flag};
        co_await flow();
    }

} // namespace

void MenuPlannerHomeScreen::openCreateDialog()
{
    // The floating button and the empty page's button both lead here. The flag is set before the
    // flow first suspends, so a second click finds it true.
    if (dialogOpen_)
        return;
    const QPointer<MenuPlannerHomeState> state(state_);
    runInBackground(menuPlannerHomeRun(this, &dialogOpen_, [state]() -> QCoro::Task<> {
        if (state)
            co_await state->createPlan();
    }),
        u"MenuPlannerHomeState.createPlan"_s);
}

void MenuPlannerHomeScreen::openDuplicateDialog(const MealPlan& plan)
{
    if (dialogOpen_)
        return;
    const QPointer<MenuPlannerHomeState> state(state_);
    // `plan` is copied into the flow. The reference comes from a closure held by the card, and a
    // redraw while the dialog is open deletes that card.
    runInBackground(menuPlannerHomeRun(this, &dialogOpen_, [state, plan]() -> QCoro::Task<> {
        if (state)
            co_await state->duplicatePlan(plan);
    }),
        u"MenuPlannerHomeState.duplicatePlan"_s);
}

void MenuPlannerHomeScreen::openDeleteDialog(const MealPlan& plan)
{
    // The menu entry and the Delete key both arrive here, so a repeated key press while the
    // question is open does nothing.
    if (dialogOpen_)
        return;
    const QPointer<MenuPlannerHomeState> state(state_);
    runInBackground(menuPlannerHomeRun(this, &dialogOpen_, [state, plan]() -> QCoro::Task<> {
        if (state)
            co_await state->confirmDelete(plan);
    }),
        u"MenuPlannerHomeState.confirmDelete"_s);
}

void MenuPlannerHomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    addButton_->placeInCorner();
    // Showing the screen again must not start the state twice, so started_ is set before the call.
    // With startsOnShow_ false, nothing is started here.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

void MenuPlannerHomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    addButton_->placeInCorner();
}

} // namespace orvello
