/*
 * Turns a ledger view into balance cards and offers a repair for balances whose member has no
 * profile. rowsFor() picks the balances to show and formats their texts, rowWidget() draws one row
 * as an orphan card or a normal one, and setView() clears the list and refills it through both.
 * setView() also keeps a reduced copy of the view, which the action set by useStandardRepair()
 * reads when "Repair" is clicked. When the repair calls back, the tab emits ledgerChanged().
 */
#include "app/features/groups/ledger/balances_tab.h"

#include "app/features/payments/payment_actions.h"
#include "app/features/payments/services/payment_service.h"
#include "app/shared/services/group_ledger_view.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace orvello {

namespace {

const QColor kOwedGreen(0x2E, 0x7D, 0x32);
const QColor kOwesRed(0xC6, 0x28, 0x28);
const QColor kOrphanOrange(0xEF, 0x6C, 0x00);

// Turns anything smaller than 0.005 either way into plain zero, so what a calculation leaves over
// does not count as a debt: 0.004 and -0.004 become 0, while -0.01 stays.
double shown(double amount) { return std::abs(amount) < 0.005 ? 0.0 : amount; }

} // namespace

std::vector<BalancesTab::Row> BalancesTab::rowsFor(const GroupLedgerView& view)
{
    std::vector<Row> rows;
    for (const Balance& b : view.balances) {
        if (!view.admin && b.userId != view.me)
            continue;
        const double x = shown(b.amount);
        const bool hasProfile = view.names.contains(b.userId);
        // Without a profile and with nothing outstanding there is nothing to repair, so the row is
        // dropped. A member with a profile keeps a row even at zero.
        if (!hasProfile && x == 0)
            continue;
        Row row;
        row.userId = b.userId;
        row.name = view.names.value(b.userId);
        row.amountText = formatMoney(view.displaySymbol, x);
        // Tested on the cut value: a raw -0.003 is 0 by now and shows green, not red.
        row.owed = x >= 0;
        // For a viewer who is no administrator, their own row stays a normal one even without a
        // profile, so "Repair" is offered to administrators only.
        row.orphaned = !hasProfile && view.admin;
        if (view.foreignCurrency && !row.orphaned) {
            // A member missing from the foreign balances counts as 0 here, so the line still
            // appears.
            const double y = shown(view.foreignBalances.value(b.userId));
            row.foreignText = QStringLiteral("\u2248 ") + formatMoney(view.foreignSymbol, y);
        }
        rows.push_back(row);
    }
    return rows;
}

BalancesTab::BalancesTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("balancesTab"));
    const ScrollPage page = makeScrollPage(this, QMargins(16, 16, 16, 16), 8);
    QWidget* content = page.content;
    QVBoxLayout* layout = page.column;
    auto* heading = new QLabel(QStringLiteral("Balances"), content);
    setTextStyle(heading, TextRole::titleMedium);
    layout->addWidget(heading);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    layout->addLayout(list_);
    layout->addStretch(1);
}

void BalancesTab::useStandardRepair()
{
    // A repair may outlast the tab. The guarded pointer turns null when the tab is destroyed, and
    // the callback then does nothing.
    const QPointer<BalancesTab> self(this);
    setRepairAction([this, self](QString userId, QString amountText) {
        if (!view_)
            return;
        const auto changed = [self] {
            if (self)
                emit self->ledgerChanged();
        };
        runInBackground(repairStaleMember(*view_, std::move(userId), std::move(amountText), self.data(), changed),
            QStringLiteral("BalancesTab.repair"));
    });
}

void BalancesTab::setView(const GroupLedgerView& view)
{
    // Just the settings, the profiles and the names are copied; the rest keeps its defaults, so
    // code that reads view_ must not look for balances or expenses in it.
    GroupLedgerView kept;
    kept.settings = view.settings;
    kept.data.profiles = view.data.profiles;
    kept.names = view.names;
    view_ = std::make_shared<const GroupLedgerView>(std::move(kept));
    while (QLayoutItem* item = list_->takeAt(0)) {
        // Deferred, so that a handler still running in an old row's button can return before the
        // row is destroyed.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The rows come from the full view passed in, since view_ holds no balances.
    for (const Row& row : rowsFor(view))
        list_->addWidget(rowWidget(row));
}

QWidget* BalancesTab::rowWidget(const Row& row)
{
    auto* card = new Card(this);
    card->setObjectName(row.orphaned ? QStringLiteral("orphanRow") : QStringLiteral("balanceRow"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 10, 12, 10);
    const QColor amountColour = row.owed ? kOwedGreen : kOwesRed;

    if (row.orphaned) {
        layout->addWidget(iconLabel(QStringLiteral("warning"), 22, kOrphanOrange, card));
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(QStringLiteral("Orphaned member data"), card);
        title->setStyleSheet(QStringLiteral("color:%1; font-weight:600;").arg(cssColor(kOrphanOrange)));
        texts->addWidget(title);
        auto* amount = new QLabel(row.amountText, card);
        amount->setObjectName(QStringLiteral("balanceAmount"));
        amount->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(amountColour)));
        texts->addWidget(amount);
        layout->addLayout(texts, 1);
        auto* repair = new QPushButton(QStringLiteral("Repair"), card);
        setButtonVariant(repair, ButtonVariant::tonal);
        // The row is captured by value: the one passed in belongs to the list setView() loops over
        // and is gone by the time of a click.
        connect(repair, &QPushButton::clicked, this, [this, row] {
            if (repair_)
                repair_(row.userId, row.amountText);
        });
        layout->addWidget(repair);
        return card;
    }

    auto* name = new QLabel(row.name, card);
    name->setObjectName(QStringLiteral("balanceName"));
    setTextStyle(name, TextRole::bodyLarge);
    layout->addWidget(name, 1);
    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(0);
    auto* amount = new QLabel(row.amountText, card);
    amount->setObjectName(QStringLiteral("balanceAmount"));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount->setStyleSheet(QStringLiteral("color:%1; font-weight:bold;").arg(cssColor(amountColour)));
    amounts->addWidget(amount);
    // Unset for orphans and for groups without a single foreign currency; no label is made then,
    // so the card has no blank second line.
    if (row.foreignText) {
        auto* foreign = new QLabel(*row.foreignText, card);
        foreign->setObjectName(QStringLiteral("balanceForeign"));
        foreign->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextStyle(foreign, TextRole::labelSmall);
        setTextTone(foreign, TextTone::muted);
        amounts->addWidget(foreign);
    }
    layout->addLayout(amounts);
    return card;
}

} // namespace orvello
