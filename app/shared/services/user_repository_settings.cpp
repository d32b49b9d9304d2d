// The per-user settings kept as keys of users/{uid}. Every reader gives its
// default when nobody is signed in, when the key is missing, or when the
// document cannot be read or holds a value of another form; every writer is
// a merging write with updatedAt.

#include "app/shared/services/user_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/category_service.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"

#include <cmath>
#include <stdexcept>

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// A stored value of the wrong form: the reader gives its default.
class FormError : public std::runtime_error {
public:
    // `expected` completes the sentence "<field> is not ...", so field "enabledCurrencies" with "a
    // list" reads "enabledCurrencies is not a list". parseOr catches the exception and puts it in
    // the log.
    explicit FormError(const QString& field, const char* expected)
        : std::runtime_error((field + QStringLiteral(" is not ") + QLatin1String(expected)).toStdString())
    {
    }
};

// `legacy` may be null for keys that have no older name, and then the search uses `name` alone. A
// null result means the key was not found, which the strict readers below keep apart from a value
// of the wrong form.
const docstore::Value* lookup(const docstore::Map& data, const char* name, const char* legacy)
{
    if (legacy)
        return fields::find(data, {name, legacy});
    return fields::find(data, name);
}

// Missing and malformed are two outcomes here: nullopt lets the caller pick a default for this key
// alone, while the exception abandons the whole parse. The error names the current key even when
// the value came from the legacy one.
std::optional<QString> strictString(const docstore::Map& data, const char* name, const char* legacy = nullptr)
{
    const docstore::Value* v = lookup(data, name, legacy);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        throw FormError(key(name), "text");
    return v->toString();
}

// One element that is not text rejects the whole list, so callers never get a shortened one. An
// empty array is valid and gives an empty list.
QStringList stringsOf(const docstore::Value& v, const QString& field)
{
    if (!v.isArray())
        throw FormError(field, "a list");
    QStringList out;
    for (const docstore::Value& e : v.toArray()) {
        if (!e.isString())
            throw FormError(field, "a list of text");
        out << e.toString();
    }
    return out;
}

std::optional<QStringList> strictStringList(const docstore::Map& data, const char* name, const char* legacy = nullptr)
{
    const docstore::Value* v = lookup(data, name, legacy);
    if (!v)
        return std::nullopt;
    return stringsOf(*v, key(name));
}

// The pointer leads into `data` and is good only as long as that map lives. The callers use it
// inside their parse lambda, while the document is still held by the reader.
const docstore::Map* strictMap(const docstore::Map& data, const char* name, const char* legacy = nullptr)
{
    const docstore::Value* v = lookup(data, name, legacy);
    if (!v)
        return nullptr;
    if (!v->isMap())
        throw FormError(key(name), "a map");
    return &v->toMap();
}

// Runs `parse` on the data; a missing document or a value of the wrong form
// gives `fallback` (the latter with a debug line).
template <typename T, typename Parse>
T parseOr(const std::optional<docstore::Map>& data, QStringView where, T fallback, Parse parse)
{
    if (!data)
        return fallback;
    try {
        return parse(*data);
    } catch (const std::exception& e) {
        // Catches more than FormError: any std::exception thrown while parsing, for instance from
        // a model's fromJson, also ends in the fallback.
        log::logFailure(log::user(), where, e);
        return fallback;
    }
}

QStringList builtInCurrencyCodes()
{
    QStringList codes;
    for (const Currency& c : builtInCurrencies())
        codes << c.code;
    return codes;
}

QStringList builtInCategoryIds()
{
    QStringList ids;
    for (const SpendingCategory& c : CategoryService::all())
        ids << c.id;
    return ids;
}

// A missing hidden list becomes an empty one, but `order` stays unset when it is missing, so
// "never arranged" differs from a stored empty order. If either list has the wrong form, both are
// lost and the caller's default layout is used.
TileLayoutConfig parseLayout(
    const docstore::Map& data, const char* hiddenKey, const char* orderKey, const char* legacyHidden, const char* legacyOrder)
{
    TileLayoutConfig config;
    config.hidden = strictStringList(data, hiddenKey, legacyHidden).value_or(QStringList());
    config.order = strictStringList(data, orderKey, legacyOrder);
    return config;
}

} // namespace

