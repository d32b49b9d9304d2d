#include "app/shared/services/group_ledger_view.h"

#include "app/shared/models/currency.h"

#include <utility>

namespace orvello {

namespace {

QString nameOf(const User& profile)
{
    const QString display = profile.displayName.value_or(QString());
    return display.trimmed().isEmpty() ? profile.email : display;
}

// Units of the display currency that one unit of `code` is worth, as the
// foreign figures assume it: the group's fixed rate, else the first rate an
// expense in that currency carries, else 1.
double displayPerUnit(const QString& code, const GroupLedgerSettings& settings, const std::vector<Expense>& expenses)
{
    if (const auto it = settings.exchangeRates.constFind(code); it != settings.exchangeRates.constEnd() && *it > 0)
        return *it;
    for (const Expense& e : expenses) {
        if (e.currencyCode == code && e.exchangeRate && *e.exchangeRate > 0)
            return *e.exchangeRate;
    }
    return 1.0;
}

} // namespace

double GroupLedgerView::conversionRate(const Expense& expense) const
{
    if (expense.currencyCode == settings.displayCurrency)
        return 1.0;
    if (expense.exchangeRate)
        return *expense.exchangeRate;
    if (const auto it = settings.exchangeRates.constFind(expense.currencyCode); it != settings.exchangeRates.constEnd())
        return *it;
    return 1.0;
}

GroupLedgerView buildGroupLedgerView(GroupLedgerSettings settings, GroupLedgerData data, QString me)
{
    GroupLedgerView view;
    view.settings = std::move(settings);
    view.data = std::move(data);
    view.me = std::move(me);
    const GroupLedgerSettings& s = view.settings;
    const GroupLedgerData& d = view.data;

    view.users.reserve(qsizetype(d.profiles.size()));
    view.names.reserve(qsizetype(d.profiles.size()));
    for (const User& profile : d.profiles) {
        view.users.insert(profile.id, profile);
        view.names.insert(profile.id, nameOf(profile));
    }
    view.displaySymbol = currencyFromCodeOrDefault(s.displayCurrency).symbol;
    view.admin = !view.me.isEmpty() && s.admins.contains(view.me);

    QSet<QString> existing;
    existing.reserve(qsizetype(d.expenses.size()));
    for (const Expense& e : d.expenses)
        existing.insert(e.id);

    // The expenses I have a share in, from one pass over the splits.
    QSet<QString> sharedWithMe;
    if (!view.admin && !view.me.isEmpty()) {
        for (const ExpenseSplit& split : d.splits) {
            if (split.userId == view.me)
                sharedWithMe.insert(split.expenseItemId);
        }
    }

    view.visibleExpenses.reserve(d.expenses.size());
    view.visibleExpenseIds.reserve(qsizetype(d.expenses.size()));
    for (const Expense& e : d.expenses) {
        const bool visible = !e.detailsWithheld
            && (view.admin || !e.isPrivate || (!view.me.isEmpty() && e.paidBy == view.me) || sharedWithMe.contains(e.id));
        if (!visible)
            continue;
        view.visibleExpenses.push_back(e);
        view.visibleExpenseIds.insert(e.id);
    }

    // The balances count every split of an expense that still exists, seen
    // or not; the tiles get only the shares of what this viewer may see.
    std::vector<ExpenseSplit> ledgerSplits;
    ledgerSplits.reserve(d.splits.size());
    view.visibleSplits.reserve(d.splits.size());
    for (const ExpenseSplit& split : d.splits) {
        if (!existing.contains(split.expenseItemId))
            continue;
        ledgerSplits.push_back(split);
        if (view.visibleExpenseIds.contains(split.expenseItemId))
            view.visibleSplits.push_back(split);
    }

    for (const GroupActivity& a : d.activities) {
        const bool visible = view.admin || !a.isPrivate || (!view.me.isEmpty() && a.actorId == view.me)
            || (a.expenseId && view.visibleExpenseIds.contains(*a.expenseId));
        if (visible)
            view.visibleActivities.push_back(a);
    }

    // A payment recorded before payments kept their currency counts in the
    // group's first one.
    const QString paymentFallback = s.currencies.value(0);
    view.balances = BalanceService::calculateBalances(
        d.expenses, ledgerSplits, d.payments, s.displayCurrency, s.exchangeRates, paymentFallback);

    // The foreign figures stand beside balances that count the whole
    // ledger, so they need the whole ledger in one currency: a hidden
    // expense in a second currency would otherwise be added in as if it
    // were in the first.
    std::optional<QString> common;
    bool single = !d.expenses.empty();
    for (const Expense& e : d.expenses) {
        if (!common)
            common = e.currencyCode;
        else if (*common != e.currencyCode) {
            single = false;
            break;
        }
    }
    if (single && !view.visibleExpenses.empty() && common && *common != s.displayCurrency) {
        view.foreignCurrency = common;
        view.foreignSymbol = currencyFromCodeOrDefault(*common).symbol;
        // Payments are in the currency they were made in: each is brought
        // to the foreign currency through the display currency.
        const double foreignInDisplay = displayPerUnit(*common, s, d.expenses);
        QHash<QString, double> toForeign;
        toForeign.insert(s.displayCurrency, 1.0 / foreignInDisplay);
        for (auto it = s.exchangeRates.constBegin(); it != s.exchangeRates.constEnd(); ++it) {
            if (it.key() != *common && it.key() != s.displayCurrency)
                toForeign.insert(it.key(), *it / foreignInDisplay);
        }
        const std::vector<Balance> foreign
            = BalanceService::calculateBalances(d.expenses, ledgerSplits, d.payments, *common, toForeign, paymentFallback);
        for (const Balance& b : foreign)
            view.foreignBalances.insert(b.userId, b.amount);
        for (const Settlement& st : BalanceService::simplifyDebts(foreign))
            view.foreignSettlements.insert(st.fromUserId + QLatin1Char(':') + st.toUserId, st.amount);
    }
    return view;
}

} // namespace orvello
