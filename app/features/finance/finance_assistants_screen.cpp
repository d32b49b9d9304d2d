/*
 * Builds a scrolling page of cards, each of which pushes a screen by name through the screen
 * registry. The plain cards come from one static table, while the live bills card is made on its
 * own and slotted in after the table's first entry. Clicks on either kind end in the same helper,
 * which starts the push as a background task. The cards are gathered in a list first and laid out
 * from it, so the order of that list is the order on the page.
 */
#include "app/features/finance/finance_assistants_screen.h"

#include "app/features/finance/bills_live_card.h"
#include "app/shared/help/help_section.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/hub_card.h"
#include "app/shared/widgets/scroll_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Every card opens its feature without arguments; the registry stands a
// placeholder in for a feature not built yet.
void openFinanceFeature(const QString& screen)
{
    // The name is a by-value parameter, not a capture, so the coroutine keeps its own copy. The
    // lambda object is gone after this statement, and a capture would go with it while the push is
    // still suspended.
    runInBackground(
        [](QString name) -> QCoro::Task<> { static_cast<void>(co_await ScreenRegistry::instance().push(name)); }(screen),
        u"FinanceAssistantsScreen.open"_s);
}

} // namespace

const std::vector<FinanceNavCard>& financeNavCards()
{
    // Built on the first call and then kept, so the returned reference stays valid for later
    // callers.
    static const std::vector<FinanceNavCard> cards = {
        {u"account_balance"_s, u"Net Worth"_s, u"Track assets, debts and your overall financial position"_s,
            screens::kNetWorth},
        {u"pie_chart"_s, u"My Budget Tracker"_s, u"Set monthly budgets per category and track spending"_s,
            screens::kBudgetTracker},
        {u"receipt"_s, u"My Expense Claims"_s, u"Track and submit company expense reports"_s,
            screens::kExpenseReports},
    };
    return cards;
}

std::vector<HelpSection> financeHelpSections()
{
    return {
        {u"account_balance"_s, u"Net Worth"_s,
            u"Record all your assets and debts, update values over time, and track your overall financial position "
            u"with a history chart."_s},
        {u"receipt"_s, u"Bill Splits"_s,
            u"Split shared bills within a group. Track who paid what, record settlements, and see live balance "
            u"summaries. The card shows your total balance across all active groups."_s},
        {u"pie_chart"_s, u"Budget Tracker"_s,
            u"Set monthly spending limits per category and track actual expenditure against them. View trend charts "
            u"over time."_s},
        {u"receipt"_s, u"Expense Claims"_s,
            u"Record company expenses with receipts, produce monthly reports, and manage the full Draft → Submitted → "
            u"Paid lifecycle."_s},
    };
}

FinanceAssistantsScreen::FinanceAssistantsScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"FinanceAssistantsScreen"_s);
    AppHeaderOptions options;
    options.title = u"My Finance Assistants"_s;
    options.helpSections = financeHelpSections();
    header_ = new AppHeader(std::move(options));
    header_->setObjectName(u"financeHeader"_s);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, 24), 12);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.content->setObjectName(u"financeContent"_s);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    const std::vector<FinanceNavCard>& nav = financeNavCards();
    // The table must have at least one entry. With its three entries the page reads nav[0], bills,
    // nav[1], nav[2].
    cards_.push_back(navCard(nav[0], content));
    bills_ = new BillsLiveCard(content);
    connect(bills_, &HubCard::clicked, this, [] { openFinanceFeature(screens::kGroupList); });
    cards_.push_back(bills_);
    for (std::size_t i = 1; i < nav.size(); ++i)
        cards_.push_back(navCard(nav[i], content));
    for (HubCard* card : cards_)
        column->addWidget(card);
    // The stretch takes up the spare height, which keeps the cards together at the top.
    column->addStretch(1);
}

HubCard* FinanceAssistantsScreen::navCard(const FinanceNavCard& card, QWidget* parent)
{
    auto* hubCard = new HubCard(card.iconName, card.title, parent);
    hubCard->setObjectName(u"financeCard_"_s + card.screen);
    hubCard->setSubtitle(card.subtitle);
    // The click handler holds its own copy of the name and so does not depend on how long `card`
    // lives.
    const QString screen = card.screen;
    connect(hubCard, &HubCard::clicked, this, [screen] { openFinanceFeature(screen); });
    return hubCard;
}

} // namespace orvello
