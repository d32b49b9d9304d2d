/*
 * Draws one meal plan as a grid of day sections and turns clicks into calls on a
 * MenuPlannerDetailState, which holds the plan and its meals and does the writing. Data comes back
 * by signal: mealsChanged redraws the days, planChanged the header as well, and both redraws build
 * new widgets from what the state holds at that moment. Tiles and "Add" buttons open menus built
 * for that one opening, whose entries start the state's coroutines in the background. When such a
 * coroutine needs an answer from the person it calls one of the prompts set here, which open the
 * dialogs. Dialogs and coroutines can outlast the screen, so the callbacks hold it through a
 * QPointer and test that first.
 */
#include "app/features/menu_planner/screens/menu_planner_detail_screen.h"

#include "app/features/cookbook/screens/recipe_tap_frame.h"
#include "app/features/menu_planner/screens/menu_planner_recipe_picker.h"
#include "app/features/menu_planner/widgets/menu_plan_dates_dialog.h"
#include "app/features/shopping/widgets/shop_picker_field.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Each slot row has a layout of its own, so a fixed caption width is what lines the meals up from
// row to row.
constexpr int kMenuDetailSlotLabelWidth = 96;
// Below this width a day takes the whole column; above it two days stand
// side by side, so a wide window shows most of a week at once.
constexpr int kMenuDetailTwoColumnWidth = 1040;

std::vector<HelpSection> menuDetailHelpSections()
{
    return {
        {u"restaurant_menu"_s, u"Adding Meals"_s,
            u"Tap any meal slot (breakfast, lunch, dinner, snacks) to assign a meal. Choose a recipe from your cook book or type a free-text description."_s},
        {u"people"_s, u"Serving Sizes"_s,
            u"Adjust the number of servings per meal. The ingredient quantities in any shopping list generated from this plan will scale accordingly."_s},
        {u"shopping_cart"_s, u"Generate Shopping List"_s,
            u"Tap the shopping cart icon to generate a shopping list from all the recipes in this plan. Choose a shop and period, and the ingredients are added automatically."_s},
        {u"picture_as_pdf"_s, u"Export as PDF"_s, u"Tap the PDF icon to export the full weekly plan as a printable PDF."_s},
        {u"edit"_s, u"Editing the Plan"_s, u"Tap the edit icon to rename the plan or change its start and end dates."_s},
    };
}

QLabel* menuDetailCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

// The shared row menus draw a destructive entry ("Remove") in red.
RowAction menuDetailEntry(const MenuMenuEntry& entry, const QString& objectName, std::function<void()> run)
{
    RowAction action;
    action.objectName = objectName;
    action.text = entry.text;
    action.icon = icon(entry.iconName);
    action.iconName = entry.iconName;
    action.destructive = entry.destructive;
    action.run = std::move(run);
    return action;
}

// Object names for the entries of a meal's menu, by which a single entry can be found whatever its
// text says. The switch has no default, so a compiler that checks enum switches can point out an
// action added later; the empty name after it is for a value outside the enum.
QString menuDetailActionName(MenuMealAction action)
{
    switch (action) {
    case MenuMealAction::viewRecipe:
        return u"viewRecipeAction"_s;
    case MenuMealAction::change:
        return u"changeMealAction"_s;
    case MenuMealAction::setServings:
        return u"setServingsAction"_s;
    case MenuMealAction::remove:
        return u"removeMealAction"_s;
    }
    return {};
}

} // namespace

MenuPlannerDetailScreen::MenuPlannerDetailScreen(MealPlan plan, QWidget* parent)
    : MenuPlannerDetailScreen(std::move(plan), defaultMenuPlannerDetailBackend(), parent)
{
}

