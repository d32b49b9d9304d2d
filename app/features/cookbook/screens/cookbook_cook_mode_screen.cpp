/*
 * Shows a recipe one step at a time in large type on a dark full-screen page, with step timers and
 * ingredients to tick off. Clicks go to CookbookCookModeState, which answers with two signals:
 * stepChanged rebuilds the step's widgets, changed only refreshes what is already there. The bars
 * are built once and live as long as the screen, while the step's widgets are replaced at each
 * move. Full screen follows the Navigator and is undone when the screen is covered or destroyed.
 * Finishing records the cooking first, then shows a closing dialog, then closes the screen.
 */
#include "app/features/cookbook/screens/cookbook_cook_mode_screen.h"

#include "app/features/cookbook/screens/recipe_tap_frame.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/elided_line.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/wrap_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Cook mode is dark whatever the app's theme: it is read from across a
// kitchen, often in a dim one.
const QColor kCookBody(0xFF121212);
// Background of a timer panel that is not done, and the track of the progress bar.
const QColor kCookPanel(0xFF2A2A2A);
const QColor kCookNavBand(0xFF1E1E1E);
const QColor kCookLightText(0xFFECECEC);
// For text that should stand back: the step heading and ticked ingredients. Outlined buttons take
// it as their edge.
const QColor kCookMutedText(0xFF9E9E9E);
const QColor kCookGreen(0xFF2E7D32);
// Readable as text on the near-black body.
const QColor kCookDoneGreen(0xFF66BB6A);
// Background of the timer panel once its time is up.
const QColor kCookDonePanel(0xFF1B3320);

constexpr int kStepTextSize = 28;
constexpr int kTimerTextSize = 56;

// Returns a fragment that ends in a semicolon, so callers can append a colour or other properties
// directly.
QString cookFontCss(int pixelSize, int weight)
{
    return u"font-family: '%1'; font-size: %2px; font-weight: %3;"_s.arg(
        AppThemes::fontFamily(), QString::number(pixelSize), QString::number(weight));
}

// The icon and the corner radius are both half the side, which makes the square a circle: a side
// of 52 gives a 26 px icon and a radius of 26. The tip doubles as the accessible name, since the
// button has no text.
QToolButton* cookRoundButton(const QString& objectName, const QString& iconName, const QString& tip, int side,
    const QColor& background, const QColor& foreground, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(iconName, foreground));
    button->setIconSize(QSize(side / 2, side / 2));
    button->setFixedSize(side, side);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: %2px; }"
                          "QToolButton:hover { background: %3; }"
                          "QToolButton:disabled { background: %4; }"_s.arg(cssColor(background),
                              QString::number(side / 2), cssColor(background.lighter(130)),
                              cssColor(withAlpha(background, 0.35))));
    return button;
}

// With outlined set, the background argument has no effect: the fill is transparent, the edge is
// muted grey and hovering adds a faint white. An empty icon name gives a button with text only.
QPushButton* cookButton(const QString& objectName, const QString& text, const QString& iconName,
    const QColor& background, const QColor& foreground, bool outlined, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    if (!iconName.isEmpty()) {
        button->setIcon(icon(iconName, foreground));
        button->setIconSize(QSize(20, 20));
    }
    const QString fill = outlined ? u"transparent"_s : cssColor(background);
    const QString edge = outlined ? cssColor(kCookMutedText) : cssColor(background);
    // The rules select by object name, so the name has to be unique among these buttons and usable
    // as a style sheet id. The minimum height of 24 plus 8 px of padding above and below gives 40,
    // which a radius of 20 rounds off at the ends.
    button->setStyleSheet(
        u"QPushButton#%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 20px; padding: 8px 22px; "
        "min-height: 24px; %5 }"
        "QPushButton#%1:hover { background: %6; }"
        "QPushButton#%1:disabled { background: transparent; color: %7; border-color: %7; }"_s.arg(objectName, fill,
            cssColor(foreground), edge, cookFontCss(15, QFont::Medium),
            outlined ? cssColor(withAlpha(Qt::white, 0.08)) : cssColor(background.lighter(115)),
            cssColor(withAlpha(Qt::white, 0.25))));
    return button;
}

} // namespace

