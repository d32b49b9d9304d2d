#include "app/shared/utils/money_format.h"

#include <cmath>

namespace orvello {

namespace {

// Beyond this many cents a double no longer holds every cent exactly, and
// llround would overflow further on; no amount the app keeps comes near it.
constexpr double kLargestCents = 9.0e15;

QString& heldFormat()
{
    static QString format = QStringLiteral("ukUs");
    return format;
}

} // namespace

QString formatMoney(const QString& symbol, double amount, const QString& numberFormat, MoneyStyle style)
{
    double scaled = amount * 100.0;
    if (!std::isfinite(scaled) || std::abs(scaled) > kLargestCents)
        return QStringLiteral("\u2014");
    // 1.005 is stored as 1.00499999…: the nudge rounds it as it was typed,
    // far below a cent for every amount within range.
    scaled += std::copysign(1e-7, scaled);
    const long long cents = std::llround(scaled);

    const bool european = numberFormat == QLatin1String("european");
    const QChar thousands = european ? QLatin1Char('.') : QLatin1Char(',');
    const QChar decimal = european ? QLatin1Char(',') : QLatin1Char('.');

    const long long magnitude = cents < 0 ? -cents : cents;
    const QString whole = QString::number(magnitude / 100);
    QString digits;
    digits.reserve(whole.size() + whole.size() / 3 + 3);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (style.grouping && i > 0 && (whole.size() - i) % 3 == 0)
            digits += thousands;
        digits += whole.at(i);
    }
    digits += decimal;
    const long long fraction = magnitude % 100;
    digits += QLatin1Char(static_cast<char>('0' + fraction / 10));
    digits += QLatin1Char(static_cast<char>('0' + fraction % 10));

    QString sign;
    if (cents < 0)
        sign = QStringLiteral("-");
    else if ((cents > 0 && style.sign != MoneySign::negativeOnly) || (cents == 0 && style.sign == MoneySign::plusFromZero))
        sign = QStringLiteral("+");
    return sign + symbol + digits;
}

QString formatMoney(const QString& symbol, double amount, MoneyStyle style)
{
    return formatMoney(symbol, amount, currentNumberFormat(), style);
}

QString currentNumberFormat() { return heldFormat(); }

void setCurrentNumberFormat(const QString& numberFormat)
{
    heldFormat() = numberFormat == QLatin1String("european") ? numberFormat : QStringLiteral("ukUs");
}

} // namespace orvello
