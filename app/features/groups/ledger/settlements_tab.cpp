/*
 * Shows a group's suggested settlements as tiles, with the recorded payments beneath. Data enters
 * through setView, which keeps a copy of the ledger view; the chips and setActions change a flag
 * or the callbacks and then rebuild the tiles from that copy. planFor chooses and cuts the plan,
 * offersPay decides whether a tile can start a payment, and rebuild joins the two. Until setView
 * has run, hasView_ holds those rebuilds back, so the setters may come in any order.
 */
#include "app/features/groups/ledger/settlements_tab.h"

#include "app/features/payments/payment_actions.h"
#include "app/features/payments/widgets/payment_list.h"
#include "app/features/payments/widgets/settlement_tile.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/scroll_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

// The optimised plan works from the balances already in the view, the direct one from the
// expenses, splits and payments. Only an administrator with showMineOnly off gets it whole; for
// others the flag changes nothing.
std::vector<Settlement> SettlementsTab::planFor(const GroupLedgerView& view, bool optimised, bool showMineOnly)
{
    // Both plans come from the whole ledger, as the balances do.
    std::vector<Settlement> plan = optimised
        ? BalanceService::simplifyDebts(view.balances)
        : BalanceService::directSettlements(view.data.expenses, view.data.splits, view.data.payments,
              view.settings.displayCurrency, view.settings.exchangeRates, view.settings.currencies.value(0));
    if (view.admin && !showMineOnly)
        return plan;
    // An empty view.me matches nothing and gives an empty plan. Of u1 to u2, u3 to u1 and u2 to
    // u3, the user u1 keeps the first two.
    std::vector<Settlement> mine;
    for (const Settlement& s : plan) {
        if (!view.me.isEmpty() && (s.fromUserId == view.me || s.toUserId == view.me))
            mine.push_back(s);
    }
    return mine;
}

SettlementsTab::SettlementsTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settlementsTab"));
    const ScrollPage page = makeScrollPage(this, QMargins(16, 16, 16, 16), 8);
    QWidget* content = page.content;
    QVBoxLayout* layout = page.column;

    auto* heading = new QLabel(QStringLiteral("Suggested settlements"), content);
    setTextStyle(heading, TextRole::titleMedium);
    layout->addWidget(heading);

    // Hands the two chips back through the reference parameters and returns their row, so that a
    // pair can be shown or hidden as a whole, as ownerChips_ is.
    const auto chipPair = [content](const QString& a, const QString& b, Chip*& first, Chip*& second) {
        auto* row = new QWidget(content);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        first = new ChoiceChip(a, row);
        second = new ChoiceChip(b, row);
        first->setCheckable(true);
        second->setCheckable(true);
        auto* group = new QButtonGroup(row);
        group->setExclusive(true);
        group->addButton(first);
        group->addButton(second);
        h->addWidget(first);
        h->addWidget(second);
        h->addStretch(1);
        return row;
    };
    ownerChips_ = chipPair(QStringLiteral("Mine"), QStringLiteral("All"), mine_, all_);
    layout->addWidget(ownerChips_);
    layout->addWidget(chipPair(QStringLiteral("Optimised"), QStringLiteral("By payer"), optimisedChip_, byPayer_));
    mine_->setChecked(true);
    optimisedChip_->setChecked(true);
    // clicked fires for a press but not for setChecked, so the setters can update the chips
    // without being called again.
    connect(mine_, &Chip::clicked, this, [this] { setShowMineOnly(true); });
    connect(all_, &Chip::clicked, this, [this] { setShowMineOnly(false); });
    connect(optimisedChip_, &Chip::clicked, this, [this] { setOptimised(true); });
    connect(byPayer_, &Chip::clicked, this, [this] { setOptimised(false); });

    tiles_ = new QVBoxLayout;
    tiles_->setSpacing(8);
    layout->addLayout(tiles_);
    layout->addSpacing(16);
    payments_ = new PaymentList(content);
    layout->addWidget(payments_);
    layout->addStretch(1);
    ownerChips_->hide();
}

// The list's callbacks read actions_ when they run and do nothing for an action left unset. record
// belongs to the tiles, which get their pay callback when they are made, hence the rebuild.
void SettlementsTab::setActions(Actions actions)
{
    actions_ = std::move(actions);
    PaymentList::Actions list;
    list.remove = [this](const Payment& p) {
        if (actions_.remove)
            actions_.remove(p);
    };
    list.edit = [this](const Payment& p) {
        if (actions_.edit)
            actions_.edit(p);
    };
    list.viewReceipt = [this](const Payment& p) {
        if (actions_.viewReceipt)
            actions_.viewReceipt(p);
    };
    payments_->setActions(std::move(list));
    if (hasView_)
        rebuild();
}

