/*
 * Keeps the currency choices in memory and shows each edit before storing it. load() fills the
 * default code, the enabled codes and the custom currencies; until it has, loading_ makes
 * toggle(), selectAll() and deselectAll() do nothing. Those three build a new list and hand it to
 * apply(), which emits changed() and writes in the background, while adding or removing a custom
 * currency gives a task that ends with its two writes. CustomCurrencyForm shares none of this
 * state and works on a copy of the codes it was given.
 */
#include "app/features/settings/widgets/my_currencies_state.h"

#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/async.h"

#include <QPointer>

#include <exception>

namespace orvello {

namespace {

// The writes own their repository, so that one still under way when the
// section closes touches nothing of it.
QCoro::Task<> saveEnabled(QStringList codes)
{
    const UserRepository repository;
    QCoro::Task<> write = repository.saveEnabledCurrencies(std::move(codes));
    co_await std::move(write);
}

// Two merges started together; one failing leaves the other written.
QCoro::Task<> saveBoth(std::vector<Currency> custom, QStringList enabled)
{
    const UserRepository repository;
    QCoro::Task<> customWrite = repository.saveCustomCurrencies(std::move(custom));
    QCoro::Task<> enabledWrite = repository.saveEnabledCurrencies(std::move(enabled));
    // Holds the first exception, so that the second write is still awaited when the first one
    // throws. If both fail, the caller gets the failure of the custom currencies.
    std::exception_ptr failure;
    try {
        co_await std::move(customWrite);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(enabledWrite);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

MyCurrenciesState::MyCurrenciesState(QObject* parent)
    : QObject(parent)
{
}

void MyCurrenciesState::start()
{
    runInBackground(load(), QStringLiteral("MyCurrenciesState.load"));
}

QCoro::Task<> MyCurrenciesState::load()
{
    // The object may be destroyed while this coroutine is suspended. The results therefore stay in
    // locals until self has been checked; setting a member before that could write to freed
    // memory.
    QPointer<MyCurrenciesState> self(this);
    // Started together; the readers never fail, they give their defaults.
    const UserRepository repository;
    QCoro::Task<QString> defaultTask = repository.getDefaultCurrency();
    QCoro::Task<QStringList> enabledTask = repository.getEnabledCurrencies();
    QCoro::Task<std::vector<Currency>> customTask = repository.getCustomCurrencies();
    const QString defaultCode = co_await std::move(defaultTask);
    const QStringList enabled = co_await std::move(enabledTask);
    const std::vector<Currency> custom = co_await std::move(customTask);
    if (!self)
        co_return;
    defaultCode_ = defaultCode;
    enabled_ = enabled;
    custom_ = custom;
    // Cleared only once all three values are in place, so a slot of changed() that sees loading()
    // false also sees the loaded lists.
    loading_ = false;
    emit changed();
}

void MyCurrenciesState::setSearchText(const QString& text)
{
    if (text == search_)
        return;
    search_ = text;
    emit changed();
}

std::vector<Currency> MyCurrenciesState::shownCurrencies() const
{
    return allCurrencies(custom_);
}

// selectAll() and deselectAll() both work on this result, so a search text limits which codes they
// add or drop.
std::vector<Currency> MyCurrenciesState::filteredCurrencies() const
{
    std::vector<Currency> out;
    for (const Currency& c : shownCurrencies()) {
        if (c.matchesSearch(search_))
            out.push_back(c);
    }
    return out;
}

bool MyCurrenciesState::isSelected(const QString& code) const
{
    return code == defaultCode_ || enabled_.contains(code);
}

bool MyCurrenciesState::isCustom(const QString& code) const
{
    for (const Currency& c : custom_) {
        if (c.code == code)
            return true;
    }
    return false;
}

QString MyCurrenciesState::summary() const
{
    if (loading_)
        return QStringLiteral("Loading…");
    return QStringLiteral("%1 enabled").arg(enabled_.size());
}

void MyCurrenciesState::apply(QStringList enabled)
{
    // Copied here and moved into the write below, so the list written is the one passed in even if
    // a slot of changed() alters enabled_ first.
    enabled_ = enabled;
    emit changed();
    runInBackground(saveEnabled(std::move(enabled)), QStringLiteral("MyCurrenciesState.saveEnabledCurrencies"));
}

void MyCurrenciesState::toggle(const QString& code)
{
    // Nothing is on show to act on before the lists arrive, and a write of
    // the empty list then would wipe the stored choice.
    if (loading_ || code == defaultCode_)
        return;
    // With GBP as the default and GBP, USD, EUR enabled, toggling USD gives GBP, EUR; toggling it
    // again appends it, giving GBP, EUR, USD.
    QStringList next = enabled_;
    if (!next.contains(code))
        next.append(code);
    else if (next.size() >= 2)
        next.removeAll(code);
    // With one code left the list is written again unchanged: the last
    // enabled currency stays.
    apply(next);
}

void MyCurrenciesState::selectAll()
{
    if (loading_)
        return;
    // Codes already enabled keep their places and new ones follow in display order: USD, EUR with
    // EUR, JPY on show becomes USD, EUR, JPY.
    QStringList next = enabled_;
    for (const Currency& c : filteredCurrencies()) {
        if (!next.contains(c.code))
            next.append(c.code);
    }
    apply(next);
}

void MyCurrenciesState::deselectAll()
{
    if (loading_)
        return;
    QSet<QString> visible;
    for (const Currency& c : filteredCurrencies())
        visible.insert(c.code);
    // Codes hidden by the search are carried over. With GBP as the default, GBP, USD, EUR enabled
    // and only USD on show, this loop leaves GBP, EUR.
    QStringList next;
    for (const QString& code : enabled_) {
        if (!visible.contains(code) || code == defaultCode_)
            next.append(code);
    }
    if (!next.contains(defaultCode_))
        next = QStringList{defaultCode_};
    apply(next);
}

std::optional<QString> MyCurrenciesState::addError(const QString& code, const QString& symbol, const QString& name) const
{
    // The checks run in the order code, symbol, name, duplicate, and the first that fails gives
    // the text. The code is tested by length: A fails, AB and ABCD pass, ABCDE fails.
    const QString c = trimBlanks(code).toUpper();
    if (c.size() < 2 || c.size() > 4)
        return kInvalidIsoCodeText;
    if (trimBlanks(symbol).isEmpty())
        return kSymbolRequiredText;
    if (trimBlanks(name).isEmpty())
        return kNameRequiredText;
    for (const Currency& shown : shownCurrencies()) {
        if (shown.code == c)
            return c + QStringLiteral(" already exists");
    }
    return std::nullopt;
}

QCoro::Task<> MyCurrenciesState::addCustomCurrency(Currency currency)
{
    // Repeats the clean-up done in addError(), so the code stored has the same form as the one
    // compared with the shown list there.
    currency.code = trimBlanks(currency.code).toUpper();
    currency.symbol = trimBlanks(currency.symbol);
    currency.name = trimBlanks(currency.name);
    currency.searchAliases.clear();
    std::vector<Currency> custom = custom_;
    custom.push_back(currency);
    QStringList enabled = enabled_;
    enabled.append(currency.code);
    custom_ = custom;
    enabled_ = enabled;
    emit changed();
    // The write gets its own copies of both lists, and no member is used after the wait.
    QCoro::Task<> writes = saveBoth(std::move(custom), std::move(enabled));
    co_await std::move(writes);
}

QCoro::Task<> MyCurrenciesState::removeCustomCurrency(QString code)
{
    std::vector<Currency> custom;
    for (const Currency& c : custom_) {
        if (c.code != code)
            custom.push_back(c);
    }
    QStringList enabled = enabled_;
    enabled.removeAll(code);
    // Keeps the enabled list from being stored empty: removing ABC when it is the only enabled
    // code and GBP is the default leaves GBP.
    if (enabled.isEmpty())
        enabled = QStringList{defaultCode_};
    custom_ = custom;
    enabled_ = enabled;
    emit changed();
    QCoro::Task<> writes = saveBoth(std::move(custom), std::move(enabled));
    co_await std::move(writes);
}

// ---------------------------------------------------------------------------

CustomCurrencyForm::CustomCurrencyForm(const std::vector<Currency>& shownAtOpening)
{
    for (const Currency& c : shownAtOpening)
        shownCodes_.insert(c.code);
}

std::vector<CustomCurrencyForm::Suggestion> CustomCurrencyForm::suggestionsFor(const QString& typed) const
{
    std::vector<Suggestion> out;
    const QString text = typed.toUpper();
    // Any string contains the empty text, so without this return an empty field would suggest the
    // first codes of the table.
    if (text.isEmpty())
        return out;
    for (const QString& code : isoCurrencyCodes()) {
        if (shownCodes_.contains(code))
            continue;
        const std::optional<IsoCurrencyName> iso = isoCurrencyName(code);
        // A code with no name entry gets an empty name and symbol, and can still match by its
        // code.
        const QString name = iso ? iso->name : QString();
        if (!code.contains(text) && !name.toUpper().contains(text))
            continue;
        out.push_back({code, name, iso ? iso->symbol : QString()});
        if (int(out.size()) == kMaxSuggestions)
            break;
    }
    return out;
}

std::optional<CustomCurrencyForm::Suggestion> CustomCurrencyForm::onCodeChanged(const QString& text)
{
    // Kept even when the lookup below finds nothing, so code() follows each edit passed in.
    code_ = text.toUpper();
    if (const std::optional<IsoCurrencyName> iso = isoCurrencyName(code_))
        return Suggestion{code_, iso->name, iso->symbol};
    return std::nullopt;
}

} // namespace orvello