// The order matters: the prompts and the widgets need state_, and state_ is a child of the screen,
// so it goes when the screen goes.
MenuPlannerDetailScreen::MenuPlannerDetailScreen(MealPlan plan, MenuPlannerDetailBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"menuPlannerDetailScreen"_s);
    state_ = new MenuPlannerDetailState(std::move(plan), std::move(backend), this);
    state_->setPrompts(defaultPrompts());
    build();
    // New meals leave the header alone. A changed plan can bring a new name and new dates, so it
    // redraws both parts.
    connect(state_, &MenuPlannerDetailState::mealsChanged, this, &MenuPlannerDetailScreen::rebuildDays);
    connect(state_, &MenuPlannerDetailState::planChanged, this, [this] {
        rebuildHeader();
        rebuildDays();
    });
    // Last, so that the first delivery finds the signals connected and a grid to redraw. Until
    // then the days stand there with empty slots.
    state_->start();
}

MenuPlannerDetailScreen::~MenuPlannerDetailScreen() = default;

// Takes the banner and navigation prompts from defaultMenuPlannerDetailPrompts and adds the five
// that open dialogs. The state copies a prompt before it waits on it, so a prompt can still be
// running after the screen is gone; that is why each one holds a QPointer and not `this`.
MenuPlannerDetailPrompts MenuPlannerDetailScreen::defaultPrompts()
{
    MenuPlannerDetailPrompts prompts = defaultMenuPlannerDetailPrompts();
    const QPointer<MenuPlannerDetailScreen> self(this);
    prompts.pickRecipe = [self](std::vector<Recipe> recipes) -> QCoro::Task<std::optional<Recipe>> {
        // The outer lambda is a plain function that hands back a task. The "no answer" task comes
        // from an inner coroutine without captures, because a coroutine lambda reads its captures
        // from the closure object, which may be gone by the time it resumes.
        if (!self)
            return []() -> QCoro::Task<std::optional<Recipe>> { co_return std::nullopt; }();
        return showMenuRecipePicker(std::move(recipes), self->window());
    };
    prompts.askNote = [self](MenuNoteDialogInput input) -> QCoro::Task<std::optional<QString>> {
        TextInputDialogOptions options;
        options.title = input.title;
        options.initialText = input.text;
        options.placeholder = u"e.g. Pasta bake"_s;
        options.confirmText = u"Save"_s;
        options.parent = self ? self->window() : nullptr;
        return showTextInputDialog(std::move(options));
    };
    // The answer comes back as the text typed; MenuPlannerDetailState::setServings parses it and
    // drops what is not a positive whole number.
    prompts.askServings = [self](int initial) -> QCoro::Task<std::optional<QString>> {
        TextInputDialogOptions options;
        options.title = u"Set servings"_s;
        options.label = u"Number of servings"_s;
        options.initialText = QString::number(initial);
        options.confirmText = u"Save"_s;
        options.parent = self ? self->window() : nullptr;
        return showTextInputDialog(std::move(options));
    };
    prompts.askGenerate = [self]() -> QCoro::Task<std::optional<MenuGenerateAnswer>> {
        if (!self)
            return []() -> QCoro::Task<std::optional<MenuGenerateAnswer>> { co_return std::nullopt; }();
        return showAppDialog<MenuGenerateAnswer>(self->makeGenerateDialog());
    };
    prompts.editPlan = [self](MealPlan plan, MenuPlanSave save) -> QCoro::Task<> {
        MenuPlanDatesDialogOptions options;
        options.title = u"Edit plan"_s;
        options.confirmText = u"Save"_s;
        options.name = plan.name;
        options.start = plan.startDate;
        options.end = plan.endDate;
        options.onConfirm = std::move(save);
        options.parent = self ? self->window() : nullptr;
        // The options go in as a parameter and so live in the coroutine's own frame. Captured,
        // they would sit in a temporary closure that is destroyed at the end of this statement,
        // while the dialog is still open. The dialog's result can be dropped, since saving happens
        // through onConfirm.
        return [](MenuPlanDatesDialogOptions o) -> QCoro::Task<> {
            static_cast<void>(co_await showMenuPlanDatesDialog(std::move(o)));
        }(std::move(options));
    };
    return prompts;
}