// The state is a child of the screen, so Qt deletes it along with the screen.
CookbookCookModeScreen::CookbookCookModeScreen(Recipe recipe, RecipeRepository repo, QWidget* parent)
    : QWidget(parent)
    , state_(new CookbookCookModeState(std::move(recipe), std::move(repo), this))
{
    setObjectName(u"CookbookCookModeScreen"_s);
    // Must come before the first buildStep(), which needs the column that build() creates.
    build();
    connect(state_, &CookbookCookModeState::stepChanged, this, &CookbookCookModeScreen::buildStep);
    connect(state_, &CookbookCookModeState::changed, this, &CookbookCookModeScreen::refresh);
    connect(&Navigator::instance(), &Navigator::topChanged, this, &CookbookCookModeScreen::followNavigator);
    buildStep();
    refresh();
}

// Runs before the child objects are deleted, so state_ is still valid here.
CookbookCookModeScreen::~CookbookCookModeScreen()
{
    state_->stop();
    // The host window outlives the screen and would otherwise stay full screen.
    leaveFullScreen();
}

void CookbookCookModeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, for instance after being hidden; the state is started on
    // the first show only.
    if (!started_) {
        started_ = true;
        state_->start();
    }
    // A topChanged that came before the screen was visible had no effect, so the current top is
    // checked again now.
    followNavigator(Navigator::instance().top());
}

// Full screen needs both: being on top of the Navigator and being visible. When another page
// covers this one the window goes back to its earlier state, and it returns to full screen once
// this page is on top again.
void CookbookCookModeScreen::followNavigator(QWidget* top)
{
    if (top == this && isVisible())
        enterFullScreen();
    else
        leaveFullScreen();
}

// Does nothing when the host is already held, so repeated calls cannot save the full-screen state
// as the one to restore.
void CookbookCookModeScreen::enterFullScreen()
{
    QWidget* host = Navigator::instance().hostWindow();
    if (!host || fullScreenWindow_ == host)
        return;
    // If the host has changed, the old window is restored before its saved state is overwritten.
    leaveFullScreen();
    fullScreenWindow_ = host;
    windowStateBefore_ = host->windowState();
    // Adds the flag to the existing ones, so a maximized window is still marked maximized and
    // comes back that way.
    host->setWindowState(windowStateBefore_ | Qt::WindowFullScreen);
}

void CookbookCookModeScreen::leaveFullScreen()
{
    if (!fullScreenWindow_)
        return;
    QWidget* host = fullScreenWindow_;
    // Cleared before the window changes, so a nested call during that change finds nothing left to
    // restore.
    fullScreenWindow_ = nullptr;
    host->setWindowState(windowStateBefore_);
}

// Falls back to closing the widget itself when the Navigator reports that it did not close this
// page.
void CookbookCookModeScreen::closeCookMode()
{
    if (!Navigator::instance().close(this))
        close();
}

void CookbookCookModeScreen::build()
{
    // A plain QWidget subclass paints a style sheet background only with this attribute. The rule
    // names the screen's id, so the colour is not applied to its children.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"#CookbookCookModeScreen { background: %1; }"_s.arg(cssColor(kCookBody)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());

    // Without steps only the top bar and a notice are made. The timers bar, progress bar, step
    // column and navigation stay unbuilt, which is why buildStep() and the refresh methods test
    // their pointers first.
    if (!state_->hasSteps()) {
        auto* none = new QLabel(CookbookCookModeState::noStepsText(), this);
        none->setObjectName(u"cookNoSteps"_s);
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(cookFontCss(18, QFont::Normal) + u" color: white;"_s);
        layout->addWidget(none, 1);
        return;
    }

    layout->addWidget(buildTimersBar());
    progress_ = new QProgressBar(this);
    progress_->setObjectName(u"cookProgress"_s);
    progress_->setTextVisible(false);
    // The bar takes whole numbers, so progress is shown in thousandths; see refreshNav().
    progress_->setRange(0, 1000);
    progress_->setFixedHeight(4);
    progress_->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 0; }"
                             "QProgressBar::chunk { background: %2; }"_s.arg(
                                 cssColor(kCookPanel), cssColor(AppThemes::current().colors.primary.lighter(140))));
    layout->addWidget(progress_);
    layout->addWidget(buildStepArea(), 1);
    layout->addWidget(buildNavBar());
}

