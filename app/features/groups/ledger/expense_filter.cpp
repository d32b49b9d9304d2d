/*
 * Decides which expenses of a ledger view pass the current filters and works out their totals and
 * tile texts. setView() does the heavy work once: it makes a Row for each visible expense with its
 * rate, its splits, the viewer's share and the viewer's payments, and adds up the overall totals.
 * apply(), filteredExpenses() and tile() then read those rows by index, and passes() tests them
 * against state, which can change without a new setView(). An index is a position in the view's
 * visibleExpenses, so it holds only until the next setView().
 */
#include "app/features/groups/ledger/expense_filter.h"

#include "app/shared/models/currency.h"
#include "app/shared/services/category_service.h"
#include "app/shared/utils/money_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// Below this an amount counts as nothing wherever it is shown or tested.
constexpr double kZero = 0.005;

// A rule of none gives an empty text, which tile() passes on as it is.
QString recurrenceLabel(RecurrenceRule rule)
{
    switch (rule) {
    case RecurrenceRule::weekly:
        return QStringLiteral("Weekly");
    case RecurrenceRule::monthly:
        return QStringLiteral("Monthly");
    case RecurrenceRule::yearly:
        return QStringLiteral("Yearly");
    case RecurrenceRule::none:
        break;
    }
    return {};
}

// Written with a point and without grouping, whatever the locale: 1234.5 gives "1234.50".
// matchesSearch() looks for the typed digits in this form.
QString twoDecimals(double amount) { return QString::number(amount, 'f', 2); }

} // namespace

// The four view filters exclude one another through their setters: switching one on clears the
// rest, switching one off leaves the rest alone. The clearing has to come before the assignment,
// or it would wipe the new value.
void ExpenseFilterState::setMyExpensesOnly(bool on)
{
    if (on)
        clearViewFilters();
    myExpensesOnly = on;
}

void ExpenseFilterState::setPaidByMeOnly(bool on)
{
    if (on)
        clearViewFilters();
    paidByMeOnly = on;
}

// An empty optional switches just this filter off. The id is taken by value, so passing the
// state's own paidByFilter back in survives the clearing.
void ExpenseFilterState::setPaidByFilter(std::optional<QString> uid)
{
    if (uid)
        clearViewFilters();
    paidByFilter = std::move(uid);
}

void ExpenseFilterState::setAllocatedToFilter(std::optional<QString> uid)
{
    if (uid)
        clearViewFilters();
    allocatedToFilter = std::move(uid);
}

// Category, search text and search bounds are not view filters and stay as they are.
void ExpenseFilterState::clearViewFilters()
{
    myExpensesOnly = false;
    paidByMeOnly = false;
    paidByFilter.reset();
    allocatedToFilter.reset();
}

// Choosing the selected category again clears it. The subcategories go in either case, because
// passes() demands both filters: subcategories of FOOD left over under TRAVEL would let no expense
// through.
void ExpenseFilterState::toggleCategory(const QString& parentId)
{
    if (categoryFilter == parentId)
        categoryFilter.reset();
    else
        categoryFilter = parentId;
    subcategoryFilter.clear();
}

void ExpenseFilterState::clearCategory()
{
    categoryFilter.reset();
    subcategoryFilter.clear();
}

void ExpenseFilterState::toggleSubcategory(const QString& categoryId)
{
    // remove() tells whether the id was in the set, so one call both tests for it and takes it
    // out.
    if (!subcategoryFilter.remove(categoryId))
        subcategoryFilter.insert(categoryId);
}

// Gives 0 or 1 as long as the filters are changed through their setters.
int ExpenseFilterState::viewFilterCount() const
{
    return int(myExpensesOnly) + int(paidByMeOnly) + int(paidByFilter.has_value())
        + int(allocatedToFilter.has_value());
}

