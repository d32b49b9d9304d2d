#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace orvello {

class AppHeader;
class BillsLiveCard;
class HubCard;
struct HelpSection;

// A card of the finance hub that only opens its feature's screen.
struct FinanceNavCard {
    QString iconName;
    QString title;
    QString subtitle;
    QString screen;
};

// The hub's plain cards, top to bottom; the bill-splits card stands
// between the first and the second.
const std::vector<FinanceNavCard>& financeNavCards();
std::vector<HelpSection> financeHelpSections();

// "My Finance Assistants": Net Worth, the live bill-splits card, the budget
// tracker and the expense claims, in that fixed order, each opening its
// feature's screen on top of the hub.
class FinanceAssistantsScreen : public QWidget {
    Q_OBJECT
public:
    explicit FinanceAssistantsScreen(QWidget* parent = nullptr);

    AppHeader* header() const { return header_; }
    BillsLiveCard* billsCard() const { return bills_; }
    // The hub's cards from top to bottom.
    const std::vector<HubCard*>& cards() const { return cards_; }

private:
    HubCard* navCard(const FinanceNavCard& card, QWidget* parent);

    AppHeader* header_ = nullptr;
    BillsLiveCard* bills_ = nullptr;
    std::vector<HubCard*> cards_;
};

} // namespace orvello
