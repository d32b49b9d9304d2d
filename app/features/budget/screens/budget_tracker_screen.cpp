/*
 * Shows this month's budget on one page and keeps it in step with a state object. The widgets are
 * built once; after that each changed signal runs a redraw, which picks the loading, failed or
 * loaded look and refills the same widgets, while the header is replaced when its look or subtitle
 * changes. Edits and reloads go the other way, from rows, buttons and F5 into the state, and come
 * back as another changed signal. The first load waits until the screen is shown.
 */
#include "app/features/budget/screens/budget_tracker_screen.h"

#include "app/features/budget/screens/budget_history_screen.h"
#include "app/features/budget/screens/budget_tracker_state.h"
#include "app/features/budget/screens/budget_trends_screen.h"
#include "app/features/budget/widgets/budget_alert_banner.h"
#include "app/features/budget/widgets/budget_category_dialog.h"
#include "app/features/budget/widgets/budget_category_row.h"
#include "app/features/budget/widgets/budget_settings_sheet.h"
#include "app/features/budget/widgets/budget_subscriptions_card.h"
#include "app/features/budget/widgets/budget_summary_card.h"
#include "app/shared/models/favourite.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QLabel* budgetTrackerSmallText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    setTextTone(label, TextTone::muted);
    return label;
}

} // namespace

BudgetTrackerScreen::BudgetTrackerScreen(QWidget* parent)
    : QWidget(parent)
    , state_(new BudgetTrackerState(this))
{
    setObjectName(u"budgetTrackerScreen"_s);
    // Must come before the connection and the first redraw, which use the widgets without checking
    // them for null.
    build();
    connect(state_, &BudgetTrackerState::changed, this, &BudgetTrackerScreen::redraw);
    // Pulling the list down, on the desktop.
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // With the window as context, F5 works without this widget or one of its children having the
    // focus.
    reload->setContext(Qt::WindowShortcut);
    // A plain load takes earlier months from the spending cache where it can; the header's refresh
    // passes true and recomputes them. Both read the current month anew.
    connect(reload, &QShortcut::activated, this,
        [this] { runInBackground(state_->load(false), u"BudgetTrackerScreen.reload"_s); });
    redraw();
}

BudgetTrackerScreen::~BudgetTrackerScreen() = default;

void BudgetTrackerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, so started_ keeps this to one load.
    // While startsOnShow_ is off, started_ stays false, and turning it on lets the next show start
    // the load.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