// Subcategories count in place of their category, not on top of it: one category with three
// subcategories chosen gives 3, not 4.
int ExpenseFilterState::categoryBadgeCount() const
{
    if (!subcategoryFilter.isEmpty())
        return static_cast<int>(subcategoryFilter.size());
    return categoryFilter ? 1 : 0;
}

bool ExpenseFilterState::hasSearchBounds() const
{
    // Tests whether each bound is set, not its value, so a minimum of 0 counts as a bound.
    return fromDate || toDate || minAmount || maxAmount;
}

void ExpenseFilterState::clearSearchBounds()
{
    fromDate.reset();
    toDate.reset();
    minAmount.reset();
    maxAmount.reset();
}

// Blank or unreadable text gives no bound at all, not a bound of 0; " 12.50 " gives 12.5.
std::optional<double> parseAmountBound(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale: a point is the separator and a comma is no number.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // Words such as "inf" and "nan" can parse as numbers, but neither is of use as a bound.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QColor colorForCategory(const QString& parentId)
{
    static const QHash<QString, QRgb> colours{
        {QStringLiteral("HOUSING"), 0x3F51B5},
        {QStringLiteral("UTILITIES"), 0x795548},
        {QStringLiteral("FOOD"), 0xFF9800},
        {QStringLiteral("TRANSPORT"), 0x2196F3},
        {QStringLiteral("SHOPPING"), 0x009688},
        {QStringLiteral("ENTERTAINMENT"), 0xE91E63},
        {QStringLiteral("SUBSCRIPTIONS"), 0x673AB7},
        {QStringLiteral("TRAVEL"), 0x00BCD4},
        {QStringLiteral("FAMILY"), 0xF48FB1},
        {QStringLiteral("HEALTH"), 0xF44336},
        {QStringLiteral("PETS"), 0xA1887F},
        {QStringLiteral("FINANCIAL"), 0x607D8B},
        {QStringLiteral("OTHER"), 0x9E9E9E},
    };
    // An unknown id gets the same grey as OTHER. fromRgb() ignores the alpha byte and makes the
    // colour opaque, so six hex digits are enough in the table.
    return QColor::fromRgb(colours.value(parentId, 0x9E9E9E));
}

QString iconForCategory(const QString& parentId)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("HOUSING"), QStringLiteral("house")},
        {QStringLiteral("UTILITIES"), QStringLiteral("bolt")},
        {QStringLiteral("FOOD"), QStringLiteral("restaurant")},
        {QStringLiteral("TRANSPORT"), QStringLiteral("directions_car")},
        {QStringLiteral("SHOPPING"), QStringLiteral("shopping_bag")},
        {QStringLiteral("ENTERTAINMENT"), QStringLiteral("confirmation_number")},
        {QStringLiteral("SUBSCRIPTIONS"), QStringLiteral("subscriptions")},
        {QStringLiteral("TRAVEL"), QStringLiteral("flight_takeoff")},
        {QStringLiteral("FAMILY"), QStringLiteral("family_restroom")},
        {QStringLiteral("HEALTH"), QStringLiteral("medical_services")},
        {QStringLiteral("PETS"), QStringLiteral("pets")},
        {QStringLiteral("FINANCIAL"), QStringLiteral("account_balance")},
    };
    // OTHER has no entry in the table and shares this icon with unknown ids.
    return icons.value(parentId, QStringLiteral("label"));
}

// view_ points to an empty view from the start, and setView() replaces a null with an empty one,
// so the other methods can read it without a check.
ExpenseFilter::ExpenseFilter()
    : view_(std::make_shared<const GroupLedgerView>())
{
}