// Lays out the header at index 0 and the scrolling body below it, which takes all the spare
// height. Runs once, from the constructor; later changes go through rebuildHeader and rebuildDays,
// which reuse layout_ and days_.
void MenuPlannerDetailScreen::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildHeader();

    auto* body = new QWidget(this);
    layout_->addWidget(body, 1);
    const ScrollPage page = makeScrollPage(body, QMargins(16, 12, 16, 24), 0, PageWidth::Grid);
    daysHolder_ = new QWidget(page.content);
    daysHolder_->setObjectName(u"menuPlanDays"_s);
    // The holder is watched, not the screen, because the column count depends on the width left to
    // the days inside the page's margins. Resize events can arrive before days_ is set, which the
    // check at the top of rebuildDays allows for.
    daysHolder_->installEventFilter(this);
    days_ = new QGridLayout(daysHolder_);
    days_->setContentsMargins(0, 0, 0, 0);
    days_->setHorizontalSpacing(24);
    days_->setVerticalSpacing(0);
    page.column->addWidget(daysHolder_);
    // Takes the height the days leave over, so that a short plan stays at the top.
    page.column->addStretch(1);
    rebuildDays();
}

// Makes a whole new header from the current plan, so title and date range cannot drift apart. The
// first call comes from build, when header_ is still null; later ones come with planChanged.
void MenuPlannerDetailScreen::rebuildHeader()
{
    const MealPlan& plan = state_->plan();
    AppHeaderOptions options;
    options.title = plan.name;
    options.subtitle = plan.dateRangeLabel();
    options.helpSections = menuDetailHelpSections();
    const QPointer<MenuPlannerDetailScreen> self(this);
    QToolButton* edit = headerActionButton(u"edit"_s, u"Edit plan details"_s, u"editPlanButton"_s);
    connect(edit, &QToolButton::clicked, this, [self] {
        if (self)
            runInBackground(self->state_->editPlan(), u"MenuPlannerDetailScreen.editPlan"_s, log::recipes());
    });
    QToolButton* cart = headerActionButton(u"shopping_cart"_s, u"Generate shopping list"_s, u"generateListButton"_s);
    connect(cart, &QToolButton::clicked, this, [self] {
        if (self)
            runInBackground(
                self->state_->generateShoppingList(), u"MenuPlannerDetailScreen.generateShoppingList"_s, log::recipes());
    });
    QToolButton* pdf = headerActionButton(u"picture_as_pdf"_s, u"Export as PDF"_s, u"exportPdfButton"_s);
    connect(pdf, &QToolButton::clicked, this, [self] {
        if (self)
            runInBackground(self->state_->exportPdf(), u"MenuPlannerDetailScreen.exportPdf"_s, log::recipes());
    });
    options.actions = {edit, cart, pdf};
    auto* next = new AppHeader(std::move(options), this);
    next->setObjectName(u"menuPlanHeader"_s);
    // Index 0 keeps the header above the body, and header_ remembers the one that the next call
    // has to replace.
    header_ = swapAppHeader(layout_, header_, next, 0);
}

