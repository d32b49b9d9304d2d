/*
 * Turns a group's expenses, splits and payments into a three-tab summary of trend, categories and
 * people. The functions in spending_summary compute from a SpendingSummaryInputs alone; the build
 * methods call them on inputs_ and lay the results out as widgets. A click on a bar, slice or row
 * goes the other way: a select function picks the matching expenses from inputs_, and open pushes
 * a list page for them. Because the pages are built once from inputs_, new data must come through
 * setInputs, which rebuilds all three. toParams and fromParams carry the same inputs as plain
 * variant maps.
 */
#include "app/features/expenses/screens/spending_summary_screen.h"

#include "app/features/expenses/screens/category_expense_list_screen.h"
#include "app/features/expenses/screens/spending_charts.h"
#include "app/shared/services/category_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace orvello {

namespace {

constexpr qint64 kDay = 24 * 60 * 60;
const QColor kGrey(0xFF9E9E9E);
const QColor kTrack(0xFFEEEEEE);

QString money(const QString& symbol, double amount) { return formatMoney(symbol, amount); }

// The records cross the registry as maps of plain values.
QVariant toVariant(const docstore::Value& value)
{
    // Integers join doubles here, so a whole number comes back from fromVariant as a double. A
    // type with no case gives an invalid variant: recordMap leaves such a field out at the top
    // level, while inside a nested map it stays and returns as null.
    switch (value.type()) {
    case docstore::Value::Type::Boolean:
        return value.toBool();
    case docstore::Value::Type::Integer:
    case docstore::Value::Type::Double:
        return value.toDouble();
    case docstore::Value::Type::String:
        return value.toString();
    case docstore::Value::Type::Timestamp:
        return value.asTimestamp()->toDateTime();
    case docstore::Value::Type::Map: {
        QVariantMap out;
        for (const auto& [k, v] : value.toMap())
            out.insert(k, toVariant(v));
        return out;
    }
    default:
        return {};
    }
}

// Reverses toVariant for the types it produces. Numbers of the listed kinds are stored as doubles,
// and a variant of another type, an invalid one included, becomes a null value rather than an
// error.
docstore::Value fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return docstore::Timestamp::fromDateTime(value.toDateTime());
    case QMetaType::QVariantMap: {
        docstore::Map out;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out[it.key()] = fromVariant(it.value());
        return docstore::Value(std::move(out));
    }
    default:
        return nullptr;
    }
}

// Flattens one record into a single map, its id beside its fields. The id is inserted last so that
// it wins over a stored field of the same name.
QVariantMap recordMap(const QString& id, const docstore::Map& data)
{
    QVariantMap out;
    for (const auto& [k, v] : data) {
        const QVariant converted = toVariant(v);
        if (converted.isValid())
            out.insert(k, converted);
    }
    out.insert(QStringLiteral("id"), id);
    return out;
}

// Undoes recordMap: the id is left out because readList passes it separately, and keeping it would
// turn it into an ordinary field of the record.
docstore::Map storeMap(const QVariantMap& map)
{
    docstore::Map out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.key() != QLatin1String("id"))
            out[it.key()] = fromVariant(it.value());
    }
    return out;
}

// T cannot be deduced and is named by the caller, while read turns an id and its fields into a T.
// Entries that are not maps are skipped, a value that is not a list gives an empty result, and a
// map without an id is still read, with an empty id.
template <typename T, typename Read>
std::vector<T> readList(const QVariant& list, Read read)
{
    std::vector<T> out;
    for (const QVariant& entry : list.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = entry.toMap();
        out.push_back(read(map.value(QStringLiteral("id")).toString(), storeMap(map)));
    }
    return out;
}

// Sorted by value, largest first; ties keep their first-occurrence order.
template <typename T>
void sortByValue(std::vector<T>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.value > b.value; });
}

struct ParentStyle {
    const char* label;
    QRgb colour;
};

// Built once, on the first call. The keys are the parent ids that categoryData groups by; an id
// with no row here still gets a slice, drawn grey and labelled with the id itself.
const std::map<QString, ParentStyle>& parentStyles()
{
    static const std::map<QString, ParentStyle> table = {
        {QStringLiteral("HOUSING"), {"Housing", 0xFF3F51B5}},
        {QStringLiteral("UTILITIES"), {"Utilities", 0xFF795548}},
        {QStringLiteral("FOOD"), {"Food & Drink", 0xFFFF9800}},
        {QStringLiteral("TRANSPORT"), {"Transport", 0xFF2196F3}},
        {QStringLiteral("SHOPPING"), {"Shopping", 0xFF009688}},
        {QStringLiteral("ENTERTAINMENT"), {"Entertainment", 0xFFE91E63}},
        {QStringLiteral("SUBSCRIPTIONS"), {"Subscriptions", 0xFF673AB7}},
        {QStringLiteral("TRAVEL"), {"Travel & Holidays", 0xFF00BCD4}},
        {QStringLiteral("FAMILY"), {"Family & Kids", 0xFFF06292}},
        {QStringLiteral("HEALTH"), {"Health & Medical", 0xFFF44336}},
        {QStringLiteral("PETS"), {"Pets", 0xFFA1887F}},
        {QStringLiteral("FINANCIAL"), {"Financial", 0xFF607D8B}},
        {QStringLiteral("OTHER"), {"Other & Giving", 0xFF9E9E9E}},
    };
    return table;
}

QDateTime localMidnight(const QDate& date) { return QDateTime(date, QTime(0, 0)); }

} // namespace