void ExpenseFilter::setView(std::shared_ptr<const GroupLedgerView> view)
{
    view_ = view ? std::move(view) : std::make_shared<const GroupLedgerView>();
    const GroupLedgerView& v = *view_;
    const std::vector<Expense>& expenses = v.visibleExpenses;

    // All that was derived from the former view is reset first, because the loops below only add
    // to it.
    rows_.assign(expenses.size(), Row{});
    rowOfExpense_.clear();
    rowOfExpense_.reserve(static_cast<qsizetype>(expenses.size()));
    tripTotal_ = 0;
    privateCount_ = 0;
    myTotal_ = 0;
    subcategories_.clear();
    QSet<QString> parentsSeen;

    for (size_t i = 0; i < expenses.size(); ++i) {
        const Expense& e = expenses[i];
        Row& row = rows_[i];
        row.rate = v.conversionRate(e);
        row.parentId = CategoryService::parentIdFor(e.category);
        row.lowerTitle = e.title.toLower();
        row.amountText = twoDecimals(e.totalAmount);
        row.date = e.expenseDate.toLocalTime().date();
        // Should two expenses have the same id, the later one takes over the entry, and splits and
        // payments with that id go to its row alone.
        rowOfExpense_.insert(e.id, static_cast<int>(i));
        // A shared expense of 100 at a rate of 0.8 adds 80 to the trip total. A private one adds
        // nothing and is counted for tripTotalNote().
        if (!e.isPrivate)
            tripTotal_ += e.totalAmount * row.rate;
        else
            ++privateCount_;
        parentsSeen.insert(row.parentId);
        // Lists the categories in use under this parent, each once, in the order they first
        // appear.
        QStringList& used = subcategories_[row.parentId];
        if (!used.contains(e.category))
            used << e.category;
    }

    // This pass needs the finished rowOfExpense_, as the splits refer to expenses by id. A split
    // whose expense is not visible is skipped and enters no sum.
    const std::vector<ExpenseSplit>& splits = v.data.splits;
    for (size_t s = 0; s < splits.size(); ++s) {
        const auto it = rowOfExpense_.constFind(splits[s].expenseItemId);
        if (it == rowOfExpense_.constEnd())
            continue;
        Row& row = rows_[static_cast<size_t>(*it)];
        row.splits.push_back(static_cast<int>(s));
        // splitSum stays in the expense's own currency, to be compared with totalAmount, while
        // myOwed is converted to the display currency.
        row.splitSum += splits[s].shareAmount;
        // The check for an empty id keeps a viewer without one from being matched with a split
        // that has no user.
        if (!v.me.isEmpty() && splits[s].userId == v.me) {
            row.iShare = true;
            row.myOwed += splits[s].shareAmount * row.rate;
        }
    }
    // A loop of its own, because myOwed and splitSum are complete only after the last split.
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const Expense& e = expenses[i];
        myTotal_ += row.myOwed;
        // Adds one each for a foreign currency, an unallocated remainder and a receipt, so it runs
        // from 0 to 3. tile() makes the same three tests, so a change to one belongs in both
        // places.
        row.extraLines = int(e.currencyCode != v.settings.displayCurrency) + int(e.totalAmount - row.splitSum > kZero)
            + int(e.receiptStoragePath && !e.receiptStoragePath->isEmpty());
    }

    // Only my payments to an expense's own payer count towards my share of it.
    if (!v.me.isEmpty()) {
        for (const Payment& p : v.data.payments) {
            if (p.fromUserId != v.me)
                continue;
            for (const auto& [expenseId, amount] : p.allocations) {
                const auto it = rowOfExpense_.constFind(expenseId);
                if (it == rowOfExpense_.constEnd() || expenses[static_cast<size_t>(*it)].paidBy != p.toUserId)
                    continue;
                Row& row = rows_[static_cast<size_t>(*it)];
                // tile() sets a status only on rows with this mark, so a share without any payment
                // shows none.
                row.hasMyPayment = true;
                row.paid += amount;
            }
        }
    }

    parents_.clear();
    // Goes through the service's table and not through parentsSeen, a set without a fixed order,
    // so the parents keep the table's order.
    for (const auto& [id, label] : CategoryService::parents()) {
        if (parentsSeen.contains(id))
            parents_ << id;
    }
    // An id outside the table falls under OTHER, which is in the table, so
    // every seen parent is listed above.
}

