/*
 * Shows the closed budget months as a column of cards, with a spinner while loading and a hint
 * when there are none. The state object does the loading and the screen only reflects it: the
 * first show starts the load, each changed signal leads to redraw, and redraw picks which of the
 * three blocks is visible and rebuilds the cards from the state's documents. The header's refresh
 * action runs the state's load again.
 */
#include "app/features/budget/screens/budget_history_screen.h"

#include "app/features/budget/widgets/budget_month_history_card.h"
#include "app/shared/help/help_sheet.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A free function rather than a capturing coroutine lambda: the header keeps
// the callable, but the task must not depend on the closure it came from.
QCoro::Task<> budgetHistoryScreenReload(QPointer<BudgetHistoryScreenState> state)
{
    // The state may be gone by the time the header calls its refresh; the task then finishes
    // without loading.
    if (state)
        co_await state->load();
}

} // namespace

// The state is a child of the screen, so Qt deletes it along with the screen. Build must come
// before the connection and the first redraw, since redraw uses the widgets it creates; that first
// redraw sets the visible block before any signal arrives.
BudgetHistoryScreen::BudgetHistoryScreen(std::optional<QString> householdId, QString currencySymbol, QWidget* parent)
    : QWidget(parent)
    , state_(new BudgetHistoryScreenState(std::move(householdId), this))
    , symbol_(std::move(currencySymbol))
{
    setObjectName(u"budgetHistoryScreen"_s);
    build();
    connect(state_, &BudgetHistoryScreenState::changed, this, &BudgetHistoryScreen::redraw);
    redraw();
}

BudgetHistoryScreen::~BudgetHistoryScreen() = default;

void BudgetHistoryScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Loads once per screen: hiding and showing it again does not reload. While startsOnShow_ is
    // false the flag stays unset, so switching it on later lets the next show start the load.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

// Reads the cards back from the layout instead of keeping a second list that redraw would have to
// maintain.
QList<BudgetMonthHistoryCard*> BudgetHistoryScreen::monthCards() const
{
    QList<BudgetMonthHistoryCard*> cards;
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (auto* card = qobject_cast<BudgetMonthHistoryCard*>(listLayout_->itemAt(i)->widget()))
            cards << card;
    }
    return cards;
}

void BudgetHistoryScreen::build()
{
    AppHeaderOptions options;
    options.title = u"Budget History"_s;
    help_ = headerActionButton(u"help"_s, u"Help"_s, u"budgetHistoryHelp"_s);
    const QPointer<BudgetHistoryScreen> self(this);
    connect(help_, &QToolButton::clicked, this, [self] {
        if (self)
            showHelpSheet(self, u"Budget History"_s, BudgetHistoryScreenState::helpSections());
    });
    options.actions = {help_};
    // The callable lives in the header's options, so it holds a guarded pointer that becomes null
    // when the state is deleted.
    const QPointer<BudgetHistoryScreenState> state(state_);
    options.refresh = [state] { return budgetHistoryScreenReload(state); };
    header_ = new AppHeader(std::move(options), this);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, 24), 12, PageWidth::Form);

    // The spinner, the empty state and the list share one column, and redraw shows exactly one of
    // them at a time.
    spinnerHolder_ = new QWidget(page.content);
    auto* spinnerLayout = new QVBoxLayout(spinnerHolder_);
    spinnerLayout->setContentsMargins(0, 160, 0, 0);
    spinner_ = new Spinner(spinnerHolder_);
    spinner_->setObjectName(u"budgetHistorySpinner"_s);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
    page.column->addWidget(spinnerHolder_);

    empty_ = new QWidget(page.content);
    empty_->setObjectName(u"budgetHistoryEmptyState"_s);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(24, 96, 24, 0);
    emptyLayout->setSpacing(12);
    QLabel* historyIcon = iconLabel(u"history"_s, 64, QColor(), empty_);
    setTextTone(historyIcon, TextTone::muted);
    emptyLayout->addWidget(historyIcon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(u"No history yet"_s, empty_);
    setTextStyle(title, TextRole::titleMedium);
    emptyLayout->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(
        u"Month-end summaries appear here after the Budget Tracker has loaded for the first time in a completed month."_s,
        empty_);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    setTextTone(hint, TextTone::muted);
    emptyLayout->addWidget(hint);
    page.column->addWidget(empty_);

    list_ = new QWidget(page.content);
    list_->setObjectName(u"budgetHistoryList"_s);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(10);
    page.column->addWidget(list_);
    // Takes up the spare height so that a short list stays at the top.
    page.column->addStretch(1);
}

void BudgetHistoryScreen::redraw()
{
    const bool loading = state_->loading();
    const bool empty = state_->months().empty();
    spinnerHolder_->setVisible(loading);
    empty_->setVisible(!loading && empty);
    list_->setVisible(!loading && !empty);
    // During a reload the old cards stay in the layout, hidden with the list, and are replaced
    // when a changed signal arrives with loading over.
    if (loading)
        return;
    // Cards are made afresh for each load: a reloaded month starts closed.
    clearLayoutLater(listLayout_);
    // Cards follow the order of the state's months, and each uses the currency symbol given when
    // the screen was constructed.
    for (const docstore::Map& document : state_->months())
        listLayout_->addWidget(new BudgetMonthHistoryCard(BudgetHistoryMonthSummary::fromDocument(document), symbol_, list_));
}

} // namespace orvello