// A linear search, so with a repeated id the first entry wins. An unknown id still gets a display
// name, and personData relies on that text as its grouping key.
QString SpendingSummaryInputs::nameOf(const QString& id) const
{
    for (const auto& [uid, name] : memberNames) {
        if (uid == id)
            return name;
    }
    return QStringLiteral("Unknown");
}

QHash<QString, QString> SpendingSummaryInputs::namesHash() const
{
    QHash<QString, QString> out;
    for (const auto& [uid, name] : memberNames)
        out.insert(uid, name);
    return out;
}

// Each record passes through its own store format and then recordMap. The keys must match those in
// fromParams, since a missing key is read there as an empty value without any report.
QVariantMap SpendingSummaryInputs::toParams() const
{
    QVariantList expenseList, splitList, paymentList;
    for (const Expense& e : expenses)
        expenseList << recordMap(e.id, e.toFirestore());
    for (const ExpenseSplit& s : splits)
        splitList << recordMap(s.id, s.toFirestore());
    for (const Payment& p : payments)
        paymentList << recordMap(p.id, p.toFirestore());
    // A QVariantMap is sorted by key, so the members come back from fromParams in id order,
    // whatever order memberNames had.
    QVariantMap names;
    for (const auto& [uid, name] : memberNames)
        names.insert(uid, name);
    QVariantMap rates;
    for (auto it = exchangeRates.begin(); it != exchangeRates.end(); ++it)
        rates.insert(it.key(), it.value());
    QVariantMap out;
    out.insert(QStringLiteral("groupName"), groupName);
    out.insert(QStringLiteral("expenses"), expenseList);
    out.insert(QStringLiteral("splits"), splitList);
    out.insert(QStringLiteral("payments"), paymentList);
    out.insert(QStringLiteral("names"), names);
    out.insert(QStringLiteral("currencySymbol"), currencySymbol);
    // The display currency travels under the key baseCurrency, and fromParams reads it back from
    // there.
    out.insert(QStringLiteral("baseCurrency"), displayCurrency);
    out.insert(QStringLiteral("exchangeRates"), rates);
    out.insert(QStringLiteral("userId"), userId);
    out.insert(QStringLiteral("groupCurrency"), groupCurrency);
    return out;
}

SpendingSummaryInputs SpendingSummaryInputs::fromParams(const QVariantMap& params)
{
    SpendingSummaryInputs in;
    in.groupName = params.value(QStringLiteral("groupName")).toString();
    in.expenses = readList<Expense>(params.value(QStringLiteral("expenses")),
        [](const QString& id, const docstore::Map& m) { return Expense::fromFirestore(id, m); });
    in.splits = readList<ExpenseSplit>(params.value(QStringLiteral("splits")),
        [](const QString& id, const docstore::Map& m) { return ExpenseSplit::fromFirestore(id, m); });
    in.payments = readList<Payment>(params.value(QStringLiteral("payments")),
        [](const QString& id, const docstore::Map& m) { return Payment::fromFirestore(id, m); });
    const QVariantMap names = params.value(QStringLiteral("names")).toMap();
    for (auto it = names.begin(); it != names.end(); ++it)
        in.memberNames.emplace_back(it.key(), it.value().toString());
    in.currencySymbol = params.value(QStringLiteral("currencySymbol")).toString();
    in.displayCurrency = params.value(QStringLiteral("baseCurrency")).toString();
    const QVariantMap rates = params.value(QStringLiteral("exchangeRates")).toMap();
    for (auto it = rates.begin(); it != rates.end(); ++it) {
        bool ok = false;
        const double rate = it.value().toDouble(&ok);
        if (ok)
            in.exchangeRates.insert(it.key(), rate);
    }
    in.userId = params.value(QStringLiteral("userId")).toString();
    in.groupCurrency = params.value(QStringLiteral("groupCurrency")).toString();
    return in;
}

