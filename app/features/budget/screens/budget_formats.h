#pragma once

#include <QDate>
#include <QString>

namespace orvello {

// How the budget screens write money: the symbol, then the amount with a
// point and two decimals and no grouping ("£1234.50"), in every number
// format, since the budget shows figures of several currencies side by side
// with one symbol.
QString budgetAmount(const QString& symbol, double amount);
// The same without decimals ("£1235").
QString budgetWholeAmount(const QString& symbol, double amount);
// "March 2025" for "2025-03"; any other text unchanged.
QString budgetMonthLabel(const QString& monthKey);
// "March 2025".
QString budgetMonthTitle(const QDate& date);
// "Mar".
QString budgetMonthAbbreviation(int month);

} // namespace orvello