// Built for a recipe without steps too, so Back and Finish are there in both cases. Back closes at
// once, while Finish goes through finish().
QWidget* CookbookCookModeScreen::buildTopBar()
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* bar = new QFrame(this);
    bar->setObjectName(u"cookTopBar"_s);
    bar->setStyleSheet(u"#cookTopBar { background: %1; }"_s.arg(cssColor(colors.primary)));
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);

    auto* back = new QToolButton(bar);
    back->setObjectName(u"cookBackButton"_s);
    back->setIcon(icon(u"arrow_back"_s, Qt::white));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(44, 44);
    back->setAutoRaise(true);
    back->setToolTip(u"Back"_s);
    back->setAccessibleName(u"Back"_s);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(u"QToolButton { border: none; border-radius: 22px; } QToolButton:hover { background: %1; }"_s.arg(
        cssColor(withAlpha(Qt::white, 0.12))));
    // Leaving asks nothing and records nothing.
    connect(back, &QToolButton::clicked, this, &CookbookCookModeScreen::closeCookMode);
    row->addWidget(back);

    auto* title = new ElidedLine(bar);
    title->setObjectName(u"cookTitle"_s);
    title->setFullText(state_->recipe().title);
    title->setStyleSheet(cookFontCss(20, QFont::Medium) + u" color: white;"_s);
    row->addWidget(title, 1);

    auto* finish = new QPushButton(u"Finish"_s, bar);
    finish->setObjectName(u"cookTopFinish"_s);
    finish->setCursor(Qt::PointingHandCursor);
    finish->setStyleSheet(u"QPushButton#cookTopFinish { background: transparent; color: white; border: none; "
                          "border-radius: 18px; padding: 8px 16px; %1 }"
                          "QPushButton#cookTopFinish:hover { background: %2; }"_s.arg(
                              cookFontCss(15, QFont::DemiBold), cssColor(withAlpha(Qt::white, 0.12))));
    // The click starts a coroutine and does not wait for it; runInBackground() is given a name and
    // a log category to go with it.
    QPointer<CookbookCookModeScreen> self(this);
    connect(finish, &QPushButton::clicked, this, [self] {
        if (self)
            runInBackground(self->finish(), u"CookbookCookModeScreen.finish"_s, log::recipes());
    });
    row->addWidget(finish);
    return bar;
}

// Makes the empty band. refreshTimersBar() fills in the entries and decides when the band shows,
// so the row layout is kept in timerEntriesRow_ for swapping the entries later.
QWidget* CookbookCookModeScreen::buildTimersBar()
{
    const ColorScheme& colors = AppThemes::current().colors;
    timersBar_ = new QFrame(this);
    timersBar_->setObjectName(u"cookTimersBar"_s);
    timersBar_->setStyleSheet(u"#cookTimersBar { background: %1; }"_s.arg(cssColor(colors.primary.darker(115))));
    auto* band = new QVBoxLayout(timersBar_);
    band->setContentsMargins(0, 0, 0, 0);
    // The band spans the window; its entries line up with the step's column.
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(32, 6, 32, 6);
    row->setSpacing(12);
    // Aligned to the top so that the icon stays beside the first line when the entries wrap.
    row->addWidget(iconLabel(u"timer"_s, 22, Qt::white, inner), 0, Qt::AlignTop | Qt::AlignLeft);
    timerEntries_ = new WrapRow(16, inner);
    timerEntries_->setObjectName(u"cookTimerEntries"_s);
    row->addWidget(timerEntries_, 1);
    band->addWidget(boundedColumn(inner, PageWidth::List, timersBar_));
    timerEntriesRow_ = row;
    // Hidden from the start, as no entry exists until a refresh finds a running timer.
    timersBar_->hide();
    return timersBar_;
}