// The index is not checked; it must be a valid position in visibleExpenses.
const Expense& ExpenseFilter::expense(int row) const { return view_->visibleExpenses[static_cast<size_t>(row)]; }

bool ExpenseFilter::hasSplitOf(const Row& row, const QString& uid) const
{
    const std::vector<ExpenseSplit>& splits = view_->data.splits;
    return std::any_of(row.splits.begin(), row.splits.end(),
        [&](int s) { return splits[static_cast<size_t>(s)].userId == uid; });
}

// The bounds are inclusive and are compared with the total in the expense's own currency: a
// minimum of 20 lets 20.00 through. They apply even when the query is empty; the query then has to
// match the title or the amount.
bool ExpenseFilter::matchesSearch(int index, const QString& query) const
{
    const Row& row = rows_[static_cast<size_t>(index)];
    const double total = expense(index).totalAmount;
    if (state.minAmount && total < *state.minAmount)
        return false;
    if (state.maxAmount && total > *state.maxAmount)
        return false;
    if (state.fromDate && row.date < *state.fromDate)
        return false;
    if (state.toDate && row.date > *state.toDate)
        return false;
    if (query.isEmpty())
        return true;
    const QString lower = query.toLower();
    if (row.lowerTitle.contains(lower))
        return true;
    // Currency signs and commas are taken out because amountText has neither: "£1,234" becomes
    // "1234" and is found in "1234.50".
    QString digits = lower;
    for (const QChar c : {QChar(u'£'), QChar(u'$'), QChar(u'€'), QChar(u'¥'), QChar(u',')})
        digits.remove(c);
    digits = digits.trimmed();
    // A query such as "£" leaves nothing to look for. Any text contains the empty string, so
    // without the first test it would match each row.
    return !digits.isEmpty() && row.amountText.contains(digits);
}

// Category, subcategory and search must all hold; after that the first view filter that is set
// decides alone. The setters keep at most one of them on, so their order matters only if the
// fields are set directly.
bool ExpenseFilter::passes(int index) const
{
    const Row& row = rows_[static_cast<size_t>(index)];
    const Expense& e = expense(index);
    if (state.categoryFilter && row.parentId != *state.categoryFilter)
        return false;
    if (!state.subcategoryFilter.isEmpty() && !state.subcategoryFilter.contains(e.category))
        return false;
    if (!matchesSearch(index, state.searchQuery))
        return false;
    const QString& me = view_->me;
    if (state.myExpensesOnly)
        return (!me.isEmpty() && e.paidBy == me) || row.iShare;
    if (state.paidByMeOnly)
        return !me.isEmpty() && e.paidBy == me;
    if (state.paidByFilter)
        return e.paidBy == *state.paidByFilter;
    if (state.allocatedToFilter)
        return hasSplitOf(row, *state.allocatedToFilter);
    return true;
}

// Makes one entry for each id in order. That list holds the ids in the order they were first met,
// and the stable sort keeps it among members of the same name.
std::vector<MemberTotal> ExpenseFilter::sortedTotals(const QHash<QString, double>& totals, const QStringList& order) const
{
    std::vector<MemberTotal> out;
    out.reserve(static_cast<size_t>(order.size()));
    for (const QString& uid : order)
        out.push_back(MemberTotal{uid, view_->names.value(uid), totals.value(uid)});
    // QString's operator< compares UTF-16 code units, no locale.
    std::stable_sort(out.begin(), out.end(), [](const MemberTotal& a, const MemberTotal& b) { return a.name < b.name; });
    // Filled in after the sort, so members without a name sort by the empty string and come first
    // instead of standing among the names with U.
    for (MemberTotal& t : out) {
        if (!view_->names.contains(t.userId))
            t.name = QStringLiteral("Unknown");
    }
    return out;
}