namespace spending_summary {

double toDisplay(const SpendingSummaryInputs& in, const Expense& expense, double amount)
{
    if (expense.currencyCode == in.displayCurrency)
        return amount;
    if (expense.exchangeRate)
        return amount * *expense.exchangeRate;
    const auto found = in.exchangeRates.constFind(expense.currencyCode);
    return amount * (found != in.exchangeRates.constEnd() ? *found : 1.0);
}

double paymentToDisplay(const SpendingSummaryInputs& in, const Payment& payment)
{
    return BalanceService::paymentInDisplay(payment, in.displayCurrency, in.exchangeRates, in.groupCurrency);
}

double grandTotal(const SpendingSummaryInputs& in)
{
    double total = 0;
    for (const Expense& e : in.expenses)
        total += toDisplay(in, e, e.totalAmount);
    return total;
}

// Splits time into consecutive buckets and adds up the expenses whose dates fall in each. No
// expenses gives no buckets, which buildTrend takes as the sign for the empty page.
TrendResult trendData(const SpendingSummaryInputs& in)
{
    TrendResult result;
    if (in.expenses.empty())
        return result;
    QDateTime earliest = in.expenses.front().expenseDate.toLocalTime();
    QDateTime latest = earliest;
    for (const Expense& e : in.expenses) {
        const QDateTime d = e.expenseDate.toLocalTime();
        earliest = std::min(earliest, d);
        latest = std::max(latest, d);
    }
    // A week of padding on both sides keeps a single expense from producing a lone bar. One
    // expense at noon on 10 June gives a range of 3 to 17 June, hence 15 daily buckets with the
    // amount in the eighth.
    const QDateTime start = earliest.addSecs(-7 * kDay);
    const QDateTime end = latest.addSecs(7 * kDay);
    const qint64 days = start.secsTo(end) / kDay;
    // The padding adds 14 to the count: expenses up to 16 whole days apart stay daily, up to 168
    // weekly, and beyond that monthly. Two expenses 20 days apart give 34 days and so weekly bars.
    result.granularity = days <= 30 ? Granularity::daily : days <= 182 ? Granularity::weekly : Granularity::monthly;

    QDateTime bucketStart;
    switch (result.granularity) {
    case Granularity::daily:
        bucketStart = localMidnight(start.date());
        break;
    case Granularity::weekly:
        // dayOfWeek is 1 for Monday, so this counts back to the Monday of that week; from a
        // Wednesday it takes off two days.
        bucketStart = localMidnight(start.date()).addSecs(-(start.date().dayOfWeek() - 1) * kDay);
        break;
    case Granularity::monthly:
        bucketStart = localMidnight(QDate(start.date().year(), start.date().month(), 1));
        break;
    }
    const bool oneYear = earliest.date().year() == latest.date().year();
    // The test includes end, so the bucket that holds it is still made.
    while (bucketStart <= end) {
        TrendBucket bucket;
        bucket.bucketStart = bucketStart;
        switch (result.granularity) {
        case Granularity::daily:
            bucket.bucketEnd = bucketStart.addSecs(kDay);
            // The month appears on the first bucket and on each first of the month, the rest
            // showing the day alone: 29/6, 30, 1/7, 2.
            bucket.label = result.buckets.empty() || bucketStart.date().day() == 1 ? bucketStart.toString(QStringLiteral("d/M"))
                                                                                    : bucketStart.toString(QStringLiteral("d"));
            break;
        case Granularity::weekly:
            bucket.bucketEnd = bucketStart.addSecs(7 * kDay);
            bucket.label = bucketStart.toString(QStringLiteral("d/M"));
            break;
        case Granularity::monthly: {
            const QDate first(bucketStart.date().year(), bucketStart.date().month(), 1);
            bucket.bucketEnd = localMidnight(first.addMonths(1));
            // Two single quotes stand for one in a Qt date format, giving labels such as Jan '25
            // when the expenses span years.
            bucket.label = bucketStart.toString(oneYear ? QStringLiteral("MMM") : QStringLiteral("MMM ''yy"));
            break;
        }
        }
        for (const Expense& e : in.expenses) {
            // The start is inside the bucket and the end is not, so an expense exactly on a
            // boundary is counted once. selectBucket has to use the same test.
            if (bucket.bucketStart <= e.expenseDate && e.expenseDate < bucket.bucketEnd)
                bucket.value += toDisplay(in, e, e.totalAmount);
        }
        // Read before the push, which moves from bucket. Starting each bucket where the last one
        // ended leaves no gaps.
        bucketStart = bucket.bucketEnd;
        result.buckets.push_back(std::move(bucket));
    }
    // Uses the unpadded dates. Expenses on one local day give a single date; otherwise only the
    // second date carries the year, as in 3 Jun – 20 Jun 2025.
    if (earliest.date() == latest.date())
        result.rangeLabel = earliest.toString(QStringLiteral("d MMM yyyy"));
    else
        result.rangeLabel = earliest.toString(QStringLiteral("d MMM")) + QString::fromUtf8(" – ")
            + latest.toString(QStringLiteral("d MMM yyyy"));
    return result;
}

QString parentLabel(const QString& parentId)
{
    const auto found = parentStyles().find(parentId);
    return found != parentStyles().end() ? QString::fromUtf8(found->second.label) : parentId;
}

QColor parentColour(const QString& parentId)
{
    const auto found = parentStyles().find(parentId);
    return found != parentStyles().end() ? QColor::fromRgba(found->second.colour) : kGrey;
}

// Adds up expenses per parent category. An id that CategoryService does not know goes to OTHER, so
// the slices still sum to grandTotal. The largest slice comes first, and this order is what
// pieSliceAt indexes.
std::vector<CategorySlice> categoryData(const SpendingSummaryInputs& in)
{
    std::vector<CategorySlice> slices;
    for (const Expense& e : in.expenses) {
        const std::optional<SpendingCategory> category = CategoryService::byId(e.category);
        const QString parent = category ? category->parentId : QStringLiteral("OTHER");
        auto found = std::find_if(slices.begin(), slices.end(), [&](const CategorySlice& s) { return s.id == parent; });
        if (found == slices.end()) {
            slices.push_back({parentColour(parent), parent, parentLabel(parent), 0});
            // push_back may move the vector's storage, which makes the old iterator unusable, so
            // it is taken afresh.
            found = slices.end() - 1;
        }
        found->value += toDisplay(in, e, e.totalAmount);
    }
    sortByValue(slices);
    return slices;
}

// Groups by displayed name, not by id: payers missing from memberNames are summed together under
// Unknown. Members who paid for nothing have no entry here, though memberBreakdown lists them.
std::vector<PayerTotal> personData(const SpendingSummaryInputs& in)
{
    std::vector<PayerTotal> totals;
    for (const Expense& e : in.expenses) {
        const QString name = in.nameOf(e.paidBy);
        auto found = std::find_if(totals.begin(), totals.end(), [&](const PayerTotal& p) { return p.label == name; });
        if (found == totals.end()) {
            totals.push_back({name, 0});
            found = totals.end() - 1;
        }
        found->value += toDisplay(in, e, e.totalAmount);
    }
    sortByValue(totals);
    return totals;
}

std::vector<MemberStats> memberBreakdown(const SpendingSummaryInputs& in)
{
    // Holds pointers into in.expenses, valid because the inputs do not change during the call. The
    // hash spares a search through the expenses for each split.
    QHash<QString, const Expense*> byId;
    for (const Expense& e : in.expenses)
        byId.insert(e.id, &e);
    std::vector<MemberStats> out;
    for (const auto& [uid, name] : in.memberNames) {
        MemberStats stats;
        stats.userId = uid;
        stats.name = name;
        for (const Expense& e : in.expenses) {
            if (e.paidBy != uid)
                continue;
            stats.paid += toDisplay(in, e, e.totalAmount);
            ++stats.expenseCount;
        }
        for (const ExpenseSplit& s : in.splits) {
            if (s.userId != uid)
                continue;
            // expenseItemId is matched against expense ids here. A share is converted with its
            // expense's rate; without a matching expense there is no currency to convert from, so
            // the amount is added as it stands.
            const Expense* e = byId.value(s.expenseItemId);
            stats.share += e ? toDisplay(in, *e, s.shareAmount) : s.shareAmount;
        }
        for (const Payment& p : in.payments) {
            if (p.fromUserId == uid)
                stats.repaymentsMade += paymentToDisplay(in, p);
            if (p.toUserId == uid)
                stats.repaymentsReceived += paymentToDisplay(in, p);
        }
        out.push_back(std::move(stats));
    }
    // Orders by the size of the balance whichever way it points: nets of 5, -20 and 0 come out as
    // -20, 5, 0. Equal ones keep the members' order.
    std::stable_sort(out.begin(), out.end(),
        [](const MemberStats& a, const MemberStats& b) { return std::abs(a.netBalance()) > std::abs(b.netBalance()); });
    return out;
}

std::vector<Settlement> suggestedSettlements(const SpendingSummaryInputs& in)
{
    const std::vector<Balance> balances
        = BalanceService::calculateBalances(in.expenses, in.splits, in.payments, in.displayCurrency, in.exchangeRates, in.groupCurrency);
    return BalanceService::simplifyDebts(balances);
}

namespace {

// Shared by both select functions, with take deciding which expenses go in. When nothing matches,
// the result is an empty list under the given title, not a failure.
ExpenseSelection selection(const SpendingSummaryInputs& in, QString title, QColor accent,
    const std::function<bool(const Expense&)>& take)
{
    ExpenseSelection out{std::move(title), std::move(accent), {}, {}};
    QSet<QString> ids;
    for (const Expense& e : in.expenses) {
        if (take(e)) {
            out.expenses.push_back(e);
            ids.insert(e.id);
        }
    }
    std::stable_sort(out.expenses.begin(), out.expenses.end(),
        [](const Expense& a, const Expense& b) { return a.expenseDate > b.expenseDate; });
    for (const ExpenseSplit& s : in.splits) {
        if (ids.contains(s.expenseItemId))
            out.splits.push_back(s);
    }
    return out;
}

} // namespace

// Applies the same half-open range as trendData, so the list adds up to the bar when both come
// from the same inputs.
ExpenseSelection selectBucket(const SpendingSummaryInputs& in, const TrendBucket& bucket, const QColor& primary)
{
    return selection(in, bucket.label, primary, [&](const Expense& e) {
        return bucket.bucketStart <= e.expenseDate && e.expenseDate < bucket.bucketEnd;
    });
}

// Goes through parentIdFor, while categoryData uses byId and its own OTHER fallback. The two have
// to agree for every category, unknown ones included, or the list would not match the slice's
// amount.
ExpenseSelection selectCategory(const SpendingSummaryInputs& in, const CategorySlice& slice)
{
    return selection(in, slice.label, slice.color,
        [&](const Expense& e) { return CategoryService::parentIdFor(e.category) == slice.id; });
}

// Works on a pie of radius 100 with slices laid clockwise from the top. With slices of 75 and 25,
// a tap at (50, 0) has angle 1.57, below the first slice's end at 4.71, and gives 0; a tap at
// (-50, -50) has angle 5.50 and gives 1.
std::optional<int> pieSliceAt(const std::vector<CategorySlice>& slices, double dx, double dy)
{
    // Compares squares: 10000 is the radius of 100 squared, and a tap exactly on the rim still
    // counts.
    if (dx * dx + dy * dy > 10000)
        return std::nullopt;
    double total = 0;
    for (const CategorySlice& s : slices)
        total += s.value;
    if (total <= 0)
        return std::nullopt;
    // atan2 gives 0 to the right, and dy grows downwards, so adding a quarter turn puts 0 at the
    // top. The upper left quarter then comes out negative and is lifted by a full turn into the
    // range 0 to 2π.
    double angle = std::atan2(dy, dx) + std::numbers::pi / 2;
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    double running = 0;
    for (int i = 0; i < static_cast<int>(slices.size()); ++i) {
        running += slices[static_cast<size_t>(i)].value / total * 2 * std::numbers::pi;
        if (running > angle)
            return i;
    }
    // Rounding can leave the last slice's end a hair below the angle, and such a tap hits nothing.
    return std::nullopt;
}

// The words end in a space because an amount follows. Differences up to 0.005 count as settled, so
// the residue of floating-point sums, say 0.0000001, does not read as a debt.
QString balanceWord(double net)
{
    if (net > 0.005)
        return QStringLiteral("gets back ");
    if (net < -0.005)
        return QStringLiteral("owes ");
    return QStringLiteral("settled ");
}

// Uses the same limits as balanceWord, so the colour and the wording agree.
QColor balanceColour(double amount)
{
    if (amount > 0.005)
        return QColor(0xFF388E3C);
    if (amount < -0.005)
        return QColor(0xFFD32F2F);
    return kGrey;
}

} // namespace spending_summary