// Creates only the scrolling frame and keeps its content widget and column; buildStep() puts the
// step into them.
QWidget* CookbookCookModeScreen::buildStepArea()
{
    auto* area = new QWidget(this);
    area->setObjectName(u"cookStepArea"_s);
    // The step reads best in a column a person can follow across: on a wide
    // screen a line of large type would run the whole width.
    const ScrollPage page = makeScrollPage(area, QMargins(32, 28, 32, 28), 16, PageWidth::List);
    page.scroll->setStyleSheet(
        u"QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 40px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s.arg(
            cssColor(withAlpha(Qt::white, 0.28))));
    // The viewport and the page inside it would otherwise paint the palette's light or dark ground
    // over the screen's own dark body.
    page.scroll->viewport()->setAutoFillBackground(false);
    page.scroll->widget()->setAutoFillBackground(false);
    stepContent_ = page.content;
    stepColumn_ = page.column;
    return area;
}

// Throws away the whole step and makes the current one anew: heading, text, timer panel if the
// step has one, then ingredients if there are any. It runs once from the constructor and then at
// each stepChanged.
void CookbookCookModeScreen::buildStep()
{
    if (!stepColumn_)
        return;
    // Only the nav bar moves between steps, never a widget of the step
    // itself, so the old step can go at once.
    while (QLayoutItem* item = stepColumn_->takeAt(0)) {
        // Spacings and stretches have no widget; deleting the null pointer they give is harmless.
        delete item->widget();
        delete item;
    }
    // These pointed into the panel just deleted. A step without a timer leaves them null, and
    // refreshTimerPanel() takes a null panel as nothing to do.
    timerPanel_ = nullptr;
    timerIcon_ = nullptr;
    timerText_ = nullptr;
    timerStart_ = nullptr;
    timerPause_ = nullptr;
    timerPlay_ = nullptr;
    timerReset_ = nullptr;
    const RecipeStep* step = state_->currentStep();
    if (!step)
        return;

    auto* heading = new QLabel(state_->headingText(*step), stepContent_);
    heading->setObjectName(u"cookStepHeading"_s);
    heading->setStyleSheet(cookFontCss(16, QFont::DemiBold) + u" color: %1; letter-spacing: 1px;"_s.arg(cssColor(kCookMutedText)));
    stepColumn_->addWidget(heading);

    auto* text = new QLabel(step->text, stepContent_);
    text->setObjectName(u"cookStepText"_s);
    // The recipe's text is shown as typed, so characters such as < are not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(cookFontCss(kStepTextSize, QFont::Normal) + u" color: white; line-height: 140%;"_s);
    stepColumn_->addWidget(text);

    if (step->timerSeconds) {
        stepColumn_->addSpacing(8);
        stepColumn_->addWidget(buildTimerPanel(stepContent_));
    }

    const std::vector<RecipeIngredient> ingredients = state_->currentIngredients();
    // The heading goes with the list: a step without ingredients shows neither.
    if (!ingredients.empty()) {
        stepColumn_->addSpacing(12);
        auto* title = new QLabel(u"Ingredients"_s, stepContent_);
        title->setObjectName(u"cookIngredientsHeading"_s);
        title->setStyleSheet(cookFontCss(20, QFont::DemiBold) + u" color: white;"_s);
        stepColumn_->addWidget(title);
        auto* list = new QWidget(stepContent_);
        list->setObjectName(u"cookIngredients"_s);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const RecipeIngredient& ingredient : ingredients)
            rows->addWidget(ingredientRow(ingredient, list));
        stepColumn_->addWidget(list);
    }
    // Takes up the spare height, so a short step stays at the top.
    stepColumn_->addStretch(1);
    // The new widgets have no timer text, tick marks or ingredient colours yet; refreshing fills
    // them in.
    refresh();
}

