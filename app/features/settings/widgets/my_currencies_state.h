#pragma once

#include "app/shared/models/currency.h"
#include "app/shared/services/user_repository.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

inline const QString kDefaultCurrencyTooltip = QStringLiteral("Your default — always enabled");
inline const QString kInvalidIsoCodeText = QStringLiteral("Please select a valid ISO code");
inline const QString kSymbolRequiredText = QStringLiteral("Symbol is required");
inline const QString kNameRequiredText = QStringLiteral("Name is required");

// What the currency section knows and does without a widget: the default
// code, the enabled codes in the order they were enabled, the user's own
// currencies and the search text. Every change is shown first (changed())
// and written afterwards; the view never waits for a write.
class MyCurrenciesState : public QObject {
    Q_OBJECT
public:
    explicit MyCurrenciesState(QObject* parent = nullptr);

    // Reads the three settings together, once; the lists arrive in one update.
    void start();
    QCoro::Task<> load();

    bool loading() const { return loading_; }
    QString defaultCode() const { return defaultCode_; }
    QStringList enabledCodes() const { return enabled_; }
    const std::vector<Currency>& customCurrencies() const { return custom_; }
    QString searchText() const { return search_; }
    void setSearchText(const QString& text);

    // The built-in list followed by the user's own currencies.
    std::vector<Currency> shownCurrencies() const;
    // shownCurrencies() narrowed to the search text.
    std::vector<Currency> filteredCurrencies() const;
    // The default currency counts as enabled even when the list lacks it.
    bool isSelected(const QString& code) const;
    bool isCustom(const QString& code) const;
    // "Loading…", else the size of the stored list and "enabled"; the default
    // code is counted only when the list holds it.
    QString summary() const;

    void toggle(const QString& code);
    void selectAll();
    void deselectAll();

    // The error the add dialog shows for these texts, or none when the
    // currency may be added. The code is trimmed and upper-cased here, so
    // " ab " is the code AB.
    std::optional<QString> addError(const QString& code, const QString& symbol, const QString& name) const;
    // Appends a currency that addError() accepted to both lists, shows them,
    // then writes both together and waits; a failed write is passed on.
    QCoro::Task<> addCustomCurrency(Currency currency);
    // Drops every own currency of that code from both lists (the default code
    // stays when nothing else would), shows them, then writes both and waits.
    QCoro::Task<> removeCustomCurrency(QString code);

signals:
    void changed();

private:
    void apply(QStringList enabled);
    QString defaultCode_ = QStringLiteral("GBP");
    QStringList enabled_;
    std::vector<Currency> custom_;
    QString search_;
    bool loading_ = true;
};

// The add dialog's working part: the code as typed (upper-cased, not yet
// trimmed), and the codes on show when the dialog opened, which the
// suggestions leave out.
class CustomCurrencyForm {
public:
    explicit CustomCurrencyForm(const std::vector<Currency>& shownAtOpening);

    static constexpr int kMaxSuggestions = 8;

    struct Suggestion {
        QString code;
        QString name;
        QString symbol;
    };
    // Codes of the ISO table, in its order, whose code or name holds the
    // typed text (upper-cased); none for an empty text.
    std::vector<Suggestion> suggestionsFor(const QString& typed) const;

    // Keeps the typed code; a code the ISO table knows gives the symbol and
    // name to put in their fields.
    std::optional<Suggestion> onCodeChanged(const QString& text);
    QString code() const { return code_; }

private:
    QSet<QString> shownCodes_;
    QString code_;
};

} // namespace orvello