namespace {

using namespace spending_summary;

// Plain text is set explicitly because QLabel otherwise guesses, and a title or name containing
// tags would be rendered as markup.
QLabel* text(const QString& value, QWidget* parent, const QString& objectName = {})
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// Replaces the label's whole style sheet, so further rules must come in through extra rather than
// from an earlier setStyleSheet call.
QLabel* coloured(QLabel* label, const QColor& colour, const QString& extra = {})
{
    label->setStyleSheet(QStringLiteral("color: %1;%2").arg(cssColor(colour), extra));
    return label;
}

QWidget* summaryCard(const QString& title, const QString& value, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const QColor background = colors.primaryContainer.isValid() ? colors.primaryContainer : colors.primary;
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("summaryCard"));
    // The rule names the card because QLabel is itself a QFrame: a rule on QFrame alone would also
    // give the labels inside a background and rounded corners.
    card->setStyleSheet(QStringLiteral("QFrame#summaryCard { background: %1; border-radius: 12px; }").arg(cssColor(background)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    auto* titleLabel = text(title, card, QStringLiteral("summaryTitle"));
    titleLabel->setMinimumWidth(0);
    // Ignoring the title's width hint lets a long title be cut short before the value loses room.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    coloured(titleLabel, colors.onPrimaryContainer);
    row->addWidget(titleLabel, 1);
    auto* valueLabel = text(value, card, QStringLiteral("summaryValue"));
    setTextStyle(valueLabel, TextRole::titleLarge);
    coloured(valueLabel, colors.onPrimaryContainer, QStringLiteral("font-weight: 700;"));
    row->addWidget(valueLabel);
    return card;
}

// A 10-unit rounded bar filled to value ÷ maximum.
class BarFill : public QWidget {
public:
    // The clamp keeps the fill inside the track even if a caller passes a fraction above 1 or
    // below 0.
    BarFill(double fraction, QColor colour, QWidget* parent)
        : QWidget(parent)
        , fraction_(std::clamp(fraction, 0.0, 1.0))
        , colour_(std::move(colour))
    {
        setFixedHeight(10);
        setMinimumWidth(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kTrack);
        p.drawRoundedRect(rect(), 5, 5);
        if (fraction_ > 0) {
            p.setBrush(colour_);
            p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 5, 5);
        }
    }

private:
    double fraction_;
    QColor colour_;
};

// Puts an optional line of text above the bar. An empty symbol leaves out the amount, and an
// absent percentage leaves out the share. buildCategory passes showText as false, since it draws
// its own line.
QWidget* horizontalBar(const QString& label, double value, double maximum, const QString& symbol, const QColor& colour,
    bool showText, std::optional<double> percentage, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("horizontalBar"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    if (showText && !label.isEmpty()) {
        auto* line = new QHBoxLayout;
        line->addWidget(text(label, holder, QStringLiteral("barLabel")), 1);
        QString right;
        if (!symbol.isEmpty())
            right = money(symbol, value);
        if (percentage)
            right += (right.isEmpty() ? QString() : QStringLiteral("  ")) + QString::number(*percentage, 'f', 0) + QLatin1Char('%');
        if (!right.isEmpty())
            line->addWidget(text(right, holder, QStringLiteral("barValue")));
        column->addLayout(line);
    }
    // A maximum of zero gives an empty bar instead of a division by zero.
    column->addWidget(new BarFill(maximum > 0 ? value / maximum : 0, colour, holder));
    return holder;
}

// A row that opens something when clicked.
class ClickableRow : public QFrame {
public:
    ClickableRow(std::function<void()> onClick, QWidget* parent)
        : QFrame(parent)
        , onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // rect test lets a user cancel a click by moving off the row. The plain labels inside ignore
    // mouse events, which therefore reach the row.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Hands back two things: the scroll area to put in the stack and, through column, the layout to
// fill. Callers take column->parentWidget() as the parent of their widgets, which is the body made
// here, not the scroll area.
QScrollArea* scrollingColumn(QWidget* parent, QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    scroll->setWidget(boundedColumn(body, PageWidth::List));
    return scroll;
}

QLabel* heading(const QString& value, QWidget* parent)
{
    auto* label = text(value, parent, QStringLiteral("heading"));
    setTextStyle(label, TextRole::titleSmall);
    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return label;
}

QLabel* caption(const QString& value, QWidget* parent)
{
    auto* label = text(value, parent, QStringLiteral("caption"));
    setTextStyle(label, TextRole::bodySmall);
    return coloured(label, kGrey);
}

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("bar_chart"), QStringLiteral("Trend Tab"),
            QStringLiteral("A bar chart of group spending over time. Use the toggle to switch between daily, weekly, "
                           "and monthly views. Tap any bar to see the expenses from that period.")},
        {QStringLiteral("pie_chart"), QStringLiteral("Category Tab"),
            QStringLiteral("A pie chart showing how spending is divided across categories. Tap any segment to filter "
                           "the expense list to that category.")},
        {QStringLiteral("people"), QStringLiteral("People Tab"),
            QString::fromUtf8("A breakdown per group member — how much each person paid out, their share of expenses, "
                              "their net balance, and any settlements recorded.")},
    };
}

} // namespace