// Filters and adds up in one pass, in the display currency. An expense of 60 paid by Ann and split
// 30 and 30 with Ben adds, at a rate of 1, 60 to what Ann paid and 30 to the share of each. A part
// not allocated to anyone is in the first list but not in the second.
FilterResult ExpenseFilter::apply() const
{
    FilterResult result;
    // The hashes have no fixed order, so the two lists note who was met first; without them
    // members of the same name could change places between runs.
    QHash<QString, double> paid;
    QStringList payers;
    QHash<QString, double> owed;
    QStringList sharers;
    const std::vector<ExpenseSplit>& splits = view_->data.splits;
    for (int i = 0; i < rowCount(); ++i) {
        if (!passes(i))
            continue;
        result.rows.push_back(i);
        const Row& row = rows_[static_cast<size_t>(i)];
        const Expense& e = expense(i);
        auto p = paid.find(e.paidBy);
        if (p == paid.end()) {
            payers << e.paidBy;
            p = paid.insert(e.paidBy, 0);
        }
        *p += e.totalAmount * row.rate;
        for (const int s : row.splits) {
            const ExpenseSplit& split = splits[static_cast<size_t>(s)];
            auto o = owed.find(split.userId);
            if (o == owed.end()) {
                sharers << split.userId;
                o = owed.insert(split.userId, 0);
            }
            *o += split.shareAmount * row.rate;
        }
    }
    result.paidByMember = sortedTotals(paid, payers);
    result.expenseByMember = sortedTotals(owed, sharers);
    return result;
}

// Gives copies of the same expenses, in the same order, as the row indexes of apply().
std::vector<Expense> ExpenseFilter::filteredExpenses() const
{
    std::vector<Expense> out;
    for (int i = 0; i < rowCount(); ++i) {
        if (passes(i))
            out.push_back(expense(i));
    }
    return out;
}

// Reads the viewer's balance from the view, so the filters do not change it; a viewer without a
// balance gets 0. Amounts under kZero either way become exactly 0, which the comparison in
// myLiabilityText() depends on.
double ExpenseFilter::myLiability() const
{
    for (const Balance& b : view_->balances) {
        if (b.userId == view_->me)
            return std::abs(b.amount) < kZero ? 0 : b.amount;
    }
    return 0;
}

QString ExpenseFilter::tripTotalText() const { return formatMoney(view_->displaySymbol, tripTotal_); }

QString ExpenseFilter::tripTotalNote() const
{
    if (privateCount_ == 0)
        return {};
    return privateCount_ == 1 ? QStringLiteral("Not counting 1 private expense")
                              : QStringLiteral("Not counting %1 private expenses").arg(privateCount_);
}

// Comparing the counts is enough: filtering only leaves rows out, so an equal count means all are
// listed. The result has to come from the current view.
QString ExpenseFilter::memberTotalsNote(const FilterResult& result) const
{
    if (static_cast<int>(result.rows.size()) == rowCount())
        return {};
    return QStringLiteral("Only the expenses listed above");
}

QString ExpenseFilter::myTotalText() const { return formatMoney(view_->displaySymbol, myTotal_); }

QString ExpenseFilter::myLiabilityText() const
{
    const double amount = myLiability();
    if (amount == 0)
        return QStringLiteral("Settled");
    return formatMoney(view_->displaySymbol, amount, MoneyStyle{MoneySign::plusAboveZero});
}

QStringList ExpenseFilter::presentParents() const { return parents_; }

QStringList ExpenseFilter::subcategoriesOf(const QString& parentId) const { return subcategories_.value(parentId); }

// With a share of 40, payments of 30 give 0.75 and payments of 50 give 1. A share under kZero
// counts as paid, which also keeps the division from dividing by zero.
double ExpenseFilter::expensePaidFraction(int index) const
{
    const Row& row = rows_[static_cast<size_t>(index)];
    if (row.myOwed < kZero)
        return 1;
    // Allocations are summed as stored: they are already amounts of the share.
    return std::clamp(row.paid / row.myOwed, 0.0, 1.0);
}

