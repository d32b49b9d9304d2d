/*
 * Supplies currency data from two sources: a built-in list with search aliases, and a wider table
 * of names and symbols keyed by ISO code. A lookup by code with a default tries the built-in list,
 * then the table, then settles on the pound. Both sources are built on first use and afterwards
 * shared by const reference. The table takes names from ICU first, then lets the built-in list and
 * the fixed rows overwrite them. The last two functions read a group document's rates and currency
 * codes, tolerating malformed data.
 */
#include "app/shared/models/currency.h"

#include "app/shared/models/document_fields.h"

#include <QHash>

#include <unicode/ucurr.h>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Carries no aliases, so the defaulted operator== holds it unequal to the built-in GBP entry,
// although code, symbol and name agree.
Currency poundSterling() { return Currency(u"GBP"_s, u"£"_s, u"British Pound"_s); }

// The codes the name table covers. Names and symbols of codes that neither
// the built-in list nor the fixed rows below give come from ICU's English
// currency data.
const char* const isoCodes[] = {"AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD",
    "BDT", "BGN", "BHD", "BIF", "BMD", "BND", "BOB", "BRL", "BSD", "BTN", "BWP", "BYN", "BZD", "CAD", "CDF", "CHF",
    "CLP", "CNY", "COP", "CRC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB", "EUR", "FJD",
    "FKP", "GBP", "GEL", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD", "HKD", "HNL", "HTG", "HUF", "IDR", "ILS", "INR",
    "IQD", "IRR", "ISK", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRW", "KWD", "KYD", "KZT", "LAK",
    "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD", "MMK", "MNT", "MOP", "MRU", "MUR", "MVR", "MWK",
    "MXN", "MYR", "MZN", "NAD", "NGN", "NIO", "NOK", "NPR", "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR", "PLN",
    "PYG", "QAR", "RON", "RSD", "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD", "SHP", "SOS", "SRD", "STN",
    "SYP", "SZL", "THB", "TJS", "TMT", "TND", "TOP", "TRY", "TTD", "TWD", "TZS", "UAH", "UGX", "USD", "UYU", "UZS",
    "VES", "VND", "VUV", "WST", "XAF", "XCD", "XOF", "XPF", "YER", "ZAR", "ZMW", "ZWL"};

// Rows whose name and symbol are fixed by the app rather than by ICU.
struct FixedRow {
    // Read with fromLatin1, so plain ASCII codes belong here, while name and symbol are UTF-16
    // literals.
    const char* code;
    // Name comes before symbol here, the reverse of the Currency constructor; both are text, so a
    // swapped pair would still compile.
    const char16_t* name;
    const char16_t* symbol;
};
// These rows are inserted without checking isoCodes, so a new code must be added there too, or
// isoCurrencyName() would know it while isoCurrencyCodes() would not list it. AED and CZK also
// stand in the built-in list with the same texts; a change to one belongs in both.
const FixedRow fixedRows[] = {
    {"AED", u"UAE Dirham", u"د.إ"},
    {"AFN", u"Afghan Afghani", u"؋"},
    {"ALL", u"Albanian Lek", u"L"},
    {"AMD", u"Armenian Dram", u"֏"},
    {"ANG", u"Netherlands Antillean Guilder", u"ƒ"},
    {"AOA", u"Angolan Kwanza", u"Kz"},
    {"ARS", u"Argentine Peso", u"$"},
    {"BBD", u"Barbadian Dollar", u"Bds$"},
    {"BTN", u"Bhutanese Ngultrum", u"Nu"},
    {"CLP", u"Chilean Peso", u"CL$"},
    {"CRC", u"Costa Rican Colón", u"₡"},
    {"CZK", u"Czech Koruna", u"Kč"},
    {"DZD", u"Algerian Dinar", u"دج"},
};

// Gives the English long name or narrow symbol, depending on `style`, and the code itself when ICU
// reports an error or no text, so a table row is never left blank.
QString icuName(const QString& code, UCurrNameStyle style)
{
    // Kept in a named variable because ICU may return this very buffer when it has no entry for
    // the code; it has to outlive the copy made at the end.
    const std::u16string currency = code.toStdU16String();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar* name = ucurr_getName(currency.c_str(), "en", style, &isChoiceFormat, &length, &status);
    // U_FAILURE is false for ICU's warnings, such as data taken from a fallback locale, so those
    // results are still used.
    if (U_FAILURE(status) || !name || length <= 0)
        return code;
    return QString(reinterpret_cast<const QChar*>(name), length);
}