void SettlementsTab::useStandardActions()
{
    // The background work can finish after the tab is gone, so changed tests this guarded pointer
    // before it emits.
    const QPointer<SettlementsTab> self(this);
    const auto changed = [self] {
        if (self)
            emit self->paymentsChanged();
    };
    Actions a;
    a.record = [this, self, changed](const Settlement& s) {
        runInBackground(recordSettlement(view_, s, self.data(), changed), QStringLiteral("SettlementsTab.record"));
    };
    a.edit = [this, self, changed](const Payment& p) { editPayment(view_, p, self.data(), changed); };
    a.remove = [this, self, changed](const Payment& p) {
        runInBackground(deletePayment(view_, p, self.data(), changed), QStringLiteral("SettlementsTab.remove"));
    };
    a.viewReceipt = [self](const Payment& p) {
        runInBackground(viewPaymentReceipt(p, self.data()), QStringLiteral("SettlementsTab.viewReceipt"));
    };
    setActions(std::move(a));
}

void SettlementsTab::setView(const GroupLedgerView& view)
{
    view_ = view;
    hasView_ = true;
    rebuild();
    payments_->setPayments(
        view_.data.payments, view_.users, view_.settings.currencies.value(0), view_.settings.displayCurrency);
}

void SettlementsTab::setShowMineOnly(bool mine)
{
    showMineOnly_ = mine;
    // The chips share an exclusive group, which ignores unchecking the checked one. Going from
    // Mine to All, this call does nothing and the next checks all_, which unchecks mine_.
    mine_->setChecked(mine);
    all_->setChecked(!mine);
    if (hasView_)
        rebuild();
}

void SettlementsTab::setOptimised(bool optimised)
{
    optimised_ = optimised;
    optimisedChip_->setChecked(optimised);
    byPayer_->setChecked(!optimised);
    if (hasView_)
        rebuild();
}

bool SettlementsTab::offersPay(const GroupLedgerView& view, const Settlement& settlement)
{
    return !view.settings.isArchived && !view.me.isEmpty() && settlement.fromUserId == view.me
        && view.names.contains(settlement.fromUserId);
}

void SettlementsTab::rebuild()
{
    ownerChips_->setVisible(view_.admin);
    while (QLayoutItem* item = tiles_->takeAt(0)) {
        // Deleting the layout item leaves its widget alive, so both need freeing. deleteLater
        // waits for the event loop, as the rebuild may have been started by a press inside the
        // tile being removed.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // planFor cuts the list for a non-administrator anyway; working it out here also makes the
    // empty message speak of the user and not of everyone.
    const bool mineOnly = showMineOnly_ || !view_.admin;
    const std::vector<Settlement> plan = planFor(view_, optimised_, mineOnly);
    if (plan.empty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("settledUp"));
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 8, 0, 8);
        row->addWidget(iconLabel(QStringLiteral("check_circle"), 22, QColor(0x2E, 0x7D, 0x32), empty));
        auto* text = new QLabel(mineOnly ? QStringLiteral("You have no outstanding settlements")
                                         : QStringLiteral("Everyone is settled up!"),
            empty);
        text->setObjectName(QStringLiteral("settledUpText"));
        setTextTone(text, TextTone::muted);
        row->addWidget(text, 1);
        tiles_->addWidget(empty);
        return;
    }
    for (const Settlement& s : plan) {
        std::optional<SettlementTile::SecondAmount> second;
        // The direction counts: u1 paying u2 is looked up as u1:u2, not as u2:u1.
        const QString key = s.fromUserId + QStringLiteral(":") + s.toUserId;
        if (view_.foreignCurrency && view_.foreignSettlements.contains(key))
            second = SettlementTile::SecondAmount{view_.foreignSymbol, view_.foreignSettlements.value(key)};
        std::function<void()> pay;
        if (actions_.record && offersPay(view_, s)) {
            // s is captured by value because the plan it comes from ends with this function.
            pay = [this, s] {
                if (actions_.record)
                    actions_.record(s);
            };
        }
        tiles_->addWidget(new SettlementTile(s, view_.names, view_.displaySymbol, std::move(pay), second, this));
    }
}

} // namespace orvello