QString ExpenseFilter::memberLabel(const QString& uid, const QString& fallback) const
{
    const auto it = view_->users.constFind(uid);
    return it == view_->users.constEnd() ? fallback : it->displayLabel();
}

// Gathers the texts of one expense; fields that do not apply keep their defaults. The status
// allows for rounding: from 0.999 on the share counts as paid, so 39.97 of 40 does.
ExpenseTile ExpenseFilter::tile(int index) const
{
    const GroupLedgerView& v = *view_;
    const Row& row = rows_[static_cast<size_t>(index)];
    const Expense& e = expense(index);
    const QString symbol = currencyFromCodeOrDefault(e.currencyCode).symbol;
    const bool foreign = e.currencyCode != v.settings.displayCurrency;

    ExpenseTile t;
    t.expenseId = e.id;
    t.parentId = row.parentId;
    t.title = e.title;
    t.isPrivate = e.isPrivate;
    const auto payer = v.names.constFind(e.paidBy);
    t.dateLine = QLocale().toString(row.date, QStringLiteral("d MMM yyyy")) + QStringLiteral("  ·  Paid by ")
        + (payer == v.names.constEnd() ? QStringLiteral("Unknown") : *payer);
    t.categoryLine = CategoryService::parentNameFor(e.category) + QStringLiteral("  ›  ")
        + CategoryService::displayName(e.category);
    t.amountLine = formatMoney(symbol, e.totalAmount);
    if (foreign) {
        t.amountLine += QStringLiteral(" (") + formatMoney(v.displaySymbol, e.totalAmount * row.rate)
            + QStringLiteral(")");
        // With a rate of 0.85 from EUR to a display currency in pounds this reads "1 EUR =
        // £0.8500".
        t.rateLine = QStringLiteral("1 ") + e.currencyCode + QStringLiteral(" = ") + v.displaySymbol
            + QString::number(row.rate, 'f', 4);
    }
    t.recurrence = recurrenceLabel(e.recurrence);
    // Splits of 90 on a total of 100 leave 10 unallocated. Splits that add up to more than the
    // total make this negative, and no text is set.
    const double remainder = e.totalAmount - row.splitSum;
    if (remainder > kZero)
        t.unallocated = formatMoney(symbol, remainder) + QStringLiteral(" unallocated");
    t.hasReceipt = e.receiptStoragePath && !e.receiptStoragePath->isEmpty();
    t.receiptIsPdf = e.receiptContentType == QStringLiteral("application/pdf");

    // With the allocated-to filter on, the tile shows that member's share in place of the
    // viewer's.
    const QString shareMember = state.allocatedToFilter.value_or(v.me);
    const std::vector<ExpenseSplit>& splits = v.data.splits;
    const auto share = std::find_if(row.splits.begin(), row.splits.end(),
        [&](int s) { return splits[static_cast<size_t>(s)].userId == shareMember; });
    // This member has no split in the expense, so the tile goes back without a share or a status.
    if (share == row.splits.end())
        return t;
    const double amount = splits[static_cast<size_t>(*share)].shareAmount;
    // Share amounts are held in the expense's currency, so a foreign one is converted before it
    // gets the display symbol.
    t.shareAmount = foreign ? formatMoney(v.displaySymbol, amount * row.rate) : formatMoney(symbol, amount);
    t.shareLabel = state.allocatedToFilter
        ? memberLabel(*state.allocatedToFilter, QStringLiteral("their")) + QStringLiteral("'s share")
        : QStringLiteral("your share");
    // The status is always that of my own share, whoever's share is shown.
    if (row.hasMyPayment)
        t.status = expensePaidFraction(index) >= 0.999 ? ShareStatus::paid : ShareStatus::partPaid;
    return t;
}

} // namespace orvello
