#pragma once

// How the app writes an amount of money on screen. Every label, banner and
// dialog that shows money goes through formatMoney, so that a debt reads
// the same everywhere: the sign first, then the symbol, then the digits
// grouped and separated in the user's number format:
//
//     ukUs       £1,064.21   -£20.00   +£35.50
//     european   €1.064,21   -€20.00
//
// A negative amount always carries its minus: red text says "this is a
// debt" only to those who see the colour. A screen whose words already say
// which way the money goes ("You owe £12.50") passes the absolute amount.
// An amount that rounds to zero cents is written without a sign, so
// rounding noise never reads as "-£0.00".
//
// Files made for other programs (PDF reports, CSV, e-mail bodies, exported
// text) keep the fixed form their format gives and do not use this; nor do
// editable fields, which show what parseAmountInput reads back.

#include <QString>

namespace orvello {

enum class MoneySign {
    // "-£5.00" and "£5.00".
    negativeOnly,
    // "+£5.00" above zero, "£0.00" at zero, "-£5.00" below.
    plusAboveZero,
    // "+£5.00" and "+£0.00", "-£5.00": a balance, where zero is "even".
    plusFromZero,
};

struct MoneyStyle {
    MoneySign sign = MoneySign::negativeOnly;
    // Off only where a text must read without thousands separators.
    bool grouping = true;
};

// `amount` rounded to the cent (halves away from zero) with `symbol` in
// front, in `numberFormat` ("ukUs" or "european"; any other name writes as
// "ukUs"). A value that is not a number gives "—": no figure is better than
// a wrong one.
QString formatMoney(const QString& symbol, double amount, const QString& numberFormat, MoneyStyle style = MoneyStyle());
// The same in the signed-in user's number format (currentNumberFormat()).
QString formatMoney(const QString& symbol, double amount, MoneyStyle style = MoneyStyle());

// The signed-in user's number format for what the app writes, "ukUs" when
// nobody is signed in. It is kept up to date from the user's document (see
// SignInListeners), so a label formats without a read of its own.
QString currentNumberFormat();
void setCurrentNumberFormat(const QString& numberFormat);

} // namespace orvello