// The static is initialised once, even with several threads calling, and the ICU lookups for the
// whole code list run during that first call.
const QHash<QString, IsoCurrencyName>& isoTable()
{
    static const QHash<QString, IsoCurrencyName> table = [] {
        QHash<QString, IsoCurrencyName> t;
        for (const char* c : isoCodes) {
            const QString code = QString::fromLatin1(c);
            t.insert(code, {icuName(code, UCURR_LONG_NAME), icuName(code, UCURR_NARROW_SYMBOL_NAME)});
        }
        // Built-in texts replace ICU's, so a currency reads the same in either source: CAD ends up
        // with the symbol CA$. The contains() check keeps the table from gaining codes outside
        // isoCodes.
        for (const Currency& builtIn : builtInCurrencies()) {
            if (t.contains(builtIn.code))
                t.insert(builtIn.code, {builtIn.name, builtIn.symbol});
        }
        // Runs last so that the fixed rows win over both ICU and the built-in list.
        for (const FixedRow& row : fixedRows)
            t.insert(QString::fromLatin1(row.code), {QString::fromUtf16(row.name), QString::fromUtf16(row.symbol)});
        return t;
    }();
    return table;
}

} // namespace

bool Currency::matchesSearch(const QString& query) const
{
    if (query.isEmpty())
        return true;
    // The query is not trimmed, so a space in it has to match as well. "uk" finds GBP through its
    // alias UK, and UAH through the name Ukrainian Hryvnia.
    const QString q = query.toLower();
    if (code.toLower().contains(q) || name.toLower().contains(q))
        return true;
    for (const QString& alias : searchAliases) {
        if (alias.toLower().contains(q))
            return true;
    }
    return false;
}

// Absent texts read as empty and aliases stay empty, so a built-in currency that went through
// toJson() no longer equals its original.
Currency Currency::fromJson(const docstore::Map& map)
{
    return Currency(fields::string(map, "code"), fields::string(map, "symbol"), fields::string(map, "name"));
}

docstore::Map Currency::toJson() const
{
    docstore::Map m;
    m[u"code"_s] = code;
    m[u"symbol"_s] = symbol;
    m[u"name"_s] = name;
    return m;
}

// The order of the rows is what pickers show and what allCurrencies() starts with. The reference
// stays valid for the life of the program.
const std::vector<Currency>& builtInCurrencies()
{
    static const std::vector<Currency> list {
        {u"GBP"_s, u"£"_s, u"British Pound"_s,
            {u"UK"_s, u"United Kingdom"_s, u"England"_s, u"Britain"_s, u"Scotland"_s, u"Wales"_s,
                u"Northern Ireland"_s}},
        {u"EUR"_s, u"€"_s, u"Euro"_s,
            {u"Europe"_s, u"EU"_s, u"Eurozone"_s, u"France"_s, u"Germany"_s, u"Italy"_s, u"Spain"_s,
                u"Netherlands"_s, u"Belgium"_s, u"Austria"_s, u"Portugal"_s, u"Greece"_s, u"Ireland"_s,
                u"Finland"_s, u"Luxembourg"_s, u"Malta"_s, u"Cyprus"_s, u"Slovakia"_s, u"Slovenia"_s, u"Estonia"_s,
                u"Latvia"_s, u"Lithuania"_s}},
        {u"USD"_s, u"$"_s, u"US Dollar"_s, {u"USA"_s, u"US"_s, u"United States"_s, u"America"_s, u"American"_s}},
        {u"CAD"_s, u"CA$"_s, u"Canadian Dollar"_s, {u"Canada"_s, u"Canadian"_s}},
        {u"AUD"_s, u"A$"_s, u"Australian Dollar"_s, {u"Australia"_s, u"Australian"_s}},
        {u"NZD"_s, u"NZ$"_s, u"New Zealand Dollar"_s, {u"New Zealand"_s, u"Kiwi"_s}},
        {u"CHF"_s, u"Fr"_s, u"Swiss Franc"_s, {u"Switzerland"_s, u"Swiss"_s, u"Liechtenstein"_s}},
        {u"JPY"_s, u"¥"_s, u"Japanese Yen"_s, {u"Japan"_s, u"Japanese"_s}},
        {u"CNY"_s, u"¥"_s, u"Chinese Yuan"_s, {u"China"_s, u"Chinese"_s}},
        {u"INR"_s, u"₹"_s, u"Indian Rupee"_s, {u"India"_s, u"Indian"_s}},
        {u"MXN"_s, u"MX$"_s, u"Mexican Peso"_s, {u"Mexico"_s, u"Mexican"_s}},
        {u"BRL"_s, u"R$"_s, u"Brazilian Real"_s, {u"Brazil"_s, u"Brazilian"_s}},
        {u"SEK"_s, u"kr"_s, u"Swedish Krona"_s, {u"Sweden"_s, u"Swedish"_s}},
        {u"NOK"_s, u"kr"_s, u"Norwegian Krone"_s, {u"Norway"_s, u"Norwegian"_s}},
        {u"DKK"_s, u"kr"_s, u"Danish Krone"_s, {u"Denmark"_s, u"Danish"_s}},
        {u"PLN"_s, u"zł"_s, u"Polish Zloty"_s, {u"Poland"_s, u"Polish"_s}},
        {u"CZK"_s, u"Kč"_s, u"Czech Koruna"_s, {u"Czech Republic"_s, u"Czechia"_s, u"Czech"_s}},
        {u"HUF"_s, u"Ft"_s, u"Hungarian Forint"_s, {u"Hungary"_s, u"Hungarian"_s}},
        {u"SGD"_s, u"S$"_s, u"Singapore Dollar"_s, {u"Singapore"_s}},
        {u"HKD"_s, u"HK$"_s, u"Hong Kong Dollar"_s, {u"Hong Kong"_s}},
        {u"AED"_s, u"د.إ"_s, u"UAE Dirham"_s, {u"UAE"_s, u"United Arab Emirates"_s, u"Dubai"_s, u"Abu Dhabi"_s}},
        {u"ZAR"_s, u"R"_s, u"South African Rand"_s, {u"South Africa"_s, u"South African"_s}},
        {u"MDL"_s, u"L"_s, u"Moldovan Leu"_s, {u"Moldova"_s, u"Moldovan"_s}},
        {u"UAH"_s, u"₴"_s, u"Ukrainian Hryvnia"_s, {u"Ukraine"_s, u"Ukrainian"_s}},
        {u"IDR"_s, u"Rp"_s, u"Indonesian Rupiah"_s, {u"Indonesia"_s, u"Indonesian"_s}},
        {u"ILS"_s, u"₪"_s, u"Israeli New Shekel"_s, {u"Israel"_s, u"Israeli"_s}},
        {u"ISK"_s, u"kr"_s, u"Icelandic Króna"_s, {u"Iceland"_s, u"Icelandic"_s}},
        {u"KRW"_s, u"₩"_s, u"South Korean Won"_s, {u"South Korea"_s, u"Korean"_s}},
        {u"MYR"_s, u"RM"_s, u"Malaysian Ringgit"_s, {u"Malaysia"_s, u"Malaysian"_s}},
        {u"PHP"_s, u"₱"_s, u"Philippine Peso"_s, {u"Philippines"_s, u"Filipino"_s, u"Philippine"_s}},
        {u"RON"_s, u"lei"_s, u"Romanian Leu"_s, {u"Romania"_s, u"Romanian"_s}},
        {u"THB"_s, u"฿"_s, u"Thai Baht"_s, {u"Thailand"_s, u"Thai"_s}},
        {u"TRY"_s, u"₺"_s, u"Turkish Lira"_s, {u"Turkey"_s, u"Turkish"_s}},
    };
    return list;
}

