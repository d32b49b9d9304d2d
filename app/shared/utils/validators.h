#pragma once

#include <QString>

#include <optional>

namespace orvello {

// Reads an amount the user typed. `numberFormat` is "ukUs" (point decimal,
// comma thousands), "european" (comma decimal, point thousands) or anything
// else for a best guess from the text itself. None when the text is blank
// or is not a number.
std::optional<double> parseAmountInput(const QString& text, const QString& numberFormat);

// A stored amount as an amount field opens with it, so that saving the
// field untouched keeps the value: two decimals, a comma for the decimal
// point under "european".
QString amountInputText(double amount, const QString& numberFormat);

// "european" for the currencies written with a decimal comma, else "ukUs".
QString numberFormatForCurrency(const QString& currencyCode);

// Whether a typed e-mail address is acceptable for an invitation: the
// account service's own check (platform::isValidEmailAddress).
bool isValidEmail(const QString& text);

} // namespace orvello