bool MenuPlannerDetailScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == daysHolder_ && event->type() == QEvent::Resize) {
        // A holder 1039 wide gives one column and 1040 gives two. The days are rebuilt when that
        // count changes and not on each resize event, of which dragging a window edge sends a
        // great many.
        const int columns = daysHolder_->width() >= kMenuDetailTwoColumnWidth ? 2 : 1;
        if (columns != columns_) {
            columns_ = columns;
            rebuildDays();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Throws the grid's contents away and fills it again from the state: the notice about unshowable
// dates if there is one, then the days, then the meals outside the plan's dates. `index` counts
// the cells used so far and gives each section its place.
void MenuPlannerDetailScreen::rebuildDays()
{
    if (!days_)
        return;
    clearLayoutLater(days_);
    // One sheet for every band and tile: a week holds dozens of them, and
    // each sheet of its own would be parsed again on every delivery.
    const ColorScheme& colors = AppThemes::current().colors;
    // The %1 to %6 are filled by one arg call in the order of its arguments. The outsideBand
    // colour has to follow the rule shared with dayBand: both selectors weigh the same, so the
    // later one wins. "today" and "menuMealTile" are dynamic properties that Qt matches when it
    // styles a widget, which is why daySection and mealTile set them while building; changing one
    // later would need the widget styled again.
    const QString sheet
        = u"QLabel#dayBand, QLabel#outsideBand { background: %1; color: %2; padding: 8px 14px; border-radius: 8px;"
          u" font-weight: 600; }"
          u" QLabel#outsideBand { color: %3; }"
          u" QLabel#dayBand[today=\"true\"] { background: %4; color: %5; }"
          u" QFrame[menuMealTile=\"true\"] { background: %4; border-radius: 10px; }"
          u" QFrame[menuMealTile=\"true\"]:focus { border: 2px solid %6; }"
          u" QLabel#mealText, QLabel#mealServings { color: %5; }"_s.arg(cssColor(colors.surfaceContainerHigh),
              cssColor(colors.onSurface), cssColor(colors.onSurfaceVariant), cssColor(colors.primaryContainer),
              cssColor(colors.onPrimaryContainer), cssColor(colors.primary));
    // Setting a sheet makes Qt style the holder and everything in it again, so it is skipped while
    // the colours are the same.
    if (daysHolder_->styleSheet() != sheet)
        daysHolder_->setStyleSheet(sheet);
    // Both columns are set each time because a grid layout keeps its stretch factors when its
    // items go. Without the reset to 0, going from two columns to one would leave half the width
    // to an empty second column.
    for (int c = 0; c < 2; ++c)
        days_->setColumnStretch(c, c < columns_ ? 1 : 0);
    int index = 0;
    if (state_->datesUnshowable()) {
        auto* line = new QLabel(QString::fromUtf8(MenuPlannerDetailState::kUnshowableDates), daysHolder_);
        line->setObjectName(u"unshowableDates"_s);
        line->setWordWrap(true);
        setTextStyle(line, TextRole::bodyLarge);
        setTextTone(line, TextTone::muted);
        line->setContentsMargins(0, 8, 0, 16);
        days_->addWidget(line, 0, 0, 1, columns_, Qt::AlignTop);
        // Counts the notice as one full row. The day list is empty in this case, so the outside
        // section lands in row 1: (1 + 1 - 1) / 1 with one column, (2 + 2 - 1) / 2 with two.
        index = columns_;
    }
    for (const QDateTime& day : state_->days()) {
        // Fills row by row: with two columns, index 3 goes to row 1, column 1.
        days_->addWidget(daySection(day, daysHolder_), index / columns_, index % columns_, Qt::AlignTop);
        ++index;
    }
    if (!state_->outsideMeals().empty()) {
        // Rounds up to the first row with nothing in it. Seven days in two columns fill rows 0 to
        // 3, the last one by half, and (7 + 2 - 1) / 2 gives row 4; rounding down would put this
        // section on top of the seventh day.
        const int row = (index + columns_ - 1) / columns_;
        days_->addWidget(outsideSection(daysHolder_), row, 0, 1, columns_, Qt::AlignTop);
    }
}

// One day: its heading and a row for each type in kMealTypes, including those without meals, since
// an empty slot still needs its "Add" button. The "day" property carries the date, so a section
// can be told from its neighbours without reading its label.
QWidget* MenuPlannerDetailScreen::daySection(const QDateTime& day, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(u"daySection"_s);
    section->setProperty("day", day.date());
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const bool today = state_->isToday(day);
    auto* band = new QLabel(MenuPlannerDetailState::dayLabel(day), section);
    band->setObjectName(u"dayBand"_s);
    band->setProperty("today", today);
    setTextStyle(band, TextRole::titleSmall);
    column->addWidget(band);
    for (const MealType slot : kMealTypes)
        column->addWidget(slotRow(mealTypeLabel(slot), state_->mealsFor(day, slot), std::pair(day, slot), section));
    column->addSpacing(4);
    column->addWidget(new Divider(section));
    column->addSpacing(8);
    return section;
}

// Meals whose day the plan does not cover, or all of them when its dates cannot be listed. Each
// gets a row of its own that names its day and slot, as there is no day heading to say it. They
// can be changed or removed here, but passing no addTo leaves out the "Add" button.
QWidget* MenuPlannerDetailScreen::outsideSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(u"outsideSection"_s);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* band = new QLabel(QString::fromUtf8(MenuPlannerDetailState::kOutsideHeading), section);
    band->setObjectName(u"outsideBand"_s);
    setTextStyle(band, TextRole::titleSmall);
    column->addWidget(band);
    for (const PlannedMeal& meal : state_->outsideMeals()) {
        // dayLabel reads the date in whatever zone the time carries, so the conversion comes
        // first. A meal at 22:00 UTC is at 01:00 the next day in UTC+3, and the label has to name
        // the same local day that the state sorted it by.
        const QString label = MenuPlannerDetailState::dayLabel(meal.date.toLocalTime()) + u"\n"_s + mealTypeLabel(meal.mealType);
        column->addWidget(slotRow(label, {meal}, std::nullopt, section));
    }
    column->addSpacing(4);
    column->addWidget(new Divider(section));
    return section;
}

// A caption with the meals stacked beside it. `addTo` decides what else the row can do: with a day
// and slot it gets the "Add" button and a context menu for that slot, without one it just shows
// its meals.
QWidget* MenuPlannerDetailScreen::slotRow(const QString& label, const std::vector<PlannedMeal>& meals,
    std::optional<std::pair<QDateTime, MealType>> addTo, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new RecipeTapFrame(parent);
    row->setObjectName(u"slotRow"_s);
    if (addTo)
        row->setProperty("slot", mealTypeName(addTo->second));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 3, 0, 3);
    line->setSpacing(12);
    auto* caption = new QLabel(label, row);
    caption->setObjectName(u"slotLabel"_s);
    caption->setFixedWidth(kMenuDetailSlotLabelWidth);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextStyle(caption, TextRole::labelMedium);
    setTextTone(caption, TextTone::muted);
    caption->setContentsMargins(0, 6, 0, 0);
    line->addWidget(caption, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    for (const PlannedMeal& meal : meals)
        stack->addWidget(mealTile(meal, row));
    if (addTo) {
        // Copied out because the callbacks below run long after addTo is gone.
        const QDateTime day = addTo->first;
        const MealType slot = addTo->second;
        auto* add = new QPushButton(icon(u"add"_s, colors.primary), u"Add"_s, row);
        add->setObjectName(u"addSlotButton"_s);
        // A quiet button: a week holds 28 of them, and the meals are what
        // the eye should find.
        setButtonVariant(add, ButtonVariant::text);
        add->setIconSize(QSize(18, 18));
        add->setCursor(Qt::PointingHandCursor);
        // The visible text is the same on all these buttons, so a screen reader needs the slot's
        // name to tell them apart.
        add->setAccessibleName(u"Add "_s + mealTypeLabel(slot));
        const QPointer<MenuPlannerDetailScreen> self(this);
        connect(add, &QPushButton::clicked, this, [self, add, day, slot] {
            if (self && add)
                self->popup(self->assignMenu(day, slot, add), add->mapToGlobal(QPoint(0, add->height())));
        });
        // The same menu as the button's, but opened at the point the row reports; the button opens
        // it along its own lower edge.
        row->onMenu = [self, row, day, slot](QPoint at) {
            if (self)
                self->popup(self->assignMenu(day, slot, row), at);
        };
        stack->addWidget(add, 0, Qt::AlignLeft);
    }
    line->addLayout(stack, 1);
    return row;
}

// One meal as a card. A click on it, its context menu and the "more" button all open a menu from
// mealMenu; they differ in where it appears and which widget is its parent.
QWidget* MenuPlannerDetailScreen::mealTile(const PlannedMeal& meal, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* tile = new RecipeTapFrame(parent);
    tile->setObjectName(u"mealTile"_s);
    tile->setProperty("mealId", meal.id);
    tile->setProperty("menuMealTile", true);
    tile->setCursor(Qt::PointingHandCursor);
    // Lets the Tab key reach the tile as well as a click; the :focus border in the sheet from
    // rebuildDays shows where the focus is.
    tile->setFocusPolicy(Qt::StrongFocus);
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(12, 4, 6, 4);
    line->setSpacing(8);
    auto* text = new QLabel(meal.displayText(), tile);
    text->setObjectName(u"mealText"_s);
    text->setWordWrap(true);
    setTextStyle(text, TextRole::bodyMedium);
    if (!meal.isRecipeMeal()) {
        // Notes are set in italics to tell them from recipes. The font is read back after
        // setTextStyle, so the slant is added to the label's current font and does not replace it.
        QFont italic = text->font();
        italic.setItalic(true);
        text->setFont(italic);
    }
    line->addWidget(text, 1);
    const QString servings = MenuPlannerDetailState::servingsText(meal);
    if (!servings.isEmpty()) {
        auto* label = new QLabel(servings, tile);
        label->setObjectName(u"mealServings"_s);
        setTextStyle(label, TextRole::labelMedium);
        line->addWidget(label);
    }
    auto* more = new QToolButton(tile);
    more->setObjectName(u"mealMoreButton"_s);
    more->setIcon(icon(u"more_vert"_s, colors.onPrimaryContainer));
    more->setToolTip(u"Meal options"_s);
    more->setAutoRaise(true);
    line->addWidget(more);
    auto* chevron = iconLabel(u"chevron_right"_s, 18, colors.onPrimaryContainer, tile);
    chevron->setObjectName(u"mealChevron"_s);
    line->addWidget(chevron);
    auto* actions = new RowActions(tile);
    actions->addButton(more);

    const QPointer<MenuPlannerDetailScreen> self(this);
    // `meal` refers into a list that the state clears and refills with the next delivery, so the
    // callbacks keep a copy.
    const PlannedMeal copy = meal;
    tile->onClick = [self, tile, copy] {
        if (self)
            self->popup(self->mealMenu(copy, tile), tile->mapToGlobal(QPoint(0, tile->height())));
    };
    tile->onMenu = [self, tile, copy](QPoint at) {
        if (self)
            self->popup(self->mealMenu(copy, tile), at);
    };
    // Built on the click: a menu held per tile would be rebuilt with every
    // delivery for nothing.
    connect(more, &QToolButton::clicked, this, [self, more, copy] {
        if (self && more)
            self->popup(self->mealMenu(copy, more), more->mapToGlobal(QPoint(0, more->height())));
    });
    return tile;
}

// Builds the menu without showing it; popup does that. Each entry carries its own copy of the
// meal, so it acts on the meal as it was when the menu was built, even if a delivery replaces the
// tile meanwhile. The state decides which entries there are and what they say.
QMenu* MenuPlannerDetailScreen::mealMenu(const PlannedMeal& meal, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"mealMenu"_s);
    const QPointer<MenuPlannerDetailScreen> self(this);
    std::vector<RowAction> entries;
    for (const MenuMealAction action : MenuPlannerDetailState::mealActions(meal)) {
        entries.push_back(menuDetailEntry(MenuPlannerDetailState::mealEntry(meal, action), menuDetailActionName(action),
            [self, meal, action] {
                if (self)
                    runInBackground(self->state_->runMealAction(meal, action), u"MenuPlannerDetailScreen.mealMenu"_s,
                        log::recipes());
            }));
    }
    addRowActions(menu, entries);
    return menu;
}