SpendingSummaryScreen::SpendingSummaryScreen(SpendingSummaryInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("spendingSummaryScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("spendingSummaryTabs"));
    tabs_->addTab(QStringLiteral("Trend"));
    tabs_->addTab(QStringLiteral("Category"));
    tabs_->addTab(QStringLiteral("People"));
    tabs_->setExpanding(true);

    AppHeaderOptions options;
    options.title = inputs_.groupName;
    options.subtitle = QStringLiteral("Spending summary");
    options.bottom = tabs_;
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    pages_ = new QStackedWidget(this);
    // The pages go in the same order as the tabs, since the tab index is used directly as the page
    // index. setInputs has to keep this order too.
    pages_->addWidget(buildTrend());
    pages_->addWidget(buildCategory());
    pages_->addWidget(buildPeople());
    layout->addWidget(pages_, 1);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

// Swaps in new data by rebuilding the pages, while keeping the chosen tab and each page's scroll
// position. The header and the tab bar stay as they are.
void SpendingSummaryScreen::setInputs(SpendingSummaryInputs inputs)
{
    inputs_ = std::move(inputs);
    // Read before the pages go, because removing them changes the current index.
    const int shown = pages_->currentIndex();
    std::vector<int> scrolled;
    for (int i = 0; i < pages_->count(); ++i) {
        // An empty page is a plain label without a scroll bar; it is noted as 0 so that positions
        // and page indexes stay in step.
        const auto* area = qobject_cast<const QAbstractScrollArea*>(pages_->widget(i));
        scrolled.push_back(area ? area->verticalScrollBar()->value() : 0);
    }
    // removeWidget only takes the page out of the stack. deleteLater puts off the deletion until
    // control is back in the event loop, so a handler of the old page that is still running can
    // finish.
    while (pages_->count() > 0) {
        QWidget* old = pages_->widget(0);
        pages_->removeWidget(old);
        old->deleteLater();
    }
    pages_->addWidget(buildTrend());
    pages_->addWidget(buildCategory());
    pages_->addWidget(buildPeople());
    pages_->setCurrentIndex(shown);
    for (int i = 0; i < pages_->count() && i < int(scrolled.size()); ++i) {
        auto* area = qobject_cast<QAbstractScrollArea*>(pages_->widget(i));
        if (!area)
            continue;
        // A scroll bar clamps to its current range, which may still be too short here, so the
        // value is set again from the event loop. The timer is tied to area and the bar is held by
        // a QPointer, so nothing happens once the page is gone.
        area->verticalScrollBar()->setValue(scrolled[std::size_t(i)]);
        // The new page's height is known once it is laid out.
        QTimer::singleShot(0, area, [bar = QPointer<QScrollBar>(area->verticalScrollBar()), value = scrolled[std::size_t(i)]] {
            if (bar)
                bar->setValue(value);
        });
    }
}

QWidget* SpendingSummaryScreen::emptyPage()
{
    auto* label = text(QStringLiteral("No expenses yet"), this, QStringLiteral("noExpenses"));
    label->setAlignment(Qt::AlignCenter);
    setTextTone(label, TextTone::muted);
    return label;
}

// Gives the list page its own copies of the data, with all the payments rather than a selection of
// them. The page is passed to the coroutine as an argument instead of being captured: the lambda
// object is gone when the statement ends, while parameters live in the coroutine's frame.
void SpendingSummaryScreen::open(const ExpenseSelection& selection)
{
    CategoryExpenseListInputs list;
    list.title = selection.title;
    list.accent = selection.accent;
    list.expenses = selection.expenses;
    list.splits = selection.splits;
    list.payments = inputs_.payments;
    list.currencySymbol = inputs_.currencySymbol;
    list.displayCurrency = inputs_.displayCurrency;
    list.exchangeRates = inputs_.exchangeRates;
    list.memberNames = inputs_.namesHash();
    list.userId = inputs_.userId;
    // Awaited to its end, so the push's frame is released when the list pops.
    runInBackground(
        [](QWidget* page) -> QCoro::Task<> { static_cast<void>(co_await Navigator::instance().push(page)); }(
            new CategoryExpenseListScreen(std::move(list))),
        QStringLiteral("SpendingSummaryScreen.open"));
}

QWidget* SpendingSummaryScreen::buildTrend()
{
    const TrendResult trend = trendData(inputs_);
    if (trend.buckets.empty())
        return emptyPage();
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(this, column);
    QWidget* body = column->parentWidget();
    const QString symbol = inputs_.currencySymbol;
    column->addWidget(summaryCard(trend.rangeLabel, money(symbol, grandTotal(inputs_)), body));
    const QString title = trend.granularity == Granularity::daily ? QStringLiteral("Daily spend")
        : trend.granularity == Granularity::weekly               ? QStringLiteral("Weekly spend")
                                                                 : QStringLiteral("Monthly spend");
    column->addWidget(heading(title, body));

    double largest = 0;
    for (const TrendBucket& b : trend.buckets)
        largest = std::max(largest, b.value);
    const QColor primary = AppThemes::current().colors.primary;

    SpendingTrendChartData chartData;
    for (const TrendBucket& b : trend.buckets) {
        chartData.values.push_back(b.value);
        chartData.labels << b.label;
    }
    chartData.currencySymbol = symbol;
    chartData.barColor = primary;
    chartData.valueColor = AppThemes::current().colors.onSurface;
    chartData.labelColor = AppThemes::current().colors.onSurfaceVariant;
    chartData.labelFont = AppThemes::current().font;
    chartData.labelFont.setPixelSize(9);
    const std::vector<TrendBucket> buckets = trend.buckets;
    // The index comes from the chart library, so it is checked before use, and a bucket without
    // spending opens nothing. The buckets are captured by value because trend is gone when a click
    // arrives.
    chartData.onBarClicked = [this, buckets, primary](int index) {
        if (index >= 0 && index < static_cast<int>(buckets.size()) && buckets[static_cast<size_t>(index)].value > 0)
            open(selectBucket(inputs_, buckets[static_cast<size_t>(index)], primary));
    };
    // Null when the chart library could not be opened; the rows below still lead to each period
    // with spending.
    if (QWidget* chart = makeSpendingTrendChart(chartData, body))
        column->addWidget(chart);
    column->addWidget(caption(QStringLiteral("Tap a bar to see expenses"), body));

    for (const TrendBucket& b : trend.buckets) {
        if (b.value <= 0)
            continue;
        auto* row = new ClickableRow([this, b, primary] { open(selectBucket(inputs_, b, primary)); }, body);
        row->setObjectName(QStringLiteral("bucketRow"));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(horizontalBar(b.label, b.value, largest, symbol, primary, true, std::nullopt, row));
        column->addWidget(row);
    }
    column->addStretch(1);
    return scroll;
}

QWidget* SpendingSummaryScreen::buildCategory()
{
    const std::vector<CategorySlice> slices = categoryData(inputs_);
    if (slices.empty())
        return emptyPage();
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(this, column);
    QWidget* body = column->parentWidget();
    const QString symbol = inputs_.currencySymbol;
    const double total = grandTotal(inputs_);
    column->addWidget(summaryCard(QStringLiteral("Total spend"), money(symbol, total), body));

    SpendingCategoryPieData pieData;
    for (const CategorySlice& s : slices) {
        pieData.values.push_back(s.value);
        pieData.labels << s.label;
        pieData.colors.push_back(s.color);
    }
    pieData.gapColor = AppThemes::current().components.pageBackground;
    // The captured slices are in the order in which the pie got its values, so the index from
    // pieSliceAt picks the slice that was tapped.
    pieData.onTap = [this, slices](double dx, double dy) {
        if (const std::optional<int> hit = pieSliceAt(slices, dx, dy))
            open(selectCategory(inputs_, slices[static_cast<size_t>(*hit)]));
    };
    if (QWidget* pie = makeSpendingCategoryPie(pieData, body))
        column->addWidget(pie, 0, Qt::AlignHCenter);
    column->addWidget(caption(QStringLiteral("Tap a segment or row to see expenses"), body));

    double largest = 0;
    for (const CategorySlice& s : slices)
        largest = std::max(largest, s.value);
    // Two scales meet in a row: the percentage is of the total, while the bar is relative to the
    // largest category. With 60, 30 and 10 the second row reads 30% and its bar is half full.
    for (const CategorySlice& s : slices) {
        auto* row = new ClickableRow([this, s] { open(selectCategory(inputs_, s)); }, body);
        row->setObjectName(QStringLiteral("categoryRow"));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 4, 0, 4);
        rowColumn->setSpacing(4);
        auto* line = new QHBoxLayout;
        auto* dot = new QLabel(row);
        dot->setFixedSize(12, 12);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(cssColor(s.color)));
        line->addWidget(dot);
        line->addWidget(text(s.label, row, QStringLiteral("categoryLabel")), 1);
        line->addWidget(text(money(symbol, s.value), row, QStringLiteral("categoryAmount")));
        const QString percent = QString::number(total > 0 ? s.value / total * 100 : 0, 'f', 0) + QLatin1Char('%');
        line->addWidget(coloured(text(percent, row, QStringLiteral("categoryPercent")), kGrey));
        line->addWidget(iconLabel(QStringLiteral("chevron_right"), 18, kGrey, row));
        rowColumn->addLayout(line);
        rowColumn->addWidget(horizontalBar(QString(), s.value, largest, QString(), s.color, false, std::nullopt, row));
        column->addWidget(row);
    }
    column->addStretch(1);
    return scroll;
}