// Needs a current step, which buildStep() has checked before calling. All four buttons are made at
// once, and refreshTimerPanel() shows those that fit the timer's phase.
QWidget* CookbookCookModeScreen::buildTimerPanel(QWidget* parent)
{
    timerPanel_ = new QFrame(parent);
    timerPanel_->setObjectName(u"cookTimerPanel"_s);
    auto* row = new QHBoxLayout(timerPanel_);
    row->setContentsMargins(24, 18, 24, 18);
    row->setSpacing(20);
    timerIcon_ = new QLabel(timerPanel_);
    timerIcon_->setObjectName(u"cookTimerIcon"_s);
    timerIcon_->setFixedSize(48, 48);
    timerIcon_->setAlignment(Qt::AlignCenter);
    row->addWidget(timerIcon_);
    timerText_ = new QLabel(timerPanel_);
    timerText_->setObjectName(u"cookTimerText"_s);
    // Noto Sans' figures are all one width, so the time does not jitter as
    // it counts down.
    row->addWidget(timerText_, 1);

    const QColor primary = AppThemes::current().colors.primary;
    // Start has a label because it stands alone before the timer has run; the round buttons
    // replace it afterwards.
    timerStart_ = cookButton(u"cookTimerStart"_s, u"Start"_s, u"play_arrow"_s, primary.lighter(130), Qt::white, false,
        timerPanel_);
    timerPause_ = cookRoundButton(u"cookTimerPause"_s, u"pause"_s, u"Pause"_s, 52, primary.lighter(130), Qt::white,
        timerPanel_);
    timerPlay_ = cookRoundButton(u"cookTimerPlay"_s, u"play_arrow"_s, u"Resume"_s, 52, primary.lighter(130), Qt::white,
        timerPanel_);
    timerReset_ = cookRoundButton(u"cookTimerReset"_s, u"replay"_s, u"Reset"_s, 52, QColor(0xFF424242), Qt::white,
        timerPanel_);
    row->addWidget(timerStart_);
    row->addWidget(timerPause_);
    row->addWidget(timerPlay_);
    row->addWidget(timerReset_);

    // The buttons act on the step shown when they were made: moving on
    // makes new ones.
    const RecipeStep step = *state_->currentStep();
    // The handlers hold a copy of the step or its id, so they do not depend on which step is
    // current when clicked. Start and reset take the whole step, pause and resume only its id.
    QPointer<CookbookCookModeState> state(state_);
    connect(timerStart_, &QPushButton::clicked, this, [state, step] {
        if (state)
            state->startTimer(step);
    });
    connect(timerPause_, &QToolButton::clicked, this, [state, id = step.id] {
        if (state)
            state->pauseTimer(id);
    });
    connect(timerPlay_, &QToolButton::clicked, this, [state, id = step.id] {
        if (state)
            state->resumeTimer(id);
    });
    connect(timerReset_, &QToolButton::clicked, this, [state, step] {
        if (state)
            state->resetTimer(step);
    });
    return timerPanel_;
}

// Makes a row without its tick, glyph or text style; refreshIngredients() adds those on the
// refresh that ends buildStep(). The whole frame reacts to a tap, not just the mark.
QWidget* CookbookCookModeScreen::ingredientRow(const RecipeIngredient& ingredient, QWidget* parent)
{
    auto* row = new RecipeTapFrame(parent);
    row->setObjectName(u"cookIngredient_"_s + ingredient.id);
    // refreshIngredients() recognises the rows by this property and reads the id back from it.
    row->setProperty("cookIngredientId", ingredient.id);
    row->setCursor(Qt::PointingHandCursor);
    // The object name differs for each ingredient, so the style rule selects by this shared
    // property instead.
    row->setProperty("cookRow", true);
    row->setStyleSheet(u"QFrame[cookRow=\"true\"] { border-radius: 10px; } QFrame[cookRow=\"true\"]:hover { background: %1; }"_s.arg(
        cssColor(withAlpha(Qt::white, 0.06))));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    auto* mark = new QLabel(row);
    mark->setObjectName(u"cookIngredientMark"_s);
    mark->setFixedSize(28, 28);
    mark->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark);
    auto* text = new QLabel(ingredient.displayText(), row);
    text->setObjectName(u"cookIngredientText"_s);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    QPointer<CookbookCookModeState> state(state_);
    row->onClick = [state, id = ingredient.id] {
        if (state)
            state->toggleIngredient(id);
    };
    return row;
}

