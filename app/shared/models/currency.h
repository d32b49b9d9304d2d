#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace orvello {

// An ISO 4217 currency as the pickers show it. Search aliases come only from
// the built-in list and are never stored.
class Currency {
public:
    Currency() = default;
    Currency(QString code, QString symbol, QString name, QStringList searchAliases = {})
        : code(std::move(code))
        , symbol(std::move(symbol))
        , name(std::move(name))
        , searchAliases(std::move(searchAliases))
    {
    }

    QString code;
    QString symbol;
    QString name;
    QStringList searchAliases;

    // Empty query: always. Otherwise a case-insensitive substring of the
    // code, the name or an alias; the symbol is not searched.
    bool matchesSearch(const QString& query) const;

    static Currency fromJson(const docstore::Map& map);
    docstore::Map toJson() const;

    friend bool operator==(const Currency&, const Currency&) = default;
};

// The 33 built-in currencies, in picker order.
const std::vector<Currency>& builtInCurrencies();

// The built-in currency with exactly this code (case-sensitive).
std::optional<Currency> currencyFromCode(const QString& code);

// Never empty: the built-in currency, else a currency built from the ISO
// name table, else the pound sterling (without aliases).
Currency currencyFromCodeOrDefault(const QString& code);

// The built-in list followed by the user's own currencies; duplicates stay.
std::vector<Currency> allCurrencies(const std::vector<Currency>& customCurrencies = {});

// English name and usual symbol of an ISO code known to the name table.
struct IsoCurrencyName {
    QString name;
    QString symbol;
};
std::optional<IsoCurrencyName> isoCurrencyName(const QString& code);
// The codes of the name table, in alphabetical order.
const QStringList& isoCurrencyCodes();

// A group document's default exchange rates ("defaultExchangeRates": code →
// rate); empty when it has none or holds no map, and an entry that is not a
// number is left out. Never throws: any member's client writes the document.
std::map<QString, double> exchangeRatesFromGroupData(const docstore::Map& data);
// A group document's currency codes ("currencies"), ["GBP"] when it has
// none or holds anything but a list of texts.
QStringList currenciesFromGroupData(const docstore::Map& data);

} // namespace orvello
