/*
 * Turns amounts, days and ages into the texts the net-worth screens show. Each function is a plain
 * conversion that keeps no state. The full form, the field text and the day text each hand their
 * value to one formatting call, while the compact form scales the amount itself and uses the zero
 * trimming.
 */
#include "app/features/net_worth/screens/net_worth_formats.h"

#include "app/shared/utils/money_format.h"
#include "app/shared/utils/validators.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace orvello {

QString netWorthCcyFull(const QString& symbol, double amount)
{
    // Fixed grouping with a point: the same figure reads the same on every
    // tile, whatever the format the user types amounts in.
    return formatMoney(symbol, amount, QStringLiteral("ukUs"));
}

QString netWorthAmountFieldText(double amount, const QString& numberFormat)
{
    return amountInputText(amount, numberFormat);
}

QString netWorthDayText(const QDateTime& at)
{
    return QLocale(QLocale::English).toString(at.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

QString netWorthTrimZeros(const QString& text)
{
    // Without this return a whole number would lose real digits: "100" would be cut to "1".
    if (!text.contains(QLatin1Char('.')))
        return text;
    QString out = text;
    while (out.endsWith(QLatin1Char('0')))
        out.chop(1);
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

QString netWorthFmtCompact(const QString& symbol, double amount)
{
    // The size is scaled without its sign, which goes in front of the symbol at the end: -1500
    // gives "1.50", then "1.5K", then "-£1.5K".
    const double magnitude = std::fabs(amount);
    QString digits;
    if (magnitude >= 1'000'000)
        digits = netWorthTrimZeros(QString::number(magnitude / 1'000'000, 'f', 2)) + QLatin1Char('M');
    else if (magnitude >= 1'000)
        digits = netWorthTrimZeros(QString::number(magnitude / 1'000, 'f', 2)) + QLatin1Char('K');
    else
        digits = QString::number(std::round(magnitude), 'f', 0);
    // -0.0 and amounts that are not below zero carry no sign.
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    return sign + symbol + digits;
}

QString netWorthFmtAge(std::chrono::seconds age)
{
    // 90 minutes gives 90 / 60 = "1h ago"; 47 hours gives 47 / 24 = "1d ago".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const auto hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    return QStringLiteral("%1d ago").arg(hours / 24);
}

} // namespace orvello
