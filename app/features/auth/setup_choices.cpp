/*
 * Supplies the currency steps' default codes and the list to store, and saves the three currency
 * settings, logging each write that fails.
 */
#include "app/features/auth/setup_choices.h"

#include "app/shared/models/currency.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"

#include <exception>
#include <utility>

namespace orvello {

QStringList builtInCurrencyCodes()
{
    QStringList codes;
    for (const Currency& c : builtInCurrencies())
        codes << c.code;
    return codes;
}

QStringList enabledWithMainCurrency(QStringList codes, const QString& mainCurrency)
{
    if (!codes.contains(mainCurrency))
        codes << mainCurrency;
    return codes;
}

QCoro::Task<> saveCurrencyChoices(QString mainCurrency, QStringList enabled, QString numberFormat, QString where)
{
    // With a main currency of GBP, {EUR} is stored as {EUR, GBP}.
    const QStringList stored = enabledWithMainCurrency(std::move(enabled), mainCurrency);
    const UserRepository users;
    QCoro::Task<> main = users.saveDefaultCurrency(mainCurrency);
    QCoro::Task<> list = users.saveEnabledCurrencies(stored);
    QCoro::Task<> format = users.saveNumberFormat(numberFormat);
    // QCoro tasks start when called, so these awaits only collect results; the try inside the loop
    // keeps one failure from skipping the rest.
    for (QCoro::Task<>* write : {&main, &list, &format}) {
        try {
            co_await std::move(*write);
        } catch (...) {
            log::logFailure(log::user(), where, std::current_exception());
        }
    }
}

} // namespace orvello