namespace {

// A member's card: a dark blue header that opens and closes the breakdown.
class MemberCard : public QFrame {
public:
    MemberCard(const MemberStats& m, const QString& symbol, QWidget* parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("memberCard"));
        setStyleSheet(QStringLiteral("QFrame#memberCard { border: 1px solid #d0d0d0; border-radius: 10px; }"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const double net = m.netBalance();

        auto* head = new QPushButton(this);
        head->setObjectName(QStringLiteral("memberCardHeader"));
        // The checked state is the open state: toggled passes it to setVisible on the details,
        // which start hidden to match the unchecked button.
        head->setCheckable(true);
        head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // By name, so the app's own button colours never win over white.
        head->setStyleSheet(QStringLiteral("QPushButton#memberCardHeader, QPushButton#memberCardHeader:hover, "
                                           "QPushButton#memberCardHeader:pressed, QPushButton#memberCardHeader:checked "
                                           "{ background: #0D47A1; color: white; border: none; border-radius: 10px; "
                                           "padding: 10px 14px; text-align: left; }"));
        const QString letter = m.name.isEmpty() ? QStringLiteral("?") : m.name.left(1).toUpper();
        head->setText(letter + QStringLiteral("   ") + m.name + QStringLiteral("\n     ") + balanceWord(net)
            + money(symbol, std::abs(net)));
        column->addWidget(head);

        auto* details = new QWidget(this);
        details->setObjectName(QStringLiteral("memberCardDetails"));
        auto* rows = new QVBoxLayout(details);
        rows->setContentsMargins(14, 8, 14, 10);
        const auto addRow = [&](const QString& label, const QString& value, const QColor& colour, bool bold) {
            auto* line = new QHBoxLayout;
            line->addWidget(coloured(text(label, details, QStringLiteral("breakdownLabel")), QColor(0xFF757575)), 1);
            line->addWidget(coloured(text(value, details, QStringLiteral("breakdownValue")), colour,
                bold ? QStringLiteral("font-weight: 700;") : QStringLiteral("font-weight: 500;")));
            rows->addLayout(line);
        };
        QString paidLabel = QStringLiteral("Paid out");
        if (m.expenseCount > 0)
            paidLabel += QStringLiteral(" (%1 %2)").arg(m.expenseCount).arg(m.expenseCount > 1 ? QStringLiteral("expenses") : QStringLiteral("expense"));
        addRow(paidLabel, money(symbol, std::abs(m.paid)), QColor(0xFF1976D2), false);
        addRow(QStringLiteral("Share of costs"), money(symbol, std::abs(m.share)), QColor(0xFFF57C00), false);
        rows->addWidget(new Divider(details));
        // Compares expenses only; repayments have lines of their own below. Paid 30 against a
        // share of 45 reads as 15 borrowed from the group, in red.
        const double lent = m.paid - m.share;
        addRow(lent >= 0 ? QStringLiteral("Lent to group") : QStringLiteral("Borrowed from group"), money(symbol, std::abs(lent)),
            balanceColour(lent), false);
        if (m.repaymentsMade > 0.005)
            addRow(QStringLiteral("Repayments made"), money(symbol, std::abs(m.repaymentsMade)), QColor(0xFF616161), false);
        if (m.repaymentsReceived > 0.005)
            addRow(QStringLiteral("Repayments received"), money(symbol, std::abs(m.repaymentsReceived)), QColor(0xFF616161), false);
        rows->addWidget(new Divider(details));
        // Repeats the balance in the header, but with nothing left it says Settled up without an
        // amount.
        const QString current = std::abs(net) < 0.005 ? QStringLiteral("Settled up")
            : (net > 0 ? QStringLiteral("Gets back ") : QStringLiteral("Owes ")) + money(symbol, std::abs(net));
        addRow(QStringLiteral("Current balance"), current, balanceColour(net), true);
        details->setVisible(false);
        column->addWidget(details);
        QObject::connect(head, &QPushButton::toggled, details, &QWidget::setVisible);
    }
};

} // namespace

QWidget* SpendingSummaryScreen::buildPeople()
{
    // Decided by expenses alone: a group with members or payments but no expenses gets the empty
    // page.
    const std::vector<PayerTotal> payers = personData(inputs_);
    if (payers.empty())
        return emptyPage();
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(this, column);
    QWidget* body = column->parentWidget();
    const QString symbol = inputs_.currencySymbol;
    const double total = grandTotal(inputs_);
    column->addWidget(summaryCard(QStringLiteral("Total paid out"), money(symbol, total), body));
    column->addWidget(heading(QStringLiteral("Paid by person"), body));
    // The colours go round by rank, not by person: the seventh payer gets the first one again, and
    // a payer's colour changes with their place. The 6 in the modulo below must follow the length
    // of this list.
    static const QRgb kCycle[] = {0xFF2196F3, 0xFFFF9800, 0xFF4CAF50, 0xFF9C27B0, 0xFFF44336, 0xFF009688};
    double largest = 0;
    for (const PayerTotal& p : payers)
        largest = std::max(largest, p.value);
    for (size_t i = 0; i < payers.size(); ++i) {
        const PayerTotal& p = payers[i];
        column->addWidget(horizontalBar(p.label, p.value, largest, symbol, QColor::fromRgba(kCycle[i % 6]), true,
            total > 0 ? p.value / total * 100 : 0.0, body));
    }
    column->addWidget(new Divider(body));
    column->addWidget(heading(QStringLiteral("Member breakdown"), body));
    for (const MemberStats& m : memberBreakdown(inputs_))
        column->addWidget(new MemberCard(m, symbol, body));

    const std::vector<Settlement> settlements = suggestedSettlements(inputs_);
    // The whole section, heading included, is left out when there is nothing to settle.
    if (!settlements.empty()) {
        column->addWidget(new Divider(body));
        column->addWidget(heading(QStringLiteral("Suggested settlements"), body));
        for (const Settlement& s : settlements) {
            auto* line = new QHBoxLayout;
            line->addWidget(iconLabel(QStringLiteral("swap_horiz"), 20, QColor(0xFF009688), body));
            line->addWidget(text(inputs_.nameOf(s.fromUserId) + QString::fromUtf8(" → ") + inputs_.nameOf(s.toUserId), body,
                                QStringLiteral("settlementNames")),
                1);
            auto* amount = text(money(symbol, s.amount), body, QStringLiteral("settlementAmount"));
            amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
            line->addWidget(amount);
            column->addLayout(line);
        }
    }
    column->addStretch(1);
    return scroll;
}

} // namespace orvello