void BudgetTrackerScreen::build()
{
    const ScrollPage page = makeScrollPage(this, QMargins(16, 16, 16, 24), 10, PageWidth::List);
    // The layout exists only once makeScrollPage has run. The header, the spinner view and the
    // failure view all go into it, beside the scroll area.
    outer_ = qobject_cast<QVBoxLayout*>(layout());
    scroll_ = page.scroll;
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    // This order is the order on screen, whatever order the alerts arrive in later. Every kind
    // that budgetBannerTexts can return needs a banner here, because redraw looks it up with at(),
    // which throws for a missing key.
    for (const BudgetBannerKind kind : {BudgetBannerKind::forecast, BudgetBannerKind::threshold, BudgetBannerKind::anomaly}) {
        auto* banner = new BudgetAlertBanner(kind, content);
        banner->hide();
        banners_[kind] = banner;
        column->addWidget(banner);
    }

    summary_ = new BudgetSummaryCard(content);
    column->addWidget(summary_);
    unconverted_ = budgetTrackerSmallText(u"Some amounts in other currencies could not be converted"_s, content);
    unconverted_->setObjectName(u"budgetUnconverted"_s);
    unconverted_->setAlignment(Qt::AlignHCenter);
    unconverted_->hide();
    column->addWidget(unconverted_);

    column->addSpacing(8);
    auto* heading = new QLabel(u"By category"_s, content);
    setTextStyle(heading, TextRole::titleMedium);
    column->addWidget(heading);
    column->addWidget(budgetTrackerSmallText(u"Tap a row to set a limit or planned spend."_s, content));

    auto* list = new QWidget(content);
    list->setObjectName(u"budgetCategoryList"_s);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // One row per category is made here and kept, since redraw only changes the texts of the rows
    // in rows_. A clear is applied at once, while an edit has to wait for its dialog and so runs
    // as a background task.
    for (const auto& [id, label] : budgetCategories()) {
        auto* row = new BudgetCategoryRow(id, list);
        connect(row, &BudgetCategoryRow::editRequested, this, [this](const QString& categoryId) {
            runInBackground(editCategory(categoryId), u"BudgetTrackerScreen.editCategory"_s);
        });
        connect(row, &BudgetCategoryRow::clearRequested, this,
            [this](const QString& categoryId) { state_->clearCategory(categoryId); });
        rows_[id] = row;
        rows->addWidget(row);
    }
    column->addWidget(list);

    subscriptions_ = new BudgetSubscriptionsCard(content);
    subscriptions_->hide();
    column->addSpacing(4);
    column->addWidget(subscriptions_);

    footnote_ = budgetTrackerSmallText(u"Counts expenses you paid for across all groups this month."_s, content);
    footnote_->setObjectName(u"budgetFootnote"_s);
    footnote_->setAlignment(Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(footnote_);
    column->addStretch(1);

    // The spinner view and the failure view both have stretch 1 in the outer layout. Hidden
    // widgets take no room there, so the one view that redraw shows gets the space below the
    // header.
    loadingView_ = new QWidget(this);
    auto* loading = new QVBoxLayout(loadingView_);
    spinner_ = new Spinner(loadingView_);
    spinner_->setObjectName(u"budgetSpinner"_s);
    loading->addWidget(spinner_, 0, Qt::AlignCenter);
    outer_->addWidget(loadingView_, 1);

    failed_ = new QWidget(this);
    failed_->setObjectName(u"budgetLoadFailed"_s);
    auto* failedColumn = new QVBoxLayout(failed_);
    // Stretches of 1 above and 2 below put the message a third of the way down the spare height:
    // with 300 pixels to spare, 100 go above it and 200 below the button.
    failedColumn->addStretch(1);
    auto* message = new QLabel(u"Could not load the budget"_s, failed_);
    setTextStyle(message, TextRole::titleMedium);
    failedColumn->addWidget(message, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(u"Retry"_s, failed_);
    retry_->setObjectName(u"budgetRetry"_s);
    setButtonVariant(retry_, ButtonVariant::tonal);
    connect(retry_, &QPushButton::clicked, this,
        [this] { runInBackground(state_->load(false), u"BudgetTrackerScreen.retry"_s); });
    failedColumn->addSpacing(8);
    failedColumn->addWidget(retry_, 0, Qt::AlignHCenter);
    failedColumn->addStretch(2);
    outer_->addWidget(failed_, 1);
}

void BudgetTrackerScreen::showHeader(Look look)
{
    const QString subtitle = state_->monthTitle();
    // Look::loaded is 2, so its key is "2|" followed by the month title. A redraw after an edit
    // gives the same key and keeps the header with its buttons; a new look or month gives another
    // key and builds a new one.
    const QString key = QString::number(int(look)) + u"|"_s + subtitle;
    if (header_ && key == headerKey_)
        return;
    headerKey_ = key;
    AppHeaderOptions options;
    options.title = u"Budget Tracker"_s;
    options.subtitle = subtitle;
    // The actions work on loaded figures, so the loading and failed looks get a bare header, and
    // headerAction finds none of these buttons until a load succeeds.
    if (look == Look::loaded) {
        auto* trends = headerActionButton(u"bar_chart"_s, u"Spending trends"_s, u"budgetTrendsAction"_s);
        connect(trends, &QToolButton::clicked, this, &BudgetTrackerScreen::openTrends);
        auto* history = headerActionButton(u"history"_s, u"Budget history"_s, u"budgetHistoryAction"_s);
        connect(history, &QToolButton::clicked, this, &BudgetTrackerScreen::openHistory);
        auto* settings = headerActionButton(u"tune"_s, u"Budget settings"_s, u"budgetSettingsAction"_s);
        connect(settings, &QToolButton::clicked, this, [this] { showSettings(); });
        auto* refresh = headerActionButton(u"refresh"_s, u"Refresh"_s, u"budgetRefreshAction"_s);
        connect(refresh, &QToolButton::clicked, this,
            [this] { runInBackground(state_->load(true), u"BudgetTrackerScreen.refresh"_s); });
        options.actions = {trends, history, settings, refresh};
        options.helpSections = BudgetTrackerState::helpSections();
        options.favourite = favourites::budget();
    }
    // From here on, a pointer taken earlier from header() or headerAction() no longer belongs to
    // the header on show; ask again after a change of look.
    header_ = swapAppHeader(outer_, header_, new AppHeader(std::move(options), this), 0);
}

void BudgetTrackerScreen::redraw()
{
    // A load sets loading and clears the failure before its first signal, so Retry swaps the
    // message for the spinner at once, and a reload hides the figures until it ends.
    const Look look = state_->loading() ? Look::loading : state_->loadFailed() ? Look::failed : Look::loaded;
    showHeader(look);
    loadingView_->setVisible(look == Look::loading);
    failed_->setVisible(look == Look::failed);
    scroll_->setVisible(look == Look::loaded);
    if (look != Look::loaded)
        return;

    const BudgetFigures& f = state_->figures();
    // The texts list only the alerts now in force, so hiding every banner first is what removes
    // one whose alert has passed.
    for (auto& [kind, banner] : banners_)
        banner->hide();
    for (const BudgetBannerTexts& b : budgetBannerTexts(f)) {
        BudgetAlertBanner* banner = banners_.at(b.kind);
        banner->setTexts(b.title, b.lines);
        banner->show();
    }
    summary_->setTexts(budgetSummaryTexts(f));
    unconverted_->setVisible(f.someAmountsUnconverted);
    // The flag is true when the category has a limit or a planned amount. An edit changes those
    // maps before it signals, so the row follows without waiting for the store.
    for (auto& [id, row] : rows_)
        row->setTexts(budgetCategoryRowTexts(f, id), state_->hasStoredSetting(id));
    if (f.recurringPayments.empty()) {
        // The card comes back closed, as a new one would.
        subscriptions_->setExpanded(false);
        subscriptions_->hide();
    } else {
        subscriptions_->setPayments(f.recurringPayments, f.currencySymbol);
        subscriptions_->show();
    }
}

// The id is taken by value because the coroutine outlives the signal whose argument it came from.
QCoro::Task<> BudgetTrackerScreen::editCategory(QString categoryId)
{
    QPointer<BudgetTrackerScreen> self(this);
    // A copy, since a load may replace the state's figures while the dialog is open; the dialog
    // keeps the values it was opened with.
    const BudgetFigures figures = state_->figures();
    const bool stored = state_->hasStoredSetting(categoryId);
    QWidget* parent = window();
    const std::optional<BudgetCategoryEdit> edit = co_await BudgetCategoryDialog::ask(figures, categoryId, stored, parent);
    // No edit means the dialog gave no choice, so nothing is written. The screen may also have
    // gone during the wait, and state_ with it.
    if (!self || !edit)
        co_return;
    // Clearing removes both the limit and the planned amount. Saving replaces both: a limit of 250
    // with no planned amount stores 250 and removes any earlier planned amount.
    if (edit->action == BudgetCategoryEdit::Action::clear)
        state_->clearCategory(categoryId);
    else
        state_->saveCategory(categoryId, edit->limit, edit->planned);
}

BottomSheet* BudgetTrackerScreen::showSettings()
{
    // The sheet gets the live state, not a copy of the figures as the category dialog does.
    return BudgetSettingsSheet::open(state_, this);
}

void BudgetTrackerScreen::openTrends()
{
    const BudgetFigures& f = state_->figures();
    auto* trends = new BudgetTrendsScreen(f.historySeries, f.thisMonth(), f.threeMonthAverage, f.currencySymbol);
    // Coming back shows the tracker as it was: nothing reloads.
    runInBackground(pushPage(trends), u"BudgetTrackerScreen.openTrends"_s);
}

void BudgetTrackerScreen::openHistory()
{
    const BudgetFigures& f = state_->figures();
    auto* history = new BudgetHistoryScreen(f.householdId, f.currencySymbol);
    runInBackground(pushPage(history), u"BudgetTrackerScreen.openHistory"_s);
}

QToolButton* BudgetTrackerScreen::headerAction(const QString& toolTip) const
{
    if (!header_ || !header_->actionStrip())
        return nullptr;
    // Matches the exact tooltip given in showHeader, such as "Refresh", so rewording one there
    // makes this return null for callers still using the old text.
    for (QToolButton* button : header_->actionStrip()->findChildren<QToolButton*>())
        if (button->toolTip() == toolTip)
            return button;
    return nullptr;
}

BudgetAlertBanner* BudgetTrackerScreen::banner(BudgetBannerKind kind) const
{
    // Throws for a kind that build did not create, whereas row() answers an unknown category with
    // null.
    return banners_.at(kind);
}

BudgetCategoryRow* BudgetTrackerScreen::row(const QString& categoryId) const
{
    const auto it = rows_.find(categoryId);
    return it == rows_.end() ? nullptr : it->second;
}

} // namespace orvello
