#pragma once

#include "app/shared/models/favourite.h"
#include "app/shared/services/live_counts.h"
#include "app/shared/widgets/hub_card.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace orvello {

class CountChip;
class LocationService;
class Spinner;

// One live count of a favourite card: its chip's label and tint.
struct FavouriteCountChip {
    QString label;
    QColor tint;
};

// The chips of a route key, in order: "todo" Lists, "shopping" Lists and
// Templates, "cookbook" Recipes, "cocktailbook" Cocktails; none for any
// other key.
std::vector<FavouriteCountChip> favouriteCountChips(const QString& routeKey);
// The live counts behind those chips, one per chip: the user's own to-do
// lists, active shopping lists and templates, recipes or cocktails.
QStringList favouriteCountNames(const QString& routeKey);

// The currency-converter favourite's line of rates for the country the
// user is in: a pin and the country, then a spinner while the rates load,
// then "1 GBP = €1.17" and "1 EUR = £0.8522" once both rates are known (the
// country alone when one is missing). Children: "favRateCountry",
// "favRateLoading", "favRateHomeToLocal", "favRateLocalToHome".
class FavRateRow : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString countryName;
        QString homeCode;
        QString localCode;
        std::optional<double> homeToLocal;
        std::optional<double> localToHome;
        bool loading = false;

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    explicit FavRateRow(Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    // Fewer decimals the larger the rate: 0 from 100, 1 from 10, 2 from 1,
    // else 4 ("156", "12.3", "1.17", "0.0086").
    static QString formatRate(double rate);
    // The two lines as shown; empty while loading or when a rate is missing.
    // Each names the other currency by its symbol.
    static QStringList rateLines(const Inputs& inputs);

private:
    void redraw();

    Inputs inputs_;
    QLabel* country_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* homeToLocal_ = nullptr;
    QLabel* localToHome_ = nullptr;
};

// What a favourite card knows: the live counts of its route key's lists,
// and for the currency converter the user's home currency, the country and
// currency of the IP address and the two rates between them. Loads start
// with start() and the queries end with the object; results that arrive
// after it has gone change nothing. A count stays 0 until its query's first
// answer, and a failing query keeps its count.
class FavouriteCardState : public QObject {
    Q_OBJECT
public:
    // `location` defaults to LocationService::instance().
    explicit FavouriteCardState(FavouriteItem item, LocationService* location = nullptr, QObject* parent = nullptr);
    ~FavouriteCardState() override;

    // Only the first call does anything.
    void start();

    const FavouriteItem& item() const { return item_; }
    int firstCount() const { return firstCount_; }
    int secondCount() const { return secondCount_; }

    // Empty until the converter's reads have answered.
    QString homeCurrency() const { return homeCurrency_; }
    std::optional<QString> localCurrency() const { return localCurrency_; }
    QString localCountryName() const { return localCountryName_; }
    std::optional<double> homeToLocalRate() const { return homeToLocal_; }
    std::optional<double> localToHomeRate() const { return localToHome_; }
    bool ratesLoading() const { return ratesLoading_; }
    // Both currencies known and different.
    bool showsRateRow() const;
    FavRateRow::Inputs rateRowInputs() const;

    // The converter's reads and rate look-ups are over (always true for
    // another route key).
    bool converterLoaded() const { return converterDone_; }

signals:
    void changed();

private:
    void setCount(int index, int count);
    QCoro::Task<> loadConverter();

    FavouriteItem item_;
    LocationService* location_ = nullptr;
    bool started_ = false;
    bool converterDone_ = true;
    int firstCount_ = 0;
    int secondCount_ = 0;
    QString homeCurrency_;
    std::optional<QString> localCurrency_;
    QString localCountryName_;
    std::optional<double> homeToLocal_;
    std::optional<double> localToHome_;
    bool ratesLoading_ = false;
    LiveCounts* counts_ = nullptr;
};

// A favourite on the home screen: the saved icon, the label, and under it
// the route key's count chips or the currency converter's rates. A tap
// opens the favourite's screen and, once it has closed, runs `reload` (the
// home screen's load). `reload` runs even when the card itself was removed
// in the meantime (the favourite may have been unstarred on that screen),
// so it must check that its own target is still there.
class FavouriteCard : public HubCard {
    Q_OBJECT
public:
    FavouriteCard(FavouriteItem item, std::function<void()> reload, QWidget* parent = nullptr,
                  LocationService* location = nullptr);
    ~FavouriteCard() override;

    FavouriteCardState* state() const { return state_; }
    // Null until the rates can be shown.
    FavRateRow* rateRow() const { return rateRow_; }
    // In the order of favouriteCountChips.
    const std::vector<CountChip*>& chips() const { return chips_; }

    // The stored code point when the icon font has a glyph for it; none
    // (the card then shows a star) for 0, a value outside Unicode or a code
    // point the font lacks.
    static std::optional<char32_t> storedIcon(int codePoint);

private:
    void redraw();

    FavouriteCardState* state_ = nullptr;
    std::function<void()> reload_;
    std::vector<CountChip*> chips_;
    FavRateRow* rateRow_ = nullptr;
};

} // namespace orvello