// Turns a failed read into nullopt, so a reader cannot tell a failure from an absent document
// except through the log. `where` is a view held across the co_await, so its text must outlive the
// task; the callers pass string literals, which do.
QCoro::Task<std::optional<docstore::Map>> UserRepository::readSettingsData(QStringView where)
{
    try {
        co_return co_await readCurrentUserData();
    } catch (const std::exception& e) {
        log::logFailure(log::user(), where, e);
    }
    co_return std::nullopt;
}

// Built on the first call and shared afterwards. The vector keeps the order written here, which a
// QMap would replace with key order. getSplitDefaults takes its set of types from this table, so a
// new type must be added here before its stored mode can be read back.
const std::vector<std::pair<QString, QString>>& UserRepository::builtInSplitDefaults()
{
    static const std::vector<std::pair<QString, QString>> defaults = {
        {QStringLiteral("home"), QStringLiteral("equal")},
        {QStringLiteral("college"), QStringLiteral("equal")},
        {QStringLiteral("trip"), QStringLiteral("equal")},
        {QStringLiteral("meal"), QStringLiteral("equalExceptPayer")},
        {QStringLiteral("couple"), QStringLiteral("equalExceptPayer")},
        {QStringLiteral("other"), QStringLiteral("equal")},
    };
    return defaults;
}

// ---- Money -----------------------------------------------------------------------

QCoro::Task<QString> UserRepository::getDefaultCurrency() const
{
    // The GBP default stands twice on purpose: parseOr's fallback covers an absent document or a
    // malformed value, and value_or covers a document without the key. Change both together, along
    // with the two in numberFormatOf.
    const auto data = co_await readSettingsData(u"UserRepository.getDefaultCurrency");
    co_return parseOr(data, u"UserRepository.getDefaultCurrency", QStringLiteral("GBP"), [](const docstore::Map& d) {
        return strictString(d, "defaultCurrency", "default_currency").value_or(QStringLiteral("GBP"));
    });
}

// `code` is taken by value so that the coroutine owns it while the write is suspended; the other
// savers do the same. Nothing here checks that it is a known currency.
QCoro::Task<> UserRepository::saveDefaultCurrency(QString code) const
{
    co_await updateUserFields(fieldsOf(key("defaultCurrency"), code));
}

// Works on a document that has already been read, so it does no store access itself. A stored
// format wins; without one the format follows the currency, so a document holding just
// defaultCurrency "EUR" gives numberFormatForCurrency("EUR"). A numberFormat of the wrong form
// gives "ukUs" at once, without a look at the currency.
QString UserRepository::numberFormatOf(const std::optional<docstore::Map>& userData)
{
    return parseOr(userData, u"UserRepository.getNumberFormat", QStringLiteral("ukUs"), [](const docstore::Map& d) {
        if (const auto stored = strictString(d, "numberFormat"))
            return *stored;
        const QString currency = strictString(d, "defaultCurrency", "default_currency").value_or(QStringLiteral("GBP"));
        return numberFormatForCurrency(currency);
    });
}

QCoro::Task<QString> UserRepository::getNumberFormat() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getNumberFormat");
    co_return numberFormatOf(data);
}

QCoro::Task<> UserRepository::saveNumberFormat(QString format) const
{
    co_await updateUserFields(fieldsOf(key("numberFormat"), format));
}

QCoro::Task<QStringList> UserRepository::getEnabledCurrencies() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getEnabledCurrencies");
    co_return parseOr(data, u"UserRepository.getEnabledCurrencies", builtInCurrencyCodes(), [](const docstore::Map& d) {
        const QStringList stored = strictStringList(d, "enabledCurrencies", "enabled_currencies").value_or(QStringList());
        // An empty list counts as no choice, so this reader does not return an empty list unless
        // there are no built-in currencies. Stored codes come back as they are, without a check
        // against the built-in ones.
        return stored.isEmpty() ? builtInCurrencyCodes() : stored;
    });
}