std::optional<Currency> currencyFromCode(const QString& code)
{
    for (const Currency& c : builtInCurrencies()) {
        if (c.code == code)
            return c;
    }
    return std::nullopt;
}

// The result's code can differ from the one asked for. "USD" gives the built-in entry with its
// aliases, "KES" an entry from the ISO table without aliases, and "XYZ" the pound.
Currency currencyFromCodeOrDefault(const QString& code)
{
    if (auto builtIn = currencyFromCode(code))
        return *builtIn;
    if (const auto iso = isoCurrencyName(code))
        return Currency(code, iso->symbol, iso->name);
    return poundSterling();
}

std::vector<Currency> allCurrencies(const std::vector<Currency>& customCurrencies)
{
    // A copy, so that appending the custom currencies leaves the shared built-in list untouched.
    std::vector<Currency> all = builtInCurrencies();
    all.insert(all.end(), customCurrencies.begin(), customCurrencies.end());
    return all;
}

// Matches the code exactly, so "usd" finds nothing; the row is returned as a copy.
std::optional<IsoCurrencyName> isoCurrencyName(const QString& code)
{
    const auto& table = isoTable();
    const auto it = table.constFind(code);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// Built from isoCodes rather than from the table's keys, because a QHash has no dependable order.
const QStringList& isoCurrencyCodes()
{
    static const QStringList codes = [] {
        QStringList list;
        for (const char* c : isoCodes)
            list << QString::fromLatin1(c);
        return list;
    }();
    return codes;
}

std::map<QString, double> exchangeRatesFromGroupData(const docstore::Map& data)
{
    std::map<QString, double> out;
    const docstore::Map* rates = fields::optMap(data, "defaultExchangeRates");
    if (!rates)
        return out;
    for (const auto& [code, rate] : *rates) {
        // One bad entry does not spoil the others: a USD rate of 1.27 beside a EUR rate stored as
        // text yields USD alone.
        if (rate.isNumber())
            out[code] = rate.toDouble();
    }
    return out;
}

QStringList currenciesFromGroupData(const docstore::Map& data)
{
    // A list holding anything but codes reads as absent as a whole, as the
    // group's other lists do.
    const docstore::Array* codes = fields::optArray(data, "currencies");
    if (!codes)
        return {u"GBP"_s};
    QStringList out;
    for (const docstore::Value& e : *codes) {
        // Drops what was collected so far: a list of "USD" and the number 5 gives GBP, not USD. A
        // stored empty list passes the loop and comes back empty.
        if (!e.isString())
            return {u"GBP"_s};
        out << e.toString();
    }
    return out;
}

} // namespace orvello
