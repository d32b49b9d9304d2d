/*
 * Turns the computed budget figures into the wording, tones and icons that the budget widgets
 * display. The row, banner and summary builders each read a BudgetFigures and return plain text
 * structures, leaving the figures unchanged. They name tones instead of colours, and
 * budgetToneColour resolves a tone against the current theme when a widget asks. The order of the
 * conditions matters throughout, because it decides which message wins when several would apply.
 */
#include "app/features/budget/widgets/budget_tracker_texts.h"

#include "app/features/budget/screens/budget_formats.h"
#include "app/shared/services/category_service.h"
#include "app/shared/themes/app_themes.h"

#include <algorithm>
#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

double budgetTextsSum(const BudgetAmounts& amounts)
{
    double sum = 0;
    for (const double v : amounts)
        sum += v;
    return sum;
}

std::optional<double> budgetTextsValue(const BudgetAmounts& amounts, const QString& id)
{
    // An empty result means that there is no entry, which a default of 0 could not tell from a
    // stored zero.
    const auto it = amounts.constFind(id);
    if (it == amounts.constEnd())
        return std::nullopt;
    return *it;
}

// A percentage as the banners write it: no decimals.
QString budgetTextsWhole(double value)
{
    return QString::number(std::round(value), 'f', 0);
}

} // namespace

QColor budgetToneColour(BudgetTone tone)
{
    // The greys are of text on a light page; a dark theme takes its own.
    const ColorScheme& colours = AppThemes::current().colors;
    if (colours.dark && tone == BudgetTone::grey)
        return colours.onSurfaceVariant;
    if (colours.dark && tone == BudgetTone::darkGrey)
        return colours.onSurface;
    switch (tone) {
    case BudgetTone::plain:
        // The default QColor is invalid, which callers test for to leave the text in its usual
        // colour.
        return {};
    case BudgetTone::grey:
        return QColor(0x75, 0x75, 0x75);
    case BudgetTone::darkGrey:
        return QColor(0x42, 0x42, 0x42);
    case BudgetTone::red:
        return QColor(0xD3, 0x2F, 0x2F);
    case BudgetTone::orange:
        return QColor(0xEF, 0x6C, 0x00);
    case BudgetTone::darkOrange:
        return QColor(0xE6, 0x51, 0x00);
    case BudgetTone::green:
        return QColor(0x38, 0x8E, 0x3C);
    case BudgetTone::teal:
        return QColor(0x00, 0x89, 0x7B);
    }
    // Reached just by a value outside the enumerators, which is treated like plain.
    return {};
}

// A row gets at most two lines: one on its standing against the limit, then one of detail, with
// the rollover taking a place that is still free. Marks and lines are chosen separately. With a
// limit of 100, 110 spent and a forecast of 130, the mark is forecastOver while the line says 10
// over budget.
BudgetCategoryRowTexts budgetCategoryRowTexts(const BudgetFigures& f, const QString& id)
{
    const QString& sym = f.currencySymbol;
    const auto amount = [&sym](double x) { return budgetAmount(sym, x); };
    const double s = f.spent.value(id, 0);
    const double limit = f.effectiveLimit(id);
    // Without an entry, forecast and projection fall back to what is spent, so the "greater than
    // spent" tests below fail and no warning appears.
    const double forecast = f.forecast.value(id, s);
    const double projection = f.projection.value(id, s);
    const double upcoming = f.upcoming.value(id, 0);
    const double planned = f.planned.value(id, 0);
    const std::optional<double> average = budgetTextsValue(f.threeMonthAverage, id);
    const std::optional<double> rollover = budgetTextsValue(f.rollover, id);
    const double threshold = f.alertThreshold;
    // This flag also guards the division by the limit in the threshold test.
    const bool hasLimit = limit > 0;
    // The projection says little before the third day: one day's spending
    // times the month.
    const bool projectionCounts = f.dayOfMonth >= 3;

    BudgetCategoryRowTexts row;
    row.categoryId = id;
    row.label = budgetCategoryLabel(id);
    row.hasLimit = hasLimit;
    // The forecast is tested first. At a threshold of 0.8, a limit of 100 and 85 spent, a forecast
    // of 120 marks forecastOver, and one of 95 marks nearLimit. Spending exactly the limit still
    // counts as near.
    if (hasLimit && forecast > limit && forecast > s)
        row.mark = BudgetRowMark::forecastOver;
    else if (hasLimit && s / limit >= threshold && s <= limit)
        row.mark = BudgetRowMark::nearLimit;
    row.spent = amount(s);
    row.spentOverLimit = hasLimit && s > limit;
    if (hasLimit) {
        row.limit = u" / "_s + amount(limit);
        row.bar = {s, std::max(forecast, projection), limit};
    }

    const bool recurringOrPlanned = upcoming > 0 || planned > 0;
    // One branch at most adds a line, from the most certain news to the least: already over, then
    // over by forecast, then by projection. With a limit of 200, 150 spent and a forecast of 230,
    // the line reports 30 over limit even if the projection is higher. The last two branches serve
    // categories without a limit.
    if (hasLimit && s > limit) {
        row.lines.push_back({amount(s - limit) + u" over budget"_s, BudgetTone::red});
    } else if (hasLimit && forecast > limit && forecast > s) {
        row.lines.push_back({u"Forecast "_s + amount(forecast) + u" — "_s + amount(forecast - limit) + u" over limit"_s,
            BudgetTone::darkOrange});
    } else if (hasLimit && projection > limit && projectionCounts && projection > s) {
        row.lines.push_back({u"On track for "_s + amount(projection) + u" by month end — "_s
                + amount(projection - limit) + u" over limit"_s,
            BudgetTone::orange});
    } else if (!hasLimit && recurringOrPlanned) {
        row.lines.push_back({u"Forecast: "_s + amount(forecast) + u" — no limit set"_s, BudgetTone::grey});
    } else if (!hasLimit && s > 0) {
        row.lines.push_back({u"No limit set — tap to add one"_s, BudgetTone::grey});
    }

    // The detail explains a forecast that exceeds the spending; the comparison with the average
    // appears when there is nothing of that kind to explain.
    if (forecast > s && recurringOrPlanned) {
        QStringList parts;
        if (upcoming > 0)
            parts << amount(upcoming) + u" recurring due"_s;
        if (planned > 0)
            parts << amount(planned) + u" planned"_s;
        row.lines.push_back({u"Incl. "_s + parts.join(u" + "_s), BudgetTone::grey, true});
    } else if (average && *average > 0) {
        // The sign is written separately, as the amount is formatted from the absolute difference.
        // Against an average of 100, spending 160 gives +60 and orange, since 60 is more than half
        // the average; spending 140 gives +40 and stays grey.
        const double d = s - *average;
        const QString sign = d >= 0 ? u"+"_s : u"-"_s;
        row.lines.push_back({u"3-month avg: "_s + amount(*average) + u" ("_s + sign + amount(std::abs(d)) + u" vs avg)"_s,
            d > 0.5 * *average ? BudgetTone::orange : BudgetTone::grey, true});
    }

    // The rollover gives way when two lines are already there. The bound of 0.01 ignores tiny
    // remainders.
    if (row.lines.size() < 2 && rollover && *rollover > 0.01)
        row.lines.push_back({u"Incl. "_s + amount(*rollover) + u" rolled over"_s, BudgetTone::teal, true});
    return row;
}