// Safe to call at any time after build(), as each part checks for its widgets. It changes no
// state, so it can run on every beat of a timer.
void CookbookCookModeScreen::refresh()
{
    refreshTimersBar();
    refreshTimerPanel();
    refreshIngredients();
    refreshNav();
}

// Keeps one entry per active timer, each with its text and a pause button, and writes the current
// times into them.
void CookbookCookModeScreen::refreshTimersBar()
{
    if (!timersBar_)
        return;
    timersBar_->setVisible(state_->anyTimerRunning());
    const std::vector<CookActiveTimer> timers = state_->activeTimers();
    // The key joins step id and order, so step "a" with order 2 gives "a#2". A timer that starts,
    // ends or changes place alters the list and brings new entries.
    QStringList ids;
    for (const CookActiveTimer& t : timers)
        ids << t.stepId + u'#' + QString::number(t.order);

    // A beat changes only the figures; the entries are made again only when
    // the set of running timers changes.
    if (ids != shownTimerIds_) {
        // Remembered before the rebuild, so that later beats with the same timers skip it.
        shownTimerIds_ = ids;
        // A row of entries is made whole: the pause that asked for this may
        // be one of the old row's buttons, so that row goes only later, and
        // its names go now, so that only the new entries are found by name.
        auto* entries = new WrapRow(16, timerEntries_->parentWidget());
        entries->setObjectName(u"cookTimerEntries"_s);
        timerEntriesRow_->replaceWidget(timerEntries_, entries);
        timerEntries_->hide();
        for (QObject* old : timerEntries_->findChildren<QObject*>())
            old->setObjectName(QString());
        timerEntries_->setObjectName(QString());
        timerEntries_->deleteLater();
        timerEntries_ = entries;
        QPointer<CookbookCookModeState> state(state_);
        for (const CookActiveTimer& t : timers) {
            auto* entry = new QWidget;
            entry->setObjectName(u"cookActiveTimer_"_s + t.stepId);
            auto* row = new QHBoxLayout(entry);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            auto* label = new QLabel(entry);
            label->setObjectName(u"cookActiveTimerText"_s);
            label->setStyleSheet(cookFontCss(15, QFont::DemiBold) + u" color: white;"_s);
            row->addWidget(label);
            // This pauses the timer named by its step id, whichever step is on screen at the time.
            auto* pause = cookRoundButton(u"cookActiveTimerPause"_s, u"pause"_s, u"Pause"_s, 28,
                withAlpha(Qt::white, 0.18), Qt::white, entry);
            connect(pause, &QToolButton::clicked, this, [state, id = t.stepId] {
                if (state)
                    state->pauseTimer(id);
            });
            row->addWidget(pause);
            timerEntries_->add(entry);
        }
    }
    // Entries were added in the order of the timers, so the two are matched by position. Direct
    // children only, or the labels and buttons inside the entries would count as entries too.
    const QList<QWidget*> entries = timerEntries_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < entries.size() && size_t(i) < timers.size(); ++i)
        if (auto* label = entries[i]->findChild<QLabel*>(u"cookActiveTimerText"_s))
            label->setText(CookbookCookModeState::activeTimerText(timers[size_t(i)]));
}

