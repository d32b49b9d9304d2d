/*
 * Turns typed amounts into numbers and numbers into field text, under a number format that can be
 * picked from the currency. parseAmountInput first rewrites the text to digits with a point
 * decimal, by the named format or by guessSeparators, and then checks its shape and converts it.
 * amountInputText writes no thousands separators, so its text reads back under the same format.
 */
#include "app/shared/utils/validators.h"

#include "platform/auth/account_checks.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace orvello {

namespace {

bool isThreeAsciiDigits(const QString& s)
{
    if (s.size() != 3)
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// With only one kind of separator in the text: several of them are
// thousands separators; a single one is a thousands separator only in the
// shape "12,345" (three digits after, at least two characters before).
QString resolveSingleKind(const QString& text, QChar separator)
{
    // The caller has already found the separator in the text, so there are at least two parts.
    // "12,345" becomes 12345, while "1,234" and "12,34" become 1.234 and 12.34.
    const QStringList parts = text.split(separator);
    if (parts.size() > 2)
        return QString(text).remove(separator);
    if (isThreeAsciiDigits(parts[1]) && parts[0].size() >= 2)
        return QString(text).remove(separator);
    return QString(text).replace(separator, QLatin1Char('.'));
}

QString guessSeparators(const QString& text)
{
    const bool hasComma = text.contains(QLatin1Char(','));
    const bool hasPoint = text.contains(QLatin1Char('.'));
    // With both kinds present the later one is the decimal: "1,234.56" and "1.234,56" both become
    // 1234.56.
    if (hasComma && hasPoint) {
        if (text.lastIndexOf(QLatin1Char(',')) < text.lastIndexOf(QLatin1Char('.')))
            return QString(text).remove(QLatin1Char(','));
        // The points must go first; once the comma has become a point, removing points would take
        // the decimal too.
        return QString(text).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    }
    if (hasComma)
        return resolveSingleKind(text, QLatin1Char(','));
    if (hasPoint)
        return resolveSingleKind(text, QLatin1Char('.'));
    return text;
}

} // namespace

std::optional<double> parseAmountInput(const QString& text, const QString& numberFormat)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (numberFormat == QLatin1String("ukUs"))
        s.remove(QLatin1Char(','));
    else if (numberFormat == QLatin1String("european"))
        s.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    else
        s = guessSeparators(s);

    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    if (!decimal.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = s.toDouble(&ok);
    // An exponent past the range reads as infinity, which no amount is.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString amountInputText(double amount, const QString& numberFormat)
{
    QString text = QString::number(amount, 'f', 2);
    if (numberFormat == QLatin1String("european"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString numberFormatForCurrency(const QString& currencyCode)
{
    static const std::array<const char*, 12> decimalComma {
        "EUR", "CHF", "NOK", "SEK", "DKK", "BRL", "PLN", "CZK", "HUF", "RON", "TRY", "ISK"};
    // The codes are compared exactly, so "eur" or an empty code falls through to "ukUs".
    for (const char* code : decimalComma) {
        if (currencyCode == QLatin1String(code))
            return QStringLiteral("european");
    }
    return QStringLiteral("ukUs");
}

bool isValidEmail(const QString& text) { return platform::isValidEmailAddress(text); }

} // namespace orvello