// The counterpart of mealMenu for an empty place: its entries carry a day and slot and end in
// runAssignAction, where a new meal is made.
QMenu* MenuPlannerDetailScreen::assignMenu(const QDateTime& day, MealType slot, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"assignMenu"_s);
    const QPointer<MenuPlannerDetailScreen> self(this);
    std::vector<RowAction> entries;
    for (const MenuAssignAction action : MenuPlannerDetailState::assignActions()) {
        const QString name = action == MenuAssignAction::fromCookbook ? u"chooseFromCookbookAction"_s : u"addNoteAction"_s;
        entries.push_back(menuDetailEntry(MenuPlannerDetailState::assignEntry(action), name, [self, day, slot, action] {
            if (self)
                runInBackground(self->state_->runAssignAction(day, slot, action), u"MenuPlannerDetailScreen.assignMenu"_s,
                    log::recipes());
        }));
    }
    addRowActions(menu, entries);
    return menu;
}

void MenuPlannerDetailScreen::popup(QMenu* menu, const QPoint& globalPos)
{
    if (!menu)
        return;
    // A menu serves one opening. Without this it would stay behind as a child of its tile or
    // button, one more for each click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec, so no nested event loop runs inside the click handler.
    menu->popup(globalPos);
}

// Asks for shop and period. The caller shows the dialog and gets its answer: none for "Cancel", a
// MenuGenerateAnswer for "Generate".
AppDialog* MenuPlannerDetailScreen::makeGenerateDialog()
{
    auto* dialog = new AppDialog(u"Generate shopping list"_s, window());
    dialog->setObjectName(u"menuGenerateDialog"_s);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* explanation = new QLabel(
        u"Ingredients from all recipes in this plan will be combined and added to a new shopping list."_s, body);
    explanation->setObjectName(u"generateExplanation"_s);
    explanation->setWordWrap(true);
    setTextStyle(explanation, TextRole::bodyMedium);
    setTextTone(explanation, TextTone::muted);
    column->addWidget(explanation);
    auto* shop = new ShopPickerField(body);
    shop->setObjectName(u"shopPicker"_s);
    column->addWidget(shop);
    column->addWidget(menuDetailCaption(u"Period"_s, body));
    auto* period = new QComboBox(body);
    period->setObjectName(u"periodField"_s);
    period->setAccessibleName(u"Period"_s);
    for (const ShoppingPeriod p : kShoppingPeriods) {
        // The enum value travels as the item's data, so the answer depends neither on the order of
        // the list nor on the label.
        period->addItem(icon(shoppingPeriodIcon(p), shoppingPeriodColour(p)), shoppingPeriodLabel(p), static_cast<int>(p));
        // Weekly is the preselected period. The item has just been appended, so its index is
        // count() - 1.
        if (p == ShoppingPeriod::weekly)
            period->setCurrentIndex(period->count() - 1);
    }
    column->addWidget(period);
    body->setMinimumWidth(420);
    dialog->setBody(body);
    const QPointer<AppDialog> guard(dialog);
    const QPointer<ShopPickerField> shopField(shop);
    const QPointer<QComboBox> periodBox(period);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    dialog->addButton(u"Generate"_s, ButtonVariant::filled, [guard, shopField, periodBox] {
        if (!guard || !shopField || !periodBox)
            return;
        // The fields are read at the click. A blank shop name is let through here:
        // MenuPlannerDetailState::generateShoppingList trims it and answers with a banner.
        MenuGenerateAnswer answer;
        answer.shopName = shopField->shopName();
        answer.period = static_cast<ShoppingPeriod>(periodBox->currentData().toInt());
        // The variant has to hold exactly a MenuGenerateAnswer, the type that askGenerate names
        // when it shows the dialog.
        guard->finishWith(QVariant::fromValue(answer));
    });
    shop->field()->setFocus();
    return dialog;
}

} // namespace orvello