// Writes the time on each call, restyles only when the done look changes, and sets the buttons by
// phase.
void CookbookCookModeScreen::refreshTimerPanel()
{
    const RecipeStep* step = state_->currentStep();
    if (!timerPanel_ || !step)
        return;
    const CookTimerPhase phase = state_->timerPhase(*step);
    // A timer past its end counts as done whether it is still running or has been stopped.
    const bool done = phase == CookTimerPhase::doneRunning || phase == CookTimerPhase::doneStopped;
    timerText_->setText(state_->timerText(*step));
    // A beat changes only the figures: the look is set again only when the
    // panel turns green or back.
    const QVariant styled = timerPanel_->property("done");
    // A new panel has no "done" property, so its first refresh styles it even when done is false.
    if (!styled.isValid() || styled.toBool() != done) {
        timerPanel_->setProperty("done", done);
        // The panel that is not done has a transparent border of the same width, so turning green
        // does not shift its contents by a pixel.
        timerPanel_->setStyleSheet(u"#cookTimerPanel { background: %1; border-radius: 20px; %2 }"_s.arg(
            cssColor(done ? kCookDonePanel : kCookPanel),
            done ? u"border: 1px solid %1;"_s.arg(cssColor(kCookGreen)) : u"border: 1px solid transparent;"_s));
        timerIcon_->setText(iconGlyph(done ? u"check_circle"_s : u"timer"_s));
        timerIcon_->setFont(iconFont(44));
        timerIcon_->setStyleSheet(u"color: %1;"_s.arg(cssColor(done ? kCookDoneGreen : kCookLightText)));
        timerText_->setStyleSheet(cookFontCss(kTimerTextSize, QFont::Bold) + u" color: %1;"_s.arg(
            cssColor(done ? kCookDoneGreen : Qt::white)));
    }

    // Before the start only Start shows. Running, past the end or not, shows Pause and Reset;
    // paused shows Resume and Reset; stopped after the end shows Resume greyed out beside Reset.
    timerStart_->setVisible(phase == CookTimerPhase::notStarted);
    timerPause_->setVisible(phase == CookTimerPhase::running || phase == CookTimerPhase::doneRunning);
    timerPlay_->setVisible(phase == CookTimerPhase::paused || phase == CookTimerPhase::doneStopped);
    timerPlay_->setEnabled(phase != CookTimerPhase::doneStopped);
    timerReset_->setVisible(phase != CookTimerPhase::notStarted);
}

// Brings the rows in line with the state's ticks and touches only rows whose tick differs from
// what they show.
void CookbookCookModeScreen::refreshIngredients()
{
    if (!stepContent_)
        return;
    // The search takes in every widget of the step, so labels and other widgets without an
    // ingredient id are skipped.
    for (QWidget* row : stepContent_->findChildren<QWidget*>()) {
        const QVariant id = row->property("cookIngredientId");
        if (!id.isValid())
            continue;
        const bool ticked = state_->isTicked(id.toString());
        // "ticked" records what the row shows now, not what the state holds. It is missing on a
        // new row, which is therefore styled whether ticked or not.
        const QVariant shown = row->property("ticked");
        if (shown.isValid() && shown.toBool() == ticked)
            continue;
        row->setProperty("ticked", ticked);
        // Each row uses the same child names, so the search has to start from the row and not from
        // the step.
        if (auto* mark = row->findChild<QLabel*>(u"cookIngredientMark"_s)) {
            mark->setText(iconGlyph(ticked ? u"check_circle"_s : u"radio_button_unchecked"_s));
            mark->setFont(iconFont(26));
            mark->setStyleSheet(u"color: %1;"_s.arg(cssColor(ticked ? kCookDoneGreen : kCookLightText)));
        }
        if (auto* text = row->findChild<QLabel*>(u"cookIngredientText"_s)) {
            text->setStyleSheet(cookFontCss(18, QFont::Normal) + u" color: %1; text-decoration: %2;"_s.arg(
                cssColor(ticked ? kCookMutedText : kCookLightText), ticked ? u"line-through"_s : u"none"_s));
        }
    }
}