// Builds at most one banner per kind, in the order forecast, threshold, anomaly, with a line for
// each category. A kind with no alerts adds none, so the result can be empty.
std::vector<BudgetBannerTexts> budgetBannerTexts(const BudgetFigures& f)
{
    const QString& sym = f.currencySymbol;
    std::vector<BudgetBannerTexts> banners;

    const QStringList forecastIds = f.forecastAlerts();
    if (!forecastIds.isEmpty()) {
        BudgetBannerTexts b {BudgetBannerKind::forecast, u"Forecast over budget"_s, {}};
        for (const QString& id : forecastIds) {
            const double limit = f.effectiveLimit(id);
            const double forecast = f.forecast.value(id, f.spent.value(id, 0));
            b.lines << budgetCategoryLabel(id) + u": "_s + budgetAmount(sym, forecast) + u" ("_s
                    + budgetAmount(sym, forecast - limit) + u" over)"_s;
        }
        banners.push_back(std::move(b));
    }

    const QStringList thresholdIds = f.thresholdAlerts();
    if (!thresholdIds.isEmpty()) {
        BudgetBannerTexts b {
            BudgetBannerKind::threshold, u"Approaching limit ("_s + budgetTextsWhole(f.alertThreshold * 100) + u"% used)"_s, {}};
        for (const QString& id : thresholdIds) {
            const double limit = f.effectiveLimit(id);
            const double spent = f.spent.value(id, 0);
            // The division relies on thresholdAlerts() listing categories with a positive limit.
            // With 170 spent of 200 the line says 85% used and 30 remaining.
            b.lines << budgetCategoryLabel(id) + u": "_s + budgetTextsWhole(spent / limit * 100) + u"% used — "_s
                    + budgetAmount(sym, limit - spent) + u" remaining"_s;
        }
        banners.push_back(std::move(b));
    }

    const QStringList anomalyIds = f.anomalyAlerts();
    if (!anomalyIds.isEmpty()) {
        BudgetBannerTexts b {BudgetBannerKind::anomaly, u"Unusual spending detected"_s, {}};
        for (const QString& id : anomalyIds) {
            const double spent = f.spent.value(id, 0);
            const double average = f.threeMonthAverage.value(id, 0);
            // With no average to divide by, a dash takes the place of the ratio; 300 against an
            // average of 120 gives 2.5.
            const QString ratio = average > 0 ? QString::number(spent / average, 'f', 1) : u"—"_s;
            b.lines << budgetCategoryLabel(id) + u": "_s + budgetAmount(sym, spent) + u" ("_s + ratio
                    + u"× 3-month avg of "_s + budgetAmount(sym, average) + u")"_s;
        }
        banners.push_back(std::move(b));
    }
    return banners;
}