// Unlike getEnabledCurrencies, this does not fill in the built-in codes: for a stored empty list
// that one returns every built-in code and this one returns nothing. Use it where the user's own
// choice matters.
QCoro::Task<QStringList> UserRepository::getExplicitlyEnabledCurrencies() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getExplicitlyEnabledCurrencies");
    co_return parseOr(data, u"UserRepository.getExplicitlyEnabledCurrencies", QStringList(), [](const docstore::Map& d) {
        return strictStringList(d, "enabledCurrencies", "enabled_currencies").value_or(QStringList());
    });
}

QCoro::Task<> UserRepository::saveEnabledCurrencies(QStringList codes) const
{
    co_await updateUserFields(fieldsOf(key("enabledCurrencies"), fields::stringArray(codes)));
}

QCoro::Task<std::vector<Currency>> UserRepository::getCustomCurrencies() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getCustomCurrencies");
    co_return parseOr(data, u"UserRepository.getCustomCurrencies", std::vector<Currency>(), [](const docstore::Map& d) {
        std::vector<Currency> out;
        const docstore::Value* v = lookup(d, "customCurrencies", "custom_currencies");
        if (!v)
            return out;
        if (!v->isArray())
            throw FormError(key("customCurrencies"), "a list");
        for (const docstore::Value& e : v->toArray()) {
            // One bad entry discards all custom currencies, not just itself, because the exception
            // leaves the loop and parseOr returns its empty fallback.
            if (!e.isMap())
                throw FormError(key("customCurrencies"), "a list of maps");
            out.push_back(Currency::fromJson(e.toMap()));
        }
        return out;
    });
}

// The array holds just the currencies passed in; nothing stored is read or added first. Callers
// that change one currency should therefore pass the full list.
QCoro::Task<> UserRepository::saveCustomCurrencies(std::vector<Currency> currencies) const
{
    docstore::Array maps;
    for (const Currency& c : currencies)
        maps.emplace_back(c.toJson());
    co_await updateUserFields(fieldsOf(key("customCurrencies"), std::move(maps)));
}

// ---- Theme and layouts -------------------------------------------------------------

QCoro::Task<std::optional<QString>> UserRepository::getThemeModePref() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getThemeModePref");
    co_return parseOr(data, u"UserRepository.getThemeModePref", std::optional<QString>(),
        [](const docstore::Map& d) { return strictString(d, "themeMode"); });
}

QCoro::Task<> UserRepository::saveThemeModePref(QString modeName) const
{
    co_await updateUserFields(fieldsOf(key("themeMode"), modeName));
}

QCoro::Task<TileLayoutConfig> UserRepository::getDashboardConfig() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getDashboardConfig");
    co_return parseOr(data, u"UserRepository.getDashboardConfig", TileLayoutConfig(), [](const docstore::Map& d) {
        return parseLayout(d, "dashboardHidden", "dashboardOrder", "dashboard_hidden", "dashboard_order");
    });
}

// Both lists go in one write, so a reader does not see a new hidden list beside an old order. The
// order is written even when empty, so after a save it counts as set.
QCoro::Task<> UserRepository::saveDashboardConfig(QStringList hidden, QStringList order) const
{
    co_await updateUserFields(
        fieldsOf(key("dashboardHidden"), fields::stringArray(hidden), key("dashboardOrder"), fields::stringArray(order)));
}

QCoro::Task<TileLayoutConfig> UserRepository::getMyToolsConfig() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getMyToolsConfig");
    // These keys have no older spelling, so the null legacy names make lookup search for the
    // current ones only.
    co_return parseOr(data, u"UserRepository.getMyToolsConfig", TileLayoutConfig(),
        [](const docstore::Map& d) { return parseLayout(d, "myToolsHidden", "myToolsOrder", nullptr, nullptr); });
}

QCoro::Task<> UserRepository::saveMyToolsConfig(QStringList hidden, QStringList order) const
{
    co_await updateUserFields(fieldsOf(key("myToolsHidden"), fields::stringArray(hidden), key("myToolsOrder"), fields::stringArray(order)));
}

