/*
 * Turns amounts and months into the English text the budget screens show. Month names come from
 * one fixed list, whatever the locale, and input that cannot be formatted yields a dash, an empty
 * string or the text unchanged.
 */
#include "app/features/budget/screens/budget_formats.h"

#include "app/shared/utils/money_format.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

QString budgetAmount(const QString& symbol, double amount)
{
    MoneyStyle style;
    style.grouping = false;
    return formatMoney(symbol, amount, u"ukUs"_s, style);
}

QString budgetWholeAmount(const QString& symbol, double amount)
{
    // NaN and infinity have no integer value, so they must be caught before the cast below.
    if (!std::isfinite(amount))
        return u"—"_s;
    const double rounded = std::round(amount);
    // No "-£0" for an amount that rounds to nothing.
    const qint64 whole = static_cast<qint64>(rounded == 0 ? 0 : rounded);
    // The sign goes before the symbol: -12.6 becomes "-£13".
    if (whole < 0)
        return u"-"_s + symbol + QString::number(-whole);
    return symbol + QString::number(whole);
}

namespace {

const QStringList& budgetFormatsMonthNames()
{
    static const QStringList names {u"January"_s, u"February"_s, u"March"_s, u"April"_s, u"May"_s, u"June"_s,
        u"July"_s, u"August"_s, u"September"_s, u"October"_s, u"November"_s, u"December"_s};
    return names;
}

} // namespace

QString budgetMonthLabel(const QString& monthKey)
{
    const QStringList parts = monthKey.split(u'-');
    // A full date such as "2025-03-01" has three parts and is returned as it came.
    if (parts.size() != 2)
        return monthKey;
    bool yearOk = false;
    bool monthOk = false;
    const int year = parts[0].toInt(&yearOk);
    const int month = parts[1].toInt(&monthOk);
    if (!yearOk || !monthOk || month < 1 || month > 12)
        return monthKey;
    return budgetFormatsMonthNames()[month - 1] + u' ' + QString::number(year);
}

QString budgetMonthTitle(const QDate& date)
{
    // An invalid date has month 0, which would index before the start of the list.
    if (!date.isValid())
        return QString();
    return budgetFormatsMonthNames()[date.month() - 1] + u' ' + QString::number(date.year());
}

QString budgetMonthAbbreviation(int month)
{
    if (month < 1 || month > 12)
        return QString();
    return budgetFormatsMonthNames()[month - 1].left(3);
}

} // namespace orvello