BudgetSummaryTexts budgetSummaryTexts(const BudgetFigures& f)
{
    const QString& sym = f.currencySymbol;
    const double s = budgetTextsSum(f.spent);
    const double forecast = budgetTextsSum(f.forecast);
    const double projection = budgetTextsSum(f.projection);
    const double rollover = budgetTextsSum(f.rollover);
    double budget = 0;
    // The budget adds up the limits of the listed categories, whereas the total spent sums every
    // entry in the map. Spending in a category without a limit therefore counts against the
    // overall budget too.
    for (const auto& [id, label] : budgetCategories())
        budget += f.effectiveLimit(id);

    BudgetSummaryTexts t;
    t.totalSpent = budgetAmount(sym, s);
    // A forecast equal to the spending would repeat the total, so it is left out. It turns orange
    // if there is a budget and the forecast exceeds it.
    if (forecast > s) {
        t.forecast = BudgetSummaryRow {u"Forecast"_s, budgetAmount(sym, forecast),
            budget > 0 && forecast > budget ? BudgetTone::orange : BudgetTone::darkGrey};
    }
    // The projection has to beat the spending by more than 5%: with 1000 spent, 1040 is left out
    // and 1060 is shown. As in the category rows, it also waits for the third day.
    if (f.dayOfMonth >= 3 && projection > 1.05 * s) {
        t.projection = BudgetSummaryRow {u"End-of-month projection"_s, budgetAmount(sym, projection),
            budget > 0 && projection > budget ? BudgetTone::orange : BudgetTone::darkGrey};
    }
    if (budget > 0) {
        t.budget = u"Budget: "_s + budgetAmount(sym, budget);
        // Spending exactly the budget still counts as within it and reads as zero remaining, in
        // green.
        t.budgetStatus = s > budget ? BudgetLine {budgetAmount(sym, s - budget) + u" over budget"_s, BudgetTone::red}
                                    : BudgetLine {budgetAmount(sym, budget - s) + u" remaining"_s, BudgetTone::green};
        t.bar = {s, std::max(forecast, projection), budget};
    }
    if (rollover > 0.01)
        t.rollover = u"Includes "_s + budgetAmount(sym, rollover) + u" rolled over from last month"_s;
    return t;
}

QString budgetRecurrenceLabel(RecurrenceRule rule)
{
    switch (rule) {
    case RecurrenceRule::none:
        return u"Does not repeat"_s;
    case RecurrenceRule::weekly:
        return u"Weekly"_s;
    case RecurrenceRule::monthly:
        return u"Monthly"_s;
    case RecurrenceRule::yearly:
        return u"Yearly"_s;
    }
    // A value that matches no enumerator reads as not repeating.
    return u"Does not repeat"_s;
}

QString budgetDueText(const std::optional<QDateTime>& nextDue)
{
    // An absent date and an invalid one are treated alike, so the parts below come from a real
    // date.
    if (!nextDue || !nextDue->isValid())
        return u"No upcoming date"_s;
    // The conversion comes before the day is taken, because the day can differ: 23:30 UTC on the
    // 1st is already the 2nd at UTC+1. The parts are written as day, month and year without
    // leading zeros.
    const QDate d = nextDue->toLocalTime().date();
    return u"Due %1/%2/%3"_s.arg(d.day()).arg(d.month()).arg(d.year());
}

QString budgetRecurringSubtitle(const BudgetRecurringPayment& payment)
{
    // The label is that of the parent category, matching the icon chosen for the same row.
    return budgetCategoryLabel(CategoryService::parentIdFor(payment.categoryId)) + u" · "_s
        + budgetRecurrenceLabel(payment.recurrence);
}

BudgetCategoryLook budgetCategoryLook(const QString& parentId)
{
    struct Look {
        const char* id;
        const char* icon;
        // Six digits suffice, because QColor ignores the alpha of a QRgb and makes the colour
        // opaque.
        QRgb colour;
    };
    static const Look looks[] = {
        {"FOOD", "restaurant", 0xFF9800},
        {"TRANSPORT", "directions_car", 0x2196F3},
        {"HOUSING", "home", 0x9C27B0},
        {"ENTERTAINMENT", "movie", 0xE91E63},
        {"SHOPPING", "shopping_bag", 0x009688},
        {"UTILITIES", "bolt", 0x795548},
        {"HEALTH", "favorite_border", 0xF44336},
        {"SUBSCRIPTIONS", "subscriptions", 0x673AB7},
        {"TRAVEL", "flight", 0x00BCD4},
        {"FAMILY", "family_restroom", 0xF48FB1},
        {"PETS", "pets", 0xA1887F},
        {"FINANCIAL", "account_balance", 0x607D8B},
    };
    // Ids are compared exactly, including case; one that isn't in the table gets the grey general
    // icon below.
    for (const Look& look : looks)
        if (parentId == QLatin1String(look.id))
            return {QString::fromLatin1(look.icon), QColor(look.colour)};
    return {u"category"_s, QColor(0x9E9E9E)};
}

} // namespace orvello