QCoro::Task<TileLayoutConfig> UserRepository::getHouseholdHubConfig() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getHouseholdHubConfig");
    co_return parseOr(data, u"UserRepository.getHouseholdHubConfig", TileLayoutConfig(), [](const docstore::Map& d) {
        return parseLayout(d, "householdHubHidden", "householdHubOrder", nullptr, nullptr);
    });
}

QCoro::Task<> UserRepository::saveHouseholdHubConfig(QStringList hidden, QStringList order) const
{
    co_await updateUserFields(
        fieldsOf(key("householdHubHidden"), fields::stringArray(hidden), key("householdHubOrder"), fields::stringArray(order)));
}

// ---- Group defaults and categories -------------------------------------------------

QCoro::Task<QMap<QString, QString>> UserRepository::getSplitDefaults() const
{
    QMap<QString, QString> builtIn;
    for (const auto& [type, mode] : builtInSplitDefaults())
        builtIn.insert(type, mode);
    const auto data = co_await readSettingsData(u"UserRepository.getSplitDefaults");
    // Starts from the built-in modes and overlays stored ones for the same types. With {"trip":
    // "a", "club": "b"} stored, trip becomes "a", the other five types keep their built-in mode,
    // and club is ignored because the loop walks the built-in types.
    co_return parseOr(data, u"UserRepository.getSplitDefaults", builtIn, [&builtIn](const docstore::Map& d) {
        QMap<QString, QString> out = builtIn;
        if (const docstore::Map* stored = strictMap(d, "splitDefaults", "split_defaults")) {
            for (auto it = out.begin(); it != out.end(); ++it) {
                const auto found = stored->find(it.key());
                // A null entry counts as missing and keeps the built-in mode, whereas any other
                // value that is not text rejects all the stored modes.
                if (found == stored->end() || found->second.isNull())
                    continue;
                if (!found->second.isString())
                    throw FormError(key("splitDefaults"), "a map of text");
                it.value() = found->second.toString();
            }
        }
        return out;
    });
}

// The map merges key by key into the stored one, so a type left out of `modes` keeps its earlier
// mode instead of returning to the built-in one.
QCoro::Task<> UserRepository::saveSplitDefaults(QMap<QString, QString> modes) const
{
    docstore::Map stored;
    for (auto it = modes.cbegin(); it != modes.cend(); ++it)
        stored[it.key()] = it.value();
    co_await updateUserFields(fieldsOf(key("splitDefaults"), std::move(stored)));
}

QCoro::Task<QMap<QString, QStringList>> UserRepository::getCategoryDefaults() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getCategoryDefaults");
    co_return parseOr(data, u"UserRepository.getCategoryDefaults", QMap<QString, QStringList>(), [](const docstore::Map& d) {
        QMap<QString, QStringList> out;
        if (const docstore::Map* stored = strictMap(d, "categoryDefaults")) {
            // Every stored type is taken, known or not. A single entry that is not a list of text
            // empties the whole result.
            for (const auto& [type, ids] : *stored)
                out.insert(type, stringsOf(ids, key("categoryDefaults")));
        }
        return out;
    });
}

QCoro::Task<> UserRepository::saveCategoryDefaults(QMap<QString, QStringList> defaults) const
{
    docstore::Map stored;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        stored[it.key()] = fields::stringArray(it.value());
    // The one saver here that goes through replaceUserFields. A key-by-key merge would leave
    // behind the types that are no longer in `defaults`, so removing a type's defaults could not
    // be stored.
    co_await replaceUserFields(fieldsOf(key("categoryDefaults"), std::move(stored)));
}

QCoro::Task<QStringList> UserRepository::getEnabledCategories() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getEnabledCategories");
    co_return parseOr(data, u"UserRepository.getEnabledCategories", builtInCategoryIds(), [](const docstore::Map& d) {
        const QStringList stored = strictStringList(d, "enabledCategories").value_or(QStringList());
        // Follows the rule of getEnabledCurrencies: an empty stored list means all built-in
        // categories.
        return stored.isEmpty() ? builtInCategoryIds() : stored;
    });
}

