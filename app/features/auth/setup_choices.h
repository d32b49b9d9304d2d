#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace orvello {

// The codes of the built-in currencies, in list order: what the currency
// steps offer when nothing else is chosen.
QStringList builtInCurrencyCodes();

// The enabled currencies as they are stored: the chosen codes in their
// order, with the main currency appended when it is missing.
QStringList enabledWithMainCurrency(QStringList codes, const QString& mainCurrency);

// Stores the currency step's three settings, started together. Each failure
// is logged under `where` and the other writes still happen; never throws.
QCoro::Task<> saveCurrencyChoices(QString mainCurrency, QStringList enabled, QString numberFormat, QString where);

} // namespace orvello