// Makes Next and Finish side by side at the right end; refreshNav() shows one of them at a time.
// The stretches on both sides keep the position text between the buttons.
QWidget* CookbookCookModeScreen::buildNavBar()
{
    auto* band = new QFrame(this);
    band->setObjectName(u"cookNavBar"_s);
    band->setStyleSheet(u"#cookNavBar { background: %1; border-top: 1px solid %2; }"_s.arg(
        cssColor(kCookNavBand), cssColor(withAlpha(Qt::white, 0.08))));
    auto* outer = new QVBoxLayout(band);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    // The side margins of 32 and the page width match the step area and the timers bar, so all
    // three line up.
    row->setContentsMargins(32, 14, 32, 18);
    row->setSpacing(16);
    outer->addWidget(boundedColumn(inner, PageWidth::List, band));
    const QColor primary = AppThemes::current().colors.primary;
    navBack_ = cookButton(u"cookNavBack"_s, u"Back"_s, u"arrow_back"_s, primary, kCookLightText, true, inner);
    row->addWidget(navBack_);
    row->addStretch(1);
    navPosition_ = new QLabel(inner);
    navPosition_->setObjectName(u"cookNavPosition"_s);
    navPosition_->setStyleSheet(cookFontCss(17, QFont::DemiBold) + u" color: %1;"_s.arg(cssColor(kCookLightText)));
    row->addWidget(navPosition_);
    row->addStretch(1);
    navNext_ = cookButton(u"cookNavNext"_s, u"Next"_s, u"arrow_forward"_s, primary.lighter(130), Qt::white, false, inner);
    // Reversing the direction puts the arrow after the word, pointing onwards.
    navNext_->setLayoutDirection(Qt::RightToLeft);
    row->addWidget(navNext_);
    navFinish_ = cookButton(u"cookNavFinish"_s, u"Finish"_s, u"check"_s, kCookGreen, Qt::white, false, inner);
    row->addWidget(navFinish_);

    QPointer<CookbookCookModeScreen> self(this);
    connect(navBack_, &QPushButton::clicked, this, [self] {
        if (self)
            self->state_->goBack();
    });
    connect(navNext_, &QPushButton::clicked, this, [self] {
        if (self)
            self->state_->goNext();
    });
    connect(navFinish_, &QPushButton::clicked, this, [self] {
        if (self)
            runInBackground(self->finish(), u"CookbookCookModeScreen.finish"_s, log::recipes());
    });
    return band;
}

// The progress bar and the buttons are checked separately, as neither exists for a recipe without
// steps.
void CookbookCookModeScreen::refreshNav()
{
    // A progress of one third becomes 333 of 1000; rounding avoids losing a unit to floating-point
    // error.
    if (progress_)
        progress_->setValue(qRound(state_->progress() * 1000));
    if (!navBack_)
        return;
    // Back is greyed out rather than hidden, so the bar keeps its layout on the first step.
    navBack_->setEnabled(state_->canGoBack());
    navPosition_->setText(state_->positionText());
    // Both tests ask the same question, so exactly one of Next and Finish is visible.
    navNext_->setVisible(!state_->isLastStep());
    navFinish_->setVisible(state_->isLastStep());
}

// Only builds the dialog; finish() shows it and waits for the answer.
AppDialog* CookbookCookModeScreen::makeCompleteDialog()
{
    auto* dialog = new AppDialog(CookbookCookModeState::completeTitle(), window());
    dialog->setObjectName(u"cookCompleteDialog"_s);
    dialog->setIconName(u"restaurant"_s);
    dialog->setMessage(CookbookCookModeState::completeMessage(state_->recipe().title));
    // This value is what showAppDialog<bool>() returns to finish() when Done is pressed.
    dialog->addResultButton(u"Done"_s, ButtonVariant::filled, QVariant(true));
    return dialog;
}

// Waits twice, for the recording and for the dialog, and the screen may be destroyed during either
// wait. The guarded pointer is therefore tested after each one, before any member is used.
QCoro::Task<> CookbookCookModeScreen::finish()
{
    QPointer<CookbookCookModeScreen> self(this);
    CookbookCookModeState* state = state_;
    const bool recorded = co_await state->finish();
    // When nothing was recorded there is no closing dialog and cook mode stays open.
    if (!self || !recorded)
        co_return;
    AppDialog* dialog = makeCompleteDialog();
    const std::optional<bool> done = co_await showAppDialog<bool>(dialog);
    // A dialog that ends without a value counts as false, so the screen stays; only Done leads on
    // to closing.
    if (!self || !done.value_or(false))
        co_return;
    self->closeCookMode();
}

} // namespace orvello
