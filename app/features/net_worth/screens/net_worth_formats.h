#pragma once

// The three ways the net-worth screen writes money and time: the full form
// of a tile's value, the short form of headline figures and pills, and the
// age of a partner's last published totals.

#include <QString>

class QDateTime;

#include <chrono>

namespace orvello {

// The symbol, thousands separators and exactly two decimals, the minus in
// front of the symbol ("-£1,234.50"): the app's one money formatter.
QString netWorthCcyFull(const QString& symbol, double amount);

// A short money text: "£950", "£1.5K", "£2.35M", "-£1.5K". Magnitudes of a
// thousand and more keep at most two decimals, without trailing zeros; below
// a thousand the nearest whole number (halves away from zero), so 999.6 is
// "£1000".
QString netWorthFmtCompact(const QString& symbol, double amount);

// "1.50" -> "1.5", "2.00" -> "2", "12.34" unchanged; a text without a point
// is returned as it is.
QString netWorthTrimZeros(const QString& text);

// An amount as an input field opens with it: two decimals, no grouping,
// and the decimal separator of `numberFormat` ("ukUs" or "european"), so
// that an untouched field reads back as the stored amount.
QString netWorthAmountFieldText(double amount, const QString& numberFormat);

// The local day of `at` as "5 Mar 2024", in English month names whatever
// the locale.
QString netWorthDayText(const QDateTime& at);

// "<n>m ago" under an hour, "<n>h ago" under a day, else "<n>d ago"; each
// count cut towards zero.
QString netWorthFmtAge(std::chrono::seconds age);

} // namespace orvello