QCoro::Task<> UserRepository::saveEnabledCategories(QStringList ids) const
{
    co_await updateUserFields(fieldsOf(key("enabledCategories"), fields::stringArray(ids)));
}

// ---- Currency converter and travel ---------------------------------------------------

QCoro::Task<ConverterCodes> UserRepository::getConverterCodes() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getConverterCodes");
    co_return parseOr(data, u"UserRepository.getConverterCodes", ConverterCodes(), [](const docstore::Map& d) {
        ConverterCodes codes;
        // The defaults are the initial values of ConverterCodes itself. A missing code falls back
        // on its own, so a document with only converterToCode still gets the default `from`; a
        // code of the wrong form resets both.
        codes.from = strictString(d, "converterFromCode").value_or(codes.from);
        codes.to = strictString(d, "converterToCode").value_or(codes.to);
        return codes;
    });
}

QCoro::Task<> UserRepository::saveConverterCodes(QString from, QString to) const
{
    co_await updateUserFields(fieldsOf(key("converterFromCode"), from, key("converterToCode"), to));
}

QCoro::Task<QString> UserRepository::getConverterDefaultMode() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getConverterDefaultMode");
    co_return parseOr(data, u"UserRepository.getConverterDefaultMode", QStringLiteral("last_used"), [](const docstore::Map& d) {
        return strictString(d, "converterDefaultMode").value_or(QStringLiteral("last_used"));
    });
}

QCoro::Task<> UserRepository::saveConverterDefaultMode(QString mode) const
{
    co_await updateUserFields(fieldsOf(key("converterDefaultMode"), mode));
}

// The result is keyed by the same pair text that saveManualRate was given. One rate that is not a
// number drops every rate, not just its own pair.
QCoro::Task<QMap<QString, double>> UserRepository::getManualRates() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getManualRates");
    co_return parseOr(data, u"UserRepository.getManualRates", QMap<QString, double>(), [](const docstore::Map& d) {
        QMap<QString, double> rates;
        if (const docstore::Map* stored = strictMap(d, "converterManualRates")) {
            for (const auto& [pair, rate] : *stored) {
                if (!rate.isNumber())
                    throw FormError(key("converterManualRates"), "a map of numbers");
                rates.insert(pair, rate.toDouble());
            }
        }
        return rates;
    });
}

QCoro::Task<> UserRepository::saveManualRate(QString pairKey, double rate) const
{
    // Checked before anything is written: an empty key would name no pair, and NaN or infinity is
    // no usable rate. As this is a coroutine, the error reaches the caller when the task is
    // awaited.
    if (pairKey.isEmpty() || !std::isfinite(rate))
        throw docstore::StoreError::invalidArgument(QStringLiteral("A manual rate needs a currency pair and a number."));
    // A nested map merges key by key, so the other stored pairs stay.
    docstore::Map pair;
    pair[pairKey] = rate;
    co_await updateUserFields(fieldsOf(key("converterManualRates"), std::move(pair)));
}

QCoro::Task<std::optional<QString>> UserRepository::getLastTravelPromptIso2() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getLastTravelPromptIso2");
    co_return parseOr(data, u"UserRepository.getLastTravelPromptIso2", std::optional<QString>(),
        [](const docstore::Map& d) { return strictString(d, "lastTravelPromptIso2"); });
}

QCoro::Task<> UserRepository::saveLastTravelPromptIso2(QString iso2) const
{
    co_await updateUserFields(fieldsOf(key("lastTravelPromptIso2"), iso2));
}

// nullopt covers a failed read as well as a user without the key, so it does not prove that the
// user has no household.
QCoro::Task<std::optional<QString>> UserRepository::getHouseholdId() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getHouseholdId");
    co_return parseOr(data, u"UserRepository.getHouseholdId", std::optional<QString>(),
        [](const docstore::Map& d) { return strictString(d, "householdId", "household_id"); });
}

} // namespace orvello
